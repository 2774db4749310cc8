#include "ui/Htmlpaneaccess.h"

#include <QPointer>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>

#include "ui/Htmlpane.h"
#include "ui/page/Htmlpagelayout.h"

struct THtmlPaneAccessible::TState {
    explicit TState(const THtmlPane& pane) : Page(pane.FPageNumber), Plain(*pane.FPage) {}
    ~TState() {
        for (const QAccessible::Id id : Ids)
            if (id) QAccessible::deleteAccessibleInterface(id);
    }
    TState(const TState&) = delete;
    TState& operator=(const TState&) = delete;

    std::uint64_t Page;
    HtmlPage::TPlainText Plain;
    bool LinksKnown = false;
    std::vector<std::int32_t> Links;  // the links that show, in page order
    std::vector<QAccessible::Id> Ids;  // their children, 0 until asked for
};

// One link of the page: its text, its target, where it shows, and the
// actions that focus and follow it. It answers for the page it was made
// for only.
class THtmlPaneAccessible::TLink final : public QAccessibleInterface,
                                         public QAccessibleActionInterface,
                                         public QAccessibleHyperlinkInterface {
public:
    TLink(THtmlPane* pane, std::uint64_t page, std::int32_t link) : FPane(pane), FPageNumber(page), FLink(link) {}

    bool isValid() const override { return FPane && FPane->FPageNumber == FPageNumber; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return FPane ? FPane->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(FPane.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Link; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        switch (t) {
            case QAccessible::Name: return anchor();
            case QAccessible::Description:
            case QAccessible::Value: return Target();
            default: return {};
        }
    }
    QRect rect() const override {
        if (!isValid()) return {};
        QRectF box;
        for (const auto& [link, r] : FPane->Links())
            if (link == FLink) box = box.isNull() ? r : box.united(r);
        const QPoint scrolled(FPane->horizontalScrollBar()->value(), FPane->verticalScrollBar()->value());
        return QRect(FPane->viewport()->mapToGlobal(box.toAlignedRect().topLeft() - scrolled), box.toAlignedRect().size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.linked = true;
        s.selectable = true;
        s.focused = FPane->hasFocus() && FPane->FFocusLink >= 0 &&
                    FPane->FLinks[static_cast<std::size_t>(FPane->FFocusLink)].first == FLink;
        s.offscreen = !FPane->viewport()->rect().intersects(
            QRect(FPane->viewport()->mapFromGlobal(rect().topLeft()), rect().size()));
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::HyperlinkInterface) return static_cast<QAccessibleHyperlinkInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& name) override {
        if (!isValid()) return;
        if (name == setFocusAction() || name == pressAction()) FocusLink();
        if (name == pressAction()) Q_EMIT FPane->anchorClicked(QUrl(Target()));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    QString anchor() const override {
        if (!isValid()) return {};
        const auto [from, to] = Span();
        return QString::fromStdU16String(HtmlPage::PlainText(*FPane->FPage, from, to)).simplified();
    }
    QString anchorTarget() const override { return Target(); }
    int startIndex() const override { return Offset(Span().first); }
    int endIndex() const override { return Offset(Span().second, true); }

private:
    QString Target() const { return QString::fromStdString(FPane->FPage->Links[static_cast<std::size_t>(FLink)]); }
    // The text the link's runs hold, from its first to its last.
    std::pair<std::uint32_t, std::uint32_t> Span() const {
        std::uint32_t from = UINT32_MAX, to = 0;
        for (const HtmlPage::TRun& r : FPane->FPage->Runs)
            if (r.Link == FLink) {
                from = std::min(from, r.Start);
                to = std::max(to, r.Start + r.Length);
            }
        return from <= to ? std::pair{from, to} : std::pair{0u, 0u};
    }
    int Offset(std::uint32_t index, bool atEnd = false) const {
        auto* pane = static_cast<THtmlPaneAccessible*>(parent());
        return isValid() && pane ? pane->Offset(index, atEnd) : -1;
    }
    void FocusLink() {
        const auto& links = FPane->Links();
        for (std::size_t k = 0; k < links.size(); ++k)
            if (links[k].first == FLink) {
                FPane->setFocus(Qt::OtherFocusReason);
                FPane->FocusLink(static_cast<int>(k));
                return;
            }
    }

    QPointer<THtmlPane> FPane;
    std::uint64_t FPageNumber;
    std::int32_t FLink;
};

THtmlPaneAccessible::THtmlPaneAccessible(THtmlPane* pane) : QAccessibleWidget(pane, QAccessible::EditableText) {}

THtmlPaneAccessible::~THtmlPaneAccessible() = default;

THtmlPane* THtmlPaneAccessible::Pane() const { return static_cast<THtmlPane*>(widget()); }

THtmlPaneAccessible::TState& THtmlPaneAccessible::Now() const {
    if (!FState || FState->Page != Pane()->FPageNumber) {
        FState.reset();
        FState = std::make_unique<TState>(*Pane());
    }
    if (!FState->LinksKnown) {
        for (const auto& [link, r] : Pane()->Links())
            if (std::find(FState->Links.begin(), FState->Links.end(), link) == FState->Links.end())
                FState->Links.push_back(link);
        FState->Ids.assign(FState->Links.size(), 0);
        FState->LinksKnown = true;
    }
    return *FState;
}

void* THtmlPaneAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State THtmlPaneAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.selectableText = true;
    s.multiLine = true;
    return s;
}

QString THtmlPaneAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value) return QString::fromStdU16String(Now().Plain.Text());
    return QAccessibleWidget::text(t);
}

