// The table function block: add and delete, order and sort, and its
// exchange file, including an export that fails part way.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "configurator/core/Tablefunction.h"
#include "configurator/core/Textfiles.h"
#include "platform/Exception.h"
#include "platform/Stream.h"
#include "platform/StringList.h"
#include "support/TempDir.h"

namespace {

// Appends the points in the order given, so a test can set up an unsorted table. Count is raised
// without a bound check, so the list must not hold more points than the table has slots.
TAITable TablePoints(std::initializer_list<TRegTablePoint32> points) {
    TAITable t;
    for (const TRegTablePoint32& p : points) t.Points[t.Count++] = p;
    return t;
}

// Reads only the first Count slots, so whatever a delete leaves behind in a free slot does not
// show up in the comparison.
std::vector<float> TableXs(const TAITable& t) {
    std::vector<float> out;
    for (unsigned i = 0; i < t.Count; ++i) out.push_back(t.Points[i].X);
    return out;
}

// Binary mode keeps the byte order mark and the \r\n pairs as they are on disk, which the export
// tests compare byte for byte. A file that cannot be opened gives an empty string, the same as an
// empty file.
std::string TableFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

rtl::TStringList TableLines(std::initializer_list<const char*> texts) {
    rtl::TStringList lines;
    for (const char* t : texts) lines.Add(t);
    return lines;
}

// Passes the first line through and fails at the next write, as a full
// disk would.
class FailAfterFirstLine final : public rtl::TStream {
public:
    // Keeps only a reference, so the inner stream must outlive this wrapper.
    explicit FailAfterFirstLine(rtl::TStream& inner) : FInner(inner) {}
    std::int32_t Read(void*, std::int32_t) override { return 0; }
    std::int32_t Write(const void* buffer, std::int32_t count) override {
        const std::string_view bytes(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
        // Thrown before anything is forwarded, so the inner stream gets nothing of the refused
        // write.
        if (FLineDone) throw rtl::EInOutError("Нет места на диске");
        // Judged by the bytes of this one write: a line break split over two writes would not
        // count, and a write holding several lines passes whole. The failure therefore needs a
        // text that is written in more than one call.
        FLineDone = bytes.find("\r\n") != std::string_view::npos;
        return FInner.Write(buffer, count);
    }
    std::int64_t Seek(std::int64_t offset, rtl::TSeekOrigin origin) override { return FInner.Seek(offset, origin); }

private:
    rtl::TStream& FInner;
    bool FLineDone = false;
};

}  // namespace

TEST(TableFunctionEdit, OpenAddAndDelete) {
    TAITable empty;
    // Opening a table without points gives it one row, and that last row cannot be deleted.
    empty.Open();
    EXPECT_EQ(empty.Count, 1);
    EXPECT_EQ(empty.Rows(), 1);
    EXPECT_FALSE(empty.CanDelete(0));
    EXPECT_TRUE(empty.CanAdd());

    TAITable full;
    // Only Count matters for the limit, so the slots stay unfilled. Add on a full table does
    // nothing instead of writing past the end.
    full.Count = TAITable::Limit;
    EXPECT_FALSE(full.CanAdd());
    full.Add();
    EXPECT_EQ(full.Count, TAITable::Limit);

    // The last slot keeps its contents, so adding after a delete brings the
    // former third point back.
    TAITable t = TablePoints({{1, 10}, {2, 20}, {3, 30}});
    ASSERT_TRUE(t.CanDelete(1));
    // The points behind the deleted one move down: X values 1, 2, 3 become 1, 3, 3 and Count drops
    // to 2. The Add below only raises Count to 3 again.
    t.Delete(1);
    EXPECT_EQ(TableXs(t), (std::vector<float>{1, 3}));
    t.Add();
    EXPECT_EQ(t.Count, 3);
    EXPECT_EQ(t.Points[2], (TRegTablePoint32{3, 30}));
    // Index 3 equals Count, one past the last used row.
    EXPECT_FALSE(t.CanDelete(3));

    t.ZeroFreeSlots();
    TAITable two = TablePoints({{1, 10}, {3, 30}});
    // Lowering Count by hand leaves {3, 30} in slot 1, now a free slot, so the zero point expected
    // below can only come from ZeroFreeSlots.
    two.Count = 1;
    two.ZeroFreeSlots();
    EXPECT_EQ(two.Points[1], TRegTablePoint32{});
}

TEST(TableFunctionEdit, OrderAndStableSort) {
    TAITable t = TablePoints({{1, 10}, {3, 30}, {2, 20}});
    EXPECT_FALSE(t.InOrder());
    t.Sort();
    EXPECT_TRUE(t.InOrder());
    // Y has to travel with its X; sorting the X values alone would leave {2, 30} here.
    EXPECT_EQ(t.Points[1], (TRegTablePoint32{2, 20}));
    EXPECT_EQ(t.Points[2], (TRegTablePoint32{3, 30}));

    // Equal X values count as ordered, so the comparison is not strict.
    EXPECT_TRUE(TablePoints({{2, 1}, {2, 2}}).InOrder());
    // Y tells points with the same X apart. The order 5/1, 2/7, 5/2, 2/8 must become 2/7, 2/8,
    // 5/1, 5/2, with each pair keeping its original sequence.
    TAITable equal = TablePoints({{5, 1}, {2, 7}, {5, 2}, {2, 8}});
    equal.Sort();
    EXPECT_EQ(equal.Points[0].Y, 7);
    EXPECT_EQ(equal.Points[1].Y, 8);
    EXPECT_EQ(equal.Points[2].Y, 1);
    EXPECT_EQ(equal.Points[3].Y, 2);
}

TEST(TableFunctionFile, ParseLines) {
    struct Case {
        const char* name;
        rtl::TStringList lines;
        unsigned badLine;  // 0: accepted
        unsigned count;
    };
    // Bad lines are counted from 1, and count is compared only for accepted input. A line is split
    // at its first separator, so "1;2;3" has "2;3" as Y, which is no number. 1e39 is above the
    // largest single, about 3.4e38.
    const Case cases[] = {
        {"two points", TableLines({"1;10", "2;20"}), 0, 2},
        {"no separator", TableLines({"1;10", "1"}), 2, 0},
        {"separator first", TableLines({";5"}), 1, 0},
        {"decimal point", TableLines({"0;0", "0;0", "1.5;2"}), 3, 0},
        {"further separators in y", TableLines({"1;2;3"}), 1, 0},
        {"empty line", TableLines({"1;1", ""}), 2, 0},
        {"beyond a single", TableLines({"1e39;1"}), 1, 0},
        {"comma and exponent", TableLines({"-1,5;2,5E3"}), 0, 1},
        {"empty file", TableLines({}), 0, 0},
    };
    for (const Case& c : cases) {
        // The table starts with a point of its own, so the checks below can tell that a refused
        // text leaves it untouched while an accepted one replaces it, even with no points at all.
        TAITable t = TablePoints({{7, 7}});
        const auto error = ParseTableLines(c.lines, t);
        EXPECT_EQ(error ? error->Line : 0u, c.badLine) << c.name;
        if (error) {
            EXPECT_EQ(t.Count, 1) << c.name;
            EXPECT_EQ(t.Points[0], (TRegTablePoint32{7, 7})) << c.name;
        } else {
            EXPECT_EQ(t.Count, c.count) << c.name;
        }
    }
    EXPECT_EQ(TTableFileError{3}.Message(), "Ошибка (строка 3). Некорректный формат файла");

    rtl::TStringList twenty;
    // Line i holds i;2i. Lines beyond the table's capacity are dropped without an error, so of 20
    // lines the first 14 stay and the last point kept is 13;26.
    for (int i = 0; i < 20; ++i) twenty.Add(std::to_string(i) + ";" + std::to_string(i * 2));
    TAITable t;
    EXPECT_FALSE(ParseTableLines(twenty, t));
    EXPECT_EQ(t.Count, 14);
    EXPECT_EQ(t.Points[13], (TRegTablePoint32{13, 26}));

    TAITable points;
    ASSERT_FALSE(ParseTableLines(TableLines({"-1,5;2,5E3"}), points));
    EXPECT_EQ(points.Points[0], (TRegTablePoint32{-1.5f, 2500.0f}));
}

TEST(TableFunctionFile, ExportAndImportBack) {
    testsupport::TempDir dir;
    const std::string file = dir.File("table.csv");
    // The single nearest to 0.1 is written with 15 significant digits as 0,100000001490116, enough
    // to read back the identical value. 1e6 is written without an exponent.
    TAITable t = TablePoints({{0.1f, -2}, {1e6f, 0.5f}});
    ExportTableFile(t, file);
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows, and the next character is a 0.
    EXPECT_EQ(TableFileBytes(file), "\xEF\xBB\xBF" "0,100000001490116;-2\r\n1000000;0,5\r\n");
    TAITable back;
    EXPECT_FALSE(ImportTableFile(file, back));
    EXPECT_EQ(back.Count, 2);
    EXPECT_EQ(back.Points[0], t.Points[0]);
    EXPECT_EQ(back.Points[1], t.Points[1]);

    // An empty table replaces the earlier contents with the bare byte order mark, which must read
    // back as no lines rather than as one bad line.
    ExportTableFile(TAITable{}, file);
    EXPECT_EQ(TableFileBytes(file), "\xEF\xBB\xBF");
    EXPECT_FALSE(ImportTableFile(file, back));
    EXPECT_EQ(back.Count, 0);

    // A file that cannot be read raises an exception; the returned error is for lines that do not
    // parse.
    EXPECT_THROW(ImportTableFile(dir.File("missing.csv"), back), rtl::Exception);
}

TEST(TableFunctionFile, FailedExportKeepsThePreviousFile) {
    testsupport::TempDir dir;
    const std::string file = dir.File("table.csv");
    ExportTableFile(TablePoints({{1, 1}}), file);
    const std::string before = TableFileBytes(file);

    const TAITable bigger = TablePoints({{1, 2}, {3, 4}, {5, 6}});
    // The first line reaches the stream and the second write throws. The exception must come
    // through to the caller with its type intact, and the target must still hold the bytes saved
    // before.
    EXPECT_THROW(ReplaceFileWith(file,
                                 [&bigger](rtl::TStream& stream) {
                                     FailAfterFirstLine failing(stream);
                                     WriteTableText(failing, bigger);
                                 }),
                 rtl::EInOutError);
    EXPECT_EQ(TableFileBytes(file), before);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path)) ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";

    // A folder that does not exist: nothing is made anywhere.
    EXPECT_THROW(ExportTableFile(bigger, dir.File("missing/table.csv")), rtl::Exception);
}
