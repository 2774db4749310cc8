/*
 * Builds display texts for grids, reports and axes from raw archive values; the functions share no
 * state. Those that take database values answer a NULL value with an empty text before they
 * convert anything. Integers are range-checked before they are narrowed to 32 bits, so an
 * oversized number falls back to another text or format instead of wrapping round.
 */
#include "viewer/core/Viewerfieldtexts.h"

#include <limits>

#include "archivemodel/Archivetime.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/Text.h"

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

}  // namespace

std::string ChannelNameText(std::int32_t chType, std::int32_t chIndex, std::int32_t sType, std::int32_t sIndex) {
    const std::string name = RegArchive::ChannelShortName(chType, chIndex, sType, sIndex);
    std::size_t pos = 0;
    bool valid = true;
    // Counts code points, not bytes, so the cut cannot split a multi-byte letter; a name of seven
    // or fewer comes back whole.
    for (int n = 0; n < 7 && pos < name.size(); ++n) rtl::NextCodePoint(name, pos, valid);
    return name.substr(0, pos);
}

std::string TagIdFieldText(const Db::TValue& tagId) {
    if (tagId.IsNull()) return {};
    const std::int64_t v = tagId.AsLargeInt();
    // A number outside 32 bits is shown as stored, without the plus one.
    return FitsInt32(v) ? RegArchive::OneBasedIndexText(static_cast<std::int32_t>(v)) : tagId.AsString();
}

std::string ReportValueFieldText(const Db::TValue& value, const Db::TValue& prec, const Db::TValue& units) {
    if (value.IsNull()) return {};
    // -1 lies outside 0..6, so a precision that is NULL, a text or too large selects the general
    // format.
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
    // 12.5000000 ends at the 5 and gives 12.5; 3.0000000 ends at the separator, which is dropped
    // as well, giving 3.
    if (end == dot) --end;
    return text.substr(0, end + 1);
}

}  // namespace Viewer
