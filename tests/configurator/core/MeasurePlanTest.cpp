// The live measurement's poll plan against the tables of each firmware
// line, the values it takes from the replies, and the texts of the rows.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "configurator/core/Measureplan.h"
#include "model/Regconfig.h"
#include "platform/FormatSettings.h"
#include "support/AIConfigForge.h"
#include "support/ConfigBuilder.h"

using namespace Configurator;

namespace {

constexpr std::uint32_t PlanVersion(unsigned a, unsigned b, unsigned c, unsigned d = 0) {
    return a << 24 | b << 16 | c << 8 | d;
}

// Splits a float into two register words, low word first: 1.0f has the bits 0x3F800000 and gives
// {0x0000, 0x3F80}.
std::vector<std::uint16_t> FloatWordsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return {static_cast<std::uint16_t>(bits), static_cast<std::uint16_t>(bits >> 16)};
}

// Builds a float from an exact bit pattern. The row texts tell one NaN from another by its bits,
// which a numeric literal could not express.
float FloatOfBits(std::uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

}  // namespace

TEST(MeasurePlan, ReadsOfEveryBandAndEdge) {
    struct Case {
        const char* what;
        std::uint32_t firmware;
        TMeasureCounts counts;
        std::vector<TMeasureRead> reads;
    };
    // Counts run AI, AO, DI, DO, and a read ends with its start and length. From 2.1.28 the block
    // at 300 holds 18 status words and two words per AI and AO, so 4 AI and 2 AO take 18 + 12 =
    // 30, and 60 AI take 138 = 124 + 14. Inputs beyond 32 take three words each: 40 DI need 8 x 3
    // = 24.
    const Case cases[] = {
        {"before 2.0: at most 16 of each", PlanVersion(1, 9, 4), {20, 0, 18, 5}, {{4, 0, 32}, {2, 0, 16}, {1, 0, 5}}},
        {"before 2.0 without channels", PlanVersion(1, 9, 4), {0, 0, 0, 0}, {}},
        {"23 AI on 2.1.0.0", PlanVersion(2, 1, 0), {23, 0, 0, 0}, {{4, 0, 44}, {4, 44, 8}, {4, 120, 2}}},
        {"22 AI on 2.1.0.0", PlanVersion(2, 1, 0), {22, 0, 0, 0}, {{4, 0, 44}, {4, 44, 8}}},
        {"2.1.24.255: 8 status and the DO bits", PlanVersion(2, 1, 24, 255), {2, 3, 4, 40},
         {{4, 0, 4}, {4, 44, 8}, {1, 0, 32}, {3, 0, 6}}},
        {"2.1.25.0: 10 status, no bits", PlanVersion(2, 1, 25), {2, 40, 4, 40}, {{4, 0, 4}, {4, 44, 10}, {3, 0, 64}}},
        {"2.1.27.255 still the 2.0 table", PlanVersion(2, 1, 27, 255), {0, 0, 0, 0}, {{4, 44, 10}}},
        {"2.1.28.0: one block", PlanVersion(2, 1, 28), {4, 2, 10, 6}, {{4, 300, 30}}},
        {"2.1.117.3 splits at 122", PlanVersion(2, 1, 117, 3), {60, 0, 0, 0}, {{4, 300, 122}, {4, 422, 16}}},
        {"2.1.117.4 splits at 124", PlanVersion(2, 1, 117, 4), {60, 0, 0, 0}, {{4, 300, 124}, {4, 424, 14}}},
        {"2.1.117.4, a block of exactly 124", PlanVersion(2, 1, 117, 4), {50, 3, 0, 0}, {{4, 300, 124}}},
        {"a rest above 125 is still planned", PlanVersion(2, 1, 160), {120, 0, 0, 0}, {{4, 300, 124}, {4, 424, 134}}},
        {"40 DI on 2.1.160.3", PlanVersion(2, 1, 160, 3), {0, 0, 40, 0}, {{4, 300, 18}, {2, 196, 24}}},
        {"40 DI on 2.1.160.2", PlanVersion(2, 1, 160, 2), {0, 0, 40, 0}, {{4, 300, 18}}},
        {"at most 32 inputs beyond 32", PlanVersion(2, 2, 3), {0, 0, 80, 0}, {{4, 300, 18}, {2, 196, 96}}},
    };
    for (const Case& c : cases) {
        const TMeasurePlan plan = MakeMeasurePlan(c.firmware, c.counts);
        EXPECT_EQ(plan.Reads, c.reads) << c.what;
        EXPECT_EQ(plan.StampEachRead, c.firmware < PlanVersion(2, 0, 0)) << c.what;
        // A source's Read is an index into the replies, so it must stay below the number of reads.
        // A plan without reads can therefore have no sources either.
        for (const TMeasureSource& s : plan.Sources) EXPECT_LT(s.Read, plan.Reads.size()) << c.what;
    }
}

