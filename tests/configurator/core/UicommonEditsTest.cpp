// Edit set-up from fixed-point values, cell texts, and the reports that send
// the user to a grid cell.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "configurator/core/Uicommon.h"
#include "platform/StringList.h"
#include "platform/Text.h"
#include "support/ConfigBuilder.h"

using testsupport::ConfigBuilder;

namespace {

// One set-up together with the values expected of it; what names the row in a failure message.
struct SetupCase {
    const char* what;
    TNumberEditSetup setup;
    std::string format;
    double min, max, value;
    bool integersOnly;
};

// Stands in for the grid and its cell editor: it hands out a fixed text and records which cell was
// focused and what was selected. With fails set it acts as a grid that cannot take the focus.
class RecordingFocus final : public TEditorFocus {
public:
    explicit RecordingFocus(std::u16string text, bool fails = false) : FText(std::move(text)), FFails(fails) {}
    void FocusCell(int col, int row) override {
        // Thrown before Focused is set, so a failed attempt leaves no trace in the record.
        if (FFails) throw std::runtime_error("hidden grid");
        Focused = {col, row};
    }
    std::u16string EditorText() override { return FText; }
    void SelectEditorText(int start, int length) override { Selections.push_back({start, length}); }

    std::vector<int> Focused;
    std::vector<std::vector<int>> Selections;

private:
    std::u16string FText;
    bool FFails;
};

// ReportError has a list of its own and the other calls share Plain, so a test can prove that a
// report went through ReportError and nothing else.
class RecordingPrompt final : public TPrompt {
public:
    void ShowError(const std::string& text) override { Plain.push_back(text); }
    void ShowInformation(const std::string& text) override { Plain.push_back(text); }
    TPromptAnswer AskYesNoCancel(const std::string& text) override {
        Plain.push_back(text);
        return TPromptAnswer::No;
    }
    void ShowException(const std::exception& error) override { Plain.push_back(error.what()); }
    void ReportError(const std::string& text, bool topMost) override {
        Errors.push_back(text);
        TopMost = topMost;
    }
    std::vector<std::string> Plain, Errors;
    // Starts as true, so finding false afterwards shows that the report passed it.
    bool TopMost = true;
};

}  // namespace

TEST(UicommonEdits, NumericSetupFromTheValueType) {
    fixed::TFixedPrec<int, 2, -9999, 9999> money(1250);
    // The second argument is the number of decimals in use: raw -15 with one decimal is -1.5. The
    // raw limits stay the same for every precision, so the widest range is the one at the fewest
    // decimals, 9999999 giving 999999.9.
    fixed::TFloatPrec<int, 1, 6, -9999999, 9999999> scale(-15, 1);
    // With a positive lower limit the smallest value lies at the most decimals instead: raw 1 with
    // six decimals is 0.000001, while the maximum still comes from one decimal.
    fixed::TFloatPrec<int, 1, 6, 1, 9999999> positive(1, 6);
    fixed::TFixedPrec<int, 0, 0, 255> address(17);
    fixed::TFloatPrec<int, 1, 4, -99999, 99999> gain(12345, 4);
    // In the format a 0 is a decimal that is always shown and a # one shown only when needed, so
    // one to six decimals give "0.0#####". Only a type without decimals asks for integers.
    const std::vector<SetupCase> cases = {
        {"fixed 2", SetupNumericEdit(money), "0.00", -99.99, 99.99, 12.5, false},
        {"float 1-6 signed", SetupNumericEdit(scale), "0.0#####", -999999.9, 999999.9, -1.5, false},
        {"float 1-6 positive", SetupNumericEdit(positive), "0.0#####", 0.000001, 999999.9, 0.000001, false},
        {"integer", SetupNumericEdit(address), "0", 0, 255, 17, true},
        {"float 1-4 signed", SetupNumericEdit(gain), "0.0###", -9999.9, 9999.9, 1.2345, false},
    };
    for (const SetupCase& c : cases) {
        EXPECT_TRUE(c.setup.CheckRange) << c.what;
        EXPECT_EQ(c.setup.DisplayFormat, c.format) << c.what;
        EXPECT_DOUBLE_EQ(c.setup.Min, c.min) << c.what;
        EXPECT_DOUBLE_EQ(c.setup.Max, c.max) << c.what;
        EXPECT_DOUBLE_EQ(c.setup.Value, c.value) << c.what;
        EXPECT_EQ(c.setup.IntegersOnly, c.integersOnly) << c.what;
    }
}

