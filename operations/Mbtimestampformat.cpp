#include "operations/Mbtimestampformat.h"

#include <cstddef>
#include <utility>

#include "platform/FormatSettings.h"

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool IsAsciiLetter(char c) {
    const char l = LowerAscii(c);
    return l >= 'a' && l <= 'z';
}

class TStampWriter {
public:
    TStampWriter(const TMbTimeStamp& stamp, const rtl::TFormatSettings& settings)
        : FStamp(stamp), FSettings(settings) {}

    // `regional` marks a picture taken from the settings: it inserts no
    // further pictures (a picture naming itself would never end) and reads
    // m after h as minutes, the way those pictures are written.
    void Append(std::string_view picture, bool regional) {
        char lastLetter = 0;
        std::size_t i = 0;
        while (i < picture.size()) {
            const char c = picture[i];
            if (c == '"' || c == '\'') {
                i = Quoted(picture, i, regional);
                continue;
            }
            if (!IsAsciiLetter(c)) {
                if (c == '/')
                    FOut += FSettings.DateSeparator;
                else if (c == ':')
                    FOut += FSettings.TimeSeparator;
                else if (c == ',')
                    FOut += FSettings.DecimalSeparator;
                else
                    FOut += c;
                ++i;
                continue;
            }
            const char letter = LowerAscii(c);
            const std::size_t start = i;
            while (i < picture.size() && LowerAscii(picture[i]) == letter) ++i;
            const std::string_view run = picture.substr(start, i - start);
            const bool minutesAfterHour = regional && letter == 'm' && run.size() <= 2 && lastLetter == 'h';
            lastLetter = letter;
            if (!Field(minutesAfterHour ? 'n' : letter, run.size(), regional)) {
                FOut.append(run);
                // Other letters are plain text; a picture letter of a length
                // that means nothing is a fault of the picture.
                if (!regional && std::string_view("cdmyhnstxz").find(letter) != std::string_view::npos)
                    FFaulty = true;
            }
        }
    }

    std::string Take() { return std::move(FOut); }
    // A run of the user's picture that had no meaning, or a quote left open.
    bool Faulty() const noexcept { return FFaulty; }

private:
    // Copies quoted text starting at the quote at `at`; returns the index
    // after the closing quote, or the end for an unterminated quote.
    std::size_t Quoted(std::string_view picture, std::size_t at, bool regional) {
        const char quote = picture[at];
        std::size_t i = at + 1;
        while (i < picture.size()) {
            if (picture[i] == quote) {
                if (i + 1 < picture.size() && picture[i + 1] == quote) {
                    FOut += quote;
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            FOut += picture[i++];
        }
        if (!regional) FFaulty = true;
        return i;
    }

    void Number(unsigned value, std::size_t minDigits) {
        const std::string digits = std::to_string(value);
        if (digits.size() < minDigits) FOut.append(minDigits - digits.size(), '0');
        FOut += digits;
    }

    void MonthName(const std::string (&names)[12]) {
        // An invalid month writes no name rather than read past the list.
        if (FStamp.Month >= 1 && FStamp.Month <= 12) FOut += names[FStamp.Month - 1];
    }

    void DayName(const std::string (&names)[7]) {
        // Monday-first weekday into the Sunday-first list.
        const int weekday = ((MbTimeStampWeekday(FStamp) % 7) + 7) % 7;
        FOut += names[(weekday + 1) % 7];
    }

    void Picture(const std::string& picture) { Append(picture, true); }

    // Writes the field of a run; false when the run has no meaning and is
    // to be copied as written.
    bool Field(char letter, std::size_t n, bool regional) {
        // Inside a regional picture the inserting letters stand for themselves.
        const bool inserts = letter == 'c' || letter == 't' || (letter == 'd' && n >= 5);
        if (inserts && regional) return false;
        switch (letter) {
            case 'c':
                if (n != 1) return false;
                Picture(FSettings.ShortDateFormat);
                FOut += ' ';
                Picture(FSettings.LongTimeFormat);
                return true;
            case 'd':
                switch (n) {
                    case 1:
                    case 2: Number(FStamp.Day, n); return true;
                    case 3: DayName(FSettings.ShortDayNames); return true;
                    case 4: DayName(FSettings.LongDayNames); return true;
                    case 5: Picture(FSettings.ShortDateFormat); return true;
                    case 6: Picture(FSettings.LongDateFormat); return true;
                    default: return false;
                }
            case 'm':
                switch (n) {
                    case 1:
                    case 2: Number(FStamp.Month, n); return true;
                    case 3: MonthName(FSettings.ShortMonthNames); return true;
                    case 4: MonthName(FSettings.LongMonthNames); return true;
                    default: return false;
                }
            case 'y':
                if (n == 2) {
                    Number(FStamp.Year % 100u, 2);
                    return true;
                }
                if (n == 4) {
                    Number(FStamp.Year, 4);
                    return true;
                }
                return false;
            case 'h':
            case 'n':
            case 's': {
                if (n > 2) return false;
                const unsigned value = letter == 'h'   ? FStamp.Hours
                                       : letter == 'n' ? FStamp.Minutes
                                                       : FStamp.Seconds;
                Number(value, n);
                return true;
            }
            case 't':
                if (n > 2) return false;
                Picture(n == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat);
                return true;
            case 'x':
                if (n != 1) return false;
                Number(FStamp.Hundredths / 10u, 1);
                return true;
            case 'z':
                if (n != 1 && n != 3) return false;
                Number(FStamp.Hundredths * 10u, n);
                return true;
            default: return false;
        }
    }

    const TMbTimeStamp& FStamp;
    const rtl::TFormatSettings& FSettings;
    std::string FOut;
    bool FFaulty = false;
};

}  // namespace

std::string FormatMbTimeStamp(std::string_view format, const TMbTimeStamp& stamp) {
    // The text grows as needed: a long picture is never cut.
    TStampWriter writer(stamp, rtl::FormatSettings());
    writer.Append(format, false);
    return writer.Take();
}

std::optional<std::string> TryFormatMbTimeStamp(std::string_view format, const TMbTimeStamp& stamp) {
    TStampWriter writer(stamp, rtl::FormatSettings());
    writer.Append(format, false);
    if (writer.Faulty()) return std::nullopt;
    return writer.Take();
}
