// The counter, schedule and general settings pages in the configurator's
// main window, opened from configuration files: one click toggles a
// schedule item or opens an action menu, the yearly date edit stores its
// day and month, the CAN question leads to its period, and what the pages
// store reaches the file on Save.

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

#include "configurator/MainFormFixture.h"
#include "configurator/core/Configctgrid.h"
#include "configurator/editors/Configctframe.h"
#include "configurator/editors/Configdisplaypageframeunit.h"
#include "configurator/editors/Configgeneralframe.h"
#include "configurator/editors/Configscheduleframe.h"
#include "configurator/editors/Configtabloframeunit.h"
#include "configurator/editors/ModalMenus.h"
#include "support/WindowTests.h"
#include "ui/EditorGrid.h"
#include "ui/Editwidgets.h"
#include "ui/GridClicks.h"

using namespace configuratortest;

namespace {

QString SettingsShotFolder() {
    return qEnvironmentVariableIsSet("RS_SCREENSHOTS") ? qEnvironmentVariable("RS_SOURCE_DIR") + "/docs/screenshots"
                                                       : qEnvironmentVariable("RS_BINARY_DIR");
}

// The first enabled action of the menu that is not the current one: its
// tag, after clicking it.
int ChooseSettingsAction(QMenu& menu) {
    for (QAction* a : menu.actions())
        if (!a->isSeparator() && !a->menu() && a->isEnabled() && a->data().isValid() && !a->isChecked()) {
            const int tag = a->data().toInt();
            QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(a).center());
            return tag;
        }
    menu.close();
    return -1;
}

// A recorder of the newer line with counters, the schedule and the CAN option.
std::unique_ptr<TRegConfig> RecorderWithSchedule(std::uint32_t firmware) {
    testsupport::ConfigBuilder builder(firmware);
    // The earlier 2.1 releases show at most 12 channels on a page.
    const unsigned slots = firmware < RegVersion(2, 1, 90) ? 12 : 16;
    builder.AI(4).AO(2).DI(2).Counters(3).Schedule(12).Pages(2, slots).Device().Options(1u << 7);
    auto c = builder.Make();
    c->Info.FactoryNumber = 4711;
    testsupport::ShowFirstChannel(*c);
    TRegScheduleItemConfig& weekly = c->Schedule[0];
    weekly.Enabled = 1;
    weekly.Repeat = 2;
    weekly.Weekday = 1;
    weekly.StartHour = 8;
    weekly.DurationMinute = 30;
    TRegScheduleItemConfig& yearly = c->Schedule[1];
    yearly.Repeat = 3;  // monthly on this firmware, which has no yearly mode
    yearly.Day = 15;
    c->Schedule[2].Repeat = 1;
    c->Schedule[2].StartHour = 22;
    c->DeviceDescription = "Котельная";
    c->DisplayTimeScale = 5;
    c->CT[0].Label = "Вода на входе";
    return c;
}

struct TSettingsForm {
    explicit TSettingsForm(const TRegConfig& config) : File(SaveFixture(config, Dir.File("settings.cfg"))), Form({File}) {
        Form.resize(1100, 560);
        Form.show();
    }
    TRegConfig& Config() { return Form.Document().Config; }
    template <class Frame>
    Frame* Open(TSectionKind kind) {
        if (!QTest::qWaitForWindowExposed(&Form)) return nullptr;
        for (const auto& [what, text] : Prompt.Shown) qWarning("%s: %s", what.c_str(), text.c_str());
        if (!Prompt.Shown.empty() || !Form.SelectNode({kind, 0})) return nullptr;
        auto* frame = dynamic_cast<Frame*>(Form.FrameOf(kind).Frame);
        return frame && Form.Pages()->currentWidget() == frame ? frame : nullptr;
    }
    TRegConfig Reread() const {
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

// Sets an edit's text as a screen reader does: through its accessible
// interface, which the edit takes as a programmatic change.
void SetThroughAccessibility(QLineEdit* edit, const QString& text) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(edit);
    QVERIFY(iface && iface->editableTextInterface());
    iface->setText(QAccessible::Value, text);
    QCOMPARE(edit->text(), text);
    QVERIFY(!edit->isModified());
}

// Clicks the node with the caption in the section tree; the page it shows.
QWidget* ClickNode(TMainForm& form, const QString& caption) {
    QTreeWidget* tree = form.Tree();
    tree->expandAll();
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == caption) {
            tree->scrollToItem(*it);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(*it).center());
            return tree->currentItem() == *it ? form.Pages()->currentWidget() : nullptr;
        }
    return nullptr;
}

}  // namespace

class SettingsPagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void CountersStoreAndSave() {
        // Counter records are kept by the files of 2.0 to 2.1.24.
        auto fixture = RecorderWithSchedule(RegVersion(2, 1, 20));
        TSettingsForm f(*fixture);
        auto* page = f.Open<TConfigCTFrame>(skCT);
        QVERIFY(page);
        EditorGrid& grid = page->Grid();
        QCOMPARE(grid.ColCount(), 4);
        QCOMPARE(grid.RowCount(), 15);

        for (const auto& [row, typed] : {std::pair{ctrValue, "10"}, std::pair{ctrStep, "0.25"}}) {
            ClickCell(grid, 2, row);
            auto* edit = qobject_cast<QLineEdit*>(grid.Editor());
            QVERIFY(edit);
            edit->selectAll();
            QTest::keyClicks(edit, typed);
            QTest::keyClick(edit, Qt::Key_Return);
        }
        QCOMPARE(f.Config().CT[1].Value, 10.0f);
        QCOMPARE(f.Config().CT[1].Step, 0.25f);
        QCOMPARE(int(f.Config().CT[1].Digits), 2);

        // One click on an action cell opens the action menu.
        SeenMenu menu;
        int tag = -1;
        AnswerNextMenu(menu, [&tag](QMenu& m) { tag = ChooseSettingsAction(m); });
        ClickCell(grid, 3, ctrAction21);
        QTRY_VERIFY(menu.Shown);
        QVERIFY(tag >= 0);
        QTRY_COMPARE(PackJobCode(f.Config().CT[2].Events[1].Jobs[0]), tag);

        page->FocusEventAction(1, 1, 1);
        QTRY_COMPARE(grid.Col(), 2);
        QCOMPARE(grid.Row(), 14);