TEST(UicommonEdits, SpinSetupUnscaledTakesTheMostDecimals) {
    fixed::TFixedPrec<int, 2, -9999, 9999> fixedTwo(250);
    fixed::TFloatPrec<int, 1, 6, -9999999, 9999999> floating(5, 1);
    const TNumberEditSetup a = SetupSpinEditUnscaled(fixedTwo);
    // The value uses one decimal now, yet the spin edit gets six, the most its type allows;
    // otherwise finer values could not be entered. The range still follows the fewest decimals,
    // hence -999999.9.
    const TNumberEditSetup b = SetupSpinEditUnscaled(floating);
    EXPECT_EQ(a.Decimals, 2);
    EXPECT_DOUBLE_EQ(a.Max, 99.99);
    EXPECT_DOUBLE_EQ(a.Value, 2.5);
    EXPECT_EQ(b.Decimals, 6);
    EXPECT_DOUBLE_EQ(b.Min, -999999.9);
    EXPECT_DOUBLE_EQ(b.Value, 0.5);
}

TEST(UicommonEdits, StoredNumbersFitTheValueType) {
    struct Case {
        double typed;
        std::int32_t raw;
    };
    // With two decimals 100 would be raw 10000, above the limit, and is cut to 9999 rather than
    // refused. -0.004 is raw -0.4 and rounds to 0.
    const std::vector<Case> cases = {{12.5, 1250}, {100, 9999}, {-100, -9999}, {0, 0}, {-0.004, 0}};
    for (const Case& c : cases) {
        // Starts at 7, so a store that did nothing would not pass for the rows that expect 0.
        fixed::TFixedPrec<int, 2, -9999, 9999> v(7);
        StoreNumericEdit(c.typed, v);
        EXPECT_EQ(v.Value, c.raw) << c.typed;
    }
    fixed::TFloatPrec<int, 1, 6, 1, 9999999> positive(10, 1);
    // A floating type takes the precision the number needs: 0.25 becomes raw 25 with two decimals,
    // although the value had one before.
    StoreNumericEdit(0.25, positive);
    EXPECT_EQ(positive.Value, 25);
    EXPECT_EQ(positive.Precision(), 2);
}

TEST(UicommonEdits, ScaledEditsCountDeviceTimeSteps) {
    auto config = ConfigBuilder(RegVersion(2, 1, 140)).Make();
    // The seconds expected below rest on a step of 0.1 s, so the test stops here if the device has
    // another one.
    ASSERT_EQ(config->Info.TimeStepMs, 100u);
    // The raw value counts steps: 30 steps show as 3 s and the limit of 250 as 25 s. The display
    // format still comes from the type's own decimals, here none.
    fixed::TFixedPrec<int, 0, 0, 250> period(30);
    const TNumberEditSetup numeric = SetupNumericEditScaled(config->Info, period);
    EXPECT_EQ(numeric.DisplayFormat, "0");
    EXPECT_DOUBLE_EQ(numeric.Min, 0);
    EXPECT_DOUBLE_EQ(numeric.Max, 25);
    EXPECT_DOUBLE_EQ(numeric.Value, 3);
    const TNumberEditSetup spin = SetupSpinEdit(config->Info, config->CANRxTimeout);
    // The limit is compared with the type's own minimum times 0.1, so the check holds whatever
    // range the timeout has.
    EXPECT_DOUBLE_EQ(spin.Min, config->CANRxTimeout.Min() * 0.1);
    EXPECT_EQ(spin.Decimals, config->CANRxTimeout.Precision());

    // 12.34 s is 123.4 steps and rounds down to 123.
    StoreNumericEditScaled(config->Info, 12.34, period);
    EXPECT_EQ(period.Value, 123);
    StoreNumericEditScaled(config->Info, 0.05, period);
    EXPECT_EQ(period.Value, 1);  // half a step rounds away from zero
}

