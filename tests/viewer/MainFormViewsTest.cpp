// The main window's left column on the fixture archive: adding, editing
// and deleting views, the enabling of their actions, views and channel
// descriptions from configuration files and tapes.

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QTableView>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <fstream>

#include "archivemodel/CfgImportFixtures.h"
#include "archivemodel/Regcfgimp.h"
#include "archivemodel/Regdesc.h"
#include "model/Regconfig.h"
#include "support/TempSettings.h"
#include "support/TapeForge.h"
#include "ui/Actionupdater.h"
#include "ui/Mainthread.h"
#include "ui/ModalBoxes.h"
#include "viewer/Configloaders.h"
#include "viewer/Mainform.h"
#include "viewer/Rowsetmodel.h"
#include "viewer/Syncdialog.h"
#include "viewer/core/ViewerArchiveFixture.h"

using namespace viewertest;

namespace {

// The window on a copy of the fixture archive.
struct TWindow {
    TWindow() {
        Form.LoadViewerSettings();
        Form.BindArchive(Module);
        MakeViewerArchive(File);
        if (!Form.OpenSQLiteDatabase(File, false)) throw std::runtime_error("fixture archive did not open");
        Form.RunViewEditor = [this](int page) {
            Pages.push_back(page);
            return EditorAnswer;
        };
    }
    ~TWindow() { Viewer::RunDeviceDescDialog = nullptr; }
    std::string Db(const std::string& sql) { return archivemodeltest::QueryText(Module.Connection1, sql); }
    bool Enabled(const char* action) {
        Form.Updater().Update();
        return Form.Action(action)->isEnabled();
    }
    archivemodeltest::TTempDataHome Home;
    testsupport::TempSettings Settings;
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
    WhenShown<QFileDialog>([file](QFileDialog& d) {
        if (file.empty()) return d.reject();
        d.selectFile(QString::fromStdString(file));
        QMetaObject::invokeMethod(&d, "accept");
    });
}

// A recorder with three inputs and a discrete input, named "Котельная 2"
// (serial 4711), as a ".cfg" file; `edit` changes it before it is saved.
std::unique_ptr<TRegConfig> CfgFile(const std::string& file, const std::function<void(TRegConfig&)>& edit = {}) {
    auto c = archivemodeltest::ThroughFile(archivemodeltest::Recorder(archivemodeltest::Firmware2x).AI(3).DI(1).Make(),
                                           edit);
    c->SaveToFile(file);
    return c;
}

// The first group of that kind.
RegArchive::TRegCfgImp::TChannelGroup& Group(RegArchive::TRegCfgImp& imp, std::int32_t kind) {
    for (auto& g : imp.Groups)
        if (g->Kind == kind) return *g;
    throw std::runtime_error("no group of kind " + std::to_string(kind));
}

// Ticks the entries named by group kind and entry index.
auto Tick(std::vector<std::pair<std::int32_t, std::size_t>> entries) {
    return [entries](RegArchive::TRegCfgImp& imp, TRegConfig&) {
        for (auto [kind, e] : entries) Group(imp, kind).Channels.at(e).Selected = true;
        return true;
    };
}

double Day(unsigned d) { return RegArchive::ArchiveTimeToDateTime(RegArchive::ArchiveTime::FromColumn(At(2024, 3, d))); }

// Clicks a column title as the user does.
void ClickTitle(QTableView& grid, int column, Qt::KeyboardModifiers modifiers = {}) {
    QHeaderView* h = grid.horizontalHeader();
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, modifiers, at);
}

// The grid column that shows the set's field, down through the proxies.
int GridColumnOf(const QTableView& grid, const RegArchive::TRegDataSet& set, const std::string& field) {
    for (int c = 0; c < grid.model()->columnCount(); ++c) {
        QModelIndex index = grid.model()->index(0, c);
        const QAbstractItemModel* model = grid.model();
        while (auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) {
            index = proxy->mapToSource(index);
            model = proxy->sourceModel();
        }
        auto* rows = qobject_cast<const Viewer::TRowSetModel*>(model);
        if (rows && index.isValid() && rows->SetColumn(index.column()) == set.FieldIndex(field)) return c;
    }
    return -1;
}

constexpr std::int32_t AnalogInputs = 0, DiscreteInputs = 2, EventLog = RegArchive::TRegCfgImp::gkEventLog;

}  // namespace

