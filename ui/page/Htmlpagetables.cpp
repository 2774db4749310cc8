// Tables: the columns' widths from what their cells hold and ask for, then
// row after row, a cell over several rows placed with its last.

#include <algorithm>
#include <cmath>
#include <numeric>

#include "ui/page/Htmlpagework.h"

namespace HtmlPage {

namespace {

// What a cell's box adds to its content. ColumnNeeds adds it and the layout takes it off again, so
// both must use the same sum.
double Horizontal(const TBox& b) {
    return b.Padding[Left] + b.Padding[Right] + b.Border[Left].Width + b.Border[Right].Width;
}

// The same for the height. Margins are not part of either.
double Vertical(const TBox& b) {
    return b.Padding[Top] + b.Padding[Bottom] + b.Border[Top].Width + b.Border[Bottom].Width;
}

// Adds `extra` to the columns [first, first + count), in proportion to
// their weights (evenly where none has weight).
void Spread(std::vector<double>& values, const std::vector<double>& weights, std::size_t first, std::size_t count,
            double extra, const std::vector<bool>* only = nullptr) {
    // Sharing 30 over the weights 1 and 2 adds 10 and 20. `values` and `weights` may be the same
    // vector: the total is taken first, and each weight is read before its own column changes.
    std::vector<std::size_t> taking;
    for (std::size_t c = first; c < first + count; ++c)
        if (!only || (*only)[c]) taking.push_back(c);
    // With no column allowed to take it, the extra is dropped.
    if (taking.empty()) return;
    double total = 0;
    for (std::size_t c : taking) total += weights[c];
    for (std::size_t c : taking)
        values[c] += total > 0 ? extra * weights[c] / total : extra / static_cast<double>(taking.size());
}

// What the columns get of a table `width` wide: each at least its narrowest,
// then fixed widths, then percentages of the table, then as wide as their
// text would go; what is left goes to the columns without a width of
// their own.
std::vector<double> ColumnWidths(const std::vector<double>& low, const std::vector<double>& high,
                                 const std::vector<double>& percent, const std::vector<double>& fixed,
                                 double width, double room) {
    // `width` is the whole table and serves for percentages; `room` is what remains for the
    // columns without borders and spacing.
    const std::size_t n = low.size();
    std::vector<double> w = low;
    double left = room - std::accumulate(low.begin(), low.end(), 0.0);
    // Raises columns towards a target and never shrinks them. If less is left than they need, all
    // get the same share of their need: needs of 30 and 60 with 45 left give 15 and 30.
    const auto grow = [&](auto target) {
        std::vector<double> need(n, 0);
        double total = 0;
        for (std::size_t c = 0; c < n; ++c) {
            need[c] = std::max(0.0, target(c) - w[c]);
            total += need[c];
        }
        if (total <= 0 || left <= 0) return;
        const double share = std::min(1.0, left / total);
        for (std::size_t c = 0; c < n; ++c) w[c] += need[c] * share;
        left -= total * share;
    };
    // The order of these three calls is the order of precedence, as each uses up part of `left`
    // before the next.
    grow([&](std::size_t c) { return fixed[c]; });
    grow([&](std::size_t c) { return percent[c] * width / 100; });
    // A target of 0 keeps columns with a width of their own out of this round.
    grow([&](std::size_t c) { return percent[c] > 0 || fixed[c] > 0 ? 0.0 : high[c]; });
    // Free columns take the surplus by the width of their text; without any, the percentage
    // columns do, and failing those all columns grow in proportion.
    if (left > 0) {
        std::vector<bool> free(n), pct(n);
        bool anyFree = false, anyPct = false;
        for (std::size_t c = 0; c < n; ++c) {
            free[c] = percent[c] == 0 && fixed[c] == 0;
            pct[c] = percent[c] > 0;
            anyFree = anyFree || free[c];
            anyPct = anyPct || pct[c];
        }
        if (anyFree) Spread(w, high, 0, n, left, &free);
        else if (anyPct) Spread(w, percent, 0, n, left, &pct);
        else Spread(w, w, 0, n, left);
    }
    // Whole pixels, so that borders fall on them; the rounding goes to the
    // columns from the left.
    double rest = 0;
    // Three columns of 33.33 become 33 each with a rest of 1, which makes 34, 33 and 33.
    for (double& x : w) {
        const double whole = std::floor(x);
        rest += x - whole;
        x = whole;
    }
    // Compared with a half and not with one, because the summed fractions may come to slightly
    // less than a whole pixel.
    for (std::size_t c = 0; c < n && rest >= 0.5; ++c, rest -= 1) w[c] += 1;
    return w;
}

}  // namespace

// Gathers for each column its narrowest and widest content and the percentage or pixels its cells
// ask for. Nested tables are measured on the way, as CellExtent calls back here.
TPageLayout::TColumns TPageLayout::ColumnNeeds(const TTable& table) {
    const std::size_t n = table.Columns;
    const double spacing = table.Spacing;
    TColumns cols;
    std::vector<double>&low = cols.Low, &high = cols.High, &percent = cols.Percent, &fixed = cols.Fixed;
    low.assign(n, 0);
    high.assign(n, 0);
    percent.assign(n, 0);
    fixed.assign(n, 0);
    std::vector<std::size_t> order(table.Cells.size());
    std::iota(order.begin(), order.end(), 0);
    // Cells over fewer columns go first, so that a spanning cell adds only what its columns still
    // lack.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return table.Cells[a].ColumnSpan < table.Cells[b].ColumnSpan;
    });
    for (const std::size_t index : order) {
        const TCell& cell = table.Cells[index];
        // A cell that starts beyond the last column is ignored, and the layout functions make the
        // same test.
        if (cell.Column >= n) continue;
        const std::size_t first = cell.Column, span = std::min<std::size_t>(cell.ColumnSpan, n - first);
        auto [narrow, wide] = CellExtent(cell);
        narrow += Horizontal(cell.Box);
        wide += Horizontal(cell.Box);
        // A width in pixels replaces the widest extent, but cannot go below what the content
        // needs.
        if (cell.Width.Unit == TLength::Px) wide = std::max(narrow, cell.Width.Value);
        if (span == 1) {
            low[first] = std::max(low[first], narrow);
            high[first] = std::max(high[first], wide);
            if (cell.Width.Unit == TLength::Percent) percent[first] = std::max(percent[first], cell.Width.Value);
            if (cell.Width.Unit == TLength::Px) fixed[first] = std::max(fixed[first], cell.Width.Value);
            continue;
        }
        const auto sum = [&](const std::vector<double>& v) {
            return std::accumulate(v.begin() + static_cast<long>(first), v.begin() + static_cast<long>(first + span),
                                   0.0);
        };
        // A spanning cell also covers the spacing between its columns: over three columns with a
        // spacing of 2 that is 4 pixels its columns need not supply.
        const double gaps = spacing * static_cast<double>(span - 1);
        // Weighted by the widest extents, so the columns with the longer text take more of the
        // lack.
        if (narrow > sum(low) + gaps) Spread(low, high, first, span, narrow - sum(low) - gaps);
        if (wide > sum(high) + gaps) Spread(high, high, first, span, wide - sum(high) - gaps);
        if (cell.Width.Unit == TLength::Percent && cell.Width.Value > sum(percent)) {
            std::vector<bool> free(n, false);
            // The missing percentage goes to columns that have asked for nothing yet; if there are
            // none, it is dropped.
            for (std::size_t c = first; c < first + span; ++c) free[c] = percent[c] == 0 && fixed[c] == 0;
            Spread(percent, high, first, span, cell.Width.Value - sum(percent), &free);
        }
    }
    for (std::size_t c = 0; c < n; ++c) {
        // Whole pixels up: a column rounded down would break its widest line.
        low[c] = std::ceil(low[c] - 1e-6);
        high[c] = std::max(std::ceil(high[c] - 1e-6), low[c]);
        if (fixed[c] > 0) fixed[c] = std::max(fixed[c], low[c]);
    }
    // Spacing stands before, between and after the columns, so n columns have n + 1 gaps: three
    // columns with a spacing of 2 take 8 pixels besides the borders.
    cols.Around = table.Box.Border[Left].Width + table.Box.Border[Right].Width + spacing * static_cast<double>(n + 1);
    return cols;
}

