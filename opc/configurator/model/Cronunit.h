#pragma once
// The clock schedule's field parser, shared by the OPC server and its
// configurator: five crontab-style fields (minute, hour, day of month,
// month, day of week), each a list of items "*", "N", "N-M" or a day or
// month name, separated by commas.
//
// Text is UTF-8. A terminator is any code point at or below U+0020 (the end
// of the text, a blank, a tab, a line break, another control character); a
// name is a run of code points above U+0039 ("9"), compared with the name
// table without regard to the case of ASCII and Cyrillic letters, whatever
// the locale: the configurator's check and the server's parse agree.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/StringTable.h"

namespace Cron {

inline const rtl::StringTable CronNameTexts{{
    {1000, "пн"}, {1001, "вт"}, {1002, "ср"}, {1003, "чт"}, {1004, "пт"}, {1005, "сб"}, {1006, "вс"},
    {1010, "янв"}, {1011, "фев"}, {1012, "мар"}, {1013, "апр"}, {1014, "май"}, {1015, "июн"},
    {1016, "июл"}, {1017, "авг"}, {1018, "сен"}, {1019, "окт"}, {1020, "ноя"}, {1021, "дек"},
}};

// One item of a field. An item that is not `any` covers from..to; one
// written "9-3" is kept as written and covers nothing.
struct TCronRangeItem {
    bool any = false;
    std::int32_t from = 0;
    std::int32_t to = 0;

    bool operator==(const TCronRangeItem&) const = default;
};

// A name table: {string id, value} pairs ended by a pair whose id is 0.
struct TCronName {
    std::int32_t id;
    std::int32_t value;
};
// Day 1 is Monday, 7 Sunday.
extern const TCronName CronDayNames[];
extern const TCronName CronMonthNames[];

// The fields in line order, with their bounds and names.
enum TCronField { cfMinute, cfHour, cfDayOfMonth, cfMonth, cfDayOfWeek };
struct TCronFieldBounds {
    std::int32_t lowest;
    std::int32_t highest;
    const TCronName* names;  // null: numbers only
};
const TCronFieldBounds& CronFieldBounds(TCronField field);

// Reads one field from text at pos into items (appended to). True when a
// field was read; pos then stands behind it and the blanks (U+0020) that
// follow. On failure items may hold what was read before the fault and pos
// stands where reading stopped.
bool ParseCronField(std::string_view text, std::size_t& pos, std::int32_t lowest, std::int32_t highest,
                    const TCronName* names, std::vector<TCronRangeItem>& items);
// A run of decimal digits at pos whose value lies in lowest..highest.
bool ReadCronNumber(std::string_view text, std::size_t& pos, std::int32_t lowest, std::int32_t highest,
                    std::int32_t& value);
// A run of name characters at pos that equals a name of the table; the
// value is the table's, not tested against any bounds.
bool LookupCronName(std::string_view text, std::size_t& pos, const TCronName* names, std::int32_t& value);

// ParseCronField with the field's bounds and names from the start of text.
bool ParseCronText(TCronField field, std::string_view text, std::vector<TCronRangeItem>& items);

// Whether the field's text starts with a valid field; text behind the
// blanks that end it is not examined.
bool CheckCronMinute(std::string_view text);
bool CheckCronHour(std::string_view text);
bool CheckCronDayOfMonth(std::string_view text);
bool CheckCronMonth(std::string_view text);
bool CheckCronDayOfWeek(std::string_view text);

}  // namespace Cron
