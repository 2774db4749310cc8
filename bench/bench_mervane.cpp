// The configurator's main window against bare Qt doing what a user's own
// code would do for the same sight:
// - the configurator started with a 64-channel configuration file, as a
//   user starts it (this program run anew, as the configurator's main runs
//   it), until its analog input page is painted, against a bare program
//   started the same way that reads the file with the recorder library,
//   puts every cell's text (worded by the page's Qt-free cell source, so
//   both show the same texts) into a QStandardItemModel and paints a bare
//   QTableView of the window's size: timed from main() and from the exec,
//   the figure is what the window, its tree, frames and editor grid cost
//   over a plain table;
// - a new window with the file in the running program until its analog
//   input page's first paint, against a new bare table window of the same
//   texts until its first paint;
// - a switch between two frames of the section tree with the new page
//   painted (its median in milliseconds), against an empty QStackedWidget
//   switching between two empty pages and painting them;
// - a 10 000-line script coloured by the script editor's highlighter,
//   against a bare QSyntaxHighlighter with one regular expression per
//   token kind, both documents checked to hold the same format ranges.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QSyntaxHighlighter>
#include <QTableView>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Sides.h"
#include "RunProgram.h"
#include "configurator/Mainform.h"
#include "configurator/Mervaneapp.h"
#include "configurator/Synpsynhighlighter.h"
#include "configurator/core/Configaigrid.h"
#include "configurator/core/Mainformstartup.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "support/ScriptedPrompt.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"
#include "ui/Mainthread.h"
#include "ui/Messageboxprompt.h"

namespace {

using namespace Configurator;

constexpr int kWindowWidth = 1200, kWindowHeight = 700;
// The configurator's window at its first start.
constexpr int kStartWidth = 900, kStartHeight = 620;

// A recorder of 64 analog and 16 discrete inputs with four display pages,
// its channels named and scaled apart so that no two rows read alike.
std::string WriteBigConfig(const testsupport::TempDir& dir) {
    auto c = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).AI(64).DI(16).Pages(4, 16).Make();
    for (unsigned i = 0; i < c->AI.size(); ++i) {
        c->Info.AIChannels[i].Name = "Канал " + std::to_string(i + 1);
        c->AI[i].Units = i % 2 ? "°C" : "кПа";
    }
    c->Info.FactoryNumber = 6401;
    c->DisplayPages[0].Channels[0].Channel = {ckAI, 0};
    const std::string path = dir.File("plant64.cfg");
    c->SaveToFile(path);
    return path;
}

struct TMervaneWindow {
    testsupport::TempSettings Settings;
    testsupport::TScriptedPrompt Prompt;
    TMainForm Form;
    TMervaneWindow() {
        Form.resize(kWindowWidth, kWindowHeight);
        Form.show();
        QApplication::processEvents();
    }
};

// What a user's own table would show: the file read by the library, the
// page's rows and columns, every cell's text, the columns the device
// lacks hidden.
void FillBareTable(const std::string& path, QTableView& view, std::unique_ptr<QStandardItemModel>& model) {
    TRegConfig config;
    config.LoadFromFile(path);
    rtl::TGridLayout layout;
    LayoutAIGrid(config.Info, layout);
    TConfigAIGrid cells;
    cells.SetConfig(&config);
    auto next = std::make_unique<QStandardItemModel>(layout.RowCount(), layout.ColCount());
    for (int r = 0; r < layout.RowCount(); ++r)
        for (int c = 0; c < layout.ColCount(); ++c) {
            rtl::TGridCellLook look;
            cells.DescribeCell(c, r, false, look);
            if (!look.Text.empty()) next->setItem(r, c, new QStandardItem(QString::fromStdString(look.Text)));
        }
    view.setModel(next.get());
    for (int c = 0; c < layout.ColCount(); ++c) view.setColumnHidden(c, layout.ColWidth(c) == 0);
    model = std::move(next);
}

// ---- a program started with the file ----------------------------------------

constexpr const char* OpenPageMode = "--open-ai-page=";

