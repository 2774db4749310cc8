// The main window's left column on the fixture archive: adding, editing
// and deleting views, the enabling of their actions, views and channel
// descriptions from configuration files and tapes.

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QAbstractProxyModel>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QtTest>

#include <fstream>

#include "archivemodel/CfgImportFixtures.h"
#include "archivemodel/Regcfgimp.h"
#include "archivemodel/Regdesc.h"
#include "base/rdt.h"
#include "model/Regconfig.h"
#include "operations/Regconfigop.h"
#include "support/ConfigPartsForge.h"
#include "support/EmulatorSession.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "tools/recorder-emulator/ConfigProfiles.h"
#include "ui/Regmodbussetupdialogunit.h"
#include "support/FolderForge.h"
#include "support/TapeForge.h"
#include "ui/Actionupdater.h"
#include "ui/Mainthread.h"
#include "ui/ModalBoxes.h"
#include "ui/Colorcombo.h"
#include "viewer/Archivedialog.h"
#include "viewer/Channeldialogs.h"
#include "viewer/Channelselectdialog.h"
#include "viewer/Configloaders.h"
#include "viewer/Historyconfigdialog.h"
#include "viewer/Mainform.h"
#include "viewer/Rowsetmodel.h"
#include "viewer/Setupdialog.h"
#include "viewer/Syncdialog.h"
#include "viewer/core/ViewerArchiveFixture.h"

using namespace viewertest;

namespace {

// The window on a copy of the fixture archive.
struct TWindow {
    // The archive file is made before it is opened, and the form is bound to the module before
    // that, so the opened archive fills the data sets that the form shows. The fixture holds two
    // views, which is why a view added by a test is expected under id 3.
    TWindow() {
        Form.LoadViewerSettings();
        Form.BindArchive(Module);
        MakeViewerArchive(File);
        // An exception, not a QVERIFY: the Qt Test macros only return from the function they stand
        // in, so a constructor using them would leave the test running on a closed archive.
        if (!Form.OpenSQLiteDatabase(File, false)) throw std::runtime_error("fixture archive did not open");
        // Stands in for the modal view editor: it notes the page asked for and answers at once. It
        // reads EditorAnswer through `this` at each call, so a test can turn the next answer into
        // a cancel after the window is built.
        Form.RunViewEditor = [this](int page) {
            Pages.push_back(page);
            return EditorAnswer;
        };
    }
    // The device description dialog is a global hook, not a member of the form. Without this
    // reset, a lambda put there by one test would answer for the next one.
    ~TWindow() { Viewer::RunDeviceDescDialog = nullptr; }
    // Reads through the window's own connection, so changes of a still open transaction would show
    // too; that is why tests also check InTransaction(). The text has "|" between columns and a
    // line feed after each row: two columns 4 and T1 give "4|T1\n".
    std::string Db(const std::string& sql) { return archivemodeltest::QueryText(Module.Connection1, sql); }
    // Shown at that size on the view "Первый", its six channels listed.
    bool ShownOnFirstView(int width, int height) {
        // The steps run in this order and stop at the first that fails. The channels arrive some
        // time after the view becomes current, so the last step runs the event loop until the six
        // rows are there instead of reading the count at once.
        Form.resize(width, height);
        Form.show();
        return QTest::qWaitForWindowExposed(&Form) &&
               Module.dsView.Locate({{"name", Viewer::TLocateValue{std::string("Первый")}}}) &&
               QTest::qWaitFor([this] { return Module.qChannel.RecordCount() == 6; });
    }
    bool Enabled(const char* action) {
        // Brings the actions up to date on the spot. Without it isEnabled() would give the state
        // from the last update, before the change that the test has just made.
        Form.Updater().Update();
        return Form.Action(action)->isEnabled();
    }
    // The order of the members matters, as they are destroyed in reverse: the form goes before the
    // module it is bound to, and both before the temporary folder and settings they use. File
    // takes its value from Dir and so must follow it.
    archivemodeltest::TTempDataHome Home;
    testsupport::TempSettings Settings;
    // Collects the messages the program would put to the user; tests read the text from the second
    // half of each entry in Shown, and an empty Shown means nothing was reported this way.
    archivemodeltest::TScriptedPrompt Prompt;
    testsupport::TempDir Dir;
    std::string File = Dir.File("plant.vtq");
    Viewer::TDataModule1 Module;
    Viewer::TMainForm Form;
    std::vector<int> Pages;
    bool EditorAnswer = true;
};

// Chooses the file in the next open-file dialog, or cancels it.
void ChooseFile(const std::string& file) {
    // Only arms the answer. It has to be called before the action is triggered, because the
    // trigger does not return until the modal dialog is closed. The name is captured by value
    // since the caller's string may be gone by then.
    WhenShown<QFileDialog>([file](QFileDialog& d) {
        if (file.empty()) return d.reject();
        ChooseInFileDialog(d, QString::fromStdString(file));
    });
}

// A recorder with three inputs and a discrete input, named "Котельная 2"
// (serial 4711), as a ".cfg" file; `edit` changes it before it is saved.
std::unique_ptr<TRegConfig> CfgFile(const std::string& file, const std::function<void(TRegConfig&)>& edit = {}) {
    // The returned object is the configuration as written, so a caller can compare with it, or
    // change it further and save it over the file.
    auto c = archivemodeltest::ThroughFile(archivemodeltest::Recorder(archivemodeltest::Firmware2x).AI(3).DI(1).Make(),
                                           edit);
    c->SaveToFile(file);
    return c;
}

// The first group of that kind.
RegArchive::TRegCfgImp::TChannelGroup& Group(RegArchive::TRegCfgImp& imp, std::int32_t kind) {
    // The reference points into `imp` and is good only as long as that object and its group list
    // stay.
    for (auto& g : imp.Groups)
        if (g->Kind == kind) return *g;
    throw std::runtime_error("no group of kind " + std::to_string(kind));
}

// Ticks the entries named by group kind and entry index.
auto Tick(std::vector<std::pair<std::int32_t, std::size_t>> entries) {
    // Builds a replacement for the channel dialog: it sets the marks and answers true, as OK
    // would. The list is captured by value, so the result can be kept in the form's hook. An entry
    // index past the group's end throws from at() instead of being skipped: {{AnalogInputs, 1}}
    // marks the second analog input and needs at least two.
    return [entries](RegArchive::TRegCfgImp& imp, TRegConfig&) {
        for (auto [kind, e] : entries) Group(imp, kind).Channels.at(e).Selected = true;
        return true;
    };
}

// A day of March 2024 in the form SetPeriod takes: Day(10) and Day(11) bound a period starting on
// 10 March. The tests that need tapes, events or labels choose their periods in this month.
double Day(unsigned d) { return RegArchive::ArchiveTimeToDateTime(RegArchive::ArchiveTime::FromColumn(At(2024, 3, d))); }

// Clicks a column title as the user does.
void ClickTitle(QTableView& grid, int column, Qt::KeyboardModifiers modifiers = {}) {
    QHeaderView* h = grid.horizontalHeader();
    // The middle of the title, away from the section borders where a press would start a resize.
    // sectionViewportPosition allows for horizontal scrolling, so a section at 120 that is 80 wide
    // is hit at x = 160.
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    // The click goes to the viewport, the child widget of the header that receives the mouse
    // events and whose coordinates `at` is in.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, modifiers, at);
}

// The grid column that shows the set's field, down through the proxies.
int GridColumnOf(const QTableView& grid, const RegArchive::TRegDataSet& set, const std::string& field) {
    // Searches by field instead of assuming a fixed position, since the proxies may hide or
    // reorder columns. The result is a column of the grid's own model, as ClickTitle expects.
    for (int c = 0; c < grid.model()->columnCount(); ++c) {
        QModelIndex index = grid.model()->index(0, c);
        const QAbstractItemModel* model = grid.model();
        while (auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) {
            // The index must be mapped before `model` moves on: mapToSource accepts only an index
            // of the proxy it is called on.
            index = proxy->mapToSource(index);
            model = proxy->sourceModel();
        }
        auto* rows = qobject_cast<const Viewer::TRowSetModel*>(model);
        // Columns are compared by their place in the data set. isValid() covers an empty grid,
        // which has no row 0 to map; then nothing matches and the result is -1, so callers check
        // for a negative column.
        if (rows && index.isValid() && rows->SetColumn(index.column()) == set.FieldIndex(field)) return c;
    }
    return -1;
}

// An emulated recorder of that unit on one link, holding a configuration
// at its defaults but for a few settings; the served configuration.
struct TServedRecorder {
    // The emulator first gets a profile and is asked for its device data over a real link. Those
    // data size the configuration, which is then filled and put into the emulator's store, so that
    // Served and what a reader receives describe the same hardware.
    TServedRecorder(testsupport::Link link, std::uint8_t unit) : Session(link, unit, "views") {
        Session.InstallProfile(emulator::MakeConfigProfile("2.1.100"));
        auto probe = Session.NewLink(link);
        probe->Open();
        Registrator::TRegConfigOp op;
        op.ReadDeviceInfo(*probe, unit, {}, &Served.Info);
        // Closed before the program under test opens the same link itself.
        probe->Close();
        // The arrays take their sizes from Info, so this must follow the read and precede
        // SetDefaults, which fills them.
        Served.ResizeToDeviceInfo();
        Served.SetDefaults();
        // Settings that differ from the defaults, so a reader that merely returned a default
        // configuration would not pass SameAs.
        Served.Empty = 0;
        Served.DisplayTimeScale = 3;
        Served.DeviceDescription = "Котельная 3";
        emulator::InstallConfiguration(Session.Store(), Served.Info.FirmwareVersion,
                                       testsupport::ExportConfigParts(Served));
        // Drops the requests made by the probe. Tests count requests from here, so index 0 in the
        // log is the first one sent by the window.
        Session.Dev().ClearLog();
    }
    bool SameAs(const TRegConfig& read) const {
        // Both sides go through the same export and are compared part by part, as the emulator was
        // given them. Info is left out of the comparison, and the description is compared on its
        // own.
        const auto a = testsupport::ExportConfigParts(read), b = testsupport::ExportConfigParts(Served);
        return std::tie(a.General, a.AI, a.AO, a.DI, a.DO, a.Pages, a.SM, a.CT, a.TTL) ==
                   std::tie(b.General, b.AI, b.AO, b.DI, b.DO, b.Pages, b.SM, b.CT, b.TTL) &&
               read.DeviceDescription == Served.DeviceDescription;
    }
    // Session is built before the constructor body fills Served; the body needs the running
    // emulator to learn the device data.
    testsupport::EmulatorSession Session;
    TRegConfig Served;
};

// Group kinds of the import dialog. For the inputs the same numbers appear as ch_type in the
// archive, so a ticked discrete input is expected as a row starting with "2|". The event log gives
// a history_event row instead of a channel.
constexpr std::int32_t AnalogInputs = 0, DiscreteInputs = 2, EventLog = RegArchive::TRegCfgImp::gkEventLog;

}  // namespace

