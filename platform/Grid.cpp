/*
 * Turns editor numbers into text and back, computes column fits, and keeps a grid's sizes, spans
 * and cell navigation. GridColumnFits reads set widths, user marks and spans from a TGridLayout
 * and returns fits without storing them; SetColFit takes them in and ColWidth merges them with the
 * set width. Spans live in two maps that must agree, so SetCellSpan, RemoveSpan and ClearSpans
 * change both. MoveFrom goes through Step and NextShownCol and resolves the landing cell with
 * Origin. Call SetSize before SetFixed, because the fixed part is clamped to the current counts.
 */
#include "platform/Grid.h"

#include <algorithm>
#include <cmath>

#include "platform/FormatSettings.h"
#include "platform/Numbers.h"

namespace rtl {

// Compares only the field that the kind edits, so a Combo with other Items but the same ItemIndex
// counts as unchanged. The kind is taken from Filled alone.
bool GridEditorChanged(const TGridEditor& Filled, const TGridEditor& Now) {
    switch (Filled.Kind) {
    case TGridEditorKind::None:
    case TGridEditorKind::Button:
        return false;
    case TGridEditorKind::CheckBox:
        return Filled.Checked != Now.Checked;
    case TGridEditorKind::Combo:
        return Filled.ItemIndex != Now.ItemIndex;
    case TGridEditorKind::Numeric:
    case TGridEditorKind::Spin:
        return Filled.Number != Now.Number;
    case TGridEditorKind::Date:
        return Filled.Date != Now.Date;
    case TGridEditorKind::Text:
    case TGridEditorKind::ButtonEdit:
    case TGridEditorKind::Mask:
        return Filled.Text != Now.Text;
    }
    return false;
}

// Each pair starts where the last one ended, so the order matters: 4 → 2 gives (4,3), (3,2). Equal
// positions give an empty list.
std::vector<std::pair<int, int>> GridMoveExchanges(int From, int To) {
    std::vector<std::pair<int, int>> out;
    const int step = To > From ? 1 : -1;
    for (int i = From; i != To; i += step) out.emplace_back(i, i + step);
    return out;
}

void GridFormatDecimals(const std::string& Format, int& MinDecimals, int& MaxDecimals) {
    MinDecimals = MaxDecimals = 0;
    const auto point = Format.find('.');
    if (point == std::string::npos) return;
    for (std::size_t i = point + 1; i < Format.size(); ++i) {
        if (Format[i] == '0') {
            ++MinDecimals;
            ++MaxDecimals;
        } else if (Format[i] == '#') {
            ++MaxDecimals;
        } else {
            break;
        }
    }
}

namespace {

// Rounds to MaxDecimals first, then cuts trailing zeros down to MinDecimals. With a comma as
// separator, 2.5 with (1, 6) goes from "2,500000" to "2,5", and 3 with (0, 2) from "3,00" to "3".
std::string FixedText(double Value, int MinDecimals, int MaxDecimals) {
    std::string text = FloatToStrF(Value, ffFixed, 18, MaxDecimals);
    const char sep = FormatSettings().DecimalSeparator;
    const auto point = text.find(sep);
    if (point == std::string::npos) {
        if (text == "-0") text = "0";
        return text;
    }
    std::size_t keep = text.size();
    while (keep > point + 1 + static_cast<std::size_t>(MinDecimals) && text[keep - 1] == '0') --keep;
    if (keep == point + 1) --keep;  // no decimals left: no separator either
    text.resize(keep);
    if (text[0] == '-' && text.find_first_not_of(std::string("-0") + sep) == std::string::npos)
        text.erase(0, 1);  // a negative value rounded to zero shows no sign
    return text;
}

}  // namespace

// Negative counts become 0 and a maximum below the minimum is raised to it, so (2, 0) gives
// "0.00".
std::string GridDecimalsFormat(int MinDecimals, int MaxDecimals) {
    const int lo = std::max(0, MinDecimals);
    const int hi = std::max(lo, MaxDecimals);
    if (hi == 0) return "0";
    return "0." + std::string(static_cast<std::size_t>(lo), '0') + std::string(static_cast<std::size_t>(hi - lo), '#');
}

std::string FormatGridNumber(double Value, const std::string& Format) {
    int minDec = 0, maxDec = 0;
    GridFormatDecimals(Format, minDec, maxDec);
    return FixedText(Value, minDec, maxDec);
}

std::string GridNumberText(const TGridEditor& Editor) {
    if (!Editor.Format.empty()) return FormatGridNumber(Editor.Number, Editor.Format);
    const int d = std::clamp(Editor.Decimals, 0, 18);
    return FixedText(Editor.Number, d, d);
}

bool ParseGridNumber(const std::string& Text, double& Value) {
    std::string text = Text;
    const char sep = FormatSettings().DecimalSeparator;
    std::replace(text.begin(), text.end(), '.', sep);
    // An exponent is refused before the conversion, so "1e5" fails here. Use Value only when the
    // result is true.
    if (text.find_first_of("eE") != std::string::npos) return false;
    return TryStrToFloat(text, Value) && std::isfinite(Value);
}

std::vector<int> GridColumnFits(const TGridLayout& Layout, const std::vector<TGridCellNeed>& Needs) {
    const int cols = Layout.ColCount();
    std::vector<int> fits(static_cast<std::size_t>(std::max(cols, 0)), 0);
    const auto fitted = [&](int c) { return !Layout.ColHidden(c) && !Layout.ColSizedByUser(c); };
    // Uses the set width and the fits gathered in this call, not ColWidth, so fits already stored
    // in the layout do not feed into the new ones and columns can shrink again.
    const auto width = [&](int c) {
        return Layout.ColSizedByUser(c) ? Layout.DesignedColWidth(c)
                                        : std::max(Layout.DesignedColWidth(c), fits[static_cast<std::size_t>(c)]);
    };
    struct TSpanNeed {
        int First, Last, Width, Shown;
    };
    std::vector<TSpanNeed> spans;
    for (const TGridCellNeed& need : Needs) {
        if (need.Col < 0 || need.Col >= cols || need.Width <= 0) continue;
        const int span = std::max(Layout.CellSpan(need.Col, need.Row).Cols, 1);
        const int last = std::min(need.Col + span, cols) - 1;
        int shown = 0, only = -1;
        for (int c = need.Col; c <= last; ++c)
            if (!Layout.ColHidden(c)) ++shown, only = c;
        // A span with a single shown column puts its whole need on that column, like a plain cell;
        // with none shown the need is dropped.
        if (shown == 1) {
            if (fitted(only)) fits[static_cast<std::size_t>(only)] = std::max(fits[static_cast<std::size_t>(only)], need.Width);
        } else if (shown > 1) {
            spans.push_back({need.Col, last, need.Width, shown});
        }
    }
    // Narrow spans first, so that a wide one sees what they already took.
    std::stable_sort(spans.begin(), spans.end(), [](const TSpanNeed& a, const TSpanNeed& b) { return a.Shown < b.Shown; });
    for (const TSpanNeed& s : spans) {
        int have = 0, takers = 0;
        for (int c = s.First; c <= s.Last; ++c) {
            if (Layout.ColHidden(c)) continue;
            have += width(c);
            if (fitted(c)) ++takers;
        }
        // User-sized columns count in have but take no share. Two 70-pixel columns under a span
        // needing 201 have 140, so 61 is missing.
        if (have >= s.Width || takers == 0) continue;
        int extra = s.Width - have;
        for (int c = s.First; c <= s.Last && takers > 0; ++c) {
            if (!fitted(c)) continue;
            // Dividing by the takers still left passes the rounding remainder on to later columns:
            // 61 over two gives 30, then 31.
            const int share = extra / takers--;
            extra -= share;
            // Stores the full width, not just the share, because ColWidth takes the larger of set
            // width and fit: 70 + 30 gives 100.
            fits[static_cast<std::size_t>(c)] = width(c) + share;
        }
    }
    return fits;
}

// ---------------------------------------------------------------------------

void TGridLayout::SetSize(int Cols, int Rows) {
    FColCount = std::max(Cols, FFixedCols);
    FRowCount = std::max(Rows, FFixedRows);
    FColWidths.resize(FColCount, -1);
    FColFits.resize(FColCount, 0);
    FRowHeights.resize(FRowCount, -1);
    DropOutsideSpans();
}

void TGridLayout::SetFixed(int Cols, int Rows) {
    FFixedCols = std::clamp(Cols, 0, std::min(MaxFixed, FColCount));
    FFixedRows = std::clamp(Rows, 0, std::min(MaxFixed, FRowCount));
    DropOutsideSpans();
}

void TGridLayout::SetDefaultColWidth(int Width) { FDefaultColWidth = std::max(Width, 0); }
void TGridLayout::SetDefaultRowHeight(int Height) { FDefaultRowHeight = std::max(Height, 1); }

int TGridLayout::DesignedColWidth(int Col) const {
    if (Col < 0 || Col >= FColCount) return 0;
    return FColWidths[Col] < 0 ? FDefaultColWidth : FColWidths[Col];
}

int TGridLayout::ColWidth(int Col) const {
    const int set = DesignedColWidth(Col);
    // Zero means hidden or out of range; returning early keeps a fit from showing the column and
    // FColFits from being indexed outside. A user-sized column has fit -1, so its set width wins.
    return set == 0 ? 0 : std::max(set, FColFits[Col]);
}

void TGridLayout::SetColWidth(int Col, int Width) {
    if (Col < 0 || Col >= FColCount) return;
    FColWidths[Col] = std::max(Width, 0);
    // Only the user's mark is cleared; a fit from SetColFit stays and can still widen the column.
    if (FColFits[Col] < 0) FColFits[Col] = 0;
}

void TGridLayout::SetColFit(int Col, int Width) {
    if (Col < 0 || Col >= FColCount || FColFits[Col] < 0) return;
    FColFits[Col] = std::max(Width, 0);
}

int TGridLayout::ColFit(int Col) const {
    if (Col < 0 || Col >= FColCount) return 0;
    return std::max(FColFits[Col], 0);
}

void TGridLayout::SetColWidthByUser(int Col, int Width) {
    if (Col < 0 || Col >= FColCount) return;
    FColWidths[Col] = std::max(Width, 0);
    FColFits[Col] = -1;
}

bool TGridLayout::ColSizedByUser(int Col) const { return Col >= 0 && Col < FColCount && FColFits[Col] < 0; }

int TGridLayout::RowHeight(int Row) const {
    if (Row < 0 || Row >= FRowCount) return 0;
    return FRowHeights[Row] < 0 ? FDefaultRowHeight : FRowHeights[Row];
}

// The height is at least 1, so unlike a column no row can be hidden, and Step need not look for
// shown rows.
void TGridLayout::SetRowHeight(int Row, int Height) {
    if (Row < 0 || Row >= FRowCount) return;
    FRowHeights[Row] = std::max(Height, 1);
}

int TGridLayout::FixedWidth() const {
    int w = 0;
    for (int c = 0; c < FFixedCols; ++c) w += ColWidth(c);
    return w;
}

int TGridLayout::FixedHeight() const {
    int h = 0;
    for (int r = 0; r < FFixedRows; ++r) h += RowHeight(r);
    return h;
}

int TGridLayout::FixedColAt(int X) const {
    int left = 0;
    for (int c = 0; c < FFixedCols; ++c) {
        const int w = ColWidth(c);
        // The range is half-open, so a border pixel belongs to the next column, and a hidden
        // column of width 0 never matches.
        if (X >= left && X < left + w) return c;
        left += w;
    }
    return -1;
}

int TGridLayout::FixedRowAt(int Y) const {
    int top = 0;
    for (int r = 0; r < FFixedRows; ++r) {
        const int h = RowHeight(r);
        if (Y >= top && Y < top + h) return r;
        top += h;
    }
    return -1;
}

int TGridLayout::FixedColLeft(int Col) const {
    int left = 0;
    for (int c = 0; c < std::min(Col, FFixedCols); ++c) left += ColWidth(c);
    return left;
}

int TGridLayout::FixedRowTop(int Row) const {
    int top = 0;
    for (int r = 0; r < std::min(Row, FFixedRows); ++r) top += RowHeight(r);
    return top;
}

// Coordinates come by value, so callers may pass those held in an FCovered entry that this call
// erases. A cell that is no origin is left alone.
void TGridLayout::RemoveSpan(int Col, int Row) {
    auto it = FSpans.find({Col, Row});
    if (it == FSpans.end()) return;
    for (int c = Col; c < Col + it->second.Cols; ++c)
        for (int r = Row; r < Row + it->second.Rows; ++r) FCovered.erase(Key(c, r));
    FSpans.erase(it);
}

void TGridLayout::SetCellSpan(int Col, int Row, int Cols, int Rows) {
    if (Col < 0 || Row < 0 || Col >= FColCount || Row >= FRowCount) return;
    // A span keeps to its part: it would otherwise scroll half away.
    const int colEnd = Col < FFixedCols ? FFixedCols : FColCount;
    const int rowEnd = Row < FFixedRows ? FFixedRows : FRowCount;
    // With one fixed column, 3 columns from column 0 become 1. The upper bound is at least 1
    // because the origin lies inside its part.
    Cols = std::clamp(Cols, 1, colEnd - Col);
    Rows = std::clamp(Rows, 1, rowEnd - Row);
    RemoveSpan(Col, Row);
    // An origin inside the new span's area, or a span covering our origin, goes.
    if (auto it = FCovered.find(Key(Col, Row)); it != FCovered.end()) RemoveSpan(it->second.Col, it->second.Row);
    // Clears every span that touches the area, by its origin or by a covered cell, so that no
    // covered cell belongs to two origins.
    for (int c = Col; c < Col + Cols; ++c)
        for (int r = Row; r < Row + Rows; ++r) {
            if (auto it = FCovered.find(Key(c, r)); it != FCovered.end())
                RemoveSpan(it->second.Col, it->second.Row);
            RemoveSpan(c, r);
        }
    // Tested after the removals, so 1 × 1 also dissolves a larger span that covered the cell.
    if (Cols == 1 && Rows == 1) return;
    FSpans[{Col, Row}] = TGridSpan{Cols, Rows};
    for (int c = Col; c < Col + Cols; ++c)
        for (int r = Row; r < Row + Rows; ++r)
            if (c != Col || r != Row) FCovered[Key(c, r)] = TGridCell{Col, Row};
}

TGridSpan TGridLayout::CellSpan(int Col, int Row) const {
    if (auto it = FSpans.find({Col, Row}); it != FSpans.end()) return it->second;
    if (FCovered.count(Key(Col, Row))) return TGridSpan{0, 0};
    return TGridSpan{};
}

TGridCell TGridLayout::Origin(int Col, int Row) const {
    if (auto it = FCovered.find(Key(Col, Row)); it != FCovered.end()) return it->second;
    return TGridCell{Col, Row};
}

void TGridLayout::ClearSpans() {
    FSpans.clear();
    FCovered.clear();
}

// Works on a copy because SetCellSpan changes FSpans. Each span is clipped anew: 3 columns from
// column 2 become 2 in a four-column grid, and a span whose origin is outside vanishes. Growing
// back does not restore them.
void TGridLayout::DropOutsideSpans() {
    std::vector<std::pair<std::pair<int, int>, TGridSpan>> keep(FSpans.begin(), FSpans.end());
    ClearSpans();
    for (const auto& [at, span] : keep) SetCellSpan(at.first, at.second, span.Cols, span.Rows);
}

// Col itself is tested first, so callers pass the first candidate. A start in the fixed columns or
// past the end gives -1 at once.
int TGridLayout::NextShownCol(int Col, int Direction) const {
    for (int c = Col; c >= FFixedCols && c < FColCount; c += Direction)
        if (!ColHidden(c)) return c;
    return -1;
}

TGridCell TGridLayout::FirstDataCell() const {
    const int c = NextShownCol(FFixedCols, 1);
    if (c < 0 || FRowCount <= FFixedRows) return TGridCell{-1, -1};
    return Origin(c, FFixedRows);
}

// One step in a direction from an origin, without wrapping; {-1,-1} at the edge.
TGridCell TGridLayout::Step(TGridCell O, TGridMove Move) const {
    // O must be an origin: a covered cell has a 0 × 0 span, so Right would begin at O.Col itself.
    // From an origin at column 2 spanning 3, Right begins at 5.
    const TGridSpan span = CellSpan(O.Col, O.Row);
    switch (Move) {
    case TGridMove::Right:
    case TGridMove::Next: {
        const int c = NextShownCol(O.Col + span.Cols, 1);
        return c < 0 ? TGridCell{-1, -1} : Origin(c, O.Row);
    }
    case TGridMove::Left:
    case TGridMove::Prev: {
        const int c = NextShownCol(O.Col - 1, -1);
        return c < 0 ? TGridCell{-1, -1} : Origin(c, O.Row);
    }
    case TGridMove::Down:
    case TGridMove::DownWrap: {
        const int r = O.Row + span.Rows;
        return r >= FRowCount ? TGridCell{-1, -1} : Origin(O.Col, r);
    }
    case TGridMove::Up: {
        const int r = O.Row - 1;
        return r < FFixedRows ? TGridCell{-1, -1} : Origin(O.Col, r);
    }
    }
    return TGridCell{-1, -1};
}

TGridCell TGridLayout::MoveFrom(TGridCell From, TGridMove Move, bool Wrap) const {
    if (!IsDataCell(From.Col, From.Row)) {
        const TGridCell first = FirstDataCell();
        return first.Col < 0 ? From : first;
    }
    // Steps start from the origin, but a failed move returns From as given, even when it is a
    // covered cell.
    const TGridCell start = Origin(From.Col, From.Row);
    TGridCell next = Step(start, Move);
    if (next.Col >= 0 || Move == TGridMove::Left || Move == TGridMove::Right || Move == TGridMove::Up ||
        Move == TGridMove::Down)
        return next.Col >= 0 ? next : From;
    // Next, Prev and DownWrap go on in the following row (column).
    const int firstCol = NextShownCol(FFixedCols, 1);
    const int lastCol = NextShownCol(FColCount - 1, -1);
    // Both firstCol and lastCol are -1 when every data column is hidden, so one test serves for
    // both.
    if (firstCol < 0) return From;
    switch (Move) {
    case TGridMove::Next:
        if (From.Row + 1 < FRowCount) return Origin(firstCol, From.Row + 1);
        return Wrap ? Origin(firstCol, FFixedRows) : From;
    case TGridMove::Prev:
        if (From.Row - 1 >= FFixedRows) return Origin(lastCol, From.Row - 1);
        return Wrap ? Origin(lastCol, FRowCount - 1) : From;
    case TGridMove::DownWrap: {
        // The bottom is reached, so the search resumes in the top data row of the next shown
        // column beyond the span.
        const int c = NextShownCol(start.Col + CellSpan(start.Col, start.Row).Cols, 1);
        if (c >= 0) return Origin(c, FFixedRows);
        return Wrap ? Origin(firstCol, FFixedRows) : From;
    }
    default:
        return From;
    }
}

void TGridLayout::ExchangeCols(int Col1, int Col2) {
    if (Col1 < 0 || Col2 < 0 || Col1 >= FColCount || Col2 >= FColCount) return;
    std::swap(FColWidths[Col1], FColWidths[Col2]);
    // The fit moves with the width, so a user-sized mark of -1 stays with its column. Spans keep
    // their coordinates.
    std::swap(FColFits[Col1], FColFits[Col2]);
}

void TGridLayout::ExchangeRows(int Row1, int Row2) {
    if (Row1 < 0 || Row2 < 0 || Row1 >= FRowCount || Row2 >= FRowCount) return;
    std::swap(FRowHeights[Row1], FRowHeights[Row2]);
}

}  // namespace rtl
