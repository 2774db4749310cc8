// The OPC server's configurator: one main window over the server's store.
#include <QApplication>

#include <exception>

#include "opc/configurator/Mainformunit.h"
#include "ui/Messageboxes.h"
#include "ui/Qttranslations.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallQtTranslations(app);
    QApplication::setApplicationName(QStringLiteral("Quandrelo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quandrelo"));
    QApplication::setApplicationVersion(QStringLiteral(QUANDRELO_VERSION));
    try {
        TMainForm form(QApplication::arguments().mid(1));
        form.show();
        QApplication::exec();
    } catch (const std::exception& e) {
        ShowErrorBox(nullptr, e.what());
    } catch (...) {
        ShowErrorBox(nullptr, "");
    }
    return 0;
}