// Each test builds its own TWindow on a fresh archive, so they can run in any order. What they
// share is the main thread object and the program's global hooks and settings, which a test that
// changes them puts back.
class MainFormViewsTest : public QObject {
    Q_OBJECT
    // The download window's workers report through it, as in the program.
    std::unique_ptr<TQtMainThread> FMainThread;

private Q_SLOTS:
    // Qt Test calls this once before the first test and cleanupTestCase once after the last, so
    // the object outlives every window that a test opens.
    void initTestCase() { FMainThread = std::make_unique<TQtMainThread>(); }
    void cleanupTestCase() { FMainThread.reset(); }

    // One table of expected states is checked in three situations: open with views, open without
    // views, and closed. In the last one each action must be off, so it needs no column of its
    // own.
    void actionsFollowTheArchiveAndTheLists() {
        TWindow w;
        const struct {
            const char* Action;
            bool Open, NoViews;  // enabled while open with views, and with none
        } table[] = {
            {"HistoryAddAction", true, true},          {"HistoryRefreshAction", true, true},
            {"HistoryEditAction", true, false},        {"HistoryDeleteAction", true, false},
            {"NewViewFromCfgAction", true, true},      {"NewViewFromRegAction", true, true},
            {"NewViewFromTape2Action", true, true},    {"ImportChDescFromCfgAction", true, true},
            {"ImportChDescFromRegAction", true, true}, {"ChannelDeleteAction", false, false},
        };
        for (const auto& row : table) QVERIFY2(w.Enabled(row.Action) == row.Open, row.Action);
        // The SQL goes past the data set, which would still hold the old rows; Refresh makes the
        // list really empty before the states are checked again. The archive itself stays open, so
        // only the actions that need a current view turn off.
        w.Module.Connection1.ExecSQL("DELETE FROM history");
        w.Module.qView.Refresh();
        for (const auto& row : table) QVERIFY2(w.Enabled(row.Action) == row.NoViews, row.Action);
        w.Form.Action("FileCloseAction")->trigger();
        for (const auto& row : table) QVERIFY2(!w.Enabled(row.Action), row.Action);
    }

