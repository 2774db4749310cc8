// The main window's record windows: the two channel maps from the
// "&Регистратор" menu and the viewers that opened ".evt", ".rpt" and ".tag"
// files show.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QtTest>

#include <fstream>

#include "configurator/MainFormFixture.h"
#include "configurator/editors/Eventlogviewerdialog.h"
#include "configurator/editors/Regmapdialogs.h"
#include "configurator/editors/Tagsviewerdialog.h"
#include "configurator/editors/Ttlreportviewerdialog.h"
#include "support/FolderForge.h"
#include "support/RecordViewerForge.h"
#include "support/WindowTests.h"
#include "ui/EditorGrid.h"
#include "ui/Htmlpane.h"

using namespace configuratortest;

namespace {

// Menus are matched by their full caption, and text() keeps the "&" of the mnemonic, so it has to
// be part of the string. Null when no top-level entry matches.
QMenu* DeviceMenu(TMainForm& form) {
    for (QAction* a : form.menuBar()->actions())
        if (a->text() == QStringLiteral("&Регистратор")) return a->menu();
    return nullptr;
}

// The class, title and data row count of a record viewer.
struct TSeenViewer {
    // Plain copies, because the dialog is closed before the test compares them. Rows stays 0 for a
    // dialog that is neither of the two viewers SeeViewer knows.
    QString Class, Title;
    int Rows = 0;
};

// Takes the rows that hold no data off the grid's count, 1 for tags and 3 for the report. The
// tests expect 2 tags and 3 report rows, so the grids themselves have 3 and 6.
TSeenViewer SeeViewer(QDialog& window) {
    TSeenViewer seen{window.metaObject()->className(), window.windowTitle(), 0};
    if (auto* tags = qobject_cast<Configurator::TTagsViewerDialog*>(&window)) seen.Rows = tags->Grid()->RowCount() - 1;
    if (auto* report = qobject_cast<Configurator::TTTLReportViewerDialog*>(&window))
        seen.Rows = report->Grid()->RowCount() - 3;
    return seen;
}

// The record files of the two viewers in dir.
struct TViewerFiles {
    // Both files are on disk once this is constructed. Only their paths are kept, so dir must
    // outlive the use of the files.
    explicit TViewerFiles(const testsupport::TempDir& dir) : Tags(dir.File("a.tag")), Report(dir.File("r.rpt")) {
        folderforge::WriteFile(Tags, viewerforge::TagsFile());
        folderforge::WriteFile(Report, viewerforge::ReportFile());
    }
    std::string Tags, Report;
};

class MainFormRecordWindowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Goes through three states of the window: no configuration, where the Modbus map is disabled;
    // a plain recorder, which enables that map alone; and a recorder with the CAN option, which
    // enables the CAN map too.
    void mapsOpenFromTheDeviceMenu() {
        TWindow w;
        QMenu* menu = DeviceMenu(w.Form);
        QVERIFY(menu);
        QVERIFY(menu->actions().contains(w.Form.Action("ModbusRegMapAction")));
        QVERIFY(menu->actions().contains(w.Form.Action("CANChannelMapAction")));
        QCOMPARE(w.Form.Action("ModbusRegMapAction")->text(), QString("Карта регистров Modbus"));
        QCOMPARE(w.Form.Action("CANChannelMapAction")->text(), QString("Карта каналов для протокола CAN"));
        // The enabled state is read on the next line, so the updater is run by hand here and after
        // each opened file instead of waiting for the event loop.
        w.Form.Updater().Update();
        QVERIFY(!w.Form.Action("ModbusRegMapAction")->isEnabled());

        w.Form.OpenFile(SaveFixture(*PlantConfig(), w.Dir.File("plant.cfg")), fkByExtension);
        w.Form.Updater().Update();
        QVERIFY(w.Form.Action("ModbusRegMapAction")->isEnabled());
        // The CAN map is offered only where the recorder speaks CAN.
        QVERIFY(!w.Form.Action("CANChannelMapAction")->isEnabled());
        auto can = PlantConfig();
        // Sets bit 7 and leaves the other options alone, so this bit is the one difference between
        // the two saved configurations.
        can->Info.Options |= 1u << 7;
        w.Form.OpenFile(SaveFixture(*can, w.Dir.File("can.cfg")), fkByExtension);
        w.Form.Updater().Update();
        QVERIFY(w.Form.Action("CANChannelMapAction")->isEnabled());
        QStringList shown;
        std::string page;
        // Stands in for the modal loop: the dialog is shown, noted and closed before trigger()
        // returns, so the results can be compared on the next line.
        w.Form.RunModal = [&](QDialog& window) {
            window.show();
            shown << window.windowTitle() << window.metaObject()->className();
            if (auto* map = qobject_cast<TRegMapDialog*>(&window)) page = map->Pane()->DocumentSource();
            window.close();
        };
        w.Form.Action("ModbusRegMapAction")->trigger();
        QCOMPARE(shown, (QStringList{"Карта регистров протокола Modbus", "Configurator::TModbusRegMapDialog"}));
        // 4711 is the factory number PlantConfig sets, so finding it shows that the map was filled
        // from the opened configuration.
        QVERIFY(page.find("<TD>4711</TD>") != std::string::npos);
        // Without this the second comparison would also see the title and class of the Modbus map.
        shown.clear();
        w.Form.Action("CANChannelMapAction")->trigger();
        QCOMPARE(shown, (QStringList{"Карта каналов для протокола CAN", "Configurator::TCANChannelMapDialog"}));
        QVERIFY(w.Errors().empty());
    }

