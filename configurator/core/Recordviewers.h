#pragma once
// What the tags and totaliser report viewers show, free of widgets: the
// captions, the proposed export names, the grid cells and the CSV exports.

#include <functional>
#include <string>

#include "platform/Grid.h"
#include "records/Regcsvexport.h"

class TRegTags;
class TRegistratorReport;

namespace Configurator {

// Lines from rows encoded in code page 1251, each ended by CR LF, written
// through a temporary file beside the target (named with prefix) that then
// replaces it; a previous file is kept as ".bak". A failure raises and
// leaves the target and its backup as they were.
void WriteAnsiCsvKeepingBackup(const std::function<void(const TCsvLineOutput&)>& rows, const std::string& target,
                               const std::string& prefix);

// ---- Tags archive ----

inline constexpr int TagsFixedCols = 2;
inline constexpr int TagsColWidth = 130;

// "Архив меток регистратора №<n> от <time>", then " [<file>]" when a file
// name is given.
std::string TagsViewerCaption(const TRegTags& tags, const std::string& fileName);
// The file name the export offers, without its extension; the date part is
// empty when the archive's time cannot be formatted.
std::string TagsExportFileName(const TRegTags& tags);
// The archive's CSV in code page 1251 through a temporary file beside the
// target, which then replaces it; a previous file is kept as ".bak". A
// failure leaves the target as it was and raises.
void ExportTagsFile(const TRegTags& tags, const std::string& target);
bool TagsExportable(const TRegTags& tags) noexcept;

// Header row, then one row per tag record; two fixed columns (number and
// time) and one column per tag field, those not in use hidden.
class TTagsGridSource : public rtl::TGridSource {
public:
    explicit TTagsGridSource(const TRegTags& tags) : FTags(tags) {}

    int ColCount() const;
    int RowCount() const;
    // 0 for a field not in use, so its column is hidden.
    int ColWidth(int col) const;
    void DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) override;

private:
    const TRegTags& FTags;
};

// ---- Totaliser report ----

inline constexpr int ReportFixedCols = 2;
inline constexpr int ReportHeaderRows = 3;
inline constexpr int ReportTTLColWidth = 130;
inline constexpr int ReportMinDigits = 0;
inline constexpr int ReportMaxDigits = 15;
inline constexpr int ReportDefaultDigits = 1;
// The settings section and value of the remembered number of decimals.
inline constexpr const char* ReportViewerSection = "TTLReportViewerDialog";
inline constexpr const char* ReportDigitsValue = "Digits";

bool ReportHasData(const TRegistratorReport& report) noexcept;
// "Отчет по сумматорам регистратора №<n>", " от <date>" when the report has
// a date text, " [<file>]" when a file name is given. Raises the report's
// version error for a report older than 1.9.
std::string ReportViewerCaption(const TRegistratorReport& report, const std::string& fileName);
std::string ReportExportFileName(const TRegistratorReport& report);
// As ExportTagsFile, for the report.
void ExportReportFile(const TRegistratorReport& report, const std::string& target);
int ClampReportDigits(int digits) noexcept;

// Three header rows (name, label, units), then the rows of the current,
// hourly, daily and monthly tables end to end.
class TReportGridSource : public rtl::TGridSource {
public:
    struct TRowRef {
        int Table = -1;  // -1: no row
        int Row = -1;
    };

    explicit TReportGridSource(const TRegistratorReport& report) : FReport(report) {}

    int ColCount() const;
    int RowCount() const;
    // The table and row of data row index; Table -1 outside all four.
    TRowRef LocateRow(int index) const;
    void DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) override;

private:
    void DescribeHeader(int Col, int Row, rtl::TGridCellLook& Look) const;

    const TRegistratorReport& FReport;
};

}  // namespace Configurator
