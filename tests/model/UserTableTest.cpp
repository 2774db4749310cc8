/*
 * Checks the user tables of a recorder: the binary block they are loaded from and saved to, and
 * the editing, sorting and text exchange of single tables. Block assembles the bytes on its own,
 * Load turns a refusal into its code text, and Save returns the bytes written, so the block tests
 * can compare plain strings and byte vectors. Device supplies the limits that loading and saving
 * are checked against, and the version passed along decides whether the block is exchanged at all.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/Stream.h"
#include "platform/StringList.h"
#include "support/DeviceBuilder.h"
#include "support/RecordChecks.h"

using testsupport::ThrownText;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint32_t V2_1_150 = RegVersion(2, 1, 150);

// The three arguments are limits, not contents: number of tables, points in all tables together,
// and points in one table.
std::unique_ptr<TRegInfo> Device(unsigned tables, unsigned total, unsigned perTable) {
    auto info = testsupport::DeviceBuilder(V2_1_150).Make();
    info->UserTableCount = tables;
    info->UserTablePointTotal = total;
    info->UserTablePointsPerTable = perTable;
    return info;
}

// Low byte first: 8000, which is 0x1F40, goes out as 40 1F. Higher bits are dropped, so values
// must stay below 65536.
void PutU16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutFloat(Bytes& b, float f) {
    std::uint8_t raw[4];
    std::memcpy(raw, &f, 4);
    b.insert(b.end(), raw, raw + 4);
}

// The name is copied into a 28-byte header from offset 4 without a length check, so it must not
// exceed 24 bytes.
struct TestTable {
    std::string name;  // code page 1251
    std::vector<std::pair<float, float>> points;
};

// Test-side assembly of table 47 from its layout.
Bytes Block(const std::vector<TestTable>& tables, unsigned perTable, std::uint8_t slots = 8,
            int totalOverride = -1) {
    // The block is an 8-byte head, eight headers of 28 bytes, then the points at 8 bytes each. Two
    // tables with one and two points therefore take 8 + 224 + 24 = 256 bytes.
    unsigned total = 0;
    for (const auto& t : tables) total += static_cast<unsigned>(t.points.size());
    Bytes b{slots, 0};
    // A negative override writes the true sum. Any other value lets the head claim a total that
    // does not match the points behind it.
    PutU16(b, totalOverride >= 0 ? static_cast<unsigned>(totalOverride) : total);
    PutU16(b, perTable);
    PutU16(b, 8000);
    // Eight headers are written whatever the slots byte says; those past the given tables stay
    // zero. The point count sits in the first two bytes.
    for (unsigned i = 0; i < 8; ++i) {
        Bytes head(28, 0);
        if (i < tables.size()) {
            head[0] = static_cast<std::uint8_t>(tables[i].points.size());
            head[1] = static_cast<std::uint8_t>(tables[i].points.size() >> 8);
            std::memcpy(&head[4], tables[i].name.data(), tables[i].name.size());
        }
        b.insert(b.end(), head.begin(), head.end());
    }
    // Points follow in table order with nothing between tables, so the counts in the headers are
    // what tells a reader where one table ends.
    for (const auto& t : tables)
        for (const auto& [x, y] : t.points) {
            PutFloat(b, x);
            PutFloat(b, y);
        }
    return b;
}

void LoadRaw(TRegUserTableConfig& c, const TRegInfo& info, const Bytes& block, std::uint32_t version) {
    rtl::TMemoryStream s;
    // An empty vector may have a null data pointer, so nothing is written for it.
    if (!block.empty()) s.WriteBuffer(block.data(), static_cast<std::int64_t>(block.size()));
    // Writing leaves the position at the end; without the step back the load would find no bytes.
    s.SetPosition(0);
    c.Load(info, version, s);
}

// Gives the refusal code such as "{14805}", or "no exception". Tests that expect another exception
// type call LoadRaw directly.
std::string Load(TRegUserTableConfig& c, const TRegInfo& info, const Bytes& block,
                 std::uint32_t version = V2_1_150) {
    return ThrownText<EMervaneInvalid>([&] { LoadRaw(c, info, block, version); });
}

Bytes Save(const TRegUserTableConfig& c, const TRegInfo& info, std::uint32_t version = V2_1_150) {
    rtl::TMemoryStream s;
    c.Save(info, version, s);
    const auto* p = static_cast<const std::uint8_t*>(s.Memory());
    return Bytes(p, p + s.Size());
}

// Y is twice X, so a point stays recognisable after it has been moved or exported, unless a test
// overwrites it to tell equal X values apart.
TRegUserTable WithX(std::initializer_list<float> xs) {
    TRegUserTable t;
    for (const float x : xs) {
        t.AddPoint();
        t.Points.back().X = x;
        t.Points.back().Y = x * 2;
    }
    return t;
}

}  // namespace

TEST(UserTableBlockTest, ReadsToFieldsAndWritesBack) {
    const auto info = Device(3, 100, 20);
    // Covers a table without points and one without a name. The name bytes CF E0 F0 are code page
    // 1251 and must come back from GetName as UTF-8.
    const Bytes block = Block({{"t1", {{1, 10}, {2, 20.5f}}}, {"\xCF\xE0\xF0", {}}, {"", {{-3.25f, 0}}}}, 20);
    TRegUserTableConfig c;
    ASSERT_EQ(Load(c, *info, block), "no exception");
    ASSERT_EQ(c.Tables.size(), 3u);
    EXPECT_EQ(c.Tables[0].GetName(), "t1");
    EXPECT_EQ(c.Tables[1].GetName(), "Пар");
    ASSERT_EQ(c.Tables[0].Points.size(), 2u);
    EXPECT_EQ(c.Tables[0].PointCount(), 2u);
    EXPECT_EQ(c.Tables[0].Points[1].Y, 20.5f);
    EXPECT_EQ(c.Tables[2].Points.at(0).X, -3.25f);
    // Byte equality means the writer has to rebuild the head, the unused headers and the code page
    // names exactly, not just the values checked above.
    EXPECT_EQ(Save(c, *info), block);
}

TEST(UserTableBlockTest, HeadChecksAndLimits) {
    const auto info = Device(2, 50, 40);
    // The fixed limits are tested before the device's: a total of 8001 gives {14807}, although it
    // also exceeds the device's 50, while 100 passes the fixed limit and gives {14813}. In the
    // table row, 11 points break the head's own limit of 10 even though the device would take 40.
    const struct {
        const char* what;
        Bytes block;
        std::string outcome;
    } cases[] = {
        {"slots 9", Block({}, 10, 9), "{14805}"},
        {"total 8001", Block({}, 10, 8, 8001), "{14807}"},
        {"per table 2001", Block({}, 2001), "{14809}"},
        {"total over the device", Block({}, 10, 8, 100), "{14813}"},
        {"per table over the device", Block({}, 41), "{14815}"},
        {"table over the head's limit", Block({{"", std::vector<std::pair<float, float>>(11)}}, 10), "{14843}"},
        {"slots 7", Block({{"", {{1, 1}}}}, 10, 7), "no exception"},
    };
    for (const auto& k : cases) {
        TRegUserTableConfig c;
        EXPECT_EQ(Load(c, *info, k.block), k.outcome) << k.what;
    }

    // Slots 7 passes the checks but reads no table data.
    TRegUserTableConfig seven;
    Load(seven, *info, Block({{"x", {{1, 1}}}}, 10, 7));
    // The number of tables comes from the device, even when no table data is read.
    ASSERT_EQ(seven.Tables.size(), 2u);
    EXPECT_TRUE(seven.Tables[0].Points.empty());
    EXPECT_TRUE(seven.Tables[0].GetName().empty());

    // Two tables of 1500 points under a device total of 2500: the second
    // table's header is refused and no table is filled.
    const auto big = Device(2, 2500, 2000);
    const std::vector<std::pair<float, float>> points(1500, {1, 1});
    TRegUserTableConfig c;
    // Each table fits the 2000 allowed for one, but 1500 + 1500 = 3000 exceeds 2500. The head has
    // to claim 2500 here, as the true sum would already be refused at the head check.
    EXPECT_EQ(Load(c, *big, Block({{"a", points}, {"b", points}}, 2000, 8, 2500)), "{14849}");
    EXPECT_TRUE(c.Tables[0].Points.empty());
    // The count accepted from the first header must be taken back as well, or it would promise
    // points that are not there.
    EXPECT_EQ(c.Tables[0].PointCount(), 0u);
}

TEST(UserTableBlockTest, CutBlockKeepsTheTablesReadSoFar) {
    const auto info = Device(2, 100, 20);
    Bytes block = Block({{"a", {{1, 2}}}, {"b", {{3, 4}, {5, 6}}}}, 20);
    // Of 256 bytes 253 remain. The first table ends at 240 and is whole; the second has one full
    // point and five bytes of the next. That full point is dropped too, so a table is either
    // complete or empty.
    block.resize(block.size() - 3);
    TRegUserTableConfig c;
    EXPECT_THROW(LoadRaw(c, *info, block, V2_1_150), rtl::EReadError);
    EXPECT_EQ(c.Tables[0].Points.size(), 1u);
    EXPECT_TRUE(c.Tables[1].Points.empty());
    EXPECT_EQ(c.Tables[1].PointCount(), 0u);
}

TEST(UserTableBlockTest, VersionGatesAndWriterRefusals) {
    const auto info = Device(2, 30, 20);
    TRegUserTableConfig c;
    c.Resize(2);
    // For these versions a load quietly leaves the tables empty, while a save throws instead of
    // dropping them unnoticed. The 2.2 versions count as old here although their numbers are
    // higher than 2.1.150, so a plain comparison with one threshold does not decide this.
    for (const std::uint32_t v : {RegVersion(2, 1, 126, 255), RegVersion(2, 2, 0), RegVersion(2, 2, 3, 255)}) {
        EXPECT_EQ(Load(c, *info, Block({{"a", {{1, 2}}}}, 20), v), "no exception");
        EXPECT_TRUE(c.Tables[0].Points.empty());
        EXPECT_THROW(Save(c, *info, v), EMervaneUnsupportedOldVer) << VersionToText(v);
    }
    // The stream is empty, so getting the version exception rather than a read error shows that
    // the version is checked before any byte is read.
    EXPECT_THROW(LoadRaw(c, *info, {}, RegVersion(2, 1, 161)), EMervaneUnsupportedNewVer);
    EXPECT_THROW(Save(c, *info, RegVersion(2, 1, 161)), EMervaneUnsupportedNewVer);

    // Runs a save that may be refused and returns its code. A refusal must leave the stream empty,
    // which means the checks have to come before the first write.
    const auto refused = [&](const TRegUserTableConfig& config, const TRegInfo& device) {
        rtl::TMemoryStream s;
        const std::string code = ThrownText<EMervaneInvalid>([&] { config.Save(device, V2_1_150, s); });
        if (code != "no exception") {
            EXPECT_EQ(s.Size(), 0) << code;
        }
        return code;
    };
    TRegUserTableConfig perTable;
    perTable.Resize(2);
    // One point over the 20 per table, yet 21 is still within the total of 30, so the code can
    // only be the per-table one.
    for (int i = 0; i < 21; ++i) perTable.Tables[1].AddPoint();
    EXPECT_EQ(refused(perTable, *info), "{14843}");
    TRegUserTableConfig total;
    total.Resize(2);
    for (auto& t : total.Tables)
        for (int i = 0; i < 16; ++i) t.AddPoint();
    EXPECT_EQ(refused(total, *info), "{14849}");
    TRegUserTableConfig tooMany;
    tooMany.Resize(3);
    EXPECT_EQ(refused(tooMany, *info), "{14805}");
    TRegUserTableConfig ok;
    ok.Resize(2);
    // The tables are empty, so it is the device's own 2001 per table that is refused, with the
    // code the reader gives for a head holding that number.
    EXPECT_EQ(refused(ok, *Device(2, 9000, 2001)), "{14809}");
    EXPECT_EQ(refused(ok, *info), "no exception");
}

TEST(UserTableTest, NamesAndPoints) {
    TRegUserTable t;
    // Twenty-five characters come back as 23. At one byte each in the code page, that leaves one
    // of the 24 name bytes for a closing zero.
    t.SetName("очень длинное имя таблицы");
    EXPECT_EQ(t.GetName(), "очень длинное имя табли");
    t.SetName("ab");
    EXPECT_EQ(t.GetName(), "ab");
    EXPECT_EQ(t.Header[4 + 3], 0);  // the longer name leaves nothing behind
    t.AddPoint();
    t.AddPoint();
    t.Points[1].X = 5;
    EXPECT_EQ(t.PointCount(), 2u);
    // The points behind the deleted one move down, so the X set at index 1 is next looked for at
    // index 0.
    t.DeletePoint(0);
    EXPECT_EQ(t.PointCount(), 1u);
    EXPECT_EQ(t.Points[0].X, 5.0f);
    // Reset drops the points and keeps the name; Clear below returns the table to its default
    // state.
    t.Reset();
    EXPECT_EQ(t.PointCount(), 0u);
    EXPECT_EQ(t.GetName(), "ab");
    t.Clear();
    EXPECT_EQ(t, TRegUserTable());

    // Indexes count from 0 and names from 1. GetFunctionText takes both kinds: 3 gives the table
    // name "tb4", while 15 gives the function form of table 15 - 8 = 7, "tb8(x)".
    EXPECT_EQ(TRegUserTableConfig::GetFunctionName(0), "tb1(x)");
    EXPECT_EQ(TRegUserTableConfig::GetTableName(7), "tb8");
    EXPECT_EQ(TRegUserTableConfig::GetFunctionText(3), "tb4");
    EXPECT_EQ(TRegUserTableConfig::GetFunctionText(15), "tb8(x)");
    // Rounds to seven decimals, and a half goes away from zero: -0.00000005 becomes -0.0000001,
    // not 0.
    EXPECT_EQ(TRegUserTable::RoundValue(0.123456789), 0.1234568f);
    EXPECT_EQ(TRegUserTable::RoundValue(-0.00000005), -0.0000001f);
}

TEST(UserTableTest, SortAndDuplicates) {
    TRegUserTable t = WithX({3, 1, 2, 1});
    // The other point with X 1 has Y 2, so the two can be told apart after sorting.
    t.Points[1].Y = 100;  // the first of the equal x
    EXPECT_FALSE(t.IsSorted());
    t.SortPoints();
    EXPECT_TRUE(t.IsSorted());
    ASSERT_EQ(t.Points.size(), 4u);
    EXPECT_EQ(t.Points[0].Y, 100.0f);  // stable
    EXPECT_EQ(t.Points[1].Y, 2.0f);
    // Equal neighbours do not break the order.
    EXPECT_TRUE(WithX({1, 1, 2}).IsSorted());

    // The tolerance grows with the value: 0.9 apart counts as equal at 10000, while 0.0002 apart
    // does not at 1. Near zero it stays absolute, so 0 and 0.00009 still match. The last row shows
    // that neighbours alone are compared, so the points must be sorted first for equal ones to be
    // found.
    const struct {
        TRegUserTable table;
        bool duplicate;
        std::size_t i, j;
    } cases[] = {
        {WithX({1.0f, 1.00005f}), true, 0, 1},
        {WithX({1.0f, 1.0002f}), false, 0, 0},
        {WithX({0, 5, 10000, 10000.9f}), true, 2, 3},
        {WithX({0, 0.00009f}), true, 0, 1},
        {WithX({1, 2, 1}), false, 0, 0},
    };
    for (const auto& c : cases) {
        // 99 lies outside these tables, so an index left unset on a reported duplicate fails the
        // comparison.
        std::size_t i = 99, j = 99;
        EXPECT_EQ(c.table.HasDuplicateX(i, j), c.duplicate) << c.table.Points.back().X;
        if (c.duplicate) {
            EXPECT_EQ(i, c.i);
            EXPECT_EQ(j, c.j);
        }
    }
}

TEST(UserTableTest, TextImportAndExport) {
    rtl::ScopedFormatSettings scoped;
    // The texts below use a decimal comma; with it set, "1.5" is no number and is refused further
    // down.
    rtl::FormatSettings().DecimalSeparator = ',';

    TRegUserTable t;
    // A blank line ends the import, so "5;6" is not read and two points remain.
    t.ImportFromText("1;2\r\n3;4\r\n\r\n5;6\r\n", 100);
    ASSERT_EQ(t.Points.size(), 2u);
    EXPECT_EQ(t.Points[1].X, 3.0f);
    EXPECT_EQ(t.PointCount(), 2u);

    // A byte order mark and leading blanks are skipped, and a bare line feed ends a line as well.
    // The new points replace the earlier ones instead of joining them.
    t.ImportFromText("\xEF\xBB\xBF  -1,5;0,25\n2;1000", 100);
    ASSERT_EQ(t.Points.size(), 2u);
    EXPECT_EQ(t.Points[0].X, -1.5f);
    EXPECT_EQ(t.Points[1].Y, 1000.0f);

    // Rows beyond the given maximum are left out without an error.
    t.ImportFromText("1;1\n2;2\n3;3", 2);
    EXPECT_EQ(t.Points.size(), 2u);

    // The largest a point holds.
    t.ImportFromText("3,4028234e38;-3,4028234e38", 100);
    EXPECT_EQ(t.Points, (std::vector<TRegTablePoint32>{{3.4028234e38f, -3.4028234e38f}}));

    // Lines count from 1, and the message names the line that stopped the import. A missing
    // separator and an unreadable number are told apart.
    const struct {
        const char* text;
        std::string message;
    } bad[] = {
        {";5", "Ошибка (строка 1). Строка не содержит разделителя значений \";\""},
        {"1;1\n7", "Ошибка (строка 2). Строка не содержит разделителя значений \";\""},
        {"1;1\n2;2\n1,5;x", "Ошибка (строка 3). Не могу распознать число"},
        {"1.5;2", "Ошибка (строка 1). Не могу распознать число"},
        // Numbers a point cannot hold would reach the recorder as infinity.
        {"1;1\n1e39;2", "Ошибка (строка 2). Не могу распознать число"},
        {"1;-1e300", "Ошибка (строка 1). Не могу распознать число"},
        {"inf;1", "Ошибка (строка 1). Не могу распознать число"},
        {"1;nan", "Ошибка (строка 1). Не могу распознать число"},
    };
    for (const auto& b : bad) {
        // A failed import must leave the old points alone even when earlier lines were good, as in
        // "1;1" followed by "7", so nothing may be stored until the whole text has been read.
        TRegUserTable kept = WithX({7});
        EXPECT_EQ(ThrownText<EMervaneUsrTableException>([&] { kept.ImportFromText(b.text, 100); }), b.message);
        EXPECT_EQ(kept.Points.size(), 1u);
        EXPECT_EQ(kept.Points[0].X, 7.0f);
    }

    TRegUserTable values = WithX({0.5f, 123456.7f, -2});
    // A value this small would turn into 0 if it were written with a fixed number of decimals; the
    // comparison after the import would show it.
    values.Points[2].Y = 1e-9f;
    rtl::TStringList lines;
    values.ExportToText(lines);
    ASSERT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines.Strings(0), "0,5;1");
    EXPECT_EQ(lines.Strings(1), "123456,7;246913,4");
    TRegUserTable back;
    back.ImportFromText(lines.Text(), 100);
    EXPECT_EQ(back.Points, values.Points);

    // Points seven digits do not tell from their neighbours take as many as
    // read back to the same float, up to nine.
    TRegUserTable close = WithX({1.00000012f, 1.00000006e28f, 0.1f});
    close.Points[0].Y = 16777216.0f;
    lines.Clear();
    close.ExportToText(lines);
    ASSERT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines.Strings(0), "1,0000001;16777216");
    EXPECT_EQ(lines.Strings(2), "0,1;0,2");
    back.ImportFromText(lines.Text(), 100);
    EXPECT_EQ(back.Points, close.Points);
}

TEST(UserTableTest, SwapTables) {
    TRegUserTableConfig c;
    c.Resize(2);
    c.Tables[0].SetName("a");
    // Swapping moves the name along with the table, and swapping a table with itself must not lose
    // it.
    c.SwapTables(0, 1);
    EXPECT_EQ(c.Tables[1].GetName(), "a");
    c.SwapTables(1, 1);
    EXPECT_EQ(c.Tables[1].GetName(), "a");
    // With two tables, 2 is the first index out of range. Each argument has its own code, so the
    // message tells which one was wrong.
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { c.SwapTables(2, 0); }), "{14939}");
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { c.SwapTables(0, 2); }), "{14941}");
}
