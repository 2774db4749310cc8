#include "ui/Columnfit.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <vector>

namespace {

const char* const kFitterName = "ColumnFitter";

class TColumnFitter : public QObject {
public:
    TColumnFitter(QAbstractItemView& View, QHeaderView& Header) : QObject(&View), FView(View), FHeader(Header), FHeaderArea(Header.viewport()) {
        setObjectName(QString::fromLatin1(kFitterName));
        View.installEventFilter(this);
        FHeaderArea->installEventFilter(this);
        connect(&Header, &QHeaderView::sectionResized, this, [this](int Section, int, int Size) { Resized(Section, Size); });
        if (QAbstractItemModel* model = View.model()) {
            const auto later = [this] { Schedule(); };
            connect(model, &QAbstractItemModel::rowsInserted, this, later);
            connect(model, &QAbstractItemModel::rowsRemoved, this, later);
            connect(model, &QAbstractItemModel::dataChanged, this, later);
            connect(model, &QAbstractItemModel::modelReset, this, later);
            connect(model, &QAbstractItemModel::layoutChanged, this, later);
            connect(model, &QAbstractItemModel::headerDataChanged, this, later);
            connect(model, &QAbstractItemModel::columnsInserted, this, later);
        }
        Schedule();
    }

    bool eventFilter(QObject* Object, QEvent* Event) override {
        // Compared by the pointer kept: the header may be half destroyed
        // when its area's last events come.
        if (Object == FHeaderArea) {
            // A drag of a section's edge is the user's sizing.
            if (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick)
                FDragging = true;
            else if (Event->type() == QEvent::MouseButtonRelease)
                FDragging = false;
        } else if (Event->type() == QEvent::Show || Event->type() == QEvent::FontChange ||
                   Event->type() == QEvent::StyleChange) {
            Schedule();
        }
        return false;
    }

private:
    void Schedule() {
        if (FPending) return;
        FPending = true;
        // After the window has set its widths and filled its rows.
        QMetaObject::invokeMethod(this, [this] { Fit(); }, Qt::QueuedConnection);
    }

    int LastShownSection() const {
        for (int v = FHeader.count() - 1; v >= 0; --v)
            if (!FHeader.isSectionHidden(FHeader.logicalIndex(v))) return FHeader.logicalIndex(v);
        return -1;
    }

    bool Fitted(int Section) const {
        if (FHeader.isSectionHidden(Section) || FByUser[static_cast<std::size_t>(Section)]) return false;
        const QHeaderView::ResizeMode mode = FHeader.sectionResizeMode(Section);
        if (mode == QHeaderView::Stretch || mode == QHeaderView::ResizeToContents) return false;
        return !(FHeader.stretchLastSection() && Section == LastShownSection());
    }

    // The caption with the header's margins; room for the sort mark only
    // where it is drawn (the header's own size hint keeps it on every section).
    int CaptionWidth(int Section) const {
        const QString caption = FHeader.model() ? FHeader.model()->headerData(Section, FHeader.orientation()).toString()
                                                : QString();
        const QStyle* style = FHeader.style();
        const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &FHeader);
        int width = FHeader.fontMetrics().horizontalAdvance(caption) + 2 * margin;
        if (FHeader.isSortIndicatorShown() && FHeader.sortIndicatorSection() == Section)
            width += style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, &FHeader) + margin;
        return width;
    }

    void Fit() {
        FPending = false;
        const auto count = static_cast<std::size_t>(FHeader.count());
        FDesigned.resize(count, -1);
        FByUser.resize(count, false);
        FFitting = true;
        for (int s = 0; s < FHeader.count(); ++s) {
            if (!Fitted(s)) continue;
            int& designed = FDesigned[static_cast<std::size_t>(s)];
            if (designed < 0) designed = FHeader.sectionSize(s);
            const int need = std::max(CaptionWidth(s), FView.sizeHintForColumn(s));
            const int width = std::max(designed, need);
            if (FHeader.sectionSize(s) != width) FHeader.resizeSection(s, width);
        }
        FFitting = false;
    }

    void Resized(int Section, int Size) {
        if (FFitting || Section < 0 || static_cast<std::size_t>(Section) >= FDesigned.size()) return;
        auto& designed = FDesigned[static_cast<std::size_t>(Section)];
        if (designed < 0) return;  // measured for the first time at the first fit
        if (FDragging) FByUser[static_cast<std::size_t>(Section)] = true;
        else designed = Size;  // the window's own width, kept as its floor
    }

    QAbstractItemView& FView;
    QHeaderView& FHeader;
    QObject* const FHeaderArea;
    std::vector<int> FDesigned;  // -1: not yet taken
    std::vector<bool> FByUser;
    bool FPending = false;
    bool FFitting = false;
    bool FDragging = false;
};

}  // namespace

void FitColumnsToTexts(QAbstractItemView& View, QHeaderView& Header) {
    if (View.findChild<QObject*>(QString::fromLatin1(kFitterName), Qt::FindDirectChildrenOnly)) return;
    new TColumnFitter(View, Header);
}

void FitColumnsToTexts(QTreeView& View) { FitColumnsToTexts(View, *View.header()); }