    void addingCopiesTheCurrentViewInOneTransaction() {
        TWindow w;
        // The new view takes its settings from the current one, so the test fixes which view that
        // is. "Первый" carries the formats a, b and c, which differ from the defaults and so show
        // where the values came from.
        QVERIFY(w.Module.dsView.Locate({{"name", Viewer::TLocateValue{std::string("Первый")}}}));
        w.Form.Action("HistoryAddAction")->trigger();
        // The editor was opened once, on page 0.
        QCOMPARE(w.Pages, std::vector<int>{0});
        QCOMPARE(w.Db("SELECT name, trenddirection, timedirection, trendmode, tagfmt, anaxisfmt, dnaxisfmt "
                      "FROM history WHERE id = 3"),
                 std::string("Первый|0|0|0|a|b|c\n"));
        // The settings are copied but the channels are not: the new view starts without any.
        QCOMPARE(w.Db("SELECT count(*) FROM history_ch WHERE history_id = 3"), std::string("0\n"));
        // The cursor is on the new row, so what the user does next applies to the added view.
        QCOMPARE(w.Module.qView.FieldByName("id").AsLargeInt(), std::int64_t(3));
        QVERIFY(!w.Module.Connection1.InTransaction());

        // Cancelled: the new row goes again.
        w.EditorAnswer = false;
        w.Form.Action("HistoryAddAction")->trigger();
        // Three, not two: the view added and confirmed above stays, and only the cancelled row is
        // taken back. The list on screen is checked as well as the table.
        QCOMPARE(w.Db("SELECT count(*) FROM history"), std::string("3\n"));
        QCOMPARE(w.Module.qView.RecordCount(), std::size_t(3));
        QVERIFY(!w.Module.Connection1.InTransaction());

        // From an empty list: "view" with the defaults.
        w.Module.Connection1.ExecSQL("DELETE FROM history");
        w.Module.qView.Refresh();
        w.EditorAnswer = true;
        w.Form.Action("HistoryAddAction")->trigger();
        // With no current view to copy, name, directions and formats come from the program's
        // defaults. The query has no WHERE, so it also shows that exactly one row was made.
        QCOMPARE(w.Db("SELECT name, trenddirection, timedirection, trendmode, tagfmt, anaxisfmt, dnaxisfmt "
                      "FROM history"),
                 std::string("view|0|0|0|%i %t %d\r\n%e|%r / %c %n, %u %k|%r / %c %n %k\n"));
    }

    void aFailingPostRollsBackAndShowsTheStoredViews() {
        TWindow w;
        // The trigger refuses every UPDATE of history while the rest of the archive stays
        // writable. The edit therefore starts normally, the editor stub accepts it, and the
        // failure comes only when the row is posted.
        w.Module.Connection1.ExecSQL(
            "CREATE TRIGGER refuse BEFORE UPDATE ON history BEGIN SELECT RAISE(ABORT, 'refused'); END");
        w.Form.Action("HistoryEditAction")->trigger();
        QCOMPARE(w.Prompt.Shown.size(), std::size_t(1));
        QVERIFY(w.Prompt.Shown[0].second.find("refused") != std::string::npos);
        // After the refusal nothing may be left half done: an open transaction would swallow later
        // changes, and a data set still in edit would keep showing values that were not stored.
        QVERIFY(!w.Module.Connection1.InTransaction());
        QVERIFY(w.Module.dsView.State() == Viewer::TEditState::Browse);
        QCOMPARE(w.Module.qView.RecordCount(), std::size_t(2));
    }

    void deleteAsksAndOnlyYesDeletes() {
        TWindow w;
        QVERIFY(w.Module.dsView.Locate({{"name", Viewer::TLocateValue{std::string("Второй")}}}));
        // Three ways not to agree: No, Cancel, and closing the box without a button. Each must
        // leave both views in place.
        const std::function<void(QMessageBox&)> answers[] = {
            [](QMessageBox& b) { PressButton(b, "Нет"); },
            [](QMessageBox& b) { PressButton(b, "Отмена"); },
            [](QMessageBox& b) { b.reject(); },
        };
        for (const auto& answer : answers) {
            SeenBox seen;
            // Armed before the trigger, which does not return until the box is answered. `seen` is
            // filled meanwhile and read afterwards.
            AnswerNextBox(seen, answer);
            w.Form.Action("HistoryDeleteAction")->trigger();
            QCOMPARE(seen.Text, QStringLiteral("Удалить Второй?"));
            QCOMPARE(seen.Title, QStringLiteral("Tallo"));
            QCOMPARE(seen.Icon, QMessageBox::Question);
            QCOMPARE(seen.Buttons, (QStringList{"Да", "Нет", "Отмена"}));
            QCOMPARE(w.Db("SELECT count(*) FROM history"), std::string("2\n"));
        }
        SeenBox seen;
        AnswerNextBox(seen, [](QMessageBox& b) {
            // No is the default button, so pressing Enter by habit does not delete the view.
            QCOMPARE(b.defaultButton()->text(), QStringLiteral("Нет"));
            PressButton(b, "Да");
        });
        w.Form.Action("HistoryDeleteAction")->trigger();
        QCOMPARE(w.Db("SELECT name FROM history"), std::string("Первый\n"));
    }

