#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "configurator/core/Eventactioncheck.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "support/ScriptedPrompt.h"

using namespace Configurator;
using testsupport::ConfigBuilder;
using testsupport::TScriptedPrompt;

namespace {

struct TRecordingNavigator final : TEventActionNavigator {
    std::vector<std::string> Calls;
    void GoToAction(TSectionKind section, unsigned object, unsigned group, unsigned action) override {
        Calls.push_back("action " + std::to_string(section) + ":" + std::to_string(object) + ":" +
                        std::to_string(group) + ":" + std::to_string(action));
    }
    void GoToOutput(unsigned output) override { Calls.push_back("output " + std::to_string(output)); }
};

// A 2.1 recorder with every kind of action target.
std::unique_ptr<TRegConfig> Plant(std::uint32_t firmware = RegVersion(2, 1, 140)) {
    return ConfigBuilder(firmware)
        .AI(2).DI(1).DO(2).Summators(4).Counters(2).Timers(2).Schedule().Pages(4, 6).Tablo()
        .Make();
}

void SetDOControl(TRegConfig& c, unsigned output, TDOControlType kind) {
    const auto& kinds = c.Info.DOControlTypes;
    const auto it = std::find(kinds.begin(), kinds.end(), kind);
    ASSERT_NE(it, kinds.end());
    c.DO[output].ControlTypeIndex = static_cast<std::uint32_t>(it - kinds.begin());
}

std::string Expected1834(const std::string& name, unsigned setpoint, const std::string& text, unsigned action) {
    return name + ": уставка №" + std::to_string(setpoint) + " (" + text + "), действие №" + std::to_string(action) +
           ": выбрано недопустимое значение\r\nПерейти к настройке уставки?";
}

}  // namespace

TEST(EventActionCheck, ResultsOfOneSlot) {
    auto c = Plant();
    struct Case {
        TRegJob job;
        TPromptAnswer answer;
        int result;
        const char* box;  // kind of the box shown; "" none
    };
    const Case cases[] = {
        {MakeJob(jtNone, 9), TPromptAnswer::Yes, earOk, ""},
        {MakeJob(jtEvent, 200), TPromptAnswer::Yes, earOk, ""},
        {MakeJob(jtSetpointsOn, 77), TPromptAnswer::Yes, earOk, ""},
        {MakeJob(jtAlarm, 1), TPromptAnswer::Yes, earOk, ""},
        {MakeJob(jtAlarm, 2), TPromptAnswer::Yes, earOutOfRange, "error-okcancel"},
        {MakeJob(jtSMOn, 3), TPromptAnswer::Yes, earOk, ""},
        {MakeJob(jtSMOn, 4), TPromptAnswer::Yes, earOutOfRange, "error-okcancel"},
        {MakeJob(jtSMOn, 4), TPromptAnswer::Cancel, earStop, "error-okcancel"},
        {MakeJob(jtCTMinus, 2), TPromptAnswer::No, earStop, "error-okcancel"},
        {MakeJob(jtTMROff, 1), TPromptAnswer::Yes, earOk, ""},
        {MakeJob(jtTTLZero, 0), TPromptAnswer::Yes, earOutOfRange, "error-okcancel"},  // no totalisers
        {MakeJob(jtDOOn, 2), TPromptAnswer::Yes, earOutOfRange, "error-okcancel"},
        {MakeJob(jtDOOn, 1), TPromptAnswer::Yes, earOk, ""},  // output on set-points
        {MakeJob(40, 0), TPromptAnswer::Yes, earInvalidType, "error"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(JobType(k.job)) << " target " << int(JobIndex(k.job)));
        TScriptedPrompt prompt;
        prompt.Answers = {k.answer};
        TRecordingNavigator nav;
        const TEventActionSlot slot{k.job, 1, "В", 0, "AI1"};
        EXPECT_EQ(CheckEventAction(*c, slot, prompt, nav), k.result);
        if (*k.box) {
            ASSERT_EQ(prompt.Shown.size(), 1u);
            EXPECT_EQ(prompt.Shown[0].first, k.box);
        } else {
            EXPECT_TRUE(prompt.Shown.empty());
        }
        EXPECT_TRUE(nav.Calls.empty());
    }
}

