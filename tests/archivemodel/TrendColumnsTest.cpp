#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "Pieces.h"
#include "archivemodel/Channelitems.h"

using namespace RegArchive;
using namespace archivemodeltest;

namespace {

TAnAxis Axis(double low, double high, double lowerOffset = 0, double upperOffset = 0) {
    TAnAxis a;
    a.Low = low;
    a.High = high;
    a.LowerOffset = lowerOffset;
    a.UpperOffset = upperOffset;
    return a;
}

TEST(TrendColumns, PositionCodes) {
    struct Case {
        TAnAxis Axis;
        double Value;
        std::uint16_t Code;
    } cases[] = {
        {Axis(0, 100), 0, 1},           {Axis(0, 100), 50, 32768},        {Axis(0, 100), 100, 0xFFFE},
        {Axis(0, 100), 100.5, 0xFFFE},  {Axis(0, 100), -3, 1},            {Axis(0, 100), 80, 52428},
        {Axis(100, 0), 100, 1},         {Axis(100, 0), 0, 0xFFFE},        {Axis(100, 0), 120, 1},
        {Axis(100, 0), -5, 0xFFFE},     {Axis(100, 0), 50, 32768},
        {Axis(0, 100, 100, 0), 0, 32768},  // drawn from -100
        {Axis(0, 100, 0, 100), 100, 32768},
        // A flat axis: below it the top code, above it the bottom one, on it one fixed code.
        {Axis(50, 50), 50, FlatAxisCode}, {Axis(50, 50), 40, 0xFFFE},     {Axis(50, 50), 60, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Axis.PositionCode(c.Value), c.Code)
            << c.Axis.Low << ".." << c.Axis.High << " at " << c.Value;
}

std::uint32_t Word(std::uint16_t low, std::uint16_t high) { return low | std::uint32_t{high} << 16; }

// A 10 s tape of 100 samples, rendered as 10 columns of 1 s: column a takes
// samples 10a to 10a + 10, the last one also opening the next column.
struct AnalogColumns : ::testing::Test {
    TRegAnChannelItem Item;
    std::shared_ptr<TRegAnChannelData> Piece;

    void SetUp() override { Item.Axis = Axis(0, 100); }

    std::uint16_t CodeOf(double v) const { return static_cast<std::uint16_t>(v / Piece->Step + 1.5); }
    std::uint16_t PositionOf(std::uint16_t code) const { return Item.Axis.PositionCode(Piece->CodeValue(code)); }

    void Make(std::size_t samples, double value, double vmax = 100) {
        Piece = Analog(Start, 10, 100, 1, {}, 0, vmax);
        Piece->Codes.assign(samples, CodeOf(value));
        Item.Pieces = {Piece};
    }
    void Render(std::int32_t seconds, std::int32_t n, std::int32_t ms) {
        Item.RenderColumns(Piece->StartTime, ArchiveTimeToDateTime(Plus(Start, seconds * 10)), n, ms);
    }
};

TEST_F(AnalogColumns, LowestAndHighestOfAColumn) {
    Make(100, 40);
    Piece->Codes[3] = CodeOf(10);
    Piece->Codes[5] = CodeOf(70);
    Render(10, 10, 1000);
    EXPECT_TRUE(Item.Rendered);
    ASSERT_EQ(Item.Columns.size(), 10u);
    EXPECT_EQ(Item.Columns[0], Word(PositionOf(CodeOf(10)), PositionOf(CodeOf(70))));
    EXPECT_EQ(Item.Columns[1], Word(PositionOf(CodeOf(40)), PositionOf(CodeOf(40))));
    Piece->Codes[50] = 32767;  // exactly 50
    Render(10, 10, 1000);
    EXPECT_EQ(Item.Columns[5], Word(PositionOf(CodeOf(40)), 32768)) << std::hex << Item.Columns[5];
}

TEST_F(AnalogColumns, BreakColumnsAndTheSharedBoundarySample) {
    Make(100, 40);
    Piece->Codes[15] = CodeBreak;
    Piece->Codes[40] = CodeBreak;  // last sample of column 3, first of column 4
    Piece->Codes[41] = CodeOf(90);
    Render(10, 10, 1000);
    const std::uint32_t plain = Word(PositionOf(CodeOf(40)), PositionOf(CodeOf(40)));
    const std::uint32_t expected[] = {plain,      ColumnBreak, plain, ColumnBreak, ColumnBreak,
                                      plain, plain,       plain, plain,       plain};
    for (std::size_t a = 0; a < 10; ++a) EXPECT_EQ(Item.Columns[a], expected[a]) << a;
}

TEST_F(AnalogColumns, NarrowColumnsRepeatASample) {
    Make(100, 20);
    Piece->Codes[1] = CodeOf(60);
    Render(1, 100, 10);  // ten columns per sample
    const std::uint32_t first = Word(PositionOf(CodeOf(20)), PositionOf(CodeOf(20)));
    const std::uint32_t second = Word(PositionOf(CodeOf(60)), PositionOf(CodeOf(60)));
    for (std::size_t a = 0; a < 9; ++a) EXPECT_EQ(Item.Columns[a], first) << a;
    EXPECT_EQ(Item.Columns[9], Word(PositionOf(CodeOf(20)), PositionOf(CodeOf(60))));
    for (std::size_t a = 10; a < 19; ++a) EXPECT_EQ(Item.Columns[a], second) << a;
}

TEST_F(AnalogColumns, PastTheLastSampleAndPastThePiece) {
    Make(50, 30);  // the tape's time holds 100 samples, 50 were decoded
    Piece->Codes[49] = CodeOf(75);
    Render(20, 20, 1000);
    const std::uint32_t last = Word(PositionOf(CodeOf(75)), PositionOf(CodeOf(75)));
    EXPECT_EQ(Item.Columns[4], Word(PositionOf(CodeOf(30)), PositionOf(CodeOf(75))));
    for (std::size_t a = 5; a < 10; ++a) EXPECT_EQ(Item.Columns[a], last) << a;
    for (std::size_t a = 10; a < 20; ++a) EXPECT_EQ(Item.Columns[a], ColumnEmpty) << a;  // after the tape
}

TEST_F(AnalogColumns, PositiveOverloadDrawsAtTheTapesMaximum) {
    Make(100, 10, 80);
    Piece->Codes[12] = CodePosOverload;
    Piece->Codes[35] = CodeNegOverload;
    Render(10, 10, 1000);
    EXPECT_EQ(Item.Columns[1] >> 16, 52428u);  // 80 on an axis to 100
    EXPECT_EQ(Item.Columns[3] & 0xFFFF, 1u);   // VMin 0
}

TEST_F(AnalogColumns, TwoTapesWithAGap) {
    Make(100, 25);
    auto later = Analog(Plus(Start, 150), 10, 100, 1, std::vector<std::uint16_t>(100, CodeOf(65)));
    Item.Pieces.push_back(later);
    Render(25, 25, 1000);
    for (std::size_t a = 0; a < 25; ++a) {
        const std::uint16_t code = a < 10 ? CodeOf(25) : a >= 15 ? CodeOf(65) : 0;
        EXPECT_EQ(Item.Columns[a], code ? Word(PositionOf(code), PositionOf(code)) : ColumnEmpty) << a;
    }
}

TEST_F(AnalogColumns, PiecesThatGiveNothing) {
    Make(100, 25);
    Piece->Clear();  // samples released: the columns stay 0
    Render(10, 10, 1000);
    EXPECT_EQ(std::count(Item.Columns.begin(), Item.Columns.end(), ColumnEmpty), 10);
    EXPECT_TRUE(Item.Rendered);

    Make(100, 25);
    Item.RenderPiece(*Discrete(Start, 10, 100, 1, {1, 1, 1, 1}), 0, 1000, 0, 10);  // the other kind
    Item.RenderPiece(*Piece, 0, 0, 0, 10);                                          // no column width
    EXPECT_EQ(std::count(Item.Columns.begin(), Item.Columns.end(), ColumnEmpty), 10);
    Item.RenderPiece(*Piece, -5, 1000, 0, 1000);  // clipped to the 10 columns there are
    EXPECT_NE(Item.Columns[9], ColumnEmpty);

    Item.ClearColumns();
    EXPECT_TRUE(Item.Columns.empty());
    EXPECT_FALSE(Item.Rendered);
    Item.SetColumnCount(-3);  // a period whose stop is before its start
    EXPECT_TRUE(Item.Columns.empty());
}

// Columns c0 .. c1 - 1 of `s` ms each, the first `offset` ms into the
// piece, by the rules written out plainly: sample gmc * ms / (span * mcnt)
// in 128 bits, the column's codes from the last one of the column before
// to its own last one, their value vmin + (code - 1) * range / 65532 (the
// overloads at the range's ends) and its position on the axis.
std::vector<std::uint32_t> PlainColumns(const TRegAnChannelData& p, const TAnAxis& axis, std::size_t n,
                                        std::int32_t c0, std::int32_t s, std::int64_t offset, std::int32_t c1) {
    std::vector<std::uint32_t> out(n, ColumnEmpty);
    const auto sampleAt = [&](std::int64_t ms) {
        return static_cast<std::int64_t>(static_cast<__int128>(p.Gmc) * ms / (static_cast<__int128>(p.SpanMs) * p.Mcnt));
    };
    const auto position = [&](std::uint16_t code) {
        const double v = code == CodeNegOverload    ? p.VMin
                         : code == CodePosOverload ? p.VMax
                                                   : p.VMin + (code - 1) * (p.VMax - p.VMin) / 65532.0;
        return axis.PositionCode(v);
    };
    const auto last = static_cast<std::int64_t>(p.Codes.size()) - 1;
    std::int64_t i = sampleAt(offset);
    for (std::int32_t a = c0; a < c1; ++a) {
        const std::int64_t j = std::min(sampleAt(offset + std::int64_t{a - c0 + 1} * s), last);
        if (i > j) continue;
        const auto first = p.Codes.begin() + i, end = p.Codes.begin() + j + 1;
        const std::uint16_t lo = *std::min_element(first, end), hi = *std::max_element(first, end);
        const std::uint16_t pl = position(lo), ph = position(hi);
        out[static_cast<std::size_t>(a)] = hi == CodeBreak ? ColumnBreak : Word(std::min(pl, ph), std::max(pl, ph));
        i = j;
    }
    return out;
}

// Pieces of every shape the columns meet (widths that divide the tape and
// ones that do not, columns narrower than a sample, offsets past 2^31 ms
// and ones that cross it), on axes either way up, flat, offset, and far
// from zero against their span; random codes with breaks and overloads.
TEST(TrendColumns, EveryPieceRendersAsThePlainRulesSay) {
    constexpr double Big = 1e9;
    struct Case {
        const char* Name;
        std::int32_t Seconds;
        std::uint32_t Gmc, Mcnt;
        std::int32_t Ms;
        std::int64_t Offset;
        std::int32_t C0, C1;
        double VMin, VMax;
        TAnAxis Axis;
    } cases[] = {
        {"an hour at 1 Hz, minute columns", 3600, 36000, 10, 60000, 0, 0, 60, -50, 150, Axis(0, 100)},
        {"widths that do not divide", 3600, 36007, 7, 7777, 1234, 3, 400, 0, 100, Axis(0, 100)},
        {"columns narrower than a sample", 60, 600, 10, 30, 17, 0, 1900, 0, 100, Axis(100, 0)},
        {"offset axis", 600, 6000, 1, 1000, 0, 0, 600, 10, 80, Axis(0, 100, 20, 30)},
        {"a flat axis", 600, 6000, 3, 2000, 0, 0, 300, 0, 100, Axis(50, 50)},
        {"far from zero", 600, 6000, 2, 1500, 0, 0, 400, Big, Big + 10, Axis(Big, Big + 10)},
        {"offsets past 2^31 ms", 50 * 86400, 43200000, 1000, 3600000, 3000000000, 0, 300, 0, 100, Axis(0, 100)},
        {"offsets across 2^31 ms", 50 * 86400, 43200000, 1000, 3600000, 2100000000, 0, 300, 0, 100, Axis(0, 100)},
    };
    std::mt19937 gen(142);
    for (const Case& c : cases) {
        const std::uint64_t samples = std::uint64_t{c.Gmc} / c.Mcnt + 1;
        std::vector<std::uint16_t> codes(samples);
        std::uniform_int_distribution<int> code(0, 0xFFFF), rare(0, 500);
        for (std::uint16_t& k : codes) {
            const int r = rare(gen);
            k = r == 0 ? CodeBreak : r == 1 ? CodePosOverload : r == 2 ? CodeNegOverload : static_cast<std::uint16_t>(code(gen) % 0xFFFD + 1);
        }
        const auto piece = Analog(Start, c.Seconds, c.Gmc, c.Mcnt, codes, c.VMin, c.VMax);
        TRegAnChannelItem item;
        item.Axis = c.Axis;
        item.SetColumnCount(c.C1);
        item.RenderPiece(*piece, c.C0, c.Ms, c.Offset, c.C1);
        const auto expected = PlainColumns(*piece, c.Axis, static_cast<std::size_t>(c.C1), c.C0, c.Ms, c.Offset, c.C1);
        EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](std::uint32_t w) { return w != ColumnEmpty; }), 0)
            << c.Name;
        std::size_t differ = 0;
        for (std::size_t a = 0; a < expected.size(); ++a)
            if (item.Columns[a] != expected[a] && differ++ < 3)
                ADD_FAILURE() << c.Name << ": column " << a << " " << std::hex << item.Columns[a] << " not "
                              << expected[a];
        EXPECT_EQ(differ, 0u) << c.Name;
    }
}

