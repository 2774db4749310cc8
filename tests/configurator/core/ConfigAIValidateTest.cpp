// The analog input page's check before a save or write: each finding at its
// cell, in the order the channels and their settings are examined.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/cp1251.h"
#include "configurator/core/Configaigrid.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "support/ScriptedPrompt.h"

using namespace Configurator;
using testsupport::ConfigBuilder;
using testsupport::TScriptedPrompt;

namespace {

// Stands in for the grid's editor: it records each focused cell and the last selection, and
// supplies the editor's text. Selection starts at -2, which no real selection has, so a start of 0
// or more proves that a selection was made.
class TCheckFocus final : public TEditorFocus {
public:
    void FocusCell(int col, int row) override { Cells.push_back({col, row}); }
    std::u16string EditorText() override { return Text; }
    void SelectEditorText(int start, int length) override { Selection = {start, length}; }

    std::u16string Text;
    std::vector<std::pair<int, int>> Cells;
    std::pair<int, int> Selection{-2, -2};
};

// Holds a configuration with its focus and prompt stubs, and runs the check over them. Tests
// switch on only the channels they need and spoil one setting at a time. Boxes, cells and error
// calls add up over repeated checks, so a test that expects one report usually takes a fresh page.
struct CheckPage {
    explicit CheckPage(std::uint32_t firmware = RegVersion(2, 1, 160), unsigned channels = 4) {
        ConfigBuilder builder(firmware);
        builder.AI(channels);
        builder.Device().Signals({0, 1, 6, 7, 8, 9, 13, 14, 16, 17, 18}).Masks(0x0F, 0x1FFF, 0x07, 0x1F, 0x7F, 0x0F);
        Config = builder.Make();
        Config->Info.MaxExpressionLength = 255;
        // Every channel starts switched off.
        for (unsigned c = 0; c < channels; ++c) Config->AI[c].Signal = 0;
    }
    // Stores the position of the type in the channel's list. A type that the channel lacks is
    // reported here, though the test carries on. The reference returned lets the test change
    // further settings in place.
    TRegAIConfig& On(std::uint8_t type, unsigned c = 0, std::uint8_t function = 0) {
        const int i = Config->Info.IndexOfAIChannelSignalType(c, type);
        EXPECT_GE(i, 0) << int(type);
        TRegAIConfig& ai = Config->AI[c];
        ai.Signal = static_cast<std::uint8_t>(i);
        ai.Function = function;
        return ai;
    }
    // A math channel with a valid expression and that source.
    TRegAIConfig& Math(unsigned c, TRegChannelRef source, std::uint8_t function = 4) {
        // The expression is valid so that the check gets past it and reaches the source reference.
        TRegAIConfig& ai = On(8, c, function);
        ai.Expression = "a1 * 2";
        ai.FunctionChannel = source;
        return ai;
    }
    bool Check() {
        // The callback only counts. One call is expected for an error box and also for a question
        // that is not answered with Yes.
        return ValidateAIChannels(*Config, Focus, Prompt, [this] { ++Errors; });
    }
    std::string Name(unsigned c) const { return Config->Info.AIChannels[c].Name; }
    // The one box shown and the cell focused for it (data rows).
    void ExpectReport(const std::string& kind, const std::string& text, int col, int row) {
        ASSERT_EQ(Prompt.Shown.size(), 1u);
        EXPECT_EQ(Prompt.Shown[0].first, kind);
        EXPECT_EQ(Prompt.Shown[0].second, text);
        ASSERT_FALSE(Focus.Cells.empty());
        EXPECT_EQ(Focus.Cells.back(), (std::pair<int, int>{col, row}));
        EXPECT_EQ(Errors, 1);
    }

    std::unique_ptr<TRegConfig> Config;
    TCheckFocus Focus;
    TScriptedPrompt Prompt;
    int Errors = 0;
};

// The value is raw divided by ten to the power of decimals: raw 600 with one decimal is 60.0.
fixed::TFloatPrecEx<int> Hysteresis(int raw, int decimals) {
    return fixed::TFloatPrecEx<int>(raw, decimals, 0, 3, -9999999, 9999999);
}

}  // namespace

