// The configurator's main window against bare Qt doing what a user's own
// code would do for the same sight:
// - a 64-channel configuration file opened and its analog input page
//   painted, against the file read by the recorder library, every cell's
//   text (worded by the page's Qt-free cell source, so both show the same
//   texts) put into a QStandardItemModel and a bare QTableView of the
//   window's size painted: the figure is what the window, its tree, frames
//   and editor grid cost over a plain table. Three ways: one window opening
//   the file again and again; the program started anew with the file (this
//   program run again in a mode of its own, built as the configurator's
//   main builds it) until the page's first paint, against a bare program
//   started anew until its table's first paint; and a new window with the
//   file in the running program until the page's first paint, against a
//   new bare table window;
// - a switch between two frames of the section tree with the new page
//   painted (its median in milliseconds), against an empty QStackedWidget
//   switching between two empty pages and painting them;
// - a 10 000-line script coloured by the script editor's highlighter,
//   against a bare QSyntaxHighlighter with one regular expression per
//   token kind.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QSyntaxHighlighter>
#include <QTableView>
#include <QTextDocument>
#include <QTreeWidget>

#include <QEvent>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Sides.h"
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

namespace {

using namespace Configurator;

constexpr int kWindowWidth = 1200, kWindowHeight = 700;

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

void BM_OpenAIPage(benchmark::State& state) {
    testsupport::TempDir dir;
    const std::string path = WriteBigConfig(dir);
    TMervaneWindow window;
    QImage image(kWindowWidth, kWindowHeight, QImage::Format_ARGB32_Premultiplied);
    QTableView view;
    view.resize(kWindowWidth, kWindowHeight);
    view.show();
    std::unique_ptr<QStandardItemModel> model;
    auto ours = [&] {
        window.Form.OpenFile(path, fkConfig);
        window.Form.SelectNode({skAI, 0});
        QApplication::processEvents();
        window.Form.render(&image);
    };
    auto bare = [&] {
        FillBareTable(path, view, model);
        QApplication::processEvents();
        view.render(&image);
    };
    benchsides::TSides sides;
    for (auto _ : state) {
        // Each round starts from a fresh, unshown state on both sides.
        window.Form.NewConfig();
        view.setModel(nullptr);
        model.reset();
        QApplication::processEvents();
        state.SetIterationTime(sides.Round(ours, bare));
        benchmark::DoNotOptimize(image.constBits());
    }
    if (window.Form.Document().Config.AI.size() != 64 || window.Form.Pages()->currentWidget() !=
                                                               window.Form.FrameOf(skAI).Page) {
        state.SkipWithError("the file did not open on its analog input page");
        return;
    }
    if (!window.Prompt.Shown.empty()) {
        state.SkipWithError(window.Prompt.Shown.front().second.c_str());
        return;
    }
    benchsides::Report(state, "BM_OpenAIPage", "open + AI page / bare QTableView",
                       benchsides::PerBlock(sides.A(), sides.B(), 2));
    state.counters["bare ms"] = benchsides::MedianOf(sides.B()) * 1e3;
}
BENCHMARK(BM_OpenAIPage)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- the first paint of a new window ------------------------------------

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Notes the first paint of a widget. The moment is taken once the paint is
// done: a call queued by it runs after the event.
class TFirstPaint final : public QObject {
public:
    explicit TFirstPaint(QWidget* widget, std::function<void()> painted = {})
        : FPainted(std::move(painted)) {
        widget->installEventFilter(this);
    }
    bool Done() const noexcept { return FAt != 0; }
    std::int64_t At() const noexcept { return FAt; }
    // Runs events until the paint, false after 10 s without it.
    bool Wait() {
        const std::int64_t limit = NowNs() + 10'000'000'000;
        while (!Done() && NowNs() < limit) QApplication::processEvents(QEventLoop::AllEvents, 5);
        return Done();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !FQueued) {
            FQueued = true;
            QTimer::singleShot(0, this, [this] {
                FAt = NowNs();
                if (FPainted) FPainted();
            });
        }
        return false;
    }

private:
    std::function<void()> FPainted;
    bool FQueued = false;
    std::int64_t FAt = 0;
};

constexpr const char* StartMode = "--start-until-painted";

