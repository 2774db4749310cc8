#include "viewer/core/Viewerfieldtexts.h"

#include <limits>

#include "archivemodel/Archivetime.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/Text.h"
#include "records/Regcsvexport.h"
#include "records/Regeventlog.h"

namespace Viewer {

namespace {

bool FitsInt32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// NULL, a text or a number outside 32 bits all read as `def`.
std::int32_t IntOr(const Db::TValue& v, std::int32_t def) {
    if (v.IsNull() || v.DataType() == Db::TFieldType::String || v.DataType() == Db::TFieldType::Blob) return def;
    const std::int64_t x = v.DataType() == Db::TFieldType::Float ? static_cast<std::int64_t>(v.RawFloat()) : v.RawInt();
    return FitsInt32(x) ? static_cast<std::int32_t>(x) : def;
}

RegArchive::ArchiveTime TimeOf(const Db::TValue& v) { return RegArchive::ArchiveTime::FromColumn(v.AsLargeInt()); }

}  // namespace

std::string DeviceNameFieldText(const Db::TValue& name, const Db::TValue& serial, const Db::TValue& model) {
    if (!name.IsNull() && !name.AsString().empty()) return name.AsString();
    if (!serial.IsNull()) return rtl::Format("№%s %s", serial.AsString(), model.AsString());
    return {};
}

std::string ChannelFieldText(const Db::TValue& chType, const Db::TValue& chIndex, const Db::TValue& sType,
                             const Db::TValue& sIndex) {
    if (chType.IsNull() || chIndex.IsNull()) return {};
    return RegArchive::ChannelShortName(IntOr(chType, -1), IntOr(chIndex, -1), IntOr(sType, 0), IntOr(sIndex, 0));
}

std::string ChannelNameText(std::int32_t chType, std::int32_t chIndex, std::int32_t sType, std::int32_t sIndex) {
    const std::string name = RegArchive::ChannelShortName(chType, chIndex, sType, sIndex);
    std::size_t pos = 0;
    bool valid = true;
    for (int n = 0; n < 7 && pos < name.size(); ++n) rtl::NextCodePoint(name, pos, valid);
    return name.substr(0, pos);
}

std::string EventTimeFieldText(const Db::TValue& time) {
    return time.IsNull() ? std::string() : RegArchive::FormatArchiveTimeTenths(TimeOf(time));
}

std::string TapeTimeFieldText(const Db::TValue& time) {
    return time.IsNull() ? std::string() : RegArchive::FormatArchiveTime(TimeOf(time));
}

std::string LabelTimeFieldText(const Db::TValue& time) { return TapeTimeFieldText(time); }

std::string EventTypeFieldText(const Db::TValue& type) {
    if (type.IsNull()) return {};
    const std::int32_t t = IntOr(type, -1);
    return t >= 0 && t <= 19 ? EventTypeText(t) : "?";
}

std::string EventSourceFieldText(const Db::TValue& srcType, const Db::TValue& srcChannel, const Db::TValue& aiType) {
    if (srcType.IsNull() || srcChannel.IsNull()) return {};
    const std::int32_t channel = IntOr(srcChannel, 0);
    const std::int32_t ai = IntOr(aiType, 0);
    auto tag = [&](std::int32_t kind, std::int32_t sub) { return RegArchive::ChannelShortName(kind, channel, sub, channel); };
    switch (IntOr(srcType, -1)) {
        case 0: return tag(RegArchive::ckAnalogInput, ai);
        case 1: return tag(RegArchive::ckDiscreteInput, 0);
        case 2: return tag(RegArchive::ckSummator, 0);
        case 3: return tag(RegArchive::ckCounter, 0);
        case 4: return "Расписание №" + RegArchive::OneBasedIndexText(channel);
        case 5: return tag(RegArchive::ckTimer, 0);
        case 6: return tag(RegArchive::ckAnalogOutput, ai);
        case 7: return tag(RegArchive::ckPowerSupply, 0);
        case 8: return "Регистратор";
        default: return "?";
    }
}

std::string EventValueFieldText(const Db::TValue& value, const Db::TValue& prec) {
    if (value.IsNull()) return {};
    std::string text;
    EventValueToText(IntOr(prec, 0), text, static_cast<float>(value.AsFloat()));
    return text;
}

std::string LabelTypeFieldText(const Db::TValue& type) {
    static const char* const Names[] = {"<нет>", "Инфо", "Предупреждение", "Ошибка"};
    const std::int32_t t = IntOr(type, -1);
    return t >= 0 && t < 4 ? Names[t] : std::string();
}

std::string ReportPeriodFieldText(const Db::TValue& period) {
    static const char* const Names[] = {"<нет>", "час", "сутки", "месяц", "неделя"};
    if (period.IsNull()) return {};
    const std::int32_t p = IntOr(period, -1);
    return p >= 0 && p < 5 ? Names[p] : period.AsString();
}

std::string ReportTimeFieldText(const Db::TValue& period, const Db::TValue& time) {
    std::string text;
    if (period.IsNull() || time.IsNull()) return text;
    RegArchive::FormatMinuteTime(IntOr(period, -1), static_cast<RegArchive::MinuteTime>(time.AsLargeInt()), text);
    return text;
}

std::string TapeIdFieldText(const Db::TValue& tapeId) {
    if (tapeId.IsNull()) return {};
    return rtl::IntToHex(static_cast<std::uint32_t>(tapeId.AsLargeInt()), 8);
}

std::string TagIdFieldText(const Db::TValue& tagId) {
    if (tagId.IsNull()) return {};
    const std::int64_t v = tagId.AsLargeInt();
    return FitsInt32(v) ? RegArchive::OneBasedIndexText(static_cast<std::int32_t>(v)) : tagId.AsString();
}

std::string ReportValueFieldText(const Db::TValue& value, const Db::TValue& prec, const Db::TValue& units) {
    if (value.IsNull()) return {};
    const std::int32_t decimals = IntOr(prec, -1);
    std::string text = decimals >= 0 && decimals <= 6 ? rtl::FloatToStrF(value.AsFloat(), rtl::ffFixed, 7, decimals)
                                                      : rtl::FloatToStrF(value.AsFloat(), rtl::ffGeneral, 7, 0);
    if (!units.IsNull()) text += " " + units.AsString();
    return text;
}

std::string AxisValueText(double value) {
    std::string text = rtl::FloatToStrF(value, rtl::ffFixed, 15, 7);
    const std::size_t dot = text.find_first_of(".,");
    if (dot == std::string::npos) return text;
    std::size_t end = text.find_last_not_of('0');
    if (end == dot) --end;
    return text.substr(0, end + 1);
}

}  // namespace Viewer