TEST(ConfigAIValidate, AllGoodAndSwitchedOffChannelsPass) {
    CheckPage page;
    TRegAIConfig& off = page.Config->AI[1];
    // Equal limits fail on a channel in use, as the next test shows, so passing here means that a
    // channel switched off is skipped.
    off.RangeLow = off.RangeHigh;
    off.ScaleLow = off.ScaleHigh;
    page.On(1, 0, 1);
    page.On(6, 2);
    EXPECT_TRUE(page.Check());
    EXPECT_TRUE(page.Prompt.Shown.empty());
    EXPECT_TRUE(page.Focus.Cells.empty());
    EXPECT_EQ(page.Errors, 0);
}

TEST(ConfigAIValidate, RangeThenScaleLimits) {
    CheckPage page;
    TRegAIConfig& ai = page.On(1, 1, 1);
    ai.RangeLow = TRegValue7{50, 1};
    ai.RangeHigh = TRegValue7{500, 2};  // 5.00 against 5.0: equal
    // The scale is wrong too, but only the range is reported: it is examined earlier, and the
    // first error ends the check.
    ai.ScaleLow = ai.ScaleHigh;
    EXPECT_FALSE(page.Check());
    page.ExpectReport("error",
                      "Ошибка (канал " + page.Name(1) +
                          "). Верхнее и нижнее значение предела измерений (НП и ВП) совпадают.",
                      aicRange, 4 + 1);

    CheckPage scale;
    TRegAIConfig& s = scale.On(1, 0, 1);
    // 10 and 10.0 have different raw numbers, 10 and 100, yet count as equal. The limits are
    // compared by value and not by their stored digits.
    s.ScaleLow = TRegValue7{10, 0};
    s.ScaleHigh = TRegValue7{100, 1};
    EXPECT_FALSE(scale.Check());
    scale.ExpectReport("error",
                       "Ошибка (канал " + scale.Name(0) + "). Верхнее и нижнее значение масштаба (НПИ и ВПИ) совпадают.",
                       aicScale, 1);
}

TEST(ConfigAIValidate, ExpressionErrorSelectsItsToken) {
    CheckPage page;
    TRegAIConfig& ai = page.On(1, 2, 4);
    // The setting holds the expression in cp1251 while the editor holds UTF-16, so the same text
    // is supplied in both forms.
    ai.Expression = utf8_to_cp1251("1 + нечто");
    page.Focus.Text = u"1 + нечто";
    TRegInfo::TRegExprCheckResult result;
    // Confirms that the expression fails by itself, so the failed check below has a known cause.
    ASSERT_FALSE(ai.CheckExpression(result));
    EXPECT_FALSE(page.Check());
    ASSERT_EQ(page.Prompt.Shown.size(), 1u);
    // Only the start of the message is compared; the rest is the wording of the expression
    // checker.
    EXPECT_EQ(page.Prompt.Shown[0].second.rfind("Канал " + page.Name(2) + "\n", 0), 0u) << page.Prompt.Shown[0].second;
    EXPECT_EQ(page.Focus.Cells.back(), (std::pair<int, int>{aicRange, 8 + 2}));
    EXPECT_GE(page.Focus.Selection.first, 0);
    EXPECT_GT(page.Focus.Selection.second, 0);
}

