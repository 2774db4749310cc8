// The tags and totaliser report viewers' cells, captions and exports over
// files laid out byte by byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "records/Regtags.h"
#include "base/cp1251.h"
#include "platform/Numbers.h"
#include "configurator/core/Recordviewers.h"
#include "records/Regreport.h"
#include "support/RecordViewerForge.h"
#include "support/StreamBytes.h"
#include "support/TempDir.h"

namespace {

using namespace Configurator;

// Checks what the two record viewers show and export, from archives built in memory. The fixture
// loads a tags archive and a totaliser report and formats the report values; the grid sources then
// turn the records into cells, and CellText asks a source for one cell and keeps only its text.
// Captions, file names and exports are taken from the same loaded objects. The report has to be
// formatted after it is loaded, since its cells show the prepared texts, not the raw numbers.
std::string CellText(rtl::TGridSource& source, int col, int row) {
    rtl::TGridCellLook look;
    source.DescribeCell(col, row, false, look);
    return look.Text;
}

// Binary mode keeps line ends and code page bytes as they are on disk, which the export checks
// depend on. A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement, before
// an export tries to rename or replace it.
void WriteAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class RecordViewersTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::LoadFromBytes(Tags, viewerforge::TagsFile());
        testsupport::LoadFromBytes(Report, viewerforge::ReportFile());
        // The second argument is the number of decimals; the reformatting test relies on starting
        // from 1.
        Report.FormatValues(3, 1);
    }
    TRegTags Tags;
    TRegistratorReport Report;
    testsupport::TempDir Dir;
};

TEST_F(RecordViewersTest, UnusedTagFieldsGetHiddenColumns) {
    TTagsGridSource grid(Tags);
    ASSERT_EQ(grid.ColCount(), 7);
    ASSERT_EQ(Tags.Items.size(), 2u);
    EXPECT_EQ(grid.RowCount(), 3);
    // A field that is not in use keeps its column with width 0, so the column numbers of the later
    // fields do not shift. Of the five field columns 2 to 6, columns 3 and 5 are hidden and three
    // remain.
    const int widths[] = {130, 130, 130, 0, 130, 0, 130};
    int shown = 0;
    for (int col = 0; col < grid.ColCount(); ++col) {
        EXPECT_EQ(grid.ColWidth(col), widths[col]) << col;
        if (col >= TagsFixedCols && grid.ColWidth(col) > 0) ++shown;
    }
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(CellText(grid, 0, 0), "№");
    EXPECT_EQ(CellText(grid, 1, 0), "Время");
    EXPECT_EQ(CellText(grid, 2, 0), "Партия");
    EXPECT_EQ(CellText(grid, 4, 0), "Масса");
    EXPECT_EQ(CellText(grid, 6, 0), "Сорт");
    // Row 2 is the record of id 1.
    EXPECT_EQ(CellText(grid, 0, 2), "2");
    EXPECT_EQ(CellText(grid, 1, 2), Tags.Items[1].TimeText);
    EXPECT_FALSE(Tags.Items[1].TimeText.empty());
    EXPECT_EQ(CellText(grid, 2, 2), "P-2");
    EXPECT_EQ(CellText(grid, 4, 1), "12,5");
    // Outside the grid nothing is shown.
    EXPECT_EQ(CellText(grid, 2, 3), "");
    EXPECT_EQ(CellText(grid, 7, 1), "");
}

TEST_F(RecordViewersTest, TagsCaptionAndExportName) {
    const std::string caption = TagsViewerCaption(Tags, "t.tag");
    // A match at position 0 means that the caption starts with this text; the date after it is
    // left open.
    EXPECT_EQ(caption.rfind("Архив меток регистратора №731 от ", 0), 0u) << caption;
    EXPECT_TRUE(caption.ends_with(" [t.tag]")) << caption;
    EXPECT_FALSE(TagsViewerCaption(Tags, "").ends_with("]"));
    // The time is written with underscores, because a colon is not allowed in a Windows file name.
    EXPECT_EQ(TagsExportFileName(Tags), "Архив меток регистратора №731 от 2021-06-15 12_45_30");
}