    void viewFromACfgFileTakesTheTickedChannelsInOrder() {
        TWindow w;
        const std::string file = w.Dir.File("boiler.cfg");
        CfgFile(file);
        std::vector<std::string> groups;
        w.Form.RunChannelCfgDialog = [&](RegArchive::TRegCfgImp& imp, TRegConfig& c) {
            for (auto& g : imp.Groups) groups.push_back(g->Name);
            // Ticked out of order: the rows follow the groups and entries.
            return Tick({{EventLog, 0}, {DiscreteInputs, 0}, {AnalogInputs, 2}, {AnalogInputs, 0}})(imp, c);
        };
        ChooseFile(file);
        w.Form.Action("NewViewFromCfgAction")->trigger();
        QVERIFY(w.Prompt.Shown.empty());
        // Only the ends of the list are checked: the analog inputs come first and the event log
        // last, whatever groups lie between.
        QCOMPARE(groups.front(), std::string("Аналоговые входы"));
        QCOMPARE(groups.back(), std::string("Журнал событий"));
        // An import asks the editor for page -1, while adding by hand asks for 0.
        QCOMPARE(w.Pages, std::vector<int>{-1});
        QCOMPARE(w.Db("SELECT id, name FROM history WHERE id = 3"), std::string("3|Котельная 2\n"));
        // Analog inputs 0 and 2 come before discrete input 0 although they were ticked after it.
        // The view's own order is in vindex; ch_index is the input's number in the recorder, which
        // is why it goes 0, 2, 0.
        QCOMPARE(w.Db("SELECT ch_type, ch_index, description FROM history_ch JOIN chinfo ON "
                      "chinfo.id = chinfo_id WHERE history_id = 3 ORDER BY vindex"),
                 std::string("0|0|T1\n0|2|T3\n2|0|Door1\n"));
        // The ticked event log is stored as a link from the view to the recorder with serial 4711.
        // It does not count as a channel, so the view has three channel rows for four ticks.
        QCOMPARE(w.Db("SELECT serial FROM device JOIN history_event ON device.id = device_id WHERE history_id = 3"),
                 std::string("4711\n"));
        QCOMPARE(w.Module.qView.FieldByName("id").AsLargeInt(), std::int64_t(3));
        QCOMPARE(w.Module.qChannel.RecordCount(), std::size_t(3));

        // No description: serial and model; cancelled in the view editor,
        // the view, its channels and the recorder rows made for it go.
        const std::string other = w.Dir.File("other.cfg");
        // The changed configuration is kept for its model name, which forms part of the expected
        // view name below.
        auto c = CfgFile(other, [](TRegConfig& c) {
            c.DeviceDescription.clear();
            c.Info.FactoryNumber = 1234;
        });
        // The three counts are joined into one text so that a single comparison covers them: a
        // recorder, channel or link row left behind by the cancelled import would change it.
        const std::string before = w.Db("SELECT count(*) FROM device") + w.Db("SELECT count(*) FROM chinfo") +
                                   w.Db("SELECT count(*) FROM history_ch");
        std::string named;
        w.Form.RunChannelCfgDialog = Tick({{AnalogInputs, 1}});
        // Replaces the stub that counts pages. The name has to be read while the editor is open,
        // since the row is gone once the cancel has been handled.
        w.Form.RunViewEditor = [&](int) {
            named = w.Module.qView.FieldByName("name").AsString();
            return false;
        };
        ChooseFile(other);
        w.Form.Action("NewViewFromCfgAction")->trigger();
        QCOMPARE(named, "№1234 (" + c->Info.GetModelName() + ")");
        // The two fixture views and the one imported above.
        QCOMPARE(w.Db("SELECT count(*) FROM history"), std::string("3\n"));
        QCOMPARE(w.Db("SELECT count(*) FROM device") + w.Db("SELECT count(*) FROM chinfo") +
                     w.Db("SELECT count(*) FROM history_ch"),
                 before);
        QVERIFY(!w.Module.Connection1.InTransaction());
        QVERIFY(w.Prompt.Shown.empty());
    }

    void filesThatAreNoConfigurationAreReported() {
        TWindow w;
        int dialogs = 0;
        // The comma counts the call and then answers false. The count must stay 0, as a file that
        // cannot be read is not to get as far as the choice of channels.
        w.Form.RunChannelCfgDialog = [&](RegArchive::TRegCfgImp&, TRegConfig&) { return ++dialogs, false; };
        // Cancelled: nothing at all.
        ChooseFile("");
        w.Form.Action("NewViewFromCfgAction")->trigger();
        const std::string junk = w.Dir.File("junk.cfg");
        // The stream is a temporary, closed at the end of the statement, so the whole text is on
        // disk before the import reads it.
        std::ofstream(junk) << "no configuration here";
        for (const char* action : {"NewViewFromCfgAction", "NewViewFromTape2Action"}) {
            SeenBox seen;
            // Two modal windows follow one another: the file dialog, then the error box. Both
            // answers are armed before the trigger, and each waits for a window of its own kind.
            AnswerNextBox(seen, [](QMessageBox& b) { PressButton(b, "OK"); });
            ChooseFile(junk);
            w.Form.Action(action)->trigger();
            QVERIFY2(seen.Shown, action);
            QCOMPARE(seen.Icon, QMessageBox::Critical);
            const QString head = QString::fromStdString("Ошибка чтения файла \"" + junk + "\":\n");
            QVERIFY2(seen.Text.startsWith(head), qPrintable(seen.Text));
            QVERIFY(seen.Text.contains("Возможные причины:"));
            // The reader's own message stands between the head and the reasons.
            QVERIFY(seen.Text.size() > head.size() + 60);
        }
        QCOMPARE(dialogs, 0);
        QCOMPARE(w.Db("SELECT count(*) FROM history"), std::string("2\n"));
    }

    void aConfigurationRefusedByACheckSaysWhatItFound() {
        TWindow w;
        const std::string file = w.Dir.File("nameless.cfg");
        auto config = CfgFile(file);
        // The file is written twice: first with serial 4711, then over it with the factory number
        // zero. Everything else in it stays valid, so the check on the number is what refuses it.
        config->Info.FactoryNumber = 0;
        config->SaveToFile(file);
        SeenBox seen;
        AnswerNextBox(seen, [](QMessageBox& b) { PressButton(b, "OK"); });
        ChooseFile(file);
        w.Form.Action("NewViewFromCfgAction")->trigger();
        QVERIFY(seen.Shown);
        // Unlike in the junk file test, the message itself is compared, to see that the cause
        // found by the check reaches the user directly under the file name.
        const QString head = QString::fromStdString("Ошибка чтения файла \"" + file +
                                                    "\":\nв файле не указан заводской номер регистратора {18610}\n");
        QVERIFY2(seen.Text.startsWith(head), qPrintable(seen.Text));
        QCOMPARE(w.Db("SELECT count(*) FROM history"), std::string("2\n"));
    }

    void viewFromANativeTapeFile() {
        TWindow w;
        TRegConfig cfg;
        testsupport::ConfigBuilder builder(0x02019D00);
        builder.AI(2).Pages(4, 16);
        builder.Device().Signals({0, 1, 2, 3});
        builder.Build(cfg);
        // The number is set after Build has filled the configuration, and the same one is passed
        // to the tape below, so both places that carry it agree.
        cfg.Info.FactoryNumber = 4660;
        for (auto& ch : cfg.AI) ch.Signal = 1;
        // Another extension: the content decides.
        const std::string file = w.Dir.File("tape.bin");
        const forge::Bytes bytes = forge::WholeTapeV2(cfg, 0x02019D00, 0, 4660, 0x2A, 0, {}, {});
        folderforge::WriteFile(file, bytes);
        std::string serial;
        w.Form.RunChannelCfgDialog = [&](RegArchive::TRegCfgImp& imp, TRegConfig& c) {
            // Takes the number from the configuration as it reaches the dialog, which shows that
            // it was read from the tape and not made up later from the archive.
            serial = std::to_string(c.Info.FactoryNumber);
            return Tick({{AnalogInputs, 1}})(imp, c);
        };
        ChooseFile(file);
        w.Form.Action("NewViewFromTape2Action")->trigger();
        QCOMPARE(serial, std::string("4660"));
        // One row, type 0 and index 1: the second analog input, the one that was ticked.
        QCOMPARE(w.Db("SELECT ch_type, ch_index FROM history_ch JOIN chinfo ON chinfo.id = chinfo_id "
                      "WHERE history_id = 3"),
                 std::string("0|1\n"));
        QVERIFY(w.Prompt.Shown.empty());
    }

