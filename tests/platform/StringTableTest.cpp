#include "platform/StringTable.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Both register at start-up, in this order.
const rtl::StringTable First({{990101, "первый"}, {990102, "два"}});
const rtl::StringTable Second({{990101, "second"}, {990103, "три"}});

TEST(StringTable, TextsByNumber) {
    EXPECT_EQ(rtl::LoadStr(990102), "два");
    EXPECT_EQ(rtl::LoadStr(990103), "три");
    EXPECT_EQ(rtl::LoadStr(990104), "");
    EXPECT_EQ(rtl::LoadStr(-1), "");
}

TEST(StringTable, FirstRegistrationOfANumberWins) { EXPECT_EQ(rtl::LoadStr(990101), "первый"); }

TEST(StringTable, ConcurrentRegistrationAndLookUp) {
    static const std::string texts[] = {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7"};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            const rtl::StringEntry entries[] = {{990200 + t, texts[t]}};
            rtl::StringTable table(entries);
            for (int i = 0; i < 1000; ++i) rtl::LoadStr(990200 + (i % 8));
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(rtl::LoadStr(990200 + t), texts[t]);
}

}  // namespace
