#pragma once
// The loader's command line: switches ("-name" or "/name", optionally
// "=value") and positional parameters, with typed look-ups that refuse bad
// values through the exceptions below.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Exception.h"

class ECmdLineParserException : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// A switch whose value is required was not given.
class ECmdLineParserSwitchError : public ECmdLineParserException {
public:
    explicit ECmdLineParserSwitchError(std::string name)
        : ECmdLineParserException(std::string()), FName(std::move(name)) {}
    const std::string& SwitchName() const noexcept { return FName; }

private:
    std::string FName;
};

// A switch value outside its list or range, or not convertible; the value
// is kept as written.
class ECmdLineParserSwitchValueError : public ECmdLineParserSwitchError {
public:
    ECmdLineParserSwitchValueError(std::string name, std::string value)
        : ECmdLineParserSwitchError(std::move(name)), FValue(std::move(value)) {}
    const std::string& SwitchValue() const noexcept { return FValue; }

private:
    std::string FValue;
};

struct TCmdLineParameter {
    bool Present = false;
    std::string Name;   // without the leading "-" or "/"
    std::string Value;  // after the first "="; empty without one

    // Index of the first entry equal to the value (exact, case-sensitive).
    int AsIndex(std::initializer_list<std::string_view> values) const;
    int AsIndexDef(std::initializer_list<std::string_view> values, int defaultIndex) const;
    // Bounds are inclusive; an absent switch gives the default.
    std::int32_t AsInteger(std::int32_t minimum, std::int32_t maximum,
                           std::int32_t defaultValue) const;
    double AsFloat(double minimum, double maximum, double defaultValue) const;
    // A date in the settings' short date format, optionally followed by a
    // time h:nn[:ss[.zzz]]; the switch must be present.
    rtl::TDateTime AsDateTime() const;

private:
    [[noreturn]] void RaiseValueError() const;
};

// One parameter of a command-line text from pos on; pos ends after it.
// Blanks and control characters separate parameters; double quotes may
// stand anywhere in one and are dropped, keeping the blanks they enclose.
std::string GetNextParam(std::string_view text, std::size_t& pos);

class TCmdLineParser {
public:
    // A whole command line, the program path first.
    void Parse(std::string_view commandLine);
    // An argument vector that the shell has already split and unquoted,
    // the program path first.
    void Parse(int argc, const char* const* argv);

    // A copy of the stored switch, or one with Present false and the
    // asked name.
    TCmdLineParameter GetParameter(std::string_view name) const;

    const std::vector<std::string>& Positional() const noexcept { return FPositional; }

    // The names the program reads; set before Parse. With such a list a
    // "/" parameter whose name is not on it is a path ("/srv"), and a "-"
    // parameter whose name is not on it is kept, as written, in Unknown().
    void SetKnownSwitches(std::initializer_list<std::string_view> names);
    const std::vector<std::string>& Unknown() const noexcept { return FUnknown; }

private:
    void Add(const std::string& parameter);

    std::vector<std::string> FPositional;
    std::vector<std::string> FUnknown;
    std::set<std::string, std::less<>> FKnown;
    // Names compare byte by byte, so letter case matters.
    std::map<std::string, TCmdLineParameter, std::less<>> FSwitches;
};
