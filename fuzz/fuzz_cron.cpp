// The schedule field parser: the first byte picks the field, the rest is
// the text. Whatever it reads stays within the field, the cursor stops at
// a terminator (or behind a star), and the field's check agrees with the
// parse.

#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "opc/configurator/model/Cronunit.h"

using fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const auto field = static_cast<Cron::TCronField>(in.Byte() % 5);
    const std::string text = in.Text(in.Size());
    const Cron::TCronFieldBounds& bounds = Cron::CronFieldBounds(field);

    std::vector<Cron::TCronRangeItem> items;
    std::size_t pos = 0;
    const bool ok = Cron::ParseCronField(text, pos, bounds.lowest, bounds.highest, bounds.names, items);
    Require(pos <= text.size(), "the cursor left the text");
    bool (*const checks[])(std::string_view) = {Cron::CheckCronMinute, Cron::CheckCronHour, Cron::CheckCronDayOfMonth,
                                                Cron::CheckCronMonth, Cron::CheckCronDayOfWeek};
    Require(checks[field](text) == ok, "the field check and the parse disagree");
    if (!ok) return 0;
    Require(!items.empty(), "a field read without items");
    for (const auto& item : items) {
        if (item.any) {
            Require(item.from == 0 && item.to == 0, "a star with values");
            continue;
        }
        for (const std::int32_t v : {item.from, item.to})
            Require(v >= bounds.lowest && v <= bounds.highest, "a value outside the field");
    }
    // Nothing behind a star is examined; any other field ends at a
    // terminator, and the cursor stands behind the blanks that follow it.
    std::size_t end = pos;
    while (end > 0 && text[end - 1] == ' ') --end;
    Require(items.back().any || end == text.size() || static_cast<unsigned char>(text[end]) <= 0x20,
            "a field that does not end at a terminator");
    Require(pos == text.size() || text[pos] != ' ', "blanks left behind a field");
    return 0;
}
