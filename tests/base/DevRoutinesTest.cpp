#include "base/Regdevroutines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "base/rdt.h"

namespace {

TEST(SteelGrades, TableShape) {
    int rows = 0;
    while (flow_steel_grades[rows].name) ++rows;
    EXPECT_EQ(rows, 46);
    EXPECT_EQ(std::u16string(flow_steel_grades[0].name), u"35Л");
    EXPECT_EQ(std::u16string(flow_steel_grades[44].name), u"316 (S31600/CF8M)");
    EXPECT_EQ(std::u16string(flow_steel_grades[45].name), u"304");
    EXPECT_EQ(flow_steel_grades[45].t_low, -268.0f);
    EXPECT_EQ(flow_steel_grades[40].t_high, 1000.0f);

    // The names that spell X in Latin must stay exactly these.
    std::set<int> latin;
    for (int i = 0; i < rows; ++i)
        for (const char16_t* p = flow_steel_grades[i].name; *p; ++p)
            if (*p == u'X') latin.insert(i);
    EXPECT_EQ(latin, (std::set<int>{23, 28, 29, 30, 31, 34}));
}

TEST(SteelGrades, FindByCoefficients) {
    struct Case {
        float a0, a1, a2;
        int expected;
    };
    const Case cases[] = {
        {10.8f, 10.0f, 0.0f, 4},       // 15К, not its twin 20К
        {15.2f, 6.6f, 0.6f, 44},
        {10.8f, 10.0f, 0.0001f, -1},
        {10.2f, 10.4f, -5.6f, 12},     // first of 12, 13 and 15
        {10.72f, 14.667f, 0.0f, 20},
        {16.206f, 6.571f, 0.0f, 35},
        {10.26f, 14.0f, 0.0f, 0},
        {14.7f, 9.8f, 7.4f, 45},
        {0.0f, 0.0f, 0.0f, -1},        // the closing row is not a grade
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(find_float_triple(c.a0, c.a1, c.a2), c.expected);
    }
    // Every row is found, at itself or at an earlier row with the same triple.
    for (int i = 0; flow_steel_grades[i].name; ++i) {
        const TRegFlowMaterial& g = flow_steel_grades[i];
        const int found = find_float_triple(g.a0, g.a1, g.a2);
        ASSERT_GE(found, 0);
        EXPECT_LE(found, i);
        EXPECT_EQ(flow_steel_grades[found].a2, g.a2);
    }
}

TEST(DevRoutines, DOModePermission) {
    EXPECT_TRUE(IsDOModeAllowed(0, 0));
    EXPECT_FALSE(IsDOModeAllowed(1, 0));
    for (unsigned kind = 1; kind <= 4; ++kind) {
        SCOPED_TRACE(kind);
        for (unsigned mode = 0; mode <= 6; ++mode) EXPECT_TRUE(IsDOModeAllowed(mode, kind));
        EXPECT_FALSE(IsDOModeAllowed(7, kind));
    }
    for (unsigned kind = 0; kind <= 5; ++kind) EXPECT_FALSE(IsDOModeAllowed(7, kind));
    for (unsigned mode = 0; mode < 8; ++mode) EXPECT_FALSE(IsDOModeAllowed(mode, 5));
    // Outside the table: no permission, and no read past it.
    for (unsigned kind : {6u, 7u, 255u, 0xFFFFFFFFu}) EXPECT_FALSE(IsDOModeAllowed(0, kind));
    EXPECT_FALSE(IsDOModeAllowed(32, 1));
    EXPECT_FALSE(IsDOModeAllowed(1000, 1));
}

TEST(DevRoutines, DOModeByControlSourceAndRegulatorMode) {
    // Set points (code 0) and a regulator that is off allow the discrete mode only.
    EXPECT_TRUE(DOModeAllowedForControl(0, 0));
    EXPECT_FALSE(DOModeAllowedForControl(1, 0));
    EXPECT_TRUE(DOModeAllowedForControl(6, 4));
    EXPECT_FALSE(DOModeAllowedForControl(0, 5));
    EXPECT_FALSE(DOModeAllowedForRegulator(1, 0));
    EXPECT_TRUE(DOModeAllowedForRegulator(3, 2));
    // A code outside the device's list reads as -1: nothing is allowed.
    EXPECT_FALSE(DOModeAllowedForControl(0, -1));
    EXPECT_FALSE(DOModeAllowedForRegulator(0, -1));
}

TEST(DevRoutines, RussianPluralForm) {
    struct Case {
        unsigned count, form;
    };
    const Case cases[] = {{0, 0},   {1, 1},   {2, 2},    {4, 2},    {5, 0},   {11, 0},  {12, 0},
                          {14, 0},  {20, 0},  {21, 1},   {22, 2},   {23, 2},  {25, 0},  {101, 1},
                          {111, 0}, {112, 0}, {1001, 1}, {1012, 0}, {4294967295u, 0}};
    for (const Case& c : cases) EXPECT_EQ(RussianPluralForm(c.count), c.form) << c.count;
    EXPECT_EQ(PluralWord(1, "файлов", "файл", "файла"), "файл");
    EXPECT_EQ(PluralWord(3, "файлов", "файл", "файла"), "файла");
    EXPECT_EQ(PluralWord(11, "файлов", "файл", "файла"), "файлов");
    EXPECT_EQ(PluralCount(21, "устройств", "устройство", "устройства"), "21 устройство");
    EXPECT_EQ(PluralCount(0, "устройств", "устройство", "устройства"), "0 устройств");
}

TEST(DevRoutines, BitPairs) {
    EXPECT_EQ(SetBitPair(0xFFFF, 1, 3), 0xFFF3);
    EXPECT_EQ(SetBitPair(0, 7, 2), 0x8000);
    EXPECT_EQ(SetBitPair(0xFFFF, 0, 1), 0xFFFD);
    EXPECT_EQ(SetBitPair(0x0000, 3, 1), 0x0040);
    EXPECT_EQ(SetBitPair(0x1234, 8, 2), 0x1234);

    EXPECT_EQ(GetBitPair(0x000C, 1), 0u);  // pattern 3
    EXPECT_EQ(GetBitPair(0x8000, 7), 2u);
    EXPECT_EQ(GetBitPair(0x0040, 3), 1u);
    EXPECT_EQ(GetBitPair(0xFFFF, 9), 0u);

    // Round trip of every field and value through a busy word.
    for (unsigned n = 0; n < 8; ++n)
        for (unsigned v = 0; v <= 2; ++v) {
            const std::uint16_t w = SetBitPair(0xA5A5, n, v);
            EXPECT_EQ(GetBitPair(w, n), v);
            EXPECT_EQ(w & ~(3u << (2 * n)), 0xA5A5u & ~(3u << (2 * n))) << "other fields changed";
            EXPECT_TRUE(BitPairEquals(w, n, v));
            EXPECT_FALSE(BitPairDiffers(w, n, v));
        }

    // Comparison is raw: pattern 3 equals 3 although it reads as 0.
    EXPECT_TRUE(BitPairEquals(0x000C, 1, 3));
    EXPECT_FALSE(BitPairEquals(0x000C, 1, 0));
    EXPECT_TRUE(BitPairDiffers(0x0004, 1, 2));
    // A value wider than two bits spills into the next field and differs.
    EXPECT_FALSE(BitPairEquals(0x0010, 1, 4));
}

rdt_stamp Stamp(unsigned year, unsigned month, unsigned day, unsigned h, unsigned m, unsigned s) {
    return {rdt_make_date(year, month, day), rdt_make_time(h, m, s)};
}

TTapeHeaderRecordV2 Header(std::uint32_t version, unsigned kind, unsigned number, std::uint32_t samples,
                           const rdt_stamp& start, const rdt_stamp& stop) {
    TTapeHeaderRecordV2 h{};
    h.Version = version;
    h.KindAndNumber = (kind << 24) | number;
    h.TapeId = 77;
    h.SampleCount = samples;
    std::memcpy(h.Start, &start, 8);
    std::memcpy(h.Stop, &stop, 8);
    return h;
}

rdt_stamp StartOf(const TTapeHeaderRecordV2& h) {
    rdt_stamp s;
    std::memcpy(&s, h.Start, 8);
    return s;
}
rdt_stamp StopOf(const TTapeHeaderRecordV2& h) {
    rdt_stamp s;
    std::memcpy(&s, h.Stop, 8);
    return s;
}

struct TapeCase {
    const char* name;
    std::uint32_t version;
    unsigned kind, number;
    std::uint32_t samples;
    rdt_stamp start, stop;
    rdt_stamp wantStart, wantStop;
};

void RunTapeCases(const TapeCase* begin, const TapeCase* end) {
    for (const TapeCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        TTapeHeaderRecordV2 h = Header(c->version, c->kind, c->number, c->samples, c->start, c->stop);
        AdjustTapeHeaderTimes(h);
        EXPECT_EQ(rdt_stamp_key(StartOf(h)), rdt_stamp_key(c->wantStart));
        EXPECT_EQ(rdt_stamp_key(StopOf(h)), rdt_stamp_key(c->wantStop));
        EXPECT_EQ(h.Version, c->version);
        EXPECT_EQ(h.SampleCount, c->samples);
        EXPECT_EQ(h.TapeId, 77u);
    }
}

TEST(TapeHeaderRepair, StoppedClockBand) {
    const rdt_stamp bad = Stamp(208, 5, 10, 10, 0, 0);
    const rdt_stamp badLate = Stamp(223, 5, 10, 23, 59, 30);
    const rdt_stamp good = Stamp(16, 5, 10, 10, 0, 0);
    const rdt_stamp y224 = Stamp(224, 5, 10, 10, 0, 0);
    const rdt_stamp y207 = Stamp(207, 5, 10, 10, 0, 0);
    const TapeCase cases[] = {
        {"2.1.112.0, 600 samples of 0.1 s", 0x02017000, 0, 100, 600, bad, bad, good,
         Stamp(16, 5, 10, 10, 1, 0)},
        {"start year already right", 0x02017000, 0, 100, 600, good, good, good, good},
        {"carry into the next day", 0x02017000, 0, 100, 600, badLate, badLate, Stamp(31, 5, 10, 23, 59, 30),
         Stamp(31, 5, 11, 0, 0, 30)},
        {"1.10.6.0 first, 0.2 s per sample", 0x010A0600, 0, 100, 600, bad, bad, good,
         Stamp(16, 5, 10, 10, 2, 0)},
        {"1.10.10.255 last", 0x010A0AFF, 0, 100, 10, bad, bad, good, Stamp(16, 5, 10, 10, 0, 2)},
        {"1.10.5.255 below", 0x010A05FF, 0, 100, 600, bad, bad, bad, bad},
        {"2.1.110.10 first", 0x02016E0A, 0, 100, 600, bad, bad, good, Stamp(16, 5, 10, 10, 1, 0)},
        {"2.1.110.9 below", 0x02016E09, 0, 100, 600, bad, bad, bad, bad},
        {"2.1.116.255 last", 0x020174FF, 0, 100, 0, bad, bad, good, good},
        {"year byte 224 above", 0x02017000, 0, 100, 600, y224, y224, y224, y224},
        {"year byte 207 below", 0x02017000, 0, 100, 600, y207, y207, y207, y207},
        {"stop differs from start", 0x02017000, 0, 100, 600, bad, Stamp(208, 5, 10, 10, 0, 1), bad,
         Stamp(208, 5, 10, 10, 0, 1)},
    };
    RunTapeCases(std::begin(cases), std::end(cases));

    // Equality is over all 8 bytes, weekday byte included.
    rdt_stamp other = bad;
    other.date |= 3;
    TTapeHeaderRecordV2 h = Header(0x02017000, 0, 1, 600, bad, other);
    AdjustTapeHeaderTimes(h);
    EXPECT_EQ(StartOf(h).date, bad.date);
}

TEST(TapeHeaderRepair, LargeSampleCountDoesNotWrap) {
    // 4294967295 samples of 0.2 s: 858993459 s, about 9942 days.
    const rdt_stamp bad = Stamp(208, 1, 1, 0, 0, 0);
    TTapeHeaderRecordV2 h = Header(0x010A0600, 0, 1, 0xFFFFFFFFu, bad, bad);
    AdjustTapeHeaderTimes(h);
    rdt_stamp want = Stamp(16, 1, 1, 0, 0, 0);
    rdt_add_seconds(want, 858993459);
    EXPECT_EQ(rdt_stamp_key(StopOf(h)), rdt_stamp_key(want));
}

TEST(TapeHeaderRepair, WrongYearBatchBand) {
    const rdt_stamp s61 = Stamp(61, 3, 1, 8, 0, 0);
    const rdt_stamp e61 = Stamp(61, 3, 2, 8, 0, 0);
    const rdt_stamp s13 = Stamp(13, 3, 1, 8, 0, 0);
    const rdt_stamp e13 = Stamp(13, 3, 2, 8, 0, 0);
    const TapeCase cases[] = {
        {"2.1.150.0 kind 0 tape 6000", 0x02019600, 0, 6000, 10, s61, e61, s13, e13},
        {"tape 6173 above the batch", 0x02019600, 0, 6173, 10, s61, e61, s61, e61},
        {"tape 5787 first", 0x02019600, 2, 5787, 10, s61, e61, s13, e13},
        {"tape 5786 below", 0x02019600, 2, 5786, 10, s61, e61, s61, e61},
        {"kind 1 tape 4115", 0x02019600, 1, 4115, 10, s61, e61, s13, e13},
        {"kind 1 tape 4209", 0x02019600, 1, 4209, 10, s61, e61, s13, e13},
        {"kind 1 tape 4210", 0x02019600, 1, 4210, 10, s61, e61, s61, e61},
        {"kind 1 tape 6000", 0x02019600, 1, 6000, 10, s61, e61, s61, e61},
        {"kind 3 tape 6000", 0x02019600, 3, 6000, 10, s61, e61, s61, e61},
        {"2.1.117.0 first", 0x02017500, 0, 6000, 10, s61, e61, s13, e13},
        {"2.1.199.255 last", 0x0201C7FF, 0, 6000, 10, s61, e61, s13, e13},
        {"2.1.200.0 above", 0x0201C800, 0, 6000, 10, s61, e61, s61, e61},
        {"1.10.11.0 first", 0x010A0B00, 0, 6000, 10, s61, e61, s13, e13},
        {"1.10.255.255 last", 0x010AFFFF, 0, 6000, 10, s61, e61, s13, e13},
        {"1.11.0.0 above", 0x010B0000, 0, 6000, 10, s61, e61, s61, e61},
        {"year 64 not lowered", 0x02019600, 0, 6000, 10, Stamp(64, 3, 1, 8, 0, 0), Stamp(64, 3, 2, 8, 0, 0),
         Stamp(64, 3, 1, 8, 0, 0), Stamp(64, 3, 2, 8, 0, 0)},
        {"only start lowered", 0x02019600, 0, 6000, 10, s61, Stamp(14, 1, 1, 0, 0, 0), s13,
         Stamp(14, 1, 1, 0, 0, 0)},
        // Lowering only the stop would put it before the start: keep both.
        {"correction would reverse", 0x02019600, 0, 6000, 10, Stamp(14, 1, 1, 0, 0, 0), e61,
         Stamp(14, 1, 1, 0, 0, 0), e61},
        {"equal after correction", 0x02019600, 0, 6000, 10, s61, s61, s13, s13},
    };
    RunTapeCases(std::begin(cases), std::end(cases));
}

TEST(DevRoutines, FileShorterThan) {
    char name[] = "/tmp/devroutinesXXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "0123456789", 10), 10);
    ::close(fd);
    EXPECT_FALSE(FileShorterThan(name, 10));
    EXPECT_FALSE(FileShorterThan(name, 0));
    EXPECT_TRUE(FileShorterThan(name, 11));
    ::unlink(name);
    EXPECT_TRUE(FileShorterThan(name, 0));
}

}  // namespace
