#include "loader/Cmdlineparser.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/FormatSettings.h"
#include "platform/Numbers.h"

namespace {

bool IsBlank(char c) noexcept {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

// Cursor over the text of a date-time switch.
struct TScanner {
    std::string_view Text;
    std::size_t Pos = 0;

    bool AtEnd() const noexcept { return Pos >= Text.size(); }
    void SkipBlanks() noexcept {
        while (!AtEnd() && Text[Pos] == ' ') ++Pos;
    }
    bool Take(char c) noexcept {
        if (AtEnd() || Text[Pos] != c) return false;
        ++Pos;
        return true;
    }
    // Up to maxDigits decimal digits; digits tells how many were read.
    bool Number(int& value, int& digits, int maxDigits = 4) noexcept {
        value = 0;
        digits = 0;
        while (!AtEnd() && digits < maxDigits &&
               std::isdigit(static_cast<unsigned char>(Text[Pos]))) {
            value = value * 10 + (Text[Pos] - '0');
            ++Pos;
            ++digits;
        }
        return digits > 0;
    }
};

// Order of day, month and year in the short date picture: the positions
// of the first d, m and y.
std::array<char, 3> DateOrder(const std::string& picture) {
    std::array<std::pair<std::size_t, char>, 3> fields{{{std::string::npos, 'd'},
                                                         {std::string::npos, 'm'},
                                                         {std::string::npos, 'y'}}};
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(picture[i])));
        for (auto& f : fields)
            if (f.second == c && f.first == std::string::npos) f.first = i;
    }
    if (std::any_of(fields.begin(), fields.end(),
                    [](const auto& f) { return f.first == std::string::npos; }))
        return {'d', 'm', 'y'};
    std::sort(fields.begin(), fields.end());
    return {fields[0].second, fields[1].second, fields[2].second};
}

bool TryTextToDateTime(std::string_view text, rtl::TDateTime& result) {
    const rtl::TFormatSettings& settings = rtl::FormatSettings();
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    TScanner s{text};

    int day = 0, month = 0, year = 0, yearDigits = 0;
    const std::array<char, 3> order = DateOrder(settings.ShortDateFormat);
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && !s.Take(settings.DateSeparator)) return false;
        int value = 0, digits = 0;
        if (!s.Number(value, digits)) return false;
        switch (order[i]) {
            case 'd': day = value; break;
            case 'm': month = value; break;
            default:
                year = value;
                yearDigits = digits;
                break;
        }
    }
    if (yearDigits <= 2) {
        int thisYear = 0, m = 0, d = 0;
        rtl::DecodeDate(rtl::Date(), thisYear, m, d);
        year += thisYear / 100 * 100;
    }

    int hour = 0, minute = 0, second = 0, msec = 0;
    if (!s.AtEnd()) {
        const std::size_t before = s.Pos;
        s.SkipBlanks();
        if (s.Pos == before) return false;
        int digits = 0;
        if (!s.Number(hour, digits, 2) || !s.Take(settings.TimeSeparator) ||
            !s.Number(minute, digits, 2))
            return false;
        if (s.Take(settings.TimeSeparator)) {
            if (!s.Number(second, digits, 2)) return false;
            if (s.Take(settings.DecimalSeparator) || s.Take('.')) {
                if (!s.Number(msec, digits, 3)) return false;
                for (; digits < 3; ++digits) msec *= 10;  // ".5" is 500 ms
            }
        }
        if (!s.AtEnd()) return false;
    }
    return rtl::TryEncodeDateTime(year, month, day, hour, minute, second, msec, result);
}

}  // namespace

// ---- TCmdLineParameter ----

void TCmdLineParameter::RaiseValueError() const {
    throw ECmdLineParserSwitchValueError(Name, Value);
}

int TCmdLineParameter::AsIndex(std::initializer_list<std::string_view> values) const {
    if (!Present) throw ECmdLineParserSwitchError(Name);
    int index = 0;
    for (std::string_view v : values) {
        if (v == Value) return index;
        ++index;
    }
    RaiseValueError();
}

int TCmdLineParameter::AsIndexDef(std::initializer_list<std::string_view> values,
                                  int defaultIndex) const {
    if (!Present) return defaultIndex;
    return AsIndex(values);
}

