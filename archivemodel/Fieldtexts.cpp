#include "archivemodel/Fieldtexts.h"

#include <array>
#include <cstdint>

#include "archive/Dbprovider.h"
#include "archivemodel/Archivetime.h"
#include "platform/Format.h"
#include "platform/Numbers.h"

namespace RegArchive {

namespace {

constexpr std::array<const char*, 20> EventTypeNames = {
    "Регистратор", "Н",     "НН",      "В",        "ВВ",       "СВ",        "СС",
    "Обрыв",       "Н->В",  "В->Н",    "Н<->В",    "Расписание", "Таймер",  "Замыкание",
    "Обрыв/замык-е", "вД",  "внД",     "ско",      "выкл.",    "вкл.",
};
constexpr std::array<const char*, 5> ReportPeriodNames = {"<нет>", "час", "сутки", "месяц", "неделя"};
constexpr std::array<const char*, 4> LabelTypeNames = {"<нет>", "Инфо", "Предупреждение", "Ошибка"};

// The name of a code inside the table, else null.
template <std::size_t N>
const char* NameOf(const std::array<const char*, N>& names, std::int64_t code) {
    return code >= 0 && static_cast<std::uint64_t>(code) < N ? names[static_cast<std::size_t>(code)] : nullptr;
}

ArchiveTime TimeOf(const Db::TValue& time) { return ArchiveTime::FromColumn(time.AsLargeInt()); }

// Column values as the 32-bit integers the recorder's codes are.
std::int32_t Int32(const Db::TValue& v) { return static_cast<std::int32_t>(v.AsLargeInt()); }

}  // namespace

void EventTimeFieldText(const Db::TValue& time, std::string& text) {
    text = time.IsNull() ? std::string() : FormatArchiveTimeTenths(TimeOf(time));
}

void EventValueFieldText(const Db::TValue& value, const Db::TValue& prec, std::string& text) {
    if (value.IsNull()) return;
    FormatValueState(Int32(prec), text, value.AsFloat());
}

void EventTypeFieldText(const Db::TValue& type, std::string& text) {
    if (type.IsNull()) return;
    const char* name = NameOf(EventTypeNames, type.AsLargeInt());
    text = name ? name : "?";
}

void EventSourceFieldText(const Db::TValue& srcType, const Db::TValue& srcChannel, const Db::TValue& aiType,
                          std::string& text) {
    if (srcType.IsNull()) return;
    const std::int32_t channel = Int32(srcChannel);
    const std::int32_t ai = Int32(aiType);
    switch (srcType.AsLargeInt()) {
        // Analog inputs are numbered by their sub-index, so the channel
        // number goes there too, also when the input kind is NULL.
        case 0: text = ChannelShortName(ckAnalogInput, channel, ai, channel); break;
        case 1: text = ChannelShortName(ckDiscreteInput, channel, ai, channel); break;
        case 2: text = ChannelShortName(ckSummator, channel, 0, 0); break;
        case 3: text = ChannelShortName(ckCounter, channel, 0, 0); break;
        case 4: text = rtl::Format("Расписание №%u", static_cast<std::uint32_t>(channel) + 1u); break;
        case 5: text = ChannelShortName(ckTimer, channel, 0, 0); break;
        case 6: text = ChannelShortName(ckAnalogOutput, channel, ai, channel); break;
        case 7: text = ChannelShortName(ckPowerSupply, channel, 0, 0); break;
        case 8: text = "Регистратор"; break;
        default: text = "?"; break;
    }
}

void TapeTimeFieldText(const Db::TValue& time, std::string& text) {
    text = time.IsNull() ? std::string() : FormatArchiveTime(TimeOf(time));
}

void TapeIdFieldText(const Db::TValue& tapeId, std::string& text) {
    text = tapeId.IsNull() ? std::string() : rtl::Format("%.8X", static_cast<std::uint64_t>(tapeId.AsLargeInt()));
}

void LabelTimeFieldText(const Db::TValue& time, std::string& text) { TapeTimeFieldText(time, text); }

void LabelTypeFieldText(const Db::TValue& type, std::string& text) {
    if (type.IsNull()) return;
    if (const char* name = NameOf(LabelTypeNames, static_cast<std::uint32_t>(type.AsLargeInt()))) text = name;
}

void ChannelFieldText(const Db::TValue& chType, const Db::TValue& chIndex, const Db::TValue& sType,
                      const Db::TValue& sIndex, std::string& text) {
    if (chType.IsNull() || chIndex.IsNull()) return;
    text = ChannelShortName(Int32(chType), Int32(chIndex), Int32(sType), Int32(sIndex));
}

void ReportPeriodFieldText(const Db::TValue& period, std::string& text) {
    if (period.IsNull()) return;
    const std::uint32_t code = static_cast<std::uint32_t>(period.AsLargeInt());
    const char* name = NameOf(ReportPeriodNames, code);
    text = name ? std::string(name) : std::to_string(code);
}

void ReportTimeFieldText(const Db::TValue& period, const Db::TValue& ntime, std::string& text) {
    if (period.IsNull() || ntime.IsNull()) return;
    const std::int64_t mode = period.AsLargeInt();
    if (mode < mtmMinutes || mode > mtmMonth) return;
    FormatMinuteTime(static_cast<int>(mode), static_cast<MinuteTime>(ntime.AsLargeInt()), text);
}

void DeviceNameFieldText(const Db::TValue& name, const Db::TValue& serial, const Db::TValue& model,
                         std::string& text) {
    if (!name.IsNull()) {
        std::string own = name.AsString();
        if (!own.empty()) {
            text = std::move(own);
            return;
        }
    }
    if (serial.IsNull()) return;
    // Put together in the caller's text: a grid forms it for every row.
    text.assign("№");
    text += serial.AsString();
    text += ' ';
    text += model.AsString();
}

std::string ReportChannelText(const Db::TValue& chType, const Db::TValue& chIndex, const Db::TValue& sType,
                              const Db::TValue& sIndex, const Db::TValue& chName) {
    std::string text;
    ChannelFieldText(chType, chIndex, sType, sIndex, text);
    if (!text.empty() && !chName.IsNull()) text += " (" + chName.AsString() + ")";
    return text;
}

std::string ReportValueText(const Db::TValue& value, const Db::TValue& prec) {
    if (value.IsNull()) return {};
    const double v = value.AsFloat();
    if (!prec.IsNull()) {
        const std::int64_t digits = prec.AsLargeInt();
        if (digits >= 0 && digits <= 6) return rtl::FloatToStrF(v, rtl::ffFixed, 7, static_cast<int>(digits));
    }
    return rtl::Format("%g", v);
}

std::string ReportPeriodText(const Db::TValue& period) {
    if (period.IsNull()) return {};
    const std::int64_t code = period.AsLargeInt();
    const char* name = NameOf(ReportPeriodNames, code);
    return name ? std::string(name) : std::to_string(code);
}

std::string LabelTypeText(const Db::TValue& type) {
    if (type.IsNull()) return {};
    const std::int64_t code = type.AsLargeInt();
    const char* name = NameOf(LabelTypeNames, code);
    return name ? std::string(name) : std::to_string(code);
}

}  // namespace RegArchive
