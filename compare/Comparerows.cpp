#include "compare/Comparerows.h"

#include <string_view>

#include "base/Htmlutils.h"
#include "compare/Configlinks.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/StringList.h"

namespace {

// The page is a UTF-8 string with plain line feeds.
constexpr std::string_view LineBreak = "\n";

constexpr int MaxRowLevel = 4;  // groups one less: their children sit a level deeper

void CheckLevel(int level, int deepest) {
    if (level > deepest) throw rtl::ERangeError(rtl::Format("Maximum level %d", level + 1));
}

std::string SideText(bool present, const std::string& text, int rawHtml) {
    if (!present) return std::string();
    return rawHtml == 1 ? text : HtmlEncodeText(text);
}

std::string SideLines(bool present, const rtl::TStringList* lines) {
    if (!present) return std::string();
    if (!lines) throw rtl::EAbort();
    // Lines come from the configuration and the device: only the program's
    // own links may be markup, and no line list carries those.
    return HtmlJoinLines(*lines);
}

}  // namespace

TDRowItem::TDRowItem(std::string caption, bool hasLeft, const std::string& leftText, bool hasRight,
                     const std::string& rightText, bool compared, bool equal, int rawHtml)
    : TDRowItemBase(std::move(caption)),
      HasLeft(hasLeft),
      LeftText(SideText(hasLeft, leftText, rawHtml)),
      HasRight(hasRight),
      RightText(SideText(hasRight, rightText, rawHtml)),
      Compared(compared),
      Equal(equal) {}

TDRowItem::TDRowItem(std::string caption, bool hasLeft, const rtl::TStringList* leftLines, bool hasRight,
                     const rtl::TStringList* rightLines, bool compared, bool equal)
    : TDRowItemBase(std::move(caption)),
      HasLeft(hasLeft),
      LeftText(SideLines(hasLeft, leftLines)),
      HasRight(hasRight),
      RightText(SideLines(hasRight, rightLines)),
      Compared(compared),
      Equal(equal) {}

std::string ShownText(const std::string& html) {
    std::string text;
    text.reserve(html.size());
    for (std::size_t at = 0; at < html.size();) {
        if (html[at] != '<') {
            text.push_back(html[at++]);
            continue;
        }
        const std::size_t end = html.find('>', at);
        if (end == std::string::npos) {
            text.append(html, at, std::string::npos);
            break;
        }
        const std::string_view tag = std::string_view(html).substr(at + 1, end - at - 1);
        if (tag == "BR" || tag == "br" || tag == "BR/" || tag == "br/") text.push_back('\n');
        at = end + 1;
    }
    return text;
}

void TDRowItem::Render(std::string& html, int level, bool alternate) const {
    CheckLevel(level, MaxRowLevel);
    const char* const suffix = alternate ? "2" : "1";
    const std::string left = HasLeft ? std::string("vleft") + suffix : "vna";
    const std::string right = HasRight ? std::string("vright") + suffix : "vna";
    const std::string markClass = Compared && !Equal ? "cmprne" : std::string("cmpre") + suffix;
    const char* const mark = !Compared ? "" : Equal ? "=" : "&#8800;";
    html += rtl::Format("<TD class=vname%s COLSPAN=%d>%s</TD><TD class=%s>%s</TD><TD class=%s>%s</TD>"
                        "<TD class=%s>%s</TD></TR>",
                        suffix, MaxRowLevel + 1 - level, Caption, left, LeftText, markClass, mark, right,
                        RightText);
    html += LineBreak;
}

TDRowItemGroup::~TDRowItemGroup() {
    for (auto& item : Items) item.reset();
}

int TDRowItemGroup::RowCount() const {
    int rows = 1;
    for (const auto& item : Items) rows += item->RowCount();
    return rows;
}

void TDRowItemGroup::Render(std::string& html, int level, bool) const {
    CheckLevel(level, MaxRowLevel - 1);
    const std::string heading =
        Anchor.empty() ? Caption : rtl::Format("<a name=\"%s\">%s</a>", Anchor, Caption);
    html += rtl::Format("<TD class=tdl%dh COLSPAN=%d>%s</TD></TR>", level + 1, 8 - level, heading);
    html += LineBreak;
    if (Items.empty()) return;
    html += rtl::Format("<TR><TD class=tdl%dv ROWSPAN=%d>&nbsp;</TD>", level + 1, RowCount() - 1);
    for (std::size_t i = 0; i < Items.size(); ++i) {
        if (i > 0) html += HtmlRowStartText;
        Items[i]->Render(html, level + 1, i % 2 == 1);
    }
}
