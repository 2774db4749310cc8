#pragma once
// Checks of a written page's shape: table tags nested and closed in order,
// equal row widths in every table, every link's anchor present.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace confreporttest {

struct PageTag {
    std::string Name;  // upper case
    bool Closing = false;
    bool SelfClosing = false;
    std::string Text;  // the whole tag
};

inline std::vector<PageTag> PageTags(const std::string& page) {
    std::vector<PageTag> tags;
    for (std::size_t i = page.find('<'); i != std::string::npos; i = page.find('<', i + 1)) {
        const std::size_t end = page.find('>', i);
        if (end == std::string::npos) break;
        PageTag tag;
        tag.Text = page.substr(i, end - i + 1);
        std::size_t p = i + 1;
        if (p < end && page[p] == '/') {
            tag.Closing = true;
            ++p;
        }
        while (p < end && std::isalnum(static_cast<unsigned char>(page[p])))
            tag.Name += static_cast<char>(std::toupper(static_cast<unsigned char>(page[p++])));
        tag.SelfClosing = page[end - 1] == '/';
        tags.push_back(tag);
    }
    return tags;
}

inline unsigned SpanOf(const std::string& tag, const char* attribute) {
    const std::size_t at = tag.find(attribute);
    if (at == std::string::npos) return 1;
    return static_cast<unsigned>(std::stoul(tag.substr(at + std::char_traits<char>::length(attribute))));
}

// One table being laid out: the rows still covered by cells above, per
// column, and the width of every row so far.
struct TableGrid {
    std::vector<unsigned> Covered;
    std::vector<unsigned> RowWidths;
    unsigned Column = 0;

    void StartRow() { Column = 0; }
    void AddCell(const std::string& tag) {
        while (Column < Covered.size() && Covered[Column] > 0) ++Column;
        const unsigned cols = SpanOf(tag, "COLSPAN="), rows = SpanOf(tag, "ROWSPAN=");
        if (Covered.size() < Column + cols) Covered.resize(Column + cols, 0);
        for (unsigned k = 0; k < cols; ++k) Covered[Column + k] = rows;
        Column += cols;
    }
    void EndRow() {
        RowWidths.push_back(static_cast<unsigned>(
            std::count_if(Covered.begin(), Covered.end(), [](unsigned n) { return n > 0; })));
        for (auto& n : Covered)
            if (n > 0) --n;
    }
};

// Table tags open and close in order; every table's rows have one width.
inline void ExpectWellFormedTables(const std::string& page) {
    static const std::set<std::string> tracked{"TABLE", "THEAD", "TBODY", "TR", "TD", "TH"};
    std::vector<std::string> open;
    std::vector<TableGrid> grids;
    for (const PageTag& tag : PageTags(page)) {
        if (!tracked.count(tag.Name)) continue;
        if (tag.Closing) {
            ASSERT_FALSE(open.empty()) << "stray " << tag.Text;
            ASSERT_EQ(open.back(), tag.Name) << "closes " << tag.Name << " inside " << open.back();
            open.pop_back();
            if (tag.Name == "TR") grids.back().EndRow();
            if (tag.Name == "TABLE") {
                const auto& widths = grids.back().RowWidths;
                for (unsigned width : widths)
                    EXPECT_EQ(width, widths.front()) << "rows of unequal width in a table";
                grids.pop_back();
            }
            continue;
        }
        if (tag.Name == "TABLE") grids.emplace_back();
        if (tag.Name == "TR") {
            ASSERT_FALSE(grids.empty());
            grids.back().StartRow();
        }
        if (tag.Name == "TD" || tag.Name == "TH") {
            ASSERT_FALSE(open.empty());
            ASSERT_EQ(open.back(), "TR") << tag.Text << " outside a row";
            grids.back().AddCell(tag.Text);
        }
        if (!tag.SelfClosing) open.push_back(tag.Name);
    }
    EXPECT_TRUE(open.empty()) << "unclosed " << (open.empty() ? "" : open.back());
}

inline std::vector<std::string> AttributeValues(const std::string& page, const std::string& prefix) {
    std::vector<std::string> values;
    for (std::size_t at = page.find(prefix); at != std::string::npos; at = page.find(prefix, at + 1)) {
        const std::size_t start = at + prefix.size();
        values.push_back(page.substr(start, page.find('"', start) - start));
    }
    return values;
}

inline void ExpectLinksResolve(const std::string& page) {
    const auto names = AttributeValues(page, "name=\"");
    const std::set<std::string> anchors(names.begin(), names.end());
    for (const std::string& target : AttributeValues(page, "href=\"#"))
        EXPECT_TRUE(anchors.count(target)) << "no anchor for link #" << target;
}

// The "<H1>" and "<H2>" headings in page order, their markup stripped.
inline std::vector<std::string> Headings(const std::string& page) {
    std::vector<std::string> headings;
    std::size_t at = 0;
    while ((at = page.find("<H", at)) != std::string::npos) {
        const char level = page[at + 2];
        if (level != '1' && level != '2') {
            ++at;
            continue;
        }
        const std::string close = std::string("</H") + level + ">";
        const std::size_t end = page.find(close, at);
        std::string inner = page.substr(page.find('>', at) + 1, end - page.find('>', at) - 1);
        std::string text;
        bool inTag = false;
        for (char c : inner) {
            if (c == '<') inTag = true;
            else if (c == '>') inTag = false;
            else if (!inTag) text += c;
        }
        headings.push_back(text);
        at = end;
    }
    return headings;
}

}  // namespace confreporttest
