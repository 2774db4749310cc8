#pragma once
// Recorder time stamps written with the date-time picture letters the
// viewer's users choose, plus x for tenths of a second.

#include <optional>
#include <string>
#include <string_view>

#include "base/Mbtimestamp.h"

// Names and separators come from rtl::FormatSettings(). An empty format
// gives an empty text; nothing is raised, not even for an invalid stamp.
// c, ddddd, dddddd, t and tt insert the regional pictures, whose own
// c, ddddd, dddddd, t and tt are copied as written; inside those pictures
// m or mm after h or hh means minutes, as they are written that way.
std::string FormatMbTimeStamp(std::string_view format, const TMbTimeStamp& stamp);

// The same, or nothing when the picture cannot be applied: a run of
// letters that means nothing (copied as written above) or an unterminated
// quote. What the format samples of the viewer's dialogs show.
std::optional<std::string> TryFormatMbTimeStamp(std::string_view format, const TMbTimeStamp& stamp);
