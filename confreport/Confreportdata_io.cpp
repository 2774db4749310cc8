// The output, discrete input and totaliser datasets of the configuration report.
#include <string>

#include "confreport/Confightml.h"
#include "confreport/Confreportdata.h"
#include "confreport/Confreportrows.h"
#include "platform/Format.h"

namespace {

using Report::TReportValue;
using namespace confreport;

const char* const AOEventTexts[] = {"Обрыв", "Обрыв цепи"};
const char* const PolarityTexts[] = {"прямая", "обратная"};
const char* const TTLWorkTexts[] = {"по событию", "постоянно"};
const char* const TTLFunctionTexts[] = {"сумма", "среднее", "минимальное", "максимальное"};
const char* const TTLEventTexts[] = {"В", "Н"};
const char* const TTLEventKindTexts[] = {"сумматор", "часовой", "суточный", "месячный"};

std::string Lines(const rtl::TStringList& lines) { return JoinStrings(lines, "\n"); }

}  // namespace

void TConfigReportData::BindAOConfig() {
    auto& d = static_cast<Report::TCountDataset&>(*FData->FindDataset("AOConfig"));
    d.SetFields({"№", "Канал", "Управление", "Выражение", "Авария", "ЗначОшибка", "ЗаписьПериод", "ЗаписьВыборка",
                 "CANTx", "Описание", "Используется"});
    const TRegConfig& c = *FConfig;
    d.OnValue = [this, &c](std::int64_t row, std::string_view field) -> TReportValue {
        const auto r = static_cast<std::size_t>(row);
        const TRegAOConfig& ao = c.AO[r];
        const TRegInfo& info = c.Info;
        if (field == "№") return TReportValue::Int32(static_cast<std::int32_t>(r + 1));
        if (field == "Канал") return TReportValue::Text(HtmlListName(info.AONames, r));
        if (field == "Управление") {
            rtl::TStringList lines;
            DescribeAO(c, static_cast<unsigned>(r), lines, true, true);
            return TReportValue::Text(Lines(lines));
        }
        if (field == "Выражение") return ReportTextOrEmpty(ao.HasExpression(), RecordText(ao.Expression));
        if (field == "Авария") return TReportValue::Text(ao.GetErrorText());
        if (field == "ЗначОшибка") return TReportValue::Double(ao.ErrorValue.AsDouble());
        if (field == "ЗаписьПериод") return TReportValue::Text(HtmlListName(info.CycleCountNames, ao.ArchivePeriod));
        if (field == "ЗаписьВыборка") return TReportValue::Text(EnumText(ao.ArchiveSample, SampleModeNames, 4));
        if (field == "CANTx") return ReportTextOrEmpty(info.HasChannelCANTx(), ao.CANTx ? "вкл" : "выкл");
        if (field == "Описание") return TReportValue::Text(ao.Label);
        if (field == "Используется") return TReportValue::Bool(FAOUsed.at(r));
        return {};
    };

    auto& e = static_cast<Report::TCursorDataset&>(*FData->FindDataset("AOConfigEvents"));
    e.SetFields({"№", "Тип", "Журнал", "Режим ПТД", "Задержка вкл", "Задержка выкл", "Действие 1", "Действие 2",
                 "Активно"});
    auto master = [&d] { return static_cast<std::size_t>(d.RecNo()); };
    BindCursor(
        e, FAOEventIndex, [] { return std::int64_t{1}; },
        [&c, master](std::int32_t) { return IsEventActive(c.AO[master()].Event); }, [] { return true; });
    e.OnValue = [&c, master](std::string_view field) -> TReportValue {
        const TRegChannelEvent& ev = c.AO[master()].Event;
        if (field == "№") return TReportValue::Int32(1);
        if (field == "Тип") return TReportValue::Text(EnumText(ev.EventType(), AOEventTexts, 2));
        return PackedEventValue(c, ev, field);
    };
}

