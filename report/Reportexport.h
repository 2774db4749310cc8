#pragma once
// Exports of a prepared report. Every export is written whole or not at
// all: the bytes go to a temporary file that replaces the target in one
// step, so a failed export leaves no partial file.

#include <QByteArray>
#include <QImage>

#include <string>
#include <vector>

#include "report/Reportengine.h"

namespace Report {

enum class TExportFormat { Pdf, Png, Html, Csv, Text };

struct TExportFilter {
    TExportFormat Format;
    const char* Caption;    // as the save dialog shows it
    const char* Extension;  // with its dot
};
const std::vector<TExportFilter>& ExportFilters();

// The document bytes of one format (not PNG, which is one image a page).
QByteArray ExportPdf(const TPreparedReport& report);
// Absolutely placed texts and frames, one block a page; well-formed XHTML.
QByteArray ExportHtml(const TPreparedReport& report);
// One line a band row, cells in reading order separated by ";"; a cell
// holding ";", a quote or a line break is quoted.
QByteArray ExportCsv(const TPreparedReport& report);
// Texts at their columns, without frames and without empty lines; pages
// are separated by a form feed.
QByteArray ExportText(const TPreparedReport& report);
QImage RenderPage(const TPreparedReport& report, int index, double dpi);

// "<folder>/<stem>-<N><ext>" for every page N, as the PNG export names them.
std::vector<std::string> PageFileNames(const std::string& fileName, int pageCount);

// Writes the report to fileName (PNG: to PageFileNames). Raises EReportError.
void ExportReport(const TPreparedReport& report, TExportFormat format, const std::string& fileName);

// Replaces fileName with bytes in one step. Raises EReportError.
void SaveFileAtomically(const std::string& fileName, const QByteArray& bytes);

}  // namespace Report