TEST(ConfigAIValidate, ColdJunctionChannelMustMeasureTemperature) {
    CheckPage page;
    // The case depends on this bit of the device's mask. If the built device lacked it, the test
    // would stop here and not fail later for an unclear reason.
    ASSERT_TRUE(page.Config->Info.ColdJunctionMask & 0x04);
    TRegAIConfig& tc = page.On(6, 0);
    // A mode that names a channel is 2 plus its index, so 5 means channel 3.
    tc.CJMode = 2 + 3;
    // Channel 3 is valid in itself but does not measure temperature. The report goes to channel 0,
    // which refers to it.
    page.On(1, 3, 1);
    EXPECT_FALSE(page.Check());
    page.ExpectReport("error",
                      "Ошибка. Канал " + page.Name(0) + ": Канал измерения Тхс (" + page.Name(3) +
                          ") должен быть\nсконфигурирован на измерение ТС или ТП",
                      aicValue, 0);

    CheckPage good;
    good.On(6, 0).CJMode = 2 + 3;
    // The same reference passes once channel 3 is on a temperature sensor.
    good.On(7, 3);
    EXPECT_TRUE(good.Check());
}

TEST(ConfigAIValidate, FlowBlockErrorAtTheParametersButton) {
    CheckPage page;
    TRegAIConfig& ai = page.On(9, 1);
    ai.FlowParams.OrificeDiameter = 0.5f;  // wider than the pipe
    std::string reason;
    // Takes the expected wording from the block's own validation, so the test does not repeat the
    // text. The assertion below stops the test if nothing was thrown.
    try {
        ai.FlowParams.Validate();
    } catch (const std::exception& e) {
        reason = e.what();
    }
    ASSERT_FALSE(reason.empty());
    EXPECT_FALSE(page.Check());
    page.ExpectReport("error", "Ошибка. Канал " + page.Name(1) + ": " + reason, aicSignal, 4 + 1);
}

TEST(ConfigAIValidate, PulseWeightBeforeTheSetPoints) {
    CheckPage page;
    TRegAIConfig& ai = page.On(14, 0);
    ai.PulseWeight.Value = 0;
    // A second fault on the same channel: an active range event of zero width. Only the pulse
    // weight may be reported, which fixes the order of the two checks.
    ai.Events[0].Type = aietInRange;
    ai.Events[0].LogMode = 1;
    ai.Events[0].Hysteresis = Hysteresis(0, 1);
    EXPECT_FALSE(page.Check());
    page.ExpectReport("error",
                      "Ошибка. Канал " + page.Name(0) + ": Параметр \"Вес импульса\" должен быть больше 0,000001",
                      aicValue, 3);
}

TEST(ConfigAIValidate, UpperScaleOfCountingInputsIsNotZero) {
    for (const std::uint8_t type : {13, 14, 16, 17, 18}) {
        CheckPage page;
        TRegAIConfig& ai = page.On(type, 2, 1);
        // -1.0 and 0.0 differ, so the test for equal scale limits does not fire and only the zero
        // upper limit is left to find.
        ai.ScaleLow = TRegValue7{-10, 1};
        ai.ScaleHigh = TRegValue7{0, 1};
        EXPECT_FALSE(page.Check()) << int(type);
        page.ExpectReport("error", "Ошибка. Канал " + page.Name(2) + ": Параметр \"ВПИ\" не должен быть равен нулю",
                          aicScale, 8 + 1);
        // Without a function the scale is not used.
        CheckPage plain;
        TRegAIConfig& p = plain.On(type, 2, 0);
        p.ScaleLow = TRegValue7{-10, 1};
        p.ScaleHigh = TRegValue7{0, 1};
        EXPECT_TRUE(plain.Check()) << int(type);
    }
    // A current input may scale to zero.
    CheckPage current;
    TRegAIConfig& c = current.On(1, 0, 1);
    c.ScaleLow = TRegValue7{-10, 1};
    c.ScaleHigh = TRegValue7{0, 1};
    EXPECT_TRUE(current.Check());
}