TEST(UicommonEdits, DelayEditSpansOneByteOfTimeSteps) {
    auto config = ConfigBuilder(RegVersion(2, 1, 140)).Make();
    // 42 steps of 0.1 s are 4.2 s, and the largest byte, 255, sets the upper limit of 25.5 s.
    const TNumberEditSetup setup = SetupDelayEdit(*config, 42);
    EXPECT_EQ(setup.DisplayFormat, "0.0");
    EXPECT_FALSE(setup.IntegersOnly);
    EXPECT_DOUBLE_EQ(setup.Min, 0);
    EXPECT_DOUBLE_EQ(setup.Max, 25.5);
    EXPECT_DOUBLE_EQ(setup.Value, 4.2);
    struct Case {
        double seconds;
        std::uint8_t steps;
    };
    // 1.25 s is 12.5 steps and rounds up to 13. 30 s would be 300 steps, which must stop at 255
    // instead of wrapping to 44 in a byte, and a negative time gives 0.
    for (const Case c : {Case{25.5, 255}, Case{0, 0}, Case{1.25, 13}, Case{30, 255}, Case{-1, 0}})
        EXPECT_EQ(StoreDelayEdit(*config, c.seconds), c.steps) << c.seconds;
}

TEST(UicommonEdits, GridEditorTakesTheSetup) {
    fixed::TFixedPrec<int, 2, -9999, 9999> money(1250);
    const rtl::TGridEditor numeric = GridNumberEditor(SetupNumericEdit(money), rtl::TGridEditorKind::Numeric);
    EXPECT_EQ(numeric.Kind, rtl::TGridEditorKind::Numeric);
    EXPECT_EQ(numeric.Format, "0.00");
    EXPECT_DOUBLE_EQ(numeric.Min, -99.99);
    EXPECT_DOUBLE_EQ(numeric.Max, 99.99);
    // The format is written with a point, but the text the user sees has a decimal comma and keeps
    // the trailing zero.
    EXPECT_EQ(rtl::GridNumberText(numeric), "12,50");

    // A spin editor is driven by Decimals and Increment and leaves Format empty, where the numeric
    // one above is driven by its format.
    TNumberEditSetup setup = SetupSpinEditUnscaled(money);
    setup.Increment = 0.5;
    const rtl::TGridEditor spin = GridNumberEditor(setup, rtl::TGridEditorKind::Spin);
    EXPECT_EQ(spin.Decimals, 2);
    EXPECT_DOUBLE_EQ(spin.Increment, 0.5);
    EXPECT_TRUE(spin.Format.empty());

    // The editor has no separate flag for an open range; equal limits stand for it, so Min and Max
    // must come out the same here.
    setup.CheckRange = false;
    const rtl::TGridEditor open = GridNumberEditor(setup, rtl::TGridEditorKind::Spin);
    EXPECT_EQ(open.Min, open.Max);  // no range
}

TEST(UicommonTexts, NamesClampsAndFormats) {
    EXPECT_EQ(NameWithComment("АВ1", ""), "АВ1");
    EXPECT_EQ(NameWithComment("АВ1", "печь"), "АВ1 (печь)");
    struct Case {
        double x, high, low, result;
    };
    // The upper limit comes before the lower one in the arguments. If the two are crossed, as in
    // the last row with high 0 and low 10, the upper one wins and 5 becomes 0.
    for (const Case c : {Case{5, 10, 0, 5}, Case{11, 10, 0, 10}, Case{-1, 10, 0, 0}, Case{5, 0, 10, 0}})
        EXPECT_EQ(ClampDouble(c.x, c.high, c.low), c.result) << c.x;
    // The number of decimals is held between 0 and 8: -1 gives no decimal part and 12 gives eight
    // places.
    EXPECT_EQ(FixedDisplayFormat(-1), "0");
    EXPECT_EQ(FixedDisplayFormat(3), "0.000");
    EXPECT_EQ(FixedDisplayFormat(12), "0.00000000");
}

