#pragma once
// The viewer's own display texts of archive fields, beside the shared ones
// of archivemodel/Fieldtexts.h. A NULL input never raises: the text is
// empty, or as said.

#include <cstdint>
#include <string>

#include "archive/Database.h"

namespace Viewer {

// What a RegArchive::*FieldText writer puts into an empty text, for a grid
// cell that starts empty.
template <class Writer, class... Values>
std::string FieldTextOf(Writer&& write, const Values&... values) {
    std::string text;
    write(values..., text);
    return text;
}

// The short channel tag cut to the seven characters of a ChannelName field.
std::string ChannelNameText(std::int32_t chType, std::int32_t chIndex, std::int32_t sType, std::int32_t sIndex);
// The value plus one; tag numbers are stored from 0 and shown from 1.
std::string TagIdFieldText(const Db::TValue& tagId);
// Fixed with exactly prec decimals for prec 0 to 6, else general with 7
// significant digits; a blank and the units follow whenever the units are
// not NULL, also when they are empty.
std::string ReportValueFieldText(const Db::TValue& value, const Db::TValue& prec, const Db::TValue& units);
// "0.#######": at most seven decimals, no trailing zeros.
std::string AxisValueText(double value);

}  // namespace Viewer
