/*
 * Checks that loading an information block through TInfoBlockCache gives the same members and
 * leaves the stream at the same place as TRegConfig's own decode, while each distinct pair of
 * bytes and version is decoded once. Decoded() is the evidence: it grows on a new block and stands
 * still on a repeat or a failed load.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/Infoblockcache.h"
#include "model/Regconfig.h"
#include "platform/Stream.h"
#include "support/ConfigBuilder.h"
#include "support/TapeForge.h"

namespace {

using forge::Bytes;

constexpr std::uint32_t Fw = RegVersion(2, 1, 157);
// Differs from Fw in the last component alone, so identical bytes can be offered under two
// versions and must count as two entries.
constexpr std::uint32_t NextFw = RegVersion(2, 1, 158);

// The information block and the channel tables behind it, as a tape
// carries them; `step` tells two devices apart inside the block only.
Bytes Blocks(std::uint32_t step) {
    testsupport::ConfigBuilder builder(Fw);
    builder.AI(3).AO(1).DI(2).DO(1).Pages(4, 16);
    builder.Device().TimeStep(step);
    TRegConfig cfg;
    builder.Build(cfg);
    return forge::ConfigBlocksV2(cfg);
}

// Loading starts at the current position, so the rewind is needed after the write. Returning the
// stream lets a call refill and pass it in one expression.
rtl::TMemoryStream& Fill(rtl::TMemoryStream& s, const Bytes& b) {
    s.Clear();
    s.WriteBuffer(b.data(), static_cast<std::int64_t>(b.size()));
    s.SetPosition(0);
    return s;
}

Bytes Encoded(const TRegInfo& info) {
    Bytes out;
    info.SaveToBuffer({info.FirmwareVersion, info.MeasuringFirmwareVersion}, out);
    return out;
}

TEST(InfoBlockCache, EachDistinctBlockIsDecodedOnceAndCopiesMatchADecode) {
    const Bytes a = Blocks(100), b = Blocks(200);
    struct Step {
        const char* Name;
        const Bytes* Block;
        std::uint32_t Version;
        std::size_t DecodedAfter;
    };
    // The order matters: DecodedAfter is a running total for one cache, so a repeated block keeps
    // the previous row's number.
    const Step steps[] = {
        {"first block", &a, Fw, 1},
        {"same block again", &a, Fw, 1},
        {"another block", &b, Fw, 2},
        {"the first is still kept", &a, Fw, 2},
        {"same bytes, another version", &a, NextFw, 3},
        {"the second again", &b, Fw, 3},
    };
    TInfoBlockCache cache;
    // Kept across the steps, so a cached copy has to replace what the previous block left; `fresh`
    // starts empty each time.
    TRegConfig cached;
    rtl::TMemoryStream s1, s2;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        cache.LoadInfoBlock(cached, Fill(s1, *step.Block), step.Version);
        TRegConfig fresh;
        fresh.LoadInfoBlock(Fill(s2, *step.Block), step.Version);
        EXPECT_EQ(cache.Decoded(), step.DecodedAfter);
        EXPECT_EQ(s1.Position(), s2.Position());
        EXPECT_EQ(cached.Info.FirmwareVersion, fresh.Info.FirmwareVersion);
        EXPECT_EQ(cached.Info.TimeStepMs, fresh.Info.TimeStepMs);
        EXPECT_EQ(Encoded(cached.Info), Encoded(fresh.Info));
        EXPECT_EQ(cached.AI.size(), fresh.AI.size());
        EXPECT_EQ(cached.DO.size(), fresh.DO.size());
        // The channel tables behind the block read as after a decode.
        cached.LoadChannelBlock(s1);
        fresh.LoadChannelBlock(s2);
        EXPECT_EQ(s1.Position(), s2.Position());
    }
}

TEST(InfoBlockCache, ABlockCutShortIsNeverTakenForTheWholeOne) {
    const Bytes a = Blocks(100);
    TInfoBlockCache cache;
    TRegConfig cfg;
    rtl::TMemoryStream s;
    cache.LoadInfoBlock(cfg, Fill(s, a), Fw);
    // The channel tables follow in the same bytes, so the position after a load, not a.size(),
    // gives the block's length.
    const auto blockSize = s.Position();
    ASSERT_GT(blockSize, 8);
    // Up to the block's last byte: a stored block must not match it, and a
    // failed decode is not kept.
    const Bytes cut(a.begin(), a.begin() + blockSize - 1);
    EXPECT_ANY_THROW(cache.LoadInfoBlock(cfg, Fill(s, cut), Fw));
    EXPECT_EQ(cache.Decoded(), 1u);
    Bytes damaged = a;
    // Full length with just the last byte changed: comparing lengths or a prefix would wrongly
    // match here.
    damaged[static_cast<std::size_t>(blockSize) - 1] ^= 0xFF;
    EXPECT_ANY_THROW(cache.LoadInfoBlock(cfg, Fill(s, damaged), Fw));
    EXPECT_EQ(cache.Decoded(), 1u);
    cache.LoadInfoBlock(cfg, Fill(s, a), Fw);
    EXPECT_EQ(cache.Decoded(), 1u);
    EXPECT_EQ(s.Position(), blockSize);
}

}  // namespace