int THtmlPaneAccessible::childCount() const { return static_cast<int>(Now().Links.size()); }

QAccessibleInterface* THtmlPaneAccessible::child(int index) const {
    TState& s = Now();
    if (index < 0 || index >= static_cast<int>(s.Links.size())) return nullptr;
    QAccessible::Id& id = s.Ids[static_cast<std::size_t>(index)];
    if (!id)
        id = QAccessible::registerAccessibleInterface(
            new TLink(Pane(), s.Page, s.Links[static_cast<std::size_t>(index)]));
    return QAccessible::accessibleInterface(id);
}

int THtmlPaneAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const TState& s = Now();
    for (std::size_t i = 0; i < s.Ids.size(); ++i)
        if (s.Ids[i] && QAccessible::accessibleInterface(s.Ids[i]) == child) return static_cast<int>(i);
    return -1;
}

QAccessibleInterface* THtmlPaneAccessible::LinkChild(int link) const {
    const TState& s = Now();
    const auto it = std::find(s.Links.begin(), s.Links.end(), link);
    return it == s.Links.end() ? nullptr : child(static_cast<int>(it - s.Links.begin()));
}

QAccessibleInterface* THtmlPaneAccessible::childAt(int x, int y) const {
    THtmlPane* pane = Pane();
    const QPoint at = pane->viewport()->mapFromGlobal(QPoint(x, y));
    if (!pane->viewport()->rect().contains(at)) return nullptr;
    const QPointF p = pane->PagePoint(at);
    const std::int32_t link = pane->FLayout->LinkAt(p.x(), p.y());
    return link >= 0 ? LinkChild(link) : nullptr;
}

QAccessibleInterface* THtmlPaneAccessible::focusChild() const {
    const THtmlPane* pane = Pane();
    if (!pane->hasFocus() || pane->FFocusLink < 0) return nullptr;
    return LinkChild(pane->FLinks[static_cast<std::size_t>(pane->FFocusLink)].first);
}

int THtmlPaneAccessible::Offset(std::uint32_t index, bool atEnd) const {
    return static_cast<int>(Now().Plain.FromPage(index, atEnd));
}

std::uint32_t THtmlPaneAccessible::Index(int offset) const {
    return Now().Plain.ToPage(static_cast<std::uint32_t>(std::clamp(offset, 0, characterCount())));
}

void THtmlPaneAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    const THtmlPane* pane = Pane();
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || pane->FSelectAnchor == pane->FSelectCursor) return;
    *startOffset = Offset(std::min(pane->FSelectAnchor, pane->FSelectCursor));
    *endOffset = Offset(std::max(pane->FSelectAnchor, pane->FSelectCursor), true);
}

