/*
 * Reads CSS text into rules and applies those that match an element to its TStyle. Add splits a
 * sheet into selectors and declaration lists, ParseDeclarations turns each list into property and
 * value pairs, and the rules are kept sorted from weakest to strongest. Apply walks them in that
 * order, Matches tests each against the element's path, and ApplyDeclarations writes the values,
 * so a later write wins. The small value readers return nothing for text they cannot read, and the
 * caller decides whether the style keeps its old value or falls back to a default.
 */
#include "ui/page/Htmlpagestyle.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

#include "ui/page/Htmlpagemarkup.h"

namespace HtmlPage {

namespace {

// The reader's own: one notion of a blank and of letter case.
bool IsSpace(char c) { return IsSpaceByte(c); }
std::string Lower(std::string_view s) { return LowerAscii(s); }
std::string Upper(std::string_view s) { return UpperAscii(s); }

// The result is a view into the caller's text, so it must not outlive it. Text of blanks alone
// gives an empty view.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Splits at runs of blanks, so no word is empty. The words point into `s` itself;
// ApplyFontShorthand depends on that to find a word's place in its value.
std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsSpace(s[i])) ++i;
        const std::size_t start = i;
        while (i < s.size() && !IsSpace(s[i])) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Reads a leading number and leaves the rest in `unit`: "12px" gives 12 and "px". There is no
// skipping of blanks, so callers trim first, and `unit` is written only on success.
std::optional<double> Number(std::string_view s, std::string_view& unit) {
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars also accepts "inf" and "nan", which would spoil every later sum, hence the test
    // for a finite value.
    if (ec != std::errc() || end == s.data() || !std::isfinite(value)) return std::nullopt;
    unit = s.substr(static_cast<std::size_t>(end - s.data()));
    return std::clamp(value, -MostPixels, MostPixels);
}

// A length in pixels: "3px", "3", "0".
std::optional<double> Pixels(std::string_view s) {
    std::string_view unit;
    const auto value = Number(s, unit);
    if (!value) return std::nullopt;
    const std::string u = Lower(unit);
    if (u.empty() || u == "px") return *value;
    // Three points make four pixels, so 9pt gives 12. Units such as em or % give nothing, as there
    // is no font size here to take them from.
    if (u == "pt") return *value * 4.0 / 3.0;
    return std::nullopt;
}

struct TNamedColor {
    const char* Name;
    std::uint32_t Rgb;
};

// Names are lower case because ParseColor lowers the text before comparing. The array's size must
// match its entries: a spare one would have a null Name, which cannot be compared with a string.
constexpr std::array<TNamedColor, 37> NamedColors{{
    {"black", 0x000000},     {"white", 0xFFFFFF},       {"red", 0xFF0000},        {"green", 0x008000},
    {"blue", 0x0000FF},      {"yellow", 0xFFFF00},      {"gray", 0x808080},       {"grey", 0x808080},
    {"lightgray", 0xD3D3D3}, {"lightgrey", 0xD3D3D3},   {"silver", 0xC0C0C0},     {"maroon", 0x800000},
    {"navy", 0x000080},      {"purple", 0x800080},      {"teal", 0x008080},       {"olive", 0x808000},
    {"lime", 0x00FF00},      {"aqua", 0x00FFFF},        {"cyan", 0x00FFFF},       {"fuchsia", 0xFF00FF},
    {"magenta", 0xFF00FF},   {"orange", 0xFFA500},      {"lightcyan", 0xE0FFFF},  {"darkgray", 0xA9A9A9},
    {"darkgrey", 0xA9A9A9},  {"darkgreen", 0x006400},   {"darkblue", 0x00008B},   {"darkred", 0x8B0000},
    {"lightyellow", 0xFFFFE0}, {"lightgreen", 0x90EE90}, {"lightblue", 0xADD8E6}, {"pink", 0xFFC0CB},
    {"brown", 0xA52A2A},     {"gold", 0xFFD700},        {"beige", 0xF5F5DC},      {"ivory", 0xFFFFF0},
    {"whitesmoke", 0xF5F5F5},
}};

// Takes the digits without the "#". All of the text must be hex digits, and only three or six of
// them make a colour.
std::optional<TColor> HexColor(std::string_view hex) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    if (ec != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
    if (hex.size() == 6) return Opaque(value);
    if (hex.size() == 3) {
        const std::uint32_t r = (value >> 8) & 0xF, g = (value >> 4) & 0xF, b = value & 0xF;
        // Multiplying by 0x11 doubles a digit, as CSS wants: "3AF" becomes 0x33, 0xAA and 0xFF,
        // that is 0x33AAFF.
        return Opaque((r * 0x11) << 16 | (g * 0x11) << 8 | b * 0x11);
    }
    return std::nullopt;
}

// The result is in points. The keywords are all factors of the parent's size, even the ones CSS
// treats as absolute: with a parent of 10, "x-large" gives 15 and "medium" gives 10.
std::optional<double> FontSize(std::string_view value, double parentPt) {
    static constexpr std::array<std::pair<const char*, double>, 9> keywords{{
        {"xx-small", 0.6}, {"x-small", 0.75}, {"small", 0.89}, {"medium", 1.0}, {"large", 1.2},
        {"x-large", 1.5}, {"xx-large", 2.0}, {"smaller", 0.83}, {"larger", 1.2},
    }};
    const std::string v = Lower(value);
    for (const auto& [name, factor] : keywords)
        if (v == name) return parentPt * factor;
    std::string_view unit;
    const auto n = Number(v, unit);
    // A size of zero or less is refused, so the caller keeps the size it had.
    if (!n || *n <= 0) return std::nullopt;
    if (unit == "pt") return *n;
    // A bare number counts as pixels, and a pixel is three quarters of a point: "16px" gives 12.
    if (unit == "px" || unit.empty()) return *n * 0.75;
    if (unit == "em") return *n * parentPt;
    if (unit == "%") return *n * parentPt / 100;
    return std::nullopt;
}

// Takes the first name of a list and drops its quotes: "'Courier New', monospace" gives Courier
// New. Without a comma the whole value is the name.
std::string FirstFamily(std::string_view value) {
    const std::size_t comma = value.find(',');
    std::string_view first = Trim(value.substr(0, comma));
    if (first.size() >= 2 && (first.front() == '"' || first.front() == '\'')) first = first.substr(1, first.size() - 2);
    return std::string(first);
}

// Sets the name and the Monospace flag together, so that a new family also clears the flag of an
// old one. The flag follows the first name alone: "Arial, monospace" is not monospace. An empty
// name changes nothing.
void ApplyFamily(TStyle& style, std::string_view value) {
    const std::string family = FirstFamily(value);
    if (family.empty()) return;
    const std::string lower = Lower(family);
    style.Font.Monospace = lower == "monospace" || lower == "courier" || lower == "courier new";
    style.Font.Family = family;
}

// Returns false and leaves the style alone when the word is no weight. ApplyFontShorthand uses
// this to find where the weights end and the size begins.
bool ApplyWeight(TStyle& style, std::string_view value) {
    const std::string v = Lower(value);
    if (v == "bold" || v == "bolder") {
        style.Font.Bold = true;
    } else if (v == "normal" || v == "lighter") {
        style.Font.Bold = false;
    } else {
        int n = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        // The whole word must be a number. For "12px" the reading stops at "p", so it is no weight
        // and the shorthand goes on to try it as a size.
        if (ec != std::errc() || end != v.data() + v.size()) return false;
        style.Font.Bold = n >= 600;
    }
    return true;
}

// "font: [style] [weight] size[/line-height] [family]".
void ApplyFontShorthand(TStyle& style, std::string_view value, double parentPt) {
    // Traced for "italic bold 12px/14px Courier New": the loop sets Italic and Bold and stops at
    // "12px/14px", which gives 9pt, and the family is the text from "Courier" on.
    const auto words = Words(value);
    std::size_t i = 0;
    for (; i < words.size(); ++i) {
        const std::string w = Lower(words[i]);
        if (w == "italic" || w == "oblique") {
            style.Font.Italic = true;
        } else if (w == "normal") {
            // "normal" does not say whether style or weight is meant, so it resets both.
            style.Font.Italic = false;
            style.Font.Bold = false;
        } else if (!ApplyWeight(style, w)) {
            break;
        }
    }
    if (i < words.size()) {
        std::string_view size = words[i];
        // The line height after the slash is not kept.
        if (const std::size_t slash = size.find('/'); slash != std::string_view::npos) size = size.substr(0, slash);
        // A word that is no size is not consumed, so it becomes the start of the family.
        if (const auto pt = FontSize(size, parentPt)) {
            style.Font.SizePt = *pt;
            ++i;
        }
    }
    if (i < words.size()) {
        // The family is cut from the value itself, not taken as one word, so that blanks inside a
        // name and the commas of a list survive.
        const std::size_t at = static_cast<std::size_t>(words[i].data() - value.data());
        ApplyFamily(style, value.substr(at));
    }
}

// "width style color" in any order; "none" clears.
void ApplyBorder(TBorder& border, std::string_view value) {
    static constexpr std::array<const char*, 9> styles{"solid", "dotted", "dashed", "double", "groove",
                                                       "ridge", "inset", "outset", "hidden"};
    // Collected aside and stored at the end, so a border is replaced as a whole and takes nothing
    // from an earlier declaration. The colour is black unless one is named.
    TBorder b;
    b.Color = Opaque(0);
    bool widthSet = false;
    for (const std::string_view word : Words(value)) {
        const std::string w = Lower(word);
        // Clears the border at once, whatever the other words say: "3px none red" leaves none.
        if (w == "none" || w == "hidden") {
            border = {};
            return;
        }
        if (std::find_if(styles.begin(), styles.end(), [&](const char* s) { return w == s; }) != styles.end()) {
            // A style word without a width means one pixel. Because `widthSet` is checked, "3px
            // solid" and "solid 3px" both give 3.
            if (!widthSet) b.Width = 1;
            continue;
        }
        if (w == "thin" || w == "medium" || w == "thick") {
            b.Width = w == "thin" ? 1 : w == "medium" ? 2 : 3;
            widthSet = true;
        } else if (const auto px = Pixels(w)) {
            b.Width = *px;
            widthSet = true;
        } else if (const auto color = ParseColor(w)) {
            b.Color = *color;
        }
    }
    border = b;
}

// One to four values: top, right, bottom, left as CSS repeats them.
template <class Set>
void ApplyEdges(std::string_view value, Set set) {
    std::vector<double> v;
    for (const std::string_view word : Words(value))
        if (const auto px = Pixels(word)) v.push_back(*px);
    // With nothing readable `set` is not called, and the edges keep their values.
    if (v.empty()) return;
    // "4px 8px" gives top 4, right 8, bottom 4, left 8. With three values the left edge repeats
    // the right one.
    const double top = v[0], right = v.size() > 1 ? v[1] : top, bottom = v.size() > 2 ? v[2] : top,
                 left = v.size() > 3 ? v[3] : right;
    set(Top, top);
    set(Right, right);
    set(Bottom, bottom);
    set(Left, left);
}

// The suffix includes its hyphen. ApplyBoxProperty and UnreadDeclaration both ask here, so they
// agree on which sides are known.
std::optional<TEdge> EdgeOf(std::string_view suffix) {
    if (suffix == "-top") return Top;
    if (suffix == "-right") return Right;
    if (suffix == "-bottom") return Bottom;
    if (suffix == "-left") return Left;
    return std::nullopt;
}

// Expects the property in lower case, as ParseDeclarations delivers it. A property not known here
// falls through without effect.
void ApplyBoxProperty(const std::string& p, std::string_view value, TStyle& style) {
    if (p == "border") {
        TBorder b;
        ApplyBorder(b, value);
        for (TBorder& side : style.Border) side = b;
    } else if (p.starts_with("border-") && EdgeOf(std::string_view(p).substr(6))) {
        ApplyBorder(style.Border[*EdgeOf(std::string_view(p).substr(6))], value);
    } else if (p == "border-color") {
        // Changes the colour alone; each side keeps its width.
        if (const auto c = ParseColor(Trim(value)))
            for (TBorder& side : style.Border) side.Color = *c;
    } else if (p == "border-width") {
        ApplyEdges(value, [&](TEdge e, double px) { style.Border[e].Width = px; });
    } else if (p == "border-collapse") {
        style.Collapse = Lower(Trim(value)) == "collapse";
    } else if (p == "padding") {
        ApplyEdges(value, [&](TEdge e, double px) { style.Padding[e] = px; });
    } else if (p.starts_with("padding-") && EdgeOf(std::string_view(p).substr(7))) {
        if (const auto px = Pixels(Trim(value))) style.Padding[*EdgeOf(std::string_view(p).substr(7))] = *px;
    } else if (p == "margin") {
        ApplyEdges(value, [&](TEdge e, double px) { style.Margin[e] = px; });
    } else if (p.starts_with("margin-") && EdgeOf(std::string_view(p).substr(6))) {
        if (const auto px = Pixels(Trim(value))) style.Margin[*EdgeOf(std::string_view(p).substr(6))] = *px;
    } else if (p == "width") {
        // Unlike padding, an unreadable width is stored as an empty length, so "width: auto" takes
        // back a width set by a weaker rule.
        style.Width = ParseLength(Trim(value));
    }
}

}  // namespace

