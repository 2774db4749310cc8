// The recorder configurator: one main window over a configuration file or
// a recorder's configuration.
#include <QApplication>

#include <exception>
#include <string>
#include <vector>

#include "configurator/Mervaneapp.h"
#include "configurator/core/Mainformstartup.h"
#include "ui/Mainthread.h"
#include "ui/Messageboxes.h"
#include "ui/Messageboxprompt.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(Configurator::ConfiguratorTitle));
    QApplication::setApplicationDisplayName(QString::fromUtf8(Configurator::ConfiguratorTitle));
    try {
        TQtMainThread mainThread;
        InstallMessageBoxPrompt();
        return Configurator::RunConfigurator(std::vector<std::string>(argv + 1, argv + argc),
                                             Configurator::InitCompression);
    } catch (const std::exception& e) {
        ShowErrorBox(nullptr, e.what());
    } catch (...) {
        ShowErrorBox(nullptr, "");
    }
    return 0;
}
