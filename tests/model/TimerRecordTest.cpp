/*
 * Pins down how a timer is stored as a byte record for a given firmware version: its size, the
 * place and coding of its fields, and the errors for unsuitable input. The helpers build the
 * expected bytes without TRegTMRConfig, so reads and writes are held against a layout spelled out
 * here. The version passed to ReadRecord and WriteRecord picks between the 44-byte 1.x layout with
 * one-byte jobs and the 40-byte 2.x layout with word jobs and a flags byte. Writing for some 2.x
 * versions also turns jobs into flags.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "support/RecordBytes.h"
#include "support/RecordChecks.h"

using testsupport::Put16;
using testsupport::Put32;
using testsupport::PutText;
using testsupport::ThrownText;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint32_t V1_4 = RegVersion(1, 4, 9);
constexpr std::uint32_t V1_5_3 = RegVersion(1, 5, 3);
constexpr std::uint32_t V1_6 = RegVersion(1, 6, 0);
constexpr std::uint32_t V1_10_20_255 = RegVersion(1, 10, 20, 255);
constexpr std::uint32_t V1_10_21 = RegVersion(1, 10, 21);
constexpr std::uint32_t V2_0 = RegVersion(2, 0, 0);
constexpr std::uint32_t V2_1_80_0 = RegVersion(2, 1, 80, 0);
constexpr std::uint32_t V2_1_80_1 = RegVersion(2, 1, 80, 1);
constexpr std::uint32_t V2_1_100 = RegVersion(2, 1, 100);
constexpr std::uint32_t V2_1_160_255 = RegVersion(2, 1, 160, 255);
constexpr std::uint32_t V2_1_161 = RegVersion(2, 1, 161);
constexpr std::uint32_t V2_2_1 = RegVersion(2, 2, 1);
constexpr std::uint32_t V2_2_4 = RegVersion(2, 2, 4);

// "Пуск" in code page 1251.
const std::string LabelBytes = "\xCF\xF3\xF1\xEA";
const std::string LabelText = "Пуск";

// The 44-byte record: repeat, time, 31-character label, four job bytes.
Bytes Record1x(std::uint8_t repeat, std::uint32_t time, const std::string& label, const std::uint8_t (&jobs)[4]) {
    Bytes r(44, 0);
    r[0] = repeat;
    Put32(r, 4, time);
    // The label has bytes 8 to 39, so 31 characters still leave a zero from the initial fill as
    // terminator. Bytes 1 to 3 stay zero too, and a written record must match that.
    PutText(r, 8, label);
    for (int k = 0; k < 4; ++k) r[40 + k] = jobs[k];
    return r;
}

// The 40-byte record: repeat, flags, time, 23-character label, four jobs.
Bytes Record2x(std::uint8_t repeat, std::uint8_t flags, std::uint32_t time, const std::string& label,
               const TRegJob (&jobs)[4]) {
    Bytes r(40, 0);
    r[0] = repeat;
    r[1] = flags;
    Put32(r, 4, time);
    PutText(r, 8, label);
    // The words land at 32, 34, 36 and 38 and end exactly at byte 40. The label therefore has 24
    // bytes, 23 characters and a terminator.
    for (int k = 0; k < 4; ++k) Put16(r, 32 + 2 * k, jobs[k]);
    return r;
}

// The scalar fields and the label hold non-default values, so a field that a read fails to
// overwrite, or that a refused read touches, shows up in a comparison.
TRegTMRConfig Filled() {
    TRegTMRConfig t;
    t.Repeat = 1;
    t.Time = 3725;
    t.Label = "старт";
    t.LogMode = 1;
    t.AckMode = 2;
    t.Jobs = {MakeJob(jtDOOn, 1), MakeJob(jtTMROff, 2), 0, MakeJob(jtCTPlus, 3)};
    return t;
}

// What a read leaves in the timer, the label being LabelText.
void ExpectRead(const TRegTMRConfig& t, std::uint32_t time, unsigned logMode, unsigned ackMode,
                const TRegJob (&jobs)[4]) {
    // Repeat is not a parameter, so a record passed through here has to be built with repeat 1.
    EXPECT_EQ(t.Repeat, 1);
    EXPECT_EQ(t.Time, time);
    EXPECT_EQ(t.Label, LabelText);
    EXPECT_EQ(t.LogMode, logMode);
    EXPECT_EQ(t.AckMode, ackMode);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(t.Jobs[k], jobs[k]) << k;
}

}  // namespace

// A size of 0 means that no record is written for the version. It does not mean that none can be
// read: 1.5.3 gives 0 here, yet the next test reads a 44-byte record under it.
TEST(TimerRecordTest, RecordSizeByVersion) {
    const struct {
        std::uint32_t version;
        std::size_t size;
    } cases[] = {
        {V1_5_3, 0}, {V1_6, 44}, {V1_10_20_255, 44}, {V1_10_21, 0}, {V2_0, 40}, {V2_2_1, 40}, {V2_1_160_255, 40},
    };
    for (const auto& c : cases) EXPECT_EQ(TRegTMRConfig::RecordSize(c.version), c.size) << VersionToText(c.version);
}

TEST(TimerRecordTest, OneByteJobRecordsReadAndWriteBack) {
    // Job bytes: DO on 3, alarm, none, DO off 1 in the one-byte coding.
    const std::uint8_t jobBytes[4] = {0x53, 0x10, 0x00, 0x61};
    const TRegJob jobs[4] = {MakeJob(jtDOOn, 3), MakeJob(jtAlarm, 0), 0, MakeJob(jtDOOff, 1)};
    for (const std::uint32_t version : {V1_5_3, V1_6, V1_10_20_255}) {
        SCOPED_TRACE(VersionToText(version));
        const Bytes record = Record1x(1, 86399, LabelBytes, jobBytes);
        // Starting from log mode 1 and acknowledge mode 2 matters: the 44-byte record has no flags
        // byte, and the reader must reset both to 0 instead of leaving the old values.
        TRegTMRConfig t = Filled();
        t.ReadRecord(version, record.data(), record.size());
        ExpectRead(t, 86399, 0, 0, jobs);

        Bytes written;
        const std::size_t size = t.WriteRecord(version, written);
        if (version == V1_5_3) {
            // Read, never written.
            EXPECT_EQ(size, 0u);
            EXPECT_TRUE(written.empty());
        } else {
            EXPECT_EQ(size, 44u);
            EXPECT_EQ(written, record);
        }
    }
}

TEST(TimerRecordTest, WordJobRecordsReadAndWriteBack) {
    // Jobs already in the form the export conversion keeps.
    const TRegJob jobs[4] = {MakeJob(jtDOOn, 3), MakeJob(jtTMROff, 1), MakeJob(jtLCDOn, 0), 0};
    for (const std::uint32_t version : {V2_0, V2_1_80_0, V2_1_80_1, V2_1_100, V2_2_1, V2_1_160_255}) {
        SCOPED_TRACE(VersionToText(version));
        // The shift binds tighter than the OR, so this is 2 | 4 = 6. The low two bits carry log
        // mode 2 and the bits from bit 2 up carry acknowledge mode 1, which is what ExpectRead is
        // given.
        const std::uint8_t flags = 2 | 1 << 2;  // alarm, automatic acknowledgement
        const Bytes record = Record2x(1, flags, 600, LabelBytes, jobs);
        TRegTMRConfig t;
        t.ReadRecord(version, record.data(), record.size());
        ExpectRead(t, 600, 2, 1, jobs);

        Bytes written;
        EXPECT_EQ(t.WriteRecord(version, written), 40u);
        EXPECT_EQ(written, record);
    }
}

TEST(TimerRecordTest, ExportConversionTurnsJobsIntoFlags) {
    const struct {
        const char* name;
        std::uint32_t version;
        TRegJob jobs[4];
        std::uint32_t logMode;
        TRegJob stored[4];
        // Log mode sits in the low two bits and acknowledge mode above them. In the activate case
        // the two activate jobs give acknowledge mode 1, hence 1 << 2 = 4, while the versions that
        // keep their jobs just pass log mode 1 through.
        std::uint8_t flags;
    } cases[] = {
        // The alarm job becomes the alarm log mode over the event mode set.
        {"alarm first", V2_1_100, {MakeJob(jtAlarm, 0), 0, 0, 0}, 1, {0, 0, 0, 0}, 2},
        // The last job that sets a flag wins.
        {"alarm then event", V2_1_100, {MakeJob(jtAlarm, 0), MakeJob(jtEvent, 0), 0, 0}, 0, {0, 0, 0, 0}, 1},
        {"activate and index drop",
         V2_1_80_1,
         {MakeJob(jtDOActivate, 2), MakeJob(jtLCDOn, 4), MakeJob(jtTMRActivate, 1), MakeJob(jtCTPlus, 3)},
         0,
         {MakeJob(jtDOOn, 2), MakeJob(jtLCDOn, 0), MakeJob(jtTMROn, 1), MakeJob(jtCTPlus, 3)},
         1 << 2},
        {"2.1.80.0 keeps", V2_1_80_0, {MakeJob(jtAlarm, 0), MakeJob(jtDOActivate, 2), 0, 0}, 1,
         {MakeJob(jtAlarm, 0), MakeJob(jtDOActivate, 2), 0, 0}, 1},
        {"2.2.1 keeps", V2_2_1, {MakeJob(jtAlarm, 0), MakeJob(jtDOActivate, 2), 0, 0}, 1,
         {MakeJob(jtAlarm, 0), MakeJob(jtDOActivate, 2), 0, 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRegTMRConfig t;
        t.LogMode = c.logMode;
        for (int k = 0; k < 4; ++k) t.Jobs[k] = c.jobs[k];
        const TRegTMRConfig before = t;
        Bytes written;
        t.WriteRecord(c.version, written);
        ASSERT_EQ(written.size(), 40u);
        // Repeat 0, time 0 and the empty label are the defaults of a fresh timer, so this
        // comparison depends on those defaults as well as on the conversion.
        EXPECT_EQ(written, Record2x(0, c.flags, 0, "", c.stored));
        EXPECT_EQ(t, before);  // the timer itself is not converted
    }
}

TEST(TimerRecordTest, ShortRecordsAreRefusedAndChangeNothing) {
    const struct {
        std::uint32_t version;
        std::size_t size;
        std::uint32_t code;
    } cases[] = {{V1_6, 43, 11305}, {V1_5_3, 0, 11305}, {V2_1_100, 39, 11310}, {V2_2_1, 20, 11310}};
    for (const auto& c : cases) {
        SCOPED_TRACE(VersionToText(c.version));
        // The bytes beyond the given size do not exist for the reader.
        const Bytes storage(c.size, 0x11);
        // The sizes 43 and 39 are one byte short of their layouts. Size 0 under 1.5.3 equals what
        // RecordSize returns for it, but the reader still wants the full 44 bytes.
        TRegTMRConfig t = Filled();
        EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { t.ReadRecord(c.version, storage.data(), storage.size()); }),
                  EMervaneInvalid(c.code).Message());
        EXPECT_EQ(t, Filled());
    }
}

TEST(TimerRecordTest, VersionsOutsideTheLayoutsAreRefused) {
    const TRegTMRConfig t = Filled();
    const Bytes record(44, 0);
    const auto write = [&](std::uint32_t v) {
        // The version is captured by value because this inner lambda runs after the outer call has
        // returned and its parameter is gone. The timer outlives both, so a reference to it is
        // enough.
        return [&t, v] {
            Bytes out;
            t.WriteRecord(v, out);
        };
    };
    const auto read = [&](std::uint32_t v) {
        return [&record, v] {
            TRegTMRConfig x;
            // With 44 bytes the record is long enough for either layout, so the exception can come
            // from the version and not from the size.
            x.ReadRecord(v, record.data(), record.size());
        };
    };
    EXPECT_EQ(ThrownText<EMervaneUnsupportedOldVer>(write(V1_4)), EMervaneUnsupportedOldVer(V1_4).Message());
    EXPECT_EQ(ThrownText<EMervaneUnsupportedOldVer>(read(V1_4)), EMervaneUnsupportedOldVer(V1_4).Message());
    EXPECT_EQ(ThrownText<EMervaneUnsupportedNewVer>(write(V1_10_21)),
              EMervaneUnsupportedNewVer(V1_10_21, MaxVersion1x).Message());
    // 2.2.4 is refused although 2.2.1 is accepted elsewhere, and it is reported against the same
    // 2.x maximum as 2.1.161.
    for (const std::uint32_t v : {V2_1_161, V2_2_4}) {
        EXPECT_EQ(ThrownText<EMervaneUnsupportedNewVer>(write(v)), EMervaneUnsupportedNewVer(v, MaxVersion2x).Message());
        EXPECT_EQ(ThrownText<EMervaneUnsupportedNewVer>(read(v)), EMervaneUnsupportedNewVer(v, MaxVersion2x).Message());
    }
}

TEST(TimerRecordTest, LabelIsCutToTheLayoutsLength) {
    TRegTMRConfig t;
    // Thirty characters fit the 31 of the 1.x label but exceed the 23 of the 2.x one, so one value
    // covers both the kept and the cut case.
    t.Label = std::string(30, 'x');
    for (const auto& [version, kept] : {std::pair{V1_6, 30u}, std::pair{V2_1_100, 23u}}) {
        Bytes written;
        t.WriteRecord(version, written);
        TRegTMRConfig back;
        back.ReadRecord(version, written.data(), written.size());
        EXPECT_EQ(back.Label, std::string(kept, 'x')) << VersionToText(version);
        // For the 2.x layout this is byte 8 + 23 = 31, the last one before the jobs at 32. It must
        // stay zero to end the label.
        EXPECT_EQ(written[8 + kept], 0) << VersionToText(version);
    }
}
