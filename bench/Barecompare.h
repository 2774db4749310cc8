#pragma once
// The comparison page of two configurations as a program of its own would
// write it: the bare side of the comparison benchmark. It walks the same
// records under the same conditions and writes the same rows, headings,
// words and result block straight into the page text, without row objects
// or formatted strings, so that the two pages are the same bytes. The words
// of a value come from the model's and the links' own text routines where
// the page takes them from there; a row is equal by the same rule of the
// stored values. The remote panels, indicators and tag fields, which the
// benchmark's pair has none of, are left out.

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/Htmlutils.h"
#include "model/Regjobs.h"
#include "model/Regvalues.h"

class TRegConfig;
struct TRegTablePoint32;

namespace benchbare {

void BareComparePage(const TRegConfig& config1, const TRegConfig& config2, const std::string& source1,
                     std::string& html, const std::string& source2);

// Where two pages first differ: the line of each, empty when they are the
// same bytes.
std::string FirstDifference(const std::string& a, const std::string& b);

// ---- Plain value texts ----

inline void AppendInt(std::string& s, long long v) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    s.append(digits, static_cast<std::size_t>(end - digits));
}

// A caption of a prefix and a number, in place.
class TNumbered {
public:
    TNumbered(std::string_view prefix, unsigned n) {
        std::memcpy(FText.data(), prefix.data(), prefix.size());
        char* end = std::to_chars(FText.data() + prefix.size(), FText.data() + FText.size(), n).ptr;
        FSize = static_cast<std::size_t>(end - FText.data());
    }
    operator std::string_view() const { return {FText.data(), FSize}; }

private:
    std::array<char, 96> FText;
    std::size_t FSize = 0;
};

// ---- The page writer ----

// Groups are written as they open; the indent strip before a group's
// first child, which spans as many rows as the children fill, goes in when
// the group closes.
class TBarePage {
public:
    explicit TBarePage(std::string& html) : Html(html) {}

    // anchor: empty for none; number >= 0 appends "_<number>".
    void Open(std::string_view caption, std::string_view anchor = {}, int number = -1) {
        bool alternate = false;
        const int level = BeginChild(alternate);
        Html += "<TD class=tdl";
        Html += static_cast<char>('1' + level);
        Html += "h COLSPAN=";
        Html += static_cast<char>('8' - level);
        Html += '>';
        if (anchor.empty()) {
            Html += caption;
        } else {
            Html += "<a name=\"";
            Html += anchor;
            if (number >= 0) {
                Html += '_';
                AppendInt(Html, number);
            }
            Html += "\">";
            Html += caption;
            Html += "</a>";
        }
        Html += "</TD></TR>\n";
        FOpen.push_back({Html.size(), 0, 0, level});
    }

    void Close() {
        const TGroup g = FOpen.back();
        FOpen.pop_back();
        if (g.Children > 0) {
            std::string strip = "<TR><TD class=tdl";
            strip += static_cast<char>('1' + g.Level);
            strip += "v ROWSPAN=";
            AppendInt(strip, g.Rows);
            strip += ">&nbsp;</TD>";
            Html.insert(g.StripAt, strip);
        }
        if (!FOpen.empty()) FOpen.back().Rows += 1 + g.Rows;
    }

    // A row of the value texts in L and R (kept where the side has the
    // value), compared where both sides have it; equal is the stored
    // values' verdict.
    void Row(std::string_view caption, bool left, bool right, bool equal) {
        RowOf(caption, left, right, left && right, equal);
    }

    void RowOf(std::string_view caption, bool left, bool right, bool compared, bool equal) {
        equal = compared && equal;
        bool alternate = false;
        const int level = BeginChild(alternate);
        if (!FOpen.empty()) ++FOpen.back().Rows;
        const char s = alternate ? '2' : '1';
        Html += "<TD class=vname";
        Html += s;
        Html += " COLSPAN=";
        Html += static_cast<char>('5' - level);
        Html += '>';
        Html += caption;
        Html += left ? std::string_view(alternate ? "</TD><TD class=vleft2>" : "</TD><TD class=vleft1>")
                     : std::string_view("</TD><TD class=vna>");
        if (left) Html += L;
        Html += compared && !equal ? std::string_view("</TD><TD class=cmprne>")
                : alternate        ? std::string_view("</TD><TD class=cmpre2>")
                                   : std::string_view("</TD><TD class=cmpre1>");
        Html += !compared ? std::string_view() : equal ? std::string_view("=") : std::string_view("&#8800;");
        Html += right ? std::string_view(alternate ? "</TD><TD class=vright2>" : "</TD><TD class=vright1>")
                      : std::string_view("</TD><TD class=vna>");
        if (right) Html += R;
        Html += "</TD></TR>\n";
        if (!left && right) ++RightOnly;
        if (left && !right) ++LeftOnly;
        if (compared && !equal) ++Diff;
        L.clear();
        R.clear();
    }

    std::string& Html;
    std::string L, R;  // the value texts of the next row
    int Diff = 0, LeftOnly = 0, RightOnly = 0;
    bool ModelsMatch = false;

private:
    struct TGroup {
        std::size_t StripAt;
        int Rows, Children, Level;
    };

