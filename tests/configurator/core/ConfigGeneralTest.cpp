/*
 * Tests the logic behind the general settings page without its form. GeneralSettingsView turns a
 * config into what the page shows, ApplyGeneralSettings writes an entry back, and
 * ValidateGeneralSettings may ask about a zero CAN transmit period before the page is left. The
 * config keeps CAN periods as whole device time steps while the view and the entry use seconds, so
 * the tests check the conversion both ways. Prompts are answered from a script.
 */
#include <gtest/gtest.h>

#include "configurator/core/Configgeneral.h"
#include "support/ConfigBuilder.h"
#include "support/ScriptedPrompt.h"

using namespace Configurator;

namespace {

// The option bit that enables the CAN settings. Whether they are visible is a separate matter that
// depends on the firmware.
constexpr std::uint32_t GeneralCANOption = 1u << 7;

// The option bit is set only when can is true. The caller owns the config. The channel counts
// matter just to the CAN question, which looks at inputs and outputs.
std::unique_ptr<TRegConfig> GeneralFixture(std::uint32_t firmware, bool can, unsigned ai = 3, unsigned ao = 0) {
    testsupport::ConfigBuilder builder(firmware);
    builder.AI(ai).AO(ao);
    if (can) builder.Device().Options(GeneralCANOption);
    return builder.Make();
}

}  // namespace

TEST(ConfigGeneral, ViewFollowsTheDevice) {
    struct Case {
        std::uint32_t firmware;
        bool can;
        bool tapeScale, canVisible, canEnabled;
        int description;
    };
    // Visible and enabled vary independently: 1.8.0 with the option has CAN enabled but hidden,
    // while 2.1.20 without it has CAN visible but disabled. The description length does not simply
    // grow with the version either: 24 on 1.7.0, 0 on 1.8.0, 23 on 2.1.20.
    const Case cases[] = {
        {RegVersion(1, 6, 0), false, true, false, false, 0},
        {RegVersion(1, 7, 0), false, true, false, false, 24},
        {RegVersion(1, 8, 0), true, true, false, true, 0},
        {RegVersion(2, 1, 20), false, true, true, false, 23},
        {RegVersion(2, 1, 140), true, false, true, true, 23},
    };
    for (const Case& c : cases) {
        auto config = GeneralFixture(c.firmware, c.can);
        const TGeneralSettingsView v = GeneralSettingsView(*config);
        // Adds the firmware in hex to a failure inside the loop, which would otherwise not tell
        // which row broke.
        SCOPED_TRACE(testing::Message() << std::hex << c.firmware);
        EXPECT_EQ(v.TapeScaleVisible, c.tapeScale);
        EXPECT_EQ(v.CANVisible, c.canVisible);
        EXPECT_EQ(v.CANEnabled, c.canEnabled);
        EXPECT_EQ(v.DescriptionLength, c.description);
        EXPECT_EQ(v.TapeScales.size(), 8u);
        EXPECT_EQ(static_cast<int>(v.RecordPeriods.size()), config->Info.CycleCountNamesB.Count());
    }

    // At a 100 ms step the periods run 0.0 to 25.0 s and the time-out from 0.1 s.
    auto config = GeneralFixture(RegVersion(2, 1, 140), true);
    // The seconds below hold for this step only, so the test stops here if the fixture's step
    // differs.
    ASSERT_EQ(config->Info.TimeStepMs, 100u);
    // 15 steps of 100 ms are the 1.5 s expected below; the upper limit of 25.0 s is 250 steps.
    config->CANAITxPeriod.Value = 15;
    const TGeneralSettingsView v = GeneralSettingsView(*config);
    for (const TNumberEditSetup* s : {&v.CANDITxPeriod, &v.CANAITxPeriod, &v.CANRxTimeout}) {
        EXPECT_EQ(s->Decimals, 1);
        EXPECT_DOUBLE_EQ(s->Increment, 0.1);
        EXPECT_DOUBLE_EQ(s->Max, 25.0);
        EXPECT_TRUE(s->CheckRange);
    }
    EXPECT_DOUBLE_EQ(v.CANDITxPeriod.Min, 0.0);
    // The time-out may not be zero, unlike the transmit periods: its lowest value is one step.
    EXPECT_DOUBLE_EQ(v.CANRxTimeout.Min, 0.1);
    EXPECT_DOUBLE_EQ(v.CANRxTimeout.Value, 0.1);
    EXPECT_DOUBLE_EQ(v.CANAITxPeriod.Value, 1.5);
}