class MainFormViewsTest : public QObject {
    Q_OBJECT
    // The download window's workers report through it, as in the program.
    std::unique_ptr<TQtMainThread> FMainThread;

private Q_SLOTS:
    void initTestCase() { FMainThread = std::make_unique<TQtMainThread>(); }
    void cleanupTestCase() { FMainThread.reset(); }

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
        w.Module.Connection1.ExecSQL("DELETE FROM history");
        w.Module.qView.Refresh();
        for (const auto& row : table) QVERIFY2(w.Enabled(row.Action) == row.NoViews, row.Action);
        w.Form.Action("FileCloseAction")->trigger();
        for (const auto& row : table) QVERIFY2(!w.Enabled(row.Action), row.Action);
    }

    void addingCopiesTheCurrentViewInOneTransaction() {
        TWindow w;
        QVERIFY(w.Module.dsView.Locate({{"name", Viewer::TLocateValue{std::string("Первый")}}}));
        w.Form.Action("HistoryAddAction")->trigger();
        QCOMPARE(w.Pages, std::vector<int>{0});
        QCOMPARE(w.Db("SELECT name, trenddirection, timedirection, trendmode, tagfmt, anaxisfmt, dnaxisfmt "
                      "FROM history WHERE id = 3"),
                 std::string("Первый|0|0|0|a|b|c\n"));
        QCOMPARE(w.Db("SELECT count(*) FROM history_ch WHERE history_id = 3"), std::string("0\n"));
        QCOMPARE(w.Module.qView.FieldByName("id").AsLargeInt(), std::int64_t(3));
        QVERIFY(!w.Module.Connection1.InTransaction());

        // Cancelled: the new row goes again.
        w.EditorAnswer = false;
        w.Form.Action("HistoryAddAction")->trigger();
        QCOMPARE(w.Db("SELECT count(*) FROM history"), std::string("3\n"));
        QCOMPARE(w.Module.qView.RecordCount(), std::size_t(3));
        QVERIFY(!w.Module.Connection1.InTransaction());

        // From an empty list: "view" with the defaults.
        w.Module.Connection1.ExecSQL("DELETE FROM history");
        w.Module.qView.Refresh();
        w.EditorAnswer = true;
        w.Form.Action("HistoryAddAction")->trigger();
        QCOMPARE(w.Db("SELECT name, trenddirection, timedirection, trendmode, tagfmt, anaxisfmt, dnaxisfmt "
                      "FROM history"),
                 std::string("view|0|0|0|%i %t %d\r\n%e|%r / %c %n, %u %k|%r / %c %n %k\n"));
    }

    void aFailingPostRollsBackAndShowsTheStoredViews() {
        TWindow w;
        w.Module.Connection1.ExecSQL(
            "CREATE TRIGGER refuse BEFORE UPDATE ON history BEGIN SELECT RAISE(ABORT, 'refused'); END");
        w.Form.Action("HistoryEditAction")->trigger();
        QCOMPARE(w.Prompt.Shown.size(), std::size_t(1));
        QVERIFY(w.Prompt.Shown[0].second.find("refused") != std::string::npos);
        QVERIFY(!w.Module.Connection1.InTransaction());
        QVERIFY(w.Module.dsView.State() == Viewer::TEditState::Browse);
        QCOMPARE(w.Module.qView.RecordCount(), std::size_t(2));
    }

    void deleteAsksAndOnlyYesDeletes() {
        TWindow w;
        QVERIFY(w.Module.dsView.Locate({{"name", Viewer::TLocateValue{std::string("Второй")}}}));
        const std::function<void(QMessageBox&)> answers[] = {
            [](QMessageBox& b) { PressButton(b, "Нет"); },
            [](QMessageBox& b) { PressButton(b, "Отмена"); },
            [](QMessageBox& b) { b.reject(); },
        };
        for (const auto& answer : answers) {
            SeenBox seen;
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
        QCOMPARE(groups.front(), std::string("Аналоговые входы"));
        QCOMPARE(groups.back(), std::string("Журнал событий"));
        QCOMPARE(w.Pages, std::vector<int>{-1});
        QCOMPARE(w.Db("SELECT id, name FROM history WHERE id = 3"), std::string("3|Котельная 2\n"));
        QCOMPARE(w.Db("SELECT ch_type, ch_index, description FROM history_ch JOIN chinfo ON "
                      "chinfo.id = chinfo_id WHERE history_id = 3 ORDER BY vindex"),
                 std::string("0|0|T1\n0|2|T3\n2|0|Door1\n"));
        QCOMPARE(w.Db("SELECT serial FROM device JOIN history_event ON device.id = device_id WHERE history_id = 3"),
                 std::string("4711\n"));
        QCOMPARE(w.Module.qView.FieldByName("id").AsLargeInt(), std::int64_t(3));
        QCOMPARE(w.Module.qChannel.RecordCount(), std::size_t(3));

        // No description: serial and model; cancelled in the view editor,
        // the view, its channels and the recorder rows made for it go.
        const std::string other = w.Dir.File("other.cfg");
        auto c = CfgFile(other, [](TRegConfig& c) {
            c.DeviceDescription.clear();
            c.Info.FactoryNumber = 1234;
        });
        const std::string before = w.Db("SELECT count(*) FROM device") + w.Db("SELECT count(*) FROM chinfo") +
                                   w.Db("SELECT count(*) FROM history_ch");
        std::string named;
        w.Form.RunChannelCfgDialog = Tick({{AnalogInputs, 1}});
        w.Form.RunViewEditor = [&](int) {
            named = w.Module.qView.FieldByName("name").AsString();
            return false;
        };
        ChooseFile(other);
        w.Form.Action("NewViewFromCfgAction")->trigger();
        QCOMPARE(named, "№1234 (" + c->Info.GetModelName() + ")");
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
        w.Form.RunChannelCfgDialog = [&](RegArchive::TRegCfgImp&, TRegConfig&) { return ++dialogs, false; };
        // Cancelled: nothing at all.
        ChooseFile("");
        w.Form.Action("NewViewFromCfgAction")->trigger();
        const std::string junk = w.Dir.File("junk.cfg");
        std::ofstream(junk) << "no configuration here";
        for (const char* action : {"NewViewFromCfgAction", "NewViewFromTape2Action"}) {
            SeenBox seen;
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

    void viewFromANativeTapeFile() {
        TWindow w;
        TRegConfig cfg;
        testsupport::ConfigBuilder builder(0x02019D00);
        builder.AI(2).Pages(4, 16);
        builder.Device().Signals({0, 1, 2, 3});
        builder.Build(cfg);
        cfg.Info.FactoryNumber = 4660;
        for (auto& ch : cfg.AI) ch.Signal = 1;
        // Another extension: the content decides.
        const std::string file = w.Dir.File("tape.bin");
        const forge::Bytes bytes = forge::WholeTapeV2(cfg, 0x02019D00, 0, 4660, 0x2A, 0, {}, {});
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        std::string serial;
        w.Form.RunChannelCfgDialog = [&](RegArchive::TRegCfgImp& imp, TRegConfig& c) {
            serial = std::to_string(c.Info.FactoryNumber);
            return Tick({{AnalogInputs, 1}})(imp, c);
        };
        ChooseFile(file);
        w.Form.Action("NewViewFromTape2Action")->trigger();
        QCOMPARE(serial, std::string("4660"));
        QCOMPARE(w.Db("SELECT ch_type, ch_index FROM history_ch JOIN chinfo ON chinfo.id = chinfo_id "
                      "WHERE history_id = 3"),
                 std::string("0|1\n"));
        QVERIFY(w.Prompt.Shown.empty());
    }

    void archiveTapesWithoutAConfigurationAreReported() {
        TWindow w;
        int dialogs = 0;
        w.Form.RunChannelCfgDialog = [&](RegArchive::TRegCfgImp&, TRegConfig&) { return ++dialogs, false; };
        w.Form.Archive().SetPeriod(Day(10), Day(11));
        QVERIFY(w.Module.qTapeList.Active() && !w.Module.qTapeList.IsEmpty());
        QVERIFY(w.Enabled("NewViewFromTapeAction"));
        SeenBox seen;
        AnswerNextBox(seen, [](QMessageBox& b) { PressButton(b, "OK"); });
        w.Form.Action("NewViewFromTapeAction")->trigger();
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
        Viewer::RunDeviceDescDialog = [](RegArchive::TRegDesc& d, const TRegConfig&) {
            d.Name = "Котельная №2";
            for (auto& ch : d.Channels) ch.Name = "новое " + ch.Channel.Name;
            return true;
        };
        ChooseFile(file);
        w.Form.Action("ImportChDescFromCfgAction")->trigger();
        QCOMPARE(w.Db("SELECT name FROM device WHERE serial = 4711"), std::string("Котельная №2\n"));
        const std::string names = w.Db("SELECT chinfo.name FROM chinfo JOIN device ON device.id = device_id "
                                       "WHERE serial = 4711 AND ch_type = 0 ORDER BY ch_index");
        QVERIFY2(names.rfind("новое ", 0) == 0, names.c_str());
        QVERIFY(!w.Module.Connection1.InTransaction());

        // A failing write leaves every row as it was.
        const std::string before = w.Db("SELECT id, name FROM device") + w.Db("SELECT id, name FROM chinfo");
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
            d.Name = "отменено";
            return false;
        };
        ChooseFile(file);
        w.Form.Action("ImportChDescFromCfgAction")->trigger();
        QCOMPARE(w.Db("SELECT name FROM device WHERE serial = 4711"), std::string("Котельная №2\n"));
    }

    void titlesMarkTheOrderOfTheirSets() {
        TWindow w;
        w.Form.show();
        w.Form.Archive().SetPeriod(Day(10), Day(12));
        auto* events = w.Form.findChild<QTableView*>("DBGrid3");
        QVERIFY(events && w.Module.qEventLog.Active() && w.Module.qEventLog.RecordCount() > 1);
        const int start = GridColumnOf(*events, w.Module.qEventLog, "StartTimeStr");
        const int device = GridColumnOf(*events, w.Module.qEventLog, "devname");
        QVERIFY(start >= 0 && device >= 0);
        ClickTitle(*events, start);
        ClickTitle(*events, start);
        ClickTitle(*events, device, Qt::ControlModifier);
        QCOMPARE(w.Module.dsEventLog.IndexFieldNames(), std::string("StartTimeStr DESC;devname ASC;"));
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
        QCOMPARE(w.Module.dsChannel.IndexFieldNames(), std::string());
    }

    void channelColoursFillTheirCells() {
        TWindow w;
        w.Form.resize(1000, 700);
        w.Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Form));
        QVERIFY(w.Module.dsView.Locate({{"name", Viewer::TLocateValue{std::string("Первый")}}}));
        QTRY_VERIFY(w.Module.qChannel.RecordCount() == 6);
        auto* channels = w.Form.findChild<QTableView*>("DBGrid2");
        QCOMPARE(channels->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("цвет"));
        // In channel order (kind, vindex): the third row is colour 255, the first has none.
        const QImage shot = channels->viewport()->grab().toImage();
        const auto at = [&](int row) {
            return shot.pixelColor(channels->visualRect(channels->model()->index(row, 0)).center());
        };
        QCOMPARE(at(2), QColor(255, 0, 0));
        QVERIFY(at(0) != QColor(255, 0, 0));
        QCOMPARE(channels->model()->index(2, 0).data().toString(), QStringLiteral("255"));
    }

    void anAcceptedDownloadReloadsTheLabelsAndTheView() {
        TWindow w;
        w.Form.Archive().SetPeriod(Day(10), Day(11));
        QVERIFY(w.Enabled("SyncAction"));
        const std::size_t before = w.Form.Archive().LabelList().size();
        const auto addLabel = [&] {
            w.Module.Connection1.ExecSQL("INSERT INTO labels (device_id, type, tagid, rtime) VALUES (1, 1, 9, " +
                                         std::to_string(At(2024, 3, 10, 12, 30)) + ")");
        };
        WhenShown<TSyncDialog>([&](TSyncDialog& d) {
            addLabel();
            d.reject();
        });
        w.Form.Action("SyncAction")->trigger();
        QCOMPARE(w.Form.Archive().LabelList().size(), before);
        WhenShown<TSyncDialog>([&](TSyncDialog& d) {
            addLabel();
            d.ExitAction->trigger();
        });
        w.Form.Action("SyncAction")->trigger();
        QCOMPARE(w.Form.Archive().LabelList().size(), before + 2);
    }
};

QTEST_MAIN(MainFormViewsTest)
#include "MainFormViewsTest.moc"