TEST(EventActionCheck, InvalidTypeIsPrintedAsASignedByteWithItsTarget) {
    auto c = Plant();
    for (const auto& [job, tail] : {std::pair{MakeJob(200, 3), std::string("-56(3)")},
                                    std::pair{MakeJob(40, 0), std::string("40(0)")},
                                    std::pair{MakeJob(31, 255), std::string("31(255)")}}) {
        TScriptedPrompt prompt;
        TRecordingNavigator nav;
        EXPECT_EQ(CheckEventAction(*c, {job, 0, "Н", 2, "AI2"}, prompt, nav), earInvalidType);
        ASSERT_EQ(prompt.Shown.size(), 1u);
        EXPECT_EQ(prompt.Shown[0].second,
                  "Канал AI2: уставка №3 (Н), действие №1: выбрано недопустимое значение " + tail);
    }
}

TEST(EventActionCheck, ShowPageTargetsFollowTheTabloPageLink) {
    struct Case {
        std::uint32_t firmware;
        unsigned lastValid;
    };
    for (const Case& k : {Case{RegVersion(2, 1, 112), 6}, Case{RegVersion(2, 1, 111), 3}}) {
        auto c = Plant(k.firmware);
        ASSERT_EQ(c->Info.DisplayPageCount, 4u);
        for (unsigned target = 0; target <= 7; ++target) {
            TScriptedPrompt prompt;
            prompt.Answers = {TPromptAnswer::Cancel};
            TRecordingNavigator nav;
            EXPECT_EQ(CheckEventAction(*c, {MakeJob(jtPage, std::uint8_t(target)), 0, "В", 0, "x"}, prompt, nav),
                      target <= k.lastValid ? earOk : earStop)
                << "firmware " << k.firmware << " target " << target;
        }
    }
}

TEST(EventActionCheck, SummatorBeyondTheDeviceSendsToTheCellOnOkOnly) {
    auto c = Plant();
    c->AI[1].Events[2].Jobs[1] = MakeJob(jtSMOn, 5);
    const std::string channel = c->Info.AIChannels[1].Name;
    const std::string setpoint = AIEventTypeText(c->AI[1].Events[2].Type);
    {
        TScriptedPrompt prompt;
        prompt.Answers = {TPromptAnswer::Yes};
        TRecordingNavigator nav;
        EXPECT_FALSE(CheckAllEventActions(*c, prompt, nav));
        ASSERT_EQ(prompt.Shown.size(), 1u);
        EXPECT_EQ(prompt.Shown[0].second, Expected1834("Канал " + channel, 3, setpoint, 2));
        EXPECT_EQ(nav.Calls, (std::vector<std::string>{"action 3:1:2:1"}));
    }
    {
        TScriptedPrompt prompt;
        prompt.Answers = {TPromptAnswer::Cancel};
        TRecordingNavigator nav;
        EXPECT_FALSE(CheckAllEventActions(*c, prompt, nav));
        EXPECT_TRUE(nav.Calls.empty());
    }
}

TEST(EventActionCheck, RelayOnAnExpressionOutputWarnsAndNoGoesOn) {
    auto c = Plant();
    SetDOControl(*c, 1, doctMath);
    c->AI[0].Events[0].Jobs[0] = MakeJob(jtDOOn, 1);
    c->DI[0].Events[1].Jobs[1] = MakeJob(jtDOActivate, 1);
    const std::string output = c->Info.DOChannels[1].Name;
    TScriptedPrompt prompt;
    prompt.Answers = {TPromptAnswer::No, TPromptAnswer::Yes};
    TRecordingNavigator nav;
    EXPECT_FALSE(CheckAllEventActions(*c, prompt, nav));
    ASSERT_EQ(prompt.Shown.size(), 2u);
    const std::string tail = "необходимо установить в канале " + output +
                             " параметр \"Управление\" равным \"уставки\".\nПерейти к настройке канала " + output + "?";
    EXPECT_EQ(prompt.Shown[0].second, "Канал " + c->Info.AIChannels[0].Name + ": для правильной работы уставки №1 (" +
                                          AIEventTypeText(c->AI[0].Events[0].Type) + "), действие №1\n" + tail);
    // The discrete input's second event, second action.
    EXPECT_TRUE(prompt.Shown[1].second.starts_with("Канал " + c->Info.DIChannels[0].Name +
                                                   ": для правильной работы уставки №2 ("))
        << prompt.Shown[1].second;
    EXPECT_TRUE(prompt.Shown[1].second.ends_with("действие №2\n" + tail)) << prompt.Shown[1].second;
    EXPECT_EQ(nav.Calls, (std::vector<std::string>{"output 1"}));

    TScriptedPrompt cancel;
    cancel.Answers = {TPromptAnswer::Cancel};
    TRecordingNavigator none;
    EXPECT_FALSE(CheckAllEventActions(*c, cancel, none));
    EXPECT_TRUE(none.Calls.empty());
}

