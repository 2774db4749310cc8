#pragma once
// The process-wide format settings: separators, date and time pictures and
// the month and day names that Format, the number conversions and
// FormatDateTime read. Defaults are the Russian conventions of our users.

#include <string>

namespace rtl {

struct TFormatSettings {
    char DecimalSeparator = ',';
    // A UTF-8 text: the Russian default is U+00A0 (no-break space), which
    // does not fit a char.
    std::string ThousandSeparator = "\u00A0";
    char DateSeparator = '.';
    char TimeSeparator = ':';
    // Pictures in FormatDateTime letters (m after h or hh means minutes).
    std::string ShortDateFormat = "dd.MM.yyyy";
    std::string LongDateFormat = "d MMMM yyyy 'г.'";
    std::string ShortTimeFormat = "H:mm";
    std::string LongTimeFormat = "H:mm:ss";
    // Empty on Russian systems; FormatDateTime's "ampm" writes them.
    std::string TimeAMString;
    std::string TimePMString;
    // What FormatDateTime's g and gg write.
    std::string EraName = "н.э.";
    // Format's %m: CurrencyFormat 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $";
    // NegCurrFormat 0..15 as the library numbers them (8 is "-1 $").
    std::string CurrencyString = "р.";
    int CurrencyFormat = 3;
    int NegCurrFormat = 8;
    int CurrencyDecimals = 2;
    // ShortMonthNames and LongMonthNames: [0] is January. Long month names
    // are in the genitive, as a date ("5 марта 2024 г.") reads them.
    std::string ShortMonthNames[12];
    std::string LongMonthNames[12];
    // [0] is Sunday.
    std::string ShortDayNames[7];
    std::string LongDayNames[7];

    // The Russian defaults.
    TFormatSettings();
};

// The settings in use; callers may change them (not thread-safe while
// another thread formats).
TFormatSettings& FormatSettings();

// Replaces the process-wide settings for its lifetime (tests).
class ScopedFormatSettings {
public:
    ScopedFormatSettings();  // keeps the current settings to modify
    explicit ScopedFormatSettings(const TFormatSettings& replacement);
    ScopedFormatSettings(const ScopedFormatSettings&) = delete;
    ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;
    ~ScopedFormatSettings();

    TFormatSettings& Settings() { return FormatSettings(); }

private:
    TFormatSettings FSaved;
};

}  // namespace rtl