// Fields not copied keep the defaults of TStyle, so a background or border is not repeated on each
// child. A new field that should be passed on needs a line here.
TStyle Inherited(const TStyle& parent) {
    TStyle s;
    s.Font = parent.Font;
    s.Color = parent.Color;
    s.Align = parent.Align;
    s.NoWrap = parent.NoWrap;
    s.Underline = parent.Underline;
    return s;
}

// "transparent" is a readable colour and gives NoColor, which differs from the empty result for
// unreadable text. Names are tried before bare hex digits.
std::optional<TColor> ParseColor(std::string_view text) {
    text = Trim(text);
    if (text.empty()) return std::nullopt;
    if (text.front() == '#') return HexColor(text.substr(1));
    const std::string name = Lower(text);
    if (name == "transparent") return NoColor;
    for (const TNamedColor& c : NamedColors)
        if (name == c.Name) return Opaque(c.Rgb);
    // Old pages give hex digits without the sign.
    if (text.size() == 6) return HexColor(text);
    // Three digits without the sign are not accepted, only six.
    return std::nullopt;
}

// Unlike Pixels this also reads percentages, and it gives an empty length for negative numbers.
// Points become pixels: "12pt" is stored as 16.
TLength ParseLength(std::string_view text) {
    text = Trim(text);
    std::string_view unit;
    const auto value = Number(text, unit);
    if (!value || *value < 0) return {};
    const std::string u = Lower(unit);
    if (u == "%") return {TLength::Percent, *value};
    if (u.empty() || u == "px") return {TLength::Px, *value};
    if (u == "pt") return {TLength::Px, *value * 4.0 / 3.0};
    return {};
}

