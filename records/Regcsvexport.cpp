#include "records/Regcsvexport.h"

#include <cmath>
#include <cstring>

#include "records/Regtags.h"
#include "base/Regexportutils.h"
#include "base/cp1251.h"
#include "model/Registratorinfo.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/StringList.h"
#include "platform/Text.h"
#include "records/Regeventlog.h"
#include "records/Regreport.h"
#include "records/Regtape.h"

namespace {

constexpr std::uint32_t Version1_9 = 0x01090000;

const char* const EventTypeTexts[32] = {
    "Регистратор", "Н",          "НН",          "В",          "ВВ",         "СВ",
    "СС",          "Обрыв",      "Н->В",        "В->Н",       "Н<->В",      "Расписание",
    "Таймер",      "Замыкание",  "Обрыв/замык-е", "вД",       "внД",        "ско",
    "выкл.",       "вкл.",       "Регистратор", "Н Авария",   "НН Авария",  "В Авария",
    "ВВ Авария",   "СВ Авария",  "СС Авария",   "Обрыв Авария", "Н->В Авария", "В->Н Авария",
    "Н<->В Авария", "Расп-е Авария",
};

const char* const PeriodTexts[4] = {"текущее", "час", "сутки", "месяц"};

std::uint32_t AOCountOf(const TRegInfo& info) { return info.AOCount + info.ExtraAOCount; }
std::uint32_t DOCountOf(const TRegInfo& info) { return info.DOCount + info.ExtraDOCount; }

// Kinds in the order names are matched and columns listed.
template <class F>
void ForEachChannel(const TRegInfo& info, F&& f) {
    const std::pair<std::uint8_t, std::uint32_t> kinds[] = {
        {ckAI, std::uint32_t(info.AIChannels.size())},
        {ckAO, AOCountOf(info)},
        {ckDI, std::uint32_t(info.DIChannels.size())},
        {ckDO, DOCountOf(info)},
    };
    for (const auto& [kind, count] : kinds)
        for (std::uint32_t i = 0; i < count; ++i)
            if (f(TRegChannelRef{kind, i})) return;
}

std::string AOValueText(const TRegConfig& config, const TRegViewTape::TANChannelData& channel, std::size_t index,
                        float value) {
    if (std::isnan(value)) return "NAN";
    if (value < channel.Low || value > channel.High) return "INF";
    const int digits = index < config.AO.size() ? config.AO[index].Digits.Value : 1;
    return rtl::FloatToStrF(value, rtl::ffFixed, 15, digits);
}

// A cell is a plain number for the programs that read the file: the
// configuration's text of the value without the units it appends.
std::string AIValueText(const TRegConfig& config, std::uint32_t index, float value) {
    std::string text = config.FormatAIValue(index, "NAN", "", "INF", value);
    const std::string units = config.GetAIUnits(index);
    if (units.empty()) return text;
    const std::string suffix = " " + units;
    if (text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        text.resize(text.size() - suffix.size());
    return text;
}

// 1.x recorders tick every 200 ms, 2.x every 100 ms, when the information
// does not say.
double BasePeriodMs(const TRegInfo& info) {
    if (info.TimeStepMs) return info.TimeStepMs;
    return (info.FirmwareVersion >> 24) == 1 ? 200.0 : 100.0;
}

}  // namespace

std::string TRegTapeExportToCSVParams::DefaultTimeFormat() {
    return rtl::Format("tt'%s'z", rtl::FormatSettings().DecimalSeparator);
}

std::string EventTypeText(int type) { return type >= 0 && type < 32 ? EventTypeTexts[type] : std::string(); }

TRegChannelRefEx ResolveExportChannel(const TRegInfo& info, const std::string& name) {
    TRegChannelRefEx out{name, {ckNone, 0}};
    ForEachChannel(info, [&](const TRegChannelRef& ref) {
        const std::string own = info.GetOperandName(ref);
        if (!rtl::AnsiSameText(own, name)) return false;
        out = {own, ref};
        return true;
    });
    return out;
}

std::vector<TRegChannelRefEx> BuildExportChannelList(const TRegInfo& info, const rtl::TStringList& names) {
    std::vector<TRegChannelRefEx> out;
    if (names.Count() > 0) {
        for (int i = 0; i < names.Count(); ++i) out.push_back(ResolveExportChannel(info, names.Strings(i)));
        return out;
    }
    ForEachChannel(info, [&](const TRegChannelRef& ref) {
        out.push_back({info.GetOperandName(ref), ref});
        return false;
    });
    return out;
}

std::string FormatDateTimeMs(rtl::TDateTime value, std::uint8_t hundredths, const std::string& dateFormat,
                             const std::string& timeFormat) {
    std::string date;
    try {
        date = CsvQuoteField(rtl::FormatDateTime(dateFormat, value));
    } catch (const rtl::EConvertError&) {
        date = "?";
    }
    std::string timeAndMs;
    try {
        timeAndMs = CsvQuoteField(rtl::FormatDateTime(timeFormat, value)) + CsvSeparator +
                    std::to_string(hundredths / 10 * 100);
    } catch (const rtl::EConvertError&) {
        timeAndMs = "?" + CsvSeparator + "?";
    }
    return date + CsvSeparator + timeAndMs;
}

void ExportTapeToCSV(const TRegViewTape& tape, rtl::TDateTime start, rtl::TDateTime end,
                     const TCsvLineOutput& writer, const rtl::TStringList& channelNames,
                     const TRegTapeExportToCSVParams& params, bool writeHeader, double outputPeriod, int endLimit) {
    const TRegInfo& info = tape.Config.Info;
    const std::vector<TRegChannelRefEx> columns = BuildExportChannelList(info, channelNames);

    if (writeHeader && params.HeaderMode >= 0 && params.HeaderMode <= 2) {
        std::string line = "Дата" + CsvSeparator + "Время";
        if (params.HeaderMode == 1) {
            for (const auto& c : columns) {
                const std::string label = c.Ref.Kind == ckNone ? std::string() : tape.Config.GetChannelLabel(c.Ref);
                line += CsvSeparator + CsvQuoteField(label.empty() ? c.Name : label);
            }
            writer(line);
        } else {
            for (const auto& c : columns) line += CsvSeparator + CsvQuoteField(c.Name);
            writer(line);
            if (params.HeaderMode == 0) {
                line = CsvSeparator;
                for (const auto& c : columns)
                    line += CsvSeparator +
                            CsvQuoteField(c.Ref.Kind == ckNone ? std::string() : tape.Config.GetChannelLabel(c.Ref));
                writer(line);
            }
        }
    }

    for (const auto& c : columns) {
        const std::uint32_t i = c.Ref.Index;
        int fault = 0;
        if (c.Ref.Kind == ckAI && i >= tape.AIData.size()) fault = 220;
        if (c.Ref.Kind == ckAO && i >= tape.AOData.size()) fault = 224;
        if (c.Ref.Kind == ckDI && i >= info.DIChannels.size()) fault = 228;
        if (c.Ref.Kind == ckDO && i >= DOCountOf(info)) fault = 232;
        if (fault) throw rtl::Exception(rtl::Format("Internal error [%d]", fault));
    }

    if (tape.SampleCount == 0) return;
    std::uint32_t step = static_cast<std::uint32_t>(std::trunc(outputPeriod * 1000.0 / BasePeriodMs(info)));
    if (step == 0) step = 1;

    for (std::uint64_t tick = 0; tick <= tape.SampleCount; tick += step) {
        const auto t32 = static_cast<std::uint32_t>(tick);
        const rtl::TDateTime t = tape.SampleTime(t32);
        if (t < start || (endLimit > 0 && t > end)) continue;
        std::string row = CsvQuoteField(rtl::FormatDateTime(params.DateFormat, t)) + CsvSeparator +
                          CsvQuoteField(rtl::FormatDateTime(params.TimeFormat, t));
        for (const auto& c : columns) {
            row += CsvSeparator;
            const std::uint32_t i = c.Ref.Index;
            switch (c.Ref.Kind) {
                case ckAI:
                    if (tape.AIData[i].Divider != 0)
                        row += AIValueText(tape.Config, i, tape.AIValue(i, t32));
                    break;
                case ckAO:
                    if (tape.AOData[i].Divider != 0)
                        row += AOValueText(tape.Config, tape.AOData[i], i, tape.AOValue(i, t32));
                    break;
                case ckDI:
                    if (i < tape.DIDividers.size() && tape.DIDividers[i] != 0)
                        row += tape.DIState(i, t32) ? "1" : "0";
                    break;
                case ckDO:
                    if (tape.DOBytes != 0) row += tape.DOState(i, t32) ? "1" : "0";
                    break;
                default:
                    break;
            }
        }
        writer(row);
    }
}

void ExportEventLogToCSV(const TRegEventLog& log, const TCsvLineOutput& writer) {
    static const char* const heads[] = {"№",           "ПТД",           "Авария",         "Тип",
                                        "Источник",    "Начало/дата",   "Начало/время",   "Начало/мсек",
                                        "Окончание/дата", "Окончание/время", "Окончание/мсек", "Значение",
                                        "Лента"};
    std::string line;
    for (const char* h : heads) {
        if (!line.empty()) line += CsvSeparator;
        line += h;
    }
    writer(line);

    for (const auto& item : log.Items) {
        line = rtl::Format("%u;%u;%u;%s;", item.EventId, unsigned(item.Ack ? 1 : 0), unsigned(item.Alarm ? 1 : 0),
                           EventTypeText(item.Type));
        line += CsvQuoteField(log.GetEventSourceText(item)) + CsvSeparator;
        line += FormatDateTimeMs(item.BeginDateTime, item.Begin.time & 0xFF, "ddddd", "tt") + CsvSeparator;
        if (item.HasEnd())
            line += FormatDateTimeMs(item.EndDateTime, item.End.time & 0xFF, "ddddd", "tt");
        else
            line += CsvSeparator + CsvSeparator;
        line += CsvSeparator;
        if (item.HasValue()) {
            std::string value;
            item.GetValueText(value);
            line += value;
        }
        line += CsvSeparator;
        if (item.HasTape()) line += rtl::IntToHex(item.Tape, 8);
        writer(line);
    }
}

void ExportReportToCSV(const TRegistratorReport& report, const TCsvLineOutput& writer) {
    if (report.GetVersion() < Version1_9) return;
    std::string line = "период" + CsvSeparator + "дата" + CsvSeparator + "время";
    for (int i = 0; i < report.TTLNames.Count(); ++i) line += CsvSeparator + CsvQuoteField(report.TTLNames.Strings(i));
    writer(line);
    line = "описание" + CsvSeparator + CsvSeparator;
    for (const auto& ttl : report.TTLConfigs) line += CsvSeparator + CsvQuoteField(ttl.Label);
    writer(line);
    line = "единицы" + CsvSeparator + CsvSeparator;
    for (const auto& ttl : report.TTLConfigs) line += CsvSeparator + CsvQuoteField(ttl.Units);
    writer(line);

    const std::size_t ttlCount = report.TTLConfigs.size();
    for (const TTTLPeriod period : report.Periods) {
        if (period >= report.Tables.size()) continue;
        for (const auto& row : report.Tables[period]) {
            const TReportTimeFields f = UnpackReportTime(row.Time);
            std::string date, time;
            try {
                date = rtl::FormatDateTime("ddddd", row.DateTime);
            } catch (const rtl::EConvertError&) {
                date = rtl::Format("%u.%u.%u", f.Day, f.Month, f.Year);
            }
            try {
                time = rtl::FormatDateTime("t", row.DateTime);
            } catch (const rtl::EConvertError&) {
                time = rtl::Format("%u:%u", f.Hour, f.Minute);
            }
            line = CsvQuoteField(PeriodTexts[period]) + CsvSeparator + CsvQuoteField(date) + CsvSeparator +
                   CsvQuoteField(time);
            for (std::size_t k = 0; k < ttlCount && k < TRegistratorReport::MaxTTL; ++k) {
                line += CsvSeparator;
                if (row.Cells[k].Count != 0) line += rtl::FloatToStrF(row.Values[k], rtl::ffGeneral, 15, 15);
            }
            writer(line);
        }
    }
}

void ExportTagsToCSV(const TRegTags& tags, const TCsvLineOutput& writer) {
    std::string line = "№" + CsvSeparator + "ID" + CsvSeparator + "дата" + CsvSeparator + "время";
    for (const auto& field : tags.Fields) {
        line += CsvSeparator;
        const auto* name = reinterpret_cast<const char*>(field.Name);
        const std::string raw(name, strnlen(name, sizeof(field.Name)));
        if (!raw.empty()) line += CsvQuoteField(cp1251_to_utf8(raw));
    }
    writer(line);

    std::uint32_t number = 0;
    for (const auto& item : tags.Items) {
        line = std::to_string(++number) + CsvSeparator + std::to_string(std::uint64_t(item.Id) + 1) + CsvSeparator +
               CsvQuoteField(rtl::DateToStr(item.DateTime)) + CsvSeparator +
               CsvQuoteField(rtl::TimeToStr(item.DateTime));
        for (std::uint32_t k = 0; k < tags.FieldCount; ++k) {
            line += CsvSeparator;
            if (k < item.Values.size() && !item.Values[k].empty()) line += CsvQuoteField(item.Values[k]);
        }
        writer(line);
    }
}
