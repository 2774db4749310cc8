#include "compare/Comparerows.h"

#include <string_view>

#include "base/Htmlutils.h"
#include "compare/Configlinks.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/StringList.h"

namespace {

// The page is a UTF-8 string with plain line feeds.
constexpr std::string_view LineBreak = "\n";

constexpr int MaxRowLevel = 4;  // groups one less: their children sit a level deeper

void CheckLevel(int level, int deepest) {
    if (level > deepest) throw rtl::ERangeError(rtl::Format("Maximum level %d", level + 1));
}

// Column counts and row spans: small numbers, written without a format.
void AppendColumns(std::string& html, int n) {
    if (n < 0) html += '-';
    char digits[12];
    const auto magnitude = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
    html.append(digits, static_cast<std::size_t>(rtl::PutDecimal(digits, magnitude, 1) - digits));
}

// A group's heading bar, then, where it has children, the indent strip
// beside the rowsBelow rows they fill, which opens the first child's table
// row.
void AppendGroupHead(std::string& html, int level, std::string_view caption, std::string_view anchor,
                     bool children, int rowsBelow) {
    CheckLevel(level, MaxRowLevel - 1);
    const char depth = static_cast<char>('1' + level);
    html += "<TD class=tdl";
    html += depth;
    html += "h COLSPAN=";
    AppendColumns(html, 8 - level);
    html += '>';
    if (anchor.empty()) {
        html += caption;
    } else {
        html += "<a name=\"";
        html += anchor;
        html += "\">";
        html += caption;
        html += "</a>";
    }
    html += "</TD></TR>";
    html += LineBreak;
    if (!children) return;
    html += "<TR><TD class=tdl";
    html += depth;
    html += "v ROWSPAN=";
    AppendColumns(html, rowsBelow);
    html += ">&nbsp;</TD>";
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

void AppendRowHtml(std::string& html, int level, bool alternate, std::string_view caption, bool hasLeft,
                   std::string_view left, bool hasRight, std::string_view right, bool compared, bool equal) {
    CheckLevel(level, MaxRowLevel);
    const char suffix = alternate ? '2' : '1';
    html += "<TD class=vname";
    html += suffix;
    html += " COLSPAN=";
    AppendColumns(html, MaxRowLevel + 1 - level);
    html += '>';
    html += caption;
    const auto valueCell = [&html, suffix](std::string_view cellClass, bool has, std::string_view text) {
        if (!has) {
            html += "</TD><TD class=vna>";
            return;
        }
        html += "</TD><TD class=";
        html += cellClass;
        html += suffix;
        html += '>';
        html += text;
    };
    valueCell("vleft", hasLeft, left);
    if (compared && !equal) {
        html += "</TD><TD class=cmprne>&#8800;";
    } else {
        html += "</TD><TD class=cmpre";
        html += suffix;
        html += compared ? ">=" : ">";
    }
    valueCell("vright", hasRight, right);
    html += "</TD></TR>";
    html += LineBreak;
}

void TDRowItem::Render(std::string& html, int level, bool alternate) const {
    AppendRowHtml(html, level, alternate, Caption, HasLeft, LeftText, HasRight, RightText, Compared, Equal);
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
    AppendGroupHead(html, level, Caption, Anchor, !Items.empty(), Items.empty() ? 0 : RowCount() - 1);
    for (std::size_t i = 0; i < Items.size(); ++i) {
        if (i > 0) html += HtmlRowStartText;
        Items[i]->Render(html, level + 1, i % 2 == 1);
    }
}

void TDRowList::Reserve(std::size_t rows, std::size_t textBytes) {
    FRows.reserve(rows);
    FText.reserve(textBytes);
}

void TDRowList::Add(std::string_view caption, bool hasLeft, std::string_view leftText, bool hasRight,
                    std::string_view rightText, bool compared, bool equal) {
    FText += caption;
    const auto captionEnd = static_cast<std::uint32_t>(FText.size());
    if (hasLeft) AppendHtmlEncoded(FText, leftText);
    const auto leftEnd = static_cast<std::uint32_t>(FText.size());
    if (hasRight) AppendHtmlEncoded(FText, rightText);
    const auto flags = static_cast<std::uint8_t>((hasLeft ? HasLeftFlag : 0) | (hasRight ? HasRightFlag : 0) |
                                                 (compared ? ComparedFlag : 0) | (equal ? EqualFlag : 0));
    FRows.push_back({captionEnd, leftEnd, static_cast<std::uint32_t>(FText.size()), flags});
}

void TDRowList::Render(std::string& html, int level, bool) const {
    AppendGroupHead(html, level, Caption, std::string_view(), !FRows.empty(), static_cast<int>(FRows.size()));
    const std::string_view text(FText);
    std::uint32_t from = 0;
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        const TRow& row = FRows[i];
        if (i > 0) html += HtmlRowStartText;
        AppendRowHtml(html, level + 1, i % 2 == 1, text.substr(from, row.CaptionEnd - from),
                      (row.Flags & HasLeftFlag) != 0, text.substr(row.CaptionEnd, row.LeftEnd - row.CaptionEnd),
                      (row.Flags & HasRightFlag) != 0, text.substr(row.LeftEnd, row.RightEnd - row.LeftEnd),
                      (row.Flags & ComparedFlag) != 0, (row.Flags & EqualFlag) != 0);
        from = row.RightEnd;
    }
}
