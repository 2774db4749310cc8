#include "viewer/core/Dialogchecks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "operations/Mbtimestampformat.h"
#include "platform/Format.h"

namespace Viewer {

std::string FormatSample(const std::string& format, const char* defaultFormat, const TMbTimeStamp& at) {
    auto text = TryFormatMbTimeStamp(format.empty() ? std::string_view(defaultFormat) : std::string_view(format), at);
    return text ? *text : std::string(FormatErrorSample);
}

std::string FormatOrDefault(const std::string& format, const char* defaultFormat) {
    return format.empty() ? std::string(defaultFormat) : format;
}

const std::array<TPeriodStep, 14> ExportPeriodSteps{{{"0,1 сек", 1},
                                                      {"0,2 сек", 2},
                                                      {"0,5 сек", 5},
                                                      {"1 сек", 10},
                                                      {"2 сек", 20},
                                                      {"2,5 сек", 25},
                                                      {"5 сек", 50},
                                                      {"10 сек", 100},
                                                      {"15 сек", 150},
                                                      {"30 сек", 300},
                                                      {"1 мин", 600},
                                                      {"2 мин", 1200},
                                                      {"5 мин", 3000},
                                                      {"10 мин", 6000}}};

int PeriodStepTenths(int index) {
    if (index < 0 || index >= static_cast<int>(ExportPeriodSteps.size())) index = 0;
    return ExportPeriodSteps[static_cast<std::size_t>(index)].Tenths;
}

int PeriodStepIndex(int tenths) {
    auto it = std::find_if(ExportPeriodSteps.begin(), ExportPeriodSteps.end(),
                           [tenths](const TPeriodStep& s) { return s.Tenths == tenths; });
    return it == ExportPeriodSteps.end() ? 0 : static_cast<int>(it - ExportPeriodSteps.begin());
}

TExportFault CheckExport(TExportKind kind, double start, double end, bool kindTicked, bool rowTicked) {
    if (!(start < end)) return TExportFault::Range;
    if (kind == TExportKind::Report && !kindTicked) return TExportFault::ReportKind;
    if (kind != TExportKind::Tags && !rowTicked) return TExportFault::Selection;
    return TExportFault::None;
}

const char* ExportFaultMessage(TExportKind kind, TExportFault fault) {
    switch (fault) {
        case TExportFault::None: return "";
        case TExportFault::Range: return RangeMessage;
        case TExportFault::ReportKind: return "Выберите тип(ы) отчета";
        case TExportFault::Selection:
            return kind == TExportKind::EventLog ? "Выберите регистраторы для экспорта" : "Выберите каналы для экспорта";
    }
    return "";
}

TDayRange CalendarDayRange(double firstSelected, double lastSelected) {
    const double first = std::floor(std::min(firstSelected, lastSelected));
    const double last = std::floor(std::max(firstSelected, lastSelected));
    return {first, last + 1};
}

int ReportKindBits(const std::array<bool, 3>& ticked) {
    int bits = 0;
    for (std::size_t i = 0; i < ticked.size(); ++i)
        if (ticked[i]) bits |= 1 << (i + 1);
    return bits;
}

std::array<bool, 3> ReportKindsOf(int bits) {
    std::array<bool, 3> ticked{};
    for (std::size_t i = 0; i < ticked.size(); ++i) ticked[i] = (bits >> (i + 1)) & 1;
    return ticked;
}

TSubtotalPeriod SplitSubtotalMinutes(int minutes) {
    minutes = std::max(minutes, 0);
    return {std::min(minutes / 60, MaxSubtotalHours), minutes % 60};
}

TReportFault CheckReport(bool newTemplate, bool templateExists, double start, double end, bool subtotals,
                         const TSubtotalPeriod& period) {
    if (!newTemplate && !templateExists) return TReportFault::TemplateMissing;
    if (!(start < end)) return TReportFault::Range;
    if (subtotals && period.Hours + period.Minutes == 0) return TReportFault::Subtotal;
    return TReportFault::None;
}

const char* ReportFaultMessage(TReportFault fault) {
    switch (fault) {
        case TReportFault::None: return "";
        case TReportFault::TemplateMissing: return "Указанный файл шаблона не найден";
        case TReportFault::Range: return RangeMessage;
        case TReportFault::Subtotal: return "Указан некорректный период расчета промежуточных итогов";
    }
    return "";
}

std::string TemplateFileRefusal(const std::string& fileName) {
    const std::string_view foreign = ".fr3";
    if (fileName.size() < foreign.size()) return {};
    std::string ext = fileName.substr(fileName.size() - foreign.size());
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext != foreign) return {};
    return rtl::Format(
        "Файл \"%s\" - шаблон другой программы отчетов (.fr3), он не читается.\n"
        "Выберите шаблон отчета (*.rrt) или создайте новый.",
        fileName);
}

std::string RegistrationErrorText(int code) { return rtl::Format("Ошибка регистрации [%d]\n%s", code, std::strerror(code)); }

}  // namespace Viewer