int THtmlPaneAccessible::selectionCount() const { return Pane()->FSelectAnchor != Pane()->FSelectCursor ? 1 : 0; }

void THtmlPaneAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void THtmlPaneAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) Pane()->Select(Pane()->FSelectCursor, Pane()->FSelectCursor);
}

void THtmlPaneAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0) Pane()->Select(Index(startOffset), Index(endOffset));
}

int THtmlPaneAccessible::cursorPosition() const {
    // The caret at the end of a selection stays at the end of its cell.
    return Offset(Pane()->FSelectCursor, Pane()->FSelectCursor > Pane()->FSelectAnchor);
}

void THtmlPaneAccessible::setCursorPosition(int position) { Pane()->Select(Index(position), Index(position)); }

QString THtmlPaneAccessible::text(int startOffset, int endOffset) const {
    const std::u16string& all = Now().Plain.Text();
    const auto from = static_cast<std::size_t>(std::clamp(startOffset, 0, characterCount()));
    const auto to = static_cast<std::size_t>(std::clamp(endOffset, 0, characterCount()));
    return from < to ? QString::fromStdU16String(all.substr(from, to - from)) : QString();
}

int THtmlPaneAccessible::characterCount() const { return static_cast<int>(Now().Plain.Text().size()); }

QRect THtmlPaneAccessible::characterRect(int offset) const {
    THtmlPane* pane = Pane();
    const std::optional<HtmlPage::TRect> box = pane->FLayout->CharBox(Index(offset));
    if (!box) return {};
    pane->UpdateScrollBars();
    const QPoint scrolled(pane->horizontalScrollBar()->value(), pane->verticalScrollBar()->value());
    const QRect r = QRectF(box->X, box->Y, box->W, box->H).toAlignedRect();
    return QRect(pane->viewport()->mapToGlobal(r.topLeft() - scrolled), r.size());
}

int THtmlPaneAccessible::offsetAtPoint(const QPoint& point) const {
    THtmlPane* pane = Pane();
    const QPoint at = pane->viewport()->mapFromGlobal(point);
    if (!pane->viewport()->rect().contains(at)) return -1;
    const QPointF p = pane->PagePoint(at);
    const std::optional<std::uint32_t> index = pane->FLayout->IndexAt(p.x(), p.y());
    return index ? Offset(*index) : -1;
}

void THtmlPaneAccessible::scrollToSubstring(int startIndex, int endIndex) {
    THtmlPane* pane = Pane();
    const auto from = pane->FLayout->CharBox(Index(startIndex));
    const auto to = pane->FLayout->CharBox(Index(std::max(startIndex, endIndex - 1)));
    if (!from || !to) return;
    pane->UpdateScrollBars();
    pane->ScrollIntoView(QRectF(from->X, from->Y, from->W, from->H).united(QRectF(to->X, to->Y, to->W, to->H)));
}

QString THtmlPaneAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    // The look of the run under the offset, in the names screen readers
    // know from the text browser.
    const HtmlPage::TPage& page = *Pane()->FPage;
    const std::uint32_t index = Index(offset);
    *startOffset = *endOffset = offset;
    for (const HtmlPage::TRun& r : page.Runs) {
        if (index < r.Start || index >= r.Start + r.Length) continue;
        *startOffset = Offset(r.Start);
        *endOffset = Offset(r.Start + r.Length, true);
        const HtmlPage::TFont& f = page.Fonts[r.Font];
        QString out = QStringLiteral("font-family:\"%1\";font-size:%2pt;").arg(QString::fromStdString(f.Family)).arg(f.SizePt);
        if (f.Bold) out += QStringLiteral("font-weight:bold;");
        if (f.Italic) out += QStringLiteral("font-style:italic;");
        if (r.Underline) out += QStringLiteral("text-underline-style:solid;");
        return out;
    }
    return {};
}

void InstallHtmlPaneAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            if (auto* pane = qobject_cast<THtmlPane*>(object)) return new THtmlPaneAccessible(pane);
            return nullptr;
        });
        return true;
    }();
    (void)installed;
}
