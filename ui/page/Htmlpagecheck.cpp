// What of the page's markup the reader reads, tag by tag: a page the
// program writes is checked against it, so that nothing it writes is
// skipped unseen.

#include <algorithm>
#include <array>
#include <charconv>

#include "ui/page/Htmlpagemarkup.h"
#include "ui/page/Htmlpagestyle.h"

namespace HtmlPage {

namespace {

struct TTagRule {
    std::string_view Tag;
    std::string_view Attributes;  // apart by blanks, besides ID, CLASS and STYLE
};

constexpr TTagRule TagRules[] = {
    {"HTML", ""},          {"HEAD", ""},
    {"BODY", "BGCOLOR"},   {"META", "HTTP-EQUIV CONTENT NAME CHARSET"},
    {"TITLE", ""},         {"STYLE", "TYPE"},
    {"P", "ALIGN"},        {"DIV", "ALIGN"},
    {"CENTER", ""},        {"BLOCKQUOTE", ""},
    {"H1", "ALIGN"},       {"H2", "ALIGN"},
    {"H3", "ALIGN"},       {"H4", "ALIGN"},
    {"H5", "ALIGN"},       {"H6", "ALIGN"},
    {"UL", ""},            {"OL", ""},
    {"LI", ""},            {"DL", ""},
    {"DT", ""},            {"DD", ""},
    {"TABLE", "WIDTH BORDER FRAME CELLSPACING CELLPADDING BGCOLOR"},
    {"CAPTION", "ALIGN"},  {"THEAD", "ALIGN VALIGN"},
    {"TBODY", "ALIGN VALIGN"}, {"TFOOT", "ALIGN VALIGN"},
    {"TR", "ALIGN VALIGN BGCOLOR"},
    {"TD", "ALIGN VALIGN BGCOLOR WIDTH NOWRAP COLSPAN ROWSPAN"},
    {"TH", "ALIGN VALIGN BGCOLOR WIDTH NOWRAP COLSPAN ROWSPAN"},
    {"BR", ""},            {"HR", ""},
    {"WBR", ""},           {"A", "HREF NAME"},
    {"B", ""},             {"STRONG", ""},
    {"I", ""},             {"EM", ""},
    {"U", ""},             {"NOBR", ""},
    {"FONT", "COLOR FACE"}, {"SPAN", ""},
    {"SUB", ""},           {"SUP", ""},
};
// Looks alike: the monospace and small elements.
constexpr std::array<std::string_view, 6> PlainTags{"CODE", "TT", "KBD", "SAMP", "SMALL", "MARK"};

bool Listed(std::string_view list, std::string_view name) {
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find(' ', at);
        if (end == std::string_view::npos) end = list.size();
        if (list.substr(at, end - at) == name) return true;
        at = end + 1;
    }
    return false;
}

bool Whole(std::string_view v) {
    unsigned n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    return ec == std::errc() && end == v.data() + v.size();
}

// The value is one the reader reads for the attribute.
bool Reads(const TAttribute& a) {
    const std::string v = LowerAscii(a.Value);
    if (a.Name == "ALIGN") return v == "left" || v == "center" || v == "middle" || v == "right" || v == "justify";
    if (a.Name == "VALIGN") return v == "top" || v == "middle" || v == "center" || v == "bottom";
    if (a.Name == "BGCOLOR" || a.Name == "COLOR") return ParseColor(a.Value).has_value();
    if (a.Name == "WIDTH") return ParseLength(a.Value).Unit != TLength::None;
    if (a.Name == "COLSPAN" || a.Name == "ROWSPAN" || a.Name == "BORDER" || a.Name == "CELLSPACING" ||
        a.Name == "CELLPADDING")
        return Whole(a.Value);
    if (a.Name == "FRAME") return v == "void" || v == "box" || v == "border";
    if (a.Name == "NOWRAP") return v.empty() || v == "nowrap";
    return true;
}

}  // namespace

void CheckTag(const TTag& tag, std::vector<std::string>& unread) {
    const auto rule = std::find_if(std::begin(TagRules), std::end(TagRules),
                                   [&](const TTagRule& r) { return r.Tag == tag.Name; });
    const bool plain = std::find(PlainTags.begin(), PlainTags.end(), tag.Name) != PlainTags.end();
    if (rule == std::end(TagRules) && !plain) {
        unread.push_back("tag <" + tag.Name + ">");
        return;
    }
    const std::string_view allowed = plain ? std::string_view() : rule->Attributes;
    for (const TAttribute& a : tag.Attributes) {
        if (a.Name == "STYLE") {
            for (const TDeclaration& d : ParseDeclarations(a.Value))
                if (auto what = UnreadDeclaration(d)) unread.push_back(*what + " in <" + tag.Name + ">");
        } else if (a.Name != "ID" && a.Name != "CLASS" && !Listed(allowed, a.Name)) {
            unread.push_back("attribute " + a.Name + " of <" + tag.Name + ">");
        } else if (!Reads(a)) {
            unread.push_back("value " + a.Name + "=\"" + a.Value + "\" of <" + tag.Name + ">");
        }
    }
}

}  // namespace HtmlPage
