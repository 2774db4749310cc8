#pragma once
// The loader's CSV files. Every tape of every run is appended to the one
// "data.csv" of the target folder, its header rows standing once at the
// top; an event log, a report or a tags archive gets a file of its own,
// written under ".tmp" and renamed, so no reader ever sees half a file.

#include <functional>
#include <string>

#include "loader/Csvtapeindex.h"
#include "records/Csvtextwriter.h"
#include "platform/DateTime.h"

namespace rtl {
class TStream;
}
class TRegSync;
class TRegViewTape;
class TRegEventLog;
class TRegistratorReport;
class TRegTags;

inline constexpr const char* TapeCsvFileName = "data.csv";

inline constexpr int ExitCsvSettingsDiffer = 56;
inline constexpr int ExitCsvIndexMismatch = 57;

// Whether AppendTapeCsv refused "data.csv" itself (its settings or its
// index) rather than the tape: no later tape can be appended either.
inline constexpr bool IsCsvRefusal(int exitCode) {
    return exitCode == ExitCsvSettingsDiffer || exitCode == ExitCsvIndexMismatch;
}

// The rows of the tape from first to last (with job.hours 0 to its end)
// that "data.csv" does not hold yet (see TCsvTapeIndex), appended and
// committed with the index. 0, or after a text on standard error: 50
// "data.csv" cannot be opened or created, 51 a write failed, 52 another
// failure while writing, 53 the tape image ends early, 54 the tape is
// damaged, 55 another failure while loading it, 56 "data.csv" was written
// with other CSV settings, 57 "data.csv" does not match its index. On every
// failure "data.csv" keeps the rows of earlier commits and no others.
// *added, when given, tells whether any row was appended.
int AppendTapeCsv(TRegSync& job, rtl::TStream& tape, rtl::TDateTime first, rtl::TDateTime last,
                  bool* added = nullptr);

// A run that starts "data.csv" afresh (-r) writes it and its index under
// the names of TapeCsvAfreshSuffix; the old pair stays until the commit,
// which renames the new index and then the new data over them. Start also
// finishes a commit an interruption cut between its two renames and clears
// what an abandoned run left.
inline constexpr const char* TapeCsvAfreshSuffix = ".new";
void StartTapeCsvAfresh(TRegSync& job);
// 0 (nothing written is a commit that keeps the old pair), or 51 after a
// text on standard error when a rename failed.
int CommitTapeCsvAfresh(TRegSync& job);
// The new pair of a run that failed is deleted; the old pair stays.
void DiscardTapeCsvAfresh(TRegSync& job);
// The names the job's rows go to now.
std::string TapeCsvDataName(const TRegSync& job);
std::string TapeCsvIndexName(const TRegSync& job);
// Everything of the job that shapes a row of "data.csv", as its index keeps it.
std::string TapeCsvSettings(const TRegSync& job);

// 0, or 23 after a text on standard error when the finished ".tmp" file
// cannot take the final name (it then stays, complete). Failures to create
// or write the ".tmp" file are raised.
// sameAs and skipped as for WriteCsvFileRows.
int WriteCsvFile(TRegSync& job, const TRegEventLog& log, const std::string& folder, const std::string& baseName,
                 const std::string& sameAs = std::string(), bool* skipped = nullptr);
int WriteCsvFile(TRegSync& job, const TRegistratorReport& report, const std::string& folder,
                 const std::string& baseName, const std::string& sameAs = std::string(), bool* skipped = nullptr);
int WriteCsvFile(TRegSync& job, const TRegTags& tags, const std::string& folder, const std::string& baseName,
                 const std::string& sameAs = std::string(), bool* skipped = nullptr);
// The newest of the files a download wrote for one kind ("event" and the
// like, then "_yyyy-mm-dd_hh-nn-ss.csv"), with its folder; "" when none.
std::string LatestRecordCsvFile(const std::string& folder, const std::string& word);

// ---- The same with the rows supplied by the caller ----

// Writes the rows of a loaded tape that fall into the window; header tells
// whether the header rows are to go first. Called once for each part of
// the wanted window that "data.csv" lacks.
using TTapeCsvRows =
    std::function<void(const TRegViewTape& tape, bool header, const TCsvWindow& window, TCsvTextWriter& writer)>;
using TCsvRows = std::function<void(TCsvTextWriter& writer)>;

int AppendTapeCsvRows(TRegSync& job, rtl::TStream& tape, const TCsvWindow& wanted, const TTapeCsvRows& rows,
                      bool* added = nullptr);
// With sameAs naming an existing file whose bytes the new file would repeat,
// nothing is written and *skipped is set.
int WriteCsvFileRows(TRegSync& job, const std::string& folder, const std::string& baseName, const TCsvRows& rows,
                     const std::string& sameAs = std::string(), bool* skipped = nullptr);
