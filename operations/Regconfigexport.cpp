#include "operations/Regconfigexport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/Vystream.h"
#include "model/Regconfig.h"
#include "operations/Regconfigop_shared.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/Numbers.h"
#include "platform/StringList.h"
#include "platform/Text.h"

namespace {

using namespace Registrator::opshared;

template <std::size_t N>
std::string Pick(const char* const (&texts)[N], unsigned code) {
    if (code < N) return texts[code];
    return "{" + std::to_string(code) + "}";
}

const char* const OnOffTexts[] = {"выкл", "вкл"};
const char* const LogTexts[] = {"нет", "событие", "авария"};
const char* const AckTexts[] = {"нет", "авто", "ручн."};
const char* const SampleTexts[] = {"текущее", "среднее", "минимальное", "максимальное"};
const char* const TimeUnitTexts[] = {"", "/сек", "/мин", "/час"};
const char* const AIEventTexts[] = {"В", "Н", "ВВ", "НН", "СВ", "СС", "Обрыв", "вД", "внД", "ско"};
const char* const AOEventTexts[] = {"Обрыв", "Обрыв цепи"};
const char* const IPEventTexts[] = {"замыкание", "Замыкание цепи ИП"};
const char* const AboveBelowTexts[] = {"В", "Н"};
const char* const WorkTexts[] = {"по событию", "постоянно"};
const char* const SMPeriodTexts[] = {"1 сек", "1 мин", "1 час"};
const char* const TTLSourceTexts[] = {"счетчик", "канал", "мат. выражение", "RS-485"};
const char* const TTLFunctionTexts[] = {"сумма", "среднее", "минимальное", "максимальное"};
const char* const TTLReportEventTexts[] = {"сумматор", "часовой", "суточный", "месячный"};
const char* const RegisterTypeTexts[] = {"Input register", "Holding register"};
const char* const WeekdayTexts[] = {"ПН", "ВТ", "СР", "ЧТ", "ПТ", "СБ", "ВС"};
const char* const MonthTexts[] = {"", "янв", "фев", "мар", "апр", "май", "июн",
                                  "июл", "авг", "сен", "окт", "ноя", "дек"};
const char* const RepeatTexts[] = {"час", "день", "неделя", "месяц", "год"};
const char* const TagTypeTexts[] = {"нет", "текст", "список", "число"};
const char* const AccessTexts[] = {"нет", "есть", "пароль"};
const char* const AntiWindupTexts[] = {"нет", "обратн. интегр-е", "блокир. интегр-я"};

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

// Comma-separated names; a name that a reader would split or trim is
// quoted with its quotes doubled.
std::string NameList(const rtl::TStringList& names) {
    if (names.Count() == 1 && names.Strings(0).empty()) return "\"\"";
    std::string out;
    for (int i = 0; i < names.Count(); ++i) {
        const std::string& name = names.Strings(i);
        bool quote = false;
        for (unsigned char c : name)
            if (c <= ' ' || c == ',' || c == '"' || c == 0x7F) quote = true;
        if (i > 0) out += ',';
        out += quote ? Quoted(name) : name;
    }
    return out;
}

std::string Join(const rtl::TStringList& lines, const std::string& separator) {
    std::string out;
    for (int i = 0; i < lines.Count(); ++i) {
        if (i > 0) out += separator;
        out += lines.Strings(i);
    }
    return out;
}

std::string FromAnsi(const std::string& text) {
    return Cp1251ToUnicode(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
}

std::string General7(float x) { return rtl::FloatToStrF(x, rtl::ffGeneral, 7, 0); }

std::string Fixed(double x, int decimals) { return rtl::FloatToStrF(x, rtl::ffFixed, 7, decimals); }

std::string ListAt(const rtl::TStringList& list, unsigned index) {
    return list.Strings(static_cast<int>(index));
}

std::string ColourAt(const TRegInfo& info, unsigned index) {
    if (index >= info.TrendColors.size())
        throw rtl::ERangeError(rtl::Format("List index out of bounds (%d)", static_cast<int>(index)));
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.06X", static_cast<unsigned>(info.TrendColors[index]));
    return buffer;
}

class TExporter {
public:
    TExporter(const TRegConfig& config, rtl::TIniDocument& ini)
        : C(config), I(config.Info), Ini(ini), Fw(config.Info.FirmwareVersion) {}

    void Run() {
        Information();
        General();
        if (C.ChannelsLoaded) {
            AnalogInputs();
            AnalogOutputs();
            DiscreteInputs();
            DiscreteOutputs();
            PowerSupplies();
            if (Has(I, capUserTables)) UserTables();
            if (Has(I, capRegulators) && I.RegulatorCount != 0) Regulators();
        }
        if (C.ExtrasLoaded) {
            Summators();
            Counters();
        }
        if (C.TTLLoaded) Totalisers();
        if (C.TMRLoaded) Timers();
        if (C.ScheduleLoaded && !C.Schedule.empty()) Schedule();
        if (C.TagFieldsLoaded && I.TagCount != 0) TagFields();
        if (C.KVD2Loaded && Has(I, capKVD2v2)) Indicators();
        if (C.ChannelsLoaded) {
            Pages();
            if (Has(I, capTablo)) Tablo();
        }
    }

private:
    const TRegConfig& C;
    const TRegInfo& I;
    rtl::TIniDocument& Ini;
    const std::uint32_t Fw;
    std::string S;  // the section being written

    void Put(const std::string& key, const std::string& value) {
        Ini.WriteString(EscapeIniText(S), key, EscapeIniText(value));
    }
    void PutInt(const std::string& key, std::int64_t value) {
        Ini.WriteInteger(EscapeIniText(S), key, static_cast<std::int32_t>(value));
    }
    void PutBool(const std::string& key, bool value) { Ini.WriteBool(EscapeIniText(S), key, value); }

    // No channel reads as an empty text, as readers of the file expect.
    std::string Operand(const TRegChannelRef& ref) const {
        return ref.Kind == ckNone ? std::string() : I.GetOperandName(ref);
    }

    std::string Job(TRegJob job) const { return C.GetEventJobTextPacked(job, false); }

    // Kind text, then the set-point part where given, the jobs, and the
    // delay and logging parts as the firmware has them.
    std::string EventText(const std::string& kind, const std::string* setpoints, const std::array<TRegJob, 2>& jobs,
                          unsigned onDelay, unsigned offDelay, unsigned log, unsigned ack, bool delays) const {
        std::string text = kind;
        if (setpoints) text += ";" + setpoints[0] + ";" + setpoints[1];
        text += ";" + Job(jobs[0]) + ";" + Job(jobs[1]);
        if (delays && I.HasEventOffDelay())
            text += ";" + I.TimeStepsToTextPlain(static_cast<std::int32_t>(onDelay)) + ";" +
                    I.TimeStepsToTextPlain(static_cast<std::int32_t>(offDelay));
        if (I.HasEventLogOptions()) text += ";" + Pick(LogTexts, log) + ";" + Pick(AckTexts, ack);
        return text;
    }

    void ChannelEvent(const TRegChannelEvent& e, const std::string& kind, unsigned n) {
        Put(rtl::Format("Событие%u", n), EventText(kind, nullptr, e.Jobs, e.OnDelay, e.OffDelay, e.LogMode(),
                                                    e.AckMode(), true));
    }

    void Information() {
        S = "Информация";
        PutInt("Номер", I.FactoryNumber);
        Put("Конфигурация", I.GetModelName());
        Put("HWVersion", VersionToText(I.HardwareVersion));
        Put("SWVersion", VersionToText(I.FirmwareVersion));
        Put("АналоговыеВходы", NameList(I.AINames));
        Put("АналоговыеВыходы", NameList(I.AONames));
        Put("ДискретныеВходы", NameList(I.DINames));
        Put("ДискретныеВыходы", NameList(I.DONames));
        Put("ИсточникиПитания", NameList(I.PowerSupplyNames));
        if (Has(I, capUserTables)) {
            std::string tables;
            for (std::size_t i = 0; i < C.UserTables.Tables.size(); ++i)
                tables += (i ? "," : "") + rtl::Format("tb%u", static_cast<unsigned>(i + 1));
            Put("ТабличныеФункции", tables);
        }
        if (Has(I, capRegulators) && I.RegulatorCount != 0) Put("Регуляторы", NameList(I.RegulatorNames));
        Put("Счетчики", NameList(I.CounterNames));
        Put("Сумматоры", NameList(I.SummatorNames.Count() != 0 ? I.SummatorNames : I.TotaliserNames));
        Put("Таймеры", NameList(I.TimerNames));
        PutInt("Расписание", static_cast<std::int64_t>(C.Schedule.size()));
        PutInt("Страниц", I.DisplayPageCount);
        PutInt("КаналовНаСтраницу", I.TrendsPerPage);
        PutInt("Метки", I.TagCount);
        // One pair of keys for every panel kind: the last kind that applies
        // gives the values, the first write the position.
        if (Has(I, capCP)) {
            Put("Табло", "KX3400");
            if (C.CPLoaded) Put("Табло_N", std::to_string(C.CP.Items.size()));
        }
        if (Has(I, capKVD2v1)) {
            Put("Табло", "KVD-2");
            if (C.KVD2Loaded) Put("Табло_N", std::to_string(C.KVD2v1.Devices.size()));
        }
        if (Has(I, capKVD2v2)) {
            Put("Табло", "KVD-2-3");
            if (C.KVD2Loaded) Put("Табло_N", std::to_string(C.KVD2v2.Devices.size()));
        }
    }

    void General() {
        S = "Конфигурация";
        Put("Описание", C.DeviceDescription);
        if (!I.DIChannels.empty() || !I.DOChannels.empty())
            Put("Период записи ДВ, Р", ListAt(I.CycleCountNamesB, C.DIOLogSpeed));
        if (!I.HasTapeScale()) Put("Масштаб ленты", TapeScaleText(C.DisplayTimeScale));
        if (Has(I, capVisualAlarm)) {
            static const char* const texts[] = {"индикатор+тренд", "индикатор"};
            Put("Визуальная сигнализация", Pick(texts, C.VisualAlarmMode));
        }
        if (I.HasTrendDirection()) {
            static const char* const texts[] = {"лево  -> право", "право -> лево"};
            Put("Направление отрисовки тренда", Pick(texts, C.TrendDir));
        }
        static const char* const burnout[] = {"выкл", "вкл", "выключен", "автоматический"};
        Put("Детектор обрыва", Pick(burnout, C.BurnoutDetect));
        if (Fw >= V(2, 1, 0)) {
            // A period of 0 reads "0.0" here, not the "выкл." of the
            // configuration's own period texts.
            Put("CAN: Период передачи ДВ", I.TimeStepsToTextSec(C.CANDITxPeriod.Value));
            Put("CAN: Период передачи АВ", I.TimeStepsToTextSec(C.CANAITxPeriod.Value));
            Put("CAN: Таймаут приема", C.CanRxTimeoutText() + " сек");
        }
    }

    // The tape scales are the device's durations without "нет".
    std::string TapeScaleText(unsigned index) const { return ListAt(I.CycleCountNamesC, index); }

    void AnalogInputs() {
        const std::size_t n = std::min(I.AIChannels.size(), C.AI.size());
        for (std::size_t i = 0; i < n; ++i) {
            const TRegAIConfig& ai = C.AI[i];
            S = I.AIChannels[i].Name;
            TRegAIVisibleParams p;
            ai.GetVisibleParams(p);
            const bool range = p.On && ai.Function >= 1 && ai.Function <= 3;
            const bool expression = p.SignalType == 8;

            rtl::TStringList lines;
            DescribeAI(C, static_cast<unsigned>(i), lines, true, true);
            Put("Сигнал", Join(lines, ";"));
            Put("Функция", p.HasFunctionChoice ? ai.GetFunctionText() : std::string());
            Put("Канал", I.HasAIFunction() ? Operand(ai.FunctionChannel) : std::string());
            Put("НП", range ? ai.RangeLowText() : std::string());
            Put("ВП", range ? ai.RangeHighText() : std::string());
            Put("НПИ", p.HasScale ? ai.GetScaleLowText() : std::string());
            Put("ВПИ", p.HasScale ? ai.GetScaleHighText() : std::string());
            Put("Разрядность", p.HasScale ? std::to_string(ai.Digits) : std::string());
            Put("Выражение", expression ? FromAnsi(ai.Expression) : std::string());
            std::string table;
            if (p.HasTable) {
                const unsigned points = std::min<unsigned>(ai.TablePointCount, TRegAIConfig::TablePointLimit);
                for (unsigned k = 0; k < points; ++k)
                    table += (k ? ";" : "") +
                             Quoted(General7(ai.TablePoints[k].X) + ";" + General7(ai.TablePoints[k].Y));
            }
            Put("Таблица", table);
            Put("Значение", p.HasMathTable ? I.GetOperandName({ckAI, ai.TableChannel}) : std::string());
            Put("Единицы", ai.Units);
            if (I.HasTimeUnits()) Put("ЕдиницыВр", Pick(TimeUnitTexts, ai.TimeUnit));
            if (p.HasRatePeriod) Put("СкоростьПериод", ai.GetRatePeriodText());
            if (I.HasAIFilterType()) {
                Put("ФильтрТип", ListAt(I.FilterTypeNames, ai.FilterType));
                if (ai.FilterType != 0) PutInt("ФильтрПериод", ai.FilterPeriod);
            } else if (ai.FilterType == 0) {
                Put("Фильтр", "нет");
            } else if (ai.FilterType <= 4) {
                Put("Фильтр", I.DurationToText(static_cast<double>(ai.FilterPeriod) * I.TimeStepMs));
            }
            Put("Период", ListAt(I.CycleCountNames, ai.ArchivePeriod));
            Put("Выборка", Pick(SampleTexts, ai.ArchiveSample));
            if (I.HasCANTx()) Put("CAN_TX", Pick(OnOffTexts, ai.CANTx ? 1 : 0));
            if (Fw >= V(2, 1, 80) && Fw < V(2, 1, 101)) Put("СКО", Fixed(ai.RmsPeriod * 0.4, 1));
            Put("Описание", ai.Label);
            for (unsigned e = 0; e < TRegAIConfig::EventCount; ++e) {
                const TRegAIEvent& ev = ai.Events[e];
                const std::string setpoints[2] = {ev.GetSetpointText(), ev.GetHysteresisText()};
                Put(rtl::Format("Событие%u", e + 1),
                    EventText(Pick(AIEventTexts, static_cast<unsigned>(static_cast<std::uint8_t>(ev.Type))),
                              setpoints, ev.Jobs, ev.OnDelay, ev.OffDelay, static_cast<unsigned>(ev.LogMode),
                              static_cast<unsigned>(ev.AckMode), true));
            }
        }
    }

    void AnalogOutputs() {
        const std::size_t n = std::min<std::size_t>(I.AONames.Count(), C.AO.size());
        for (std::size_t i = 0; i < n; ++i) {
            const TRegAOConfig& ao = C.AO[i];
            S = I.AONames.Strings(static_cast<int>(i));
            rtl::TStringList lines;
            DescribeAO(C, static_cast<unsigned>(i), lines, true, true);
            Put("Управление", Join(lines, ";"));
            Put("Авария", ao.GetErrorModeText());
            if (!I.HasErrorValue() || ao.ErrorMode == 0) Put("ЗначОшибка", ao.GetErrorValueText());
            if (ao.HasExpression()) Put("Выражение", FromAnsi(ao.Expression));
            if (I.HasChannelCANTx()) Put("CAN_TX", Pick(OnOffTexts, ao.CANTx ? 1 : 0));
            Put("Период", ListAt(I.CycleCountNames, ao.ArchivePeriod));
            Put("Выборка", Pick(SampleTexts, ao.ArchiveSample));
            Put("Описание", ao.Label);
            if (ao.IsScaled()) Put("УправлениеЧерез", ao.GetExternalTargetText());
            ChannelEvent(ao.Event, Pick(AOEventTexts, ao.Event.EventType()), 1);
        }
    }

    void DiscreteInputs() {
        const std::size_t n = std::min(I.DIChannels.size(), C.DI.size());
        for (std::size_t i = 0; i < n; ++i) {
            const TRegDIConfig& di = C.DI[i];
            const auto& info = I.DIChannels[i];
            S = info.Name;
            rtl::TStringList lines;
            DescribeDI(C, static_cast<unsigned>(i), lines, false, true, true);
            Put("Сигнал", Join(lines, ";"));
            Put("Выражение", I.HasDIExpression(di.GetSignalType() != 0) ? FromAnsi(di.Expression) : std::string());
            Put("Описание", di.Label);
            for (unsigned e = 0; e < TRegDIConfig::EventCount; ++e)
                ChannelEvent(di.Events[e], info.GetModeName(di.Events[e].EventType()), e + 1);
        }
    }

    void DiscreteOutputs() {
        if (!I.HasPowerSupplyChannels()) return;
        const std::size_t n = std::min<std::size_t>(I.DONames.Count(), C.DO.size());
        for (std::size_t i = 0; i < n; ++i) {
            const TRegDOConfig& d = C.DO[i];
            S = I.DONames.Strings(static_cast<int>(i));
            Put("Описание", d.Label);
            rtl::TStringList control;
            DescribeDO(C, static_cast<unsigned>(i), control, true);
            Put("Управление", Join(control, ";"));
            if (I.HasDOPolarity()) {
                rtl::TStringList mode;
                d.AppendDescription(mode, true, true);
                if (mode.Count() > 0) Put("Режим", Join(mode, ";"));
                static const char* const polarity[] = {"прямая", "обратная"};
                Put("Полярность", Pick(polarity, d.Polarity));
                Put("Авария", d.GetAlarmStateText());
                // The failure duty belongs to the pulse-width modes.
                if ((d.Mode == 1 || d.Mode == 3) && d.AlarmDutyOn) Put("АварияЗначение", d.AlarmDuty.ToTextTrimmed());
            }
            if (I.HasDOExpression()) Put("Выражение", FromAnsi(d.Expression));
            if (d.IsExternal()) Put("УправлениеЧерез", d.GetExternalTargetText());
        }
    }

    void PowerSupplies() {
        const std::size_t n = std::min<std::size_t>(I.PowerSupplyNames.Count(), C.IP.size());
        for (std::size_t i = 0; i < n; ++i) {
            S = I.PowerSupplyNames.Strings(static_cast<int>(i));
            ChannelEvent(C.IP[i].Event, Pick(IPEventTexts, C.IP[i].Event.EventType()), 1);
        }
    }

    void UserTables() {
        for (std::size_t t = 0; t < C.UserTables.Tables.size(); ++t) {
            const TRegUserTable& table = C.UserTables.Tables[t];
            S = rtl::Format("tb%u", static_cast<unsigned>(t + 1));
            // Byte 2 of the table header is the linear-interpolation flag.
            PutBool("Интерполяция", table.Header[2] != 0);
            Put("Описание", table.GetName());
            PutInt("КолТочек", static_cast<std::int64_t>(table.Points.size()));
            for (std::size_t k = 0; k < table.Points.size(); ++k)
                Put(std::to_string(k + 1), General7(table.Points[k].X) + ":" + General7(table.Points[k].Y));
        }
    }

    void Regulators() {
        const std::size_t n = std::min<std::size_t>(I.RegulatorCount, C.Ctl.size());
        for (std::size_t i = 0; i < n; ++i) {
            const TRegCtlConfig& r = C.Ctl[i];
            S = ListAt(I.RegulatorNames, static_cast<unsigned>(i));
            Put("Описание", r.Label);
            const int mode = I.PIDModes.IndexOfValue(static_cast<TRegPIDMode>(r.Mode));
            Put("Режим", mode >= 0 ? I.PIDModes.Strings(mode) : std::to_string(r.Mode));
            if (r.Mode == 0) continue;
            const bool pid = r.Mode == 1, meo = r.Mode == 2;
            Put("источник уставки", r.GetSetpointSourceText());
            if (r.SetpointSource.Kind == ckNone) Put("значение уставки", r.SetpointValue.ToTextTrimmed());
            Put("SP мин", r.SetpointMin.ToTextTrimmed());
            Put("SP макс", r.SetpointMax.ToTextTrimmed());
            Put("SP ограничение скорости", r.SetpointRateLimit.ToTextTrimmed());
            Put("Выражение", FromAnsi(r.Expression));
            Put("Обратная связь", C.GetChannelFullName({ckAI, r.Feedback}));
            if (pid) Put("Положение исп-го устр-ва", C.GetChannelFullName(r.Actuator));
            if (pid || meo) {
                Put("error deadband", r.ErrorDeadband.ToTextTrimmed());
                Put("Pb", r.Pb.ToTextTrimmed());
                Put("Ti", r.Ti.ToTextTrimmed());
            }
            if (pid) Put("Td", r.Td.ToTextTrimmed());
            if (pid || meo) Put("FF gain", r.FFGain.ToTextTrimmed());
            if (pid) {
                Put("Kc", r.Kc.ToTextTrimmed());
                Put("фильтр Td", r.TdFilter.ToTextTrimmed());
                Put("Интергальное насыщение режим", Pick(AntiWindupTexts, r.AntiWindup));
                if (r.AntiWindup == 1) Put("Интергальное насыщение Kb", r.Kb.ToTextTrimmed());
            }
            if (meo) {
                Put("MEO_Tcycle", r.MeoCycleTimeText());
                Put("MEO_Tfull", r.MeoFullTravelTimeText());
                Put("MEO_Tmin", r.MeoMinSwitchIntervalText());
                Put("MEO_Tgap", r.MeoBacklashTimeText());
                Put("MEO_Opened", C.GetChannelFullName(r.MeoOpened));
                Put("MEO_Closed", C.GetChannelFullName(r.MeoClosed));
            }
            if (pid) {
                Put("OutLow", r.OutLow.ToTextTrimmed());
                Put("OutHigh", r.OutHigh.ToTextTrimmed());
            }
            Put("OutBias", r.OutBias.ToTextTrimmed());
            Put("OutRateLimit", r.OutRateLimit.ToTextTrimmed());
            Put("CPb", r.CPb.ToTextTrimmed());
            Put("AlarmAction", r.GetAlarmActionText());
            if (pid && r.AlarmAction == 1) Put("AlarmValue", r.AlarmValue.ToTextTrimmed());
            static const char* const keys[] = {"Sec_Control", "Sec_ManualMode", "Sec_SP", "Sec_Coeff"};
            for (unsigned f = 0; f < 4; ++f) Put(keys[f], Pick(AccessTexts, r.GetAccessLevel(f)));
        }
    }

    template <class T>
    void CounterEvents(const T& block) {
        for (unsigned e = 0; e < 2; ++e) {
            const TRegCounterEvent& ev = block.Events[e];
            Put(rtl::Format("Событие%u", e + 1), Pick(AboveBelowTexts, ev.EventType) + ";" +
                                                    block.GetEventSetpointText(e) + ";" + Job(ev.Jobs[0]) + ";" +
                                                    Job(ev.Jobs[1]));
        }
    }

    void Summators() {
        const std::size_t n = std::min<std::size_t>(I.SummatorCount, C.SM.size());
        for (std::size_t i = 0; i < n; ++i) {
            const TRegSMConfig& sm = C.SM[i];
            S = ListAt(I.SummatorNames, static_cast<unsigned>(i));
            Put("Канал", I.GetOperandName({ckAI, sm.Source}));
            Put("Работа", Pick(WorkTexts, sm.WorkMode));
            Put("Период", Pick(SMPeriodTexts, sm.Period));
            Put("Значение", sm.GetValueText());
            Put("Единицы", sm.Units);
            Put("Описание", sm.Label);
            CounterEvents(sm);
        }
    }

    void Counters() {
        const std::size_t n = std::min<std::size_t>(I.CounterCount, C.CT.size());
        for (std::size_t i = 0; i < n; ++i) {
            const TRegCTConfig& ct = C.CT[i];
            S = ListAt(I.CounterNames, static_cast<unsigned>(i));
            Put("Значение", ct.GetValueText());
            Put("Шаг", ct.GetStepText());
            Put("Единицы", ct.Units);
            Put("Описание", ct.Label);
            CounterEvents(ct);
        }
    }

    // Totalisers are named like summators; where a summator section of the
    // same name is written too, the totaliser gets its own name so that
    // neither overwrites the other.
    std::string TotaliserSection(unsigned i) const {
        const std::string name = ListAt(I.TotaliserNames, i);
        if (!C.ExtrasLoaded) return name;
        const std::size_t summators = std::min<std::size_t>(I.SummatorCount, C.SM.size());
        for (std::size_t k = 0; k < summators && k < static_cast<std::size_t>(I.SummatorNames.Count()); ++k)
            if (rtl::AnsiSameText(I.SummatorNames.Strings(static_cast<int>(k)), name))
                return rtl::Format("СМТ%u", i + 1);
        return name;
    }

    void Totalisers() {
        const std::size_t n = std::min<std::size_t>(I.TotaliserCount, C.TTL.size());
        const unsigned events = std::min(I.GetTTLEventCount(), TRegTTLConfig::EventCount);
        for (std::size_t i = 0; i < n; ++i) {
            const TRegTTLConfig& t = C.TTL[i];
            S = TotaliserSection(static_cast<unsigned>(i));
            if (I.HasTTLSource()) {
                Put("Источник", Pick(TTLSourceTexts, t.SourceType));
                if (t.SourceType == 1) {
                    Put("Канал", Operand(t.GetSourceChannelRaw()));
                } else if (t.SourceType == 2) {
                    Put("Выражение", FromAnsi(t.Expression));
                } else if (t.SourceType == 3) {
                    PutInt("Интерфейс", t.MbInterface + 1);
                    static const char* const protocols[] = {"Modbus RTU"};
                    Put("Протокол", Pick(protocols, t.MbProtocol));
                    if (t.MbProtocol == 0) {
                        PutInt("АдресУстройства", static_cast<std::int64_t>(t.MbAddress) + 1);
                        Put("ТипРегистра", Pick(RegisterTypeTexts, t.MbRegisterType));
                        PutInt("АдресРегистра", t.MbRegister);
                        static const char* const values[] = {"Kremix sum"};
                        Put("ТипЗначения", Pick(values, t.MbValueType));
                    }
                }
            } else {
                Put("Канал", t.SourceChannel == 0 ? std::string("нет") : I.GetOperandName(t.GetSourceChannel()));
                Put("Выражение", I.HasTTLExpression() && t.SourceChannel == 0 ? FromAnsi(t.Expression)
                                                                              : std::string());
            }
            Put("Работа", Pick(WorkTexts, t.WorkMode));
            Put("Функция", Pick(TTLFunctionTexts, t.Function));
            Put("Шаг", t.GetStepText());
            Put("Единицы", t.Units);
            if (I.HasTTLReportStart()) PutInt("Отчет", t.ReportStartHour);
            Put("Описание", t.Label);
            if (I.HasTTLTimeUnits()) Put("ЕдиницыВр", Pick(TimeUnitTexts, t.TimeUnits));
            for (unsigned e = 0; e < events; ++e) {
                const TRegTTLEvent& ev = t.Events[e];
                const std::string name =
                    I.GetTTLEventCount() == 4 ? std::string(TTLReportEventTexts[e]) : rtl::Format("№%u", e + 1);
                std::string text = name + ";" + Pick(AboveBelowTexts, ev.EventType()) + ";" +
                                   t.GetEventSetpointText(e) + ";" + Job(ev.Jobs[0]) + ";" + Job(ev.Jobs[1]);
                if (I.HasEventLogOptions())
                    text += ";" + Pick(LogTexts, ev.LogMode()) + ";" + Pick(AckTexts, ev.AckMode());
                Put(rtl::Format("Событие%u", e + 1), text);
            }
        }
    }

    void Timers() {
        const std::size_t n = std::min<std::size_t>(I.TimerCount, C.TMR.size());
        for (std::size_t i = 0; i < n; ++i) {
            const TRegTMRConfig& t = C.TMR[i];
            S = ListAt(I.TimerNames, static_cast<unsigned>(i));
            static const char* const kinds[] = {"нет", "авто"};
            Put("Тип", Pick(kinds, t.Repeat));
            PutInt("Период", t.Time);
            Put("Описание", t.Label);
            if (I.HasEventLogOptions()) Put("журнал", Pick(LogTexts, t.LogMode));
            std::string action;
            for (TRegJob job : t.Jobs) {
                if (!action.empty()) action += ",";
                action += Job(job);
            }
            Put("Действие", action);
        }
    }

    static std::string HourMinute(unsigned hour, unsigned minute) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%02u:%02u", hour, minute);
        return buffer;
    }

    void Schedule() {
        S = "Расписание";
        for (std::size_t i = 0; i < C.Schedule.size(); ++i) {
            const TRegScheduleItemConfig& item = C.Schedule[i];
            std::string text = Pick(OnOffTexts, item.Enabled ? 1 : 0) + ";" + Pick(RepeatTexts, item.Repeat) + ";" +
                               HourMinute(item.StartHour, item.StartMinute);
            if (item.Repeat == 2)
                text += ";" + Pick(WeekdayTexts, item.Weekday);
            else if (item.Repeat == 3)
                text += ";" + std::to_string(item.Day);
            else if (item.Repeat == 4)
                text += ";" + std::to_string(item.Day) + " " + Pick(MonthTexts, item.Month);
            text += ";" + HourMinute(item.DurationHour, item.DurationMinute);
            text += ";" + Job(item.Jobs[0]) + ";" + Job(item.Jobs[1]);
            Put(std::to_string(i + 1), text);
        }
    }

    void TagFields() {
        S = "Метки";
        const std::size_t n = std::min<std::size_t>(I.TagCount, C.TagFields.size());
        for (std::size_t i = 0; i < n; ++i) {
            const TRegTagFieldConfig& f = C.TagFields[i];
            std::string text = Pick(TagTypeTexts, f.Type);
            if (f.Type != 0) {
                std::string name, params;
                FixedCharsToString(f.Name.data(), static_cast<int>(f.Name.size()), name);
                FixedCharsToString(f.Params.data(), static_cast<int>(f.Params.size()), params);
                text += ";" + Quoted(name) + ";" + Quoted(params);
            }
            Put(rtl::Format("Поле%u", static_cast<unsigned>(i + 1)), text);
        }
    }

    void Indicators() {
        unsigned n = 0;
        for (const auto& [address, device] : C.KVD2v2.Devices) {
            S = rtl::Format("Табло_%u", ++n);
            PutInt("Адрес", address.Address);
            PutInt("Интерфейс", address.Interface);
            for (std::size_t k = 0; k < device.Displays.size(); ++k) {
                const std::string screen = rtl::Format("Экран_%u", static_cast<unsigned>(k + 1));
                PutInt(screen + "_время", device.Displays[k].DisplayTime);
                Put(screen + "_текст", device.Displays[k].GetText());
            }
        }
    }

    void Pages() {
        const std::size_t n = std::min<std::size_t>(I.DisplayPageCount, C.DisplayPages.size());
        for (std::size_t i = 0; i < n; ++i) {
            const TRegDisplayPageConfig& page = C.DisplayPages[i];
            S = rtl::Format("Страница%u", static_cast<unsigned>(i + 1));
            Put("Вид", ListAt(I.DisplayPageKindNames, page.View));
            static const char* const directions[] = {"гориз.", "вертик."};
            Put("Направление", Pick(directions, page.Direction));
            Put("Фон", Pick(DisplayColourNames, page.Background));
            Put("Тренд", ListAt(I.TrendLayoutNames, page.TrendMode));
            Put("Описание", page.Label);
            Put("Делений", std::to_string(static_cast<std::uint32_t>(page.Divisions)));
            if (I.HasTapeScale()) Put("Масштаб ленты", TapeScaleText(page.TapeScale));
            const std::size_t slots = std::min<std::size_t>(I.TrendsPerPage, page.Channels.size());
            for (std::size_t k = 0; k < slots; ++k) {
                const TRegDisplayPageChannelConfig& slot = page.Channels[k];
                const std::uint8_t kind = slot.Channel.Kind;
                if (kind == ckNone || kind == ckCtl || kind > ckCtl) continue;
                std::string text = C.GetPageChannelName(slot) + ";" + ColourAt(I, slot.Color);
                if (kind == ckAI || kind == ckAO)
                    text += ";" + Fixed(slot.ScaleLow, slot.ScaleLowDigits) + ";" +
                            Fixed(slot.ScaleHigh, slot.ScaleHighDigits) + ";" +
                            std::to_string(static_cast<unsigned>(slot.LineWidth) + 1);
                Put(rtl::Format("Тренд%u", static_cast<unsigned>(k + 1)), text);
            }
        }
    }

    void Tablo() {
        S = "Страница Табло";
        Put("Фон", Pick(DisplayColourNames, C.Tablo.Background));
        Put("Описание", C.Tablo.Label);
        for (unsigned k = 0; k < TRegDisplayPageTabloConfig::CellCount; ++k) {
            const TRegDisplayPageTabloChannelConfig cell =
                k < C.Tablo.Cells.size() ? C.Tablo.Cells[k] : TRegDisplayPageTabloChannelConfig();
            Put(std::to_string(k + 1), C.GetTabloChannelName(cell));
        }
    }
};

}  // namespace

std::string EscapeIniText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7F) {
            out += static_cast<char>(c);
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
            out += buffer;
        }
    }
    return out;
}

int ExportConfigIni(const TRegConfig& config, rtl::TIniDocument& ini) {
    TExporter(config, ini).Run();
    return 0;
}

void SaveConfigIni(const TRegConfig& config, const std::string& fileName) {
    rtl::TIniDocument ini;
    ExportConfigIni(config, ini);
    const std::string bytes = ini.Utf16Bytes();
    VyStream::TTempFileStream temp(rtl::ExtractFilePath(fileName), "ini", rtl::fmOpenWrite | rtl::fmShareDenyWrite);
    try {
        temp.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        temp.Commit(fileName, false);
    } catch (...) {
        temp.Discard();
        throw;
    }
}
