// The channel datasets of the configuration report.
#include <string>

#include "confreport/Confightml.h"
#include "confreport/Confreportdata.h"
#include "confreport/Confreportrows.h"
#include "model/Regfloattext.h"
#include "platform/Format.h"

namespace {

using Report::TReportValue;
using namespace confreport;

const char* const IPEventTexts[] = {"замыкание", "Замыкание цепи ИП"};

// The analog input's own table: the argument channel of a math table, then
// one line a point.
std::string AITableText(const TRegInfo& info, const TRegAIConfig& ai, bool range, bool mathTable) {
    std::string text;
    auto line = [&text](const std::string& s) {
        if (!text.empty()) text += "\r\n";
        text += s;
    };
    if (!range && mathTable) line("Значение=" + (ai.TableChannel < info.AIChannels.size() ? info.AIChannels[ai.TableChannel].Name
                                                                     : std::to_string(ai.TableChannel)));
    const unsigned points = std::min<unsigned>(ai.TablePointCount, TRegAIConfig::TablePointLimit);
    for (unsigned k = 0; k < points; ++k)
        line(rtl::Format("№%u: X=%s Y=%s", k + 1, FloatToText(ai.TablePoints[k].X), FloatToText(ai.TablePoints[k].Y)));
    return text;
}

}  // namespace

TReportValue PackedEventValue(const TRegConfig& c, const TRegChannelEvent& e, std::string_view field) {
    const TRegInfo& info = c.Info;
    const bool log = info.HasEventLogOptions(), delay = info.HasEventOffDelay();
    auto seconds = [&](std::uint8_t steps) {
        return delay ? TReportValue::Double(c.TimeStepsToSeconds(steps)) : TReportValue();
    };
    if (field == "Журнал") return ReportTextOrEmpty(log, LogModeTexts[e.LogMode()]);
    if (field == "Режим ПТД") return ReportTextOrEmpty(log, AckModeTexts[e.AckMode()]);
    if (field == "Задержка вкл") return seconds(e.OnDelay);
    if (field == "Задержка выкл") return seconds(e.OffDelay);
    if (field == "Действие 1") return TReportValue::Text(c.GetEventJobTextPacked(e.Jobs[0], false));
    if (field == "Действие 2") return TReportValue::Text(c.GetEventJobTextPacked(e.Jobs[1], false));
    if (field == "Активно") return TReportValue::Bool(IsEventActive(e));
    return {};
}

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
    auto& d = static_cast<Report::TCursorDataset&>(*FData->FindDataset("IPConfig"));
    d.SetFields({"№", "Канал", "Событие", "Журнал", "Режим ПТД", "Задержка вкл", "Задержка выкл", "Действие 1",
                 "Действие 2", "Активно"});
    const TRegConfig& c = *FConfig;
    BindCursor(
        d, FIPIndex, [&c] { return static_cast<std::int64_t>(std::min<std::size_t>(c.Info.PowerSupplyCount, c.IP.size())); },
        [&c](std::int32_t i) { return IsEventActive(c.IP[i].Event); },
        [this, &c] { return ReportSectionIn(FSections, crsIP) && c.ChannelsLoaded; });
    d.OnValue = [this, &c](std::string_view field) -> TReportValue {
        const std::int32_t i = FIPIndex;
        const TRegChannelEvent& e = c.IP[i].Event;
        if (field == "№") return TReportValue::Int32(i + 1);
        if (field == "Канал") return TReportValue::Text(HtmlListName(c.Info.PowerSupplyNames, i));
        if (field == "Событие") return TReportValue::Text(EnumText(e.EventType(), IPEventTexts, 2));
        return PackedEventValue(c, e, field);
    };
}