TEST_F(RecordViewersTest, ReportRowsFollowTheTablesEndToEnd) {
    ASSERT_EQ(Report.Tables.size(), 4u);
    ASSERT_TRUE(Report.Tables[0].empty());
    ASSERT_EQ(Report.Tables[1].size(), 2u);
    ASSERT_EQ(Report.Tables[2].size(), 1u);
    TReportGridSource grid(Report);
    EXPECT_EQ(grid.ColCount(), 4);
    // Three header rows and three records, two from table 1 and one from table 2. The empty table
    // 0 takes up no row.
    EXPECT_EQ(grid.RowCount(), 6);
    struct Case {
        // Indexes count records without the header rows. Index 2 passes the two records of table 1
        // and lands on row 0 of table 2. Past the end, or below zero, the table is -1, and the row
        // is then not checked.
        int index, table, row;
    } cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 2, 0}, {3, -1, -1}, {-1, -1, -1}};
    for (const Case& c : cases) {
        const auto ref = grid.LocateRow(c.index);
        EXPECT_EQ(ref.Table, c.table) << c.index;
        if (c.table >= 0) {
            EXPECT_EQ(ref.Row, c.row) << c.index;
        }
    }
    EXPECT_EQ(CellText(grid, 0, 3), "час");
    EXPECT_EQ(CellText(grid, 1, 3), Report.Tables[1][0].TimeText);
    EXPECT_EQ(CellText(grid, 0, 5), "сутки");
    EXPECT_EQ(CellText(grid, 1, 5), Report.Tables[2][0].TimeText);
    // Value columns start at 2, so column 2 shows value 0 of the record; grid row 5 is record
    // index 5 - 3 = 2.
    EXPECT_EQ(CellText(grid, 2, 5), Report.Tables[2][0].ValueTexts[0]);
    EXPECT_FALSE(Report.Tables[2][0].ValueTexts[0].empty());
    // The second totaliser has no value in the day.
    EXPECT_EQ(CellText(grid, 3, 5), "");
    EXPECT_EQ(CellText(grid, 0, 6), "");
}

TEST_F(RecordViewersTest, ReportHeaderRows) {
    TReportGridSource grid(Report);
    EXPECT_EQ(CellText(grid, 0, 0), "период");
    EXPECT_EQ(CellText(grid, 1, 0), "дата");
    // Each totaliser column has three header rows: its name, a second text and the unit.
    EXPECT_EQ(CellText(grid, 2, 0), Report.TTLNames.Strings(0));
    EXPECT_EQ(CellText(grid, 2, 1), "Тепло");
    EXPECT_EQ(CellText(grid, 2, 2), "GJ");
    EXPECT_EQ(CellText(grid, 3, 1), "flow");
    EXPECT_EQ(CellText(grid, 3, 2), "m3");
}

TEST_F(RecordViewersTest, DecimalsReformatTheValues) {
    // The source is made before the decimals change and used again after it, so it must take the
    // texts from the report at each request and not keep its own copies.
    TReportGridSource grid(Report);
    // Formats the raw number independently of the report, to give the expected text with a decimal
    // comma.
    auto fixed = [](double value, int digits) { return rtl::FloatToStrF(value, rtl::ffFixed, 15, digits); };
    const double hour = Report.Tables[1][0].Values[0], day = Report.Tables[2][0].Values[0];
    EXPECT_EQ(CellText(grid, 2, 5), fixed(day, 1));
    Report.FormatValues(3, 3);
    // Grid rows 3 to 5 are all the records, from both filled tables, so a reformat that missed one
    // table would show here.
    for (int row = 3; row <= 5; ++row) {
        const std::string text = CellText(grid, 2, row);
        const auto comma = text.find(',');
        ASSERT_NE(comma, std::string::npos) << text;
        EXPECT_EQ(text.size() - comma - 1, 3u) << text;
    }
    EXPECT_EQ(CellText(grid, 2, 3), fixed(hour, 3));
    EXPECT_EQ(CellText(grid, 2, 5), fixed(day, 3));
    EXPECT_NE(fixed(day, 3), fixed(day, 1));
}