void TConfigReportData::BindDIConfig() {
    auto& d = static_cast<Report::TCursorDataset&>(*FData->FindDataset("DIConfig"));
    d.SetFields({"№", "Канал", "Сигнал", "Выражение", "Описание", "Активен", "Используется"});
    const TRegConfig& c = *FConfig;
    auto mode = [&c](std::int32_t i) { return c.DI[i].GetSignalType(); };
    BindCursor(
        d, FDIIndex, [&c] { return static_cast<std::int64_t>(std::min(c.Info.DIChannels.size(), c.DI.size())); },
        [this, mode](std::int32_t i) { return mode(i) != 0 || (i < ReferencedRowLimit && FDIUsed.at(i)); },
        [this, &c] { return ReportSectionIn(FSections, crsDI) && c.ChannelsLoaded; });
    d.OnValue = [this, &c, mode](std::string_view field) -> TReportValue {
        const std::int32_t i = FDIIndex;
        const TRegDIConfig& di = c.DI[i];
        const TRegInfo& info = c.Info;
        if (field == "№") return TReportValue::Int32(i + 1);
        if (field == "Канал") return TReportValue::Text(info.DIChannels[i].Name);
        if (field == "Сигнал") {
            rtl::TStringList lines;
            DescribeDI(c, static_cast<unsigned>(i), lines, false, true, true);
            return TReportValue::Text(Lines(lines));
        }
        if (field == "Выражение") return ReportTextOrEmpty(info.HasDIExpression(mode(i) != 0), RecordText(di.Expression));
        if (field == "Описание") return TReportValue::Text(di.Label);
        if (field == "Активен") return TReportValue::Bool(mode(i) != 0);
        if (field == "Используется") return TReportValue::Bool(FDIUsed.at(i));
        return {};
    };

    auto& e = static_cast<Report::TCursorDataset&>(*FData->FindDataset("DIConfigEvents"));
    e.SetFields({"№", "Тип", "Журнал", "Режим ПТД", "Задержка вкл", "Задержка выкл", "Действие 1", "Действие 2",
                 "Активно"});
    BindCursor(
        e, FDIEventIndex, [] { return std::int64_t{TRegDIConfig::EventCount}; },
        [this, &c](std::int32_t k) { return IsEventActive(c.DI[FDIIndex].Events[k]); }, [] { return true; });
    e.OnValue = [this, &c](std::string_view field) -> TReportValue {
        const TRegChannelEvent& ev = c.DI[FDIIndex].Events[FDIEventIndex];
        if (field == "№") return TReportValue::Int32(FDIEventIndex + 1);
        if (field == "Тип") return TReportValue::Text(c.Info.DIChannels[FDIIndex].GetModeName(ev.EventType()));
        return PackedEventValue(c, ev, field);
    };
}

void TConfigReportData::BindDOConfig() {
    auto& d = static_cast<Report::TCountDataset&>(*FData->FindDataset("DOConfig"));
    d.SetFields({"№", "Канал", "Управление", "Выражение", "Режим", "Полярность", "Авария", "Описание",
                 "Используется"});
    const TRegConfig& c = *FConfig;
    d.OnValue = [this, &c](std::int64_t row, std::string_view field) -> TReportValue {
        const auto r = static_cast<std::size_t>(row);
        const TRegDOConfig& out = c.DO[r];
        const TRegInfo& info = c.Info;
        const bool polarity = info.HasDOPolarity();
        if (field == "№") return TReportValue::Int32(static_cast<std::int32_t>(r + 1));
        if (field == "Канал") return TReportValue::Text(HtmlListName(info.DONames, r));
        if (field == "Управление") {
            rtl::TStringList lines;
            DescribeDO(c, static_cast<unsigned>(r), lines, true);
            return TReportValue::Text(Lines(lines));
        }
        if (field == "Выражение") return ReportTextOrEmpty(info.HasDOExpression(), RecordText(out.Expression));
        if (field == "Режим") {
            rtl::TStringList lines;
            return ReportTextOrEmpty(out.AppendDescription(lines, true, true), Lines(lines));
        }
        if (field == "Полярность") return ReportTextOrEmpty(polarity, EnumText(out.Polarity, PolarityTexts, 2));
        if (field == "Авария") return ReportTextOrEmpty(polarity, out.GetAlarmText());
        if (field == "Описание") return TReportValue::Text(out.Label);
        if (field == "Используется") return TReportValue::Bool(FDOUsed.at(r));
        return {};
    };
}