TEST(ConfigAIValidate, RateEventsNeedATimeWithinTheDeviceLimits) {
    struct Case {
        std::uint32_t firmware;
        int raw;  // tenths of a second
        bool passes;
    };
    // Both ends of the limits are tried. Zero is refused and 0.1 s is accepted; the longest time
    // is 60.0 s at 2.1.130 and 120.0 s at 2.1.131.
    const Case cases[] = {
        {RegVersion(2, 1, 130), 0, false},    {RegVersion(2, 1, 130), 1, true},
        {RegVersion(2, 1, 130), 600, true},   {RegVersion(2, 1, 130), 601, false},
        {RegVersion(2, 1, 131), 1200, true},  {RegVersion(2, 1, 131), 1201, false},
    };
    for (const Case& c : cases) {
        // Names the failing case, since a failure inside ExpectReport would show only the line of
        // the helper.
        SCOPED_TRACE(testing::Message() << std::hex << c.firmware << std::dec << " " << c.raw);
        CheckPage page(c.firmware);
        TRegAIConfig& ai = page.On(1, 1, 1);
        TRegAIEvent& e = ai.Events[2];
        e.Type = aietRateUp;
        e.LogMode = 1;
        e.Hysteresis = Hysteresis(c.raw, 1);
        EXPECT_EQ(page.Check(), c.passes);
        // A passing case shows no box, which ExpectReport would count as a failure.
        if (c.passes) continue;
        const TRegInfo& info = page.Config->Info;
        page.ExpectReport("error",
                          "Канал " + page.Name(1) + ": для правильной работы уставки №3 (" + AIEventTypeText(aietRateUp) +
                              ")\nтребуется ввести в поле \"гистерезис\" время,\nза которое нужно проводить анализ "
                              "скорости (значение от " +
                              info.TimeStepsToText(1) + " до " +
                              info.TimeStepsToText(static_cast<std::int32_t>(info.GetAIEventDelayMax())) + " сек).",
                          aicHysteresis, 4 + 2);
    }
    // An inactive rate event is not looked at.
    CheckPage idle;
    TRegAIEvent& e = idle.On(1, 0, 1).Events[0];
    e.Type = aietRateDown;
    e.LogMode = 0;
    e.Hysteresis = Hysteresis(0, 1);
    EXPECT_TRUE(idle.Check());
}

TEST(ConfigAIValidate, RangeEventsNeedAWidth) {
    CheckPage page;
    TRegAIEvent& e = page.On(1, 3, 1).Events[1];
    e.Type = aietOutOfRange;
    // Log mode 2 makes an event active just as mode 1 does in the rate test.
    e.LogMode = 2;
    e.Hysteresis = Hysteresis(0, 1);
    EXPECT_FALSE(page.Check());
    // Events[1] is set point 2 to the user, and its row is the second of channel 3: 12 + 1 = 13.
    page.ExpectReport("error",
                      "Канал " + page.Name(3) + ": для правильной работы уставки №2 (" + AIEventTypeText(aietOutOfRange) +
                          ")\nтребуется ввести в поле \"гистерезис\" значение диапазона\nработы уставки (не нулевое "
                          "значение).",
                      aicHysteresis, 12 + 1);
}