// The block is 18 + 2 x 62 = 142 words, split into 124 and 18. The third read brings DI 32 to 39.
// The test fills the replies by hand and checks that each value is found on the right side of the
// split.
TEST(MeasurePlan, ValuesFromTheRepliesOfTheSplitBlock) {
    // 2.1.160.3, 60 AI and 2 AO: register 124 (AI 53) opens the second read.
    const TMeasureCounts counts{60, 2, 40, 20};
    const TMeasurePlan plan = MakeMeasurePlan(PlanVersion(2, 1, 160, 3), counts);
    ASSERT_EQ(plan.Reads.size(), 3u);
    const std::uint32_t first = plan.Reads[0].Count;
    std::vector<TMeasureWords> replies(3);
    replies[0].assign(first, 0);
    replies[1].assign(plan.Reads[1].Count, 0);
    replies[2].assign(plan.Reads[2].Count, 0);
    // Takes a register counted from the start of the block and picks the reply that holds it.
    // Floats start at even offsets and the split is even too, so both words of a float fall into
    // the same reply: AI 52 takes 122 and 123, AI 53 opens the second reply at 0.
    const auto putFloat = [&](std::uint32_t r, float v) {
        const auto w = FloatWordsOf(v);
        auto& words = r < first ? replies[0] : replies[1];
        const std::uint32_t at = r < first ? r : r - first;
        words[at] = w[0];
        words[at + 1] = w[1];
    };
    // A different value per channel makes a shift by a channel or a word visible.
    for (unsigned i = 0; i < counts.AI; ++i) putFloat(18 + 2 * i, 0.5f + i);
    // The outputs follow directly after the last AI: AO 0 sits at 138, which is word 14 of the
    // second reply.
    putFloat(18 + 2 * 60, -7.25f);
    putFloat(18 + 2 * 61, 3.0f);
    replies[0][12] = 0x8001;  // DI 0 and 15
    replies[0][13] = 0x0002;  // DI 17
    replies[0][16] = 0x0010;  // DO 4
    replies[0][17] = 0x0008;  // DO 19
    // Three words per input beyond 32, of which the first is the state: DI 37 is the sixth of
    // them, so its state is word 15.
    replies[2][3 * 5] = 1;    // DI 37
    replies[2][3 * 5 + 1] = 1;  // not a state: the bit after DI 37's
    // The second word of DI 38, set so that a wrong stride or offset would show DI 38 as on.
    replies[2][3 * 6 + 1] = 1;
    TMeasureValues values;
    values.Reset(counts);
    StoreMeasureValues(plan, replies, {1.0, 2.0, 3.0}, values);
    for (unsigned i = 0; i < counts.AI; ++i) EXPECT_FLOAT_EQ(values.AI[i].Value, 0.5f + i) << i;
    EXPECT_FLOAT_EQ(values.AO[0].Value, -7.25f);
    EXPECT_FLOAT_EQ(values.AO[1].Value, 3.0f);
    for (unsigned i = 0; i < 40; ++i) {
        const bool on = i == 0 || i == 15 || i == 17 || i == 37;
        EXPECT_EQ(values.DI[i].State, on ? 1 : 0) << i;
        EXPECT_TRUE(values.DI[i].Valid) << i;
        // One time after the last read for every value.
        EXPECT_EQ(values.DI[i].Time, 3.0) << i;
    }
    for (unsigned i = 0; i < 20; ++i) EXPECT_EQ(values.DO[i].State, i == 4 || i == 19 ? 1 : 0) << i;

    // Below 2.1.160.3 the inputs beyond 32 are never filled.
    const TMeasurePlan older = MakeMeasurePlan(PlanVersion(2, 1, 160, 2), counts);
    replies.resize(2);
    // Without this reset, DI 32 to 39 would keep the Valid flags of the first run and the check
    // below would prove nothing.
    values.Reset(counts);
    StoreMeasureValues(older, replies, {1.0, 2.0}, values);
    EXPECT_TRUE(values.DI[31].Valid);
    for (unsigned i = 32; i < 40; ++i) EXPECT_FALSE(values.DI[i].Valid) << i;
}

