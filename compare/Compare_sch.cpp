// The schedule, item by item, on firmware that has one.

#include <algorithm>
#include <iterator>

#include "compare/Comparechannels.h"
#include "compare/Comparesections.h"
#include "model/Regconfig.h"
#include "platform/Format.h"

namespace {

constexpr unsigned ScheduleOptionBit = 0;
constexpr std::uint32_t FirstScheduleFirmware = RegVersion(1, 6, 0, 0);

enum : std::uint8_t { RepeatWeekly = 2, RepeatMonthly = 3, RepeatYearly = 4 };

const char* const ScheduleEnabledTexts[] = {"выкл", "вкл"};
const char* const ScheduleRepeatTexts[] = {"час", "день", "неделя", "месяц", "год"};
const char* const ScheduleMonthTexts[] = {"янв", "фев", "мар", "апр", "май", "июн",
                                          "июл", "авг", "сен", "окт", "ноя", "дек"};

template <std::size_t N>
std::string ScheduleCodeText(std::uint32_t code, const char* const (&texts)[N]) {
    return EnumText(static_cast<int>(code), texts, static_cast<int>(N));
}

bool ScheduleTakesPart(const TRegConfig& config) {
    return config.ScheduleLoaded != 0 && config.Info.FirmwareVersion >= FirstScheduleFirmware &&
           DeviceOption(config.Info, ScheduleOptionBit);
}

const TRegScheduleItemConfig* FindItem(const TRegConfig& config, unsigned i) {
    if (!ScheduleTakesPart(config) || i >= config.Info.ScheduleItemCount || i >= config.Schedule.size())
        return nullptr;
    return &config.Schedule[i];
}

std::string MonthText(std::uint32_t month) {
    if (month >= 1 && month <= std::size(ScheduleMonthTexts)) return ScheduleMonthTexts[month - 1];
    return rtl::Format("{%u}", month);
}

// The start time, then the day it falls on where the repeat kind has one.
std::string StartText(const TRegScheduleItemConfig& item) {
    std::string text = item.GetStartText();
    switch (item.Repeat) {
        case RepeatWeekly: return text + " (" + item.GetDayName() + ")";
        case RepeatMonthly: return text + rtl::Format(" (%u)", item.Day);
        case RepeatYearly: return text + rtl::Format(" (%u %s)", item.Day, MonthText(item.Month));
        default: return text;
    }
}

void AddItem(TConfigComparison& cmp, TDRowItemGroup& group, const TRegConfig& config1,
             const TRegScheduleItemConfig* a, const TRegConfig& config2, const TRegScheduleItemConfig* b) {
    using TItem = TRegScheduleItemConfig;
    AddRecordRow(
        cmp, group, "Работа", a, b, [](const TItem& s) { return ScheduleCodeText(s.Enabled, ScheduleEnabledTexts); },
        [](const TItem& x, const TItem& y) { return x.Enabled == y.Enabled; });
    AddRecordRow(
        cmp, group, "Повтор", a, b, [](const TItem& s) { return ScheduleCodeText(s.Repeat, ScheduleRepeatTexts); },
        [](const TItem& x, const TItem& y) { return x.Repeat == y.Repeat; });
    AddRecordRow(cmp, group, "Запуск", a, b, StartText, [](const TItem& x, const TItem& y) { return x.StartEquals(y); });
    AddRecordRow(
        cmp, group, "Продолжительность", a, b, [](const TItem& s) { return s.GetEndText(); },
        [](const TItem& x, const TItem& y) {
            return x.DurationHour == y.DurationHour && x.DurationMinute == y.DurationMinute;
        });
    CompareActionsToHtml(cmp, group, config1, a ? a->Jobs.data() : nullptr, config2, b ? b->Jobs.data() : nullptr, 2);
}

}  // namespace

void CompareSchedule(TConfigComparison& cmp, const TRegConfig& config1, const TRegConfig& config2) {
    if (!ScheduleTakesPart(config1) && !ScheduleTakesPart(config2)) return;
    CompareIndexedSection(cmp, "Расписание", "id_sch", "№%u",
                          std::max(config1.Info.ScheduleItemCount, config2.Info.ScheduleItemCount), false,
                          [&](TDRowItemGroup& item, unsigned i) {
                              AddItem(cmp, item, config1, FindItem(config1, i), config2, FindItem(config2, i));
                          });
}
