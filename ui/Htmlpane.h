#pragma once
// The one HTML pane of the window programs' pages (comparisons,
// configuration views, register maps): a read-only view of a page held as
// its source text, laid out by ui/page. The first screen shows at once;
// the rest is laid out while the window is already up, the scroll bar
// growing with it. A link to an anchor of the page scrolls to it, a web
// link (HTTP or HTTPS) opens in the user's browser and shows in the status
// text while the mouse is over it; any other link does nothing. Text is
// selected with the mouse and copied; Tab goes from link to link and Enter
// follows one. Assistive technology reads its text and follows its links
// (ui/Htmlpaneaccess.h).

#include <QAbstractScrollArea>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QStatusBar;

namespace HtmlPage {
struct TPage;
class TPageLayout;
}  // namespace HtmlPage

// The leading run of at least two letters or digits before ":"; "" when
// the link has none.
std::string LinkProtocol(std::string_view link);
// The protocol is HTTP or HTTPS, in any letter case.
bool IsWebLink(std::string_view link);
// What a pane does with a click on a link: an anchor of the page is
// scrolled to, a web link opened; true when it was one of these.
bool FollowPageLink(const QString& link, const std::function<void(const QString& anchor)>& scrollTo,
                    const std::function<void(const QUrl&)>& openExternal);

class THtmlPane : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit THtmlPane(QWidget* parent = nullptr);
    ~THtmlPane() override;

    // Shows the page; DocumentSource keeps the text as given.
    void SetDocumentSource(std::string html);
    const std::string& DocumentSource() const noexcept { return FSource; }

    // Handles a click on a link as the pane does; true when it was handled
    // (an anchor of the page or a web link).
    bool FollowLink(const QString& link);
    // Puts the anchor at the top of the pane.
    void scrollToAnchor(const QString& name);
    // The page's text, cells apart by tabs.
    QString toPlainText() const;
    QString SelectedText() const;
    void SelectAll();
    // The whole page is laid out.
    bool LaidOut() const;
    // Where the first link to href shows on the viewport, brought into view
    // first; none when the page has no such link.
    std::optional<QRect> LinkArea(const QString& href);

    // Where web links go; the desktop's browser by default.
    std::function<void(const QUrl&)> OpenExternal;

Q_SIGNALS:
    void anchorClicked(const QUrl& link);
    // The link under the mouse, empty when it leaves the link.
    void highlighted(const QUrl& link);
    // The link under the mouse when it is a web link, else "".
    void StatusText(const QString& text);
    // The page is laid out to its end.
    void PageLaidOut();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    class TMetrics;
    friend class THtmlPaneAccessible;

    // Selects from one text index to another and tells assistive technology.
    void Select(std::uint32_t anchor, std::uint32_t cursor);

    void Relayout(int width);
    void LayOutMore();
    void UpdateScrollBars();
    QPointF PagePoint(const QPoint& viewportPoint) const;
    void SetHoverLink(std::int32_t link);
    void Copy() const;
    void ScrollIntoView(const QRectF& pageRect);
    void FocusLink(int index);
    const std::vector<std::pair<std::int32_t, QRectF>>& Links();

    std::string FSource;
    std::unique_ptr<HtmlPage::TPage> FPage;
    std::uint64_t FPageNumber = 0;  // counts the pages shown
    std::unique_ptr<TMetrics> FMetrics;
    std::unique_ptr<HtmlPage::TPageLayout> FLayout;
    QTimer FStepTimer;
    int FLaidWidth = -1;
    // The selection runs from the anchor to the cursor, text indices.
    std::uint32_t FSelectAnchor = 0, FSelectCursor = 0;
    bool FSelecting = false;
    std::int32_t FPressLink = -1, FHoverLink = -1;
    int FFocusLink = -1;
    bool FLinksKnown = false;
    std::vector<std::pair<std::int32_t, QRectF>> FLinks;
};

// The pane's status text in the bar's message; an empty text clears it.
void ShowStatusTextIn(THtmlPane* pane, QStatusBar* bar);