// The child of BM_StartWithFile: SIDE FILE FD. "ours" is the configurator
// as its main makes it, with the file on its command line, the analog
// input section chosen as the window shows; "bare" a table of the page's
// texts. The moment of the first paint (steady clock nanoseconds) goes to
// FD; the process then ends at once, as the time after it is no one's wait.
int StartChildMain(int argc, char** argv) {
    if (argc != 5) return 2;
    const std::string side = argv[2], file = argv[3];
    const int fd = std::atoi(argv[4]);
    int qargc = 1;
    QApplication app(qargc, argv);
    const auto report = [fd](std::int64_t at) {
        const std::string text = std::to_string(at);
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        std::_Exit(written ? 0 : 1);
    };
    if (side == "ours") {
        QApplication::setApplicationName(QString::fromUtf8(ConfiguratorTitle));
        QApplication::setApplicationDisplayName(QString::fromUtf8(ConfiguratorTitle));
        TQtMainThread mainThread;
        testsupport::TScriptedPrompt prompt;
        TConfiguratorForms forms({file});
        LoadAppSettings(forms);
        if (!InitCompression()) return 1;
        TMainForm& form = *forms.Main;
        form.resize(kWindowWidth, kWindowHeight);
        form.show();
        form.SelectNode({skAI, 0});
        if (form.Pages()->currentWidget() != form.FrameOf(skAI).Page || !prompt.Shown.empty()) return 1;
        TFirstPaint paint(form.FrameOf(skAI).Page, [&] { report(NowNs()); });
        QApplication::exec();
        return 1;
    }
    if (side == "bare") {
        QTableView view;
        std::unique_ptr<QStandardItemModel> model;
        view.resize(kWindowWidth, kWindowHeight);
        FillBareTable(file, view, model);
        view.show();
        TFirstPaint paint(view.viewport(), [&] { report(NowNs()); });
        QApplication::exec();
        return 1;
    }
    return 2;
}

// Seconds from starting this program anew as a child of the side until its
// first paint; negative when it failed.
double StartUntilPainted(const std::string& side, const std::string& file) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    std::vector<std::string> args{"/proc/self/exe", StartMode, side, file, std::to_string(fds[1])};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::int64_t began = NowNs();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
        return -1;
    return static_cast<double>(std::stoll(text) - began) / 1e9;
}

// Rounds of two sides timed by the sides themselves, the first side
// alternating; the first side's time, negative when a side failed.
template <class A, class B>
double TimedRound(std::vector<double>& a, std::vector<double>& b, A&& ours, B&& bare) {
    if (a.size() % 2 == 0) {
        a.push_back(ours());
        b.push_back(bare());
    } else {
        b.push_back(bare());
        a.push_back(ours());
    }
    return a.back() < 0 || b.back() < 0 ? -1 : a.back();
}

void BM_StartWithFile(benchmark::State& state) {
    testsupport::TempDir dir;
    testsupport::TempSettings settings;
    const std::string path = WriteBigConfig(dir);
    std::vector<double> ours, bare;
    for (auto _ : state) {
        const double t = TimedRound(ours, bare, [&] { return StartUntilPainted("ours", path); },
                                    [&] { return StartUntilPainted("bare", path); });
        if (t < 0) {
            state.SkipWithError("a program did not start, open the file or paint");
            return;
        }
        state.SetIterationTime(t);
    }
    benchsides::Report(state, "BM_StartWithFile", "started with the file to AI page / bare table program",
                       benchsides::PerBlock(ours, bare, 2));
    state.counters["bare ms"] = benchsides::MedianOf(bare) * 1e3;
}
BENCHMARK(BM_StartWithFile)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// A new window with the file in the running program until its first paint;
// its closing is not timed.
double SecondWindowUntilPainted(const std::string& path, testsupport::TScriptedPrompt& prompt) {
    const std::int64_t began = NowNs();
    auto form = std::make_unique<TMainForm>(std::vector<std::string>{path});
    form->resize(kWindowWidth, kWindowHeight);
    form->show();
    form->SelectNode({skAI, 0});
    if (form->Pages()->currentWidget() != form->FrameOf(skAI).Page || !prompt.Shown.empty()) return -1;
    TFirstPaint paint(form->FrameOf(skAI).Page);
    if (!paint.Wait()) return -1;
    const double seconds = static_cast<double>(paint.At() - began) / 1e9;
    form.reset();
    QApplication::processEvents();
    return seconds;
}

