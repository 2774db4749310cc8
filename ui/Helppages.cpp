/*
 * Shows help topics as local HTML pages in a single browser window. The installed handler receives
 * a topic number, turns it into a page file and loads that into the window, reusing the open one
 * where it can. When no page is found, an error box names the file expected instead.
 */
#include "ui/Helppages.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "ui/Helpcontext.h"
#include "ui/Messageboxes.h"
#include "ui/Qtext.h"

namespace {

QPointer<QDialog> gHelpWindow;

// Keeps the open window when it is itself active (F1 pressed inside the help) or already belongs
// to the active window; otherwise a new one is built under that owner.
QTextBrowser* HelpBrowser(const THelpPages& pages) {
    // A window over a modal one that is not its parent could not be used.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = QApplication::activeWindow();
    if (gHelpWindow && (owner == gHelpWindow || gHelpWindow->parentWidget() == owner))
        return gHelpWindow->findChild<QTextBrowser*>();
    if (gHelpWindow) gHelpWindow->close();
    auto* window = new QDialog(owner, Qt::Window);
    window->setObjectName(QStringLiteral("HelpWindow"));
    // Closing deletes the window, which clears gHelpWindow, so the next request builds another.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(Q("Справка " + pages.Program));
    window->resize(700, 500);
    auto* browser = new QTextBrowser(window);
    browser->setObjectName(QStringLiteral("HelpBrowser"));
    (new QVBoxLayout(window))->addWidget(browser);
    gHelpWindow = window;
    return browser;
}

std::string BesideTheProgram(const THelpPages& pages) {
    return QApplication::applicationDirPath().toStdString() + "/help/" + pages.Folder;
}

}  // namespace

// The first folder that exists wins, even if it lacks the wanted page; the second root is then not
// tried.
std::string HelpPagesFolder(const THelpPages& pages) {
    for (const std::string& path :
         {BesideTheProgram(pages), pages.SecondRoot.empty() ? std::string() : pages.SecondRoot + "/" + pages.Folder})
        if (!path.empty() && rtl::DirectoryExists(path)) return path;
    return {};
}

// Topic 7 gives "7.html" if it exists, else "index.html"; topic 0 goes straight to "index.html".
// Empty when there is no folder or no contents page.
std::string HelpPageFile(const THelpPages& pages, int context) {
    const std::string folder = HelpPagesFolder(pages);
    if (folder.empty()) return {};
    const std::string page = rtl::Format("%s/%d.html", folder, context);
    if (context != 0 && rtl::FileExists(page)) return page;
    const std::string contents = folder + "/index.html";
    return rtl::FileExists(contents) ? contents : std::string();
}

void ShowHelpPage(const THelpPages& pages, int context) {
    const std::string page = HelpPageFile(pages, context);
    if (page.empty()) {
        const std::string folder = HelpPagesFolder(pages);
        const std::string expected = (folder.empty() ? BesideTheProgram(pages) : folder) + "/index.html";
        MessageBox(nullptr,
                   rtl::Format("Ошибка при открытии файла справки %s. Проверьте наличие файла \"%s\"", pages.Program,
                               expected),
                   "", TMsgButtons::Ok, TMsgIcon::Error);
        return;
    }
    QTextBrowser* browser = HelpBrowser(pages);
    browser->setSource(QUrl::fromLocalFile(Q(page)));
    browser->window()->show();
    browser->window()->raise();
    browser->window()->activateWindow();
}

void InstallHelpPages(const THelpPages& pages) {
    // The handler holds its own copy of pages, so the caller's need not outlive this call.
    SetHelpHandler([pages](int context) { ShowHelpPage(pages, context); });
}