// Returns the columns' widths and sets `width` to that of the whole table, borders and spacing
// included.
std::vector<double> TPageLayout::TableColumns(const TTable& table, double available, double& width) {
    const TColumns cols = ColumnNeeds(table);
    const std::size_t n = table.Columns;
    const double narrowest = std::accumulate(cols.Low.begin(), cols.Low.end(), 0.0) + cols.Around;
    if (table.Width.Unit == TLength::Px) {
        width = table.Width.Value;
    } else if (table.Width.Unit == TLength::Percent) {
        width = table.Width.Value * available / 100;
    } else {
        // Without a width of its own the table takes what its columns would like, up to the
        // available width.
        double preferred = cols.Around;
        for (std::size_t c = 0; c < n; ++c)
            preferred += cols.Fixed[c] > 0     ? cols.Fixed[c]
                         : cols.Percent[c] > 0 ? std::max(cols.Low[c], cols.Percent[c] * available / 100)
                                               : cols.High[c];
        width = std::min(available, preferred);
    }
    // The content has the last word: a table is never set narrower than its narrowest columns,
    // even if that exceeds the width asked for or available.
    width = std::floor(std::max(width, narrowest));
    std::vector<double> w = ColumnWidths(cols.Low, cols.High, cols.Percent, cols.Fixed, width, width - cols.Around);
    // Summed again from the rounded columns, so that the frame ends where they do.
    width = std::accumulate(w.begin(), w.end(), 0.0) + cols.Around;
    return w;
}

