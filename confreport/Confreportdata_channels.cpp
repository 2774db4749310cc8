// The channel datasets of the configuration report.
#include <string>

#include "confreport/Confightml.h"
#include "confreport/Confreportdata.h"

namespace {

using Report::TReportValue;

const char* const LogModeTexts[] = {"нет", "событие", "авария", "нет"};
const char* const AckModeTexts[] = {"нет", "авто", "ручн.", "нет"};
const char* const IPEventTexts[] = {"замыкание", "Замыкание цепи ИП"};

bool IsActive(const TRegChannelEvent& e) {
    return e.LogMode() != 0 || IsJobUsed(e.Jobs[0]) || IsJobUsed(e.Jobs[1]);
}

}  // namespace

void TConfigReportData::BindCursor(Report::TCursorDataset& d, std::int32_t& cursor,
                                   std::function<std::int64_t()> count, std::function<bool(std::int32_t)> inUse,
                                   std::function<bool()> open) {
    auto skip = [this, &cursor, count, inUse] {
        const std::int64_t n = count();
        while (cursor < n && FExcludeUnused && !inUse(cursor)) ++cursor;
    };
    d.OnFirst = [&cursor, skip] {
        cursor = 0;
        skip();
    };
    d.OnNext = [&cursor, skip] {
        ++cursor;
        skip();
    };
    d.OnEof = [&cursor, count, open] { return cursor >= count() || !open(); };
}

void TConfigReportData::BindIPConfig() {
    auto& d = static_cast<Report::TCursorDataset&>(*FData.FindDataset("IPConfig"));
    d.SetFields({"№", "Канал", "Событие", "Журнал", "Режим ПТД", "Задержка вкл", "Задержка выкл", "Действие 1",
                 "Действие 2", "Активно"});
    const TRegConfig& c = *FConfig;
    BindCursor(
        d, FIPIndex, [&c] { return static_cast<std::int64_t>(std::min<std::size_t>(c.Info.PowerSupplyCount, c.IP.size())); },
        [&c](std::int32_t i) { return IsActive(c.IP[i].Event); },
        [this, &c] { return ReportSectionIn(FSections, crsIP) && c.ChannelsLoaded; });
    d.OnValue = [this, &c](std::string_view field) -> TReportValue {
        const std::int32_t i = FIPIndex;
        const TRegChannelEvent& e = c.IP[i].Event;
        const TRegInfo& info = c.Info;
        const bool log = info.HasEventLogOptions(), delay = info.HasEventOffDelay();
        auto seconds = [&](std::uint8_t steps) {
            return delay ? TReportValue::Double(c.TimeStepsToSeconds(steps)) : TReportValue();
        };
        auto text = [&](bool on, std::string t) { return on ? TReportValue::Text(std::move(t)) : TReportValue(); };
        if (field == "№") return TReportValue::Int32(i + 1);
        if (field == "Канал") return TReportValue::Text(HtmlListName(info.PowerSupplyNames, i));
        if (field == "Событие") return TReportValue::Text(EnumText(e.EventType(), IPEventTexts, 2));
        if (field == "Журнал") return text(log, LogModeTexts[e.LogMode()]);
        if (field == "Режим ПТД") return text(log, AckModeTexts[e.AckMode()]);
        if (field == "Задержка вкл") return seconds(e.OnDelay);
        if (field == "Задержка выкл") return seconds(e.OffDelay);
        if (field == "Действие 1") return TReportValue::Text(c.GetEventJobTextPacked(e.Jobs[0], false));
        if (field == "Действие 2") return TReportValue::Text(c.GetEventJobTextPacked(e.Jobs[1], false));
        if (field == "Активно") return TReportValue::Bool(IsActive(e));
        return {};
    };
}
