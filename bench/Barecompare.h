#pragma once
// The comparison page of two configurations as a program of its own would
// write it: the bare side of the comparison benchmark. It walks the same
// records under the same conditions and writes the same rows, headings and
// result block straight into the page text, without row objects or
// formatted strings. Its value cells hold the stored values in a plain form
// of its own (codes and references as numbers, decimals by std::to_chars),
// and a row is equal, as on the page, when its two cells read the same; so
// the two pages agree once the value cells are emptied (PageSkeleton). The remote panels, indicators and
// tag fields, which the benchmark's pair has none of, are left out.

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "model/Regjobs.h"
#include "model/Regvalues.h"

class TRegConfig;

namespace benchbare {

void BareComparePage(const TRegConfig& config1, const TRegConfig& config2, const std::string& source1,
                     std::string& html, const std::string& source2);

// The page with every value cell emptied: captions, presence, marks,
// headings, anchors and the result block stay.
std::string PageSkeleton(const std::string& html);

// ---- Plain value texts ----

inline void AppendInt(std::string& s, long long v) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    s.append(digits, static_cast<std::size_t>(end - digits));
}

// raw / 10^decimals without trailing zero decimals.
inline void AppendFixed(std::string& s, long long raw, int decimals) {
    if (raw < 0) {
        s += '-';
        raw = -raw;
    }
    for (; decimals > 0 && raw % 10 == 0; --decimals) raw /= 10;
    char digits[24];
    const auto n = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, raw).ptr - digits);
    const auto d = static_cast<std::size_t>(decimals > 0 ? decimals : 0);
    if (d == 0) {
        s.append(digits, n);
    } else if (n <= d) {
        s += "0,";
        s.append(d - n, '0');
        s.append(digits, n);
    } else {
        s.append(digits, n - d);
        s += ',';
        s.append(digits + n - d, d);
    }
}

inline void AppendFixed(std::string& s, const fixed::TValBase<std::int32_t>& v) {
    AppendFixed(s, v.Value, v.Precision());
}

inline void AppendFloat(std::string& s, float v) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    s.append(digits, static_cast<std::size_t>(end - digits));
}

inline void AppendEscaped(std::string& s, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '\0': return;
            case '&': s += "&amp;"; break;
            case '<': s += "&lt;"; break;
            case '>': s += "&gt;"; break;
            case '"': s += "&quot;"; break;
            default: s += c;
        }
    }
}

inline void AppendRef(std::string& s, const TRegChannelRef& ref) {
    AppendInt(s, ref.Kind);
    s += ':';
    AppendInt(s, ref.Index);
}

// A caption of a prefix and a number, in place.
class TNumbered {
public:
    TNumbered(std::string_view prefix, unsigned n, std::string_view suffix = {}) {
        std::memcpy(FText.data(), prefix.data(), prefix.size());
        char* end = std::to_chars(FText.data() + prefix.size(), FText.data() + 80, n).ptr;
        std::memcpy(end, suffix.data(), suffix.size());
        FSize = static_cast<std::size_t>(end - FText.data()) + suffix.size();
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
    // value), compared where both sides have it: equal when they read the
    // same.
    void Row(std::string_view caption, bool left, bool right) { RowOf(caption, left, right, left && right); }

    void RowOf(std::string_view caption, bool left, bool right, bool compared) {
        const bool equal = compared && L == R;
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

// A row of one record per side, null where the side lacks it.
template <class T, class Text>
void RecordRow(TBarePage& page, std::string_view caption, const T* a, const T* b, Text text) {
    if (a) text(page.L, *a);
    if (b) text(page.R, *b);
    page.Row(caption, a != nullptr, b != nullptr);
}

// The same for sides that hold their record (Record()); has decides
// whether the side shows it in this row.
template <class Side, class Has, class Text>
void SideRow(TBarePage& page, std::string_view caption, const Side& a, const Side& b, Has has, Text text) {
    RecordRow(page, caption, has(a) ? a.Record() : nullptr, has(b) ? b.Record() : nullptr, text);
}

// An event of a channel or a block, one side of it.
struct TBareEvent {
    const TRegConfig* Config = nullptr;
    bool Present = false;
    int Type = 0;
    std::uint8_t OnDelay = 0, OffDelay = 0;
    int Log = 0, Ack = 0;
    const TRegJob* Jobs = nullptr;  // null where absent
};

void EventTypeRow(TBarePage& page, const TBareEvent& a, const TBareEvent& b);
// "Журнал" and "Режим ПТД" where a side's device logs events.
void EventLogRows(TBarePage& page, const TBareEvent& a, const TBareEvent& b);
// The delays, the log rows and the two actions.
void EventTailRows(TBarePage& page, const TBareEvent& a, const TBareEvent& b);
// "Действие №1" ... of two job lists, null where a side has none.
void ActionRows(TBarePage& page, const TRegJob* a, const TRegJob* b, unsigned count);

// The sections of the channels and the display, in the page's order.
void BareAnalogInputs(TBarePage& page, const TRegConfig& a, const TRegConfig& b);
void BareAnalogOutputs(TBarePage& page, const TRegConfig& a, const TRegConfig& b);
void BareDiscreteInputs(TBarePage& page, const TRegConfig& a, const TRegConfig& b);
void BareDiscreteOutputs(TBarePage& page, const TRegConfig& a, const TRegConfig& b);
void BarePowerSupplies(TBarePage& page, const TRegConfig& a, const TRegConfig& b);
void BareDisplayPages(TBarePage& page, const TRegConfig& a, const TRegConfig& b);

}  // namespace benchbare
