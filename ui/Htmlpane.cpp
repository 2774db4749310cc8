#include "ui/Htmlpane.h"

#include <QDesktopServices>
#include <QStatusBar>
#include <QUrl>

#include <cctype>

#include "platform/Text.h"

std::string LinkProtocol(std::string_view link) {
    std::size_t n = 0;
    while (n < link.size() && (std::isalnum(static_cast<unsigned char>(link[n])) != 0)) ++n;
    if (n < 2 || n >= link.size() || link[n] != ':') return {};
    return std::string(link.substr(0, n));
}

bool IsWebLink(std::string_view link) {
    const std::string protocol = LinkProtocol(link);
    return rtl::SameText(protocol, "http") || rtl::SameText(protocol, "https");
}

THtmlPane::THtmlPane(QWidget* parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("HtmlPane"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Narrow table columns would otherwise split their headings mid-word.
    setWordWrapMode(QTextOption::WordWrap);
    OpenExternal = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { FollowLink(url.toString()); });
    connect(this, qOverload<const QUrl&>(&QTextBrowser::highlighted), this, [this](const QUrl& url) {
        const QString link = url.toString();
        Q_EMIT StatusText(IsWebLink(link.toStdString()) ? link : QString());
    });
}

void THtmlPane::SetDocumentSource(std::string html) {
    FSource = std::move(html);
    setHtml(QString::fromStdString(FSource));
}

bool THtmlPane::FollowLink(const QString& link) {
    const qsizetype hash = link.indexOf(QLatin1Char('#'));
    const QString document = hash < 0 ? link : link.left(hash);
    const QString anchor = hash < 0 ? QString() : link.mid(hash + 1);
    if (document.isEmpty() && !anchor.isEmpty()) {
        scrollToAnchor(anchor);
        return true;
    }
    if (IsWebLink(link.toStdString())) {
        if (OpenExternal) OpenExternal(QUrl(link));
        return true;
    }
    return false;
}

void ShowStatusTextIn(THtmlPane& pane, QStatusBar& bar) {
    QObject::connect(&pane, &THtmlPane::StatusText, &bar, [&bar](const QString& text) {
        if (text.isEmpty())
            bar.clearMessage();
        else
            bar.showMessage(text);
    });
}
