#pragma once
// The display texts of the archive queries' fields, each from the row's
// own values. A NULL input never raises: the text is empty, or as said.

#include <cstdint>
#include <string>

#include "archive/Database.h"

namespace Viewer {

// The device name when it is not NULL or empty; else "№<serial> <model>"
// when the serial is not NULL; else "".
std::string DeviceNameFieldText(const Db::TValue& name, const Db::TValue& serial, const Db::TValue& model);
// The short channel tag; "" when the kind or the number is NULL.
std::string ChannelFieldText(const Db::TValue& chType, const Db::TValue& chIndex, const Db::TValue& sType,
                             const Db::TValue& sIndex);
// The short channel tag cut to the seven characters of a ChannelName field.
std::string ChannelNameText(std::int32_t chType, std::int32_t chIndex, std::int32_t sType, std::int32_t sIndex);
// Archive times shown in summer time when it applies; "" for NULL or 0.
std::string EventTimeFieldText(const Db::TValue& time);  // with tenths
std::string TapeTimeFieldText(const Db::TValue& time);   // to the second
std::string LabelTimeFieldText(const Db::TValue& time);  // to the second
// The event type name of 0 to 19, else "?".
std::string EventTypeFieldText(const Db::TValue& type);
// The event source: a channel tag, "Расписание №n", "Регистратор" or "?".
std::string EventSourceFieldText(const Db::TValue& srcType, const Db::TValue& srcChannel, const Db::TValue& aiType);
// The event value with the record's decimals, special states as texts.
std::string EventValueFieldText(const Db::TValue& value, const Db::TValue& prec);
// "<нет>", "Инфо", "Предупреждение", "Ошибка"; "" for other values.
std::string LabelTypeFieldText(const Db::TValue& type);
// "<нет>", "час", "сутки", "месяц", "неделя", else the number.
std::string ReportPeriodFieldText(const Db::TValue& period);
// The packed minute time as the period shows it; "" when either is NULL
// or the period is above 3.
std::string ReportTimeFieldText(const Db::TValue& period, const Db::TValue& time);
// Eight upper-case hexadecimal digits.
std::string TapeIdFieldText(const Db::TValue& tapeId);
// The value plus one; tag numbers are stored from 0 and shown from 1.
std::string TagIdFieldText(const Db::TValue& tagId);
// Fixed with exactly prec decimals for prec 0 to 6, else general with 7
// significant digits; a blank and the units follow whenever the units are
// not NULL, also when they are empty.
std::string ReportValueFieldText(const Db::TValue& value, const Db::TValue& prec, const Db::TValue& units);
// "0.#######": at most seven decimals, no trailing zeros.
std::string AxisValueText(double value);

}  // namespace Viewer
