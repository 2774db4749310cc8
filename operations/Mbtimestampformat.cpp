#include "operations/Mbtimestampformat.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "platform/FormatSettings.h"
#include "platform/Numbers.h"

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool IsAsciiLetter(char c) {
    const char l = LowerAscii(c);
    return l >= 'a' && l <= 'z';
}

}  // namespace

// Reads a picture into steps: letters into fields, the rest into text.
class TMbTimeStampPicture::TReader {
public:
    TReader(TMbTimeStampPicture& picture, const rtl::TFormatSettings& settings)
        : FPicture(picture), FSettings(settings) {}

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
                    Text(Take(FSettings.DateSeparator));
                else if (c == ':')
                    Text(Take(FSettings.TimeSeparator));
                else if (c == ',')
                    Text(Take(FSettings.DecimalSeparator));
                else
                    Text(c);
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
                Text(run);
                // Other letters are plain text; a picture letter of a length
                // that means nothing is a fault of the picture.
                if (!regional && std::string_view("cdmyhnstxz").find(letter) != std::string_view::npos)
                    FPicture.FFaulty = true;
            }
        }
    }

private:
    // A setting read, kept so that a cached picture can tell it changed.
    char Take(const char& setting) {
        FPicture.FTakenChars.push_back({&setting, setting});
        return setting;
    }
    const std::string& Take(const std::string& setting) {
        FPicture.FTaken.push_back({&setting, setting});
        return setting;
    }

    void Text(std::string_view text) {
        if (text.empty()) return;
        auto& steps = FPicture.FSteps;
        if (steps.empty() || steps.back().Part != TPart::Text) {
            steps.push_back({TPart::Text, 0, static_cast<std::uint32_t>(FPicture.FTexts.size())});
            FPicture.FTexts.emplace_back();
        }
        FPicture.FTexts[steps.back().Text].append(text);
    }
    void Text(char c) { Text(std::string_view(&c, 1)); }

    void Number(TPart part, std::size_t minDigits) {
        FPicture.FSteps.push_back({part, static_cast<std::uint8_t>(minDigits), 0});
    }

    template <std::size_t N>
    void Names(TPart part, const std::string (&names)[N]) {
        FPicture.FSteps.push_back({part, 0, static_cast<std::uint32_t>(FPicture.FTexts.size())});
        for (const std::string& name : names) FPicture.FTexts.push_back(Take(name));
    }

    // Copies quoted text starting at the quote at `at`; returns the index
    // after the closing quote, or the end for an unterminated quote.
    std::size_t Quoted(std::string_view picture, std::size_t at, bool regional) {
        const char quote = picture[at];
        std::size_t i = at + 1;
        while (i < picture.size()) {
            if (picture[i] == quote) {
                if (i + 1 < picture.size() && picture[i + 1] == quote) {
                    Text(quote);
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            Text(picture[i++]);
        }
        if (!regional) FPicture.FFaulty = true;
        return i;
    }

    void Picture(const std::string& picture) { Append(Take(picture), true); }

    // Takes the field of a run; false when the run has no meaning and is
    // to be copied as written.
    bool Field(char letter, std::size_t n, bool regional) {
        // Inside a regional picture the inserting letters stand for themselves.
        const bool inserts = letter == 'c' || letter == 't' || (letter == 'd' && n >= 5);
        if (inserts && regional) return false;
        switch (letter) {
            case 'c':
                if (n != 1) return false;
                Picture(FSettings.ShortDateFormat);
                Text(' ');
                Picture(FSettings.LongTimeFormat);
                return true;
            case 'd':
                switch (n) {
                    case 1:
                    case 2: Number(TPart::Day, n); return true;
                    case 3: Names(TPart::DayName, FSettings.ShortDayNames); return true;
                    case 4: Names(TPart::DayName, FSettings.LongDayNames); return true;
                    case 5: Picture(FSettings.ShortDateFormat); return true;
                    case 6: Picture(FSettings.LongDateFormat); return true;
                    default: return false;
                }
            case 'm':
                switch (n) {
                    case 1:
                    case 2: Number(TPart::Month, n); return true;
                    case 3: Names(TPart::MonthName, FSettings.ShortMonthNames); return true;
                    case 4: Names(TPart::MonthName, FSettings.LongMonthNames); return true;
                    default: return false;
                }
            case 'y':
                if (n == 2) {
                    Number(TPart::Year2, 2);
                    return true;
                }
                if (n == 4) {
                    Number(TPart::Year, 4);
                    return true;
                }
                return false;
            case 'h':
            case 'n':
            case 's':
                if (n > 2) return false;
                Number(letter == 'h' ? TPart::Hours : letter == 'n' ? TPart::Minutes : TPart::Seconds, n);
                return true;
            case 't':
                if (n > 2) return false;
                Picture(n == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat);
                return true;
            case 'x':
                if (n != 1) return false;
                Number(TPart::Tenths, 1);
                return true;
            case 'z':
                if (n != 1 && n != 3) return false;
                Number(TPart::Millis, n);
                return true;
            default: return false;
        }
    }

    TMbTimeStampPicture& FPicture;
    const rtl::TFormatSettings& FSettings;
};

TMbTimeStampPicture::TMbTimeStampPicture(std::string_view format) {
    TReader(*this, rtl::FormatSettings()).Append(format, false);
}

void TMbTimeStampPicture::AppendTo(std::string& out, const TMbTimeStamp& stamp) const {
    // Gathered on the stack and appended once: a row's stamps are many
    // short pieces.
    char buffer[128];
    char* p = buffer;
    char* const end = buffer + sizeof buffer;
    auto text = [&](const std::string& t) {
        if (t.size() > static_cast<std::size_t>(end - p)) {
            out.append(buffer, p);
            p = buffer;
            if (t.size() > sizeof buffer) {
                out += t;
                return;
            }
        }
        // Mostly a separator of one character.
        if (t.size() == 1)
            *p++ = t[0];
        else
            p = std::copy(t.begin(), t.end(), p);
    };
    auto number = [&](unsigned value, unsigned minDigits) {
        if (end - p < 16) {
            out.append(buffer, p);
            p = buffer;
        }
        p = rtl::PutDecimal(p, value, minDigits);
    };
    for (const TStep& step : FSteps) {
        switch (step.Part) {
            case TPart::Text: text(FTexts[step.Text]); break;
            case TPart::Day: number(stamp.Day, step.Digits); break;
            case TPart::Month: number(stamp.Month, step.Digits); break;
            case TPart::Year2: number(stamp.Year % 100u, step.Digits); break;
            case TPart::Year: number(stamp.Year, step.Digits); break;
            case TPart::Hours: number(stamp.Hours, step.Digits); break;
            case TPart::Minutes: number(stamp.Minutes, step.Digits); break;
            case TPart::Seconds: number(stamp.Seconds, step.Digits); break;
            case TPart::Tenths: number(stamp.Hundredths / 10u, step.Digits); break;
            case TPart::Millis: number(stamp.Hundredths * 10u, step.Digits); break;
            case TPart::MonthName:
                // An invalid month writes no name rather than read past the list.
                if (stamp.Month >= 1 && stamp.Month <= 12) text(FTexts[step.Text + stamp.Month - 1u]);
                break;
            case TPart::DayName: {
                // Monday-first weekday into the Sunday-first list.
                const int weekday = ((MbTimeStampWeekday(stamp) % 7) + 7) % 7;
                text(FTexts[step.Text + static_cast<unsigned>((weekday + 1) % 7)]);
                break;
            }
        }
    }
    out.append(buffer, p);
}

std::string TMbTimeStampPicture::Format(const TMbTimeStamp& stamp) const {
    std::string text;
    AppendTo(text, stamp);
    return text;
}

bool TMbTimeStampPicture::Current() const {
    for (const TTakenChar& t : FTakenChars)
        if (*t.Setting != t.Value) return false;
    for (const TTaken& t : FTaken)
        if (*t.Setting != t.Value) return false;
    return true;
}

namespace {

// The picture of a format, read once per thread while the settings it took
// hold: a table or an export writes thousands of stamps in one or two
// formats, and reading the picture cost more than writing the stamp.
const TMbTimeStampPicture& CachedPicture(std::string_view format) {
    struct TEntry {
        std::string Format;
        std::optional<TMbTimeStampPicture> Picture;
    };
    constexpr std::size_t kEntries = 8;
    thread_local std::array<TEntry, kEntries> entries;
    thread_local std::size_t next = 0;
    for (TEntry& e : entries)
        if (e.Picture && e.Format == format) {
            if (!e.Picture->Current()) e.Picture.emplace(format);
            return *e.Picture;
        }
    TEntry& e = entries[next];
    next = (next + 1) % kEntries;
    e.Format.assign(format);
    e.Picture.emplace(format);
    return *e.Picture;
}

}  // namespace

std::string FormatMbTimeStamp(std::string_view format, const TMbTimeStamp& stamp) {
    // The text grows as needed: a long picture is never cut.
    return CachedPicture(format).Format(stamp);
}

void AppendMbTimeStamp(std::string& out, std::string_view format, const TMbTimeStamp& stamp) {
    CachedPicture(format).AppendTo(out, stamp);
}

std::optional<std::string> TryFormatMbTimeStamp(std::string_view format, const TMbTimeStamp& stamp) {
    const TMbTimeStampPicture& picture = CachedPicture(format);
    if (picture.Faulty()) return std::nullopt;
    return picture.Format(stamp);
}
