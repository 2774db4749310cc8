#include "opc/configurator/model/Quandreloapply.h"

#include "opc/configurator/model/Cronunit.h"

std::string StripBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (static_cast<unsigned char>(c) > 0x20) out += c;
    return out;
}

bool IsIntegerText(std::string_view text) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return false;
    if (text[i] == '+' || text[i] == '-') ++i;
    const std::size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    // Ten digits at most keep the value inside a 32-bit integer's reach.
    return i > digits && i - digits <= 10 && i == text.size();
}

int CheckSchedule(const std::array<std::string, 5>& typed, std::array<std::string, 5>& stripped) {
    if (!IsIntegerText(typed[0])) return 0;
    if (!IsIntegerText(typed[1])) return 1;
    using Check = bool (*)(std::string_view);
    static constexpr Check checks[5] = {Cron::CheckCronMinute, Cron::CheckCronHour, Cron::CheckCronDayOfMonth,
                                        Cron::CheckCronMonth, Cron::CheckCronDayOfWeek};
    std::array<std::string, 5> out;
    for (int i = 0; i < 5; ++i) {
        out[static_cast<std::size_t>(i)] = StripBlanks(typed[static_cast<std::size_t>(i)]);
        if (!checks[i](out[static_cast<std::size_t>(i)])) return i;
    }
    stripped = std::move(out);
    return -1;
}
