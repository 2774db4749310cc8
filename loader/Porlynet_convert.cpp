// A native archive folder into CSV files, without a recorder.

#include <cstdio>
#include <memory>
#include <string>

#include "archive/Regtags.h"
#include "base/Vystream.h"
#include "loader/Consoleoutput.h"
#include "loader/Csvwriters.h"
#include "loader/Loaderjob.h"
#include "loader/Porlynet.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"
#include "records/Regeventlog.h"
#include "records/Regreport.h"
#include "records/Regtape.h"

namespace {

struct TOpenFailed {};

std::unique_ptr<rtl::TFileStream> OpenShared(const std::string& path) {
    try {
        return std::make_unique<rtl::TFileStream>(path, rtl::fmOpenRead | rtl::fmShareDenyNone);
    } catch (const rtl::Exception&) {
        ConFWPrintf(stderr, "Error: can't open file \"%s\"\n", path.c_str());
        throw TOpenFailed{};
    }
}

int ConvertTapes(TRegSync& job, const std::string& source, rtl::TDateTime windowEnd) {
    for (const auto& found : rtl::FindFiles(source, "*.540", 0)) {
        const std::string path = source + found.Name;
        ConWPrintf("%s ", found.Name.c_str());
        std::unique_ptr<VyStream::TVyMemoryStreamMapped> mapped;
        try {
            mapped = std::make_unique<VyStream::TVyMemoryStreamMapped>(path);
        } catch (const rtl::Exception&) {
            ConFWPrintf(stderr, "Error: can't open file \"%s\"\n", path.c_str());
            return 42;
        }
        TRegViewTape header;
        header.ReadHeader(*mapped);
        if (header.StopTimeDst < job.startDate || (job.hours > 0 && windowEnd < header.StartTimeDst)) {
            ConWPrintf("skip\n");
            continue;
        }
        mapped->SetPosition(0);
        AppendTapeCsv(job, *mapped, job.startDate, windowEnd);
        ConWPrintf("done.\n");
    }
    return 0;
}

template <class TContainer, class TLoadError>
int ConvertRecords(TRegSync& job, const std::string& source, const char* mask, bool skipExisting,
                   const char* readError) {
    for (const auto& found : rtl::FindFiles(source, mask, 0)) {
        const std::string path = source + found.Name;
        if (skipExisting && !job.reload && rtl::FileExists(job.target + found.Name)) {
            ConWPrintf("%s skip\n", found.Name.c_str());
            continue;
        }
        ConWPrintf("%s ", found.Name.c_str());
        auto container = std::make_unique<TContainer>();
        try {
            auto file = OpenShared(path);
            container->LoadFromStream(*file);
        } catch (const TOpenFailed&) {
            return 42;
        } catch (const TLoadError& e) {
            ConFWPrintf(stderr, readError, e.Message().c_str());
            return 16;
        }
        if (const int result = WriteCsvFile(job, *container, job.target, found.Name)) return result;
        ConWPrintf("done.\n");
    }
    return 0;
}

}  // namespace

int ConvertDirectoryToCsv(TRegSync& job, const std::string& sourceFolder) {
    const std::string source = rtl::IncludeTrailingPathDelimiter(sourceFolder);
    const rtl::TDateTime windowEnd = rtl::IncHour(job.startDate, job.hours);
    if (job.types & rkData) {
        ConWPrintf("data\n");
        if (const int r = ConvertTapes(job, source, windowEnd)) return r;
    }
    if (job.types & rkEvent) {
        ConWPrintf("event log\n");
        if (const int r = ConvertRecords<TRegEventLog, EREventLogException>(job, source, "*.evt", false,
                                                                            "ERROR: cannot read event log [%s]\n"))
            return r;
    }
    if (job.types & rkReport) {
        ConWPrintf("report\n");
        if (const int r = ConvertRecords<TRegistratorReport, ERegReportException>(job, source, "*.rpt", true,
                                                                                  "ERROR: cannot read report [%s]\n"))
            return r;
    }
    if (job.types & rkTags) {
        ConWPrintf("tags\n");
        if (const int r = ConvertRecords<TRegTags, ETagsException>(job, source, "*.tag", true,
                                                                   "ERROR: cannot read tags [%s]\n"))
            return r;
    }
    return 0;
}
