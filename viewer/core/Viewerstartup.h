#pragma once
// What the viewer makes of its command line and of the settings that need
// more than a plain read: the switches, the report-period set, the export
// encoding index, the recently-used files, the scale box and the status
// bar's first panel.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Recentfiles.h"

namespace rtl {
class TCustomIniFile;
class TRegistry;
}

namespace Viewer {

inline constexpr const char* ViewerTitle = "Tallo";
// The viewer's key under the user root; sections are its subkeys.
inline constexpr const char* ViewerKey = "SOFTWARE\\Kelvarin\\Tallo\\2.0";
// The key the scan and set-up dialogs share with the other programs.
inline constexpr const char* SuiteKey = "\\SOFTWARE\\Kelvarin\\Pelno\\1.0";

struct TViewerCommandLine {
    // Some argument is "reg" from its second character on, in any case.
    bool Register = false;
    // The first argument "-to..." with its value (after one ":").
    bool HasTimeout = false;
    std::string TimeoutValue;
    // The last argument when it is not empty and does not start with "-";
    // a leading "/" is a path here, not a switch.
    std::string File;
};

// args without the program's name.
TViewerCommandLine ParseViewerCommandLine(const std::vector<std::string>& args);
// The reply time-out of 1..599 seconds; nothing for any other text.
std::optional<std::int32_t> ParseReplyTimeout(const std::string& value);
std::string InvalidTimeoutMessage(const std::string& value);

// The report periods 1 (hour), 2 (day) and 3 (month) as bits 1..3.
using TTTLReportPeriods = std::uint8_t;
inline constexpr TTTLReportPeriods AllTTLReportPeriods = 0b1110;
inline constexpr bool HasPeriod(TTTLReportPeriods set, int period) { return (set >> period) & 1; }
// "1=1,2=0,3=1": a period is in the set when its value is a non-zero
// integer; names other than 1..3 and values that are no number count as
// absent.
TTTLReportPeriods DecodeTTLReportPeriods(const std::string& text);
std::string EncodeTTLReportPeriods(TTTLReportPeriods set);

// A stored index kept within -1 .. count-1.
int ClampEncodingIndex(int index, int count);

// The recently-used archive files (base/Recentfiles.h).
using TRecentFiles = ::TRecentFiles;

// The trend's scale steps in tenths of a second per pixel, and the box's
// texts: the time that 60 pixels cover at each step.
inline constexpr int ScaleSteps[9] = {1, 10, 50, 150, 600, 1200, 2400, 3600, 4800};
std::vector<std::string> ScaleBoxTexts();

inline constexpr int StatusCursorPanelWidth = 140;
// The first status panel takes what the cursor panel leaves, less a margin.
inline constexpr int StatusHintPanelWidth(int clientWidth) { return clientWidth - StatusCursorPanelWidth - 20; }

}  // namespace Viewer
