/*
 * Checks the scale text a display slot builds from its own limits and digit counts together with
 * the units of the channel it points at. One slot serves every case, so the limits set first hold
 * until the end of the first test changes them.
 */
#include <gtest/gtest.h>

#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"

using testsupport::ConfigBuilder;

TEST(DisplaySlotText, ScaleTextsByChannelKind) {
    ConfigBuilder builder(RegVersion(2, 1, 140));
    builder.AI(1).AO(1).DI(1).Totalisers(1);
    auto config = builder.Make();
    config->AI[0].Function = 1;  // scaled: the input's own units
    config->AI[0].Units = "м3";
    config->TTL[0].Units = "т";
    // The time unit turns the totaliser's units into a rate, so т is shown as т/час.
    config->TTL[0].TimeUnits = 3;
    TRegDisplayPageChannelConfig slot;
    slot.ScaleLow = -1.25f;
    slot.ScaleLowDigits = 2;
    slot.ScaleHigh = 1500.0f;
    slot.ScaleHighDigits = 0;
    EXPECT_EQ(slot.ScaleLowText(), "-1,25");
    EXPECT_EQ(slot.ScaleHighText(), "1500");

    struct Case {
        TRegChannelRef channel;
        bool general;
        std::string text;
    };
    const Case cases[] = {
        {{ckAI, 0}, false, "-1,25 ... 1500 м3"},
        {{ckAO, 0}, false, "-1,25 ... 1500 " + config->AO[0].GetUnitsText()},
        {{ckTTL, 0}, false, "-1,25 ... 1500 т/час"},
        {{ckTTL, 0}, true, "-1,25 ... 1500 т/час"},
        {{ckAI, 5}, false, "-1,25 ... 1500"},  // beyond the device: no units
        {{ckDI, 0}, false, ""},
        {{ckNone, 0}, false, ""},
        {{ckCtl, 0}, false, ""},
    };
    for (const Case& c : cases) {
        slot.Channel = c.channel;
        EXPECT_EQ(slot.GetScaleText(*config, c.general), c.text) << int(c.channel.Kind) << " " << c.channel.Index;
    }
    slot.Channel = {ckAI, 0};
    // Only here do the two forms part: 0.1 with three digits prints as 0,100 when fixed and 0,1
    // when general, while -1,25 and 1500 read alike in both.
    slot.ScaleHigh = 0.1f;
    slot.ScaleHighDigits = 3;
    EXPECT_EQ(slot.GetScaleText(*config, false), "-1,25 ... 0,100 м3");
    EXPECT_EQ(slot.GetScaleText(*config, true), "-1,25 ... 0,1 м3");
}

TEST(DisplaySlotText, TrendSlotKinds) {
    for (std::uint8_t kind = 0; kind < 8; ++kind)
        EXPECT_EQ(IsTrendSlotKind(kind), kind == ckAI || kind == ckAO || kind == ckTTL) << int(kind);
}
