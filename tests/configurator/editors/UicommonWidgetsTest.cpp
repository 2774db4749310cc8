/*
 * Drives the helpers shared by the editors through real widgets, with simulated keys and clicks:
 * pop-up menus, numeric and spin edits, grid cell editors, combo fillers and message boxes. A
 * number travels from a fixed-point value through a setup into an edit, and comes back to the
 * value if the user changed it. The grid tests follow the same path through a small source that
 * counts what is stored. Menus and boxes wait for an answer, so the reply has to be registered
 * before the call that opens them.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ui/ModalBoxes.h"
#include "ModalMenus.h"
#include "configurator/editors/Uicommonwidgets.h"
#include "platform/StringList.h"
#include "platform/Text.h"
#include "support/ConfigBuilder.h"
#include "support/WindowTests.h"
#include "ui/EditorGrid.h"
#include "ui/Editwidgets.h"
#include "ui/Messageboxprompt.h"

using testsupport::ConfigBuilder;

namespace {

// The tags 11, 22 and 33 are what a click returns. The group has tag 0 because it merely opens its
// submenu, and the checked entry and the separator are there to show that neither disturbs the
// choice.
TMenuItem SmallMenu() {
    TMenuItem menu;
    AddMenuItem(menu, "первый", 11);
    AddMenuSeparator(menu);
    AddMenuItem(menu, "второй", 22).Checked = true;
    TMenuItem& group = AddMenuItem(menu, "группа", 0);
    AddMenuItem(group, "внутри", 33);
    return menu;
}

// One row of settings as a frame keeps them: a two-decimal value of
// ±99.99, a device address 1..247, a mode from a list of two and an
// expression.
class TSettingsSource : public rtl::TGridSource {
public:
    // The raw number is in hundredths, so 1250 is shown as 12,50 and the limits are ±99,99.
    fixed::TFixedPrec<int, 2, -9999, 9999> Value{1250};
    fixed::TFixedPrec<int, 0, 1, 247> Address{5};
    int Mode = 0;
    // The parenthesis is left open on purpose: it stands at position 4 counting from 0, which is
    // where the expression error test points.
    std::string Expression = "ai1+(ai2";
    std::map<int, int> Stores;  // column → how often stored

    // Row 0 is the heading; any other row shows the single set of values. Numbers outside their
    // limits are still shown as they are, with the cell marked red, and the same goes for a mode
    // that is not in the list of two.
    void DescribeCell(int Col, int Row, bool, rtl::TGridCellLook& Look) override {
        static const char* const modes[] = {"выкл.", "вкл."};
        if (Row == 0) {
            Look.Text = "H" + std::to_string(Col);
            return;
        }
        switch (Col) {
        case 0: SetCellText(Look, Value.ToTextFixed(), !fixed::IsValueInRange(Value)); break;
        case 1: SetCellText(Look, Address.ToTextFixed(), !fixed::IsValueInRange(Address)); break;
        case 2: SetEnumCellText(Look, Mode, modes, 2); break;
        default: Look.Text = Expression; break;
        }
    }
    // Returning false for the heading keeps it from being edited. The numeric editors take their
    // limits and decimals from the value's own type, so the limits are not repeated here.
    bool CreateEditor(int Col, int Row, rtl::TGridEditor& E) override {
        if (Row == 0) return false;
        switch (Col) {
        case 0: E = GridNumberEditor(SetupNumericEdit(Value), rtl::TGridEditorKind::Numeric); break;
        case 1: E = GridNumberEditor(SetupSpinEditUnscaled(Address), rtl::TGridEditorKind::Numeric); break;
        case 2: E.Kind = rtl::TGridEditorKind::Combo, E.Items = {"выкл.", "вкл."}, E.ItemIndex = Mode; break;
        default: E.Kind = rtl::TGridEditorKind::ButtonEdit, E.Text = Expression; break;
        }
        return true;
    }
    // Counts the call before looking at the value, so a store that writes back the same number is
    // noticed too. StoreNumericEdit holds the number to the type's limits: 500 typed into the
    // first column ends up as 9999.
    void StoreEditor(int Col, int, const rtl::TGridEditor& E) override {
        ++Stores[Col];
        switch (Col) {
        case 0: StoreNumericEdit(E.Number, Value); break;
        case 1: StoreNumericEdit(E.Number, Address); break;
        case 2: Mode = E.ItemIndex; break;
        default: Expression = E.Text; break;
        }
    }
};

// A window with a grid of four columns over the source, and a line edit beside it. The source is
// declared before the window, so it is destroyed after the grid that uses it.
struct TGridWindow {
    TSettingsSource Source;
    QWidget Window;
    EditorGrid* Grid;
    QLineEdit* Other;

    TGridWindow() {
        auto* l = new QVBoxLayout(&Window);
        Grid = new EditorGrid(&Window);
        // Gives the focus somewhere to go outside the grid.
        Other = new QLineEdit(&Window);
        l->addWidget(Grid);
        l->addWidget(Other);
        Grid->SetSource(&Source);
        Grid->SetSize(4, 2);
        // No fixed columns and one fixed row, the heading. The settings are therefore in grid row
        // 1.
        Grid->SetFixed(0, 1);
        Grid->SetColWidth(3, 160);
        Window.resize(480, 140);
    }
    bool Show() {
        Window.show();
        return QTest::qWaitForWindowExposed(&Window);
    }
    // Finds the text field of the open cell editor, which is either the editor itself or a child
    // of it, as in a spin box. It gives null when no editor is open. The pointer belongs to the
    // current editor, so ask again after moving to another cell.
    QLineEdit* Line() const {
        QWidget* e = Grid->Editor();
        if (!e) return nullptr;
        if (auto* l = qobject_cast<QLineEdit*>(e)) return l;
        return e->findChild<QLineEdit*>();
    }
    // Asks the source about grid row 1 directly, so it needs neither a repaint nor a visible cell.
    bool Red(int Col) {
        rtl::TGridCellLook look;
        Source.DescribeCell(Col, 1, false, look);
        return look.Background == rtl::TGridBackground::Red;
    }
};

// Installs the message-box prompt for one test.
struct TBoxPrompt {
    TMessageBoxPrompt Prompt;
    // Initialised after Prompt, whose address it installs, so the two members must keep this
    // order. The destructor puts the earlier prompt back while Prompt still exists.
    TPrompt* Previous = SetPrompt(&Prompt);
    ~TBoxPrompt() { SetPrompt(Previous); }
};

}  // namespace

class UicommonWidgetsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aMenuOpensBelowItsControlAndAClickReturnsTheTag() {
        QWidget window;
        auto* button = new QPushButton(QStringLiteral("Действие"), &window);
        button->setGeometry(20, 20, 120, 28);
        window.resize(300, 200);
        window.move(40, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        SeenMenu seen;
        // PopupMenuBelow returns once the menu has closed, so the click has to be arranged
        // beforehand.
        AnswerNextMenu(seen, [](QMenu& m) { ClickMenuEntry(m, QStringLiteral("второй")); });
        const std::optional<std::int32_t> tag = PopupMenuBelow(button, SmallMenu(), &window);
        QVERIFY(seen.Shown);
        QCOMPARE(tag, std::optional<std::int32_t>(22));
        const QRect control(button->mapToGlobal(QPoint(0, 0)), button->size());
        // QRect::bottom() is the last row inside the rectangle: a control at 100 with height 28
        // has its bottom at 127, and the menu starts at 128. It touches the control without
        // covering it.
        QCOMPARE(seen.Geometry.top(), control.bottom() + 1);
        QCOMPARE(seen.Geometry.left(), control.left());
        QVERIFY(!seen.Geometry.intersects(control));
        // The separator is recorded as "-", and the entry inside the group is not listed because
        // the submenu was not opened.
        QCOMPARE(seen.Captions, (QStringList{"первый", "-", "второй", "группа"}));

        SeenMenu closed;
        AnswerNextMenu(closed, [](QMenu& m) { QTest::keyClick(&m, Qt::Key_Escape); });
        // Escape gives no value at all instead of 0, so a cancelled menu differs from one whose
        // chosen entry has tag 0.
        QCOMPARE(PopupMenuBelow(button, SmallMenu(), &window), std::nullopt);
        QVERIFY(closed.Shown);
    }

    void aMenuAtTheScreensBottomOpensAboveWithoutCoveringTheControl() {
        QWidget window;
        auto* button = new QPushButton(QStringLiteral("Действие"), &window);
        window.resize(300, 60);
        button->setGeometry(10, 30, 120, 30);
        const QRect screen = window.screen()->availableGeometry();
        // The window is 60 high, so its top goes 60 rows above the first row past the screen's
        // bottom.
        window.move(screen.left() + 50, screen.bottom() + 1 - 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The frame may have shifted the window: put the button's bottom
        // edge on the screen's.
        const int shift = screen.bottom() - button->mapToGlobal(QPoint(0, button->height() - 1)).y();
        // Moves by the difference instead of to a computed place, which leaves the frame's own
        // offset out of the sum.
        window.move(window.pos() + QPoint(0, shift));
        // A window manager may carry out the move later, so this waits. The control's rectangle is
        // measured after that; taken earlier it could be out of date.
        QTRY_COMPARE(button->mapToGlobal(QPoint(0, button->height() - 1)).y(), screen.bottom());
        const QRect control(button->mapToGlobal(QPoint(0, 0)), button->size());

        SeenMenu seen;
        AnswerNextMenu(seen, [](QMenu& m) { ClickMenuEntry(m, QStringLiteral("первый")); });
        QCOMPARE(PopupMenuBelow(button, SmallMenu(), &window), std::optional<std::int32_t>(11));
        // Opened upwards, the menu ends on the row just above the control, again without overlap.
        QCOMPARE(seen.Geometry.bottom(), control.top() - 1);
        QVERIFY(!seen.Geometry.intersects(control));
    }

    void placementKeepsTheMenuOnTheScreen() {
        const QRect screen(0, 0, 800, 600);
        struct Case {
            QRect control;
            QSize menu;
            QPoint at;
        };
        // On an 800 by 600 screen the first menu ends at 120 + 200 = 320 and fits. The second
        // would end at 580 + 200 = 780, so it goes above, to 560 - 200 = 360. The third would
        // reach 750 + 150 = 900 and is moved left to 800 - 150 = 650. The last fits neither below
        // (820) nor above (-200), and stays below although it runs past the bottom edge.
        const Case cases[] = {
            {QRect(100, 100, 80, 20), QSize(150, 200), QPoint(100, 120)},  // below
            {QRect(100, 560, 80, 20), QSize(150, 200), QPoint(100, 360)},  // above
            {QRect(750, 100, 40, 20), QSize(150, 200), QPoint(650, 120)},  // pulled in from the right
            {QRect(100, 300, 80, 20), QSize(150, 500), QPoint(100, 320)},  // fits nowhere: below
        };
        for (const Case& c : cases) QCOMPARE(PopupMenuPlace(c.control, c.menu, screen), c.at);
    }

    void theActionPickerStoresAClickAndKeepsTheCodeOnEscape() {
        auto config = ConfigBuilder(RegVersion(2, 1, 140)).AI(1).DO(2).Make();
        QWidget window;
        auto* button = new QPushButton(&window);
        button->setGeometry(10, 10, 160, 26);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TRegJob code = MakeJob(5, 1);
        ShowEventActionText(*button, *config, code);
        // The button has to show the same text the config gives for the code, so the expected
        // wording is not repeated here.
        QCOMPARE(button->text().toStdString(), config->GetEventJobTextPacked(code, false));

        TPopupChooser chooser(button, &window);
        SeenMenu seen;
        AnswerNextMenu(seen, [](QMenu& m) { ClickMenuEntry(m, QStringLiteral("запись")); });
        // True means an entry was clicked, and the code passed by reference now holds the choice.
        // It started as MakeJob(5, 1), so the comparison with MakeJob(3, 0) shows a real change.
        QVERIFY(PickEventAction(chooser, *config, eakChannel, code));
        QCOMPARE(code, MakeJob(3, 0));
        // The picture goes to the documentation folder if RS_SCREENSHOTS is set and to the build
        // folder otherwise. The result of saving is not checked, so a missing folder does not fail
        // the test.
        if (!seen.Picture.isNull()) {
            const QString out = qEnvironmentVariableIsSet("RS_SCREENSHOTS") ? qEnvironmentVariable("RS_SOURCE_DIR") + "/docs/screenshots"
                                                                            : qEnvironmentVariable("RS_BINARY_DIR");
            seen.Picture.save(out + "/event-action-picker.png");
        }
        SeenMenu cancelled;
        AnswerNextMenu(cancelled, [](QMenu& m) { QTest::keyClick(&m, Qt::Key_Escape); });
        // Escape returns false and must leave the earlier choice in place instead of clearing the
        // code.
        QVERIFY(!PickEventAction(chooser, *config, eakChannel, code));
        QCOMPARE(code, MakeJob(3, 0));
    }

    void aNumericEditShowsTheValueAndRefusesOneBeyondItsRange() {
        QWidget window;
        auto* edit = new TNumericEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        fixed::TFixedPrec<int, 2, -9999, 9999> value(1250);
        ApplyNumberSetup(*edit, SetupNumericEdit(value));
        QCOMPARE(edit->text(), QStringLiteral("12,50"));
        // Filling the edit does not count as a change. Callers use the missing number to leave the
        // stored value alone.
        QCOMPARE(ChangedNumber(*edit), std::nullopt);

        struct Case {
            const char* typed;
            const char* shown;
        };
        // The validator works key by key. In "100" the last 0 would pass 99,99 and is refused,
        // leaving "10"; in "99,999" the third decimal is refused. A dot is accepted as a separator
        // and stays as typed.
        const Case cases[] = {{"100", "10"}, {"-100", "-10"}, {"99,999", "99,99"}, {"5.5", "5.5"}, {"1a", "1"}};
        for (const Case& c : cases) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, c.typed);
            QCOMPARE(edit->text(), QString::fromUtf8(c.shown));
        }
        // The last case left "1" in the edit, which is 1,00 and so 100 in hundredths.
        // ChangedNumber can be dereferenced because keys have been typed since the setup.
        StoreNumericEdit(*ChangedNumber(*edit), value);
        QCOMPARE(value.Value, 100);

        // An integer type takes no separator; a positive range no minus.
        fixed::TFixedPrec<int, 0, 1, 247> address(5);
        ApplyNumberSetup(*edit, SetupNumericEdit(address));
        edit->selectAll();
        // Both the minus and the comma are dropped, and the two digits left make 25, inside
        // 1..247.
        QTest::keyClicks(edit, "-2,5");
        QCOMPARE(edit->text(), QStringLiteral("25"));
    }

    void aSpinEditTakesDecimalsAndStepsFromTheSetup() {
        QWidget window;
        auto* spin = new TSpinEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto config = ConfigBuilder(RegVersion(2, 1, 140)).Make();
        ApplyNumberSetup(*spin, SetupSpinEdit(config->Info, config->CANRxTimeout));
        // The raw timeout counts in tenths, so the fresh config's value appears as 0,1, which is
        // also the lower limit.
        QCOMPARE(spin->text(), QStringLiteral("0,1"));
        QCOMPARE(spin->minimum(), 0.1);
        QCOMPARE(spin->maximum(), 25.0);
        QCOMPARE(ChangedNumber(*spin), std::nullopt);
        spin->setFocus();
        // One step is a single tenth, taken from the setup; a spin box left at its default step
        // would jump by a whole unit.
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->text(), QStringLiteral("0,2"));
        // The scaled store turns the displayed 0,2 back into tenths, giving a raw value of 2.
        StoreNumericEditScaled(config->Info, *ChangedNumber(*spin), config->CANRxTimeout);
        QCOMPARE(config->CANRxTimeout.Value, 2);
    }

    // Typed over a shown 5,0 into 0,1 to 25 with one decimal, then Enter.
    void aSpinEditRefusesKeysPastItsLimitsAndHoldsWhatIsLeft_data() {
        // The test below runs once for each row, and the column names have to match the names it
        // fetches.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("value");
        // The 3 is accepted, but 30 would pass the upper limit of 25, so the 0 is refused and
        // Enter completes "3" to "3,0".
        QTest::newRow("past the top: its last key refused") << "30" << "3,0" << 3.0;
        QTest::newRow("no sign below a positive range") << "-2" << "2,0" << 2.0;
        // A lone 0 is below the limit but could be the start of 0,5, so it may be typed. It is
        // raised to 0,1 when Enter ends the input.
        QTest::newRow("below the bottom: held to it") << "0" << "0,1" << 0.1;
        QTest::newRow("a separator without its decimals") << "12," << "12,0" << 12.0;
        QTest::newRow("in the range") << "24,5" << "24,5" << 24.5;
    }

    void aSpinEditRefusesKeysPastItsLimitsAndHoldsWhatIsLeft() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(double, value);
        QWidget window;
        auto* spin = new TSpinEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto config = ConfigBuilder(RegVersion(2, 1, 140)).Make();
        // Shown as 5,0, a value that no row expects, so a spin box that ignored the keys would
        // fail in all of them.
        config->CANRxTimeout.Value = 50;
        ApplyNumberSetup(*spin, SetupSpinEdit(config->Info, config->CANRxTimeout));
        QCOMPARE(spin->text(), QStringLiteral("5,0"));
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(spin, typed);
        // Enter ends the input; this is where missing decimals are filled in and a number that is
        // too low is raised.
        QTest::keyClick(spin, Qt::Key_Return);
        QCOMPARE(spin->text(), shown);
        QCOMPARE(spin->value(), value);
    }

    void typedValuesAreHeldAndAnEmptyOneReadsAsItsLowerLimit() {
        TGridWindow w;
        QVERIFY(w.Show());
        w.Grid->setFocus();
        w.Grid->FocusCell(0, 1);
        QVERIFY(w.Line());
        QCOMPARE(w.Line()->text(), QStringLiteral("12,50"));
        w.Line()->selectAll();
        QTest::keyClicks(w.Line(), "100");
        // Moving to another cell closes the open editor and stores its number. From here on Line()
        // is the address field's.
        w.Grid->FocusCell(1, 1);
        QCOMPARE(w.Source.Value.Value, 1000);  // "10": the last digit was refused
        w.Line()->clear();
        w.Grid->EndEdit();
        QCOMPARE(w.Source.Address.Value, 1);  // empty: 0 held to 1..247
        w.Grid->FocusCell(0, 1);
        // EndEdit has closed the editor, so it is opened explicitly before its line is used.
        w.Grid->SetEditorMode(true);
        // QLineEdit::setText does not consult the validator, so 500 gets in. The limit applied
        // when storing makes it 99,99.
        w.Line()->setText("500");  // past the validator: still held on reading
        w.Grid->EndEdit();
        QCOMPARE(w.Source.Value.Value, 9999);
    }

    // Values read from a file may lie outside the limits. Walking through their cells opens
    // editors that could not hold them, and closing those must not correct the values silently.
    void fileValuesOutsideTheirLimitsSurviveTheCursorPassing() {
        TGridWindow w;
        w.Source.Value.Value = 15000;   // 150,00 from a file
        w.Source.Address.Value = 300;
        w.Source.Mode = 7;
        QVERIFY(w.Show());
        QVERIFY(w.Red(0) && w.Red(1) && w.Red(2));
        w.Grid->setFocus();
        w.Grid->FocusCell(0, 1);
        // The three Tabs go from column 0 to column 3. The target is looked up each time, because
        // the editor changes with the cell; with none open the key goes to the grid.
        for (int i = 0; i < 3; ++i) QTest::keyClick(w.Grid->Editor() ? w.Grid->Editor() : w.Grid, Qt::Key_Tab);
        w.Other->setFocus();
        w.Grid->EndEdit();
        // Stronger than comparing the values: it also rules out a store that happened to write the
        // same number back.
        QVERIFY(w.Source.Stores.empty());
        QCOMPARE(w.Source.Value.Value, 15000);
        QCOMPARE(w.Source.Address.Value, 300);
        QCOMPARE(w.Source.Mode, 7);
        QVERIFY(w.Red(0) && w.Red(1) && w.Red(2));
    }

    void anExpressionErrorSelectsItsTokenAndShowsTheMessage() {
        TGridWindow w;
        QVERIFY(w.Show());
        TBoxPrompt prompt;
        TRegInfo::TRegExprCheckResult result;
        result.Type = 1;
        result.Position = 4;
        result.Token = "(";
        struct Case {
            std::int32_t position;
            QString selected;
            bool anySelection;
        };
        // Position 4 is the open parenthesis and gets selected. Position 50 lies beyond the eight
        // characters of the expression, so nothing is selected, but the message still has to come.
        const Case cases[] = {{4, QStringLiteral("("), true}, {50, QString(), false}};
        for (const Case& c : cases) {
            result.Position = c.position;
            SeenBox seen;
            QString selected;
            // Starts as true, so the case that expects no selection passes only if the line was
            // found and really read.
            bool anySelection = true;
            // The selection is read while the box is open, because that is when the user sees it.
            AnswerNextBox(seen, [&](QMessageBox& box) {
                if (QLineEdit* line = w.Line()) {
                    selected = line->selectedText();
                    anySelection = line->hasSelectedText();
                }
                box.accept();
            });
            // The row passed is a data row counted from 0; below the heading it becomes grid row
            // 1, as the check on Row() shows.
            ShowGridExprError(*w.Grid, 3, 0, result, "Рег1");
            QVERIFY(seen.Shown);
            QCOMPARE(w.Grid->Col(), 3);
            QCOMPARE(w.Grid->Row(), 1);
            QCOMPARE(selected, c.selected);
            QCOMPARE(anySelection, c.anySelection);
            QCOMPARE(seen.Icon, QMessageBox::Critical);
            QCOMPARE(seen.Text, QString::fromStdString("Канал Рег1\n" + rtl::Utf16ToUtf8(result.GetText())));
        }
    }

    void aCellErrorSelectsTheEditorsTextAndReports() {
        TGridWindow w;
        QVERIFY(w.Show());
        TBoxPrompt prompt;
        SeenBox seen;
        QString selected;
        AnswerNextBox(seen, [&](QMessageBox& box) {
            // The whole text is selected, so the user can type a new value over the wrong one.
            if (QLineEdit* line = w.Line()) selected = line->selectedText();
            box.accept();
        });
        ShowGridCellError(*w.Grid, 0, 0, "Значение вне диапазона");
        QVERIFY(seen.Shown);
        QCOMPARE(selected, QStringLiteral("12,50"));
        QCOMPARE(seen.Text, QStringLiteral("Значение вне диапазона"));

        // A hidden grid cannot take the focus; the message still comes.
        w.Window.hide();
        SeenBox hidden;
        AnswerNextBox(hidden, [](QMessageBox& box) { box.accept(); });
        ShowGridCellError(*w.Grid, 1, 0, "ещё раз");
        QVERIFY(hidden.Shown);
    }

    // Calls the prompt object directly, without installing it. The cases cover both values of the
    // last argument, which decides whether the box stays on top of other windows.
    void thePromptsBoxesOfTheEditors() {
        TMessageBoxPrompt prompt;
        struct Case {
            // Each question is wrapped to return an int, so that one table holds them all: the
            // enum's number, 0 or 1 for the yes/no question, and a plain 0 for the error report,
            // which has no answer.
            std::function<int(TMessageBoxPrompt&)> ask;
            const char* press;
            int answer;
            QMessageBox::Icon icon;
            QStringList buttons;
            bool topMost;
        };
        const QStringList yesNoCancel = {"Да", "Нет", "Отмена"};
        const QStringList yesNo = {"Да", "Нет"};
        const Case cases[] = {
            {[](TMessageBoxPrompt& p) { p.ReportError("отказ", true); return 0; }, "OK", 0, QMessageBox::Critical, {"OK"}, true},
            {[](TMessageBoxPrompt& p) { return int(p.WarnYesNoCancel("перейти?", false)); }, "Да", int(TPromptAnswer::Yes),
             QMessageBox::Warning, yesNoCancel, false},
            {[](TMessageBoxPrompt& p) { return int(p.WarnYesNoCancel("перейти?", true)); }, "Отмена",
             int(TPromptAnswer::Cancel), QMessageBox::Warning, yesNoCancel, true},
            {[](TMessageBoxPrompt& p) { return int(p.WarnYesNo("Исправить?", false)); }, "Нет", 0, QMessageBox::Warning, yesNo,
             false},
            {[](TMessageBoxPrompt& p) { return int(p.WarnYesNo("Исправить?", false)); }, "Да", 1, QMessageBox::Warning, yesNo,
             false},
        };
        for (const Case& c : cases) {
            SeenBox seen;
            const QString press = QString::fromUtf8(c.press);
            AnswerNextBox(seen, [press](QMessageBox& box) { PressButton(box, press); });
            QCOMPARE(c.ask(prompt), c.answer);
            QVERIFY(seen.Shown);
            QCOMPARE(seen.Icon, c.icon);
            QStringList buttons = c.buttons;
            // Qt orders the buttons of a box by platform, so the captions are compared in sorted
            // order and not as displayed.
            buttons.sort();
            QCOMPARE(seen.Buttons, buttons);
            QCOMPARE(seen.TopMost, c.topMost);
        }
    }

    void comboFillersSelectOnlyWhatTheListHolds() {
        static const char* const texts[] = {"нет", "один", "два"};
        QComboBox combo;
        int changes = 0;
        // Counts the signals of the whole test, to be compared with zero at the end.
        connect(&combo, &QComboBox::currentIndexChanged, &combo, [&changes] { ++changes; });
        struct Case {
            int index, selected;
        };
        // An index outside the list, 3 or -1 here, selects nothing instead of the nearest entry.
        // The count stays at three on every pass, so filling replaces the old entries.
        for (const Case c : {Case{1, 1}, Case{3, -1}, Case{-1, -1}, Case{2, 2}}) {
            FillComboItemsFixed(combo, texts, 3, c.index);
            QCOMPARE(combo.count(), 3);
            QCOMPARE(combo.currentIndex(), c.selected);
            QVERIFY(!combo.isEditable());
        }
        rtl::TStringList names;
        names.Add("час");
        names.Add("день");
        SelectComboIndexFixed(combo, names, 1);
        QCOMPARE(combo.currentText(), QStringLiteral("день"));
        // The list has two entries, so 5 clears the selection; the valid index after it has to
        // work again.
        SelectComboIndex(combo, 5);
        QCOMPARE(combo.currentIndex(), -1);
        SelectComboIndex(combo, 0);
        QCOMPARE(combo.currentIndex(), 0);
        QCOMPARE(changes, 0);  // set-up is not the user's choice
    }
};

// The test class with Q_OBJECT is defined in this file, which is why its moc output is included
// last.
RS_WINDOW_TEST(UicommonWidgetsTest);

#include "UicommonWidgetsTest.moc"
