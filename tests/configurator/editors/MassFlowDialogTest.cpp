// The flow computer dialog driven by clicks and keys on synthetic devices:
// the channel pickers, the medium's rows, the steel lists, the composition
// grid and file, the checks of OK and Cancel.

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

#include <fstream>

#include "configurator/editors/Massflowdialogunit.h"
#include "support/ConfigBuilder.h"
#include "support/ScreenshotFolder.h"
#include "support/TempDir.h"
#include "support/WindowTests.h"
#include "ui/EditorGrid.h"
#include "ui/Editwidgets.h"
#include "ui/ModalBoxes.h"
#include "ModalMenus.h"

using namespace massflow;

namespace {

// Builds a config with six analog inputs for the dialog to work on. Each input gets the first
// signal number from 0 to 7 that turns it on. An input that is on already keeps its signal, and
// one that none of the eight turns on stays off with signal 7. The tests make a fresh config each
// time, so no change made in one test reaches another.
std::unique_ptr<TRegConfig> FlowConfig(std::uint32_t firmware, bool mr118) {
    testsupport::ConfigBuilder builder(firmware);
    builder.AI(6);
    // Option bit 28 goes with the fmGasMR118 medium: with it the composition panel can be shown,
    // without it the dialog falls back to natural gas.
    if (mr118) builder.Device().Options(1u << 28);
    auto config = builder.Make();
    // Inputs that are off cannot be picked.
    for (TRegAIConfig& ai : config->AI)
        for (std::uint8_t s = 0; s < 8 && !ai.IsOn(); ++s) ai.Signal = s;
    return config;
}

std::unique_ptr<TRegConfig> RecentConfig(bool mr118 = false) { return FlowConfig(RegVersion(2, 1, 160, 10), mr118); }

// Opens the analog input group of the picker menu and clicks the entry.
void AnswerWithInput(SeenMenu& seen, const QString& entry) {
    // The answer has to be armed before the click that opens the menu, because the menu runs its
    // course inside that click. The first action that owns a submenu is taken as the group of
    // inputs.
    AnswerNextMenu(seen, [entry](QMenu& menu) {
        for (QAction* a : menu.actions())
            if (a->menu()) {
                menu.setActiveAction(a);
                // The zero timer runs the click from the event loop, after this callback has
                // returned and the submenu has had a chance to open. The entry is captured by
                // value since the outer callback may be gone by then.
                QTimer::singleShot(0, [sub = a->menu(), entry] {
                    QTRY_VERIFY(sub->isVisible());
                    ClickMenuEntry(*sub, entry);
                });
                return;
            }
        // With no submenu to open, the menu is closed so that the click waiting on it can return
        // and the test can fail on its own checks.
        menu.close();
    });
}

// Home goes to item 0 and each Down moves one item on, so index 4 takes one Home and four Downs.
// The items in between become current on the way, and the dialog reacts to them too. The closing
// compare catches an item that the keys skipped or that is not in the list, but it only leaves
// this helper, not the calling test.
void ChooseItem(QComboBox& combo, int index) {
    combo.setFocus();
    QTest::keyClick(&combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(&combo, Qt::Key_Down);
    QCOMPARE(combo.currentIndex(), index);
}

// The cell's rectangle is in the coordinates of the grid, while the mouse events of a scroll area
// go to its viewport, so the centre is mapped from one to the other.
void ClickGridCell(EditorGrid& grid, int col, int row) {
    QWidget* target = grid.viewport();
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&grid, grid.CellRect(col, row).center()));
}

// Opens the cell's editor with a click and replaces its text. The editor is left open with the
// text not yet committed: the caller ends it with a key or by clicking OK.
void TypeIntoCell(EditorGrid& grid, int col, int row, const char* text) {
    ClickGridCell(grid, col, row);
    QTRY_VERIFY(grid.Editor() != nullptr);
    auto* edit = qobject_cast<QLineEdit*>(grid.Editor());
    QVERIFY(edit);
    // Without the selection the keys would be added to the old value instead of replacing it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Clicks OK and returns the text of the boxes it brought up, "" for none.
QString OKBox(TMassFlowDilaog& dialog) {
    // The catcher has to exist before the click, as the boxes come and go inside it. Two boxes
    // would give "a|b", so comparing with a single message also proves that no second box
    // followed.
    BoxCatcher boxes;
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    return boxes.Texts.join(QStringLiteral("|"));
}

// Must be called before the click that opens the file dialog. The path is copied into the
// callback, which runs only when the dialog is shown.
void ChooseFileName(const std::string& path) {
    WhenShown<QFileDialog>([path](QFileDialog& form) { ChooseInFileDialog(form, QString::fromStdString(path)); });
}

// Gives the widget's top left corner in window coordinates, so that widgets with different parents
// can be compared for alignment.
QPoint OnPage(QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)); }

}  // namespace

