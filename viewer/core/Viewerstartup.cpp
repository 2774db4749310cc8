/*
 * Turns start-up text into checked values and back. The command line is split first, and its
 * time-out stays raw text so that ParseReplyTimeout can judge it separately and
 * InvalidTimeoutMessage can quote it as typed. Numbers go through one strict parser, shared by the
 * time-out and the report periods. Nothing here keeps state between calls.
 */
#include "viewer/core/Viewerstartup.h"

#include <algorithm>
#include <charconv>

#include "model/Registratorinfo.h"
#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace Viewer {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Folds only A to Z; other bytes, such as those of Cyrillic letters, must match
               // exactly.
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

bool IsTimeoutSwitch(std::string_view arg) {
    return arg.size() >= 3 && arg[0] == '-' && EqualsNoCase(arg.substr(1, 2), "to");
}

std::optional<std::int32_t> ParseDecimal(std::string_view text) {
    std::int32_t v = 0;
    const char* end = text.data() + text.size();
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [p, ec] = std::from_chars(text.data(), end, v);
    // The whole text must be one number: "30s", a lone "+", an empty text and a value beyond 32
    // bits all give nothing.
    if (text.empty() || ec != std::errc{} || p != end) return std::nullopt;
    return v;
}

}  // namespace

TViewerCommandLine ParseViewerCommandLine(const std::vector<std::string>& args) {
    TViewerCommandLine r;
    for (const auto& a : args)
        if (a.size() >= 1 && EqualsNoCase(std::string_view(a).substr(1), "reg")) r.Register = true;
    for (const auto& a : args) {
        if (!IsTimeoutSwitch(a)) continue;
        std::string_view value = std::string_view(a).substr(3);
        // "-to:30" and "-to30" both leave "30", while a bare "-to" leaves an empty value with
        // HasTimeout set.
        if (!value.empty() && value.front() == ':') value.remove_prefix(1);
        r.HasTimeout = true;
        r.TimeoutValue = value;
        break;
    }
    if (!args.empty() && !args.back().empty() && args.back().front() != '-') r.File = args.back();
    return r;
}

std::optional<std::int32_t> ParseReplyTimeout(const std::string& value) {
    auto v = ParseDecimal(value);
    if (!v || *v < 1 || *v > 599) return std::nullopt;
    return v;
}

std::string InvalidTimeoutMessage(const std::string& value) {
    return rtl::Format("Некорректное значение параметра командной строки \"to\":\n\"%s\"", value);
}

TTTLReportPeriods DecodeTTLReportPeriods(const std::string& text) {
    TTTLReportPeriods set = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        std::string_view pair = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        std::string name = rtl::Trim(pair.substr(0, eq));
        auto value = ParseDecimal(rtl::Trim(pair.substr(eq + 1)));
        // Bits are only added, so "1=1,2=0,3=1" gives 0b1010, and a later "1=0" would not clear an
        // earlier "1=1".
        if (name.size() == 1 && name[0] >= '1' && name[0] <= '3' && value && *value != 0)
            set |= static_cast<TTTLReportPeriods>(1u << (name[0] - '0'));
    }
    return set;
}

std::string EncodeTTLReportPeriods(TTTLReportPeriods set) {
    std::string r;
    // Writes all three periods, the absent ones as 0, so decoding the result gives the same set.
    for (int period = 1; period <= 3; ++period) {
        if (!r.empty()) r += ',';
        r += rtl::Format("%d=%d", period, HasPeriod(set, period) ? 1 : 0);
    }
    return r;
}

// The inner max keeps the upper bound from falling below -1, which std::clamp requires; with count
// 0 the result is -1.
int ClampEncodingIndex(int index, int count) { return std::clamp(index, -1, std::max(count - 1, -1)); }

std::vector<std::string> ScaleBoxTexts() {
    std::vector<std::string> r;
    // Step 50 is 5 seconds per pixel, so 60 pixels make 300000 ms.
    for (int step : ScaleSteps) r.push_back(MsToDurationText(step * 0.1 * 60 * 1000));
    return r;
}

}  // namespace Viewer
