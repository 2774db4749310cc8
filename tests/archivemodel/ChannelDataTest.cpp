/*
 * Exercises one piece of recorded samples: how its codes become states, values and texts, and how
 * a time finds its sample. An analog piece scales 16-bit codes between two limits; a discrete one
 * keeps a bit per sample in 32-bit words. A time becomes a tick, the tick a sample index and the
 * index a state. A time outside the loaded samples fails the lookup and leaves the caller's state
 * untouched.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Pieces.h"
#include "archivemodel/Channeldata.h"
#include "archivemodel/Exportctx.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"

using namespace RegArchive;
using namespace archivemodeltest;

namespace {

// Codes 1 to 0xFFFD are values, read as VMin + (code - 1) × Step. With limits 0 and 100, code
// 32767 gives 32766 × 100 / 65532 = 50. Codes 0, 0xFFFE and 0xFFFF are marks without a value.
TEST(ChannelData, AnalogStatesOfCodes) {
    auto p = Analog(Start, 60, 3, 1, {1, 0xFFFD, 32767, 0xFFFE, 0, 0xFFFF});
    p->VFmt = 3;
    struct Case {
        std::size_t Index;
        std::uint32_t State;
        double Value;
    } cases[] = {{0, vsValue, 0}, {1, vsValue, 100}, {2, vsValue, 50}, {3, vsPosOverload, -7}, {4, vsNegOverload, -7},
                 {5, vsBreak, -7}};
    for (const Case& c : cases) {
        // No value in the table reads -7 and no precision -1, so finding them afterwards shows
        // that a mark sets State alone.
        ValueState s{vsNoData, -1, -7};
        ASSERT_TRUE(p->GetState(c.Index, s));
        EXPECT_EQ(s.State, c.State) << c.Index;
        EXPECT_DOUBLE_EQ(s.Value, c.Value) << c.Index;
        EXPECT_EQ(s.Precision, c.State == vsValue ? 3 : -1) << c.Index;  // only a value writes them
    }
}

TEST(ChannelData, AnalogTextsFollowTheOverloadChoice) {
    rtl::ScopedFormatSettings settings;
    settings.Settings().DecimalSeparator = ',';
    auto p = Analog(Start, 60, 4, 1, {0, 0xFFFE, 0xFFFF, 32767});
    p->VFmt = 1;
    TExportCtx texts;
    struct Case {
        bool OverloadAsString;
        const char* Texts[4];
    } cases[] = {
        {false, {"0,0", "100,0", "обрыв", "50,0"}},
        {true, {"-OVL", "+OVL", "обрыв", "50,0"}},
    };
    // With the choice off, an overload prints as the limit it passed: code 0 as 0,0 and 0xFFFE as
    // 100,0. A break has no such number and keeps its word either way.
    for (const Case& c : cases) {
        texts.OverloadAsString = c.OverloadAsString;
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(p->SampleText(texts, i), c.Texts[i]) << c.OverloadAsString << i;
    }
}

TEST(ChannelData, ValueTextGoesThroughSinglePrecision) {
    rtl::ScopedFormatSettings settings;
    settings.Settings().DecimalSeparator = ',';
    // 1.00000051 rounds to 1.000001 as a double but is 1.00000048 as a float.
    auto p = Analog(Start, 60, 1, 1, {1}, 1.00000051, 2.0);
    // Six decimals are needed to tell the two roundings apart; at five both read 1,00000.
    p->VFmt = 6;
    EXPECT_EQ(p->SampleText(TExportCtx(), 0), "1,000000");
}

TEST(ChannelData, ByteSizes) {
    TRegAnChannelData a;
    EXPECT_THROW(a.SetByteSize(7), rtl::Exception);
    try {
        a.SetByteSize(3);
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "");
    }
    auto* codes = static_cast<std::uint16_t*>(a.SetByteSize(6));
    codes[2] = 0x1234;
    EXPECT_EQ(a.Codes.size(), 3u);
    EXPECT_EQ(a.Codes[2], 0x1234);
    EXPECT_EQ(a.ByteSize(), 6u);

    TRegDnChannelData d;
    // Discrete sizes round up to whole words instead of failing: 7 bytes become two words, so 64
    // samples of one bit.
    d.SetByteSize(7);
    EXPECT_EQ(d.Words.size(), 2u);
    EXPECT_EQ(d.ByteSize(), 8u);
    EXPECT_EQ(d.SampleCount(), 64u);
    d.Loaded = true;
    d.Clear();
    EXPECT_FALSE(d.Loaded);
    EXPECT_EQ(d.ByteSize(), 0u);
}

TEST(ChannelData, DiscreteBitsAndTexts) {
    auto p = Discrete(Start, 60, 64, 1, {0, 0x2});
    TExportCtx texts;
    texts.Discrete0Str = "выкл";
    texts.Discrete1Str = "вкл";
    ValueState s;
    // Bits count from the lowest: sample 33 is bit 1 of the second word, the one 0x2 sets, and
    // sample 32 is bit 0 next to it.
    ASSERT_TRUE(p->GetState(33, s));
    EXPECT_EQ(s.State, vsOn);
    ASSERT_TRUE(p->GetState(32, s));
    EXPECT_EQ(s.State, vsOff);
    EXPECT_EQ(p->SampleText(texts, 33), "вкл");
    EXPECT_EQ(p->SampleText(texts, 1), "выкл");
}

TEST(ChannelData, PrepareSpans) {
    auto p = Analog(Start, 60, 600, 2, {});
    EXPECT_EQ(p->SpanMs, 60000);
    EXPECT_EQ(p->SpanTenths, 600);
    EXPECT_DOUBLE_EQ(p->Step, 100.0 / 65532);
    EXPECT_NEAR(p->StopTime - p->StartTime, 60.0 / 86400, 1e-9);
}

// The sample of times in and around a piece of 300 samples over 60 s.
void ExpectSamplesOfTimes(const std::shared_ptr<TRegAnChannelData>& p) {
    struct Case {
        ArchiveTime T;
        std::int64_t Index;
    } cases[] = {
        {Start, 0},
        {Plus(Start, 300), 150},
        {Plus(Start, 599), 299},
        {Plus(Start, -10), -1},
        {Plus(Start, -1), -1},          // before the start, though its tick truncates to 0
        {Plus(Start, 600), -1},         // TStop: the last tick, whose sample 300 is not decoded
        {Plus(Start, 601), -1},
        {At(2099, 12, 31), -1},         // far: the tick must not wrap into range
        {At(1900, 1, 1), -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p->SampleIndex(c.T), c.Index) << FormatArchiveTimeTenths(c.T);
        ValueState s{vsNoData, 0, -1};
        EXPECT_EQ(p->StateAt(c.T, s), c.Index >= 0);
        if (c.Index >= 0) EXPECT_DOUBLE_EQ(s.Value, c.Index * p->Step);
        else EXPECT_EQ(s.State, vsNoData);
    }
    TExportCtx texts;
    texts.NoDataStr = "нет";
    EXPECT_EQ(p->TextAt(texts, Plus(Start, 600)), "нет");
}

TEST(ChannelData, SampleOfATime) {
    // 300 samples over 60 s: a tick a tenth and a sample every 2 ticks, or
    // two ticks a tenth, or three ticks for two tenths.
    std::vector<std::uint16_t> codes(300);
    // Sample i reads as i × Step, so the value reveals which sample a time picked.
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<std::uint16_t>(i + 1);
    // For 900 and 3, time 599 falls on tick 599 × 900 / 600 = 898, and 898 / 3 truncates to sample
    // 299, the last one.
    for (const auto& [gmc, mcnt] : {std::pair{600u, 2u}, {1200u, 4u}, {900u, 3u}})
        ExpectSamplesOfTimes(Analog(Start, 60, gmc, mcnt, codes));
}

TEST(ChannelData, FarTimesNeverWrapWithManyTicks) {
    // A large tick count makes d × Gmc overflow 64 bits for times decades away.
    auto p = Discrete(Start, 1, 0xFFFFFFFFu, 1, std::vector<std::uint32_t>(4, 0xFFFFFFFF));
    EXPECT_EQ(p->SampleIndex(At(2099, 12, 31, 23, 59, 59)), -1);
    EXPECT_EQ(p->SampleIndex(Start), 0);
}

TEST(ChannelData, NoSampleWithoutSpanOrMcnt) {
    auto p = Analog(Start, 60, 600, 2, std::vector<std::uint16_t>(300, 5));
    // Mcnt and SpanTenths both act as divisors between time and sample. Each is zeroed alone, with
    // Mcnt restored first, so neither check can pass because of the other.
    p->Mcnt = 0;
    ValueState s;
    EXPECT_FALSE(p->StateAt(Plus(Start, 10), s));
    p->Mcnt = 2;
    p->SpanTenths = 0;
    EXPECT_FALSE(p->StateAt(Plus(Start, 10), s));
}

}  // namespace
