/*
 * Checks how TRegistratorReport turns raw recorder blocks into table rows, and which firmware
 * versions, sizes and counts it accepts. The table tests mostly go through Fill, which hands one
 * report its version, header, totaliser records and raw block and then builds Tables with their
 * values and texts. The version decides the layout that the later calls check against, so it has
 * to be set before them. Packed times and the mapping of versions to bands and record sizes are
 * tested without a report.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/Regexceptions.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "records/FixtureReport.h"
#include "records/Regreport.h"
#include "support/DeviceBuilder.h"

using rpfix::BandCase;
using rpfix::Bands;
using rpfix::Bytes;
using rpfix::Packed;
using rpfix::Ver;

namespace {

// Fills a report the way the recorder operations do; totaliser 0 averages,
// the others sum.
void Fill(TRegistratorReport& report, const BandCase& c, unsigned ttlCount, const Bytes& raw,
          rpfix::HeaderStamp stamp = {}) {
    // Clear drops the version to 0, so SetVersion has to follow it. The header comes next because
    // it is checked against the version and sizes TTLConfigs, which SetTTLRecord then fills by
    // index. BuildTables works on what the earlier calls took, so it is last.
    report.Clear();
    report.SetVersion(c.Version);
    const Bytes header = rpfix::Header(c.Version, 7777, 1, std::uint8_t(ttlCount), stamp);
    report.SetHeader(header.data(), int(header.size()));
    for (unsigned k = 0; k < ttlCount; ++k) {
        const Bytes rec = rpfix::TTLRecord(c.RecordSize, c.Legacy, k == 0 ? 1 : 0, "m3", "Flow " + std::to_string(k));
        report.SetTTLRecord(int(k), rec.data(), int(rec.size()));
    }
    report.SetReportData(raw.data(), int(raw.size()));
    report.BuildTables();
}

// Cell k gets the count k + 1 and the sum value + k, so no cell lacks samples and a read from a
// neighbour's offset shows. Cells(3, 50) is {1, 50}, {2, 51}, {3, 52}.
std::vector<rpfix::Cell> Cells(unsigned n, double value) {
    std::vector<rpfix::Cell> cells;
    for (unsigned k = 0; k < n; ++k) cells.push_back({k + 1, value + k});
    return cells;
}

}  // namespace

// The position of a block, not its time, picks the table: 0 is current, 1 to 72 are hours, 73
// lands in days, 81 and 84 in months. The split must hold for each band although the number of
// cells differs.
TEST(ReportTables, RawBlocksOfEveryBandDecode) {
    for (const BandCase& c : Bands) {
        SCOPED_TRACE(c.Name);
        const unsigned n = c.Band.Cells;
        std::vector<rpfix::Cell> avg = Cells(n, 100);
        avg[0] = {4, 10.0};
        const Bytes raw = rpfix::Raw(c.Band, {
                                                 {0, Packed(2012, 3, 14, 9, 30), avg},
                                                 {1, Packed(2012, 3, 14, 8, 0), Cells(n, 1)},
                                                 // record 2 empty: skipped, no shift
                                                 {3, Packed(2012, 3, 14, 6, 0), Cells(n, 3)},
                                                 {72, Packed(2012, 3, 11, 10, 0), Cells(n, 72)},
                                                 {73, Packed(2012, 3, 13, 0, 0), Cells(n, 73)},
                                                 {81, Packed(2012, 2, 17, 0, 0), Cells(n, 81)},
                                                 {84, Packed(2011, 12, 1, 0, 0), {{0, 5.0}}},
                                             });
        TRegistratorReport report;
        Fill(report, c, n, raw);
        ASSERT_TRUE(report.Valid);
        ASSERT_EQ(report.Tables.size(), 4u);
        EXPECT_EQ(report.Tables[ttlpCurrent].size(), 1u);
        ASSERT_EQ(report.Tables[ttlpHour].size(), 3u);
        EXPECT_EQ(report.Tables[ttlpDay].size(), 1u);
        ASSERT_EQ(report.Tables[ttlpMonth].size(), 2u);
        EXPECT_EQ(report.GetRowCount(), 7);

        // Hours sorted by time; record 72 is the oldest.
        EXPECT_EQ(report.Tables[ttlpHour][0].Time, Packed(2012, 3, 11, 10, 0));
        EXPECT_EQ(report.Tables[ttlpHour][1].Time, Packed(2012, 3, 14, 6, 0));
        EXPECT_EQ(report.Tables[ttlpHour][2].Time, Packed(2012, 3, 14, 8, 0));
        EXPECT_DOUBLE_EQ(report.Tables[ttlpHour][1].DateTime, rtl::EncodeDateTime(2012, 3, 14, 6, 0, 0, 0));

        // A monthly row is stamped on day 1.
        const auto& month = report.Tables[ttlpMonth][1];
        // Block 81 was stamped 17 February. It sits at index 1 because block 84, from December
        // 2011, sorts before it.
        EXPECT_EQ(month.Time, Packed(2012, 2, 1, 0, 0));
        EXPECT_DOUBLE_EQ(month.DateTime, rtl::EncodeDateTime(2012, 2, 1, 0, 0, 0, 0));

        // Averaging totaliser: 10 / 4; the rest sum; the band's last cell is
        // read from its own offset.
        const auto& current = report.Tables[ttlpCurrent][0];
        EXPECT_DOUBLE_EQ(current.Values[0], 2.5);
        EXPECT_DOUBLE_EQ(current.Values[n - 1], 100.0 + (n - 1));
        EXPECT_EQ(current.Cells[n - 1].Count, n);
        EXPECT_FALSE(current.ValueTexts[0].empty());

        // A cell without samples has value 0 and no text.
        const auto& empty = report.Tables[ttlpMonth][0];
        EXPECT_EQ(empty.Time, Packed(2011, 12, 1, 0, 0));
        // Block 84 carries the sum 5.0 with a count of 0. The count decides, so the sum is dropped
        // and the averaging totaliser never divides by zero.
        EXPECT_EQ(empty.Values[0], 0.0);
        EXPECT_TRUE(empty.ValueTexts[0].empty());

        EXPECT_EQ(report.TTLNames.Count(), int(n));
        EXPECT_EQ(report.TTLNames.Strings(int(n) - 1), "СМ" + std::to_string(n));
        // The 15 seconds come from the header stamp; a packed block time stops at minutes.
        EXPECT_DOUBLE_EQ(report.ReportTime, rtl::EncodeDateTime(2012, 3, 14, 9, 30, 15, 0));
        EXPECT_FALSE(report.ReportTimeText.empty());
        EXPECT_EQ(report.TTLConfigs[0].Function, 1);
        EXPECT_EQ(report.TTLConfigs[1].Units, "m3");
        EXPECT_EQ(report.TTLConfigs[1].Label, "Flow 1");
    }
}

// The block carries eight cells but the header counts three totalisers. Cell 2 gives 50 + 2 = 52,
// while cell 3 holds 53 and still shows 0 with no text: the totaliser count is the limit, not the
// band.
TEST(ReportTables, FewerTotalisersThanCellsIgnoreTheRest) {
    const BandCase& b = Bands[1];
    const Bytes raw = rpfix::Raw(b.Band, {{5, Packed(2012, 3, 14, 1, 0), Cells(8, 50)}});
    TRegistratorReport report;
    Fill(report, b, 3, raw);
    const auto& row = report.Tables[ttlpHour].at(0);
    EXPECT_DOUBLE_EQ(row.Values[2], 52.0);
    EXPECT_EQ(row.Values[3], 0.0);
    EXPECT_TRUE(row.ValueTexts[3].empty());
    EXPECT_EQ(report.TTLNames.Count(), 3);
}

// Rows are ordered by the packed number with a stable sort: blocks 1 and 2 share 05:00 and keep
// their order behind block 3 at 04:00. A time that is no calendar date still gives a row.
TEST(ReportTables, EqualTimesKeepBlockOrderAndImpossibleTimesGetRawText) {
    const BandCase& a = Bands[0];
    const std::uint32_t same = Packed(2012, 3, 14, 5, 0);
    const Bytes raw = rpfix::Raw(a.Band, {{1, same, {{1, 1.0}}},
                                          {2, same, {{1, 2.0}}},
                                          {3, Packed(2012, 3, 14, 4, 0), {{1, 3.0}}},
                                          {4, Packed(2012, 13, 0, 10, 5), {{1, 4.0}}}});
    TRegistratorReport report;
    Fill(report, a, 2, raw);
    const auto& hours = report.Tables[ttlpHour];
    ASSERT_EQ(hours.size(), 4u);
    EXPECT_EQ(hours[0].Cells[0].Value, 3.0);
    EXPECT_EQ(hours[1].Cells[0].Value, 1.0);
    EXPECT_EQ(hours[2].Cells[0].Value, 2.0);
    // Month 13 sorts last as a number.
    EXPECT_EQ(hours[3].DateTime, 0.0);
    // Day 0 of month 13 has no DateTime, so the text is made from the unpacked fields without
    // leading zeros.
    EXPECT_EQ(hours[3].TimeText, "0.13.2012 10:5");
    EXPECT_DOUBLE_EQ(hours[3].Values[0], 4.0);  // averaging over 1 sample
}

TEST(ReportTables, ReportTimeThatDoesNotConvert) {
    const BandCase& a = Bands[0];
    rpfix::HeaderStamp bad;
    bad.Month = 0;
    TRegistratorReport report;
    // A header stamp that does not convert makes ReportTime the current time, hence the clock
    // readings on both sides. The empty ReportTimeText is what tells such a report from one with a
    // real stamp.
    const rtl::TDateTime before = rtl::Now();
    Fill(report, a, 1, rpfix::Raw(a.Band, {}), bad);
    const rtl::TDateTime after = rtl::Now();
    EXPECT_TRUE(report.ReportTimeText.empty());
    EXPECT_GE(report.ReportTime, before);
    EXPECT_LE(report.ReportTime, after);
    EXPECT_TRUE(report.Valid);
}

TEST(ReportTables, FormatValuesOnlyOnABuiltReport) {
    rtl::ScopedFormatSettings scoped;
    // The separators are set before Fill because BuildTables already writes value texts.
    scoped.Settings().DecimalSeparator = '.';
    scoped.Settings().ThousandSeparator = ",";
    const BandCase& a = Bands[0];
    TRegistratorReport report;
    report.FormatValues(3, 2);
    EXPECT_TRUE(report.Tables.empty());

    Fill(report, a, 2, rpfix::Raw(a.Band, {{0, Packed(2012, 1, 1, 0, 0), {{4, 10.0}, {1, 12345.678}}}}));
    const auto& row = report.Tables[ttlpCurrent].at(0);
    // Building alone gives ungrouped texts with the decimals the value has. FormatValues(3, 2)
    // then rewrites 12345.678 as 12,345.68, grouped and rounded to two decimals.
    EXPECT_EQ(row.ValueTexts[0], "2.5");
    EXPECT_EQ(row.ValueTexts[1], "12345.678");
    report.FormatValues(3, 2);
    EXPECT_EQ(report.Tables[ttlpCurrent][0].ValueTexts[1], "12,345.68");

    report.Valid = false;
    report.FormatValues(2, 0);
    EXPECT_EQ(report.Tables[ttlpCurrent][0].ValueTexts[1], "12,345.68");
}

// The raw block is judged by its size against the version, even after a refused header. Nine
// totalisers are too many for band B (2.1.50) but fit band C (2.1.100), and five are too many for
// band A. The 8508 bytes of band B pass under 2.2.2 and fail under 2.1.120, which is band C.
TEST(ReportOperations, VersionGatesOfHeaderAndRawBlock) {
    struct Case {
        const char* Name;
        std::uint32_t Version;
        unsigned TTL;
        std::size_t RawSize;
        bool HeaderOk, RawOk;
    };
    const Case cases[] = {
        {"9 under 2.1.50", Ver(2, 1, 50), 9, 8508, false, true},
        {"9 under 2.1.100", Ver(2, 1, 100), 9, 16668, true, true},
        {"8508 under 2.2.2", Ver(2, 2, 2), 8, 8508, true, true},
        {"8508 under 2.1.120", Ver(2, 1, 120), 8, 8508, true, false},
        {"5 in band A", Ver(1, 10, 0), 5, 4428, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRegistratorReport report;
        report.SetVersion(c.Version);
        const Bytes header = rpfix::Header(c.Version, 1, 1, std::uint8_t(c.TTL));
        try {
            report.SetHeader(header.data(), int(header.size()));
            EXPECT_TRUE(c.HeaderOk);
            EXPECT_EQ(report.TTLConfigs.size(), c.TTL);
        } catch (const ERegReportException& e) {
            EXPECT_FALSE(c.HeaderOk);
            EXPECT_EQ(e.Message(), "Данные повреждены");
        }
        const Bytes raw(c.RawSize, 0);
        try {
            report.SetReportData(raw.data(), int(raw.size()));
            EXPECT_TRUE(c.RawOk);
        } catch (const ERegReportException& e) {
            EXPECT_FALSE(c.RawOk);
            EXPECT_EQ(e.Message(), "Данные повреждены");
        }
    }
    TRegistratorReport report;
    report.SetVersion(Ver(2, 1, 60));
    const Bytes shortHeader(19, 0);
    EXPECT_THROW(report.SetHeader(shortHeader.data(), 19), ERegReportException);
}

TEST(ReportOperations, UnsupportedVersionsRaiseTheVersionError) {
    TRegistratorReport report;
    // The last byte, 3, is absent from the version used to build the header, so the message proves
    // that the error names the version given to SetVersion.
    report.SetVersion(Ver(2, 1, 10, 3));
    const Bytes header = rpfix::Header(Ver(2, 1, 10), 1, 1, 1);
    try {
        report.SetHeader(header.data(), 20);
        ADD_FAILURE() << "accepted";
    } catch (const ERegReportException& e) {
        EXPECT_EQ(e.Message(), "Формат (версия 2.1.10.3) не поддерживается приложением");
    }
    EXPECT_THROW(report.BuildTables(), ERegReportException);
    for (std::uint32_t v : {Ver(1, 8, 0), Ver(2, 1, 161), Ver(2, 2, 4)}) {
        report.SetVersion(v);
        EXPECT_THROW(report.SetReportData(nullptr, 0), ERegReportException);
    }

    report.SetVersion(Ver(1, 8, 0));
    // For a version without a layout the count is simply 0, while the serial and vendor getters
    // raise, so callers must expect an exception from those two.
    EXPECT_EQ(report.GetTTLCount(), 0u);
    EXPECT_THROW(report.GetSerialNumber(), ERegReportException);
    EXPECT_THROW(report.GetVendor(), ERegReportException);

    // Version 0 means nothing was taken, so the error speaks of an empty report instead of an
    // unsupported version.
    report.SetVersion(0);
    try {
        report.BuildTables();
        ADD_FAILURE() << "built";
    } catch (const ERegReportException& e) {
        EXPECT_EQ(e.Message(), "Report is empty");
    }
}

// A record of the wrong size for the version (80 bytes where 2.1.60 has 200) raises
// EMervaneInvalid; an index at or past the header's count raises ERegReportException. Record 1 is
// taken although record 0 was refused, so records need no order.
TEST(ReportOperations, TotaliserRecordsAreCheckedAgainstTheVersion) {
    TRegistratorReport report;
    report.SetVersion(Ver(2, 1, 60));
    const Bytes header = rpfix::Header(Ver(2, 1, 60), 1, 1, 2);
    report.SetHeader(header.data(), 20);
    const Bytes wrong = rpfix::TTLRecord(80, false, 1, "", "");
    EXPECT_THROW(report.SetTTLRecord(0, wrong.data(), int(wrong.size())), EMervaneInvalid);
    const Bytes ok = rpfix::TTLRecord(200, false, 3, "kg", "\xD0\xE0\xF1\xF5\xEE\xE4");  // cp1251
    report.SetTTLRecord(1, ok.data(), int(ok.size()));
    EXPECT_EQ(report.TTLConfigs[1].Function, 3);
    EXPECT_EQ(report.TTLConfigs[1].ReportStartHour, 5);
    EXPECT_EQ(report.TTLConfigs[1].Label, "Расход");
    EXPECT_THROW(report.SetTTLRecord(2, ok.data(), int(ok.size())), ERegReportException);
}

// Header and the four Periods survive Clear. The serial read afterwards is still the previous
// report's, so Valid or a version of 0 has to tell whether something is loaded.
TEST(ReportOperations, ClearEmptiesWhatTheReportBuilt) {
    const BandCase& a = Bands[0];
    TRegistratorReport report;
    Fill(report, a, 2, rpfix::Raw(a.Band, {{0, Packed(2012, 1, 1, 0, 0), {{1, 1.0}}}}));
    auto info = testsupport::DeviceBuilder(Ver(2, 1, 60)).Model(21).AI(4).Make();
    report.SetInfo(*info);
    EXPECT_FALSE(report.Config.Info.Empty);
    EXPECT_EQ(report.Config.AI.size(), 4u);
    report.Clear();
    EXPECT_EQ(report.GetVersion(), 0u);
    EXPECT_TRUE(report.TTLConfigs.empty());
    EXPECT_TRUE(report.Tables.empty());
    EXPECT_FALSE(report.Valid);
    EXPECT_EQ(report.TTLNames.Count(), 0);
    EXPECT_TRUE(report.Config.Info.Empty);
    EXPECT_EQ(report.Header.Serial, 7777u);  // the header stays
    EXPECT_EQ(report.Periods.size(), 4u);
}

TEST(ReportTime, PackedFieldsAndOrder) {
    struct Case {
        unsigned Year, Month, Day, Hour, Minute;
    };
    // The second row fills the fields to their limits: 12 bits of year, 4 of month, 5 of day, 5 of
    // hour and 6 of minute make 32. A field too narrow or overlapping another would not come back.
    // Month 15 shows that packing does not check the calendar.
    const Case cases[] = {{2012, 3, 14, 9, 30}, {4095, 15, 31, 31, 63}, {2000, 1, 1, 0, 0}};
    for (const Case& c : cases) {
        const std::uint32_t packed = PackReportTime({c.Year, c.Month, c.Day, c.Hour, c.Minute});
        EXPECT_EQ(packed, Packed(c.Year, c.Month, c.Day, c.Hour, c.Minute));
        const TReportTimeFields f = UnpackReportTime(packed);
        EXPECT_EQ(f.Year, c.Year);
        EXPECT_EQ(f.Month, c.Month);
        EXPECT_EQ(f.Day, c.Day);
        EXPECT_EQ(f.Hour, c.Hour);
        EXPECT_EQ(f.Minute, c.Minute);
    }
    // The year is in the top bits, so comparing the numbers compares the times, which the sorting
    // of rows relies on.
    EXPECT_LT(Packed(2011, 12, 31, 23, 59), Packed(2012, 1, 1, 0, 0));
    const rdt_stamp s = ReportTimeToStamp(Packed(2012, 3, 14, 9, 30));
    // One value per byte from the top: year less 2000, month and day in the first word, hour and
    // minute in the second.
    EXPECT_EQ(s.date, 12u << 24 | 3u << 16 | 14u << 8);
    EXPECT_EQ(s.time, 9u << 24 | 30u << 16);
    EXPECT_EQ(ReportTimeWithDay(Packed(2012, 3, 14, 9, 30), 1), Packed(2012, 3, 1, 9, 30));
}

TEST(ReportBands, VersionBandsAndRecordSizes) {
    struct Case {
        std::uint32_t Version;
        char Band;
        std::size_t Record;
    };
    const Case cases[] = {
        {Ver(1, 8, 255, 255), 0, 0},    {Ver(1, 9, 0), 'A', 80},        {Ver(1, 255, 255, 255), 'A', 80},
        {Ver(2, 0, 0), 0, 0},           {Ver(2, 1, 24, 255), 0, 0},     {Ver(2, 1, 25), 'B', 80},
        {Ver(2, 1, 54), 'B', 200},      {Ver(2, 1, 89, 255), 'B', 200}, {Ver(2, 1, 90), 'C', 200},
        {Ver(2, 1, 132), 'C', 248},     {Ver(2, 1, 160, 255), 'C', 248}, {Ver(2, 1, 161), 0, 0},
        {Ver(2, 2, 0), 'B', 80},        {Ver(2, 2, 3, 255), 'B', 80},   {Ver(2, 2, 4), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Version);
        EXPECT_EQ(GetReportBand(c.Version).Name, c.Band);
        EXPECT_EQ(TTLRecordSize(c.Version), c.Record);
    }
}

// The totaliser records go through the section's own reader for the
// report's version, even when the device information names another.
TEST(ReportTables, TotaliserRecordsAreReadForTheReportsVersion) {
    const BandCase& c = Bands[3];
    TRegistratorReport report;
    report.SetVersion(c.Version);
    // The information names 2.1.60, whose records have 200 bytes. The report must put its own
    // version over it, or the 248-byte records below would be refused.
    report.SetInfo(*testsupport::DeviceBuilder(Ver(2, 1, 60)).Model(21).AI(4).Make());
    EXPECT_EQ(report.GetVersion(), c.Version);
    EXPECT_EQ(report.Config.Info.FirmwareVersion, c.Version);

    const Bytes header = rpfix::Header(c.Version, 1, 1, 1);
    report.SetHeader(header.data(), int(header.size()));
    // 248-byte layout: its first event's type byte at 56, set-point at 58.
    Bytes rec = rpfix::TTLRecord(c.RecordSize, c.Legacy, 2, "m3", "Flow");
    const float setpoint = 12.5f;
    // Offset 58 is not a multiple of 4, so the float is copied as bytes instead of written through
    // a float pointer.
    std::memcpy(&rec[58], &setpoint, 4);
    report.SetTTLRecord(0, rec.data(), int(rec.size()));
    ASSERT_EQ(report.TTLConfigs.size(), 1u);
    const TRegTTLConfig& ttl = report.TTLConfigs[0];
    EXPECT_EQ(ttl.Owner, &report.Config);
    EXPECT_EQ(ttl.SourceType, 1);
    EXPECT_EQ(ttl.Function, 2);
    EXPECT_EQ(ttl.Events[0].TypeByte, 0x11);
    EXPECT_EQ(ttl.Events[0].Setpoint, 12.5f);

    // A record of another layout is refused by that reader.
    const Bytes short80 = rpfix::TTLRecord(80, false, 0, "m3", "Flow");
    EXPECT_THROW(report.SetTTLRecord(0, short80.data(), int(short80.size())), EMervaneInvalid);
}
