#pragma once
// Reads the comparison page back as its table rows, in page order, so tests
// can speak of captions, sides and marks instead of markup.

#include <string>
#include <vector>

namespace comparetest {

struct HtmlRow {
    bool Group = false;
    int Level = 0;  // 0 for a section group or a top-level row
    std::string Caption;
    std::string LeftClass, Left;  // rows only
    std::string MarkClass, Mark;
    std::string RightClass, Right;

    bool HasLeft() const { return LeftClass != "vna"; }
    bool HasRight() const { return RightClass != "vna"; }
};

struct HtmlCell {
    std::string Class;
    int Span = 0;  // COLSPAN, 0 without one
    std::string Text;
};

inline std::vector<HtmlCell> ReadHtmlCells(const std::string& html) {
    std::vector<HtmlCell> cells;
    const std::string open = "<TD class=";
    for (std::size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
        const std::size_t tagEnd = html.find('>', at);
        const std::size_t close = html.find("</TD>", tagEnd);
        if (tagEnd == std::string::npos || close == std::string::npos) break;
        const std::string tag = html.substr(at + open.size(), tagEnd - at - open.size());
        HtmlCell cell;
        cell.Class = tag.substr(0, tag.find(' '));
        if (const std::size_t span = tag.find("COLSPAN="); span != std::string::npos)
            cell.Span = std::stoi(tag.substr(span + 8));
        cell.Text = html.substr(tagEnd + 1, close - tagEnd - 1);
        cells.push_back(std::move(cell));
    }
    return cells;
}

// Group headings and compared rows; strips and the result block are skipped.
inline std::vector<HtmlRow> ReadHtmlRows(const std::string& html) {
    const std::vector<HtmlCell> cells = ReadHtmlCells(html);
    std::vector<HtmlRow> rows;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const HtmlCell& c = cells[i];
        HtmlRow row;
        if (c.Class.size() == 5 && c.Class.compare(0, 3, "tdl") == 0 && c.Class[4] == 'h') {
            row.Group = true;
            row.Level = c.Class[3] - '1';
            row.Caption = c.Text;
        } else if (c.Class.compare(0, 5, "vname") == 0 && i + 3 < cells.size() &&
                   cells[i + 1].Class.compare(0, 3, "res") != 0) {
            row.Level = 5 - c.Span;
            row.Caption = c.Text;
            row.LeftClass = cells[i + 1].Class;
            row.Left = cells[i + 1].Text;
            row.MarkClass = cells[i + 2].Class;
            row.Mark = cells[i + 2].Text;
            row.RightClass = cells[i + 3].Class;
            row.Right = cells[i + 3].Text;
            i += 3;
        } else {
            continue;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The rows of the first group with this caption (its own sub-groups
// included), the heading left out.
inline std::vector<HtmlRow> GroupRows(const std::vector<HtmlRow>& rows, const std::string& caption) {
    std::vector<HtmlRow> inside;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].Group || rows[i].Caption.find(caption) == std::string::npos) continue;
        for (std::size_t j = i + 1; j < rows.size() && rows[j].Level > rows[i].Level; ++j)
            inside.push_back(rows[j]);
        break;
    }
    return inside;
}

inline const HtmlRow* FindRow(const std::vector<HtmlRow>& rows, const std::string& caption) {
    for (const HtmlRow& row : rows)
        if (row.Caption == caption) return &row;
    return nullptr;
}

}  // namespace comparetest
