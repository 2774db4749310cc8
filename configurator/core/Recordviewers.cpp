// The tags and totaliser report viewers' texts, cells and CSV exports.
#include "configurator/core/Recordviewers.h"

#include <cstddef>

#include "records/Regtags.h"
#include "base/Vystream.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "records/Csvtextwriter.h"
#include "records/Regreport.h"

namespace Configurator {

namespace {

using rtl::TGridHAlign;

// The archive's time in the picture; empty when it is no valid date-time.
std::string TimeTextOrEmpty(const char* picture, rtl::TDateTime value) {
    // Only rtl::Exception is turned into an empty text, so a bad date costs the caption or file
    // name its date part and nothing more; any other exception still reaches the caller.
    try {
        return rtl::FormatDateTime(picture, value);
    } catch (const rtl::Exception&) {
        return {};
    }
}

// The caption comes by value, so a caller may move its string in; "X" with file "a.dat" becomes "X
// [a.dat]", and an empty file name returns the caption unchanged.
std::string WithFileName(std::string caption, const std::string& fileName) {
    if (!fileName.empty()) caption += " [" + fileName + "]";
    return caption;
}

// Indexed by TRowRef::Table, so the order has to follow the report's Tables: current, hour, day,
// month. LocateRow yields no table above 3, which keeps the index inside these four.
const char* const ReportPeriodTexts[4] = {"текущее", "час", "сутки", "месяц"};

}  // namespace

void WriteAnsiCsvKeepingBackup(const std::function<void(const TCsvLineOutput&)>& rows, const std::string& target,
                               const std::string& prefix) {
    // Record files hold a few thousand rows at most: the file is built whole
    // before anything on disk changes.
    const TCsvEncoding& encoding = TCsvEncoding::ANSI();
    // Collects the encoded lines one after another. If rows or the encoder raises, the write below
    // is never reached and the disk stays untouched.
    std::string bytes;
    rows([&](std::string_view line) {
        encoding.Encode(line, bytes);
        bytes += "\r\n";
    });
    VyStream::WriteFileKeepingBackup(target, bytes, prefix);
}

// ---- Tags archive ----

std::string TagsViewerCaption(const TRegTags& tags, const std::string& fileName) {
    // The " от " is added even when the time cannot be formatted, so such a caption has nothing
    // between it and the file name.
    return WithFileName(rtl::Format("Архив меток регистратора №%u", tags.Serial) + " от " +
                            TimeTextOrEmpty("ddddd tt", tags.DateTime),
                        fileName);
}

std::string TagsExportFileName(const TRegTags& tags) {
    // Underscores part the time because Windows file names cannot hold colons.
    return rtl::Format("Архив меток регистратора №%u от %s", tags.Serial,
                       TimeTextOrEmpty("yyyy-mm-dd hh_nn_ss", tags.DateTime));
}

// ExportTagsFile does not test this itself; it writes whatever archive it is handed.
bool TagsExportable(const TRegTags& tags) noexcept { return !tags.Empty; }

void ExportTagsFile(const TRegTags& tags, const std::string& target) {
    // Capturing by reference is fine here, as the rows are produced before the call returns.
    WriteAnsiCsvKeepingBackup([&](const TCsvLineOutput& out) { ExportTagsToCSV(tags, out); }, target, "tag");
}

// FieldCount sets the number of columns while the names come from Fields, so the code below checks
// an index against Fields.size() separately. Five fields give 7 columns.
int TTagsGridSource::ColCount() const { return TagsFixedCols + static_cast<int>(FTags.FieldCount); }

// An archive without records still has its header row.
int TTagsGridSource::RowCount() const { return 1 + static_cast<int>(FTags.Items.size()); }

int TTagsGridSource::ColWidth(int col) const {
    if (col < TagsFixedCols) return TagsColWidth;
    const auto field = static_cast<std::size_t>(col - TagsFixedCols);
    // Type 0 marks a field not in use. The bound is tested first, so a column past the end of
    // Fields is hidden too, not read.
    return field < FTags.Fields.size() && FTags.Fields[field].Type != 0 ? TagsColWidth : 0;
}

void TTagsGridSource::DescribeCell(int Col, int Row, bool, rtl::TGridCellLook& Look) {
    // Cells outside the grid leave Look as the caller passed it. A row past the last record is
    // caught further down, once the header is dealt with.
    if (Col < 0 || Col >= ColCount() || Row < 0) return;
    if (Row == 0) {
        Look.HAlign = TGridHAlign::Center;
        if (Col < TagsFixedCols)
            Look.Text = Col == 0 ? "№" : "Время";
        else if (static_cast<std::size_t>(Col - TagsFixedCols) < FTags.Fields.size())
            Look.Text = TagFieldName(FTags.Fields[static_cast<std::size_t>(Col - TagsFixedCols)]);
        return;
    }
    // Row 0 is the header, so grid row 1 shows Items[0].
    const auto index = static_cast<std::size_t>(Row - 1);
    if (index >= FTags.Items.size()) return;
    const TRegTags::TRegTagItem& item = FTags.Items[index];
    Look.HAlign = TGridHAlign::Right;
    if (Col == 0) {
        // Ids count from 0 and the shown number from 1. Widening before the addition keeps a
        // 32-bit 4294967295 from wrapping to 0; it shows as 4294967296.
        Look.Text = std::to_string(std::uint64_t(item.Id) + 1);
    } else if (Col == 1) {
        Look.Text = item.TimeText;
    } else {
        const auto field = static_cast<std::size_t>(Col - TagsFixedCols);
        // A record may carry fewer values than there are columns; the cells beyond them stay
        // blank.
        if (field < item.Values.size()) Look.Text = item.Values[field];
    }
}

// ---- Totaliser report ----

bool ReportHasData(const TRegistratorReport& report) noexcept { return report.Valid; }

std::string ReportViewerCaption(const TRegistratorReport& report, const std::string& fileName) {
    std::string caption = rtl::Format("Отчет по сумматорам регистратора №%u", report.GetReportParam());
    // Unlike the export name, the caption uses the report's ready date text and drops " от "
    // together with it when that text is empty.
    if (!report.ReportTimeText.empty()) caption += rtl::Format(" от %s", report.ReportTimeText);
    return WithFileName(std::move(caption), fileName);
}

std::string ReportExportFileName(const TRegistratorReport& report) {
    // Formats ReportTime instead of reusing ReportTimeText, which gives the name a fixed, sortable
    // date.
    return rtl::Format("Отчет по сумматорам регистратора №%u от %s", report.GetReportParam(),
                       TimeTextOrEmpty("yyyy-mm-dd hh_nn_ss", report.ReportTime));
}

void ExportReportFile(const TRegistratorReport& report, const std::string& target) {
    WriteAnsiCsvKeepingBackup([&](const TCsvLineOutput& out) { ExportReportToCSV(report, out); }, target, "rpt");
}

int ClampReportDigits(int digits) noexcept {
    // Holds the result within 0 .. 15: -3 gives 0, 7 stays 7, 20 gives 15.
    return digits < ReportMinDigits ? ReportMinDigits : digits > ReportMaxDigits ? ReportMaxDigits : digits;
}

int TReportGridSource::ColCount() const { return ReportFixedCols + static_cast<int>(FReport.GetTTLCount()); }

int TReportGridSource::RowCount() const { return ReportHeaderRows + FReport.GetRowCount(); }

// Walks the tables, taking each size off the index until the rest fits. With sizes 2, 24, 31 and
// 12, index 30 becomes 28, then 4, and the result is table 2, row 4. An empty table is stepped
// over, since no index is below 0.
TReportGridSource::TRowRef TReportGridSource::LocateRow(int index) const {
    if (index < 0) return {};
    // Capped at four because the table number also selects one of the four period texts.
    const int tables = std::min<int>(4, static_cast<int>(FReport.Tables.size()));
    for (int t = 0; t < tables; ++t) {
        const int size = static_cast<int>(FReport.Tables[static_cast<std::size_t>(t)].size());
        if (index < size) return {t, index};
        index -= size;
    }
    return {};
}

void TReportGridSource::DescribeHeader(int Col, int Row, rtl::TGridCellLook& Look) const {
    // The fixed columns have a heading in the first header row only; the label and units rows stay
    // blank there.
    if (Col < ReportFixedCols) {
        Look.HAlign = TGridHAlign::Center;
        if (Row == 0) Look.Text = Col == 0 ? "период" : "дата";
        return;
    }
    const int ttl = Col - ReportFixedCols;
    if (Row == 0) {
        Look.HAlign = TGridHAlign::Center;
        // The name list and TTLConfigs are each checked by their own length, so a totaliser
        // missing from one can still show what the other holds.
        if (ttl < FReport.TTLNames.Count()) Look.Text = FReport.TTLNames.Strings(ttl);
        return;
    }
    Look.HAlign = TGridHAlign::Right;
    if (static_cast<std::size_t>(ttl) < FReport.TTLConfigs.size()) {
        const TRegTTLConfig& config = FReport.TTLConfigs[static_cast<std::size_t>(ttl)];
        Look.Text = Row == 1 ? config.Label : config.Units;
    }
}

void TReportGridSource::DescribeCell(int Col, int Row, bool, rtl::TGridCellLook& Look) {
    if (Col < 0 || Col >= ColCount() || Row < 0) return;
    if (Row < ReportHeaderRows) {
        DescribeHeader(Col, Row, Look);
        return;
    }
    // Data rows count from 0 after the three header rows: grid row 3 is data row 0.
    const TRowRef ref = LocateRow(Row - ReportHeaderRows);
    // A row past the last table has Table -1, which must not reach the indexing below.
    if (ref.Table < 0) return;
    const TRegistratorReport::TReportItem& item =
        FReport.Tables[static_cast<std::size_t>(ref.Table)][static_cast<std::size_t>(ref.Row)];
    if (Col == 0) {
        Look.HAlign = TGridHAlign::Center;
        Look.Text = ReportPeriodTexts[ref.Table];
        return;
    }
    Look.HAlign = TGridHAlign::Right;
    if (Col == 1) {
        Look.Text = item.TimeText;
        return;
    }
    const auto ttl = static_cast<std::size_t>(Col - ReportFixedCols);
    // A cell with a Count of 0 is left blank, whatever its value text, so missing data does not
    // look like a measured value.
    if (ttl < TRegistratorReport::MaxTTL && item.Cells[ttl].Count != 0) Look.Text = item.ValueTexts[ttl];
}

}  // namespace Configurator