    void openingAnEventLogShowsItsViewer() {
        TWindow w;
        const std::string path = w.Dir.File("log.evt");
        {
            // The stream is a temporary, closed at the end of the statement that writes it, so the
            // bytes are on disk before OpenFile reads them. Binary mode keeps the platform from
            // translating line ends within the data.
            const auto bytes = folderforge::EventLogFile(555, 3);
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
        }
        QString title;
        int rows = 0;
        bool exportable = false;
        w.Form.RunModal = [&](QDialog& window) {
            auto* viewer = qobject_cast<TEventLogViewerDialog*>(&window);
            // A failed QVERIFY leaves just this lambda, not the test. The title then stays empty
            // and the check after OpenFile fails as well.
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
        // This is the whole row count of the grid; nothing is taken off as in SeeViewer.
        QCOMPARE(rows, 5);
        QVERIFY(exportable);
        QVERIFY(w.Errors().empty());
        // The configuration is not touched by a record file.
        QVERIFY(w.Form.Document().Config.Empty);

        // A damaged file is reported and shows no viewer.
        { std::ofstream(path, std::ios::binary) << "not an event log"; }
        // Emptied so that a title found after the second open could come only from a new viewer.
        title.clear();
        w.Form.OpenFile(path, fkByExtension);
        QVERIFY(title.isEmpty());
        // The list was empty after the good file, so this one error belongs to the damaged one.
        QCOMPARE(w.Errors().size(), size_t(1));
    }

    void reportsAndTagsOpenIntoTheirViewersFromFileOpen() {
        TWindow w;
        const TViewerFiles files(w.Dir);
        std::vector<TSeenViewer> seen;
        w.Form.RunModal = [&](QDialog& window) {
            window.show();
            seen.push_back(SeeViewer(window));
            window.close();
        };
        // Handed out from the front, one for each file question. Two opens use up both, and a
        // further question would call front() on an empty vector.
        std::vector<std::string> answers{files.Report, files.Tags};
        w.Form.AskFileName = [&](TFileRequest& r) {
            r.FileName = answers.front();
            // Leaves the choice of file type to the extension, so both files go through the same
            // request and still reach different viewers.
            r.FilterIndex = fkByExtension;
            answers.erase(answers.begin());
            return true;
        };
        w.Form.FileOpenActionExecute();
        w.Form.FileOpenActionExecute();
        QVERIFY(w.Errors().empty());
        QCOMPARE(seen.size(), size_t(2));
        // The viewers come in the order of the answers, the report first and the tags second.
        QCOMPARE(seen[0].Class, QString("Configurator::TTTLReportViewerDialog"));
        QVERIFY(seen[0].Title.startsWith("Отчет по сумматорам регистратора №732 от "));
        QVERIFY(seen[0].Title.endsWith(" [r.rpt]"));
        QCOMPARE(seen[0].Rows, 3);
        QCOMPARE(seen[1].Class, QString("Configurator::TTagsViewerDialog"));
        QVERIFY(seen[1].Title.startsWith("Архив меток регистратора №731 от "));
        QVERIFY(seen[1].Title.endsWith(" [a.tag]"));
        QCOMPARE(seen[1].Rows, 2);
        QVERIFY(w.Form.Document().Config.Empty);

        // A damaged report is told and shows nothing.
        folderforge::WriteFile(files.Report, std::string("RPT?"));
        w.Form.OpenFile(files.Report, fkByExtension);
        // Still the two viewers from before: RunModal was not called for the damaged report.
        QCOMPARE(seen.size(), size_t(2));
        QCOMPARE(w.Errors().size(), size_t(1));
    }

    void reportsAndTagsOpenIntoTheirViewersFromTheCommandLine() {
        // The files must exist before the window is made, so the folder inside TWindow comes too
        // late and the test has its own.
        testsupport::TempDir dir;
        const TViewerFiles files(dir);
        for (const std::string& file : {files.Tags, files.Report}) {
            // The viewer runs modally while the window is still being made.
            std::vector<TSeenViewer> seen;
            // RunModal can be set only on a finished form, too late for a viewer that opens in its
            // constructor. The timer fires in the dialog's own event loop instead and closes it
            // from there.
            QTimer closer;
            QObject::connect(&closer, &QTimer::timeout, [&] {
                // Ticks before the viewer opens or after it has closed find no modal dialog and do
                // nothing, so one viewer gives one entry in seen.
                if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    seen.push_back(SeeViewer(*modal));
                    modal->close();
                }
            });
            closer.start(10);
            // Returns only after the timer has closed the viewer, so seen is complete when it is
            // checked.
            TWindow w({file});
            closer.stop();
            QVERIFY(w.Errors().empty());
            QCOMPARE(seen.size(), size_t(1));
            QCOMPARE(seen[0].Class, QString(file == files.Tags ? "Configurator::TTagsViewerDialog"
                                                                : "Configurator::TTTLReportViewerDialog"));
            QCOMPARE(seen[0].Rows, file == files.Tags ? 2 : 3);
        }
    }
};

}  // namespace

RS_WINDOW_TEST(MainFormRecordWindowsTest);
#include "MainFormRecordWindowsTest.moc"