// Splits at semicolons, the last of which may be missing, and skips pieces without a colon.
// Repeated properties stay in their order, so the later one wins when applied.
std::vector<TDeclaration> ParseDeclarations(std::string_view declarations) {
    std::vector<TDeclaration> out;
    std::size_t at = 0;
    while (at < declarations.size()) {
        std::size_t end = declarations.find(';', at);
        if (end == std::string_view::npos) end = declarations.size();
        const std::string_view declaration = declarations.substr(at, end - at);
        at = end + 1;
        // The first colon divides name from value, so a value may hold more of them.
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = Trim(declaration.substr(colon + 1));
        // Cuts off "!important" and the like: "red !important" is kept as "red", with no gain in
        // precedence.
        if (const std::size_t bang = value.find('!'); bang != std::string_view::npos) value = Trim(value.substr(0, bang));
        out.push_back({Lower(Trim(declaration.substr(0, colon))), std::string(value)});
    }
    return out;
}

// Relative font sizes use the parent's size, not the one already in `style`, so that several
// matching rules do not multiply. With a parent of 10, two rules of "2em" give 20, not 40.
void ApplyDeclarations(const std::vector<TDeclaration>& declarations, TStyle& style, double parentSizePt) {
    for (const auto& [p, text] : declarations) {
        const std::string_view value = text;
        if (p == "background" || p == "background-color") {
            // Takes the first word that is a colour and passes over the rest, such as the address
            // of an image or a repeat mode.
            for (const std::string_view word : Words(value))
                if (const auto c = ParseColor(word)) {
                    style.Background = *c;
                    break;
                }
        } else if (p == "color") {
            // Text cannot be painted transparent here: NoColor leaves the inherited colour in
            // place.
            if (const auto c = ParseColor(value)) style.Color = *c == NoColor ? style.Color : *c;
        } else if (p == "font") {
            ApplyFontShorthand(style, value, parentSizePt);
        } else if (p == "font-size") {
            if (const auto pt = FontSize(value, parentSizePt)) style.Font.SizePt = *pt;
        } else if (p == "font-family") {
            ApplyFamily(style, value);
        } else if (p == "font-weight") {
            ApplyWeight(style, value);
        } else if (p == "font-style") {
            style.Font.Italic = Lower(value) != "normal";
        } else if (p == "text-align") {
            const std::string v = Lower(value);
            // Other values, "justify" among them, fall back to the left.
            style.Align = v == "center" ? TAlign::Center : v == "right" ? TAlign::Right : TAlign::Left;
        } else if (p == "vertical-align") {
            const std::string v = Lower(value);
            style.VAlign = v == "top" ? TVAlign::Top : v == "bottom" ? TVAlign::Bottom : TVAlign::Middle;
        } else if (p == "text-decoration") {
            // The value may list several decorations, so "underline" is searched for within it; a
            // value without it removes the line.
            style.Underline = Lower(value).find("underline") != std::string::npos;
        } else if (p == "white-space") {
            style.NoWrap = Lower(value) == "nowrap";
        } else {
            ApplyBoxProperty(p, value, style);
        }
    }
}