    // "<TR>" where the child does not follow its group's strip; the level
    // and the shading of the child.
    int BeginChild(bool& alternate) {
        if (FOpen.empty()) {
            Html += "<TR>";
            return 0;
        }
        TGroup& parent = FOpen.back();
        if (parent.Children > 0) Html += "<TR>";
        alternate = parent.Children % 2 == 1;
        ++parent.Children;
        return parent.Level + 1;
    }

    std::vector<TGroup> FOpen;
};

// A row of one record per side, null where the side lacks it; equal sees
// both records.
template <class T, class Text, class Equal>
void RecordRow(TBarePage& page, std::string_view caption, const T* a, const T* b, Text text, Equal equal) {
    if (a) text(page.L, *a);
    if (b) text(page.R, *b);
    page.Row(caption, a != nullptr, b != nullptr, a && b && equal(*a, *b));
}

// The same for values whose usual text may round them: text(s, record,
// extra) writes more digits as extra grows, and two values that differ but
// read alike are both written with the fewest extra that tells them apart.
template <class T, class Text, class Equal>
void NumberRow(TBarePage& page, std::string_view caption, const T* a, const T* b, Text text, Equal equal) {
    const bool same = a && b && equal(*a, *b);
    if (a) text(page.L, *a, 0);
    if (b) text(page.R, *b, 0);
    for (int extra = 1; a && b && !same && page.L == page.R && extra <= 9; ++extra) {
        page.L.clear();
        page.R.clear();
        text(page.L, *a, extra);
        text(page.R, *b, extra);
    }
    page.Row(caption, a != nullptr, b != nullptr, same);
}

// RecordRow and NumberRow for sides that hold their record (Record()); has
// decides whether the side shows it in this row.
template <class Side, class Has, class Text, class Equal>
void SideRow(TBarePage& page, std::string_view caption, const Side& a, const Side& b, Has has, Text text,
             Equal equal) {
    RecordRow(page, caption, has(a) ? a.Record() : nullptr, has(b) ? b.Record() : nullptr, text, equal);
}

template <class Side, class Has, class Text, class Equal>
void SideNumberRow(TBarePage& page, std::string_view caption, const Side& a, const Side& b, Has has, Text text,
                   Equal equal) {
    NumberRow(page, caption, has(a) ? a.Record() : nullptr, has(b) ? b.Record() : nullptr, text, equal);
}

// An event of a channel or a block, one side of it: the stored codes and
// their words.
struct TBareEvent {
    const TRegConfig* Config = nullptr;
    bool Present = false;
    int Type = 0;
    std::string TypeText;
    std::uint8_t OnDelay = 0, OffDelay = 0;
    int Log = 0, Ack = 0;  // as the recorder takes them
    std::string LogText, AckText;
    const TRegJob* Jobs = nullptr;  // null where absent
};

// The side of an event whose log and acknowledgement modes are two-bit
// codes, the fourth reading "нет" as the first.
TBareEvent TwoBitEvent(const TRegConfig& config, bool present, int type, std::string typeText, unsigned log,
                       unsigned ack, const TRegJob* jobs);
// The word of a code in a list, "{n}" past it.
void AppendCode(std::string& s, int code, const char* const* texts, int count);
template <std::size_t N>
void AppendCode(std::string& s, int code, const char* const (&texts)[N]) {
    AppendCode(s, code, texts, static_cast<int>(N));
}

void EventTypeRow(TBarePage& page, const TBareEvent& a, const TBareEvent& b);
// "Журнал" and "Режим ПТД" where a side's device logs events.
void EventLogRows(TBarePage& page, const TBareEvent& a, const TBareEvent& b);
// The delays, the log rows and the two actions.
void EventTailRows(TBarePage& page, const TBareEvent& a, const TBareEvent& b);
// A reference row: the texts are links, or plain where raw is false and
// then escaped; equal when the same channel reads alike.
void RefRow(TBarePage& page, std::string_view caption, bool left, const std::string& text1, bool right,
            const std::string& text2, bool sameChannel, bool raw = true);
// "x=…; f(x)=…" of a table point, 7 significant digits and extra more.
void AppendPoint(std::string& s, const TRegTablePoint32& point, int extra);
// Two points the recorder interpolates alike.
bool PointsEqual(const TRegTablePoint32& a, const TRegTablePoint32& b);
// "Действие №1" ... of two job lists, null where a side has none.
void ActionRows(TBarePage& page, const TRegConfig& config1, const TRegJob* a, const TRegConfig& config2,
                const TRegJob* b, unsigned count);
// "Тип" of the set-point events of summators, counters and totalisers.
void AppendSetpointType(std::string& s, int type);

// The sections of the channels and the display, in the page's order.
void BareAnalogInputs(TBarePage& page, const TRegConfig& a, const TRegConfig& b);
void BareAnalogOutputs(TBarePage& page, const TRegConfig& a, const TRegConfig& b);
void BareDiscreteInputs(TBarePage& page, const TRegConfig& a, const TRegConfig& b);
void BareDiscreteOutputs(TBarePage& page, const TRegConfig& a, const TRegConfig& b);
void BarePowerSupplies(TBarePage& page, const TRegConfig& a, const TRegConfig& b);
void BareDisplayPages(TBarePage& page, const TRegConfig& a, const TRegConfig& b);

}  // namespace benchbare
