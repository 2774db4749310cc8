#pragma once
// Helpers of the section tests: loaded configurations from ConfigBuilder,
// the page of a pair, the rows of one group and the check that every link
// of the page finds its anchor.

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "compare/Compareconfigs.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "tests/compare/CompareHtmlRows.h"

namespace comparetest {

inline std::unique_ptr<TRegConfig> LoadedConfig(const testsupport::ConfigBuilder& builder, bool channels = true) {
    auto config = builder.Make();
    config->ChannelsLoaded = channels ? 1 : 0;
    return config;
}

inline std::string ComparePage(const TRegConfig& a, const TRegConfig& b) {
    std::string html;
    CompareConfigsToHtml(a, b, "1", html, "2");
    return html;
}

// The rows below the first group whose heading holds this anchor.
inline std::vector<HtmlRow> AnchoredRows(const std::vector<HtmlRow>& rows, const std::string& anchor) {
    return GroupRows(rows, "<a name=\"" + anchor + "\">");
}

// The rows below the first group captioned exactly so.
inline std::vector<HtmlRow> NamedGroupRows(const std::vector<HtmlRow>& rows, const std::string& caption) {
    std::vector<HtmlRow> inside;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].Group || rows[i].Caption != caption) continue;
        for (std::size_t j = i + 1; j < rows.size() && rows[j].Level > rows[i].Level; ++j) inside.push_back(rows[j]);
        break;
    }
    return inside;
}

// The first row so captioned; a missing row fails the test that asks.
inline HtmlRow RowOf(const std::vector<HtmlRow>& group, const std::string& caption) {
    const HtmlRow* row = FindRow(group, caption);
    if (!row) throw std::runtime_error("no row " + caption);
    return *row;
}

inline std::vector<std::string> Captions(const std::vector<HtmlRow>& rows) {
    std::vector<std::string> captions;
    for (const HtmlRow& row : rows) captions.push_back(row.Caption);
    return captions;
}

// Link targets of the page without an anchor of their name.
inline std::vector<std::string> DanglingLinks(const std::string& html) {
    std::set<std::string> names;
    for (std::size_t at = html.find("name=\""); at != std::string::npos; at = html.find("name=\"", at + 1)) {
        const std::size_t from = at + 6;
        names.insert(html.substr(from, html.find('"', from) - from));
    }
    std::vector<std::string> dangling;
    for (std::size_t at = html.find("href=\"#"); at != std::string::npos; at = html.find("href=\"#", at + 1)) {
        const std::size_t from = at + 7;
        const std::string target = html.substr(from, html.find('"', from) - from);
        if (!names.count(target)) dangling.push_back(target);
    }
    return dangling;
}

// Counts of the marks of a set of rows.
struct SideCounts {
    int Rows = 0, LeftOnly = 0, RightOnly = 0, Both = 0, Neither = 0, Equal = 0, Different = 0;
};
inline SideCounts CountSides(const std::vector<HtmlRow>& rows) {
    SideCounts c;
    for (const HtmlRow& row : rows) {
        if (row.Group) continue;
        ++c.Rows;
        if (row.HasLeft() && row.HasRight()) ++c.Both;
        else if (row.HasLeft()) ++c.LeftOnly;
        else if (row.HasRight()) ++c.RightOnly;
        else ++c.Neither;
        if (row.Mark == "=") ++c.Equal;
        if (row.Mark == "&#8800;") ++c.Different;
    }
    return c;
}

}  // namespace comparetest