TEST(ConfigGeneral, ApplyKeepsWhatTheListsDoNotHold) {
    auto config = GeneralFixture(RegVersion(2, 1, 140), true);
    // The case needs firmware that hides the tape scale; otherwise the checks on a hidden value
    // would prove nothing.
    ASSERT_FALSE(GeneralSettingsView(*config).TapeScaleVisible);
    config->DisplayTimeScale = 3;
    config->DIOLogSpeed = 40;  // as a file may bring it
    config->DeviceDescription = "Котельная №2";
    TGeneralSettingsView v = GeneralSettingsView(*config);
    EXPECT_EQ(v.TapeScale, 3);
    // 40 is no index in the list of periods, so the view reports no selection.
    EXPECT_EQ(v.RecordPeriod, -1);
    EXPECT_EQ(v.Description, "Котельная №2");

    // The hidden tape scale is stored as it is shown; the unknown period is kept.
    TGeneralSettingsEntry entry;
    entry.TapeScale = v.TapeScale;
    entry.RecordPeriod = v.RecordPeriod;
    // The entry carries -1 and has no description set. Neither may reach the config, or saving an
    // untouched page would lose the 40 and the name.
    ApplyGeneralSettings(*config, entry);
    EXPECT_EQ(config->DisplayTimeScale, 3);
    EXPECT_EQ(config->DIOLogSpeed, 40);
    EXPECT_EQ(config->DeviceDescription, "Котельная №2");
    EXPECT_EQ(config->CANAITxPeriod.Value, 0);
    // Left alone, the entry's periods store as the lowest values their edits allow: 0 steps for
    // transmitting, 1 step for the time-out.
    EXPECT_EQ(config->CANRxTimeout.Value, 1);

    entry.RecordPeriod = 2;
    entry.Burnout = true;
    entry.Description = "Котельная №3";
    // Seconds become steps of 0.1 s: 2.5 is stored as 25.
    entry.CANDITxPeriod = 2.5;
    entry.CANAITxPeriod = 99.0;  // held to the type's limit
    // 0.3 / 0.1 comes out just under 3 in binary doubles, so cutting off the fraction of such a
    // quotient would store 2 rather than 3.
    entry.CANRxTimeout = 0.3;
    ApplyGeneralSettings(*config, entry);
    EXPECT_EQ(config->DIOLogSpeed, 2);
    EXPECT_EQ(config->BurnoutDetect, 1);
    EXPECT_EQ(config->DeviceDescription, "Котельная №3");
    EXPECT_EQ(config->CANDITxPeriod.Value, 25);
    // 99.0 s would be 990 steps; it is held to 250, the same 25.0 s that the view gives as its
    // maximum.
    EXPECT_EQ(config->CANAITxPeriod.Value, 250);
    EXPECT_EQ(config->CANRxTimeout.Value, 3);
}

TEST(ConfigGeneral, CANPeriodQuestion) {
    struct Case {
        const char* what;
        std::uint32_t firmware;
        bool aiOff, aiTx, aoTx;
        std::int32_t period;
        bool asks;
    };
    const std::uint32_t withAO = RegVersion(2, 1, 140), withoutAO = RegVersion(2, 1, 100);
    // The question needs a zero period, firmware that supports CAN Tx for that kind of channel,
    // and a transmitting channel; an input must also be switched on. The rows vary these
    // conditions: on 2.1.100, for example, an output with CAN Tx does not count.
    const Case cases[] = {
        {"an input on with CAN Tx", withAO, false, true, false, 0, true},
        {"the input off", withAO, true, true, false, 0, false},
        {"no channel transmits", withAO, false, false, false, 0, false},
        {"an output with CAN Tx", withAO, false, false, true, 0, true},
        {"an output on firmware without channel CAN Tx", withoutAO, false, false, true, 0, false},
        {"a period set", withAO, false, true, true, 10, false},
        {"before CAN Tx", RegVersion(2, 0, 20), false, true, false, 0, false},
    };
    for (const Case& c : cases) {
        auto config = GeneralFixture(c.firmware, true, 3, 2);
        config->AI[1].CANTx = c.aiTx;
        // 0xFF as the signal means the input is off, so its CAN Tx flag no longer matters.
        if (c.aiOff) config->AI[1].Signal = 0xFF;
        config->AO[1].CANTx = c.aoTx;
        config->CANAITxPeriod.Value = c.period;
        testsupport::TScriptedPrompt prompt;
        // No lets the user go on, just as not being asked does. The result is true in each row,
        // and the number of prompts shown is what tells the cases apart.
        prompt.Answers = {TPromptAnswer::No};
        int goes = 0;
        EXPECT_TRUE(ValidateGeneralSettings(*config, prompt, [&goes] { ++goes; })) << c.what;
        EXPECT_EQ(prompt.Shown.size(), c.asks ? 1u : 0u) << c.what;
        EXPECT_EQ(goes, 0) << c.what;
    }

    auto config = GeneralFixture(withAO, true, 3, 2);
    config->AI[0].CANTx = 1;
    config->AO[0].CANTx = true;
    EXPECT_EQ(CountCANTransmitters(*config), 2u);
    // Yes and Cancel both return false and keep the user on the page. They differ in the callback,
    // which runs only on Yes, to lead to the period.
    const std::pair<TPromptAnswer, bool> answers[] = {
        {TPromptAnswer::Yes, false}, {TPromptAnswer::No, true}, {TPromptAnswer::Cancel, false}};
    for (const auto& [answer, result] : answers) {
        testsupport::TScriptedPrompt prompt;
        prompt.Answers = {answer};
        int goes = 0;
        EXPECT_EQ(ValidateGeneralSettings(*config, prompt, [&goes] { ++goes; }), result);
        EXPECT_EQ(goes, answer == TPromptAnswer::Yes ? 1 : 0);
        // Two channels transmit, yet a single question is shown. The size is asserted first
        // because the checks below index the list.
        ASSERT_EQ(prompt.Shown.size(), 1u);
        EXPECT_EQ(prompt.Shown[0].first, "question");
        EXPECT_EQ(prompt.Shown[0].second,
                  "Внимание. У одного или нескольких аналоговых входов/выходов установлен параметр\nCAN Tx (передача "
                  "значения в сеть CAN), однако при этом параметр\n\"Период передачи АВ/АЕ, сек\" имеет нулевое "
                  "значение, т.о. передача\nне будет выполняться.\nУстановить период передачи?\n");
    }
}
