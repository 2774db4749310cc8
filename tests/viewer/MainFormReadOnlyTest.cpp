// The main window on an archive it may not write (a file of mode 0444 in a
// folder of mode 0555): views, trends, event log and labels are shown, the
// commands that would write stay disabled and say why, and the file and its
// folder stay as they were.

#include <QAction>
#include <QApplication>
#include <QTableView>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "CalendarClicks.h"
#include "archivemodel/Regarchive.h"
#include "support/DstOffset.h"
#include "support/ScreenshotFolder.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "support/WithoutFileOverride.h"
#include "ui/Actionupdater.h"
#include "viewer/Mainform.h"
#include "viewer/core/Datamodule.h"
#include "viewer/core/PeriodSamplesFixture.h"
#include "viewer/core/ViewerArchiveFixture.h"
#include "viewer/trend/Trendview.h"

using namespace viewertest;
namespace fs = std::filesystem;

namespace {

// The commands that change the archive; each is disabled on a read-only one.
const char* const WritingActions[] = {
    "SyncAction",           "ImportAction",           "ImportDataAction",       "ImportChDescFromCfgAction",
    "ImportChDescFromRegAction", "HistoryAddAction",  "HistoryEditAction",      "HistoryDeleteAction",
    "NewViewFromCfgAction", "NewViewFromRegAction",   "NewViewFromTape2Action", "ChannelEditAction",
    "LabelAddAction",       "LabelEditAction",        "LabelDeleteAction",      "actFileDBVacuum"};
// What only reads stays as it was.
const char* const ReadingActions[] = {"ExportDataAction", "ExportEventLogAction", "ReportAction", "FileSaveAsAction",
                                      "actFileDBInegrityCheck", "BrowseArchiveAction", "FileCloseAction"};

std::string Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(folder)) names.push_back(f.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

using testsupport::ScreenshotFolder;

struct TWindow {
    TWindow() {
        Form.LoadViewerSettings();
        Form.BindArchive(Module);
        fs::create_directory(Share);
        // A day of samples from 10:00, with events and a label beside them.
        MakeSampleArchive(File, rtl::EncodeDateTime(2024, 3, 10, 10, 0, 0, 0), 1000);
        const auto t = [](unsigned h, unsigned m) { return std::to_string(At(2024, 3, 10, h, m)); };
        archivemodeltest::ExecOn(
            File, "INSERT INTO history_event (history_id, vindex, device_id) SELECT 1, 0, id FROM device;"
                  "INSERT INTO eventlog (device_id, event_id, type, tstart) SELECT id, 1, 0, " + t(10, 0) +
                      " FROM device;"
                  "INSERT INTO eventlog (device_id, event_id, type, tstart) SELECT id, 2, 0, " + t(10, 10) +
                      " FROM device;"
                  "INSERT INTO labels (device_id, type, tagid, rtime, description) SELECT id, 1, 0, " + t(10, 5) +
                      ", 'осмотр' FROM device;");
        Form.resize(1100, 720);
        Form.show();
    }
    ~TWindow() {
        Form.Action("FileCloseAction")->trigger();
        fs::permissions(Share, fs::perms::owner_all);
        fs::permissions(File, fs::perms::owner_read | fs::perms::owner_write);
    }
    void Lock() {
        fs::permissions(File, static_cast<fs::perms>(0444));
        fs::permissions(Share, static_cast<fs::perms>(0555));
    }
    QAction* Action(const char* name) {
        Form.Updater().Update();
        return Form.Action(name);
    }
    int Rows(int grid) { return Form.Grid(grid)->model()->rowCount(); }

    archivemodeltest::TTempDataHome Home;
    testsupport::TempSettings Settings;
    archivemodeltest::TScriptedPrompt Prompt;
    testsupport::TempDir Dir;
    std::string Share = Dir.File("share");
    std::string File = Share + "/plant.vtq";
    Viewer::TDataModule1 Module;
    Viewer::TMainForm Form;
};

}  // namespace

class MainFormReadOnlyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void AnArchiveItMayNotWriteIsShownWithTheWritingCommandsOff() {
        testsupport::DstOffset winter(0);
        TWindow w;
        w.Lock();
        const std::string before = Bytes(w.File);
        const std::vector<std::string> files = Names(w.Share);
        testsupport::WithoutFileOverride asUser;

        QVERIFY(w.Form.OpenSQLiteDatabase(w.File, false));
        QVERIFY2(w.Prompt.Shown.empty(), w.Prompt.Shown.empty() ? "" : w.Prompt.Shown[0].second.c_str());
        QVERIFY(w.Form.Archive().ReadOnly());
        QCOMPARE(w.Form.windowTitle(), QString("plant (только чтение) - Tallo"));
        QVERIFY(w.Rows(0) > 0);
        QTRY_VERIFY(w.Rows(1) > 0);

        ClickCalendarDay(*w.Form.Calendar(), QDate(2024, 3, 10));
        QTRY_VERIFY(!w.Module.DetailDelay().Pending());
        QCOMPARE(w.Rows(2), 2);  // the day's events
        QCOMPARE(w.Rows(5), 1);  // its label
        QCOMPARE(w.Form.MeasurementGrid()->model()->rowCount(), 864'000);
        QCOMPARE(w.Form.FTrendView->Labels.size(), std::size_t{1});
        const auto& trends = w.Form.Archive().Period.TrendAnalog;
        QVERIFY(!trends.empty());
        QTRY_VERIFY(std::any_of(trends.begin(), trends.end(), [](const auto& item) {
            return std::any_of(item->Pieces.begin(), item->Pieces.end(), [](const auto& p) { return p->Loaded; });
        }));

        const QString why = QString::fromUtf8(RegArchive::ReadOnlyHint);
        for (const char* name : WritingActions) {
            QVERIFY2(!w.Action(name)->isEnabled(), name);
            QCOMPARE(w.Action(name)->toolTip(), why);
        }
        for (const char* name : ReadingActions) QVERIFY2(w.Action(name)->isEnabled(), name);
        // No cell of the lists takes an edit.
        for (int grid : {0, 1, 5}) {
            QAbstractItemModel* m = w.Form.Grid(grid)->model();
            for (int c = 0; c < m->columnCount(); ++c)
                QVERIFY(!(m->flags(m->index(0, c)) & Qt::ItemIsEditable));
        }
        QVERIFY(w.Form.grab().save(ScreenshotFolder() + "/tallo-read-only.png"));
        QVERIFY2(w.Prompt.Shown.empty(), w.Prompt.Shown.empty() ? "" : w.Prompt.Shown[0].second.c_str());

        w.Action("FileCloseAction")->trigger();
        QVERIFY(!w.Form.Archive().IsConnected());
        QCOMPARE(Bytes(w.File), before);
        QCOMPARE(Names(w.Share), files);
    }

    void AnArchiveItMayWriteOpensWritableAsBefore() {
        TWindow w;
        const std::string tooltip = w.Form.Action("SyncAction")->toolTip().toStdString();
        testsupport::WithoutFileOverride asUser;
        QVERIFY(w.Form.OpenSQLiteDatabase(w.File, false));
        QVERIFY(!w.Form.Archive().ReadOnly());
        QCOMPARE(w.Form.windowTitle(), QString("plant - Tallo"));
        for (const char* name : {"SyncAction", "ImportAction", "ImportDataAction", "HistoryAddAction",
                                 "NewViewFromCfgAction", "actFileDBVacuum"})
            QVERIFY2(w.Action(name)->isEnabled(), name);
        QCOMPARE(w.Action("SyncAction")->toolTip().toStdString(), tooltip);
        QAbstractItemModel* views = w.Form.Grid(0)->model();
        bool editable = false;
        for (int c = 0; c < views->columnCount(); ++c)
            editable = editable || (views->flags(views->index(0, c)) & Qt::ItemIsEditable);
        QVERIFY(editable);
    }
};

RS_WINDOW_TEST(MainFormReadOnlyTest);
#include "MainFormReadOnlyTest.moc"