// The first value is the narrowest the content can go, the second the widest it would use. Parts
// stand below one another, so the largest counts and not the sum.
std::pair<double, double> TPageLayout::CellExtent(const TCell& cell) {
    std::pair<double, double> extent = FlowExtent(cell.Flow);
    for (const TBlock& part : cell.Parts) {
        std::pair<double, double> e;
        if (part.Kind == TBlock::Flow) {
            e = FlowExtent(part.Index);
        } else {
            // Each nested table is measured once and remembered; otherwise every enclosing level
            // would measure it anew. The reference is held across the call of ColumnNeeds, which
            // must therefore not move the entries of FTableExtents.
            std::optional<std::pair<double, double>>& known = FTableExtents[part.Index];
            if (!known) {
                const TTable& table = P.Tables[part.Index];
                const TColumns cols = ColumnNeeds(table);
                const double narrow = std::accumulate(cols.Low.begin(), cols.Low.end(), 0.0) + cols.Around;
                const double wide = std::accumulate(cols.High.begin(), cols.High.end(), 0.0) + cols.Around;
                // A percentage has nothing to refer to yet, so such a table counts as wide as its
                // content.
                known = {narrow, table.Width.Unit == TLength::Px ? std::max(narrow, table.Width.Value) : wide};
            }
            e = *known;
        }
        extent = {std::max(extent.first, e.first), std::max(extent.second, e.second)};
    }
    return extent;
}

// Stacks the cell's own flow and its parts, each starting at the height reached so far. Nested
// tables come back here through LayOutNested for their own cells.
TPageLayout::TFlowLines TPageLayout::LayOutCell(const TCell& cell, double width) {
    TFlowLines out = LayOutFlow(cell.Flow, width);
    for (const TBlock& part : cell.Parts) {
        const double y = out.Height;
        Append(out, part.Kind == TBlock::Flow ? LayOutFlow(part.Index, width) : LayOutNested(part.Index, width), 0, y);
    }
    return out;
}

