// The summator, totaliser and timer pages in the configurator's main
// window, opened from configuration files: one click on a button cell opens
// its menu, the source menu leads to its dialogs, a dragged row moves its
// timer, and what the cells store reaches the file on Save.

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "configurator/MainFormFixture.h"
#include "configurator/editors/Configsmframe.h"
#include "configurator/editors/Configtmrframe.h"
#include "configurator/editors/Configttlframe.h"
#include "configurator/editors/Copyconfigdialogunit.h"
#include "configurator/editors/ModalMenus.h"
#include "configurator/editors/Ttlserialdialogunit.h"
#include "support/ScreenshotFolder.h"
#include "support/WindowTests.h"
#include "ui/GridClicks.h"
#include "ui/EditorGrid.h"
#include "ui/Editwidgets.h"
#include "ui/ModalBoxes.h"
#include "base/cp1251.h"

using namespace configuratortest;

namespace {

using testsupport::ScreenshotFolder;

// Chooses the first enabled action the menu offers that is not the
// current one, and gives its tag.
void ChooseAnotherAction(QMenu& menu, int& tag) {
    for (QAction* a : menu.actions())
        if (!a->isSeparator() && !a->menu() && a->isEnabled() && a->data().isValid() && !a->isChecked()) {
            tag = a->data().toInt();
            QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(a).center());
            return;
        }
    menu.close();
}

// Clicks the entry of a submenu once it is up.
void ClickWhenShown(QMenu* sub, const QString& entry) {
    QTimer::singleShot(10, [sub, entry] {
        if (sub->isVisible()) {
            ClickMenuEntry(*sub, entry);
        }
        else
            ClickWhenShown(sub, entry);
    });
}

// Opens the submenu under head and clicks its entry.
void ClickInSubmenu(QMenu& menu, const QString& head, const QString& entry) {
    for (QAction* a : menu.actions())
        if (a->text() == head && a->menu()) {
            menu.setActiveAction(a);
            QTest::keyClick(&menu, Qt::Key_Right);
            ClickWhenShown(a->menu(), entry);
            return;
        }
    menu.close();
}

// One click on an action cell: the tag of the action chosen from the menu
// it opened, -1 when no menu came.
int ActionByOneClick(EditorGrid& grid, int col, int row) {
    SeenMenu menu;
    int tag = -1;
    AnswerNextMenu(menu, [&tag](QMenu& m) { ChooseAnotherAction(m, tag); });
    ClickCell(grid, col, row);
    return QTest::qWaitFor([&menu] { return menu.Shown; }) ? tag : -1;
}

struct TOpenedForm {
    explicit TOpenedForm(TRegConfig& config)
        : File(SaveFixture(Numbered(config), Dir.File("fixture.cfg"))), Form({File}) {
        Form.resize(1280, 560);
        Form.show();
    }
    static TRegConfig& Numbered(TRegConfig& config) {
        config.Info.FactoryNumber = 4711;
        testsupport::ShowFirstChannel(config);
        return config;
    }
    TRegConfig& Config() { return Form.Document().Config; }
    // The page of kind once the file is open and its node selected; null
    // when the file did not open.
    template <class Frame>
    Frame* Open(TSectionKind kind) {
        if (!QTest::qWaitForWindowExposed(&Form)) return nullptr;
        for (const auto& [what, text] : Prompt.Shown) qWarning("%s: %s", what.c_str(), text.c_str());
        if (!Prompt.Shown.empty() || !Form.SelectNode({kind, 0})) return nullptr;
        auto* frame = dynamic_cast<Frame*>(Form.FrameOf(kind).Frame);
        return frame && Form.Pages()->currentWidget() == frame ? frame : nullptr;
    }
    TRegConfig Reread() {
        TRegConfig saved;
        saved.LoadFromFile(File);
        return saved;
    }
    testsupport::TempSettings Settings;
    testsupport::TScriptedPrompt Prompt;
    testsupport::TempDir Dir;
    std::string File;
    TMainForm Form;
};