    void archiveTapesWithoutAConfigurationAreReported() {
        TWindow w;
        int dialogs = 0;
        w.Form.RunChannelCfgDialog = [&](RegArchive::TRegCfgImp&, TRegConfig&) { return ++dialogs, false; };
        // Setting the period fills the tape list. The action works on a tape of that list, so the
        // next lines make sure there is one before looking at the error.
        w.Form.Archive().SetPeriod(Day(10), Day(11));
        QVERIFY(w.Module.qTapeList.Active() && !w.Module.qTapeList.IsEmpty());
        QVERIFY(w.Enabled("NewViewFromTapeAction"));
        SeenBox seen;
        AnswerNextBox(seen, [](QMessageBox& b) { PressButton(b, "OK"); });
        w.Form.Action("NewViewFromTapeAction")->trigger();
        // Here the tape refers to no configuration at all. The fixed text differs from the one for
        // a damaged block, which ends in a colon and gives a reason on the next line.
        QCOMPARE(seen.Text, QStringLiteral("Ошибка загрузки конфигурации [2]"));
        QCOMPARE(seen.Icon, QMessageBox::Critical);

        // A damaged configuration block.
        w.Module.Connection1.ExecSQL("INSERT INTO tapeinfo (id, data) VALUES (1, x'0102');"
                                     "INSERT INTO tapecfg (id, data) VALUES (1, x'0304');"
                                     "UPDATE tape SET info_id = 1, cfg_id = 1");
        SeenBox damaged;
        AnswerNextBox(damaged, [](QMessageBox& b) { PressButton(b, "OK"); });
        w.Form.Action("NewViewFromTapeAction")->trigger();
        QVERIFY2(damaged.Text.startsWith("Ошибка загрузки конфигурации:\n"), qPrintable(damaged.Text));
        QCOMPARE(dialogs, 0);
    }

    void descriptionsAreWrittenInOneTransaction() {
        TWindow w;
        const std::string file = w.Dir.File("boiler.cfg");
        CfgFile(file);
        // The dialog is replaced by one that renames the recorder and puts a word before each
        // channel's own name, then accepts. The names come from the file just read.
        Viewer::RunDeviceDescDialog = [](RegArchive::TRegDesc& d, const TRegConfig&) {
            d.Name = "Котельная №2";
            for (auto& ch : d.Channels) ch.Name = "новое " + ch.Channel.Name;
            return true;
        };
        ChooseFile(file);
        w.Form.Action("ImportChDescFromCfgAction")->trigger();
        // The row is looked up by serial number, which comes from the file and is not touched by
        // the rename.
        QCOMPARE(w.Db("SELECT name FROM device WHERE serial = 4711"), std::string("Котельная №2\n"));
        const std::string names = w.Db("SELECT chinfo.name FROM chinfo JOIN device ON device.id = device_id "
                                       "WHERE serial = 4711 AND ch_type = 0 ORDER BY ch_index");
        // rfind with position 0 looks only at the start of the text, so this tests the first
        // analog channel's new name without depending on the rest of it.
        QVERIFY2(names.rfind("новое ", 0) == 0, names.c_str());
        QVERIFY(!w.Module.Connection1.InTransaction());

        // A failing write leaves every row as it was.
        const std::string before = w.Db("SELECT id, name FROM device") + w.Db("SELECT id, name FROM chinfo");
        // Only a change of a channel's name is refused; the recorder's name can still be written.
        // An unchanged device table afterwards therefore shows that both writes belong to one
        // transaction.
        w.Module.Connection1.ExecSQL(
            "CREATE TRIGGER refuse BEFORE UPDATE OF name ON chinfo BEGIN SELECT RAISE(ABORT, 'kept'); END");
        Viewer::RunDeviceDescDialog = [](RegArchive::TRegDesc& d, const TRegConfig&) {
            d.Name = "другое";
            for (auto& ch : d.Channels) ch.Name = "другое";
            return true;
        };
        SeenBox seen;
        AnswerNextBox(seen, [](QMessageBox& b) { PressButton(b, "OK"); });
        ChooseFile(file);
        w.Form.Action("ImportChDescFromCfgAction")->trigger();
        QVERIFY2(seen.Text.startsWith("Database Error: "), qPrintable(seen.Text));
        QVERIFY(seen.Text.contains("kept"));
        QCOMPARE(w.Db("SELECT id, name FROM device") + w.Db("SELECT id, name FROM chinfo"), before);
        QVERIFY(!w.Module.Connection1.InTransaction());

        // Cancelled in the dialog: nothing written.
        Viewer::RunDeviceDescDialog = [](RegArchive::TRegDesc& d, const TRegConfig&) {
            // The name is changed before the answer is false, so the test would notice if the
            // dialog's data were written regardless of the answer.
            d.Name = "отменено";
            return false;
        };
        ChooseFile(file);
        w.Form.Action("ImportChDescFromCfgAction")->trigger();
        QCOMPARE(w.Db("SELECT name FROM device WHERE serial = 4711"), std::string("Котельная №2\n"));
    }