void TConfigReportData::BindAIConfig() {
    auto& d = static_cast<Report::TCursorDataset&>(*FData->FindDataset("AIConfig"));
    d.SetFields({"№", "Канал", "Сигнал", "НПИ", "ВПИ", "Разрядность", "ЕдИзм", "ЕдИзмВр", "Функция", "НП", "ВП",
                 "НП_ВП_ЕдИзм", "СкоростьПериод", "Выражение", "Таблица", "Фильтр", "ФильтрТип", "ФильтрПериод",
                 "ЗаписьПериод", "ЗаписьВыборка", "CANTx", "Описание", "Активен", "Используется"});
    const TRegConfig& c = *FConfig;
    BindCursor(
        d, FAIIndex, [&c] { return static_cast<std::int64_t>(std::min(c.Info.AIChannels.size(), c.AI.size())); },
        [this, &c](std::int32_t i) { return c.AI[i].IsOn() || (i < ReferencedRowLimit && FAIUsed[i]); },
        [this, &c] { return ReportSectionIn(FSections, crsAI) && c.ChannelsLoaded; });
    d.OnValue = [this, &c](std::string_view field) -> TReportValue {
        const std::int32_t i = FAIIndex;
        const TRegAIConfig& ai = c.AI[i];
        const TRegInfo& info = c.Info;
        TRegAIVisibleParams p;
        ai.GetVisibleParams(p);
        const std::uint8_t t = p.SignalType;
        // The model's HasScale is the scaling function (the range), HasUnits the
        // scaled value with its units.
        const bool on = p.On, range = p.HasScale != 0, scale = p.HasUnits != 0;
        const bool expression = t == 8 || (on && ai.Function == 4);
        auto text = [](bool present, std::string s) { return ReportTextOrEmpty(present, std::move(s)); };
        if (field == "№") return TReportValue::Int32(i + 1);
        if (field == "Канал") return TReportValue::Text(info.AIChannels[i].Name);
        if (field == "Сигнал") {
            rtl::TStringList lines;
            DescribeAI(c, static_cast<unsigned>(i), lines, true, true);
            return TReportValue::Text(JoinStrings(lines, "\n"));
        }
        if (field == "НПИ") return text(scale, ai.GetScaleLowText());
        if (field == "ВПИ") return text(scale, ai.GetScaleHighText());
        if (field == "Разрядность")
            return scale ? TReportValue::UInt32(static_cast<std::uint32_t>(ai.Digits)) : TReportValue();
        if (field == "ЕдИзм") return text(scale, ai.Units);
        if (field == "ЕдИзмВр")
            return text(p.HasTimeUnit, ai.TimeUnit < std::size(TimeUnitSuffixes) ? TimeUnitSuffixes[ai.TimeUnit] : "");
        if (field == "Функция") return text(p.HasFunctionChoice, ai.GetFunctionText());
        if (field == "НП") return text(range, ai.RangeLowText());
        if (field == "ВП") return text(range, ai.RangeHighText());
        if (field == "НП_ВП_ЕдИзм") {
            const bool ownUnits = !(t == 0 || (t >= 8 && t <= 12) || t == 15);
            return text(range && ownUnits, ai.GetSignalInfo().Unit);
        }
        if (field == "СкоростьПериод") return text(p.HasRate, ai.GetRatePeriodText());
        if (field == "Выражение") return text(expression, RecordText(ai.Expression));
        if (field == "Таблица") return text(p.HasTable, AITableText(info, ai, range, p.HasMathTable));
        if (field == "Фильтр") return text(on, ai.GetFilterText());
        if (field == "ФильтрТип") return text(on, ai.FilterTypeText());
        if (field == "ФильтрПериод")
            return on && ai.GetFilterIndex() != 0 ? TReportValue::Double(ai.GetFilterPeriod()) : TReportValue();
        if (field == "ЗаписьПериод") return text(on, HtmlListName(info.CycleCountNames, ai.ArchivePeriod));
        if (field == "ЗаписьВыборка") return text(on, EnumText(ai.ArchiveSample, SampleModeNames, 4));
        if (field == "CANTx") return text(on && info.HasCANTx(), ai.CANTx ? "вкл" : "выкл");
        if (field == "Описание") return TReportValue::Text(ai.Label);
        if (field == "Активен") return TReportValue::Bool(ai.IsOn());
        if (field == "Используется") return TReportValue::Bool(FAIUsed[i]);
        return {};
    };
}

void TConfigReportData::BindAIConfigEvents() {
    auto& d = static_cast<Report::TCursorDataset&>(*FData->FindDataset("AIConfigEvents"));
    d.SetFields({"№", "Тип", "Уставка", "Гистерезис", "Журнал", "Режим ПТД", "Задержка вкл", "Задержка выкл",
                 "Действие 1", "Действие 2", "Активно"});
    const TRegConfig& c = *FConfig;
    BindCursor(
        d, FAIEventIndex, [] { return std::int64_t{TRegAIConfig::EventCount}; },
        [this, &c](std::int32_t e) { return c.AI[FAIIndex].Events[e].IsActive(); }, [] { return true; });
    d.OnValue = [this, &c](std::string_view field) -> TReportValue {
        const TRegAIEvent& e = c.AI[FAIIndex].Events[FAIEventIndex];
        const TRegInfo& info = c.Info;
        const bool log = info.HasEventLogOptions(), delay = info.HasEventOffDelay(), setpoint = e.Type != 6;
        auto seconds = [&](std::uint8_t steps) {
            return delay ? TReportValue::Double(c.TimeStepsToSeconds(steps)) : TReportValue();
        };
        if (field == "№") return TReportValue::Int32(FAIEventIndex + 1);
        if (field == "Тип") return TReportValue::Text(AIEventTypeText(e.Type));
        if (field == "Уставка") return ReportTextOrEmpty(setpoint, e.GetSetpointText());
        if (field == "Гистерезис") return ReportTextOrEmpty(setpoint, e.GetHysteresisText());
        if (field == "Журнал") return ReportTextOrEmpty(log, EnumText(e.LogMode, LogModeTexts, 4));
        if (field == "Режим ПТД") return ReportTextOrEmpty(log, EnumText(e.AckMode, AckModeTexts, 4));
        if (field == "Задержка вкл") return seconds(e.OnDelay);
        if (field == "Задержка выкл") return seconds(e.OffDelay);
        if (field == "Действие 1") return TReportValue::Text(c.GetEventJobTextPacked(e.Jobs[0], false));
        if (field == "Действие 2") return TReportValue::Text(c.GetEventJobTextPacked(e.Jobs[1], false));
        if (field == "Активно") return TReportValue::Bool(e.IsActive());
        return {};
    };
}