// With 18 AI and 17 DI, the last channels lie beyond the 16 that this line reads and must stay
// invalid. Three different times show which read each value was stamped from.
TEST(MeasurePlan, OlderLinesStampEachReadAndLeaveChannelsBeyondTheirTables) {
    const TMeasureCounts counts{18, 0, 17, 2};
    const TMeasurePlan plan = MakeMeasurePlan(PlanVersion(1, 9, 4), counts);
    std::vector<TMeasureWords> replies = {TMeasureWords(32, 0), TMeasureWords(16, 0), TMeasureWords{0, 1}};
    const auto w = FloatWordsOf(42.5f);
    replies[0][30] = w[0];
    replies[0][31] = w[1];
    // Discrete replies hold one word per input here, not packed bits, so the last of the 16 words
    // is DI 15.
    replies[1][16 - 1] = 1;
    TMeasureValues values;
    values.Reset(counts);
    StoreMeasureValues(plan, replies, {10.0, 20.0, 30.0}, values);
    EXPECT_FLOAT_EQ(values.AI[15].Value, 42.5f);
    EXPECT_EQ(values.AI[15].Time, 10.0);
    EXPECT_FALSE(values.AI[16].Valid);
    EXPECT_EQ(values.DI[15].State, 1);
    EXPECT_EQ(values.DI[15].Time, 20.0);
    EXPECT_FALSE(values.DI[16].Valid);
    EXPECT_EQ(values.DO[1].State, 1);
    EXPECT_EQ(values.DO[1].Time, 30.0);

    // 2.0 line: DO from the bit read below 2.1.25, AI 22..31 from 120.
    const TMeasureCounts many{34, 1, 2, 3};
    const TMeasurePlan line20 = MakeMeasurePlan(PlanVersion(2, 1, 20), many);
    ASSERT_EQ(line20.Reads.size(), 5u);
    std::vector<TMeasureWords> r20 = {TMeasureWords(44, 0), TMeasureWords(8, 0), TMeasureWords{0, 0, 1},
                                      TMeasureWords(24, 0), TMeasureWords(2, 0)};
    // The second read starts at register 44, so register 48 is word 4 of its reply, and bit 1 is
    // DI 1.
    r20[1][4] = 0x0002;  // DI 1 from register 48
    const auto w31 = FloatWordsOf(-1.5f);
    r20[3][18] = w31[0];  // AI 31 at 120 + 2 x 9
    r20[3][19] = w31[1];
    values.Reset(many);
    StoreMeasureValues(line20, r20, {1, 2, 3, 4, 5}, values);
    EXPECT_EQ(values.DI[1].State, 1);
    EXPECT_EQ(values.DO[2].State, 1);
    EXPECT_FLOAT_EQ(values.AI[31].Value, -1.5f);
    EXPECT_FALSE(values.AI[32].Valid);
    EXPECT_TRUE(values.AO[0].Valid);
    // This line does not stamp each read, so the values carry the time of the last of the five
    // replies.
    EXPECT_EQ(values.AO[0].Time, 5.0);
}