// Lays out a whole table at once, in coordinates that start at its own top left corner; the caller
// moves the result into place.
TPageLayout::TFlowLines TPageLayout::LayOutNested(std::uint32_t index, double available) {
    const TTable& table = P.Tables[index];
    TFlowLines out;
    double width = 0;
    const std::vector<double> colW = TableColumns(table, available, width);
    const std::size_t n = table.Columns;
    std::vector<double> colX(n);
    double x = table.Box.Border[Left].Width + table.Spacing;
    for (std::size_t c = 0; c < n; ++c) {
        colX[c] = x;
        x += colW[c] + table.Spacing;
    }
    if (table.Caption >= 0) Append(out, LayOutFlow(static_cast<std::uint32_t>(table.Caption), width), 0, 0);
    const double top = out.Height;
    // Kept as an index, since adding the cells' boxes may move the vector. The frame goes in ahead
    // of them with no height, which is filled in at the end.
    const std::size_t frame = out.Boxes.size();
    TBoxItem frameBox{{0, top, width, 0}, table.Box.Background, {}, 0};
    std::copy(std::begin(table.Box.Border), std::end(table.Box.Border), frameBox.Border);
    out.Boxes.push_back(frameBox);

    // Every cell laid out at its width, then the rows' heights: a cell
    // over several rows adds what it lacks to its last.
    const auto cellWidth = [&](const TCell& cell) {
        const std::size_t span = std::min<std::size_t>(cell.ColumnSpan, n - cell.Column);
        double w = table.Spacing * static_cast<double>(span - 1);
        for (std::size_t c = cell.Column; c < cell.Column + span; ++c) w += colW[c];
        return w;
    };
    std::vector<TFlowLines> contents(table.Cells.size());
    std::vector<double> rowH(table.Rows, 0), rowY(table.Rows, 0);
    for (std::size_t i = 0; i < table.Cells.size(); ++i) {
        const TCell& cell = table.Cells[i];
        if (cell.Column >= n) continue;
        contents[i] = LayOutCell(cell, std::max(0.0, cellWidth(cell) - Horizontal(cell.Box)));
        // Cells over several rows are left out here, or their whole height would go to their first
        // row.
        if (cell.RowSpan <= 1) rowH[cell.Row] = std::max(rowH[cell.Row], contents[i].Height + Vertical(cell.Box));
    }
    std::vector<std::pair<std::uint32_t, std::size_t>> spanning;  // by their last row
    for (std::size_t i = 0; i < table.Cells.size(); ++i)
        if (table.Cells[i].RowSpan > 1 && table.Cells[i].Column < n)
            spanning.push_back({table.Cells[i].Row + table.Cells[i].RowSpan - 1, i});
    // In order of their last row, so that the loop below can settle each one when it reaches that
    // row, with the rows above already final.
    std::stable_sort(spanning.begin(), spanning.end());
    auto next = spanning.begin();
    for (std::uint32_t r = 0; r < table.Rows; ++r) {
        // Uses the height of the row above after its spanning cells have stretched it, so rows
        // must be taken from the top down.
        rowY[r] = r == 0 ? top + table.Box.Border[Top].Width + table.Spacing : rowY[r - 1] + rowH[r - 1] + table.Spacing;
        for (; next != spanning.end() && next->first == r; ++next) {
            const TCell& cell = table.Cells[next->second];
            // Two rows of 20 with a spacing of 2 span 42; a cell that needs 50 adds the missing 8
            // to the last row.
            const double spanned = rowY[r] + rowH[r] - rowY[cell.Row];
            rowH[r] += std::max(0.0, contents[next->second].Height + Vertical(cell.Box) - spanned);
        }
    }
    for (std::size_t i = 0; i < table.Cells.size(); ++i) {
        const TCell& cell = table.Cells[i];
        if (cell.Column >= n) continue;
        // Needs a RowSpan of at least 1 that ends within the table, because the rows are indexed
        // by it.
        const std::uint32_t last = cell.Row + cell.RowSpan - 1;
        const double y = rowY[cell.Row], h = rowY[last] + rowH[last] - y;
        TBoxItem box{{colX[cell.Column], y, cellWidth(cell), h}, cell.Box.Background, {}, 0};
        std::copy(std::begin(cell.Box.Border), std::end(cell.Box.Border), box.Border);
        out.Boxes.push_back(box);
        // The height the content leaves over decides its shift: none at the top, all of it at the
        // bottom, half in the middle, rounded down to a whole pixel.
        const double free = std::max(0.0, h - Vertical(cell.Box) - contents[i].Height);
        const double shift = cell.VAlign == TVAlign::Top ? 0 : cell.VAlign == TVAlign::Bottom ? free : std::floor(free / 2);
        Append(out, std::move(contents[i]), colX[cell.Column] + cell.Box.Border[Left].Width + cell.Box.Padding[Left],
               y + cell.Box.Border[Top].Width + cell.Box.Padding[Top] + shift);
    }
    // A table without rows still has its borders and one spacing.
    double bottom = top + table.Box.Border[Top].Width + table.Spacing;
    if (table.Rows > 0) bottom = rowY[table.Rows - 1] + rowH[table.Rows - 1] + table.Spacing;
    bottom += table.Box.Border[Bottom].Width;
    out.Boxes[frame].Rect.H = bottom - top;
    out.Height = bottom;
    return out;
}

