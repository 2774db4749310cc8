#include "loader/Csvwriters.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "loader/Consoleoutput.h"
#include "loader/Loaderjob.h"
#include "loader/Nativefolder.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"
#include "records/Regcsvexport.h"
#include "records/Regtape.h"

// Rows written with other settings would not line up with those already
// in data.csv.
std::string TapeCsvSettings(const TRegSync& job) {
    char period[32];
    std::snprintf(period, sizeof period, "%.17g", job.period);
    return "channels=" + job.channels->DelimitedText() + "\tperiod=" + period + "\tdate=" +
           job.csvParams.DateFormat + "\ttime=" + job.csvParams.TimeFormat +
           "\theader=" + std::to_string(job.csvParams.HeaderMode) + "\tencoding=" + job.GetEncoding().Name();
}

namespace {

// The switches whose values differ from the ones data.csv was written
// with, each with both values: -ch "АВ1" (data.csv: "").
std::string DifferingSwitches(const std::string& written, const std::string& now) {
    static const std::pair<const char*, const char*> Switches[] = {
        {"channels", "-ch"}, {"period", "-e"},      {"date", "-tdf"},
        {"time", "-ttf"},    {"header", "-tcsvh"}, {"encoding", "-enc"},
    };
    auto field = [](const std::string& settings, const std::string& key) {
        const std::string tag = key + "=";
        std::size_t at = settings.rfind(tag, 0) == 0 ? 0 : settings.find("\t" + tag);
        if (at == std::string::npos) return std::string();
        at += (at == 0 ? 0 : 1) + tag.size();
        return settings.substr(at, settings.find('\t', at) - at);
    };
    std::string text;
    for (const auto& [key, name] : Switches) {
        const std::string was = field(written, key), is = field(now, key);
        if (was == is) continue;
        text += std::string(text.empty() ? "" : ", ") + name + " \"" + is + "\" (data.csv: \"" + was + "\")";
    }
    return text;
}

bool TruncateTo(const std::string& fileName, std::int64_t size) {
    return ::truncate(fileName.c_str(), static_cast<off_t>(size)) == 0;
}

bool SyncFile(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// Loads the index of data.csv and cuts the file back to what it covers.
// 0, or the code of a refusal after its text; fresh tells that data.csv
// starts anew and its index is yet to be written.
int PrepareTapeCsv(const TRegSync& job, const std::string& fileName, const std::string& indexName,
                   TCsvTapeIndex& index, bool& fresh) {
    const std::string settings = TapeCsvSettings(job);
    bool indexed = false;
    try {
        indexed = index.Load(indexName);
    } catch (const rtl::Exception& e) {
        ConFWPrintf(stderr, "ERROR: %s; start data.csv afresh with -r\n", e.Message().c_str());
        return ExitCsvIndexMismatch;
    }
    fresh = !rtl::FileExists(fileName);
    if (fresh) {
        // Without its data file an index tells nothing.
        index = TCsvTapeIndex();
        index.Settings = settings;
        return 0;
    }
    if (!indexed) {
        ConFWPrintf(stderr,
                    "ERROR: \"%s\" was not written by this loader or its index \"%s\" is lost, so rows would be "
                    "doubled; start it afresh with -r or give another -csv folder\n",
                    fileName.c_str(), indexName.c_str());
        return ExitCsvIndexMismatch;
    }
    if (index.Settings != settings) {
        ConFWPrintf(stderr,
                    "ERROR: \"%s\" was written with other CSV settings: %s; give the switches it was written with, "
                    "start it afresh with -r or give another -csv folder\n",
                    fileName.c_str(), DifferingSwitches(index.Settings, settings).c_str());
        return ExitCsvSettingsDiffer;
    }
    const std::int64_t size = rtl::FileSize(fileName);
    if (size < index.Size) {
        ConFWPrintf(stderr, "ERROR: \"%s\" is shorter than this loader wrote it; start it afresh with -r\n",
                    fileName.c_str());
        return ExitCsvIndexMismatch;
    }
    // Rows after the committed length are a run's that broke off.
    if (size > index.Size && !TruncateTo(fileName, index.Size)) {
        ConFWPrintf(stderr, "ERROR: %s: %s\n", fileName.c_str(), rtl::LastErrorMessage().c_str());
        return 51;
    }
    return 0;
}

}  // namespace

namespace {

std::string FinalDataName(const TRegSync& job) {
    return rtl::IncludeTrailingPathDelimiter(job.target) + TapeCsvFileName;
}
std::string FinalIndexName(const TRegSync& job) { return FinalDataName(job) + TapeCsvIndexSuffix; }
std::string AfreshDataName(const TRegSync& job) { return FinalDataName(job) + TapeCsvAfreshSuffix; }
std::string AfreshIndexName(const TRegSync& job) { return AfreshDataName(job) + TapeCsvIndexSuffix; }

// The new index goes first, so new data alone means a commit that was cut
// short: its last rename is all that is missing. A new index (with or
// without data) is a run that never committed.
void SettleTapeCsvAfresh(const TRegSync& job) {
    const bool index = rtl::FileExists(AfreshIndexName(job));
    const bool data = rtl::FileExists(AfreshDataName(job));
    if (!index && data) {
        CommitTempFile(AfreshDataName(job), FinalDataName(job));
    } else if (index) {
        rtl::DeleteFile(AfreshDataName(job));
        rtl::DeleteFile(AfreshIndexName(job));
    }
}

}  // namespace

std::string TapeCsvDataName(const TRegSync& job) { return job.csvAfresh ? AfreshDataName(job) : FinalDataName(job); }
std::string TapeCsvIndexName(const TRegSync& job) {
    return job.csvAfresh ? AfreshIndexName(job) : FinalIndexName(job);
}

void StartTapeCsvAfresh(TRegSync& job) {
    SettleTapeCsvAfresh(job);
    job.csvAfresh = true;
}

int CommitTapeCsvAfresh(TRegSync& job) {
    if (!job.csvAfresh) return 0;
    job.csvAfresh = false;
    if (!rtl::FileExists(AfreshDataName(job))) {
        rtl::DeleteFile(AfreshIndexName(job));
        return 0;
    }
    for (const auto& [from, to] : {std::pair{AfreshIndexName(job), FinalIndexName(job)},
                                   std::pair{AfreshDataName(job), FinalDataName(job)}}) {
        if (!CommitTempFile(from, to)) {
            ConFWPrintf(stderr, "ERROR: can't replace \"%s\": %s\n", to.c_str(), rtl::LastErrorMessage().c_str());
            return 51;
        }
    }
    return 0;
}

void DiscardTapeCsvAfresh(TRegSync& job) {
    if (!job.csvAfresh) return;
    rtl::DeleteFile(AfreshDataName(job));
    rtl::DeleteFile(AfreshIndexName(job));
    job.csvAfresh = false;
}

int AppendTapeCsvRows(TRegSync& job, rtl::TStream& tape, const TCsvWindow& wanted, const TTapeCsvRows& rows,
                      bool* added) {
    if (added) *added = false;
    // The tape is parsed before "data.csv" is touched, so a damaged tape
    // leaves no trace in it.
    TRegViewTape view;
    try {
        tape.SetPosition(0);
        view.LoadFromStream(tape);
    } catch (const rtl::EReadError& e) {
        ConFWPrintf(stderr, "ERROR: %s\n", e.Message().c_str());
        return 53;
    } catch (const ERTapeException& e) {
        ConFWPrintf(stderr, "ERROR: incorrect data (%s)\n", e.Message().c_str());
        return 54;
    } catch (const rtl::Exception& e) {
        ConFWPrintf(stderr, "ERROR: %s\n", e.Message().c_str());
        return 55;
    }

    // A name of -ch that the recorder lacks keeps its (empty) column, so
    // the columns stay those asked for; the user is told once.
    for (const auto& column : BuildExportChannelList(view.Config.Info, *job.channels))
        if (column.Ref.Kind == ckNone && job.unknownChannels.insert(column.Name).second)
            ConFWPrintf(stderr, "warning: channel %s not found on recorder %u, its column stays empty\n",
                        column.Name.c_str(), static_cast<unsigned>(view.SerialNumber));

    if (!job.csvAfresh) SettleTapeCsvAfresh(job);
    const std::string fileName = TapeCsvDataName(job);
    const std::string indexName = TapeCsvIndexName(job);
    TCsvTapeIndex index;
    bool fresh = false;
    if (const int refused = PrepareTapeCsv(job, fileName, indexName, index, fresh)) return refused;
    CsvAppendStep(0);

    if (view.SampleCount == 0) return 0;
    const TCsvWindow span{view.SampleTime(0), view.SampleTime(view.SampleCount)};
    const TCsvWindow request{std::max(wanted.First, span.First), std::min(wanted.Last, span.Last)};
    if (request.First > request.Last) return 0;
    const std::vector<TCsvWindow> missing = index.Missing(view.SerialNumber, view.TapeId, request);
    if (missing.empty()) return 0;

    auto undo = [&] {
        if (rtl::FileExists(fileName)) TruncateTo(fileName, index.Size);
    };
    if (fresh) {
        // A new data file gets its index first, so whatever part of it an
        // interruption leaves is cut away by the next run.
        try {
            index.Save(indexName);
        } catch (const rtl::Exception& e) {
            ConFWPrintf(stderr, "ERROR: %s\n", e.Message().c_str());
            return 50;
        }
    }
    try {
        TCsvTextWriter writer(fileName, true, job.GetEncoding(), TCsvTextWriter::DefaultBufferSize);
        writer.SetAutoFlush(false);
        // A file with nothing but its mark is still waiting for its header.
        bool header = writer.InitialSize() <= static_cast<std::int64_t>(writer.Encoding().Preamble().size());
        for (const TCsvWindow& window : missing) {
            rows(view, header, window, writer);
            header = false;
        }
        writer.Close();
        if (!SyncFile(fileName)) throw rtl::EWriteError(fileName + ": " + rtl::LastErrorMessage());
        CsvAppendStep(1);
        TCsvTapeIndex next = index;
        next.Size = rtl::FileSize(fileName);
        next.Add(view.SerialNumber, view.TapeId, request);
        next.Save(indexName);
        CsvAppendStep(3);
        if (added) *added = true;
    } catch (const rtl::EFOpenError& e) {
        ConFWPrintf(stderr, "ERROR: %s\n", e.Message().c_str());
        return 50;
    } catch (const rtl::EFCreateError& e) {
        ConFWPrintf(stderr, "ERROR: %s\n", e.Message().c_str());
        return 50;
    } catch (const rtl::EWriteError& e) {
        undo();
        ConFWPrintf(stderr, "ERROR: %s\n", e.Message().c_str());
        return 51;
    } catch (const rtl::Exception& e) {
        undo();
        ConFWPrintf(stderr, "ERROR: %s\n", e.Message().c_str());
        return 52;
    }
    return 0;
}

int WriteCsvFileRows(TRegSync& job, const std::string& folder, const std::string& baseName, const TCsvRows& rows,
                     const std::string& sameAs, bool* skipped) {
    const std::string base = rtl::IncludeTrailingPathDelimiter(folder) + baseName;
    const std::string tempName = base + TempFileExt;
    const std::string finalName = base + ".csv";
    TTempFileGuard temp(tempName);
    {
        TCsvTextWriter writer(tempName, false, job.GetEncoding(), TCsvTextWriter::DefaultBufferSize);
        writer.SetAutoFlush(false);
        rows(writer);
        writer.Close();
    }
    if (skipped) *skipped = false;
    // A rerun over the same records adds no copy of them.
    if (!sameAs.empty() && rtl::FileSize(sameAs) == rtl::FileSize(tempName) &&
        rtl::ReadFileBytes(sameAs) == rtl::ReadFileBytes(tempName)) {
        if (skipped) *skipped = true;
        return 0;
    }
    // One rename replaces the old file: there is never a moment without a
    // whole ".csv", and a failed move keeps the old one.
    if (!CommitTempFile(tempName, finalName)) {
        temp.Keep();
        const int code = errno;
        ConFWPrintf(stderr, "Error: can't write file \"%s\"\n%s\n", finalName.c_str(),
                    rtl::SysErrorMessage(code).c_str());
        return 23;
    }
    return 0;
}

// ---- With the CSV export's rows ----

namespace {
TCsvLineOutput LinesTo(TCsvTextWriter& writer) {
    return [&writer](std::string_view line) { writer.WriteLine(line); };
}
}  // namespace

int AppendTapeCsv(TRegSync& job, rtl::TStream& tape, rtl::TDateTime first, rtl::TDateTime last, bool* added) {
    // hours 0: no upper end.
    const TCsvWindow wanted{first, job.hours > 0 ? last : HUGE_VAL};
    return AppendTapeCsvRows(
        job, tape, wanted,
        [&](const TRegViewTape& view, bool header, const TCsvWindow& window, TCsvTextWriter& w) {
            ExportTapeToCSV(view, window.First, window.Last, LinesTo(w), *job.channels, job.csvParams, header,
                            job.period, 1);
        },
        added);
}

int WriteCsvFile(TRegSync& job, const TRegEventLog& log, const std::string& folder, const std::string& baseName,
                 const std::string& sameAs, bool* skipped) {
    return WriteCsvFileRows(
        job, folder, baseName, [&](TCsvTextWriter& writer) { ExportEventLogToCSV(log, LinesTo(writer)); }, sameAs,
        skipped);
}

int WriteCsvFile(TRegSync& job, const TRegistratorReport& report, const std::string& folder,
                 const std::string& baseName, const std::string& sameAs, bool* skipped) {
    return WriteCsvFileRows(
        job, folder, baseName, [&](TCsvTextWriter& writer) { ExportReportToCSV(report, LinesTo(writer)); }, sameAs,
        skipped);
}

int WriteCsvFile(TRegSync& job, const TRegTags& tags, const std::string& folder, const std::string& baseName,
                 const std::string& sameAs, bool* skipped) {
    return WriteCsvFileRows(
        job, folder, baseName, [&](TCsvTextWriter& writer) { ExportTagsToCSV(tags, LinesTo(writer)); }, sameAs,
        skipped);
}

std::string LatestRecordCsvFile(const std::string& folder, const std::string& word) {
    const auto found = rtl::FindFiles(folder, word + "_\?\?\?\?-\?\?-\?\?_\?\?-\?\?-\?\?.csv", 0);
    return found.empty() ? std::string() : rtl::IncludeTrailingPathDelimiter(folder) + found.back().Name;
}
