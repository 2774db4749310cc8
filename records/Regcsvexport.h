#pragma once
// CSV text of recorder data: tape samples, an event log, totaliser reports
// and a tags archive. The writers only produce lines; the caller's line
// output owns the file, its encoding, line ends and buffering.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Regjobs.h"
#include "platform/DateTime.h"

class TRegInfo;
class TRegViewTape;
class TRegEventLog;
class TRegistratorReport;
class TRegTags;

namespace rtl {
class TStringList;
}

// The field separator of every CSV writer.
inline const std::string CsvSeparator = ";";

// Receives each finished line, without its line end.
using TCsvLineOutput = std::function<void(std::string_view line)>;

struct TRegTapeExportToCSVParams {
    // 0 names and labels (two lines), 1 label or name, 2 names, else none.
    int HeaderMode = 0;
    std::string DateFormat = "ddddd";
    // "tt" and the milliseconds after the locale's decimal separator.
    std::string TimeFormat = DefaultTimeFormat();

    static std::string DefaultTimeFormat();
};

struct TRegChannelRefEx {
    std::string Name;
    TRegChannelRef Ref;
};

TRegChannelRefEx ResolveExportChannel(const TRegInfo& info, const std::string& name);
// Every channel of the device when the list is empty.
std::vector<TRegChannelRefEx> BuildExportChannelList(const TRegInfo& info, const rtl::TStringList& names);

// Quoted date, quoted time and the milliseconds at tenth-of-a-second
// resolution, joined by the separator; "?" for what cannot be formatted.
std::string FormatDateTimeMs(rtl::TDateTime value, std::uint8_t hundredths, const std::string& dateFormat,
                             const std::string& timeFormat);

// The tape must be read with LoadFromStream. One row per outputPeriod
// seconds (at least every tick); endLimit > 0 drops rows after `end`. A column
// outside the tape's tables raises "Internal error [%d]" before any row.
void ExportTapeToCSV(const TRegViewTape& tape, rtl::TDateTime start, rtl::TDateTime end,
                     const TCsvLineOutput& writer, const rtl::TStringList& channelNames,
                     const TRegTapeExportToCSVParams& params, bool writeHeader, double outputPeriod, int endLimit);
void ExportEventLogToCSV(const TRegEventLog& log, const TCsvLineOutput& writer);
// Writes nothing for a report older than 1.9.0.0.
void ExportReportToCSV(const TRegistratorReport& report, const TCsvLineOutput& writer);
void ExportTagsToCSV(const TRegTags& tags, const TCsvLineOutput& writer);

// The "Тип" column text of an event type; empty outside 0-31.
std::string EventTypeText(int type);