// Judges a declaration by its property name, save for text-indent. The list must be kept in step
// with ApplyDeclarations and ApplyBoxProperty: a property added there and not here would still be
// reported as unread.
std::optional<std::string> UnreadDeclaration(const TDeclaration& d) {
    static constexpr std::array<std::string_view, 17> plain{
        "background", "background-color", "color",         "font",          "font-size",  "font-family",
        "font-weight", "font-style",      "text-align",    "vertical-align", "text-decoration", "white-space",
        "border",      "border-color",    "border-width",  "border-collapse", "width"};
    const std::string_view p = d.Property;
    if (std::find(plain.begin(), plain.end(), p) != plain.end()) return std::nullopt;
    // Side forms are tested with EdgeOf: "margin-left" is read, while "margin-inline" is reported.
    for (const std::string_view box : {"border", "padding", "margin"}) {
        if (p == box && box != "border") return std::nullopt;
        if (p.starts_with(box) && p.size() > box.size() && EdgeOf(p.substr(box.size()))) return std::nullopt;
    }
    // An indent of nothing changes nothing.
    if (p == "text-indent" && Pixels(Trim(d.Value)) == 0.0) return std::nullopt;
    return "style " + d.Property + ": " + d.Value;
}

void TStyleSheet::Add(std::string_view css, std::vector<std::string>* unread) {
    // A copy, because comments and markers are cut out of it below. The rules own their strings,
    // so nothing points into it once Add returns.
    std::string text(css);
    // Comments go first: they may hold braces.
    for (std::size_t open = text.find("/*"); open != std::string::npos; open = text.find("/*", open)) {
        const std::size_t close = text.find("*/", open + 2);
        text.erase(open, close == std::string::npos ? std::string::npos : close + 2 - open);
    }
    // The markers of old browsers around a style sheet.
    for (const char* marker : {"<!--", "-->"})
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
            text.replace(at, std::string_view(marker).size(), " ");
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('{', at);
        if (open == std::string::npos) break;
        const std::size_t close = text.find('}', open);
        const std::string_view selectors = std::string_view(text).substr(at, open - at);
        // A last block without its closing brace is read to the end of the text.
        const std::vector<TDeclaration> declarations = ParseDeclarations(
            std::string_view(text).substr(open + 1, (close == std::string::npos ? text.size() : close) - open - 1));
        at = close == std::string::npos ? text.size() : close + 1;
        std::size_t from = 0;
        // Each part of a list such as "h1, h2" becomes a rule of its own, as the parts may differ
        // in weight. The unread declarations are therefore named once for each part.
        while (from <= selectors.size()) {
            std::size_t comma = selectors.find(',', from);
            if (comma == std::string_view::npos) comma = selectors.size();
            const std::string_view one = Trim(selectors.substr(from, comma - from));
            from = comma + 1;
            if (one.empty()) continue;
            TRule rule;
            bool readable = true;
            for (const std::string_view word : Words(one)) {
                TCompound c;
                std::size_t i = 0;
                // Reads a name from `i` on and moves `i` past it; the result is empty if no name
                // stands there.
                auto name = [&] {
                    const std::size_t start = i;
                    while (i < word.size() && (std::isalnum(static_cast<unsigned char>(word[i])) || word[i] == '-' ||
                                               word[i] == '_'))
                        ++i;
                    return word.substr(start, i - start);
                };
                // After a star the Tag stays empty, which Matches takes as fitting any element.
                if (i < word.size() && word[i] == '*') ++i;
                else c.Tag = Upper(name());
                while (i < word.size() && readable) {
                    const char mark = word[i++];
                    if (mark == '#') c.Id = std::string(name());
                    else if (mark == '.') c.Classes.push_back(Lower(name()));
                    else readable = false;  // attributes, pseudo-classes, combinators
                }
                // "td.head" weighs 1 + 10 = 11 and "#main td" 100 + 1 = 101, so the second is
                // applied later and wins.
                rule.Weight += (c.Id.empty() ? 0 : 100) + 10 * static_cast<int>(c.Classes.size()) +
                                    (c.Tag.empty() ? 0 : 1);
                rule.Selector.push_back(std::move(c));
            }
            // A selector understood only in part is dropped whole. Kept without its ":hover", a
            // rule for "a:hover" would colour all links.
            if (!readable || rule.Selector.empty()) {
                if (unread) unread->push_back("selector " + std::string(one));
                continue;
            }
            if (unread)
                for (const TDeclaration& d : declarations)
                    if (auto what = UnreadDeclaration(d)) unread->push_back(std::move(*what));
            // Sorting does not change the number of rules, so this stays higher than any earlier
            // Order, also over several calls of Add.
            rule.Order = FRules.size();
            rule.Declarations = declarations;
            FRules.push_back(std::move(rule));
        }
    }
    // Weakest first, and the earlier first among equals: Apply can then simply overwrite as it
    // goes.
    std::stable_sort(FRules.begin(), FRules.end(), [](const TRule& a, const TRule& b) {
        return a.Weight != b.Weight ? a.Weight < b.Weight : a.Order < b.Order;
    });
}