// Every code once, two to a column, so that each code's own position shows,
// on axes where many values fall on or next to a whole position.
TEST(TrendColumns, EveryCodeTakesItsExactPosition) {
    struct Case {
        double VMin, VMax;
        TAnAxis Axis;
    } cases[] = {
        {0, 100, Axis(0, 100)},     {0, 65532, Axis(0, 65534)},   {-1, 1, Axis(1, -1)},
        {0, 100, Axis(25, 75)},     {0.1, 0.7, Axis(0.1, 0.3, 0.2, 0.4)}, {-65532, 0, Axis(-65534, 0)},
        {1e6, 1e6 + 65532, Axis(1e6, 1e6 + 65534)},
        // A tenth a code on an axis a tenth a position: every value lies on
        // a whole position, the side it rounds to decides.
        {1000, 1000 + 6553.2, Axis(1000, 1000 + 6553.4)},
        {1e9, 1e9 + 10, Axis(1e9, 1e9 + 10)},  // the span a few units of the values' last place
        {0, std::numeric_limits<double>::quiet_NaN(), Axis(0, 100)},  // a range no tape should store
        {0, 100, Axis(0, std::numeric_limits<double>::infinity())},
    };
    std::vector<std::uint16_t> codes(0x10000);
    for (std::size_t k = 0; k < codes.size(); ++k) codes[k] = static_cast<std::uint16_t>(k);
    for (const Case& c : cases) {
        const auto piece = Analog(Start, 6554, 65540, 1, codes, c.VMin, c.VMax);  // a sample every 100 ms
        TRegAnChannelItem item;
        item.Axis = c.Axis;
        item.SetColumnCount(0xFFFF);
        item.RenderPiece(*piece, 0, 100, 0, 0xFFFF);
        const auto expected = PlainColumns(*piece, c.Axis, 0xFFFF, 0, 100, 0, 0xFFFF);
        std::size_t differ = 0;
        for (std::size_t a = 0; a < expected.size(); ++a)
            if (item.Columns[a] != expected[a] && differ++ < 3)
                ADD_FAILURE() << c.Axis.Low << ".." << c.Axis.High << ": codes " << a << ", " << a + 1 << " give "
                              << std::hex << item.Columns[a] << " not " << expected[a];
        EXPECT_EQ(differ, 0u) << c.Axis.Low << ".." << c.Axis.High;
    }
}

