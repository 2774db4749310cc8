// A native archive folder into CSV files, without a recorder.

#include <cstdio>
#include <memory>
#include <string>

#include "records/Regtags.h"
#include "base/Vystream.h"
#include "loader/Consoleoutput.h"
#include "loader/Csvwriters.h"
#include "loader/Loaderjob.h"
#include "loader/Nativefolder.h"
#include "loader/Porlynet.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"
#include "records/Regeventlog.h"
#include "records/Regreport.h"
#include "records/Regtape.h"

namespace {

// Turns a folder of native archive files into CSV without a recorder. ConvertDirectoryToCsv checks
// the folder, works out the time window and then handles the kinds chosen in job.types in a fixed
// order: tapes, event logs, reports, tags. The tapes are appended one after another through
// AppendTapeCsv and committed once at the end, while every other file is loaded into its container
// and passed to WriteCsvFile by itself. A damaged tape is noted and the loop goes on; a damaged
// record file ends the run.
struct TOpenFailed {};

// A reader that found the file damaged may have no text of its own.
std::string ReasonOf(const rtl::Exception& e) {
    return e.Message().empty() ? "the file is damaged: a check word does not match" : e.Message();
}

// Prints the message itself and throws a type outside rtl::Exception, so that ConvertRecords can
// tell a file that does not open (42) from one that opens but cannot be read (ExitDamagedFile).
std::unique_ptr<rtl::TFileStream> OpenShared(const std::string& path) {
    try {
        return std::make_unique<rtl::TFileStream>(path, rtl::fmOpenRead | rtl::fmShareDenyNone);
    } catch (const rtl::Exception&) {
        ConFWPrintf(stderr, "Error: can't open file \"%s\"\n", path.c_str());
        throw TOpenFailed{};
    }
}

// Every tape of the folder, also after one that fails: the result is the
// first failure's code, or one that stops at once (data.csv refused).
int ConvertTapes(TRegSync& job, const std::string& source, rtl::TDateTime windowEnd) {
    int failure = 0;
    for (const auto& found : rtl::FindFileEntries(source, "*.540")) {
        const std::string path = source + found.Name;
        ConWPrintf("%s ", found.Name.c_str());
        std::unique_ptr<VyStream::TVyMemoryStreamMapped> mapped;
        try {
            mapped = std::make_unique<VyStream::TVyMemoryStreamMapped>(path);
        } catch (const rtl::Exception&) {
            ConFWPrintf(stderr, "Error: can't open file \"%s\"\n", path.c_str());
            // Unlike a damaged header, a tape that cannot be opened ends the loop at once, so the
            // tapes after it are not tried.
            return 42;
        }
        TRegViewTape header;
        try {
            header.ReadHeader(*mapped);
        } catch (const rtl::Exception& e) {
            ConWPrintf("failed\n");
            ConFWPrintf(stderr, "ERROR: tape \"%s\" is damaged (%s)\n", path.c_str(), TapeHeadFailureText(e).c_str());
            // Only the first failure is kept: a damaged header followed by an append that returns
            // another code still gives 54.
            if (!failure) failure = 54;
            continue;
        }
        // Touching the window is enough: a tape that stops exactly at startDate is kept. With
        // hours at 0 windowEnd equals startDate, so the second test must be off or every later
        // tape would be skipped; the window is then open-ended.
        if (header.StopTimeDst < job.startDate || (job.hours > 0 && windowEnd < header.StartTimeDst)) {
            ConWPrintf("skip\n");
            continue;
        }
        // ReadHeader has moved the position, and the append needs the tape from its first byte.
        mapped->SetPosition(0);
        bool added = false;
        const int result = AppendTapeCsv(job, *mapped, job.startDate, windowEnd, &added);
        if (IsCsvRefusal(result)) return result;
        if (result != 0) {
            // The writer told why on standard error; the tape's name goes with it.
            ConWPrintf("failed\n");
            ConFWPrintf(stderr, "ERROR: tape \"%s\" not written to data.csv\n", path.c_str());
            if (!failure) failure = result;
            continue;
        }
        // A tape can overlap the window and still add no row; that is a skip and no failure.
        ConWPrintf(added ? "done.\n" : "skip\n");
    }
    return failure;
}

// Loads and writes the matching files one by one and stops at the first that fails, leaving the
// files written before it in place. readError is a printf format that must take two strings, the
// path and the reason.
template <class TContainer>
int ConvertRecords(TRegSync& job, const std::string& source, const char* mask, bool skipExisting,
                   const char* readError) {
    for (const auto& found : rtl::FindFileEntries(source, mask)) {
        const std::string path = source + found.Name;
        // Event logs pass skipExisting as false and are converted on every run; for reports and
        // tags job.reload switches the skip off. The name is joined to job.target directly, so the
        // target must end with a delimiter.
        if (skipExisting && !job.reload && rtl::FileExists(job.target + found.Name)) {
            ConWPrintf("%s skip\n", found.Name.c_str());
            continue;
        }
        ConWPrintf("%s ", found.Name.c_str());
        auto container = std::make_unique<TContainer>();
        try {
            // The stream lives only inside the try block, so the source file is closed before the
            // CSV is written.
            auto file = OpenShared(path);
            container->LoadFromStream(*file);
        } catch (const TOpenFailed&) {
            return 42;
        } catch (const rtl::Exception& e) {
            // The file's own reader or, for a block whose check fails, the
            // block reader refused it.
            ConFWPrintf(stderr, readError, path.c_str(), ReasonOf(e).c_str());
            return ExitDamagedFile;
        }
        if (const int result = WriteCsvFile(job, *container, job.target, found.Name)) return result;
        ConWPrintf("done.\n");
    }
    return 0;
}

}  // namespace

// The first stage with a nonzero code ends the run, so the kinds after it are not started.
int ConvertDirectoryToCsv(TRegSync& job, const std::string& sourceFolder) {
    if (const int refused = CheckSourceFolder(sourceFolder, job.types, true)) return refused;
    const std::string source = rtl::IncludeTrailingPathDelimiter(sourceFolder);
    // A start of 1 March 00:00 with 24 hours gives 2 March 00:00.
    const rtl::TDateTime windowEnd = rtl::IncHour(job.startDate, job.hours);
    if (job.types & rkData) {
        ConWPrintf("data\n");
        if (const int r = ConvertTapes(job, source, windowEnd)) return r;
        // Reached only when every tape gave 0; after a failed tape the return above leaves the
        // tape CSV uncommitted.
        if (const int r = CommitTapeCsvAfresh(job)) return r;
    }
    if (job.types & rkEvent) {
        ConWPrintf("event log\n");
        if (const int r = ConvertRecords<TRegEventLog>(job, source, "*.evt", false,
                                                                            "ERROR: cannot read event log \"%s\" [%s]\n"))
            return r;
    }
    if (job.types & rkReport) {
        ConWPrintf("report\n");
        if (const int r = ConvertRecords<TRegistratorReport>(job, source, "*.rpt", true,
                                                                                  "ERROR: cannot read report \"%s\" [%s]\n"))
            return r;
    }
    if (job.types & rkTags) {
        ConWPrintf("tags\n");
        if (const int r = ConvertRecords<TRegTags>(job, source, "*.tag", true,
                                                                   "ERROR: cannot read tags \"%s\" [%s]\n"))
            return r;
    }
    return 0;
}