TEST(MeasurePlan, RowTexts) {
    rtl::ScopedFormatSettings pinned;
    // The expected texts contain a decimal comma, so the separator is fixed here instead of being
    // left to the machine's settings.
    pinned.Settings().DecimalSeparator = ',';
    auto config = testsupport::MakeAIConfig(PlanVersion(2, 1, 140), 0, 2);
    config->AI[0].Signal = 8;  // a math channel: its scale is its own
    config->AI[0].ScaleLow = TRegValue7(0, 1);
    // 1000 with one decimal is 100,0, so the value 25 below lies at 25,0% of the scale 0 to 100.
    config->AI[0].ScaleHigh = TRegValue7(1000, 1);
    config->AI[0].Units = "kg";
    config->AI[1].Signal = 8;
    config->AI[1].ScaleLow = TRegValue7(500, 1);
    config->AI[1].ScaleHigh = TRegValue7(500, 1);
    TMeasureData data;
    data.Valid = true;
    data.Value = 25.0f;
    EXPECT_EQ(MeasureValueText(*config, TMeasureKind::AI, 0, data), "25,0 kg (25,0%)");
    // Equal scale ends: no percentage.
    data.Value = 50.0f;
    EXPECT_EQ(MeasureValueText(*config, TMeasureKind::AI, 1, data), "50,0");
    data.Value = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(MeasureValueText(*config, TMeasureKind::AI, 0, data), "обрыв");
    data.Value = 200.0f;
    EXPECT_EQ(MeasureValueText(*config, TMeasureKind::AI, 0, data), "перегруз+");
    // All bits set is also a NaN, yet it has a text of its own. It has to be recognised by its
    // bits before a general NaN test, or it would read as a break.
    data.Value = FloatOfBits(0xFFFFFFFF);
    EXPECT_EQ(MeasureValueText(*config, TMeasureKind::AI, 0, data), "н/д");
    // The value still holds the special pattern, so the empty text shows that Valid is looked at
    // first.
    data.Valid = false;
    EXPECT_EQ(MeasureValueText(*config, TMeasureKind::AI, 0, data), "");
    config->AI[0].Signal = 0;
    data = {true, 1.0f, 0, 0};
    EXPECT_EQ(MeasureValueText(*config, TMeasureKind::AI, 0, data), "");

    auto outputs = testsupport::ConfigBuilder(PlanVersion(2, 1, 140)).AO(2).DI(1).DO(1).Make();
    const int digits = outputs->AO[0].GetDigits();
    TMeasureData ao{true, FloatOfBits(0xFFFFFFFF), 0, 0};
    EXPECT_EQ(MeasureValueText(*outputs, TMeasureKind::AO, 0, ao), "н/д");
    // The quiet NaNs of both signs count as a break; the sign bit alone does not make the special
    // pattern.
    for (std::uint32_t nan : {0x7FC00000u, 0xFFC00000u}) {
        ao.Value = FloatOfBits(nan);
        EXPECT_EQ(MeasureValueText(*outputs, TMeasureKind::AO, 0, ao), "обрыв");
    }
    ao.Value = 12.5f;
    // The number of decimals comes from the configuration. With none, 12.5 rounds up to 13; with
    // two, one zero is appended and gives 12,50.
    EXPECT_EQ(MeasureValueText(*outputs, TMeasureKind::AO, 0, ao), digits == 0 ? "13" : "12,5" + std::string(digits - 1, '0'));
    TMeasureData state{true, 0, 1, 0};
    EXPECT_EQ(MeasureValueText(*outputs, TMeasureKind::DO, 0, state), outputs->GetDOStateText(0, 1));
    EXPECT_EQ(MeasureValueText(*outputs, TMeasureKind::DI, 0, state), outputs->GetDIStateText(0, 1));

    outputs->DI[0].Label = "Насос";
    const TMeasureCounts c = MeasureCounts(outputs->Info);
    ASSERT_EQ(c.AO, 2u);
    const auto rows = MeasureRows(*outputs);
    ASSERT_EQ(rows.size(), std::size_t(c.AI + c.AO + c.DI + c.DO));
    const TRegInfo& info = outputs->Info;
    // Rows come in the order AI, AO, DI, DO, so the first DI row follows the c.AI + c.AO rows
    // before it.
    const TMeasureRow& di = rows[c.AI + c.AO];
    EXPECT_EQ(rows[c.AI].Kind, TMeasureKind::AO);
    EXPECT_EQ(rows[c.AI].Name, info.AONames[0]);
    EXPECT_EQ(di.Kind, TMeasureKind::DI);
    EXPECT_EQ(di.Name, info.DIChannels[0].Name);
    EXPECT_EQ(di.Label, "Насос");
    EXPECT_EQ(rows.back().Kind, TMeasureKind::DO);
    // Channel counts from 0 within its own kind and is not the row number.
    EXPECT_EQ(rows.back().Channel, c.DO - 1);
}