// A 10 s tape of 100 samples: column a covers samples 10a to 10a + 10.
TEST(DiscreteColumns, ValuesAndData) {
    std::vector<std::uint32_t> words(4, 0);  // 128 bits for 100 samples
    auto set = [&](int i) { words[static_cast<std::size_t>(i / 32)] |= 1u << (i % 32); };
    set(5);
    set(30);   // the boundary of columns 2 and 3
    set(99);   // the last sample
    auto piece = Discrete(Start, 10, 100, 1, words);
    TRegDnChannelItem item;
    item.Pieces = {piece};
    item.RenderColumns(piece->StartTime, ArchiveTimeToDateTime(Plus(Start, 120)), 12, 1000);
    const bool value[] = {true, false, true, true, false, false, false, false, false, true, false, false};
    for (std::size_t a = 0; a < 12; ++a) {
        EXPECT_EQ(item.ColumnHasData[a], a < 10) << a;
        EXPECT_EQ(item.ColumnValue[a], value[a]) << a;
    }
    EXPECT_TRUE(item.Rendered);
}

TEST(DiscreteColumns, NarrowColumnsAndWordEdges) {
    std::vector<std::uint32_t> words = {0x80000000u, 0x1u};  // samples 31 and 32
    auto piece = Discrete(Start, 64, 64, 1, words);           // one sample a second
    TRegDnChannelItem item;
    item.Pieces = {piece};
    item.RenderColumns(piece->StartTime, piece->StopTime, 128, 500);
    for (std::size_t a = 0; a < 128; ++a) {
        // Column a covers samples a/2 to (a+1)/2.
        const std::size_t lo = a / 2, hi = std::min<std::size_t>((a + 1) / 2, 63);
        EXPECT_TRUE(item.ColumnHasData[a]) << a;
        EXPECT_EQ(item.ColumnValue[a], (lo <= 32 && hi >= 31)) << a;
    }
}

}  // namespace
