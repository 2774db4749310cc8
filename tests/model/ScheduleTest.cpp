/*
 * Pins down the byte record of a schedule item, the configuration versions it can be read and
 * written for, and the texts, dates and comparisons built on its fields. The version passed in
 * selects the layout: 11 bytes in the accepted 1.x range, 13 in the 2.x ranges. Records go through
 * ReadRecord and WriteRecord on plain bytes and through Load and Save on streams. Two helpers turn
 * a written record and a version refusal into values that the tests can compare directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/Stream.h"
#include "platform/StringList.h"
#include "support/DeviceBuilder.h"
#include "support/RecordChecks.h"

using testsupport::ThrownText;
using Bytes = std::vector<std::uint8_t>;
using Item = TRegScheduleItemConfig;

namespace {

constexpr std::uint32_t V1_8 = RegVersion(1, 8, 4);
constexpr std::uint32_t V2_1_150 = RegVersion(2, 1, 150);

// Also checks that the count WriteRecord returns matches the bytes it appended, so each round trip
// below covers the count too.
Bytes Write(const Item& item, std::uint32_t version) {
    Bytes out;
    const std::size_t written = item.WriteRecord(version, out);
    EXPECT_EQ(written, out.size());
    return out;
}

// Gives "" when nothing is thrown. The "new" case carries the message along, so that a test can
// look for the version limit named in it; exceptions of other types pass through and fail the
// test.
std::string VersionFailure(const std::function<void()>& action) {
    try {
        action();
    } catch (const EMervaneUnsupportedOldVer&) {
        return "old";
    } catch (const EMervaneUnsupportedNewVer& e) {
        return "new " + e.Message();
    }
    return "";
}

}  // namespace

TEST(ScheduleTest, RecordsReadToFieldsAndWriteBack) {
    // Enabled byte 5, repetition 4, 07:05 for 1 h 30 min, weekday 6, 29 February.
    const Bytes old{5, 4, 5, 7, 30, 1, 6, 29, 2, 0x52, 0x00};
    Item a;
    a.ReadRecord(V1_8, old.data(), old.size());
    EXPECT_EQ(a.Enabled, 1);
    EXPECT_EQ(a.Repeat, 4);
    EXPECT_EQ(a.StartMinute, 5u);
    EXPECT_EQ(a.StartHour, 7u);
    EXPECT_EQ(a.DurationMinute, 30u);
    EXPECT_EQ(a.DurationHour, 1u);
    EXPECT_EQ(a.Weekday, 6u);
    EXPECT_EQ(a.Day, 29u);
    EXPECT_EQ(a.Month, 2u);
    EXPECT_EQ(a.Jobs[0], MakeJob(jtDOOn, 2));
    EXPECT_EQ(a.Jobs[1], 0);
    // An enabled byte of 5 is read as 1, so byte 0 is the one place where the written record
    // differs from the one read. The single byte 0x52 carries both the type and the index of a
    // job; the 13-byte layout uses two bytes, as in 0x0A, 0x03 for index 3.
    Bytes expected = old;
    expected[0] = 1;
    EXPECT_EQ(Write(a, V1_8), expected);

    const Bytes current{1, 2, 59, 23, 0, 12, 3, 0, 0, 0x0A, 0x03, 0x1E, 0xFF};
    Item b;
    b.ReadRecord(V2_1_150, current.data(), current.size());
    EXPECT_EQ(b.Jobs[0], MakeJob(jtSMSet, 3));
    EXPECT_EQ(b.Jobs[1], MakeJob(jtTTLZero, 255));
    EXPECT_EQ(b.StartHour, 23u);
    EXPECT_EQ(Write(b, V2_1_150), current);
    EXPECT_EQ(Write(b, RegVersion(2, 2, 1)), current);

    // The stream forms take the device's version for reading.
    const auto info = testsupport::DeviceBuilder(V2_1_150).Make();
    rtl::TMemoryStream s;
    b.Save(*info, V2_1_150, s);
    // Reading goes on from the current position, which stands at the end after Save.
    s.SetPosition(0);
    Item c;
    c.Load(*info, s);
    EXPECT_EQ(c, b);
}

TEST(ScheduleTest, RecordSizesAndShortRecords) {
    EXPECT_EQ(Item::RecordSize(RegVersion(1, 5, 9)), 0u);
    EXPECT_EQ(Item::RecordSize(RegVersion(1, 6, 0)), 11u);
    EXPECT_EQ(Item::RecordSize(RegVersion(1, 10, 20, 255)), 11u);
    EXPECT_EQ(Item::RecordSize(RegVersion(1, 10, 21)), 0u);
    EXPECT_EQ(Item::RecordSize(RegVersion(2, 0, 0)), 13u);
    EXPECT_EQ(Item::RecordSize(RegVersion(2, 2, 3)), 13u);
    EXPECT_EQ(Item::RecordSize(RegVersion(2, 1, 161)), 0u);

    const Bytes record(13, 1);
    Item item;
    // The record bytes are 1, so a refused read that had already stored fields would change this
    // 9.
    item.Month = 9;
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { item.ReadRecord(V2_1_150, record.data(), 12); }), "{15101}");
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { item.ReadRecord(V1_8, record.data(), 10); }), "{15101}");
    EXPECT_EQ(item.Month, 9u);
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { item.ReadRecord(V1_8, record.data(), 11); }), "no exception");

    const auto info = testsupport::DeviceBuilder(V2_1_150).Make();
    rtl::TMemoryStream cut;
    // One byte short of the 13 needed; here the stream itself reports the failure.
    cut.WriteBuffer(record.data(), 12);
    cut.SetPosition(0);
    EXPECT_THROW(item.Load(*info, cut), rtl::EReadError);
}

TEST(ScheduleTest, VersionGates) {
    const Item item;
    // Yields the number of bytes saved as text, or the kind of refusal.
    const auto save = [&](std::uint32_t v) {
        rtl::TMemoryStream s;
        const std::string failure = VersionFailure([&] { item.Save(TRegInfo(), v, s); });
        return failure.empty() ? std::to_string(s.Size()) : failure;
    };
    EXPECT_EQ(save(RegVersion(1, 5, 255, 255)), "old");
    EXPECT_EQ(save(RegVersion(1, 6, 0)), "11");
    EXPECT_EQ(save(RegVersion(1, 10, 20, 255)), "11");
    EXPECT_EQ(save(RegVersion(2, 2, 1)), "13");
    EXPECT_EQ(save(RegVersion(2, 1, 160, 255)), "13");
    const std::string above1x = save(RegVersion(1, 10, 21));
    EXPECT_EQ(above1x.substr(0, 4), "new ");
    EXPECT_NE(above1x.find("до 1.10.20"), std::string::npos) << above1x;
    const std::string above2x = save(RegVersion(2, 1, 161));
    EXPECT_NE(above2x.find("до 2.1.160"), std::string::npos) << above2x;

    // 13 bytes are enough for either layout, so a refusal comes from the version and not from the
    // length.
    const Bytes record(13, 0);
    Item read;
    EXPECT_EQ(VersionFailure([&] { read.ReadRecord(RegVersion(1, 5, 0), record.data(), 13); }), "old");
    EXPECT_EQ(VersionFailure([&] { read.ReadRecord(RegVersion(2, 3, 0), record.data(), 13); }).substr(0, 3),
              "new");
}

TEST(ScheduleTest, TextsAndComparisons) {
    Item a;
    a.StartHour = 7;
    a.StartMinute = 5;
    a.DurationMinute = 30;
    EXPECT_EQ(a.GetStartText(), "07:05");
    // The text shows the duration, 0 h 30 min, and not the start plus the duration, which would be
    // 07:35.
    EXPECT_EQ(a.GetEndText(), "00:30");

    Item b = a;
    b.DurationHour = 2;
    b.Jobs[1] = MakeJob(jtAlarm, 0);
    EXPECT_TRUE(a.StartEquals(b));
    EXPECT_FALSE(a == b);

    // Repeat decides which date fields count: Weekday matters for 2 but not for 0, Day for 3 but
    // not for 2, Month for 4 but not for 3. Start time and Repeat are compared as well.
    const struct {
        std::uint8_t repeat;
        void (*change)(Item&);
        bool equal;
    } cases[] = {
        {0, [](Item& i) { i.Weekday = 3; }, true},
        {2, [](Item& i) { i.Weekday = 3; }, false},
        {2, [](Item& i) { i.Day = 3; }, true},
        {3, [](Item& i) { i.Day = 3; }, false},
        {3, [](Item& i) { i.Month = 3; }, true},
        {4, [](Item& i) { i.Month = 3; }, false},
        {1, [](Item& i) { i.StartMinute = 6; }, false},
        {1, [](Item& i) { i.Repeat = 2; }, false},
    };
    for (const auto& c : cases) {
        Item x = a, y = a;
        x.Repeat = y.Repeat = c.repeat;
        // Runs after both Repeat values are set, otherwise the case that changes Repeat would be
        // overwritten.
        c.change(y);
        EXPECT_EQ(x.StartEquals(y), c.equal) << int(c.repeat);
    }
}

TEST(ScheduleTest, DatesAndDayNames) {
    Item item;
    // 30 February exists in no year, and the method then falls back to today's date.
    item.Day = 30;
    item.Month = 2;
    const rtl::TDateTime today = rtl::Date();
    const rtl::TDateTime got = item.GetDateThisYear();
    // Midnight may pass between the two calls.
    EXPECT_TRUE(got == today || got == rtl::Date()) << got;

    item.Day = 15;
    item.Month = 6;
    int year, month, day, y0, m0, d0;
    rtl::DecodeDate(item.GetDateThisYear(), year, month, day);
    rtl::DecodeDate(rtl::Date(), y0, m0, d0);
    EXPECT_EQ(year, y0);
    EXPECT_EQ(month, 6);
    EXPECT_EQ(day, 15);

    rtl::TStringList names;
    // The old entry must go: FillDayNames replaces the list, otherwise the count would be 8.
    names.Add("stale");
    Item::FillDayNames(names);
    ASSERT_EQ(names.Count(), 7);
    EXPECT_EQ(names.Strings(0), "понедельник");
    EXPECT_EQ(names.Strings(6), "воскресенье");
    // Weekday counts from 0 for Monday to 6 for Sunday.
    item.Weekday = 6;
    EXPECT_EQ(item.GetDayName(), "воскресенье");
    item.Weekday = 0;
    EXPECT_EQ(item.GetDayName(), "понедельник");
}
