#pragma once
// The checks and tables behind the viewer's export, report and settings
// dialogs: format samples, the range and selection checks in the order
// the dialogs ask them, the step table, the calendar's day range, the
// report kinds as bits and the subtotal period.

#include <array>
#include <string>

#include "base/Mbtimestamp.h"

namespace Viewer {

inline constexpr const char* DefaultDateFormat = "ddddd";
inline constexpr const char* DefaultTimeFormat = "hh:nn:ss,x";
inline constexpr const char* FormatErrorSample = "ОШИБКА: некорректный формат";
inline constexpr int FormatMaxLength = 64;
inline constexpr std::array<const char*, 4> DateFormatItems{"dd/mm/yyyy", "d/m/yy", "ddddd", "dddddd"};
inline constexpr std::array<const char*, 4> TimeFormatItems{"hh:nn:ss,x", "hh:nn:ss,zzz", "hh:nn:ss", "h:n:s"};

// The four value texts: the label's name and the one list item.
struct TValueText {
    const char* Name;
    const char* Item;
};
inline constexpr std::array<TValueText, 4> ValueTexts{
    {{"нет данных", "*"}, {"обрыв", "обрыв"}, {"логический 0", "0"}, {"логический 1", "1"}}};

// `at` in the field's format, the default one when the field is empty;
// FormatErrorSample when the format cannot be applied.
std::string FormatSample(const std::string& format, const char* defaultFormat, const TMbTimeStamp& at);
// What is stored for a field on OK: the default for an empty one, anything
// else as typed (an invalid format is the export's to report).
std::string FormatOrDefault(const std::string& format, const char* defaultFormat);

// The export step list: caption and step in tenths of a second.
struct TPeriodStep {
    const char* Caption;
    int Tenths;
};
extern const std::array<TPeriodStep, 14> ExportPeriodSteps;
// An index out of the list gives the first step.
int PeriodStepTenths(int index);
// The item of a step; a step not in the list gives the first item.
int PeriodStepIndex(int tenths);

inline constexpr const char* RangeMessage = "Указан некорректный промежуток времени (начало позже конца)";

enum class TExportKind { Values, EventLog, Report, Tags };
enum class TExportFault { None, Range, ReportKind, Selection };
// Range, then (report export) the kinds, then the list rows; the tags
// export has no list.
TExportFault CheckExport(TExportKind kind, double start, double end, bool kindTicked, bool rowTicked);
const char* ExportFaultMessage(TExportKind kind, TExportFault fault);

// The calendar's selection as a range: the first selected day to the day
// after the last.
struct TDayRange {
    double Start;
    double End;
};
TDayRange CalendarDayRange(double firstSelected, double lastSelected);

// Report kinds (0 hour, 1 day, 2 month) as the stored bit set, bit i+1.
int ReportKindBits(const std::array<bool, 3>& ticked);
std::array<bool, 3> ReportKindsOf(int bits);

// The report dialog's subtotal period.
inline constexpr int MaxSubtotalHours = 255;
inline constexpr int MaxSubtotalMinutes = 60;
struct TSubtotalPeriod {
    int Hours;
    int Minutes;
};
// The stored minutes as hours and minutes; negative ones as 0, hours
// beyond the edit's bound held at it.
TSubtotalPeriod SplitSubtotalMinutes(int minutes);
inline int SubtotalMinutes(const TSubtotalPeriod& p) { return p.Hours * 60 + p.Minutes; }

enum class TReportFault { None, TemplateMissing, Range, Subtotal };
TReportFault CheckReport(bool newTemplate, bool templateExists, double start, double end, bool subtotals,
                         const TSubtotalPeriod& period);
const char* ReportFaultMessage(TReportFault fault);

// Why a chosen template file cannot be used (empty when it can): the
// report engine reads its own templates only.
std::string TemplateFileRefusal(const std::string& fileName);

// The registration's error box for a system error code.
std::string RegistrationErrorText(int code);

}  // namespace Viewer