// Sets up a table that is laid out row by row: this comes first, then StepTable until it returns
// true, which ends with EndTable. Nested tables do not pass here but through LayOutNested.
void TPageLayout::PrepareTable(const TTable& table) {
    FTable = std::make_unique<TTableWork>();
    TTableWork& work = *FTable;
    // Only the address is kept, so the table must stay where it is until EndTable.
    work.Table = &table;
    const std::size_t n = table.Columns;
    const double spacing = table.Spacing;
    double width = 0;
    work.ColW = TableColumns(table, FViewWidth - 2 * P.Margin, width);
    work.X = P.Margin;
    work.W = width;
    work.ColX.resize(n);
    double x = work.X + table.Box.Border[Left].Width + spacing;
    for (std::size_t c = 0; c < n; ++c) {
        work.ColX[c] = x;
        x += work.ColW[c] + spacing;
    }

    if (table.Caption >= 0) {
        const auto caption = static_cast<std::uint32_t>(table.Caption);
        TFlowLines lines = LayOutFlow(caption, work.W);
        const double height = lines.Height;
        // The caption stands above the frame, so FY moves past it before the frame's top is taken.
        Commit(std::move(lines), work.X, FY, FY, false);
        FY += height;
    }
    // The frame's height is still unknown; EndTable finds the frame again by this index.
    work.Frame = FFrames.size();
    TBoxItem frameBox{{work.X, FY, work.W, 0}, table.Box.Background, {}, FY};
    std::copy(std::begin(table.Box.Border), std::end(table.Box.Border), frameBox.Border);
    FFrames.push_back(frameBox);

    work.RowY.assign(table.Rows, 0);
    work.RowH.assign(table.Rows, 0);
    // Row r has the cells from RowFirst[r] up to RowFirst[r + 1], which requires the cells to be
    // sorted by row. Rows with 2, 0 and 3 cells give 0, 2, 2, 5.
    work.RowFirst.assign(table.Rows + 1, static_cast<std::uint32_t>(table.Cells.size()));
    // Runs backwards so that the lowest index of each row is the one that stays.
    for (std::size_t i = table.Cells.size(); i-- > 0;) work.RowFirst[table.Cells[i].Row] = static_cast<std::uint32_t>(i);
    // An empty row takes the start of the row after it, which makes its range empty.
    for (std::size_t r = table.Rows; r-- > 0;) work.RowFirst[r] = std::min(work.RowFirst[r], work.RowFirst[r + 1]);
    if (table.Rows > 0) work.RowY[0] = FY + table.Box.Border[Top].Width + spacing;
}

// Lays out rows until the budget, counted in cells, is used up, and returns true once the table is
// finished. A row is not divided, so a long one may exceed the budget.
bool TPageLayout::StepTable(std::size_t& budget) {
    TTableWork& work = *FTable;
    const std::uint32_t rows = work.Table->Rows;
    while (work.Row < rows && budget > 0) {
        const std::size_t cells = work.RowFirst[work.Row + 1] - work.RowFirst[work.Row];
        LayOutRow(work.Row++);
        FDoneCells += cells;
        // An empty row costs 1, so that many of them also use up the budget. The inner min stops
        // the unsigned number from wrapping below zero.
        budget -= std::min(budget, std::max<std::size_t>(cells, 1));
    }
    if (work.Row < rows) return false;
    // This destroys the TTableWork, so `work` must not be touched afterwards.
    EndTable();
    return true;
}

