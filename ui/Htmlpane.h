#pragma once
// The one HTML pane of the window programs: a read-only browser over a
// page held as its source text. A link to an anchor of the page scrolls
// to it, a web link (HTTP or HTTPS) opens in the user's browser and shows
// in the status text while the mouse is over it; any other link does
// nothing.

#include <QTextBrowser>

#include <functional>
#include <string>
#include <string_view>

class QStatusBar;
class QUrl;

// The leading run of at least two letters or digits before ":"; "" when
// the link has none.
std::string LinkProtocol(std::string_view link);
// The protocol is HTTP or HTTPS, in any letter case.
bool IsWebLink(std::string_view link);

class THtmlPane : public QTextBrowser {
    Q_OBJECT
public:
    explicit THtmlPane(QWidget* parent = nullptr);

    // Shows the page; DocumentSource keeps the text as given.
    void SetDocumentSource(std::string html);
    const std::string& DocumentSource() const noexcept { return FSource; }

    // Handles a click on a link as the pane does; true when it was handled
    // (an anchor of the page or a web link).
    bool FollowLink(const QString& link);

    // Where web links go; the desktop's browser by default.
    std::function<void(const QUrl&)> OpenExternal;

Q_SIGNALS:
    // The link under the mouse when it is a web link, else "".
    void StatusText(const QString& text);

private:
    std::string FSource;
};

// Shows the pane's status text in the bar, and clears the bar for "".
void ShowStatusTextIn(THtmlPane& pane, QStatusBar& bar);
