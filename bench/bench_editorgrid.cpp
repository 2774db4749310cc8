// Paging through a 2,000 × 24 virtual grid painted into an image, against
// a bare painter loop that draws the same cell rectangles and texts: the
// price of the grid's routing over the drawing itself.
//
// Fitting the columns of the same grid after a change of its content (the
// grid measures every cell's text once the event loop comes round), against
// a bare loop that asks the source for the same cells and measures their
// texts in the grid's font: the price of the fit over the measuring itself.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Sides.h"
#include "ui/EditorGrid.h"

namespace {

constexpr int kRows = 2000;
constexpr int kCols = 24;
constexpr int kWidth = 1200;
constexpr int kHeight = 600;

class TNumbers : public rtl::TGridSource {
public:
    void DescribeCell(int Col, int Row, bool, rtl::TGridCellLook& Look) override {
        Look.Text = std::to_string(Row * 100 + Col);
        Look.HAlign = rtl::TGridHAlign::Right;
    }
};

void BM_EditorGridPages(benchmark::State& State) {
    TNumbers source;
    EditorGrid grid;
    grid.SetSource(&source);
    grid.SetSize(kCols + 1, kRows + 1);
    grid.SetFixed(1, 1);
    grid.resize(kWidth, kHeight);
    grid.show();
    QApplication::processEvents();
    QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = grid.verticalScrollBar();
    const int page = std::max(1, bar->pageStep());
    std::int64_t pages = 0;
    for (auto _ : State) {
        for (int at = 0; at <= bar->maximum(); at += page) {
            bar->setValue(at);
            grid.render(&image);
            ++pages;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    State.counters["pages"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
}

void BM_BarePainterPages(benchmark::State& State) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const int rowsPerPage = (kHeight - 21) / 21;
    std::int64_t pages = 0;
    QFont font = QApplication::font();
    for (auto _ : State) {
        for (int first = 0; first < kRows; first += rowsPerPage) {
            QPainter p(&image);
            p.setFont(font);
            p.fillRect(image.rect(), Qt::white);
            for (int r = 0; r <= rowsPerPage && first + r < kRows; ++r)
                for (int c = 0; c < kCols && 70 * (c + 1) < kWidth; ++c) {
                    const QRect cell(70 * (c + 1), 21 * (r + 1), 70, 21);
                    p.fillRect(cell, Qt::white);
                    p.setPen(Qt::black);
                    p.drawText(cell.adjusted(2, 1, -2, -1), Qt::AlignRight | Qt::AlignVCenter,
                               QString::fromStdString(std::to_string((first + r + 1) * 100 + c + 1)));
                    p.setPen(Qt::lightGray);
                    p.drawLine(cell.topRight(), cell.bottomRight());
                    p.drawLine(cell.bottomLeft(), cell.bottomRight());
                }
            ++pages;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    State.counters["pages"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
}

void BM_EditorGridFit(benchmark::State& State) {
    TNumbers source;
    EditorGrid grid;  // not shown: a change repaints nothing, only the fit runs
    grid.SetSource(&source);
    grid.SetSize(kCols + 1, kRows + 1);
    grid.SetFixed(1, 1);
    grid.resize(kWidth, kHeight);
    QApplication::processEvents();
    const rtl::TGridLayout& layout = grid.Layout();
    const QFontMetricsF metrics(grid.viewport()->font(), grid.viewport());
    std::vector<int> widths;
    const auto ours = [&] {
        grid.InvalidateGrid();
        QApplication::processEvents();
        benchmark::DoNotOptimize(layout.ColFit(1));
    };
    // Every cell asked of the source and its text measured, the widest of
    // each column with the cell's margins.
    const auto bare = [&] {
        widths.assign(kCols + 1, 0);
        for (int r = 0; r <= kRows; ++r)
            for (int c = 0; c <= kCols; ++c) {
                rtl::TGridCellLook look;
                source.DescribeCell(c, r, false, look);
                const qreal w = metrics.horizontalAdvance(QString::fromStdString(look.Text));
                widths[c] = std::max(widths[c], static_cast<int>(std::ceil(w)) + 5);
            }
        benchmark::DoNotOptimize(widths.data());
    };
    benchsides::TSides sides;
    for (auto _ : State) State.SetIterationTime(sides.Round(ours, bare));
    benchsides::Report(State, "BM_EditorGridFit", "grid fit / bare measure",
                       benchsides::PerBlock(sides.A(), sides.B(), 2));
    State.counters["cells"] = double((kRows + 1) * (kCols + 1));
}

BENCHMARK(BM_EditorGridPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePainterPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorGridFit)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return benchsides::RunAll(argc, argv);
}