std::int32_t TCmdLineParameter::AsInteger(std::int32_t minimum, std::int32_t maximum,
                                          std::int32_t defaultValue) const {
    if (!Present) return defaultValue;
    std::int32_t v = 0;
    if (!rtl::TryStrToInt(Value, v) || v < minimum || v > maximum) RaiseValueError();
    return v;
}

double TCmdLineParameter::AsFloat(double minimum, double maximum, double defaultValue) const {
    if (!Present) return defaultValue;
    double v = 0;
    // Written so that a NaN fails the range test too.
    if (!rtl::TryStrToFloat(Value, v, rtl::FormatSettings()) || !(v >= minimum && v <= maximum))
        RaiseValueError();
    return v;
}

rtl::TDateTime TCmdLineParameter::AsDateTime() const {
    if (!Present) throw ECmdLineParserSwitchError(Name);
    rtl::TDateTime v = 0;
    if (!TryTextToDateTime(Value, v)) RaiseValueError();
    return v;
}

// ---- Splitting ----

std::string GetNextParam(std::string_view text, std::size_t& pos) {
    std::size_t i = pos;
    for (;;) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i + 1 < text.size() && text[i] == '"' && text[i + 1] == '"') {
            i += 2;
            continue;
        }
        break;
    }
    std::string param;
    // Bytes of multi-byte UTF-8 characters are all above 32, so a leading
    // non-ASCII letter is never taken for a blank.
    while (i < text.size() && static_cast<unsigned char>(text[i]) > 32) {
        if (text[i] == '"') {
            ++i;
            while (i < text.size() && text[i] != '"') param += text[i++];
            if (i < text.size()) ++i;
        } else {
            param += text[i++];
        }
    }
    pos = i;
    return param;
}

// ---- TCmdLineParser ----

void TCmdLineParser::Add(const std::string& parameter) {
    const bool markedSwitch = parameter.size() >= 2 && (parameter[0] == '-' || parameter[0] == '/');
    if (markedSwitch) {
        std::string_view rest(parameter);
        rest.remove_prefix(1);
        const std::size_t eq = rest.find('=');
        const std::string_view name = rest.substr(0, eq);
        // "/dev/ttyS0" or "/home/user/archive" is a path, not a switch: no
        // switch name holds a "/".
        const bool known = name.empty() || FKnown.empty() || FKnown.count(name) > 0;
        const bool isPath = parameter[0] == '/' && (name.find('/') != std::string_view::npos || !known);
        if (!isPath) {
            if (name.empty()) throw ECmdLineParserException("Parameter name not specified");
            if (!known) {
                FUnknown.push_back(parameter);
                return;
            }
            TCmdLineParameter p;
            p.Present = true;
            p.Name = std::string(name);
            if (eq != std::string_view::npos) p.Value = std::string(rest.substr(eq + 1));
            FSwitches.try_emplace(p.Name, std::move(p));  // the first occurrence wins
            return;
        }
    }
    FPositional.push_back(parameter);
}

void TCmdLineParser::Parse(std::string_view commandLine) {
    // A NUL ends the text, as it ends a C command line.
    commandLine = commandLine.substr(0, commandLine.find('\0'));
    std::size_t pos = 0;
    GetNextParam(commandLine, pos);  // the program path
    for (;;) {
        const std::string param = GetNextParam(commandLine, pos);
        if (param.empty()) break;
        Add(param);
    }
}

void TCmdLineParser::Parse(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        // An empty argument is what "" gives, which the text form skips.
        if (argv[i] == nullptr || argv[i][0] == '\0') continue;
        Add(argv[i]);
    }
}

void TCmdLineParser::SetKnownSwitches(std::initializer_list<std::string_view> names) {
    FKnown.clear();
    for (std::string_view n : names) FKnown.emplace(n);
}

TCmdLineParameter TCmdLineParser::GetParameter(std::string_view name) const {
    if (auto it = FSwitches.find(name); it != FSwitches.end()) return it->second;
    TCmdLineParameter absent;
    absent.Name = std::string(name);
    return absent;
}