std::int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Ends the process once a paint that `shown` accepts has been done: the
// moment main() began and the moment the paint ended (steady clock, which
// every process shares) go to the result file first.
class TFirstPaint final : public QObject {
public:
    TFirstPaint(std::int64_t mainBegan, std::string result, std::function<bool(QWidget&)> shown)
        : FMainBegan(mainBegan), FResult(std::move(result)), FShown(std::move(shown)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !FSeen && watched->isWidgetType() && FShown(*static_cast<QWidget*>(watched))) {
            FSeen = true;
            // The paint of the whole window ends with the event that
            // holds this one.
            QTimer::singleShot(0, [this] {
                const std::int64_t painted = SteadyNanoseconds();
                if (std::FILE* f = std::fopen(FResult.c_str(), "w")) {
                    std::fprintf(f, "%lld %lld\n", static_cast<long long>(FMainBegan), static_cast<long long>(painted));
                    std::fclose(f);
                }
                std::fflush(nullptr);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    std::int64_t FMainBegan;
    std::string FResult;
    std::function<bool(QWidget&)> FShown;
    bool FSeen = false;
};

bool Within(QWidget& widget, const QWidget* page) { return page && (&widget == page || page->isAncestorOf(&widget)); }

// --open-ai-page=ours FILE RESULT: the configurator's own start as its main
// makes it (the file on its command line, the settings read, the window
// shown), until its analog input page is painted. --open-ai-page=bare
// FILE RESULT: a bare program reading the file and showing the same cell
// texts in a QTableView of the window's size, until it is painted.
int OpenPageMain(int argc, char** argv, std::int64_t mainBegan) {
    const std::string side = argv[1] + std::strlen(OpenPageMode);
    if (argc != 4 || (side != "ours" && side != "bare")) return 2;
    const std::string file = argv[2], result = argv[3];
    // A run held up by a message box ends without its figures.
    ::alarm(60);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    if (side == "bare") {
        QTableView view;
        std::unique_ptr<QStandardItemModel> model;
        TFirstPaint painted(mainBegan, result, [&view](QWidget& w) { return Within(w, view.viewport()); });
        app.installEventFilter(&painted);
        FillBareTable(file, view, model);
        view.resize(kStartWidth, kStartHeight);
        view.show();
        return QApplication::exec();
    }
    QApplication::setApplicationName(QString::fromUtf8(ConfiguratorTitle));
    QApplication::setApplicationDisplayName(QString::fromUtf8(ConfiguratorTitle));
    TFirstPaint painted(mainBegan, result, [](QWidget& w) {
        auto* form = dynamic_cast<TMainForm*>(w.window());
        return form && form->Pages()->currentWidget() == form->FrameOf(skAI).Page && Within(w, form->FrameOf(skAI).Page);
    });
    app.installEventFilter(&painted);
    TQtMainThread mainThread;
    InstallMessageBoxPrompt();
    return RunConfigurator({file}, InitCompression);
}

// The child's figures: seconds from main() and from the fork to the paint;
// negative when it ended without one.
std::pair<double, double> RunOpenPage(const std::string& side, const std::string& file, const std::string& result) {
    std::filesystem::remove(result);
    const std::int64_t forked = SteadyNanoseconds();
    RunProgram("/proc/self/exe", {OpenPageMode + side, file, result});
    long long began = 0, painted = 0;
    std::FILE* f = std::fopen(result.c_str(), "r");
    const bool read = f && std::fscanf(f, "%lld %lld", &began, &painted) == 2;
    if (f) std::fclose(f);
    if (!read) return {-1, -1};
    return {double(painted - began) * 1e-9, double(painted - forked) * 1e-9};
}

void BM_OpenAIPage(benchmark::State& state) {
    testsupport::TempSettings settings;
    testsupport::TempDir dir;
    const std::string path = WriteBigConfig(dir), result = dir.File("painted.txt");
    std::vector<double> fromMain[2], fromStart[2];
    bool ok = true;
    const auto side = [&](int i, const char* name) {
        return [&, i, name] {
            const auto [main, start] = RunOpenPage(name, path, result);
            ok = ok && main >= 0;
            fromMain[i].push_back(main);
            fromStart[i].push_back(start);
        };
    };
    benchsides::TSides sides;
    for (auto _ : state) {
        state.SetIterationTime(sides.Round(side(0, "ours"), side(1, "bare")));
        if (!ok) {
            state.SkipWithError("a program ended without painting its page");
            return;
        }
    }
    benchsides::Report(state, "BM_OpenAIPage", "started, from main() / bare program",
                       benchsides::PerBlock(fromMain[0], fromMain[1], 2));
    benchsides::Report(state, "BM_OpenAIPage", "started, from exec / bare program",
                       benchsides::PerBlock(fromStart[0], fromStart[1], 2));
    state.counters["ms from main"] = benchsides::MedianOf(fromMain[0]) * 1e3;
    state.counters["bare ms from main"] = benchsides::MedianOf(fromMain[1]) * 1e3;
}
BENCHMARK(BM_OpenAIPage)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- a second window in the running program ----------------------------------

// Notes the first paint of a widget; the moment is taken once the paint is
// done, by a call it queues, which runs after the event.
class TPaintSeen final : public QObject {
public:
    explicit TPaintSeen(QWidget* widget) { widget->installEventFilter(this); }
    // Runs events until the paint; the steady clock's nanoseconds then, or
    // 0 after 10 s without it.
    std::int64_t Wait() {
        const std::int64_t limit = SteadyNanoseconds() + 10'000'000'000;
        while (FAt == 0 && SteadyNanoseconds() < limit) QApplication::processEvents(QEventLoop::AllEvents, 5);
        return FAt;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !FQueued) {
            FQueued = true;
            QTimer::singleShot(0, this, [this] { FAt = SteadyNanoseconds(); });
        }
        return false;
    }

private:
    bool FQueued = false;
    std::int64_t FAt = 0;
};

// Seconds from `began` to the widget's first paint, negative without one;
// the window goes afterwards, untimed.
template <class Window>
double UntilPainted(std::int64_t began, std::unique_ptr<Window> window, QWidget* painted) {
    const std::int64_t at = TPaintSeen(painted).Wait();
    window.reset();
    QApplication::processEvents();
    return at == 0 ? -1 : double(at - began) * 1e-9;
}

double SecondWindowUntilPainted(const std::string& path, testsupport::TScriptedPrompt& prompt) {
    const std::int64_t began = SteadyNanoseconds();
    auto form = std::make_unique<TMainForm>(std::vector<std::string>{path});
    form->resize(kWindowWidth, kWindowHeight);
    form->show();
    form->SelectNode({skAI, 0});
    QWidget* page = form->FrameOf(skAI).Page;
    if (form->Pages()->currentWidget() != page || !prompt.Shown.empty()) return -1;
    return UntilPainted(began, std::move(form), page);
}

double BareWindowUntilPainted(const std::string& path, std::unique_ptr<QStandardItemModel>& model) {
    const std::int64_t began = SteadyNanoseconds();
    auto view = std::make_unique<QTableView>();
    view->resize(kWindowWidth, kWindowHeight);
    FillBareTable(path, *view, model);
    view->show();
    QWidget* viewport = view->viewport();
    return UntilPainted(began, std::move(view), viewport);
}

void BM_SecondWindow(benchmark::State& state) {
    testsupport::TempDir dir;
    const std::string path = WriteBigConfig(dir);
    // The program runs already: its first window is up.
    TMervaneWindow first;
    std::unique_ptr<QStandardItemModel> model;
    std::vector<double> ours, bare;
    bool ok = true;
    const auto timed = [&ok](std::vector<double>& times, auto&& open) {
        return [&ok, &times, open] {
            times.push_back(open());
            ok = ok && times.back() >= 0;
        };
    };
    benchsides::TSides sides;
    for (auto _ : state) {
        sides.Round(timed(ours, [&] { return SecondWindowUntilPainted(path, first.Prompt); }),
                    timed(bare, [&] { return BareWindowUntilPainted(path, model); }));
        if (!ok) {
            state.SkipWithError("a window did not open the file or paint");
            return;
        }
        state.SetIterationTime(ours.back());
    }
    benchsides::Report(state, "BM_SecondWindow", "new window with the file to AI page / new bare table window",
                       benchsides::PerBlock(ours, bare, 2));
    state.counters["bare ms"] = benchsides::MedianOf(bare) * 1e3;
}
BENCHMARK(BM_SecondWindow)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SwitchFrames(benchmark::State& state) {
    testsupport::TempDir dir;
    const std::string path = WriteBigConfig(dir);
    TMervaneWindow window;
    window.Form.OpenFile(path, fkConfig);
    QStackedWidget* pages = window.Form.Pages();
    QImage image(pages->size(), QImage::Format_ARGB32_Premultiplied);
    QStackedWidget stack;
    stack.addWidget(new QWidget);
    stack.addWidget(new QWidget);
    stack.resize(pages->size());
    stack.show();
    QApplication::processEvents();
    const TNodeKey frames[2] = {{skAI, 0}, {skDI, 0}};
    int at = 0, stackAt = 0;
    auto ours = [&] {
        at ^= 1;
        window.Form.SelectNode(frames[at]);
        QApplication::processEvents();
        pages->render(&image);
    };
    auto bare = [&] {
        stackAt ^= 1;
        stack.setCurrentIndex(stackAt);
        QApplication::processEvents();
        stack.render(&image);
    };
    benchsides::TSides sides;
    for (auto _ : state) {
        state.SetIterationTime(sides.Round(ours, bare));
        benchmark::DoNotOptimize(image.constBits());
    }
    if (pages->currentWidget() != window.Form.FrameOf(TSectionKind(frames[at].Kind)).Page || !window.Prompt.Shown.empty()) {
        state.SkipWithError("the tree did not switch between the two frames");
        return;
    }
    const double median = benchsides::MedianOf(sides.A()) * 1e3;
    state.counters["median ms"] = median;
    benchsides::Report(state, "BM_SwitchFrames", "frame switch / empty QStackedWidget",
                       benchsides::PerBlock(sides.A(), sides.B(), 2));
    char note[80];
    std::snprintf(note, sizeof note, "median %.1f ms a switch, goal 50 ms", median);
    benchsides::Note("BM_SwitchFrames", note);
}
BENCHMARK(BM_SwitchFrames)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

// 10 000 lines of a script: directives, comments (some over several
// lines), keywords, names, numbers of every base, strings and characters.
QString ScriptText() {
    static const char* const kinds[] = {
        "#define LIMIT_%1 0x%1F",
        "new value_%1 = %1 + 0%1 * 3.25; // running value",
        "/* the block of %1",
        "   goes on here */ if (value_%1 >= LIMIT_%1) { state = 'a'; }",
        "public on_%1(a, b) { return a << 2 | b & 0xFF; }",
        "\twhile (i < %1) printf(\"channel %1: %d\\n\", i++);",
        "stock const name_%1[] = \"text\"; forward f_%1();",
        "switch (x) { case %1: break; default: exit; }"};
    QString text;
    for (int i = 0; i < 10000; ++i) text += QString::fromUtf8(kinds[i % 8]).arg(i % 1000) + QLatin1Char('\n');
    return text;
}

// The classic highlighter: one expression per token kind, matched over
// each line in turn, and a block state for comments that span lines.
class TBareScriptHighlighter final : public QSyntaxHighlighter {
public:
    explicit TBareScriptHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
        FComment.setForeground(QColor(0x80, 0x80, 0x80));
        FComment.setFontItalic(true);
        const auto add = [this](const char* pattern, QTextCharFormat f) {
            FRules.push_back({QRegularExpression(QString::fromLatin1(pattern)), f});
        };
        const auto colour = [](QColor c) {
            QTextCharFormat f;
            f.setForeground(c);
            return f;
        };
        QTextCharFormat keyword = colour(QColor(0, 0, 0x80));
        keyword.setFontWeight(QFont::Bold);
        // Blanks stay unformatted, as in the editor.
        add(R"([A-Za-z_]\w*)", colour(Qt::black));
        add(R"([-+*/%=<>!&|^~?:;,.(){}\[\]])", colour(QColor(0x80, 0, 0)));
        add(R"(\b\d+\b)", colour(QColor(0x80, 0, 0x80)));
        add(R"(\b0[xX][0-9A-Fa-f]+\b)", colour(QColor(0x80, 0, 0x80)));
        add(R"(\b0[0-7]+\b)", colour(QColor(0x80, 0, 0x80)));
        add(R"(\b0\d*[89]\d*\b)", colour(Qt::red));  // no octal number
        add(R"(\b\d+\.\d+\b)", colour(QColor(0xFF, 0, 0xFF)));
        add(R"(\b(?:assert|break|case|const|continue|default|defined|do|else|entry|exit|for|forward|goto|if|)"
            R"(native|new|operator|public|return|sizeof|sleep|state|static|stock|switch|tagof|while)\b)",
            keyword);
        add(R"("(?:[^"\\]|\\.)*")", colour(QColor(0, 0x80, 0)));
        add(R"('(?:[^'\\]|\\.)*')", colour(QColor(0x80, 0x80, 0)));
        add(R"(^\s*#.*)", colour(QColor(0, 0x80, 0x80)));
        add(R"(//.*)", FComment);
    }

protected:
    void highlightBlock(const QString& text) override {
        for (const auto& [expression, format] : FRules)
            for (auto it = expression.globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                setFormat(int(m.capturedStart()), int(m.capturedLength()), format);
            }
        setCurrentBlockState(0);
        int start = previousBlockState() == 1 ? 0 : int(text.indexOf(FCommentStart));
        while (start >= 0) {
            const QRegularExpressionMatch end = FCommentEnd.match(text, start);
            const int length = end.hasMatch() ? int(end.capturedEnd()) - start : int(text.size()) - start;
            if (!end.hasMatch()) setCurrentBlockState(1);
            setFormat(start, length, FComment);
            start = int(text.indexOf(FCommentStart, start + length));
        }
    }

private:
    std::vector<std::pair<QRegularExpression, QTextCharFormat>> FRules;
    QRegularExpression FCommentStart{QStringLiteral(R"(/\*)")}, FCommentEnd{QStringLiteral(R"(\*/)")};
    QTextCharFormat FComment;
};

// Every format range of a document: its block, start, length, colour and
// font, in order.
std::vector<std::array<int, 6>> RangesOf(const QTextDocument& d) {
    std::vector<std::array<int, 6>> ranges;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
        for (const QTextLayout::FormatRange& r : b.layout()->formats())
            ranges.push_back({b.blockNumber(), r.start, r.length, int(r.format.foreground().color().rgb()),
                              r.format.fontItalic(), r.format.fontWeight()});
    return ranges;
}

void BM_HighlightScript(benchmark::State& state) {
    const QString text = ScriptText();
    std::unique_ptr<QTextDocument> ourDocument, bareDocument;
    // The ranges are read while the highlighter lives: it takes them along.
    std::vector<std::array<int, 6>> ourRanges, bareRanges;
    bool check = true;
    auto ours = [&] {
        TSynPSynHighlighter highlighter(ourDocument.get());
        highlighter.rehighlight();
        if (check) ourRanges = RangesOf(*ourDocument);
    };
    auto bare = [&] {
        TBareScriptHighlighter highlighter(bareDocument.get());
        highlighter.rehighlight();
        if (check) bareRanges = RangesOf(*bareDocument);
    };
    const auto fresh = [&] {
        ourDocument = std::make_unique<QTextDocument>();
        ourDocument->setPlainText(text);
        bareDocument = std::make_unique<QTextDocument>();
        bareDocument->setPlainText(text);
    };
    // Both colour the script alike: the same ranges in the same formats.
    fresh();
    ours();
    bare();
    check = false;
    if (ourDocument->blockCount() < 10000 || ourRanges.size() < 10000 || ourRanges != bareRanges) {
        state.SkipWithError("the two highlighters coloured the script differently");
        return;
    }
    benchsides::TSides sides;
    for (auto _ : state) {
        fresh();
        state.SetIterationTime(sides.Round(ours, bare));
    }
    state.counters["ranges"] = double(ourRanges.size());
    benchsides::Report(state, "BM_HighlightScript", "script colouring / bare expressions",
                       benchsides::PerBlock(sides.A(), sides.B(), 2));
}
BENCHMARK(BM_HighlightScript)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t began = SteadyNanoseconds();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::string_view(argv[1]).starts_with(OpenPageMode)) return OpenPageMain(argc, argv, began);
    QApplication app(argc, argv);
    if (!InitCompression()) return 1;
    return benchsides::RunAll(argc, argv);
}