TEST(EventActionCheck, ScheduleAndTimerSlotsNameThemselvesTheirWay) {
    auto c = Plant();
    SetDOControl(*c, 0, doctManual);
    c->Schedule[2].Jobs[1] = MakeJob(jtDOOff, 0);
    c->TMR[1].Jobs[3] = MakeJob(jtTMROn, 2);
    TScriptedPrompt prompt;
    prompt.Answers = {TPromptAnswer::Yes};
    TRecordingNavigator nav;
    EXPECT_FALSE(CheckAllEventActions(*c, prompt, nav));
    // The walk meets the timer first; its only set-point is "0".
    ASSERT_EQ(prompt.Shown.size(), 1u);
    EXPECT_EQ(prompt.Shown[0].second, Expected1834("Канал " + c->Info.TimerNames[1], 1, "0", 4));
    EXPECT_EQ(nav.Calls, (std::vector<std::string>{"action 12:1:0:3"}));

    c->TMR[1].Jobs[3] = 0;
    TScriptedPrompt second;
    second.Answers = {TPromptAnswer::Yes};
    TRecordingNavigator nav2;
    EXPECT_FALSE(CheckAllEventActions(*c, second, nav2));
    ASSERT_EQ(second.Shown.size(), 1u);
    const std::string output = c->Info.DOChannels[0].Name;
    EXPECT_EQ(second.Shown[0].second, "Расписание №3: для правильной работы действия №2\nнеобходимо установить в канале " +
                                          output + " параметр \"Управление\" равным \"уставки\".\n"
                                                   "Перейти к настройке канала " + output + "?");
    EXPECT_EQ(nav2.Calls, (std::vector<std::string>{"output 0"}));
}

TEST(EventActionCheck, TargetsAreCheckedOnEveryFirmwareButTheControlWarningKeepsItsGate) {
    // 2.2.2 has no configurable outputs: the control warning cannot apply,
    // but a job naming a missing counter must still be caught.
    auto c = ConfigBuilder(RegVersion(2, 2, 2)).AI(2).DO(1).Counters(1).Pages(2, 4).Make();
    ASSERT_FALSE(c->Info.HasPowerSupplyChannels());
    c->AI[0].Events[1].Jobs[0] = MakeJob(jtCTPlus, 3);
    TScriptedPrompt prompt;
    prompt.Answers = {TPromptAnswer::Yes};
    TRecordingNavigator nav;
    EXPECT_FALSE(CheckAllEventActions(*c, prompt, nav));
    ASSERT_EQ(prompt.Shown.size(), 1u);
    EXPECT_EQ(prompt.Shown[0].first, "error-okcancel");
    EXPECT_EQ(nav.Calls, (std::vector<std::string>{"action 3:0:1:0"}));

    c->AI[0].Events[1].Jobs[0] = MakeJob(jtDOOn, 0);
    TScriptedPrompt quiet;
    TRecordingNavigator none;
    EXPECT_TRUE(CheckAllEventActions(*c, quiet, none));
    EXPECT_TRUE(quiet.Shown.empty());
}

TEST(EventActionCheck, CleanConfigurationPassesAndInvalidTypeSendsToItsCell) {
    auto c = Plant();
    TScriptedPrompt prompt;
    TRecordingNavigator nav;
    EXPECT_TRUE(CheckAllEventActions(*c, prompt, nav));
    EXPECT_TRUE(prompt.Shown.empty());

    c->SM[3].Events[1].Jobs[0] = MakeJob(40, 1);
    EXPECT_FALSE(CheckAllEventActions(*c, prompt, nav));
    ASSERT_EQ(prompt.Shown.size(), 1u);
    EXPECT_EQ(prompt.Shown[0].first, "error");
    EXPECT_EQ(nav.Calls, (std::vector<std::string>{"action 9:3:1:0"}));
}
