// The configuration comparison window shown, against a bare Qt table
// showing the same rows.
//
// Ours: the configurator's comparison window opened on two configurations
// of a 24-channel (and a 64-channel) recorder that differ in one field, as
// a user opens it: the two compared, the page written, the window shown,
// its first screen painted, then its page laid out to the end (the scroll
// bar whole). Reference: the same rows' cells (taken from that page once,
// before the rounds) put into a QStandardItemModel, a QTableView of the
// window's size with the page's column widths shown, every row sized to
// its wrapped text (so that its scroll bar is whole too) and painted.
//
// The figure is ours ÷ reference; the counters give ours to the first
// screen and to the whole page, and the comparison alone, in milliseconds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QTableView>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Sides.h"
#include "compare/Compareconfigs.h"
#include "configurator/Compareconfigdialogunit.h"
#include "model/Regconfig.h"
#include "platform/Text.h"
#include "support/ConfigBuilder.h"
#include "support/TempSettings.h"
#include "ui/Htmlpane.h"
#include "ui/page/Htmlpage.h"

namespace {

constexpr int kWidth = 632, kHeight = 433;  // the window's own first size

// A recorder with every kind of channel, function and display page, its
// inputs named and scaled apart so that no two rows read alike.
std::unique_ptr<TRegConfig> Recorder(unsigned inputs) {
    testsupport::ConfigBuilder builder(RegVersion(2, 1, 160));
    builder.AI(inputs).AO(4).DI(24).DO(16, 4).PowerSupplies(4).Summators(8).Counters(8).Timers(8).Totalisers(8);
    builder.Regulators(4).Pages(4, 16).Schedule().Tablo().Schemes().TagFields(8);
    auto c = builder.Make();
    for (unsigned i = 0; i < c->AI.size(); ++i) {
        c->Info.AIChannels[i].Name = "Вход " + std::to_string(i + 1);
        c->AI[i].Units = i % 2 ? "°C" : "кПа";
    }
    c->ChannelsLoaded = c->ExtrasLoaded = c->TTLLoaded = c->TMRLoaded = c->CtlLoaded = c->ScheduleLoaded = 1;
    return c;
}

// The cells of the page's comparison table, row by row: the parameter, the
// two sides and the mark between them (a heading row has its caption
// only). The level stripes at the left are no cells of their own.
std::vector<std::vector<QString>> PageRows(const std::string& html) {
    const HtmlPage::TPage page = HtmlPage::ReadPage(html);
    std::vector<std::vector<QString>> rows;
    for (const HtmlPage::TTable& table : page.Tables) {
        std::uint32_t row = UINT32_MAX;
        for (const HtmlPage::TCell& cell : table.Cells) {
            const std::u16string_view text = page.FlowText(page.Flows[cell.Flow]);
            if (cell.RowSpan > 1 && text == u"\u00A0") continue;
            if (cell.Row != row) {
                rows.emplace_back();
                row = cell.Row;
            }
            rows.back().push_back(QString::fromStdU16String(std::u16string(text)));
        }
    }
    return rows;
}

// The time of the first paint of a widget, from a clock started before.
class TFirstPaint final : public QObject {
public:
    TFirstPaint(QWidget* widget, const QElapsedTimer& clock) : FClock(clock) { widget->installEventFilter(this); }
    double Ms = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && Ms < 0) Ms = static_cast<double>(FClock.nsecsElapsed()) / 1e6;
        return false;
    }

private:
    const QElapsedTimer& FClock;
};