// Each test declares its config before the dialog built from it, so the config is destroyed last.
// Params set before show() are what the window displays; the checks then read the widgets and
// Params side by side.
class MassFlowDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setApplicationDisplayName(QStringLiteral("Mervane")); }

    void pickersOpenBelowTheirButtonsAndStore() {
        const auto config = RecentConfig();
        TMassFlowDilaog dialog(nullptr, 0, *config);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QString::fromStdString(config->GetChannelName({ckAI, 0}) + ": вычисление расхода"));

        QPushButton* pressure = dialog.PickerButtons[fpPressure];
        SeenMenu seen;
        const QString third = QString::fromStdString(config->GetChannelFullName({ckAI, 2}));
        AnswerWithInput(seen, third);
        QTest::mouseClick(pressure, Qt::LeftButton);
        QVERIFY(seen.Shown);
        // The point at the button's own height is the first row below it, so the menu must start
        // there without a gap or an overlap.
        QCOMPARE(seen.Geometry.top(), pressure->mapToGlobal(QPoint(0, pressure->height())).y());
        QVERIFY(!seen.Captions.contains(QStringLiteral(" нет")));
        // A required picker stores the channel's index as it is: input 2 gives 2. It has no "нет"
        // entry, so it needs no value for "none".
        QCOMPARE(dialog.Params.PressureChannel, std::uint8_t(2));
        QCOMPARE(pressure->text(), third);

        // An optional picker stores the number and hides its constant.
        QPushButton* nitrogen = dialog.PickerButtons[fpN2];
        QVERIFY(dialog.edtN2->isVisible());
        SeenMenu optional;
        AnswerWithInput(optional, QString::fromStdString(config->GetChannelFullName({ckAI, 3})));
        QTest::mouseClick(nitrogen, Qt::LeftButton);
        QCOMPARE(optional.Captions.first(), QStringLiteral(" нет"));
        // An optional picker stores the index plus one, so input 3 gives 4 and 0 is free to mean
        // that no channel is set.
        QCOMPARE(dialog.Params.N2Channel, std::uint8_t(4));
        QVERIFY(!dialog.edtN2->isVisible());

        // Air and back: the edit stays hidden while the channel is set.
        ChooseItem(*dialog.cbbFlowMedium, 4);
        QVERIFY(!nitrogen->isVisible());
        ChooseItem(*dialog.cbbFlowMedium, 0);
        QVERIFY(nitrogen->isVisible());
        QVERIFY(!dialog.edtN2->isVisible());

        SeenMenu none;
        AnswerNextMenu(none, [](QMenu& m) { ClickMenuEntry(m, QStringLiteral(" нет")); });
        QTest::mouseClick(nitrogen, Qt::LeftButton);
        // Back at 0 the constant counts again, which is why its edit must reappear.
        QCOMPARE(dialog.Params.N2Channel, std::uint8_t(0));
        QVERIFY(dialog.edtN2->isVisible());
        QCOMPARE(nitrogen->text(), QStringLiteral(" нет"));
    }

    void mediumRebuildsTheCalculation() {
        const auto config = RecentConfig();
        TMassFlowDilaog dialog(nullptr, 0, *config);
        dialog.Params.Medium = fmGasMR118;  // the device lacks it
        // Kind 2 and units 3 are valid for natural gas as well, so they must survive the fallback
        // from the medium the device lacks.
        dialog.Params.FlowKind = 2;
        dialog.Params.FlowUnits = 3;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.cbbFlowMedium->currentText(), QStringLiteral("природный газ"));
        QVERIFY(dialog.CalculationButtons[2]->isChecked());
        QCOMPARE(dialog.cbbFlowUnits->currentText(), QStringLiteral("л/сек"));
        QCOMPARE(dialog.lblFlowUnit->text(), QStringLiteral("л/сек"));

        ChooseItem(*dialog.cbbFlowMedium, 1);
        // Medium 1 has no third calculation, so the chosen kind 2 no longer exists. The choice
        // falls back to the first button, and the units go from л/сек to the first button's
        // кг/сек.
        QVERIFY(dialog.CalculationButtons[2] == nullptr);
        QVERIFY(dialog.CalculationButtons[0]->isChecked());
        QCOMPARE(dialog.cbbFlowUnits->currentText(), QStringLiteral("кг/сек"));
        QCOMPARE(dialog.lblFlowUnit->text(), QStringLiteral("кг/сек"));
        QVERIFY(!dialog.edtStdDensity->isVisible() && !dialog.pnlComposition->isVisible());

        ChooseItem(*dialog.cbbFlowMedium, 3);
        QVERIFY(dialog.edtDryness->isVisible());
        // The button is fetched only after the medium was chosen, because a change of medium
        // rebuilds CalculationButtons and can leave an entry null.
        QRadioButton* qv = dialog.CalculationButtons[1];
        // A radio button reacts only on its indicator and text, and a click in the middle of a
        // wide one can miss both. Eight pixels from the left edge lands on the indicator.
        QTest::mouseClick(qv, Qt::LeftButton, {}, QPoint(8, qv->height() / 2));
        QVERIFY(qv->isChecked());
        QCOMPARE(dialog.cbbFlowUnits->currentText(), QStringLiteral("м3/сек"));
    }

    void olderFirmwareHasNoConstantPickers() {
        const auto config = FlowConfig(RegVersion(2, 1, 120, 0), false);
        TMassFlowDilaog dialog(nullptr, 0, *config);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Here density, CO2 and N2 can only be constants, so none of the three may offer a
        // channel.
        for (TFlowPicker p : {fpStdDensity, fpCO2, fpN2}) QVERIFY(!dialog.PickerButtons[p]->isVisible());
        // The edits stand where the buttons would be: in line with the channel pickers.
        const int left = OnPage(dialog.PickerButtons[fpTemperature]).x();
        QCOMPARE(OnPage(dialog.edtStdDensity).x(), left);
        QCOMPARE(OnPage(dialog.edtN2).x(), left);
        QVERIFY(dialog.PickerButtons[fpDensityMeter]->isVisible());  // the old flow computer still has one
    }

    void compositionEditsFollowTheSumAndRefuseOK() {
        const auto config = RecentConfig(true);
        TMassFlowDilaog dialog(nullptr, 0, *config);
        dialog.Params.Medium = fmGasMR118;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.pnlComposition->isVisible());
        QCOMPARE(dialog.edtSum->text(), QStringLiteral("0,0"));

        for (int row = 1; row <= 3; ++row) {
            // Row 0 is the header, so grid row 1 is Fractions[0] and row 3 is Fractions[2].
            TypeIntoCell(*dialog.Grid1, 2, row, "33,33");
            // Down commits the text; without it the sum would still lack the row just typed.
            QTest::keyClick(dialog.Grid1->Editor(), Qt::Key_Down);
        }
        // Fractions are kept in hundredths of a percent: 33,33 is stored as 3333, and three of
        // them make 9999, shown as 99,99. That is one step short of 10000, the smallest error OK
        // has to refuse.
        QCOMPARE(dialog.Params.Fractions[2], std::uint16_t(3333));
        QCOMPARE(dialog.edtSum->text(), QStringLiteral("99,99"));
        QCOMPARE(OKBox(dialog), QStringLiteral("Ошибка. Состав смеси не равен 100%"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.PageControl1->currentIndex(), 0);

        // The last row now adds 3334 to twice 3333, which is exactly 10000. No Down follows this
        // time.
        TypeIntoCell(*dialog.Grid1, 2, 3, "33,34");
        // OK itself closes the editor and stores what it holds.
        QCOMPARE(OKBox(dialog), QString());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Params.SumFractions(), 10000u);
    }

    void compositionFileRoundTripAndRefusal() {
        testsupport::TempDir dir;
        const auto config = RecentConfig(true);
        TMassFlowDilaog dialog(nullptr, 0, *config);
        dialog.Params.Medium = fmGasMR118;
        // SetFraction takes percent: 90 is stored as 9000, and with the 10 below the mixture is a
        // full 100%.
        dialog.Params.SetFraction(0, 90);
        dialog.Params.SetFraction(1, 10);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        const std::string file = dir.File("gas.csv");
        ChooseFileName(file);
        QTest::mouseClick(dialog.btnMR118Export, Qt::LeftButton);
        QVERIFY(std::filesystem::exists(file));

        // The unnamed stream is closed at the end of the statement, so the file is complete before
        // the import opens it. Binary mode keeps the \r\n endings as written on every platform.
        std::ofstream(dir.File("bad.csv"), std::ios::binary) << "1;\"CH4\";50\r\n2;\"C2H6\";50\r\n3;\"C3H8\";abc\r\n";
        ChooseFileName(dir.File("bad.csv"));
        SeenBox refused;
        // Both answers are armed before the single click, since the file dialog and the message
        // box follow each other inside it.
        AnswerNextBox(refused, [](QMessageBox& b) { PressButton(b, QStringLiteral("OK")); });
        QTest::mouseClick(dialog.btnMR118Import, Qt::LeftButton);
        QCOMPARE(refused.Text, QStringLiteral("Строка 3: некорректный формат"));
        // The first two lines of the bad file are valid and would have set 5000. The old 9000
        // shows that a refused file changes nothing, not even by the lines before the error.
        QCOMPARE(dialog.Params.Fractions[0], std::uint16_t(9000));

        // Cleared first, so that the values checked below can only have come from the file.
        dialog.Params.Fractions = {};
        ChooseFileName(file);
        QTest::mouseClick(dialog.btnMR118Import, Qt::LeftButton);
        QCOMPARE(dialog.Params.Fractions[0], std::uint16_t(9000));
        QCOMPARE(dialog.Params.Fractions[1], std::uint16_t(1000));
        QCOMPARE(dialog.edtSum->text(), QStringLiteral("100,0"));
    }

    void checksOfTheDevicePage() {
        const auto config = RecentConfig();
        TMassFlowDilaog dialog(nullptr, 0, *config);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Just above the upper limit. The limit itself, 1,05, is put in below and has to pass.
        dialog.edtStdDensity->setText(QStringLiteral("1,06"));
        QCOMPARE(OKBox(dialog), QStringLiteral("Параметр \"Плотность при стандартных условиях\" находится вне "
                                               "допустимого диапазона (0,66 - 1,05 кг/м3)"));
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(dialog.edtStdDensity));
        dialog.edtStdDensity->setText(QStringLiteral("1,05"));

        dialog.PageControl1->setCurrentIndex(1);
        dialog.edtInterval->setText(QStringLiteral("0,5"));
        // Going back to the first page makes the refusal prove that it switches to the page of the
        // wrong edit; the focus alone would be out of sight.
        dialog.PageControl1->setCurrentIndex(0);
        QCOMPARE(OKBox(dialog), QStringLiteral("Параметр \"Межконтрольный интервал радиуса входной кромки "
                                               "диафрагмы, годы\" находится вне допустимого диапазона (1 - 99)"));
        QCOMPARE(dialog.PageControl1->currentIndex(), 1);
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(dialog.edtInterval));

        // A nozzle has no inlet edge: its rows go and so does their check.
        ChooseItem(*dialog.cbbDeviceType, 3);
        QVERIFY(!dialog.edtInterval->isVisible());
        // The interval edit still holds the refused 0,5, so acceptance shows that the value is
        // skipped while its row is hidden.
        QCOMPARE(OKBox(dialog), QString());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Params.DeviceType, std::int8_t(3));
        QCOMPARE(dialog.Params.StdDensity, 1.05f);
    }

    void steelGradesFillTheCoefficients() {
        const auto config = RecentConfig();
        TMassFlowDilaog dialog(nullptr, 0, *config);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.PageControl1->setCurrentIndex(1);
        QCOMPARE(dialog.ComboBox8->currentText(), QStringLiteral("12Х18Н9Т"));
        QCOMPARE(dialog.ComboBox9->currentText(), QStringLiteral("20"));

        // Picking a grade writes its three constants into the edits; index 12 of this list is
        // grade 20.
        ChooseItem(*dialog.ComboBox8, 12);
        QCOMPARE(dialog.ComboBox8->currentText(), QStringLiteral("20"));
        QCOMPARE(dialog.DeviceCoefficients[0]->text(), QStringLiteral("11,1"));
        QCOMPARE(dialog.DeviceCoefficients[1]->text(), QStringLiteral("7,7"));
        QCOMPARE(dialog.DeviceCoefficients[2]->text(), QStringLiteral("-3,4"));
        // Grades with the same constants keep the one chosen: 30, 35 and 45.
        ChooseItem(*dialog.ComboBox8, 14);
        QCOMPARE(dialog.ComboBox8->currentText(), QStringLiteral("35"));

        for (auto [combo, edit] : {std::pair{dialog.ComboBox8, dialog.DeviceCoefficients[1]},
                                   std::pair{dialog.ComboBox9, dialog.PipeCoefficients[1]}}) {
            // The new text goes in by keys, as a user would type it. A second coefficient of 8 no
            // longer belongs to the chosen grade, so the list must drop the name. Both lists, for
            // the device and for the pipe, follow the same rule.
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, "8");
            QCOMPARE(combo->currentText(), QStringLiteral("<Выберите>"));
        }
        QCOMPARE(OKBox(dialog), QString());
        QCOMPARE(dialog.Params.DeviceExpansion[1], 8.0f);
        QCOMPARE(dialog.Params.PipeExpansion[1], 8.0f);
        // The first coefficient still comes from grade 35, the last one chosen: 10.2 and not the
        // 11.1 of grade 20. Only the typed one became 8, and OK accepts a set without a grade.
        QCOMPARE(dialog.Params.DeviceExpansion[0], 10.2f);
    }

    void cancelLeavesTheCallersBlock() {
        const auto config = RecentConfig();
        // A copy taken before the dialog exists, so that it cannot change along with the block it
        // is compared to.
        const TRegAIFlowParams before = config->AI[1].FlowParams;
        TMassFlowDilaog dialog(nullptr, 1, *config);
        dialog.Params = config->AI[1].FlowParams;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ChooseItem(*dialog.cbbFlowMedium, 2);
        dialog.edtOrifice->setText(QStringLiteral("55"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(config->AI[1].FlowParams == before);
        // The typed 55 stayed in the edit: its text reaches Params only through OK.
        QCOMPARE(dialog.Params.OrificeDiameter, before.OrificeDiameter);
    }

    void screenshots() {
        // One picture of the window is kept; the other medium and the second page go to the build folder.
        const QString kept = testsupport::ScreenshotFolder();
        const QString build = qEnvironmentVariable("RS_BINARY_DIR");
        const auto config = RecentConfig(true);
        for (int medium : {fmGasMR118, fmNaturalGas}) {
            TMassFlowDilaog dialog(nullptr, 0, *config);
            dialog.Params.Medium = static_cast<std::int8_t>(medium);
            dialog.Params.TempChannel = 1;
            dialog.Params.PressureChannel = 2;
            dialog.Params.DPChannel = 3;
            dialog.Params.PressureUnits = 2;
            dialog.Params.DPUnits = 1;
            // The four fractions add up to 92.5 + 4.25 + 1.25 + 2 = 100, so the picture shows a
            // complete mixture.
            dialog.Params.SetFraction(0, 92.5);
            dialog.Params.SetFraction(1, 4.25);
            dialog.Params.SetFraction(2, 1.25);
            dialog.Params.SetFraction(5, 2);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            if (medium == fmGasMR118) {
                // A folder that does not exist skips the picture instead of failing the test; a
                // failed save does fail it.
                if (QDir(kept).exists()) QVERIFY(dialog.grab().save(kept + "/mass-flow-dialog.png"));
                continue;
            }
            if (!QDir(build).exists()) continue;
            QVERIFY(dialog.grab().save(build + "/mass-flow-dialog-gas.png"));
            dialog.PageControl1->setCurrentIndex(1);
            QVERIFY(dialog.grab().save(build + "/mass-flow-dialog-device.png"));
        }
    }
};

RS_WINDOW_TEST(MassFlowDialogTest);
#include "MassFlowDialogTest.moc"