TEST(ConfigAIValidate, MathSourceWarnings) {
    const std::string tail = "\nПрактического смысла такой выбор не имеет.\nПродолжить?";
    {
        // "нет" with the user function passes without a word; otherwise a warning.
        CheckPage page;
        page.Math(0, {ckNone, 0});
        EXPECT_TRUE(page.Check());
        EXPECT_TRUE(page.Prompt.Shown.empty());
        // The same page is used again. That works because the first check showed no box, so
        // ExpectReport still finds exactly one.
        page.Config->AI[0].Function = 1;
        page.Prompt.Answers = {TPromptAnswer::No};
        EXPECT_FALSE(page.Check());
        page.ExpectReport("question",
                          "Предупреждение. Канал " + page.Name(0) +
                              ": Параметр \"Канал\" выбран \"нет\" и передаточная функция не \"пользовательская\"." +
                              tail,
                          aicValue, 0);
    }
    {
        // Yes to the self-reference goes on to the channels after it.
        CheckPage page;
        page.Math(1, {ckAI, 1});
        TRegAIConfig& next = page.On(1, 2, 1);
        // A fault planted on the following channel. The second box can appear only if the check
        // went on after the Yes.
        next.ScaleLow = next.ScaleHigh;
        page.Prompt.Answers = {TPromptAnswer::Yes};
        EXPECT_FALSE(page.Check());
        ASSERT_EQ(page.Prompt.Shown.size(), 2u);
        EXPECT_EQ(page.Prompt.Shown[0].second,
                  "Предупреждение. Канал " + page.Name(1) + ": Параметр \"Канал\" ссылается сам на себя." + tail);
        EXPECT_EQ(page.Prompt.Shown[1].first, "error");
        EXPECT_EQ(page.Focus.Cells.back(), (std::pair<int, int>{aicScale, 8 + 1}));
    }
    // No and Cancel must act alike: both end the check at the warning, so the fault planted on
    // channel 2 stays unreported.
    for (const TPromptAnswer answer : {TPromptAnswer::No, TPromptAnswer::Cancel}) {
        CheckPage page;
        page.Math(1, {ckAI, 3});  // channel 3 is off
        TRegAIConfig& next = page.On(1, 2, 1);
        next.ScaleLow = next.ScaleHigh;
        page.Prompt.Answers = {answer};
        EXPECT_FALSE(page.Check());
        page.ExpectReport("question",
                          "Предупреждение. Канал " + page.Name(1) + ": Параметр \"Канал\" ссылается на канал " +
                              page.Name(3) + ", который выключен." + tail,
                          aicValue, 4);
    }
    {
        // Yes to both warnings of a channel: on to the next one, which passes.
        CheckPage page;
        // Each channel raises one warning: channel 0 refers to itself, channel 1 to channel 3,
        // which is off. No answers are scripted, so the case relies on the prompt going on by
        // itself.
        page.Math(0, {ckAI, 0});
        page.Math(1, {ckAI, 3});
        EXPECT_TRUE(page.Check());
        EXPECT_EQ(page.Prompt.Shown.size(), 2u);
    }
}

TEST(ConfigAIValidate, MathSourcesTheDeviceCannotUseAreNamed) {
    CheckPage page;
    page.Math(1, {ckDI, 0});
    EXPECT_FALSE(page.Check());
    ASSERT_EQ(page.Prompt.Shown.size(), 1u);
    // An error and not a question: the user cannot choose to go on with such a source.
    EXPECT_EQ(page.Prompt.Shown[0].first, "error");
    EXPECT_NE(page.Prompt.Shown[0].second.find("Канал " + page.Name(1) + ": Параметр \"Канал\""), std::string::npos);
    EXPECT_EQ(page.Focus.Cells.back(), (std::pair<int, int>{aicValue, 4}));

    CheckPage beyond;
    // References count from 0 and messages from 1, so index 9 on a page of four channels is shown
    // as №10.
    beyond.Math(0, {ckAI, 9});
    EXPECT_FALSE(beyond.Check());
    ASSERT_EQ(beyond.Prompt.Shown.size(), 1u);
    EXPECT_EQ(beyond.Prompt.Shown[0].first, "error");
    EXPECT_NE(beyond.Prompt.Shown[0].second.find("№10"), std::string::npos) << beyond.Prompt.Shown[0].second;

    // Before the recorders took a math source, the reference is not looked at.
    CheckPage old(RegVersion(2, 1, 120));
    // The same kind of reference that fails above passes with this firmware.
    old.Math(0, {ckDI, 0});
    EXPECT_TRUE(old.Check());
}

TEST(ConfigAIValidate, TheFirstFailingChannelEndsTheCheck) {
    CheckPage page;
    // Channels 1 and 3 have the same fault, with a good channel between them that is switched off.
    for (unsigned c : {1u, 3u}) {
        TRegAIConfig& ai = page.On(1, c, 1);
        ai.RangeLow = ai.RangeHigh;
    }
    EXPECT_FALSE(page.Check());
    EXPECT_EQ(page.Prompt.Shown.size(), 1u);
    // Compares the whole list, so a second focus move to channel 3 would fail the test as well.
    EXPECT_EQ(page.Focus.Cells, (std::vector<std::pair<int, int>>{{aicRange, 4 + 1}}));
}
