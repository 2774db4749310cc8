/*
 * Checks how a summator is stored in its 64-byte record under the 1.x and 2.x layouts, and how it
 * is described in text. Fill gives a channel known contents; a test writes that channel, looks at
 * single bytes, reads the record into the second channel and compares the two. WriteRecord is told
 * the version, while ReadRecord takes it from the owning configuration, so both must name the same
 * one for a round trip. The writer and the reader accept different ranges of versions, and each
 * limit is checked by its exception.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/RecordChecks.h"
#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "platform/StringList.h"
#include "support/ConfigBuilder.h"
#include "support/SectionRecordChecks.h"

using testsupport::ConfigBuilder;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint32_t V1_5_2 = RegVersion(1, 5, 2);
constexpr std::uint32_t V1_8_9 = RegVersion(1, 8, 9);
constexpr std::uint32_t V2_0_1 = RegVersion(2, 0, 1);
// The newest version written with success here; 2.1.30 is refused by the writer but accepted by
// the reader.
constexpr std::uint32_t V2_1_24 = RegVersion(2, 1, 24, 255);
constexpr std::uint32_t V2_1_30 = RegVersion(2, 1, 30);

std::unique_ptr<TRegConfig> MakeConfig(std::uint32_t version) {
    // Four inputs give the source index 2 used by Fill a name to show, and two summators let one
    // be written and the other read back.
    return ConfigBuilder(version).AI(4).Summators(2).Make();
}

using testsupport::FloatAt;
using testsupport::ThrownText;

void Fill(TRegSMConfig& s) {
    s.Source = 2;
    s.WorkMode = 1;
    s.Period = 2;
    s.Digits = 3;
    s.Value = 12.5f;
    s.Units = "кг";
    s.Label = "подача";
    // An event lists its set-point, type, digits and jobs. The two events differ, so swapped ones
    // would show, and the set-points are exact in binary, so they can be compared with ==.
    s.Events[0] = {100.0f, 1, 2, {MakeJob(jtDOOn, 1), 0}};
    s.Events[1] = {-5.5f, 0, 1, {MakeJob(jtDOOff, 0), MakeJob(jtDOOn, 2)}};
}

}  // namespace

TEST(SummatorTest, RecordSizeByVersion) {
    // The last version before 1.5 has no summator record, which a size of 0 expresses.
    EXPECT_EQ(TRegSMConfig::RecordSize(RegVersion(1, 4, 255, 255)), 0u);
    for (const std::uint32_t v : {RegVersion(1, 5, 0), RegVersion(1, 9, 3), V2_0_1, V2_1_30})
        EXPECT_EQ(TRegSMConfig::RecordSize(v), 64u) << VersionToText(v);
}

TEST(SummatorTest, RecordsRoundTripOverBands) {
    // Both layouts fill 64 bytes. In 1.x the label takes 31 characters and a zero from byte 16, so
    // events start at 16 + 32 = 48 and 48 + 2 * 8 = 64. In 2.x it is 16 + 24 = 40 and 40 + 2 * 12
    // = 64.
    const struct {
        std::uint32_t version;
        std::size_t eventAt, eventSize, labelChars;
    } cases[] = {{V1_5_2, 48, 8, 31}, {V1_8_9, 48, 8, 31}, {V2_0_1, 40, 12, 23}, {V2_1_24, 40, 12, 23}};
    for (const auto& c : cases) {
        SCOPED_TRACE(VersionToText(c.version));
        auto config = MakeConfig(c.version);
        Fill(config->SM[0]);
        Bytes first;
        ASSERT_EQ(config->SM[0].WriteRecord(c.version, first), 64u);
        ASSERT_EQ(first.size(), 64u);
        EXPECT_EQ(FloatAt(first, c.eventAt), 100.0f);
        EXPECT_EQ(FloatAt(first, c.eventAt + c.eventSize), -5.5f);
        // The set-point takes the first four bytes of an event; the type and the digits follow at
        // 4 and 5.
        EXPECT_EQ(first[c.eventAt + 4], 1);
        EXPECT_EQ(first[c.eventAt + 5], 2);
        EXPECT_EQ(first[16 + c.labelChars], 0);

        TRegSMConfig& back = config->SM[1];
        back.ReadRecord(first.data(), first.size());
        EXPECT_TRUE(back == config->SM[0]);
        Bytes second;
        back.WriteRecord(c.version, second);
        // Writing the record back byte for byte also covers what equality alone might not look at.
        EXPECT_EQ(second, first);
    }
}

// One byte per job in the 1.x layout, the packed word in the 2.x layout.
TEST(SummatorTest, JobWidthByLayout) {
    const TRegJob job = MakeJob(jtDOOn, 1);
    auto old = MakeConfig(V1_8_9);
    Fill(old->SM[0]);
    Bytes r;
    old->SM[0].WriteRecord(V1_8_9, r);
    // The jobs start 6 bytes into the event: 48 + 6 = 54, then 55 for the second.
    EXPECT_EQ(r[54], EncodeEventJob(V1_8_9, job));
    EXPECT_EQ(r[55], 0);

    auto later = MakeConfig(V2_0_1);
    Fill(later->SM[0]);
    r.clear();
    later->SM[0].WriteRecord(V2_0_1, r);
    // Here they start at 40 + 6 = 46 and take two bytes each, low byte first, so the second is at
    // 48.
    EXPECT_EQ(r[46] | r[47] << 8, job);
    EXPECT_EQ(r[48] | r[49] << 8, 0);
}

TEST(SummatorTest, LabelLengthByLayout) {
    // The limit is 30 characters for 1.8.9 and 23 for 2.0.1, where the longer events leave less
    // room.
    testsupport::ExpectLabelKeptByLayout(&TRegConfig::SM, MakeConfig, {{V1_8_9, 30}, {V2_0_1, 23}});
}

TEST(SummatorTest, WriterVersionLimits) {
    TRegSMConfig s;
    Bytes out;
    EXPECT_THROW(s.WriteRecord(RegVersion(1, 4, 9), out), EMervaneUnsupportedOldVer);
    // Version 1.9.3 has a record size but cannot be written; the error names the limit of its own
    // 1.x line, not the 2.x one.
    EXPECT_EQ(ThrownText<EMervaneUnsupportedNewVer>([&] { s.WriteRecord(RegVersion(1, 9, 3), out); }),
              EMervaneUnsupportedNewVer(RegVersion(1, 9, 3), MaxVersion1x).Message());
    EXPECT_EQ(ThrownText<EMervaneUnsupportedNewVer>([&] { s.WriteRecord(V2_1_30, out); }),
              EMervaneUnsupportedNewVer(V2_1_30, MaxVersion2x).Message());
    // A refused write must leave the caller's buffer untouched.
    EXPECT_TRUE(out.empty());

    // The reader still takes a 2.1.30 record in the 2.x layout.
    auto config = MakeConfig(V2_1_30);
    Bytes r(64, 0);
    r[0] = 3;
    std::memcpy(&r[16], "метка", 5);
    config->SM[0].ReadRecord(r.data(), r.size());
    EXPECT_EQ(config->SM[0].Source, 3);
}

TEST(SummatorTest, ReaderChecksSizeAndVersion) {
    const Bytes r(64, 0);
    // Each layout reports a short record with its own code, so the version is looked at before the
    // size error is raised.
    const std::pair<std::uint32_t, std::uint32_t> shortCases[] = {{V1_5_2, 10146}, {V2_0_1, 10169}};
    for (const auto& [version, code] : shortCases) {
        auto config = MakeConfig(version);
        // One byte short is enough to be refused.
        EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { config->SM[0].ReadRecord(r.data(), 63); }),
                  EMervaneInvalid(code).Message())
            << VersionToText(version);
        EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { config->SM[0].ReadRecord(r.data(), 0); }),
                  EMervaneInvalid(code).Message());
    }
    auto config = MakeConfig(V2_0_1);
    // Changing the version in the owner's Info is enough to change the outcome, as the reader is
    // given no version of its own.
    config->Info.FirmwareVersion = RegVersion(1, 4, 9);
    EXPECT_THROW(config->SM[0].ReadRecord(r.data(), 64), EMervaneUnsupportedOldVer);
    config->Info.FirmwareVersion = RegVersion(2, 2, 1);
    EXPECT_EQ(ThrownText<EMervaneUnsupportedNewVer>([&] { config->SM[0].ReadRecord(r.data(), 64); }),
              EMervaneUnsupportedNewVer(RegVersion(2, 2, 1), MaxVersion2x).Message());
}

TEST(SummatorTest, BytesTakenAsStored) {
    auto config = MakeConfig(V2_0_1);
    Bytes r(64, 0);
    // Values outside the known choices are kept and not clamped, so a later write can return them.
    // Byte 44 is the first event's type, 40 + 4.
    r[1] = 7;
    r[2] = 9;
    r[44] = 5;
    config->SM[0].ReadRecord(r.data(), r.size());
    EXPECT_EQ(config->SM[0].WorkMode, 7);
    EXPECT_EQ(config->SM[0].Period, 9);
    EXPECT_EQ(config->SM[0].Events[0].EventType, 5);
}

TEST(SummatorTest, TextsAndDescription) {
    auto config = MakeConfig(V2_0_1);
    TRegSMConfig& s = config->SM[1];
    Fill(s);
    s.Units = "м'3";
    EXPECT_EQ(s.GetValueText(), FormatFloatPrec(3, 12.5));
    // Three digits turn 12.5 into a text ending in 500; looking for just that part leaves the
    // decimal separator open.
    EXPECT_NE(s.GetValueText().find("500"), std::string::npos);
    EXPECT_EQ(s.GetEventSetpointText(1), FormatFloatPrec(1, -5.5));
    rtl::TStringList lines;
    EXPECT_TRUE(DescribeSM(*config, 1, lines));
    std::vector<std::string> got;
    for (int i = 0; i < lines.Count(); ++i) got.push_back(lines.Strings(i));
    const std::vector<std::string> expected = {
        "канал: " + config->Info.AINames.Strings(2), "работа: постоянно", "период: 1 час",
        "значение: " + s.GetValueText(), "ед.изм.: 'м''3'"};
    EXPECT_EQ(got, expected);

    // A mode without a name is shown as its number in braces, so odd records can still be
    // described.
    s.WorkMode = 4;
    rtl::TStringList odd;
    DescribeSM(*config, 1, odd);
    EXPECT_EQ(odd.Strings(1), "работа: {4}");
}
