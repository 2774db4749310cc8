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
    MakeLayout();
}

unsigned TMbTimeStampPicture::PartValue(TPart part, const TMbTimeStamp& stamp) noexcept {
    switch (part) {
        case TPart::Day: return stamp.Day;
        case TPart::Month: return stamp.Month;
        case TPart::Year2: return stamp.Year % 100u;
        case TPart::Year: return stamp.Year;
        case TPart::Hours: return stamp.Hours;
        case TPart::Minutes: return stamp.Minutes;
        case TPart::Seconds: return stamp.Seconds;
        case TPart::Tenths: return stamp.Hundredths / 10u;
        case TPart::Millis: return stamp.Hundredths * 10u;
        default: return 0;
    }
}

namespace {

// Every field below 100 and the year below 10 000.
bool StampFitsLayout(const TMbTimeStamp& s) noexcept {
    return std::max({s.Day, s.Month, s.Hours, s.Minutes, s.Seconds, s.Hundredths}) < 100 && s.Year < 10000;
}

}  // namespace

void TMbTimeStampPicture::MakeLayout() {
    // The most digits a part's value has in a stamp that StampFitsLayout.
    const auto widest = [](TPart part) -> unsigned {
        return part == TPart::Year ? 4 : part == TPart::Tenths ? 1 : part == TPart::Millis ? 3 : 2;
    };
    std::string layout;
    std::vector<TSlot> slots;
    for (const TStep& step : FSteps) {
        if (step.Part == TPart::Text) {
            layout += FTexts[step.Text];
        } else if (step.Part == TPart::MonthName || step.Part == TPart::DayName || step.Digits < widest(step.Part)) {
            return;  // its width varies
        } else {
            slots.push_back({step.Part, static_cast<std::uint8_t>(layout.size()), step.Digits});
            layout.append(step.Digits, '0');
        }
        if (layout.size() > 255) return;
    }
    FLayout = std::move(layout);
    FSlots = std::move(slots);
    FFixed = true;
}

void TMbTimeStampPicture::AppendTo(std::string& out, const TMbTimeStamp& stamp) const {
    if (FFixed && StampFitsLayout(stamp)) {
        const std::size_t at = out.size();
        out += FLayout;
        char* const text = out.data() + at;
        // A slot is as wide as its part's widest value in a stamp that fits,
        // so its digits fill it exactly.
        for (const TSlot& slot : FSlots) rtl::PutDecimal(text + slot.Offset, PartValue(slot.Part, stamp), slot.Width);
        return;
    }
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
            case TPart::Day:
            case TPart::Month:
            case TPart::Year2:
            case TPart::Year:
            case TPart::Hours:
            case TPart::Minutes:
            case TPart::Seconds:
            case TPart::Tenths:
            case TPart::Millis: number(PartValue(step.Part, stamp), step.Digits); break;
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