// Lays out the cells, settles the row's height, and only then places boxes and text, which depend
// on it. Rows must come in order, because each sets the RowY of the next.
void TPageLayout::LayOutRow(std::uint32_t row) {
    TTableWork& work = *FTable;
    const TTable& table = *work.Table;
    const std::size_t n = table.Columns;
    const auto box = [&](const TCell& cell) {
        const std::size_t span = std::min<std::size_t>(cell.ColumnSpan, n - cell.Column);
        double w = table.Spacing * static_cast<double>(span - 1);
        for (std::size_t c = cell.Column; c < cell.Column + span; ++c) w += work.ColW[c];
        return std::pair<double, double>{work.ColX[cell.Column], w};
    };
    const auto frame = [&](const TCell& cell, double y, double h) {
        const auto [x, w] = box(cell);
        TBoxItem item{{x, y, w, h}, cell.Box.Background, {}, work.RowY[cell.Row]};
        std::copy(std::begin(cell.Box.Border), std::end(cell.Box.Border), item.Border);
        return item;
    };
    const auto place = [&](const TCell& cell, TFlowLines&& lines, double y, double h, bool spanning) {
        const auto [x, w] = box(cell);
        const double inner = h - Vertical(cell.Box);
        const double free = std::max(0.0, inner - lines.Height);
        const double shift = cell.VAlign == TVAlign::Top      ? 0
                             : cell.VAlign == TVAlign::Bottom ? free
                                                              : std::floor(free / 2);
        const double top = y + cell.Box.Border[Top].Width + cell.Box.Padding[Top] + shift;
        Commit(std::move(lines), x + cell.Box.Border[Left].Width + cell.Box.Padding[Left], top, work.RowY[cell.Row],
               spanning);
    };

    struct TLaid {
        std::uint32_t Cell;
        TFlowLines Lines;
    };
    std::vector<TLaid> laid;
    double height = 0;
    // Entries from this index on are cells that begin in this row; those before it were left by
    // earlier rows.
    const std::size_t waiting = work.Pending.size();
    for (std::uint32_t i = work.RowFirst[row]; i < work.RowFirst[row + 1]; ++i) {
        const TCell& cell = table.Cells[i];
        if (cell.Column >= n) continue;
        TFlowLines lines = LayOutCell(cell, std::max(0.0, box(cell).second - Horizontal(cell.Box)));
        const double h = lines.Height + Vertical(cell.Box);
        if (cell.RowSpan <= 1) {
            height = std::max(height, h);
            laid.push_back({i, std::move(lines)});
        } else {
            // The box index is a placeholder until the cell's box is added below.
            work.Pending.push_back({i, std::move(lines), h, 0});
        }
    }
    work.RowH[row] = height;
    // True when the cell's last row has been reached.
    const auto ends = [&](const TTableWork::TPending& p) {
        const TCell& c = table.Cells[p.Cell];
        return c.Row + c.RowSpan - 1 <= row;
    };
    for (const TTableWork::TPending& p : work.Pending)
        if (ends(p)) {
            // Read anew for each cell, so that two cells ending in this row do not both add their
            // lack: the second counts what the first has added.
            const double spanned = work.RowY[row] + work.RowH[row] - work.RowY[table.Cells[p.Cell].Row];
            if (p.Height > spanned) work.RowH[row] += p.Height - spanned;
        }
    // Must follow the loop above, since spanning cells may still have raised this row.
    if (row + 1 < table.Rows) work.RowY[row + 1] = work.RowY[row] + work.RowH[row] + table.Spacing;
    FLaidY = std::max(FLaidY, work.RowY[row] + work.RowH[row]);
    for (TLaid& l : laid) {
        const TCell& cell = table.Cells[l.Cell];
        AddBox(frame(cell, work.RowY[row], work.RowH[row]), false);
        place(cell, std::move(l.Lines), work.RowY[row], work.RowH[row], false);
    }
    // A cell over several rows shows its box as far as the rows are laid
    // out, so that the top of a long table has its colours at once; its
    // text, placed by the cell's whole height, comes with its last row.
    for (std::size_t k = waiting; k < work.Pending.size(); ++k) {
        TTableWork::TPending& p = work.Pending[k];
        // The index is taken before AddBox appends the box, so it points to the new one.
        p.Box = FSpanBoxes.size();
        AddBox(frame(table.Cells[p.Cell], work.RowY[row], 0), true);
    }
    const double bottom = work.RowY[row] + work.RowH[row];
    // Cells that go on into later rows are moved to the front in place and keep their order; the
    // finished ones behind them are erased at the end.
    auto keep = work.Pending.begin();
    for (auto it = work.Pending.begin(); it != work.Pending.end(); ++it) {
        const TCell& cell = table.Cells[it->Cell];
        const double top = work.RowY[cell.Row];
        // Done for every waiting cell, ended or not, so its box grows with each row.
        FSpanBoxes[it->Box].Rect.H = bottom - top;
        if (!ends(*it)) {
            // The test avoids moving an entry onto itself, which could lose its lines.
            if (keep != it) *keep = std::move(*it);
            ++keep;
            continue;
        }
        place(cell, std::move(it->Lines), top, bottom - top, true);
    }
    work.Pending.erase(keep, work.Pending.end());
}

// Closes the frame and moves the page on below the table. The bottom is worked out as in
// LayOutNested, so both kinds of table end alike.
void TPageLayout::EndTable() {
    TTableWork& work = *FTable;
    const TTable& table = *work.Table;
    TBoxItem& frame = FFrames[work.Frame];
    double bottom = frame.Rect.Y + table.Box.Border[Top].Width + table.Spacing;
    if (table.Rows > 0) bottom = work.RowY[table.Rows - 1] + work.RowH[table.Rows - 1] + table.Spacing;
    bottom += table.Box.Border[Bottom].Width;
    frame.Rect.H = bottom - frame.Rect.Y;
    FY = FLaidY = bottom;
    // A table may be wider than the view, and the page then grows with it.
    FWidth = std::max(FWidth, work.X + work.W + P.Margin);
    // Comes last, as `work` refers to what is released here.
    FTable.reset();
}

}  // namespace HtmlPage
