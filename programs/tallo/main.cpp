// The archive viewer: one main window over an archive file or an SQL
// Server database.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "ui/Mainthread.h"
#include "ui/Qttranslations.h"
#include "ui/Messageboxes.h"
#include "ui/Messageboxprompt.h"
#include "ui/Regmodbussetupdialogunit.h"
#include "ui/Regscandialogs.h"
#include "viewer/Configloaders.h"
#include "viewer/Mainform.h"
#include "viewer/core/Datamodule.h"
#include "viewer/core/Filetypes.h"
#include "viewer/core/Viewerstartup.h"

namespace {

std::string ExecutablePath(const char* argv0) {
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return argv0;
    path[n] = '\0';
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The registration needs no window, nor a display.
    if (Viewer::ParseViewerCommandLine(args).Register) {
        std::vector<std::string> failures;
        Viewer::RegisterFileTypes(ExecutablePath(argv[0]), failures);
        for (const auto& f : failures) std::fprintf(stderr, "%s\n", f.c_str());
        return 0;
    }
    QApplication app(argc, argv);
    InstallQtTranslations(app);
    QApplication::setApplicationName(QStringLiteral("Tallo"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(Viewer::ViewerTitle));
    try {
        TQtMainThread mainThread;
        InstallMessageBoxPrompt();
        // Made before the window, so the window, whose grids and archive
        // model watch its sets, goes first.
        Viewer::TDataModule1 dataModule;
        Viewer::TMainForm form;
        // The connection forms the configuration reads and the archive
        // synchronisation share with the other programs.
        TScanRSDialog scanRS;
        TScanEthDialog scanEth;
        TMBSetupDialog2 setup;
        form.LoadViewerSettings();
        scanRS.LoadSettings(Viewer::SuiteKey);
        scanEth.LoadSettings(Viewer::SuiteKey);
        setup.LoadSettings(Viewer::SuiteKey);
        Viewer::ConnectionSetupDialog = &setup;
        form.BindArchive(dataModule);
        form.show();
        QTimer::singleShot(0, &form, [&form, &args] { form.OpenInitial(args); });
        QApplication::exec();
        Viewer::ConnectionSetupDialog = nullptr;
        form.SaveViewerSettings();
        scanRS.SaveSettings(Viewer::SuiteKey);
        scanEth.SaveSettings(Viewer::SuiteKey);
        setup.SaveSettings(Viewer::SuiteKey);
    } catch (const std::exception& e) {
        ShowErrorBox(nullptr, e.what());
    } catch (...) {
        ShowErrorBox(nullptr, "");
    }
    return 0;
}
