/*
 * Runs a table of firmware versions through the two block loaders of a configuration and compares
 * the text of what each throws with a freshly built exception of the expected class. Every version
 * gets a new configuration and a four-byte stream, which both loaders share in turn. The text
 * carries the version, and for a too-new one also the newest supported version.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "platform/Stream.h"
#include "support/RecordChecks.h"

using testsupport::ThrownText;

// The channel and the extra part are refused alike outside both layouts,
// before a byte is read and without being marked loaded.
TEST(ConfigBlockVersion, BlocksOutsideBothLayoutsAreRefusedAlike) {
    struct Case {
        std::uint32_t version;
        std::uint32_t newest;  // 0: older than the old layout
    };
    const Case cases[] = {
        {RegVersion(1, 2, 9, 255), 0},          {RegVersion(1, 10, 21), MaxVersion1x},
        {RegVersion(1, 255, 0), MaxVersion1x},  {RegVersion(2, 1, 161), MaxVersion2x},
        {RegVersion(2, 2, 4), MaxVersion2x},    {RegVersion(3, 0, 0), MaxVersion2x},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(VersionToText(k.version));
        TRegConfig c;
        c.Info.FirmwareVersion = k.version;
        rtl::TMemoryStream stream;
        const std::uint8_t bytes[4] = {1, 2, 3, 4};
        stream.WriteBuffer(bytes, 4);
        stream.SetPosition(0);
        const std::function<void()> loads[] = {[&] { c.LoadChannelBlock(stream); },
                                               [&] { c.LoadExtraBlock(stream); }};
        // The second loader gets the stream as the first left it, so the position is checked after
        // each. A loader that read even one byte before refusing would leave 1 instead of 0.
        for (const auto& load : loads) {
            if (k.newest == 0)
                EXPECT_EQ(ThrownText<EMervaneUnsupportedOldVer>(load),
                          EMervaneUnsupportedOldVer(k.version).Message());
            else
                EXPECT_EQ(ThrownText<EMervaneUnsupportedNewVer>(load),
                          EMervaneUnsupportedNewVer(k.version, k.newest).Message());
            EXPECT_EQ(stream.Position(), 0);
        }
        EXPECT_EQ(c.ChannelsLoaded, 0);
        EXPECT_EQ(c.ExtrasLoaded, 0);
    }
}
