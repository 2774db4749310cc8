// The main window's apply, close query, import, export and service switch
// over a store in a temporary machine root.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "ConfiguratorTesting.h"
#include "opc/configurator/Mainformunit.h"
#include "support/OpcConfigFixture.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"

namespace {

// ReadMachineInteger gives -1 for a value missing under this key, which the tests below take as
// proof that nothing was written.
const std::string Opc = "\\SOFTWARE\\Kelvarin\\Varnoko-TL\\OPC";
QString Q(const char* s) { return QString::fromUtf8(s); }

// Binary mode keeps line endings and damaged bytes as they lie on disk. A file that cannot be
// opened gives an empty string.
std::string ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Loads into a fresh model rather than asking the form, so it shows what has reached the store and
// not what the window holds in memory.
std::string StoredDump() {
    TQuandrelo q;
    q.LoadFromRegistry();
    return opcfixture::Dump(q);
}

// Sends the enter before the drop, in the order a real drag delivers them. sendEvent returns after
// delivery, so the data on the stack outlives both events.
void Drop(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
}

}  // namespace

// Tests open a form with Open, work it through its actions and widgets, and judge it by the boxes
// it shows and by what is in the store afterwards. The store and the form's Config are separate:
// typing changes neither the store nor, for some edits, the Modified flag.
class ApplyTest : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempSettings> machine;

    // The store is filled before the form is built, since the form reads it when it starts. A null
    // argument leaves the store as it is, which may be empty or already prepared by the test. The
    // form is shown because later checks ask for focus and visibility.
    std::unique_ptr<TMainForm> Open(const TQuandrelo* stored) {
        if (stored) stored->SaveToRegistry();
        auto form = std::make_unique<TMainForm>(QStringList());
        form->show();
        return form;
    }