struct TBareTable {
    QTableView View;
    std::unique_ptr<QStandardItemModel> Model;
    QImage Image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};

    TBareTable() {
        View.resize(kWidth, kHeight);
        View.setWordWrap(true);
        View.horizontalHeader()->hide();
        View.verticalHeader()->hide();
        View.show();
        QApplication::processEvents();
    }
    void Show(const std::vector<std::vector<QString>>& rows) {
        auto model = std::make_unique<QStandardItemModel>(static_cast<int>(rows.size()), 4);
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size() && c < 4; ++c)
                model->setItem(static_cast<int>(r), static_cast<int>(c), new QStandardItem(rows[r][c]));
        View.setModel(model.get());
        Model = std::move(model);
        // The page's columns: 20 %, 40 %, the mark, 40 %.
        const int room = View.viewport()->width() - 20;
        View.setColumnWidth(0, room / 5);
        View.setColumnWidth(1, room * 2 / 5);
        View.setColumnWidth(2, 20);
        View.setColumnWidth(3, room * 2 / 5);
        View.resizeRowsToContents();
        QApplication::processEvents();
        View.render(&Image);
    }
    void Clear() {
        View.setModel(nullptr);
        Model.reset();
        QApplication::processEvents();
    }
};

void BM_CompareWindow(benchmark::State& state) {
    const auto inputs = static_cast<unsigned>(state.range(0));
    testsupport::TempSettings settings;
    const auto left = Recorder(inputs);
    auto right = std::make_unique<TRegConfig>(*left);
    right->AI[0].Units = "МПа";
    std::string page;
    CompareConfigsToHtml(*left, *right, "котельная.cfg", page, "котельная-2.cfg");
    const std::vector<std::vector<QString>> rows = PageRows(page);

    std::unique_ptr<TCompareConfigDialog> window;
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> first, whole, compare;
    auto ours = [&] {
        QElapsedTimer clock;
        clock.start();
        window = std::make_unique<TCompareConfigDialog>();
        window->Config1 = left.get();
        window->Config2 = right.get();
        window->Source1 = "котельная.cfg";
        window->Source2 = "котельная-2.cfg";
        window->resize(kWidth, kHeight);
        TFirstPaint painted(window->HtmlViewer1->viewport(), clock);
        window->show();
        while (!window->HtmlViewer1->LaidOut() || painted.Ms < 0) QApplication::processEvents();
        window->render(&image);
        first.push_back(painted.Ms);
        whole.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    };
    TBareTable bare;
    auto reference = [&] { bare.Show(rows); };
    auto comparison = [&] {
        std::string html;
        CompareConfigsToHtml(*left, *right, "котельная.cfg", html, "котельная-2.cfg");
        benchmark::DoNotOptimize(html.data());
    };
    benchsides::TSides sides;
    for (auto _ : state) {
        // Each round starts with neither shown.
        window.reset();
        bare.Clear();
        QApplication::processEvents();
        state.SetIterationTime(sides.Round(ours, reference));
        compare.push_back(benchsides::Seconds(comparison) * 1e3);
        benchmark::DoNotOptimize(image.constBits());
    }
    if (!window || window->HtmlViewer1->DocumentSource() != page || bare.Model->rowCount() < 100) {
        state.SkipWithError("the window did not show the comparison");
        return;
    }
    const std::string name = "BM_CompareWindow/" + std::to_string(inputs);
    benchsides::Report(state, name, "shown whole / bare QTableView", benchsides::PerBlock(sides.A(), sides.B(), 2));
    state.counters["first ms"] = benchsides::MedianOf(first);
    state.counters["whole ms"] = benchsides::MedianOf(whole);
    state.counters["compare ms"] = benchsides::MedianOf(compare);
    state.counters["bare ms"] = benchsides::MedianOf(sides.B()) * 1e3;
    state.counters["rows"] = static_cast<double>(rows.size());
    state.counters["page KB"] = static_cast<double>(page.size()) / 1024.0;
    char note[160];
    std::snprintf(note, sizeof note, "first screen %.0f ms, whole page %.0f ms (goal %s), bare table %.0f ms",
                  benchsides::MedianOf(first), benchsides::MedianOf(whole), inputs <= 24 ? "500 ms" : "1 s",
                  benchsides::MedianOf(sides.B()) * 1e3);
    benchsides::Note(name, note);
}
BENCHMARK(BM_CompareWindow)->Arg(24)->Arg(64)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return benchsides::RunAll(argc, argv);
}
