/*
 * Checks how an event block is read from and written to its eight-byte record, and how the
 * firmware version steers this. The record holds flags, two delays, two 16-bit jobs and a spare
 * byte; the label lives outside it yet counts in comparisons. Versions outside the supported range
 * are refused by distinct exceptions, and some versions convert jobs on writing.
 */
#include <gtest/gtest.h>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "support/RecordBytes.h"
#include "support/RecordChecks.h"

using namespace testsupport;

namespace {

TEST(IPRecord, EventBytesRoundTrip) {
    const std::uint32_t v = RegVersion(2, 1, 60);
    // 0x96 splits into type 6 in the low four bits, log mode 1 in the next two and acknowledge
    // mode 2 in the top two.
    Bytes r = {0x96, 3, 4, 0, 0, 0, 0, 0xA5};
    Put16(r, 3, MakeJob(jtDOOn, 2));
    Put16(r, 5, MakeJob(jtTMROn, 1));
    TRegIPConfig ip;
    ip.Label = "ИП1";
    ip.ReadRecord(v, r.data(), r.size());
    EXPECT_EQ(ip.Event.EventType(), 6);
    EXPECT_EQ(ip.Event.LogMode(), 1);
    EXPECT_EQ(ip.Event.AckMode(), 2);
    EXPECT_EQ(ip.Event.OnDelay, 3);
    EXPECT_EQ(ip.Event.OffDelay, 4);
    EXPECT_EQ(ip.Event.Jobs[0], MakeJob(jtDOOn, 2));
    EXPECT_EQ(ip.Event.Spare, 0xA5);
    EXPECT_EQ(ip.Label, "ИП1");
    Bytes out;
    EXPECT_EQ(ip.WriteRecord(v, out), TRegIPConfig::RecordSize(v));
    EXPECT_EQ(out, r);

    ip.SetDefaults();
    EXPECT_EQ(ip.Event.Flags, 0);
    EXPECT_EQ(ip.Event.Jobs[0], 0);
    // Defaults clear flags and jobs but must keep the spare byte.
    EXPECT_EQ(ip.Event.Spare, 0xA5);
}

TEST(IPRecord, SizesAndVersions) {
    TRegIPConfig ip;
    Bytes nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ip.ReadRecord(RegVersion(2, 2, 0), nine.data(), nine.size());
    // A longer record is accepted: the eighth byte is the spare, the ninth is ignored.
    EXPECT_EQ(ip.Event.Spare, 8);
    const Bytes seven(7, 0);
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { ip.ReadRecord(RegVersion(2, 1, 60), seven.data(), seven.size()); }),
              EMervaneInvalid(8316u).Message());
    EXPECT_THROW(ip.ReadRecord(RegVersion(1, 4, 255), nine.data(), nine.size()), EMervaneUnsupportedOldVer);
    EXPECT_THROW(ip.ReadRecord(RegVersion(2, 1, 161), nine.data(), nine.size()), EMervaneUnsupportedNewVer);
}

TEST(IPRecord, JobsPassTheExportConversionAfter2_1_80) {
    for (const auto& [v, converted] : {std::pair{RegVersion(2, 1, 80, 0), false}, std::pair{RegVersion(2, 1, 81), true},
                                       std::pair{RegVersion(2, 2, 1), false}}) {
        TRegIPConfig ip;
        ip.Event.Jobs[1] = MakeJob(jtAlarm, 0);
        Bytes out;
        ip.WriteRecord(v, out);
        EXPECT_EQ(Get16(out, 5), converted ? 0 : MakeJob(jtAlarm, 0)) << v;
        // Conversion replaces the alarm job with 0 and sets log mode 2, hence 0x20.
        EXPECT_EQ(out[0], converted ? 0x20 : 0x00) << v;
    }
}

TEST(IPRecord, LabelTakesPartInEquality) {
    TRegIPConfig a, b;
    a.Label = "ИП1";
    b.Label = "ИП2";
    EXPECT_FALSE(a == b);
    b.Label = a.Label;
    EXPECT_TRUE(a == b);
    b.Event.OffDelay = 1;
    EXPECT_FALSE(a == b);
}

}  // namespace
