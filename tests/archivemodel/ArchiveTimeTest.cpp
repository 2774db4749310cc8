/*
 * Checks the conversions of archive times and channel identities against literal texts, and
 * against snprintf on random stamps. A stamp is compared as an integer, stored as a column value
 * and printed by five formatters that share one signature and shift to summer time first. The
 * minute packing is checked bit field by bit field and then unpacked, and the channel names cover
 * both the known kinds and the numeric fallback.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "Pieces.h"
#include "archivemodel/Archivetime.h"
#include "support/DstOffset.h"
#include "support/RandomStamp.h"

using namespace RegArchive;
using archivemodeltest::At;

namespace {

// The pairs cross field boundaries. In 2023-12-31 23:59:59.99 against 2024-01-01 every field but
// the year is larger in the earlier stamp, so the order holds only if the year outweighs all the
// others in Value.
TEST(ArchiveTime, IntegerOrderIsTimeOrder) {
    struct Case {
        ArchiveTime Earlier, Later;
    } cases[] = {
        {At(2024, 3, 5, 10, 20, 30, 45), At(2024, 3, 5, 10, 20, 31, 0)},
        {At(2023, 12, 31, 23, 59, 59, 99), At(2024, 1, 1)},
        {At(2024, 2, 29, 23, 0, 0, 0), At(2024, 3, 1, 0, 0, 0, 0)},
        {At(1999, 12, 31, 23, 59, 59, 99), At(2099, 1, 1)},
    };
    for (const Case& c : cases) {
        EXPECT_LT(c.Earlier, c.Later) << FormatArchiveTimeTenths(c.Earlier);
        EXPECT_LT(c.Earlier.Value, c.Later.Value);
        EXPECT_EQ(ArchiveTime::FromColumn(c.Later.ColumnValue()), c.Later);
    }
}

TEST(ArchiveTime, Texts) {
    const ArchiveTime t = At(2024, 3, 5, 10, 20, 30, 99);
    EXPECT_EQ(FormatArchiveTime(t), "2024.03.05 10:20:30");
    // Tenths are cut, not rounded: 99 hundredths print as 9 and 9 hundredths as 0.
    EXPECT_EQ(FormatArchiveTimeTenths(t), "2024.03.05 10:20:30.9");
    EXPECT_EQ(FormatArchiveTimeTenths(At(2024, 3, 5, 10, 20, 30, 9)), "2024.03.05 10:20:30.0");
    EXPECT_EQ(FormatArchiveMinutes(t), "2024.03.05 10:20");
    EXPECT_EQ(FormatArchiveDate(t), "2024.03.05");
    EXPECT_EQ(FormatArchiveYearMonth(t), "2024.03");
    // A zero time means no time and prints as an empty text in all five forms, not as a date of
    // zeros.
    for (auto* format : {&FormatArchiveTime, &FormatArchiveTimeTenths, &FormatArchiveMinutes, &FormatArchiveDate,
                         &FormatArchiveYearMonth})
        EXPECT_EQ(format(ArchiveTime()), "");
}

// The texts against printf's forms of the same fields, on random stamps of
// any field values (a damaged tape's stamps are shown too).
TEST(ArchiveTime, TextsAgreeWithPrintfOnRandomStamps) {
    std::mt19937 rng(1217);
    for (int i = 0; i < 20000; ++i) {
        const TMbTimeStamp s = testsupport::RandomStamp(rng, 4, 1990, 100);
        const ArchiveTime t(s);
        // A zero stamp prints as an empty text, which printf's form of its fields would never
        // match.
        if (t.IsZero()) continue;
        // The formatters print the shifted time, so the expected fields must come from the shifted
        // stamp and not from s.
        const TMbTimeStamp shown = MbTimeStampToSummerTime(t.Stamp());
        const unsigned y = shown.Year, mo = shown.Month, d = shown.Day, h = shown.Hours, mi = shown.Minutes,
                       se = shown.Seconds, te = shown.Hundredths / 10u;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04u.%02u.%02u %02u:%02u:%02u", y, mo, d, h, mi, se);
        ASSERT_EQ(FormatArchiveTime(t), buf);
        std::snprintf(buf, sizeof buf, "%04u.%02u.%02u %02u:%02u:%02u.%01u", y, mo, d, h, mi, se, te);
        ASSERT_EQ(FormatArchiveTimeTenths(t), buf);
        std::snprintf(buf, sizeof buf, "%04u.%02u.%02u %02u:%02u", y, mo, d, h, mi);
        ASSERT_EQ(FormatArchiveMinutes(t), buf);
        std::snprintf(buf, sizeof buf, "%04u.%02u.%02u", y, mo, d);
        ASSERT_EQ(FormatArchiveDate(t), buf);
        std::snprintf(buf, sizeof buf, "%04u.%02u", y, mo);
        ASSERT_EQ(FormatArchiveYearMonth(t), buf);
    }
}

TEST(ArchiveTime, TextsShiftIntoSummerTime) {
    // With an offset of one hour the July stamp passes midnight, so the day must change along with
    // the hour; the January stamp stays as it is.
    testsupport::DstOffset dst(1);
    EXPECT_EQ(FormatArchiveTime(At(2024, 7, 1, 23, 30, 0)), "2024.07.02 00:30:00");
    EXPECT_EQ(FormatArchiveTime(At(2024, 1, 15, 23, 30, 0)), "2024.01.15 23:30:00");
}

TEST(MinuteTime, PackKeepsMinutesAndUnpackDropsTheRest) {
    // The minute takes bits 0-5, the hour 6-10, the day 11-15, the month 16-19 and the year the
    // bits from 20 up. Seconds and hundredths have no place, so 23:59:59.99 unpacks as
    // 23:59:00.00.
    const MinuteTime m = PackMinuteTime(At(2024, 12, 31, 23, 59, 59, 99));
    EXPECT_EQ(m & 0x3F, 59u);
    EXPECT_EQ(m >> 6 & 0x1F, 23u);
    EXPECT_EQ(m >> 11 & 0x1F, 31u);
    EXPECT_EQ(m >> 16 & 0xF, 12u);
    EXPECT_EQ(m >> 20, 2024u);
    EXPECT_EQ(UnpackMinuteTime(m), At(2024, 12, 31, 23, 59, 0, 0));
}

TEST(MinuteTime, FormatByMode) {
    const MinuteTime m = PackMinuteTime(At(2024, 3, 5, 14, 7));
    struct Case {
        int Mode;
        bool Result;
        std::string Text;
    } cases[] = {
        {0, true, "2024.03.05 14:07"}, {1, true, "2024.03.05 14:07"}, {2, true, "2024.03.05"},
        {3, true, "2024.03"},          {4, false, "kept"},            {-1, false, "kept"},
    };
    for (const Case& c : cases) {
        // Set anew for each case, because a mode outside 0 to 3 must return false and leave the
        // caller's text untouched.
        std::string text = "kept";
        EXPECT_EQ(FormatMinuteTime(c.Mode, m, text), c.Result) << c.Mode;
        EXPECT_EQ(text, c.Text) << c.Mode;
    }
}

// The printed number is ch_index + 1, but s_index + 1 for analog inputs. An s_type of 256 reads as
// byte 0 and so names the same kind as 0, while an index of -2 becomes -1 and prints as
// 4294967295. Combinations without a name fall back to the four raw numbers, there with s_type -1
// still shown signed.
TEST(ChannelIdentity, ShortNames) {
    struct Case {
        int ChType, ChIndex, SType, SIndex;
        const char* Text;
    } cases[] = {
        {0, 7, 1, 2, "АП3"},  // analog inputs count by s_index
        {0, 0, 0, 4, "АВ5"},       {0, 3, 4, 0, "АВП1"},      {0, 0, 2, 0, "ЧВ1"},
        {0, 0, 3, 0, "МВ1"},       {1, 1, 0, 0, "АЕ2"},       {1, 0, 1, 5, "ВЕ1"},
        {2, 4, 0, 0, "ДВ5"},       {2, 4, 9, 0, "ДВ5"},       {3, 0, 2, 0, "РВ1"},
        {3, 2, 0, 0, "Р3"},        {3, 0, 5, 0, "РТ1"},       {4, 0, 0, 0, "СМ1"},
        {5, 1, 0, 0, "СЧ2"},       {6, 0, 0, 0, "ИП1"},       {7, 9, 0, 0, "Т10"},
        {3, 0, 6, 0, "3.0 / 6.0"}, {1, 2, 2, 0, "1.2 / 2.0"}, {9, 1, 0, 0, "9.1 / 0.0"},
        {0, 0, 5, 0, "0.0 / 5.0"}, {0, 1, -1, 2, "0.1 / -1.2"},  // s_type read as a byte: 255
        {0, 0, 256, 0, "АВ1"},     {2, -2, 0, 0, "ДВ4294967295"},  // the number taken unsigned
        {0, 0, 0, 99999, "АВ100000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChannelShortName(c.ChType, c.ChIndex, c.SType, c.SIndex), c.Text)
            << c.ChType << "." << c.ChIndex << " / " << c.SType << "." << c.SIndex;
}

TEST(ChannelIdentity, SmallPackings) {
    EXPECT_EQ(OneBasedIndexText(0), "1");
    EXPECT_EQ(OneBasedIndexText(41), "42");
    // The first part goes into the highest byte, so packed versions compare in the order of their
    // parts; the three-part form fills only the low three bytes.
    EXPECT_EQ(MakeVersion4(1, 2, 3, 4), 0x01020304u);
    EXPECT_EQ(MakeVersion3(0xFF, 2, 0x80), 0xFF0280u);
}

}  // namespace