double BareWindowUntilPainted(const std::string& path) {
    const std::int64_t began = NowNs();
    auto view = std::make_unique<QTableView>();
    std::unique_ptr<QStandardItemModel> model;
    view->resize(kWindowWidth, kWindowHeight);
    FillBareTable(path, *view, model);
    view->show();
    TFirstPaint paint(view->viewport());
    if (!paint.Wait()) return -1;
    const double seconds = static_cast<double>(paint.At() - began) / 1e9;
    view.reset();
    QApplication::processEvents();
    return seconds;
}

void BM_SecondWindow(benchmark::State& state) {
    testsupport::TempDir dir;
    const std::string path = WriteBigConfig(dir);
    // The program runs already: its first window is up.
    TMervaneWindow first;
    std::vector<double> ours, bare;
    for (auto _ : state) {
        const double t = TimedRound(ours, bare, [&] { return SecondWindowUntilPainted(path, first.Prompt); },
                                    [&] { return BareWindowUntilPainted(path); });
        if (t < 0) {
            state.SkipWithError("a window did not open the file or paint");
            return;
        }
        state.SetIterationTime(t);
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
        const auto add = [this](const char* pattern, QColor colour) {
            QTextCharFormat f;
            f.setForeground(colour);
            FRules.push_back({QRegularExpression(QString::fromLatin1(pattern)), f});
        };
        add(R"(\s+)", Qt::black);
        add(R"([A-Za-z_]\w*)", Qt::black);
        add(R"([-+*/%=<>!&|^~?:;,.(){}\[\]])", QColor(0x80, 0, 0));
        add(R"(\b\d+\b)", QColor(0x80, 0, 0x80));
        add(R"(\b0[xX][0-9A-Fa-f]+\b)", QColor(0x80, 0, 0x80));
        add(R"(\b0[0-7]+\b)", QColor(0x80, 0, 0x80));
        add(R"(\b\d+\.\d+\b)", QColor(0xFF, 0, 0xFF));
        add(R"(\b(?:assert|break|case|const|continue|default|defined|do|else|entry|exit|for|forward|goto|if|)"
            R"(native|new|operator|public|return|sizeof|sleep|state|static|stock|switch|tagof|while)\b)",
            QColor(0, 0, 0x80));
        add(R"("(?:[^"\\]|\\.)*")", QColor(0, 0x80, 0));
        add(R"('(?:[^'\\]|\\.)*')", QColor(0x80, 0x80, 0));
        add(R"(^\s*#.*)", QColor(0, 0x80, 0x80));
        add(R"(//.*)", QColor(0x80, 0x80, 0x80));
        FComment.setForeground(QColor(0x80, 0x80, 0x80));
        FComment.setFontItalic(true);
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

void BM_HighlightScript(benchmark::State& state) {
    const QString text = ScriptText();
    std::unique_ptr<QTextDocument> ourDocument, bareDocument;
    std::int64_t ourFormats = 0, bareFormats = 0;
    const auto formatsOf = [](const QTextDocument& d) {
        std::int64_t n = 0;
        for (QTextBlock b = d.begin(); b.isValid(); b = b.next()) n += b.layout()->formats().size();
        return n;
    };
    auto ours = [&] {
        TSynPSynHighlighter highlighter(ourDocument.get());
        highlighter.rehighlight();
        ourFormats = formatsOf(*ourDocument);
    };
    auto bare = [&] {
        TBareScriptHighlighter highlighter(bareDocument.get());
        highlighter.rehighlight();
        bareFormats = formatsOf(*bareDocument);
    };
    benchsides::TSides sides;
    for (auto _ : state) {
        ourDocument = std::make_unique<QTextDocument>();
        ourDocument->setPlainText(text);
        bareDocument = std::make_unique<QTextDocument>();
        bareDocument->setPlainText(text);
        state.SetIterationTime(sides.Round(ours, bare));
    }
    if (ourDocument->blockCount() < 10000 || ourFormats < 10000 || bareFormats < 10000) {
        state.SkipWithError("a side did not colour the script");
        return;
    }
    state.counters["our ranges"] = double(ourFormats);
    state.counters["bare ranges"] = double(bareFormats);
    benchsides::Report(state, "BM_HighlightScript", "script colouring / bare expressions",
                       benchsides::PerBlock(sides.A(), sides.B(), 2));
}
BENCHMARK(BM_HighlightScript)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::string(argv[1]) == StartMode) return StartChildMain(argc, argv);
    QApplication app(argc, argv);
    if (!InitCompression()) return 1;
    return benchsides::RunAll(argc, argv);
}