void TConfigReportData::BindTTLConfig() {
    auto& d = static_cast<Report::TCursorDataset&>(*FData->FindDataset("TTLConfig"));
    // "Выражение" is declared for user templates and left unanswered: the
    // source lines carry the expression already.
    d.SetFields({"№", "Канал", "Источник", "Выражение", "Работа", "Функция", "Шаг", "Единицы", "ЕдиницыВр",
                 "НачалоОтчета", "Описание", "Используется"});
    const TRegConfig& c = *FConfig;
    BindCursor(
        d, FTTLIndex,
        [&c] { return static_cast<std::int64_t>(std::min<std::size_t>(c.Info.TotaliserCount, c.TTL.size())); },
        [this, &c](std::int32_t i) { return c.TTL[i].WorkMode != 0 || (i < ReferencedRowLimit && FTTLUsed.at(i)); },
        [this, &c] { return ReportSectionIn(FSections, crsTTL) && c.TTLLoaded; });
    d.OnValue = [this, &c](std::string_view field) -> TReportValue {
        const std::int32_t i = FTTLIndex;
        const TRegTTLConfig& t = c.TTL[i];
        const TRegInfo& info = c.Info;
        if (field == "№") return TReportValue::Int32(i + 1);
        if (field == "Канал") return TReportValue::Text(HtmlListName(info.TotaliserNames, i));
        if (field == "Источник") {
            rtl::TStringList lines;
            DescribeTTLSource(c, static_cast<unsigned>(i), lines);
            return TReportValue::Text(Lines(lines));
        }
        if (field == "Работа") return TReportValue::Text(EnumText(t.WorkMode, TTLWorkTexts, 2));
        if (field == "Функция") return TReportValue::Text(EnumText(t.Function, TTLFunctionTexts, 4));
        if (field == "Шаг") return TReportValue::Text(t.GetStepText());
        if (field == "Единицы") return TReportValue::Text(t.Units);
        if (field == "ЕдиницыВр")
            return ReportTextOrEmpty(info.HasTTLTimeUnits(), EnumText(t.TimeUnits, TimeUnitSuffixes, 4));
        if (field == "НачалоОтчета")
            return info.HasTTLReportStart() ? TReportValue::Int32(t.ReportStartHour) : TReportValue();
        if (field == "Описание") return TReportValue::Text(t.Label);
        if (field == "Используется") return TReportValue::Bool(FTTLUsed.at(i));
        return {};
    };

    auto& e = static_cast<Report::TCursorDataset&>(*FData->FindDataset("TTLConfigEvents"));
    e.SetFields({"№", "Значение", "Тип", "Уставка", "Журнал", "Режим ПТД", "Действие 1", "Действие 2", "Активно"});
    BindCursor(
        e, FTTLEventIndex, [&c] { return std::int64_t{c.Info.GetTTLEventCount()}; },
        [this, &c](std::int32_t k) { return IsEventActive(c.TTL[FTTLIndex].Events[k]); }, [] { return true; });
    e.OnValue = [this, &c](std::string_view field) -> TReportValue {
        const TRegTTLConfig& t = c.TTL[FTTLIndex];
        const std::int32_t k = FTTLEventIndex;
        const TRegTTLEvent& ev = t.Events[k];
        const bool log = c.Info.HasEventLogOptions();
        if (field == "№") return TReportValue::Int32(k + 1);
        if (field == "Значение")
            return TReportValue::Text(c.Info.HasTTLReportKinds() ? EnumText(k, TTLEventKindTexts, 4)
                                                                 : rtl::Format("№%u", unsigned(k + 1)));
        if (field == "Тип") return TReportValue::Text(EnumText(ev.EventType(), TTLEventTexts, 2));
        if (field == "Уставка") return TReportValue::Text(t.GetEventSetpointText(static_cast<unsigned>(k)));
        if (field == "Журнал") return ReportTextOrEmpty(log, LogModeTexts[ev.LogMode()]);
        if (field == "Режим ПТД") return ReportTextOrEmpty(log, AckModeTexts[ev.AckMode()]);
        if (field == "Действие 1") return TReportValue::Text(c.GetEventJobTextPacked(ev.Jobs[0], false));
        if (field == "Действие 2") return TReportValue::Text(c.GetEventJobTextPacked(ev.Jobs[1], false));
        if (field == "Активно") return TReportValue::Bool(IsEventActive(ev));
        return {};
    };
}
