#include "loader/Csvwriters.h"

#include <cerrno>
#include <cstdio>

#include "loader/Consoleoutput.h"
#include "loader/Loaderjob.h"
#include "loader/Nativefolder.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"
#include "records/Regcsvexport.h"
#include "records/Regtape.h"

int AppendTapeCsvRows(TRegSync& job, rtl::TStream& tape, const TTapeCsvRows& rows) {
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

    const std::string fileName = rtl::IncludeTrailingPathDelimiter(job.target) + TapeCsvFileName;
    try {
        TCsvTextWriter writer(fileName, true, job.GetEncoding(), TCsvTextWriter::DefaultBufferSize);
        writer.SetAutoFlush(false);
        // A file with nothing but its mark is still waiting for its header.
        const bool header =
            writer.InitialSize() <= static_cast<std::int64_t>(writer.Encoding().Preamble().size());
        rows(view, header, writer);
        writer.Close();
    } catch (const rtl::EFOpenError& e) {
        ConFWPrintf(stderr, "ERROR: %s\n", e.Message().c_str());
        return 50;
    } catch (const rtl::EFCreateError& e) {
        ConFWPrintf(stderr, "ERROR: %s\n", e.Message().c_str());
        return 50;
    } catch (const rtl::EWriteError& e) {
        ConFWPrintf(stderr, "ERROR: %s\n", e.Message().c_str());
        return 51;
    } catch (const rtl::Exception& e) {
        ConFWPrintf(stderr, "ERROR: %s\n", e.Message().c_str());
        return 52;
    }
    return 0;
}

int WriteCsvFileRows(TRegSync& job, const std::string& folder, const std::string& baseName, const TCsvRows& rows) {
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

int AppendTapeCsv(TRegSync& job, rtl::TStream& tape, rtl::TDateTime first, rtl::TDateTime last) {
    return AppendTapeCsvRows(job, tape, [&](const TRegViewTape& view, bool header, TCsvTextWriter& writer) {
        ExportTapeToCSV(view, first, last, LinesTo(writer), *job.channels, job.csvParams, header, job.period,
                        job.hours);
    });
}

int WriteCsvFile(TRegSync& job, const TRegEventLog& log, const std::string& folder, const std::string& baseName) {
    return WriteCsvFileRows(job, folder, baseName,
                            [&](TCsvTextWriter& writer) { ExportEventLogToCSV(log, LinesTo(writer)); });
}

int WriteCsvFile(TRegSync& job, const TRegistratorReport& report, const std::string& folder,
                 const std::string& baseName) {
    return WriteCsvFileRows(job, folder, baseName,
                            [&](TCsvTextWriter& writer) { ExportReportToCSV(report, LinesTo(writer)); });
}

int WriteCsvFile(TRegSync& job, const TRegTags& tags, const std::string& folder, const std::string& baseName) {
    return WriteCsvFileRows(job, folder, baseName,
                            [&](TCsvTextWriter& writer) { ExportTagsToCSV(tags, LinesTo(writer)); });
}