TEST(RecordViewerDigits, ClampedToTheEditRange) {
    // Values outside 0..15 go to the nearer end: -5 gives 0 and 20 gives 15. Both ends themselves
    // stay as they are.
    const std::pair<int, int> cases[] = {{-5, 0}, {0, 0}, {3, 3}, {15, 15}, {20, 15}};
    for (const auto& [stored, shown] : cases) EXPECT_EQ(ClampReportDigits(stored), shown) << stored;
}

TEST_F(RecordViewersTest, ReportCaptionAndExportName) {
    const std::string caption = ReportViewerCaption(Report, "r.rpt");
    EXPECT_EQ(caption, "Отчет по сумматорам регистратора №732 от " + Report.ReportTimeText + " [r.rpt]");
    EXPECT_FALSE(Report.ReportTimeText.empty());
    EXPECT_EQ(ReportExportFileName(Report), "Отчет по сумматорам регистратора №732 от 2012-03-14 09_30_15");
}

TEST_F(RecordViewersTest, ExportsKeepTheOldFileAsBackupAndWriteCodePage1251) {
    const std::string tags = Dir.File("tags.csv"), report = Dir.File("report.csv");
    // Both targets must exist beforehand, since a backup can only be seen when there is an old
    // file to keep.
    WriteAll(tags, "old tags");
    WriteAll(report, "old report");
    ExportTagsFile(Tags, tags);
    ExportReportFile(Report, report);
    EXPECT_EQ(ReadAll(tags + ".bak"), "old tags");
    EXPECT_EQ(ReadAll(report + ".bak"), "old report");

    const std::string tagBytes = ReadAll(tags);
    // Code page 1251 has one byte for each of these letters, so the expected header is converted
    // before it is compared with the raw bytes.
    EXPECT_EQ(tagBytes.rfind(utf8_to_cp1251("№;ID;дата;время;") , 0), 0u);
    EXPECT_NE(tagBytes.find("\xCF\xE0\xF0\xF2\xE8\xFF"), std::string::npos);  // "Партия"
    EXPECT_NE(tagBytes.find("\r\n"), std::string::npos);
    const std::string reportBytes = ReadAll(report);
    EXPECT_EQ(reportBytes.rfind("\xEF\xE5\xF0\xE8\xEE\xE4;", 0), 0u);  // "период"
    EXPECT_NE(reportBytes.find("\xD2\xE5\xEF\xEB\xEE"), std::string::npos);  // "Тепло"
    // 0xD0 begins many Cyrillic letters in UTF-8, but in code page 1251 it is the capital "Р". The
    // check therefore holds only while the exported report contains no such capital letter.
    EXPECT_EQ(reportBytes.find("\xD0"), std::string::npos) << "UTF-8 lead bytes in the file";
}

TEST_F(RecordViewersTest, ExportFailuresRaiseAndBackupsFollowTheLastExport) {
    // A folder that is not there: raised for the dialog to show, nothing made.
    EXPECT_ANY_THROW(ExportReportFile(Report, Dir.File("missing/report.csv")));
    EXPECT_ANY_THROW(ExportTagsFile(Tags, Dir.File("missing/tags.csv")));
    // The export must not create the folder on its own before it fails.
    EXPECT_FALSE(std::filesystem::exists(Dir.File("missing")));
    // A second export keeps the first one as the backup.
    const std::string target = Dir.File("report.csv");
    // Here the target does not exist yet, so the export must also work when there is nothing to
    // back up.
    ExportReportFile(Report, target);
    const std::string first = ReadAll(target);
    ExportReportFile(Report, target);
    EXPECT_EQ(ReadAll(target + ".bak"), first);
}

}  // namespace