    void titlesMarkTheOrderOfTheirSets() {
        TWindow w;
        // The header needs its real layout before titles can be clicked at computed positions.
        w.Form.show();
        w.Form.Archive().SetPeriod(Day(10), Day(12));
        auto* events = w.Form.findChild<QTableView*>("DBGrid3");
        // At least two events are needed for their order to mean anything.
        QVERIFY(events && w.Module.qEventLog.Active() && w.Module.qEventLog.RecordCount() > 1);
        const int start = GridColumnOf(*events, w.Module.qEventLog, "StartTimeStr");
        const int device = GridColumnOf(*events, w.Module.qEventLog, "devname");
        QVERIFY(start >= 0 && device >= 0);
        // The first click sorts ascending, the second turns it round. The click with Ctrl adds a
        // second key instead of replacing the first, which gives "StartTimeStr DESC;devname ASC;".
        ClickTitle(*events, start);
        ClickTitle(*events, start);
        ClickTitle(*events, device, Qt::ControlModifier);
        QCOMPARE(w.Module.dsEventLog.IndexFieldNames(), std::string("StartTimeStr DESC;devname ASC;"));
        // The header can mark one column only; with two keys it stays on the first.
        QCOMPARE(events->horizontalHeader()->sortIndicatorSection(), start);
        QCOMPARE(events->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        // The rows follow: the latest start first.
        const std::size_t first = w.Module.qEventLog.RecNo() >= 0 ? w.Module.dsEventLog.RowAt(0) : 0;
        QCOMPARE(w.Module.qEventLog.Value(first, static_cast<std::size_t>(w.Module.qEventLog.FieldIndex("event_id")))
                     .AsLargeInt(),
                 std::int64_t(3));
        // The views are listed by name; the channels keep their own order.
        QCOMPARE(w.Module.dsView.IndexFieldNames(), std::string("name ASC;"));
        auto* channels = w.Form.findChild<QTableView*>("DBGrid2");
        ClickTitle(*channels, 1);
        // Still empty after the click: the titles of this grid do not sort.
        QCOMPARE(w.Module.dsChannel.IndexFieldNames(), std::string());
    }

    void channelColoursFillTheirCells() {
        TWindow w;
        QVERIFY(w.ShownOnFirstView(1000, 700));
        auto* channels = w.Form.findChild<QTableView*>("DBGrid2");
        QCOMPARE(channels->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("цвет"));
        // In channel order (kind, vindex): the third row is colour 255, the first has none.
        const QImage shot = channels->viewport()->grab().toImage();
        const auto at = [&](int row) {
            return shot.pixelColor(channels->visualRect(channels->model()->index(row, 0)).center());
        };
        // The stored number keeps red in its lowest byte: 255 is 0x0000FF and must come out as
        // pure red, not blue.
        QCOMPARE(at(2), QColor(255, 0, 0));
        QVERIFY(at(0) != QColor(255, 0, 0));
        QCOMPARE(channels->model()->index(2, 0).data().toString(), QStringLiteral("255"));
    }

    void anAcceptedDownloadReloadsTheLabelsAndTheView() {
        TWindow w;
        w.Form.Archive().SetPeriod(Day(10), Day(11));
        QVERIFY(w.Enabled("SyncAction"));
        // The view's delayed details reload the labels once more: under
        // load they ran inside the dialog, after its label was added.
        QTRY_VERIFY(!w.Module.DetailDelay().Pending());
        const std::size_t before = w.Form.Archive().LabelList().size();
        // Writes the label straight into the archive, as a download would while the dialog is
        // open. Its time, 12:30 on 10 March, lies in the period set above, so a reload must pick
        // it up.
        const auto addLabel = [&] {
            w.Module.Connection1.ExecSQL("INSERT INTO labels (device_id, type, tagid, rtime) VALUES (1, 1, 9, " +
                                         std::to_string(At(2024, 3, 10, 12, 30)) + ")");
        };
        WhenShown<TSyncDialog>([&](TSyncDialog& d) {
            addLabel();
            d.reject();
        });
        w.Form.Action("SyncAction")->trigger();
        // The row is in the archive, but a rejected dialog causes no reload, so the list keeps its
        // length.
        QCOMPARE(w.Form.Archive().LabelList().size(), before);
        WhenShown<TSyncDialog>([&](TSyncDialog& d) {
            addLabel();
            d.ExitAction->trigger();
        });
        w.Form.Action("SyncAction")->trigger();
        // Two more, not one: the reload also brings in the label added during the rejected run.
        QCOMPARE(w.Form.Archive().LabelList().size(), before + 2);
    }

    void channelDialogsByKindKeepNoColourAsNull() {
        TWindow w;
        QVERIFY(w.Module.dsView.Locate({{"name", Viewer::TLocateValue{std::string("Первый")}}}));
        // The view's details load with a delay. The helper below takes the first element of
        // AllItems, so the list must not be empty by then.
        QTRY_VERIFY(w.Module.qChannel.RecordCount() == 6 && !w.Form.Archive().Period.AllItems.empty());
        QVERIFY(w.Enabled("ChannelEditAction"));
        // ifnull turns a missing colour into the word NULL, which cannot be confused with a stored
        // 0 or an empty text.
        const auto color = [&](int chinfo) {
            return w.Db("SELECT ifnull(color, 'NULL') FROM history_ch WHERE history_id = 1 AND chinfo_id = " +
                        std::to_string(chinfo));
        };
        // True when the view was loaded again.
        const auto edit = [&](int chinfo, auto&& act) -> bool {
            if (!w.Module.dsChannel.Locate({{"chinfo_id", Viewer::TLocateValue{std::int64_t(chinfo)}}}))
                throw std::runtime_error("no channel row");
            const RegArchive::TRegChannelItemPtr before = w.Form.Archive().Period.AllItems.front();
            act();
            w.Form.Action("ChannelEditAction")->trigger();
            if (w.Module.dsChannel.State() != Viewer::TEditState::Browse) throw std::runtime_error("left in edit");
            return before != w.Form.Archive().Period.AllItems.front();
        };
        // No colour opens as none; the dialog wants one before OK, and
        // cancelled the row stays NULL.
        TColorCombo::TColor seen = 0;
        SeenBox refused;
        QVERIFY(!edit(2, [&] {
            WhenShown<Viewer::TAnChannelDialog>([&](Viewer::TAnChannelDialog& d) {
                seen = d.ColorEdit1->SelectedColor();
                // The box opens inside the click on Button1 below, so its answer has to be armed
                // first.
                AnswerNextBox(refused, [&d](QMessageBox& b) {
                    PressButton(b, "OK");
                    // The dialog is to be cancelled only after the box has closed. A timer of zero
                    // leaves that to the event loop, and with `d` as its context it does not fire
                    // for a dialog that no longer exists.
                    QTimer::singleShot(0, &d, [&d] { d.Button2->click(); });
                });
                d.Button1->click();
            });
        }));
        QCOMPARE(seen, TColorCombo::ColorNone);
        QCOMPARE(refused.Text, QStringLiteral("Выберите цвет отображения тренда"));
        QCOMPARE(color(2), std::string("NULL\n"));
        // A chosen colour is stored as its value.
        QVERIFY(edit(3, [&] {
            WhenShown<Viewer::TDnChannelDialog>([&](Viewer::TDnChannelDialog& d) {
                d.ColorEdit1->SetSelectedColor(0x00FF00);
                d.Button1->click();
            });
        }));
        // Green is the middle byte: 0x00FF00 is 65280.
        QCOMPARE(color(3), std::string("65280\n"));
        // A stored colour opens on itself; cancelled, nothing changes.
        QVERIFY(!edit(1, [&] {
            WhenShown<Viewer::TAnChannelDialog>([&](Viewer::TAnChannelDialog& d) {
                seen = d.ColorEdit1->SelectedColor();
                // The colour is cleared before the cancel, so a dialog that wrote its fields on
                // closing would leave NULL instead of 255.
                d.ColorEdit1->SetSelectedColor(TColorCombo::ColorNone);
                d.Button2->click();
            });
        }));
        QCOMPARE(seen, TColorCombo::TColor(255));
        QCOMPARE(color(1), std::string("255\n"));
        // A totaliser is posted without reloading the view or the trend.
        QVERIFY(!edit(4, [&] {
            WhenShown<Viewer::TTTLChannelDialog>([&](Viewer::TTTLChannelDialog& d) {
                // The old unit is selected first, so that the typed letters replace it and are not
                // added to it.
                d.UnitsEdit->selectAll();
                QTest::keyClicks(d.UnitsEdit, "kg");
                d.Button1->click();
            });
        }));
        QCOMPARE(w.Db("SELECT units FROM history_ch WHERE chinfo_id = 4"), std::string("kg\n"));
        QVERIFY(w.Prompt.Shown.empty());
    }

    void deviceListEditsAreCommittedOrDiscardedAsOne() {
        TWindow w;
        // Each rename is posted at once inside the dialog. Whether it lasts is decided by how the
        // dialog closes, since these posts belong to a transaction that spans the whole dialog.
        const auto rename = [](Viewer::TChannelSelectDialog& d, const char* name) {
            d.DeviceEditor.Edit();
            d.DeviceEditor.FieldByName("name").SetTextValue(name);
            d.DeviceEditor.Post();
        };
        QString title;
        // The findings are kept in variables and checked after the dialog has closed; a macro
        // failing inside the lambda would return from it and leave the dialog open.
        bool oneAtATime = true;
        WhenShown<Viewer::TChannelSelectDialog>([&](Viewer::TChannelSelectDialog& d) {
            title = d.windowTitle();
            // For this use the dialog offers no multiple choice and covers the channel types 0 to
            // 7.
            oneAtATime = !d.CheckBox1->isVisible() && !d.MultiSelect && d.TypeLo == 0 && d.TypeHi == 7;
            rename(d, "Отменённое");
            d.Button2->click();
        });
        w.Form.Action("DeviceListAction")->trigger();
        QCOMPARE(title, QStringLiteral("Список устройств"));
        QVERIFY(oneAtATime);
        QCOMPARE(w.Db("SELECT count(*) FROM device WHERE name = 'Отменённое'"), std::string("0\n"));
        QVERIFY(!w.Module.Connection1.InTransaction());

        WhenShown<Viewer::TChannelSelectDialog>([&](Viewer::TChannelSelectDialog& d) {
            rename(d, "Принятое");
            d.Button1->click();
        });
        w.Form.Action("DeviceListAction")->trigger();
        QCOMPARE(w.Db("SELECT count(*) FROM device WHERE name = 'Принятое'"), std::string("1\n"));
        QVERIFY(!w.Module.Connection1.InTransaction());
        QVERIFY(w.Prompt.Shown.empty());
    }

    void theViewEditorConfirmsOrCancelsTheNewView() {
        TWindow w;
        // With no replacement set, the form opens its real editor dialog, so this test covers the
        // step that the stub skips elsewhere.
        w.Form.RunViewEditor = nullptr;
        int page = -1;
        WhenShown<Viewer::THistoryConfigDialog>([&](Viewer::THistoryConfigDialog& d) {
            page = d.PageControl1->currentIndex();
            d.Edit1->selectAll();
            QTest::keyClicks(d.Edit1, "Edited view");
            d.Button1->click();
        });
        w.Form.Action("HistoryAddAction")->trigger();
        QCOMPARE(page, 0);
        QCOMPARE(w.Db("SELECT name FROM history WHERE id = 3"), std::string("Edited view\n"));
        WhenShown<Viewer::THistoryConfigDialog>([&](Viewer::THistoryConfigDialog& d) { d.Button2->click(); });
        w.Form.Action("HistoryAddAction")->trigger();
        // Two from the fixture and the renamed one; the second, cancelled view is gone.
        QCOMPARE(w.Db("SELECT count(*) FROM history"), std::string("3\n"));
        QVERIFY(!w.Module.Connection1.InTransaction());
    }

    void viewsFromTheRecorderOverBothLinks() {
        TWindow w;
        TMBSetupDialog2 setup;
        Viewer::ConnectionSetupDialog = &setup;
        // Puts both globals back even when a failed QVERIFY returns early. It is declared after
        // `setup` and so is destroyed before it, which keeps the global pointer from outliving the
        // dialog.
        struct TRestore {
            ~TRestore() {
                Viewer::ConnectionSetupDialog = nullptr;
                Viewer::CmdLineReplyTimeout = 0;
            }
        } restore;
        std::unique_ptr<TRegConfig> read;
        w.Form.RunChannelCfgDialog = [&](RegArchive::TRegCfgImp&, TRegConfig& c) {
            // The configuration belongs to the caller, so it is copied for the checks. The answer
            // false ends the import there, and no view is made.
            read = std::make_unique<TRegConfig>(c);
            return false;
        };
        const auto readOver = [&](int kind, const std::string& where) {
            // Clears the result of the previous read. Without it a failed read would look like a
            // success with the old configuration.
            read.reset();
            setup.Interface = kind;
            // The same text goes into both address fields; `kind` decides which one is used, 0 for
            // the serial line and 1 for Ethernet.
            setup.SerialPort = where;
            setup.EthAddress = where;
            setup.BaudRate = 115200;
            setup.Parity = 0;
            setup.StopBits = 0;
            // Matches the recorder on the serial line but not the one on Ethernet, which answers
            // to unit 1, so the second part shows that the field is ignored there.
            setup.UnitAddress = 7;
            WhenShown<TMBSetupDialog2>([kind, where](TMBSetupDialog2& d) {
                // The link is no port the system lists: typed in.
                if (kind == 0) d.ComboBox5->setEditText(QString::fromStdString(where));
                d.Button1->click();
            });
            w.Form.Action("NewViewFromRegAction")->trigger();
        };

        // A serial line reads the dialog's address; the reply held 2.5 s is
        // waited for with the command line's 30 s.
        {
            TServedRecorder rec(testsupport::Link::Pty, 7);
            rec.Session.Dev().AddFault({emulator::FaultKind::Delay, -1, 3, 1, 2500});
            Viewer::CmdLineReplyTimeout = 30;
            readOver(0, rec.Session.Emulator().PtyLink());
            QVERIFY(read);
            QVERIFY(rec.SameAs(*read));
            // Makes sure that the delay really struck the third request. Otherwise the read would
            // succeed even if the longer time-out were not applied.
            QVERIFY(rec.Session.Dev().Requests().at(2).Fault.has_value());
        }
        // Ethernet reads address 1 whatever the dialog says; without the
        // switch the transport's 1 s gives up on the held reply.
        {
            TServedRecorder rec(testsupport::Link::Tcp, 1);
            const std::string url = "mbtcp://127.0.0.1:" + std::to_string(rec.Session.Emulator().TcpPort());
            Viewer::CmdLineReplyTimeout = 0;
            readOver(1, url);
            QVERIFY(read);
            QVERIFY(rec.SameAs(*read));
            // Both sides are converted to int, as QCOMPARE wants equal types and would print a
            // byte as a character.
            for (const auto& r : rec.Session.Dev().Requests()) QCOMPARE(int(r.Unit), 1);

            // The same recorder answered a moment ago, so the held reply is the only difference
            // and the failure can be put down to it.
            rec.Session.Dev().ClearLog();
            rec.Session.Dev().AddFault({emulator::FaultKind::Delay, -1, 3, 1, 2500});
            SeenBox failed;
            AnswerNextBox(failed, [](QMessageBox& b) { PressButton(b, "Отмена"); });
            readOver(1, url);
            QVERIFY(!read);
            // The link's own time-out (ETIMEDOUT) after its default second.
            const QString shown = failed.Text + failed.Informative;
            QVERIFY2(shown.contains(QString::fromStdString(url)) &&
                         shown.contains(QStringLiteral("Системная ошибка. Код: 110.\r\nВремя ожидания соединения истекло")),
                     qPrintable(shown));
        }
        // The dialog cancelled: nothing read, nothing shown.
        WhenShown<TMBSetupDialog2>([](TMBSetupDialog2& d) { d.reject(); });
        w.Form.Action("NewViewFromRegAction")->trigger();
        // The last read failed and left this empty, so a value here could only come from the
        // cancelled run.
        QVERIFY(!read);
        QCOMPARE(w.Db("SELECT count(*) FROM history"), std::string("2\n"));
    }

    void theViewsGridAndTheCurrentViewFollowEachOther() {
        TWindow w;
        w.Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Form));
        auto* views = w.Form.findChild<QTableView*>("DBGrid1");
        // By name: "Второй" before "Первый".
        QVERIFY(w.Module.dsView.Locate({{"name", Viewer::TLocateValue{std::string("Первый")}}}));
        // From the data set to the grid: after Locate the second line is current. The click below
        // tests the other direction, from the grid to the data set.
        QCOMPARE(views->currentIndex().row(), 1);
        // The cell's rectangle is in viewport coordinates, and the viewport is where the click is
        // sent. This needs a laid out window, hence the wait above.
        QTest::mouseClick(views->viewport(), Qt::LeftButton, {}, views->visualRect(views->model()->index(0, 0)).center());
        QCOMPARE(w.Module.qView.FieldByName("name").AsString(), std::string("Второй"));
        QCOMPARE(views->currentIndex().row(), 0);
    }

    void theArchiveBrowserAndTheSettingsOpenOnTheWindowsState() {
        TWindow w;
        Db::TConnection* browsed = nullptr;
        bool picks = false, closes = false;
        WhenShown<Viewer::TArchiveDialog>([&](Viewer::TArchiveDialog& d) {
            // Only the address is kept, for comparison after the dialog is gone: the browser must
            // work on the window's connection and not open one of its own.
            browsed = d.GetConnection();
            // The tape data window's channel choice goes through the program's picker.
            picks = static_cast<bool>(d.SelectChannels);
            closes = static_cast<bool>(d.CloseChannelQueries);
            d.reject();
        });
        QVERIFY(w.Enabled("BrowseArchiveAction"));
        w.Form.Action("BrowseArchiveAction")->trigger();
        QCOMPARE(browsed, &w.Module.Connection1);
        QVERIFY(picks);
        QVERIFY(closes);

        // Always on; OK takes the summer-time box, Cancel leaves it.
        w.Form.Action("FileCloseAction")->trigger();
        QVERIFY(w.Enabled("SetupAction"));
        // A global of the whole program, so the value found here is written back at the end for
        // the tests that follow.
        const int before = rdt_dst_offset;
        WhenShown<Viewer::TSetupDialog>([](Viewer::TSetupDialog& d) {
            d.CheckBox1->setChecked(!d.CheckBox1->isChecked());
            d.Button2->click();
        });
        w.Form.Action("SetupAction")->trigger();
        QCOMPARE(int(rdt_dst_offset), before);
        WhenShown<Viewer::TSetupDialog>([](Viewer::TSetupDialog& d) {
            d.CheckBox1->setChecked(!d.CheckBox1->isChecked());
            d.Button1->click();
        });
        w.Form.Action("SetupAction")->trigger();
        // The box was turned over once and accepted, so zero becomes 1 and any other value becomes
        // 0.
        QCOMPARE(int(rdt_dst_offset), before ? 0 : 1);
        rdt_dst_offset = before;
    }

    // The left column with the views and the first view's channels, its
    // analog channel's display dialog over the window.
    void Screenshot() {
        // The picture goes into the documentation only when this is asked for through the
        // environment; an ordinary run writes to the build folder and leaves the source tree
        // unchanged.
        const QString out = qEnvironmentVariableIsSet("RS_SCREENSHOTS")
                                ? qEnvironmentVariable("RS_SOURCE_DIR") + "/docs/screenshots"
                                : qEnvironmentVariable("RS_BINARY_DIR");
        TWindow w;
        QVERIFY(w.ShownOnFirstView(1100, 720));
        // The kind of the current channel decides which dialog opens. Channel 1 is an analog one,
        // as the handler below expects.
        QVERIFY(w.Module.dsChannel.Locate({{"chinfo_id", Viewer::TLocateValue{std::int64_t(1)}}}));
        QImage picture;
        WhenShown<Viewer::TAnChannelDialog>([&](Viewer::TAnChannelDialog& d) {
            // grab() draws one widget without the windows above it, so the dialog is taken
            // separately and painted over the middle: one 400 wide on a 1100 wide window starts at
            // x = 350.
            QImage shot = w.Form.grab().toImage();
            const QImage dialog = d.grab().toImage();
            QPainter p(&shot);
            p.drawImage((shot.width() - dialog.width()) / 2, (shot.height() - dialog.height()) / 2, dialog);
            // Painting has to be finished before the image is copied and kept.
            p.end();
            picture = shot;
            d.Button2->click();
        });
        w.Form.Action("ChannelEditAction")->trigger();
        // The picture stays null if the dialog did not open, so this catches it before an empty
        // file is attempted.
        QVERIFY(!picture.isNull());
        QVERIFY(picture.save(out + "/tallo-views.png"));
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the generated
// moc code has to be included after it.
RS_WINDOW_TEST(MainFormViewsTest);
#include "MainFormViewsTest.moc"
