// The main window's record windows: the two channel maps from the
// "&Регистратор" menu and the event-log viewer an opened ".evt" file shows.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include <fstream>

#include "configurator/MainFormFixture.h"
#include "configurator/editors/Eventlogviewerdialog.h"
#include "configurator/editors/Regmapdialogs.h"
#include "support/FolderForge.h"
#include "support/WindowTests.h"
#include "ui/EditorGrid.h"
#include "ui/Htmlpane.h"

using namespace configuratortest;

namespace {

QMenu* DeviceMenu(TMainForm& form) {
    for (QAction* a : form.menuBar()->actions())
        if (a->text() == QStringLiteral("&Регистратор")) return a->menu();
    return nullptr;
}

class MainFormRecordWindowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mapsOpenFromTheDeviceMenu() {
        TWindow w;
        QMenu* menu = DeviceMenu(w.Form);
        QVERIFY(menu);
        QVERIFY(menu->actions().contains(w.Form.Action("ModbusRegMapAction")));
        QVERIFY(menu->actions().contains(w.Form.Action("CANChannelMapAction")));
        QCOMPARE(w.Form.Action("ModbusRegMapAction")->text(), QString("Карта регистров Modbus"));
        QCOMPARE(w.Form.Action("CANChannelMapAction")->text(), QString("Карта каналов для протокола CAN"));
        w.Form.Updater().Update();
        QVERIFY(!w.Form.Action("ModbusRegMapAction")->isEnabled());

        w.Form.OpenFile(SaveFixture(*PlantConfig(), w.Dir.File("plant.cfg")), fkByExtension);
        w.Form.Updater().Update();
        QVERIFY(w.Form.Action("ModbusRegMapAction")->isEnabled());
        QStringList shown;
        std::string page;
        w.Form.RunModal = [&](QDialog& window) {
            window.show();
            shown << window.windowTitle() << window.metaObject()->className();
            if (auto* map = qobject_cast<TRegMapDialog*>(&window)) page = map->Pane()->DocumentSource();
            window.close();
        };
        w.Form.Action("ModbusRegMapAction")->trigger();
        QCOMPARE(shown, (QStringList{"Карта регистров протокола Modbus", "Configurator::TModbusRegMapDialog"}));
        QVERIFY(page.find("<TD>4711</TD>") != std::string::npos);
        shown.clear();
        w.Form.Action("CANChannelMapAction")->trigger();
        QCOMPARE(shown, (QStringList{"Карта каналов для протокола CAN", "Configurator::TCANChannelMapDialog"}));
        QVERIFY(w.Errors().empty());
    }

    void openingAnEventLogShowsItsViewer() {
        TWindow w;
        const std::string path = w.Dir.File("log.evt");
        {
            const auto bytes = folderforge::EventLogFile(555, 3);
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
        }
        QString title;
        int rows = 0;
        bool exportable = false;
        w.Form.RunModal = [&](QDialog& window) {
            auto* viewer = qobject_cast<TEventLogViewerDialog*>(&window);
            QVERIFY(viewer);
            viewer->show();
            title = viewer->windowTitle();
            rows = viewer->Grid()->RowCount();
            exportable = viewer->ExportAction()->isEnabled();
            viewer->close();
        };
        w.Form.OpenFile(path, fkByExtension);
        QVERIFY(title.startsWith("Журнал событий регистратора №555 от "));
        QVERIFY(title.endsWith(" [log.evt]"));
        QCOMPARE(rows, 5);
        QVERIFY(exportable);
        QVERIFY(w.Errors().empty());
        // The configuration is not touched by a record file.
        QVERIFY(w.Form.Document().Config.Empty);

        // A damaged file is reported and shows no viewer.
        { std::ofstream(path, std::ios::binary) << "not an event log"; }
        title.clear();
        w.Form.OpenFile(path, fkByExtension);
        QVERIFY(title.isEmpty());
        QCOMPARE(w.Errors().size(), size_t(1));
    }
};

}  // namespace

RS_WINDOW_TEST(MainFormRecordWindowsTest);
#include "MainFormRecordWindowsTest.moc"