private Q_SLOTS:
    // Each test, and each data row, gets a new store. cleanup runs after the test's own variables
    // are gone, so no form outlives the store it was opened on.
    void init() { machine = std::make_unique<testsupport::TempSettings>("RS_SETTINGS_MACHINE"); }
    void cleanup() { machine.reset(); }

    void theScheduleIsCheckedBeforeAnythingIsWritten_data() {
        // The fault column is an index into the five edits, in the order minute, hour, day, month,
        // day of week. The row with two faults, hour 25 and an unknown month, expects 1: the first
        // one in that order is reported.
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<int>("fault");  // the edit at fault, -1 for none
        QTest::addColumn<QString>("stored");
        QTest::newRow("star minute") << QStringList({"*", "0", "*", "*", "*"}) << 0 << "";
        QTest::newRow("list minute") << QStringList({"0,30", "0", "*", "*", "*"}) << 0 << "";
        QTest::newRow("blank after") << QStringList({"5 ", "0", "*", "*", "*"}) << 0 << "";
        QTest::newRow("empty minute") << QStringList({"", "0", "*", "*", "*"}) << 0 << "";
        QTest::newRow("hour and month") << QStringList({"0", "25", "*", Q("мяу"), "*"}) << 1 << "";
        QTest::newRow("day of week") << QStringList({"0", "0", "*", "*", "9"}) << 4 << "";
        // Accepted, unlike the trailing blank of "5 " above: the blank before the 5 is dropped,
        // and so is the one inside the list of days, which is stored as "пн,ср".
        QTest::newRow("blank before")
            << QStringList({" 5", "3", "1,15", Q("янв-мар"), Q("пн, ср")}) << -1 << Q("5|3|1,15|янв-мар|пн,ср");
    }
    void theScheduleIsCheckedBeforeAnythingIsWritten() {
        QFETCH(QStringList, typed);
        QFETCH(int, fault);
        QFETCH(QString, stored);
        TQuandrelo plant = opcfixture::Plant();
        auto form = Open(&plant);
        form->CheckBox1->setChecked(false);  // an invalid schedule blocks even with time sync off
        QLineEdit* edits[] = {form->Edit2, form->Edit3, form->Edit4, form->Edit5, form->Edit6};
        for (int i = 0; i < 5; ++i) {
            Retype(edits[i], typed[i]);
        }
        // Starts from another page, so that ending on page 2 with the right edit in focus has to
        // come from the fault and not from the setup.
        form->PageControl1->setCurrentIndex(0);
        const std::string before = StoredDump();
        SeenBox seen = WithBox([&] { form->ConfigApplyAction->trigger(); });
        if (fault >= 0) {
            // The message numbers follow the edits: 33 for the minute, 34 for the hour, up to 37
            // for the day of week.
            QCOMPARE(seen.Text, QString::fromStdString(rtl::LoadStr(33 + fault)));
            QCOMPARE(seen.Icon, QMessageBox::Critical);
            QCOMPARE(form->PageControl1->currentIndex(), 2);
            QCOMPARE(form->focusWidget(), edits[fault]);
            QCOMPARE(StoredDump(), before);
            QVERIFY(!form->Config.TimeSync);  // stored before the checks
        } else {
            QCOMPARE(seen.Text, Q("Конфигурация сохранена.\nИзменения вступят в силу после перезапуска сервера"));
            // Read back through a new model, with the five parts joined so that one comparison
            // covers the whole schedule.
            TQuandrelo back;
            back.LoadFromRegistry();
            QCOMPARE(QString::fromStdString(back.schedule[0] + "|" + back.schedule[1] + "|" + back.schedule[2] + "|" +
                                            back.schedule[3] + "|" + back.schedule[4]),
                     stored);
            QCOMPARE(form->StatusPanel1->text(), Q("Конфигурация сохранена"));
        }
    }

    // A store the server would refuse is told at the start, where it is
    // damaged and why, over what could be read; an apply then writes
    // nothing, so no line that could not be read is lost.
    void aDamagedStoreIsToldAtTheStartAndKeptAsItIs() {
        TQuandrelo plant = opcfixture::Plant();
        plant.SaveToRegistry();
        std::string damaged = ReadBytes(machine->File());
        const auto address = damaged.find("\"address\"=dword:");
        QVERIFY(address != std::string::npos);
        // The searched text is 16 characters long, so this replaces the eight digits behind
        // "dword:" and leaves the rest of the line whole.
        damaged.replace(address + 16, 8, "zz");
        // The line number is the count of line feeds before the damaged value plus one.
        const int line = int(std::count(damaged.begin(), damaged.begin() + long(address), '\n')) + 1;
        // The stream is a temporary and closes at the end of the statement, so the bytes are on
        // disk before the form reads them.
        std::ofstream(machine->File(), std::ios::binary | std::ios::trunc) << damaged;
        const QString told = Q("Хранилище настроек сервера \"") + QString::fromStdString(machine->File()) +
                             Q("\" повреждено: строка ") + QString::number(line) +
                             Q(": за \"dword:\" нет от одной до восьми шестнадцатеричных цифр.\n");

        auto seen = std::make_shared<std::vector<SeenBox>>();
        auto armed = std::make_shared<bool>(true);
        // Set up before the form opens, because this box comes by itself at the start and not in
        // answer to an action that WithBox could wrap.
        AnswerBoxes(seen, armed, {Q("OK")});
        auto form = Open(nullptr);
        // Keeps the event loop running until the box has been seen; it need not have appeared by
        // the time Open returns.
        QTRY_VERIFY(!seen->empty());
        *armed = false;
        QVERIFY2(seen->front().Text.startsWith(told), qPrintable(seen->front().Text));
        QCOMPARE(seen->front().Icon, QMessageBox::Critical);
        QVERIFY(form->Label3->text().startsWith(told));
        form->Modified = false;

        const SeenBox apply = WithBox([&] { form->ConfigApplyAction->trigger(); });
        QVERIFY2(apply.Text.startsWith(told), qPrintable(apply.Text));
        // Compares raw bytes, so even a rewrite that kept every readable value but lost the
        // damaged line would fail.
        QCOMPARE(ReadBytes(machine->File()), damaged);
    }

    void anApplyWritesTheWindowsModelAndOnlyThen() {
        auto form = Open(nullptr);
        // Networks are checked before recorders: the empty model gets this message, and once it
        // has a network without recorders it gets the other one.
        QCOMPARE(WithBox([&] { form->ConfigApplyAction->trigger(); }).Text, Q("Ошибка. Конфигурация не содержит сетей"));
        auto net = std::make_unique<TOPCCfgNetwork>();
        net->port = "/dev/ttyS0";
        form->Config.AddNetwork(std::move(net));
        QCOMPARE(WithBox([&] { form->ConfigApplyAction->trigger(); }).Text,
                 Q("Ошибка. Конфигурация не содержит регистраторов"));
        // Neither refused apply may have left a value behind.
        QCOMPARE(ReadMachineInteger(Opc, "scanrate"), -1);

        TQuandrelo plant = opcfixture::Plant();
        plant.SaveToRegistry();
        auto loaded = Open(nullptr);
        // Set by hand because typing in the folder edit does not set it; without this the check at
        // the end, that an apply clears the flag, would prove nothing.
        loaded->Modified = true;
        QTest::keyClicks(loaded->Edit1, "/x");
        // The stored plant with just the folder changed, so an apply that lost or altered any
        // other dumped setting on its way through the window would show up.
        const std::string expected = [&] {
            TQuandrelo q = opcfixture::Plant();
            q.syncdir += "/x";
            return opcfixture::Dump(q);
        }();
        QVERIFY(WithBox([&] { loaded->ConfigApplyAction->trigger(); }).Shown);
        QCOMPARE(StoredDump(), expected);
        QVERIFY(!loaded->Modified);
    }

    void aStoreThatCannotBeWrittenShowsTheReasonAndKeepsModified() {
        TQuandrelo plant = opcfixture::Plant();
        auto form = Open(&plant);
        form->Modified = true;
        // Damaged after the start: the apply finds it and says where.
        std::ofstream(machine->File(), std::ios::app) << "garbage line\n";
        SeenBox seen = WithBox([&] { form->ConfigApplyAction->trigger(); });
        QVERIFY2(seen.Text.startsWith(Q("Хранилище настроек сервера \"") + QString::fromStdString(machine->File()) +
                                      Q("\" повреждено: строка ")),
                 qPrintable(seen.Text));
        QVERIFY2(seen.Text.contains(Q("строка не является ни разделом, ни значением, ни комментарием")),
                 qPrintable(seen.Text));
        // The change is still unsaved, so the flag must survive and the window can ask again on
        // closing.
        QVERIFY(form->Modified);
        // The saved notice belongs to a successful write and must not appear after a failed one.
        QVERIFY(form->StatusPanel1->text().isEmpty());
    }

    void theCloseQuery() {
        TQuandrelo plant = opcfixture::Plant();
        auto form = Open(&plant);
        QTest::keyClicks(form->Edit1, "/changed");  // folder edits alone do not ask
        QVERIFY(WithBox([&] { QVERIFY(form->close()); }).Shown == false);

        // Opens on the plant saved above, which the first form left unchanged when it closed
        // without asking.
        form = Open(nullptr);
        form->Modified = true;
        // A star is not a valid minute, so the apply that follows a Yes is bound to fail.
        form->Edit2->setText("*");
        // Yes, then the schedule's error box; the window stays.
        const std::vector<SeenBox> boxes = WithBoxes([&] { QVERIFY(!form->close()); }, {Q("Да"), "OK"});
        QCOMPARE(boxes.size(), std::size_t(2));
        const SeenBox& query = boxes[0];
        QCOMPARE(query.Text, Q("Конфигурация сервера изменена.\nПрименить изменения?"));
        QCOMPARE(boxes[1].Text, QString::fromStdString(rtl::LoadStr(33)));
        QCOMPARE(query.Icon, QMessageBox::Warning);
        // Closing after a failed apply would lose the changes, so the Yes must not let the window
        // go.
        QVERIFY(form->isVisible());
        // Cancel leaves the same form open for the last line, where No closes it without applying.
        QVERIFY(WithBox([&] { QVERIFY(!form->close()); }, Q("Отмена")).Shown);
        QVERIFY(WithBox([&] { QVERIFY(form->close()); }, Q("Нет")).Shown);
    }

    void exportKeepsTheOldFileAndImportTakesOnlyAWholeFile() {
        TQuandrelo plant = opcfixture::Plant();
        auto form = Open(&plant);
        const std::string file = machine->Dir().File("x.opccfg");
        // With both the file and a backup in place, the export has to replace the older backup:
        // one previous version is kept, not a series.
        std::ofstream(file) << "previous";
        std::ofstream(file + ".bak") << "older";
        QVERIFY(form->ExportConfigFile(file));
        QCOMPARE(ReadBytes(file + ".bak"), std::string("previous"));
        QCOMPARE(ReadBytes(file), plant.SaveToText());
        QVERIFY(!form->Modified);

        // An export that cannot be written is shown and leaves the file.
        SeenBox failed = WithBox([&] { QVERIFY(!form->ExportConfigFile(machine->Dir().File("no/such/y.opccfg"))); });
        QVERIFY(failed.Shown);

        const std::string broken = machine->Dir().File("broken.opccfg");
        // The first 200 characters of a good export: a valid beginning that breaks off.
        std::ofstream(broken) << plant.SaveToText().substr(0, 200);
        // Selects the second network, so a tree that was cleared and filled again during the
        // failed import would likely lose the selection checked below.
        form->ListView1->setCurrentItem(form->ListView1->topLevelItem(1));
        SeenBox error = WithBox([&] { QVERIFY(!form->LoadConfigFile(broken, true)); });
        QVERIFY2(error.Text.startsWith(Q("Ошибка чтения файла \"") + QString::fromStdString(broken) + "\":\n"),
                 qPrintable(error.Text));
        // The model must still equal the plant, so the readable beginning of the broken file may
        // not leak into it.
        QCOMPARE(opcfixture::Dump(form->Config), opcfixture::Dump(plant));
        QCOMPARE(form->ListView1->topLevelItemCount(), 2);
        QCOMPARE(form->ListView1->currentItem()->text(0), Q("net02"));
        QVERIFY(!form->Modified);

        // Two dropped files: the first is read, without a box.
        TQuandrelo other;
        auto n = std::make_unique<TOPCCfgNetwork>();
        n->name = "dropped";
        other.AddNetwork(std::move(n));
        // Opposite to the plant's setting, so the service action checked below has to be updated
        // by the import to pass.
        other.service = false;
        const std::string first = machine->Dir().File("first.opccfg");
        other.SaveToFile(first);
        // The broken file is dropped second: reading it as well would bring up an error box, which
        // would be caught here.
        SeenBox none = WithBox([&] {
            Drop(form.get(), {QUrl::fromLocalFile(QString::fromStdString(first)),
                              QUrl::fromLocalFile(QString::fromStdString(broken))});
        });
        QVERIFY(!none.Shown);
        QCOMPARE(form->ListView1->topLevelItemCount(), 1);
        QCOMPARE(form->ListView1->topLevelItem(0)->text(0), Q("dropped"));
        // The import has changed the window's model but not the store, so an apply is still due.
        QVERIFY(form->Modified);
        QVERIFY(!form->ServiceModeAction->isChecked());
        QCOMPARE(form->StatusPanel2->text(), Q("сетей: 1; устройств: 0"));
    }

    void theServiceSwitchWritesAtOnce() {
        // With nothing configured the switch refuses to turn on, and no value may be written for
        // it.
        auto bare = Open(nullptr);
        bare->ServiceModeAction->trigger();
        QVERIFY(!bare->ServiceModeAction->isChecked());
        QCOMPARE(ReadMachineInteger(Opc, "SERVICE"), -1);

        TQuandrelo plant = opcfixture::Plant();
        auto form = Open(&plant);
        QVERIFY(form->ServiceModeAction->isChecked());
        form->ServiceModeAction->trigger();
        QVERIFY(!form->ServiceModeAction->isChecked());
        // Written by the switch itself, before any apply.
        QCOMPARE(ReadMachineInteger(Opc, "SERVICE"), 0);
        // The apply writes the whole model again, so the model has to carry the switched value
        // too, or the old 1 would come back.
        QVERIFY(WithBox([&] { form->ConfigApplyAction->trigger(); }).Shown);
        QCOMPARE(ReadMachineInteger(Opc, "SERVICE"), 0);
        form->ServiceModeAction->trigger();
        // Turning it on again also goes straight to the store, and the last check makes sure the
        // model follows.
        QCOMPARE(ReadMachineInteger(Opc, "SERVICE"), 1);
        QVERIFY(form->Config.service);
    }
};

RS_WINDOW_TEST(ApplyTest);
#include "ApplyTest.moc"
