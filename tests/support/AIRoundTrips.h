#pragma once
// The round trip of the analog-input layout tests: a record assembled from
// its layout table reads into the expected fields and writes back unchanged.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "support/AIConfigForge.h"

namespace testsupport {

struct AIRoundTripCase {
    const char* name;
    std::uint32_t version;
    std::function<RecordBytes()> record;
    std::function<void(const TRegAIConfig&)> check;
};

inline void RunAIRoundTrips(unsigned input, const std::vector<AIRoundTripCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = MakeAIConfig(c.version);
        TRegAIConfig& ai = config->AI[input];
        const RecordBytes r = c.record();
        ai.ReadRecord(r.Data(), r.Size());
        c.check(ai);
        std::vector<std::uint8_t> out;
        EXPECT_EQ(ai.WriteRecord(c.version, out), r.Size());
        EXPECT_EQ(out, r.Bytes());
    }
}

}  // namespace testsupport
