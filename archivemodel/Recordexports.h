#pragma once
// Text exports of archive records over a time range: the event log of
// chosen recorders, the totaliser report rows of chosen channels of a view
// (one file, or one per channel) and the labels. Each runs on the export
// worker thread with its own queries on the archive connection, reads only
// its settings object and writes straight into the target file.
//
// Common to all three: a closed connection returns at once; a range that
// is empty or reversed raises ERegArchive before any file is made;
// database and file errors reach the caller, a file keeping what was
// written; a cancel stops before the next row (or file), keeping what was
// written; the progress value becomes 100 only at a normal end.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "archive/Database.h"
#include "archivemodel/Exportfile.h"

namespace RegArchive {

class TExportCtx;
class TExportReportCtx;

// Settings must be a TExportEventLogCtx (else ERegArchive "?"). Each event
// of a recorder in DeviceIds is written once, however many views hold the
// recorder; the row numbers count every event of a recorder of any view,
// chosen or not.
void ExportArchiveEventLog(Db::TConnection& connection, const TExportCtx& settings, TExportProgress& progress,
                           const TExportCancel& cancel);

// Settings must be a TExportReportCtx (else ERegArchive "?"); an empty
// Reports raises ERegArchive "Выберите тип(ы) отчета". With SeparateFiles
// each chosen channel gets "<name>_<short name><ext>", the short name from
// the channel's own row; an id the archive has no summator or counter for
// gets no file.
void ExportArchiveReports(Db::TConnection& connection, const TExportCtx& settings, TExportProgress& progress,
                          const TExportCancel& cancel);

// Settings of any export class.
void ExportArchiveLabels(Db::TConnection& connection, const TExportCtx& settings, TExportProgress& progress,
                         const TExportCancel& cancel);

// The columns of the report statement's rows, by position.
struct TReportColumns {
    std::size_t ChinfoId, Period, NTime, Value, Counter, Prec, ChName, ChType, ChIndex, SType, SIndex, DevName,
        Serial, Model;
    // Of an open query; a missing column raises Db::EDatabaseError.
    static TReportColumns Of(const Db::TQuery& query);
};
using TReportRow = std::vector<Db::TField>;

// The report statement's text for the period bits of Reports (at least
// one set): ":history_id", ":ch_type_l", ":ch_type_h", ":tbegin" and
// ":tend" are bound by the caller.
std::string ReportExportSQL(std::int32_t reports);

// Writes one report file: the header and the rows, numbered from 1, in
// the order given; a cancel stops before the next row.
void WriteReportRows(const TExportReportCtx& settings, const TExportCancel& cancel,
                     std::span<const TReportRow* const> rows, const std::string& fileName,
                     const TReportColumns& columns);

}  // namespace RegArchive
