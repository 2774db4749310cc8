#include "opc/configurator/model/Cronunit.h"

#include <string>

#include "platform/Text.h"

namespace Cron {

const TCronName CronDayNames[] = {{1000, 1}, {1001, 2}, {1002, 3}, {1003, 4}, {1004, 5}, {1005, 6}, {1006, 7}, {0, 0}};
const TCronName CronMonthNames[] = {{1010, 1}, {1011, 2}, {1012, 3},  {1013, 4},  {1014, 5},  {1015, 6}, {1016, 7},
                                    {1017, 8}, {1018, 9}, {1019, 10}, {1020, 11}, {1021, 12}, {0, 0}};

namespace {

const TCronFieldBounds FieldBounds[] = {
    {0, 59, nullptr}, {0, 23, nullptr}, {1, 31, nullptr}, {1, 12, CronMonthNames}, {1, 7, CronDayNames},
};

// The code point at pos without moving; U+0000 at the end of the text, so
// the end reads as a terminator.
char32_t Peek(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    bool valid;
    return rtl::NextCodePoint(text, pos, valid);
}

void Advance(std::string_view text, std::size_t& pos) {
    bool valid;
    rtl::NextCodePoint(text, pos, valid);
}

bool IsTerminator(char32_t c) { return c <= 0x20; }
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
// Invalid bytes read as U+FFFD and so belong to a name, which then matches nothing.
bool IsNameChar(char32_t c) { return c > 0x39; }

void SkipSpaces(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
}

bool ReadValue(std::string_view text, std::size_t& pos, std::int32_t lowest, std::int32_t highest,
               const TCronName* names, std::int32_t& value) {
    const char32_t c = Peek(text, pos);
    if (IsDigit(c)) return ReadCronNumber(text, pos, lowest, highest, value);
    if (IsNameChar(c)) return LookupCronName(text, pos, names, value);
    return false;
}

}  // namespace

const TCronFieldBounds& CronFieldBounds(TCronField field) { return FieldBounds[field]; }

bool ReadCronNumber(std::string_view text, std::size_t& pos, std::int32_t lowest, std::int32_t highest,
                    std::int32_t& value) {
    if (pos >= text.size() || !IsDigit(static_cast<unsigned char>(text[pos]))) return false;
    // The whole run counts, however long: saturate instead of wrapping.
    std::int64_t v = 0;
    while (pos < text.size() && IsDigit(static_cast<unsigned char>(text[pos]))) {
        if (v <= INT32_MAX) v = v * 10 + (text[pos] - '0');
        ++pos;
    }
    if (v < lowest || v > highest) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

bool LookupCronName(std::string_view text, std::size_t& pos, const TCronName* names, std::int32_t& value) {
    const std::size_t start = pos;
    std::size_t end = pos;
    while (end < text.size() && IsNameChar(Peek(text, end))) Advance(text, end);
    if (end == start || names == nullptr) return false;
    const std::string_view run = text.substr(start, end - start);
    for (const TCronName* n = names; n->id != 0; ++n) {
        if (rtl::AnsiSameText(run, rtl::LoadStr(n->id))) {
            value = n->value;
            pos = end;
            return true;
        }
    }
    return false;
}

bool ParseCronField(std::string_view text, std::size_t& pos, std::int32_t lowest, std::int32_t highest,
                    const TCronName* names, std::vector<TCronRangeItem>& items) {
    SkipSpaces(text, pos);
    if (Peek(text, pos) == '*') {
        // Whatever follows the star is not examined: "*5" reads as "*".
        ++pos;
        items.push_back({true, 0, 0});
        SkipSpaces(text, pos);
        return true;
    }
    if (IsTerminator(Peek(text, pos))) return false;
    for (;;) {
        std::int32_t from;
        if (!ReadValue(text, pos, lowest, highest, names, from)) return false;
        std::int32_t to = from;
        if (Peek(text, pos) == '-') {
            ++pos;
            if (!ReadValue(text, pos, lowest, highest, names, to)) return false;
        }
        items.push_back({false, from, to});
        const char32_t next = Peek(text, pos);
        if (IsTerminator(next)) {
            SkipSpaces(text, pos);
            return true;
        }
        if (next != ',') return false;
        ++pos;
    }
}

bool ParseCronText(TCronField field, std::string_view text, std::vector<TCronRangeItem>& items) {
    const TCronFieldBounds& bounds = CronFieldBounds(field);
    std::size_t pos = 0;
    return ParseCronField(text, pos, bounds.lowest, bounds.highest, bounds.names, items);
}

namespace {

bool Check(TCronField field, std::string_view text) {
    std::vector<TCronRangeItem> items;
    return ParseCronText(field, text, items);
}

}  // namespace

bool CheckCronMinute(std::string_view text) { return Check(cfMinute, text); }
bool CheckCronHour(std::string_view text) { return Check(cfHour, text); }
bool CheckCronDayOfMonth(std::string_view text) { return Check(cfDayOfMonth, text); }
bool CheckCronMonth(std::string_view text) { return Check(cfMonth, text); }
bool CheckCronDayOfWeek(std::string_view text) { return Check(cfDayOfWeek, text); }

}  // namespace Cron