TEST(UicommonTexts, EnumCellsOutsideTheirListShowTheIndexOnRed) {
    const char* const texts[] = {"выкл.", "вкл."};
    rtl::TStringList list;
    list.Add("выкл.");
    list.Add("вкл.");
    struct Case {
        int index;
        std::string text;
        bool red;
    };
    // The rows lie on both sides of each end of the two-item list. An index outside it must not be
    // used to read the texts; it is shown in braces so the stored value stays visible.
    for (const Case& c : {Case{-1, "{-1}", true}, Case{0, "выкл.", false}, Case{1, "вкл.", false}, Case{2, "{2}", true}}) {
        rtl::TGridCellLook fromArray, fromList;
        // The array form needs its length passed in, while the list form knows its own. Both must
        // give the same text and colour.
        SetEnumCellText(fromArray, c.index, texts, 2);
        SetEnumCellText(fromList, c.index, list);
        for (const auto& look : {fromArray, fromList}) {
            EXPECT_EQ(look.Text, c.text);
            EXPECT_EQ(look.Background == rtl::TGridBackground::Red, c.red) << c.index;
        }
    }
    rtl::TGridCellLook look;
    // A background set beforehand shows that a valid text leaves the colour alone, while a text
    // marked as bad overrides it with red.
    look.Background = rtl::TGridBackground::ButtonFace;
    SetCellText(look, "12", false);
    EXPECT_EQ(look.Text, "12");
    EXPECT_EQ(look.Background, rtl::TGridBackground::ButtonFace);
    SetCellText(look, "1000", true);
    EXPECT_EQ(look.Background, rtl::TGridBackground::Red);
}

TEST(UicommonReports, CellErrorFocusesSelectsAndReports) {
    RecordingFocus focus(u"12,5");
    RecordingPrompt prompt;
    ReportCellError(focus, prompt, 3, 7, "Значение вне диапазона");
    EXPECT_EQ(focus.Focused, (std::vector<int>{3, 7}));
    // A start of -1 with length 0 is passed on for a plain cell error, whatever the editor's text
    // is.
    EXPECT_EQ(focus.Selections, (std::vector<std::vector<int>>{{-1, 0}}));
    EXPECT_EQ(prompt.Errors, (std::vector<std::string>{"Значение вне диапазона"}));
    EXPECT_FALSE(prompt.TopMost);
    EXPECT_TRUE(prompt.Plain.empty());

    RecordingFocus hidden(u"", true);
    RecordingPrompt second;
    // The focus call throws here. The exception must stay inside the report, the selection is
    // skipped, and the message is still shown, or the user would not learn of the error.
    ReportCellError(hidden, second, 0, 0, "текст");
    EXPECT_TRUE(hidden.Selections.empty());
    EXPECT_EQ(second.Errors.size(), 1u);
}

TEST(UicommonReports, ExpressionErrorSelectsTheTokenAtItsPosition) {
    auto config = ConfigBuilder(RegVersion(2, 1, 140)).AI(2).Make();
    // The unclosed bracket gives a genuine failed check, whose type the cases below reuse for
    // their message. Without an error there would be nothing to report, hence the ASSERT.
    const std::string text = "ai1+(ai2";
    TRegInfo::TRegExprCheckResult result = config->Info.CheckExpression(text, 0);
    ASSERT_NE(result.Type, 0);
    struct Case {
        std::u16string editorText;
        std::int32_t position;
        std::string token;
        std::vector<int> selection;
    };
    // Positions count from 0. The bracket at 4 is selected with its length of 1; position 8 is the
    // end of the eight-character text, where an empty token leaves only the caret. In "ai1"
    // position 5 is pulled back to the end at 3 and the token is not selected.
    const std::vector<Case> cases = {
        {u"ai1+(ai2", 4, "(", {4, 1}},
        {u"ai1+(ai2", 8, "", {8, 0}},
        {u"ai1", 5, "(", {3, 0}},  // beyond the text: nothing selected
    };
    for (const Case& c : cases) {
        // Each case changes its own copy, so position and token do not carry over to the next one.
        TRegInfo::TRegExprCheckResult r = result;
        r.Position = c.position;
        r.Token = c.token;
        RecordingFocus focus(c.editorText);
        RecordingPrompt prompt;
        ReportExprError(focus, prompt, 2, 7, r, "Рег1");
        EXPECT_EQ(focus.Focused, (std::vector<int>{2, 7}));
        // ASSERT, because the element read next would not exist if nothing had been selected.
        ASSERT_EQ(focus.Selections.size(), 1u);
        EXPECT_EQ(focus.Selections[0], c.selection) << c.position;
        ASSERT_EQ(prompt.Errors.size(), 1u);
        // The message names the channel on its first line and then gives the result's own text,
        // converted from UTF-16. It is built from the changed copy, so it matches the position and
        // token of this case.
        EXPECT_EQ(prompt.Errors[0], "Канал Рег1\n" + rtl::Utf16ToUtf8(r.GetText()));
        EXPECT_NE(prompt.Errors[0].find("Ошибка в выражении:"), std::string::npos);
    }
}
