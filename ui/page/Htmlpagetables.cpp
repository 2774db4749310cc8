// Tables: the columns' widths from what their cells hold and ask for, then
// row after row, a cell over several rows placed with its last.

#include <algorithm>
#include <cmath>
#include <numeric>

#include "ui/page/Htmlpagework.h"

namespace HtmlPage {

namespace {

double Horizontal(const TBox& b) {
    return b.Padding[Left] + b.Padding[Right] + b.Border[Left].Width + b.Border[Right].Width;
}

double Vertical(const TBox& b) {
    return b.Padding[Top] + b.Padding[Bottom] + b.Border[Top].Width + b.Border[Bottom].Width;
}

// Adds `extra` to the columns [first, first + count), in proportion to
// their weights (evenly where none has weight).
void Spread(std::vector<double>& values, const std::vector<double>& weights, std::size_t first, std::size_t count,
            double extra, const std::vector<bool>* only = nullptr) {
    std::vector<std::size_t> taking;
    for (std::size_t c = first; c < first + count; ++c)
        if (!only || (*only)[c]) taking.push_back(c);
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
    const std::size_t n = low.size();
    std::vector<double> w = low;
    double left = room - std::accumulate(low.begin(), low.end(), 0.0);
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
    grow([&](std::size_t c) { return fixed[c]; });
    grow([&](std::size_t c) { return percent[c] * width / 100; });
    grow([&](std::size_t c) { return percent[c] > 0 || fixed[c] > 0 ? 0.0 : high[c]; });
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
    for (double& x : w) {
        const double whole = std::floor(x);
        rest += x - whole;
        x = whole;
    }
    for (std::size_t c = 0; c < n && rest >= 0.5; ++c, rest -= 1) w[c] += 1;
    return w;
}

}  // namespace

void TPageLayout::PrepareTable(const TTable& table) {
    FTable = std::make_unique<TTableWork>();
    TTableWork& work = *FTable;
    work.Table = &table;
    const std::size_t n = table.Columns;
    const double spacing = table.Spacing;
    const double available = FViewWidth - 2 * P.Margin;
    std::vector<double> low(n, 0), high(n, 0), percent(n, 0), fixed(n, 0);

    std::vector<std::size_t> order(table.Cells.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return table.Cells[a].ColumnSpan < table.Cells[b].ColumnSpan;
    });
    for (const std::size_t index : order) {
        const TCell& cell = table.Cells[index];
        if (cell.Column >= n) continue;
        const std::size_t first = cell.Column, span = std::min<std::size_t>(cell.ColumnSpan, n - first);
        auto [narrow, wide] = FlowExtent(cell.Flow);
        narrow += Horizontal(cell.Box);
        wide += Horizontal(cell.Box);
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
        const double gaps = spacing * static_cast<double>(span - 1);
        if (narrow > sum(low) + gaps) Spread(low, high, first, span, narrow - sum(low) - gaps);
        if (wide > sum(high) + gaps) Spread(high, high, first, span, wide - sum(high) - gaps);
        if (cell.Width.Unit == TLength::Percent && cell.Width.Value > sum(percent)) {
            std::vector<bool> free(n, false);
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
    const double frame = table.Box.Border[Left].Width + table.Box.Border[Right].Width;
    const double around = frame + spacing * static_cast<double>(n + 1);
    const double narrowest = std::accumulate(low.begin(), low.end(), 0.0) + around;
    double width = 0;
    if (table.Width.Unit == TLength::Px) {
        width = table.Width.Value;
    } else if (table.Width.Unit == TLength::Percent) {
        width = table.Width.Value * available / 100;
    } else {
        double preferred = around;
        for (std::size_t c = 0; c < n; ++c)
            preferred += fixed[c] > 0 ? fixed[c] : percent[c] > 0 ? std::max(low[c], percent[c] * available / 100)
                                                                  : high[c];
        width = std::min(available, preferred);
    }
    width = std::floor(std::max(width, narrowest));
    work.ColW = ColumnWidths(low, high, percent, fixed, width, width - around);
    work.X = P.Margin;
    work.W = std::accumulate(work.ColW.begin(), work.ColW.end(), 0.0) + around;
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
        FFlowPlace[caption] = {FY, true};
        Commit(std::move(lines), work.X, FY, work.W, FY, false);
        FY += height;
    }
    work.Frame = FFrames.size();
    TBoxItem frameBox{{work.X, FY, work.W, 0}, table.Box.Background, {}, FY};
    std::copy(std::begin(table.Box.Border), std::end(table.Box.Border), frameBox.Border);
    FFrames.push_back(frameBox);

    work.RowY.assign(table.Rows, 0);
    work.RowH.assign(table.Rows, 0);
    work.RowFirst.assign(table.Rows + 1, static_cast<std::uint32_t>(table.Cells.size()));
    for (std::size_t i = table.Cells.size(); i-- > 0;) work.RowFirst[table.Cells[i].Row] = static_cast<std::uint32_t>(i);
    for (std::size_t r = table.Rows; r-- > 0;) work.RowFirst[r] = std::min(work.RowFirst[r], work.RowFirst[r + 1]);
    if (table.Rows > 0) work.RowY[0] = FY + table.Box.Border[Top].Width + spacing;
}

bool TPageLayout::StepTable(std::size_t& budget) {
    TTableWork& work = *FTable;
    const std::uint32_t rows = work.Table->Rows;
    while (work.Row < rows && budget > 0) {
        const std::size_t cells = work.RowFirst[work.Row + 1] - work.RowFirst[work.Row];
        LayOutRow(work.Row++);
        FDoneCells += cells;
        budget -= std::min(budget, std::max<std::size_t>(cells, 1));
    }
    if (work.Row < rows) return false;
    EndTable();
    return true;
}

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
        FFlowPlace[cell.Flow] = {top, true};
        Commit(std::move(lines), x + cell.Box.Border[Left].Width + cell.Box.Padding[Left], top,
               std::max(0.0, w - Horizontal(cell.Box)), work.RowY[cell.Row], spanning);
    };

    struct TLaid {
        std::uint32_t Cell;
        TFlowLines Lines;
    };
    std::vector<TLaid> laid;
    double height = 0;
    const std::size_t waiting = work.Pending.size();
    for (std::uint32_t i = work.RowFirst[row]; i < work.RowFirst[row + 1]; ++i) {
        const TCell& cell = table.Cells[i];
        if (cell.Column >= n) continue;
        TFlowLines lines = LayOutFlow(cell.Flow, std::max(0.0, box(cell).second - Horizontal(cell.Box)));
        const double h = lines.Height + Vertical(cell.Box);
        if (cell.RowSpan <= 1) {
            height = std::max(height, h);
            laid.push_back({i, std::move(lines)});
        } else {
            work.Pending.push_back({i, std::move(lines), h, 0});
        }
    }
    work.RowH[row] = height;
    const auto ends = [&](const TTableWork::TPending& p) {
        const TCell& c = table.Cells[p.Cell];
        return c.Row + c.RowSpan - 1 <= row;
    };
    for (const TTableWork::TPending& p : work.Pending)
        if (ends(p)) {
            const double spanned = work.RowY[row] + work.RowH[row] - work.RowY[table.Cells[p.Cell].Row];
            if (p.Height > spanned) work.RowH[row] += p.Height - spanned;
        }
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
        p.Box = FSpanBoxes.size();
        AddBox(frame(table.Cells[p.Cell], work.RowY[row], 0), true);
    }
    const double bottom = work.RowY[row] + work.RowH[row];
    auto keep = work.Pending.begin();
    for (auto it = work.Pending.begin(); it != work.Pending.end(); ++it) {
        const TCell& cell = table.Cells[it->Cell];
        const double top = work.RowY[cell.Row];
        FSpanBoxes[it->Box].Rect.H = bottom - top;
        if (!ends(*it)) {
            if (keep != it) *keep = std::move(*it);
            ++keep;
            continue;
        }
        place(cell, std::move(it->Lines), top, bottom - top, true);
    }
    work.Pending.erase(keep, work.Pending.end());
}

void TPageLayout::EndTable() {
    TTableWork& work = *FTable;
    const TTable& table = *work.Table;
    TBoxItem& frame = FFrames[work.Frame];
    double bottom = frame.Rect.Y + table.Box.Border[Top].Width + table.Spacing;
    if (table.Rows > 0) bottom = work.RowY[table.Rows - 1] + work.RowH[table.Rows - 1] + table.Spacing;
    bottom += table.Box.Border[Bottom].Width;
    frame.Rect.H = bottom - frame.Rect.Y;
    FY = FLaidY = bottom;
    FWidth = std::max(FWidth, work.X + work.W + P.Margin);
    FTable.reset();
}

}  // namespace HtmlPage