std::unique_ptr<TRegConfig> TotaliserFixture() {
    testsupport::ConfigBuilder builder(RegVersion(2, 1, 160));
    builder.AI(4).Totalisers(4).Pages(2, 16).Device().Options(1u << 26);
    auto c = builder.Make();
    c->Info.MaxExpressionLength = 60;
    const char* const labels[] = {"Расход пара", "Расход воды", "Газ", "Резерв"};
    for (unsigned i = 0; i < 4; ++i) c->AI[i].Label = labels[i];
    TRegTTLConfig& steam = c->TTL[0];
    steam.SourceType = 1;
    steam.SourceChannel = 0;
    steam.Units = "т";
    steam.Label = "Пар за смену";
    steam.Events[0].Setpoint = 120;
    TRegTTLConfig& remote = c->TTL[1];
    remote.SourceType = 3;
    remote.MbInterface = 0;
    remote.MbAddress = 5;
    remote.MbRegisterType = 1;
    remote.MbRegister = 100;
    remote.Units = "м3";
    remote.Label = "Тепловычислитель";
    TRegTTLConfig& sum = c->TTL[2];
    sum.SourceType = 2;
    sum.Expression = utf8_to_cp1251("a1+a2");
    sum.Function = 1;
    sum.Label = "Суммарный расход";
    return c;
}

}  // namespace

class FunctionPagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A page goes with a changed editor open: the edit is stored while the
    // page's cells still live (the grid stored it into destroyed cells).
    void PagesClosedWithAChangedEditorOpen() {
        testsupport::ConfigBuilder builder(RegVersion(2, 1, 160));
        builder.AI(4).DI(2).DO(2).Summators(2).Timers(2).Totalisers(2).Pages(2, 16);
        auto config = builder.Make();
        const auto closeWhileEditing = [&](auto page, int col, int row) {
            page->SetConfig(config.get());
            page->resize(900, 600);
            page->show();
            QVERIFY(QTest::qWaitForWindowExposed(page.get()));
            ClickCell(page->Grid(), col, row);
            auto* edit = qobject_cast<QLineEdit*>(page->Grid().Editor());
            QVERIFY(edit);
            edit->selectAll();
            QTest::keyClicks(edit, "kept");
            page.reset();
        };
        closeWhileEditing(std::make_unique<TConfigSMFrame>(), 1, smrLabel);
        QCOMPARE(config->SM[0].Label, std::string("kept"));
        closeWhileEditing(std::make_unique<TConfigTMRFrame>(), tmcLabel, 1);
        QCOMPARE(config->TMR[0].Label, std::string("kept"));
        closeWhileEditing(std::make_unique<TConfigTTLFrame>(), ttcLabel, 2);
        QCOMPARE(config->TTL[0].Label, std::string("kept"));
    }

    void SummatorCellsStoreAndSave() {
        // Summators are kept by the older devices, which a file only holds
        // with inputs and outputs of each kind.
        testsupport::ConfigBuilder builder(RegVersion(1, 8, 0));
        builder.AI(4).DI(2).DO(2).Summators(3).Pages(2, 6).RTDNominals(0x01).Device().Model(6);
        auto fixture = builder.Make();
        fixture->SM[0].Label = "Расход за час";
        fixture->SM[0].Units = "м3";
        TOpenedForm f(*fixture);
        auto* page = f.Open<TConfigSMFrame>(skSM);
        QVERIFY(page);
        auto& frame = *page;
        EditorGrid& grid = frame.Grid();
        QCOMPARE(grid.ColCount(), 4);
        QCOMPARE(grid.RowCount(), 17);

        // One click on an action cell opens the action menu.
        const int tag = ActionByOneClick(grid, 2, smrAction21);
        QVERIFY(tag >= 0);
        QTRY_COMPARE(PackJobCode(f.Config().SM[1].Events[1].Jobs[0]), tag);

        ClickCell(grid, 2, smrValue);
        auto* edit = qobject_cast<QLineEdit*>(grid.Editor());
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(edit, "12.5");
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(f.Config().SM[1].Value, 12.5f);

        frame.FocusEventAction(2, 1, 0);
        QTRY_COMPARE(grid.Col(), 3);
        QCOMPARE(grid.Row(), 15);

        QVERIFY(f.Form.FileSaveActionExecute());
        const TRegConfig saved = f.Reread();
        QCOMPARE(saved.SM[1].Value, 12.5f);
        QCOMPARE(PackJobCode(saved.SM[1].Events[1].Jobs[0]), tag);
        QVERIFY(f.Prompt.Shown.empty());
        QVERIFY(frame.grab().save(ScreenshotFolder() + "/mervane-sm-page.png"));
    }

    void TotaliserSourceMenuAndDialogs() {
        TOpenedForm f(*TotaliserFixture());
        auto* page = f.Open<TConfigTTLFrame>(skTTL);
        QVERIFY(page);
        auto& frame = *page;
        EditorGrid& grid = frame.Grid();
        QCOMPARE(grid.RowCount(), 4 * 2 + 2);
        QVERIFY(grid.ColWidth(ttcSource) > 0);

        // "выбрать каналы..." lists the other totalisers in the copy dialog.
        bool copyShown = false;
        QStringList rows;
        WhenShown<TCopyConfigDialog>([&](TCopyConfigDialog& d) {
            copyShown = true;
            for (int i = 0; i < d.ListView1->topLevelItemCount(); ++i) rows << d.ListView1->topLevelItem(i)->text(0);
            d.reject();
        });
        SeenMenu menu;
        AnswerNextMenu(menu, [](QMenu& m) { ClickInSubmenu(m, "копировать в", "выбрать каналы..."); });
        ClickCell(grid, ttcSource, frame.Cells().FirstRow(0));
        QTRY_VERIFY(copyShown);
        const auto& names = f.Config().Info.TotaliserNames;
        QCOMPARE(rows, (QStringList{QString::fromStdString(names[1]) + " (Тепловычислитель)",
                                    QString::fromStdString(names[2]) + " (Суммарный расход)",
                                    QString::fromStdString(names[3])}));
        QCOMPARE(menu.Captions.mid(0, 4), (QStringList{"счетчик", "канал", "мат. выражение", "RS-485"}));

        // RS-485 opens the connection dialog, which refuses a register beyond 65535.
        bool dialogShown = false;
        WhenShown<TTTLSerialDialog>([&](TTTLSerialDialog& d) {
            dialogShown = true;
            QCOMPARE(d.edtDevAddress->text(), QString("1"));
            d.edtDevAddress->selectAll();
            QTest::keyClicks(d.edtDevAddress, "247");
            d.cbbRegType->setCurrentIndex(1);
            d.edtRegAddress->selectAll();
            QTest::keyClicks(d.edtRegAddress, "70000");
            QTest::mouseClick(d.btnOk, Qt::LeftButton);
            QVERIFY(d.isVisible());
            QCOMPARE(d.focusWidget(), static_cast<QWidget*>(d.edtRegAddress));
            d.edtRegAddress->selectAll();
            QTest::keyClicks(d.edtRegAddress, "4001");
            QVERIFY(d.grab().save(ScreenshotFolder() + "/ttl-serial-dialog.png"));
            QTest::mouseClick(d.btnOk, Qt::LeftButton);
        });
        SeenMenu kinds;
        AnswerNextMenu(kinds, [](QMenu& m) { ClickMenuEntry(m, "RS-485"); });
        ClickCell(grid, ttcSource, frame.Cells().FirstRow(3));
        QTRY_VERIFY(dialogShown);
        const TRegTTLConfig& t = f.Config().TTL[3];
        QTRY_COMPARE(int(t.SourceType), 3);
        QCOMPARE(t.MbAddress, 246u);
        QCOMPARE(t.MbRegister, std::uint16_t(4001));
        QCOMPARE(t.MbRegisterType, 1u);
        QCOMPARE(f.Prompt.Shown.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(f.Prompt.Shown[0].second),
                 QString("Указано некорректное значение.\nВведите число в диапазоне от 0 до 65535"));
        // The connection reads across the second row once the page is laid out again.
        QTRY_COMPARE(grid.Layout().CellSpan(ttcSource, frame.Cells().FirstRow(3) + 1).Cols, ttcLabel);

        // The type and both action cells open their menus at once too.
        SeenMenu type;
        AnswerNextMenu(type, [](QMenu& m) { ClickMenuEntry(m, "Н (Ниже уставки)"); });
        ClickCell(grid, ttcType, frame.Cells().FirstRow(0) + 1);
        QTRY_VERIFY(type.Shown);
        QTRY_COMPARE(int(f.Config().TTL[0].Events[1].EventType()), 1);
        for (int col : {ttcAction1, ttcAction2}) {
            const int tag = ActionByOneClick(grid, col, frame.Cells().FirstRow(2));
            QVERIFY(tag >= 0);
            QTRY_COMPARE(PackJobCode(f.Config().TTL[2].Events[0].Jobs[std::size_t(col - ttcAction1)]), tag);
        }

        ClickCell(grid, ttcUnits, frame.Cells().FirstRow(2));
        auto* edit = qobject_cast<QLineEdit*>(grid.Editor());
        QVERIFY(edit);
        edit->selectAll();
        edit->insert(QStringLiteral("м3/ч"));  // as typed: the test keys are ASCII only
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(f.Config().TTL[2].Units, std::string("м3/ч"));

        QVERIFY(f.Form.FileSaveActionExecute());
        const TRegConfig saved = f.Reread();
        QCOMPARE(int(saved.TTL[3].SourceType), 3);
        QCOMPARE(saved.TTL[3].MbAddress, 246u);
        QCOMPARE(saved.TTL[3].MbRegister, std::uint16_t(4001));
        QCOMPARE(saved.TTL[2].Units, std::string("м3/ч"));
        QCOMPARE(int(saved.TTL[0].Events[1].EventType()), 1);
        grid.FocusCell(ttcStep, frame.Cells().FirstRow(0));
        QVERIFY(f.Form.grab().save(ScreenshotFolder() + "/mervane-ttl-page.png"));
    }

    void TimerRowsMoveAndStore() {
        testsupport::ConfigBuilder builder(RegVersion(2, 1, 160, 93));
        builder.AI(2).Timers(4).Pages(2, 16).Device().Options(1u << 3);  // the timers' capability bit
        auto fixture = builder.Make();
        for (unsigned i = 0; i < 4; ++i) fixture->TMR[i].Time = 60 * (i + 1);
        fixture->TMR[0].Label = "Продувка";
        fixture->TMR[1].Repeat = 1;
        TOpenedForm f(*fixture);
        auto* page = f.Open<TConfigTMRFrame>(skTMR);
        QVERIFY(page);
        auto& frame = *page;
        EditorGrid& grid = frame.Grid();
        QCOMPARE(grid.RowCount(), 5);

        // The fourth action opens its menu with one click, like the others.
        const int tag = ActionByOneClick(grid, tmcAction4, 2);
        QVERIFY(tag >= 0);
        QTRY_COMPARE(PackJobCode(f.Config().TMR[1].Jobs[3]), tag);

        // Row 3 dragged onto row 1.
        auto [w, from] = CellSpot(grid, 0, 3);
        const QPoint to = CellSpot(grid, 0, 1).second;
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        QTest::mouseMove(w, to);
        QTest::mouseRelease(w, Qt::LeftButton, {}, to);
        QCOMPARE(f.Config().TMR[0].Time, 180u);
        QCOMPARE(f.Config().TMR[1].Time, 60u);
        QCOMPARE(f.Config().TMR[1].Label, std::string("Продувка"));
        QCOMPARE(f.Config().TMR[2].Time, 120u);

        ClickCell(grid, tmcTime, 4);
        auto* edit = qobject_cast<QLineEdit*>(grid.Editor());
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(edit, "245959");
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(f.Config().TMR[3].Time, 89999u);

        QVERIFY(f.Form.FileSaveActionExecute());
        const TRegConfig saved = f.Reread();
        QCOMPARE(saved.TMR[0].Time, 180u);
        QCOMPARE(saved.TMR[3].Time, 89999u);
        QCOMPARE(PackJobCode(saved.TMR[2].Jobs[3]), tag);
        QVERIFY(f.Prompt.Shown.empty());
        QVERIFY(frame.grab().save(ScreenshotFolder() + "/mervane-tmr-page.png"));

        // A repeat mode a file brought is refused before the save.
        f.Config().TMR[2].Repeat = 200;
        QVERIFY(!f.Form.FileSaveActionExecute());
        QCOMPARE(f.Form.Pages()->currentWidget(), static_cast<QWidget*>(&frame));
        QTRY_COMPARE(grid.Col(), int(tmcRepeat));
        QCOMPARE(grid.Row(), 3);
        QCOMPARE(f.Prompt.Shown.size(), std::size_t(1));
    }
};

RS_WINDOW_TEST(FunctionPagesTest);
#include "FunctionPagesTest.moc"