// The last compound must fit the element itself; the others are sought outwards among its
// ancestors. Taking the nearest fitting ancestor is enough, since it leaves the most ancestors for
// the compounds still to come.
bool TStyleSheet::Matches(const TRule& rule, const std::vector<TElement>& path) {
    const auto fits = [](const TCompound& c, const TElement& e) {
        // Add stores tags in upper case and classes in lower case, and the comparison is exact, so
        // the path must hold them the same way. Ids keep their case.
        if (!c.Tag.empty() && c.Tag != e.Tag) return false;
        if (!c.Id.empty() && c.Id != e.Id) return false;
        for (const std::string& k : c.Classes)
            if (std::find(e.Classes.begin(), e.Classes.end(), k) == e.Classes.end()) return false;
        return true;
    };
    if (path.empty() || !fits(rule.Selector.back(), path.back())) return false;
    std::size_t element = path.size() - 1;
    // For "table td" and the path HTML, TABLE, TR, TD: TD fits the last compound, then TR is
    // passed over and TABLE fits. A selector of one compound skips this loop.
    for (std::size_t k = rule.Selector.size() - 1; k-- > 0;) {
        bool found = false;
        while (element-- > 0)
            if (fits(rule.Selector[k], path[element])) {
                found = true;
                break;
            }
        // When the ancestors run out, `element` has wrapped below zero, so it must not be used
        // again; returning here ensures that.
        if (!found) return false;
    }
    return true;
}

// An id counts wherever it stands in a selector, also where it names an ancestor.
bool TStyleSheet::SelectsId(std::string_view id) const {
    for (const TRule& rule : FRules)
        for (const TCompound& c : rule.Selector)
            if (c.Id == id) return true;
    return false;
}

void TStyleSheet::Apply(const std::vector<TElement>& path, TStyle& style, double parentPt) const {
    for (const TRule& rule : FRules)
        if (Matches(rule, path)) ApplyDeclarations(rule.Declarations, style, parentPt);
}

}  // namespace HtmlPage