        QVERIFY(f.Form.FileSaveActionExecute());
        const TRegConfig saved = f.Reread();
        QCOMPARE(saved.CT[1].Value, 10.0f);
        QCOMPARE(saved.CT[1].Step, 0.25f);
        QCOMPARE(int(saved.CT[1].Digits), 2);
        QCOMPARE(PackJobCode(saved.CT[2].Events[1].Jobs[0]), tag);
        QCOMPARE(saved.CT[0].Label, std::string("Вода на входе"));
        QVERIFY(f.Prompt.Shown.empty());
        grid.FocusCell(2, ctrStep);
        QVERIFY(page->grab().save(SettingsShotFolder() + "/mervane-ct-page.png"));
    }

    void ScheduleByClicksAndDates() {
        // The 1.x line has the yearly mode.
        testsupport::ConfigBuilder builder(RegVersion(1, 8, 0));
        builder.AI(4).DI(2).DO(2).Schedule(12).Pages(2, 6).RTDNominals(0x01).Device().Model(6);
        auto fixture = builder.Make();
        fixture->Info.FactoryNumber = 4711;
        testsupport::ShowFirstChannel(*fixture);
        fixture->Schedule[0].Repeat = 2;
        fixture->Schedule[0].Weekday = 4;
        fixture->Schedule[0].Enabled = 1;
        fixture->Schedule[1].Repeat = 4;
        fixture->Schedule[1].Day = 5;
        fixture->Schedule[1].Month = 3;
        fixture->Schedule[1].StartHour = 6;
        fixture->Schedule[1].DurationHour = 2;
        fixture->Schedule[3].Repeat = 4;  // a new item: day and month 0
        TSettingsForm f(*fixture);
        auto* page = f.Open<TConfigScheduleFrame>(skSchedule);
        QVERIFY(page);
        EditorGrid& grid = page->Grid();
        QCOMPARE(grid.RowCount(), 14);
        QCOMPARE(grid.Layout().CellSpan(sccStart, 0), (rtl::TGridSpan{2, 1}));

        // One click toggles an item's switch, stored as the editor closes.
        ClickCell(grid, sccEnabled, 4);
        auto* box = qobject_cast<QCheckBox*>(grid.Editor());
        QVERIFY(box);
        QTRY_VERIFY(box->isChecked());
        ClickCell(grid, sccEnabled, 2);
        QTRY_COMPARE(int(f.Config().Schedule[2].Enabled), 1);
        box = qobject_cast<QCheckBox*>(grid.Editor());
        QVERIFY(box);
        QTRY_VERIFY(!box->isChecked());

        // One click on an action cell opens the menu of schedule actions.
        SeenMenu menu;
        int tag = -1;
        AnswerNextMenu(menu, [&tag](QMenu& m) { tag = ChooseSettingsAction(m); });
        ClickCell(grid, sccAction2, 3);
        QTRY_VERIFY(menu.Shown);
        QVERIFY(tag >= 0);
        QTRY_COMPARE(PackJobCode(f.Config().Schedule[1].Jobs[1]), tag);
        QCOMPARE(int(f.Config().Schedule[0].Enabled), 0);

        // The yearly date edit shows the month in Russian and stores the picked day.
        ClickCell(grid, sccDay, 3);
        auto* date = qobject_cast<QDateEdit*>(grid.Editor());
        QVERIFY(date);
        QVERIFY2(date->text().startsWith(QStringLiteral("5 мар")), qPrintable(date->text()));
        date->setDate(QDate(date->date().year(), 12, 24));
        QTest::keyClick(date, Qt::Key_Return);
        QTRY_COMPARE(f.Config().Schedule[1].Day, 24u);
        QCOMPARE(f.Config().Schedule[1].Month, 12u);
        // A new yearly item opens on today and keeps its zeros unless a date is picked.
        ClickCell(grid, sccDay, 5);
        date = qobject_cast<QDateEdit*>(grid.Editor());
        QVERIFY(date);
        QCOMPARE(date->date(), QDate::currentDate());
        ClickCell(grid, sccDuration, 5);
        QCOMPARE(f.Config().Schedule[3].Month, 0u);
        QCOMPARE(f.Config().Schedule[3].Day, 0u);

        // A start time typed into the mask is cut to 23:59.
        ClickCell(grid, sccStart, 4);
        auto* mask = qobject_cast<QLineEdit*>(grid.Editor());
        QVERIFY(mask);
        mask->selectAll();
        QTest::keyClicks(mask, "2570");
        QTest::keyClick(mask, Qt::Key_Return);
        QCOMPARE(f.Config().Schedule[2].StartHour, 23u);
        QCOMPARE(f.Config().Schedule[2].StartMinute, 59u);
        // One filled in part changes nothing.
        ClickCell(grid, sccStart, 4);
        mask = qobject_cast<QLineEdit*>(grid.Editor());
        QVERIFY(mask);
        mask->selectAll();
        QTest::keyClicks(mask, "1");
        QTest::keyClick(mask, Qt::Key_Right);
        QTest::keyClicks(mask, "3");
        QCOMPARE(mask->displayText(), QStringLiteral("1_:3_"));
        ClickCell(grid, sccDuration, 4);
        QCOMPARE(f.Config().Schedule[2].StartHour, 23u);
        QCOMPARE(f.Config().Schedule[2].StartMinute, 59u);

        // The third row dragged above the first.
        auto [w, from] = CellSpot(grid, 0, 4);
        const QPoint to = CellSpot(grid, 0, 2).second;
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        QTest::mouseMove(w, to);
        QTest::mouseRelease(w, Qt::LeftButton, {}, to);
        QCOMPARE(f.Config().Schedule[0].StartHour, 23u);
        QCOMPARE(int(f.Config().Schedule[1].Repeat), 2);
        QCOMPARE(f.Config().Schedule[2].Day, 24u);

        page->FocusEventAction(3, 0, 1);
        QTRY_COMPARE(grid.Col(), 7);
        QCOMPARE(grid.Row(), 5);

        QVERIFY(f.Form.FileSaveActionExecute());
        const TRegConfig saved = f.Reread();
        QCOMPARE(saved.Schedule[0].StartHour, 23u);
        QCOMPARE(saved.Schedule[2].Day, 24u);
        QCOMPARE(saved.Schedule[2].Month, 12u);
        QCOMPARE(PackJobCode(saved.Schedule[2].Jobs[1]), tag);
        QVERIFY(f.Prompt.Shown.empty());
        grid.FocusCell(sccRepeat, 3);
        QVERIFY(page->grab().save(SettingsShotFolder() + "/mervane-schedule-page.png"));
    }

    void textsSetThroughAssistiveTechnologyAreStored() {
        auto c = testsupport::ConfigBuilder(RegVersion(2, 1, 160)).AI(4).DI(2).Pages(2, 16).Tablo().Make();
        c->Info.FactoryNumber = 4711;
        testsupport::ShowFirstChannel(*c);
        c->DeviceDescription = "Котельная";
        c->DisplayPages[0].Label = "стр. 1";
        c->Tablo.Label = "табло";
        TSettingsForm f(*c);
        QVERIFY(QTest::qWaitForWindowExposed(&f.Form));
        auto* general = dynamic_cast<TConfigGeneralFrame*>(ClickNode(f.Form, QStringLiteral("Общие настройки")));
        QVERIFY(general);
        SetThroughAccessibility(general->edtDeviceDescription, QStringLiteral("Котельная №2"));
        auto* page = dynamic_cast<TConfigDisplayPageFrame*>(ClickNode(f.Form, QStringLiteral("Страница 1")));
        QVERIFY(page);
        QVERIFY(page->LabelEdit()->isVisible());
        SetThroughAccessibility(page->LabelEdit(), QStringLiteral("Насосы"));
        auto* tablo = dynamic_cast<TConfigDisplayTabloFrame*>(ClickNode(f.Form, QStringLiteral("Страница \"Табло\"")));
        QVERIFY(tablo);
        QVERIFY(tablo->LabelEdit()->isVisible());
        SetThroughAccessibility(tablo->LabelEdit(), QStringLiteral("Щит 2"));
        QVERIFY(ClickNode(f.Form, QStringLiteral("Общие настройки")));
        QCOMPARE(f.Config().DeviceDescription, std::string("Котельная №2"));
        QCOMPARE(f.Config().DisplayPages[0].Label, std::string("Насосы"));
        QCOMPARE(f.Config().Tablo.Label, std::string("Щит 2"));
        QVERIFY(f.Form.FileSaveActionExecute());
        const TRegConfig saved = f.Reread();
        QCOMPARE(saved.DeviceDescription, std::string("Котельная №2"));
        QCOMPARE(saved.DisplayPages[0].Label, std::string("Насосы"));
        QCOMPARE(saved.Tablo.Label, std::string("Щит 2"));
        QVERIFY(f.Prompt.Shown.empty());
    }

    void RecorderOfTheNewerLine() {
        TSettingsForm f(*RecorderWithSchedule(RegVersion(2, 1, 140)));
        QVERIFY(f.Open<TConfigCTFrame>(skCT));
        QCOMPARE(static_cast<TConfigCTFrame*>(f.Form.FrameOf(skCT).Frame)->Grid().ColCount(), 4);
        auto* schedule = f.Open<TConfigScheduleFrame>(skSchedule);
        QVERIFY(schedule);
        QCOMPARE(schedule->Grid().RowCount(), 14);
        auto* page = f.Open<TConfigGeneralFrame>(skGeneral);
        QVERIFY(page);
        // The pages carry their own tape scale; the CAN group is there.
        QVERIFY(!page->cbbDisplayTimeScale->isVisible());
        QVERIFY(page->gbCAN->isVisible());
        QVERIFY(page->edtCAN_AI_Tx_Period->isEnabled());
        QCOMPARE(page->edtDeviceDescription->maxLength(), 23);
        QCOMPARE(page->edtDeviceDescription->text(), QStringLiteral("Котельная"));

        page->edtDeviceDescription->selectAll();
        page->edtDeviceDescription->insert(QStringLiteral("Котельная №2"));  // as typed: test keys are ASCII only
        page->edtCAN_DI_Tx_Period->selectAll();
        QTest::keyClicks(page->edtCAN_DI_Tx_Period, "2,5");
        page->cbbDIOLogSpeed->setCurrentIndex(3);
        QVERIFY(f.Form.FileSaveActionExecute());
        TRegConfig saved = f.Reread();
        QCOMPARE(saved.DeviceDescription, std::string("Котельная №2"));
        QCOMPARE(saved.CANDITxPeriod.Value, 25);
        QCOMPARE(int(saved.DIOLogSpeed), 3);
        QCOMPARE(int(saved.DisplayTimeScale), 5);  // hidden, and kept
        QCOMPARE(saved.Schedule[0].Weekday, 1u);
        QVERIFY(f.Prompt.Shown.empty());

        // An input sending over CAN with a zero period: Yes leads to the period.
        f.Config().AI[0].CANTx = 1;
        f.Config().CANAITxPeriod.Value = 0;
        QVERIFY(f.Form.SelectNode({skSchedule, 0}));
        f.Prompt.Answers = {TPromptAnswer::Yes};
        QVERIFY(!f.Form.FileSaveActionExecute());
        QCOMPARE(f.Prompt.Shown.size(), std::size_t(1));
        QCOMPARE(f.Form.GetSelectedNode(), (TNodeKey{skGeneral, 0}));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page->edtCAN_AI_Tx_Period));
        QVERIFY(page->grab().save(SettingsShotFolder() + "/mervane-general-page.png"));
    }
};

RS_WINDOW_TEST(SettingsPagesTest);
#include "SettingsPagesTest.moc"
