// The script compiler's front end: tokens through the preprocessor and the
// lexer, and symbol look-ups in a table the size of a large prefix file;
// whole programs to assembler text and to the image, against a bare read
// of their lines.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "script/Compiler.h"
#include "script/Lexer.h"
#include "script/MemoryHost.h"
#include "script/Preprocessor.h"
#include "script/State.h"
#include "script/Symbols.h"

namespace {

std::string Source(int lines) {
    std::string s = "#define square(%1) [((%1)*(%1))]\n";
    for (int i = 0; i < lines; ++i) {
        s += "\tvalue_" + std::to_string(i % 97) + " += square(0x1F'2E3D) + 'a' /* note */ - \"text\"; // end\n";
    }
    return s;
}

void BM_TokensToTheEnd(benchmark::State& st) {
    const std::string source = Source(static_cast<int>(st.range(0)));
    std::int64_t tokens = 0;
    for (auto _ : st) {
        ksc::MemoryHost host;
        host.PutFile("b.p", source);
        ksc::begin_compilation(host);
        ksc::CompilerState& cs = ksc::state();
        cs.Input = host.ksc_srcopen("b.p");
        cs.InputName = cs.CurrentFileName = "b.p";
        cs.Pass = ksc::PASS_GENERATE;
        ksc::predefine_symbols();
        ksc::reset_lexer();
        ksc::reset_preprocessor();
        while (ksc::read_token() != 0) ++tokens;
        ksc::end_compilation();
    }
    st.SetItemsProcessed(tokens);
    st.SetBytesProcessed(static_cast<std::int64_t>(source.size()) * st.iterations());
}
BENCHMARK(BM_TokensToTheEnd)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_GlobalLookUp(benchmark::State& st) {
    ksc::MemoryHost host;
    ksc::begin_compilation(host);
    const int count = static_cast<int>(st.range(0));
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("native_function_" + std::to_string(i));
    for (const std::string& n : names) ksc::insert_symbol(n, 0, ksc::KIND_FUNCTION, ksc::STORAGE_GLOBAL, 0, 0);
    std::size_t i = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(ksc::find_global(names[i], 0));
        i = (i + 7919) % names.size();
    }
    ksc::end_compilation();
}
BENCHMARK(BM_GlobalLookUp)->Arg(100)->Arg(10000);

// n globals and n functions, each calling the one before it; main calls
// the last. Four lines per function, one per global.
std::string Program(int functions) {
    std::string s;
    for (int i = 0; i < functions; ++i) s += "new g" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    s += "f0(a)\n{\n    return a + g0;\n}\n";
    for (int i = 1; i < functions; ++i) {
        const std::string n = std::to_string(i);
        s += "f" + n + "(a)\n{\n    return f" + std::to_string(i - 1) + "(a + g" + n + ");\n}\n";
    }
    s += "main()\n{\n    f" + std::to_string(functions - 1) + "(1);\n}\n";
    return s;
}

std::int64_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// The program of st.range(0) functions compiled with those arguments on
// each iteration; with image, one that leaves no image fails too.
void CompileEach(benchmark::State& st, const std::vector<const char*>& argv, bool image) {
    const std::string source = Program(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        ksc::MemoryHost host;
        host.PutFile("p.p", source);
        if (ksc_compile(host, static_cast<int>(argv.size()), argv.data()) != 0 || (image && host.Image().empty())) {
            st.SkipWithError("the program did not compile");
        }
    }
    st.counters["lines/s"] = benchmark::Counter(static_cast<double>(Lines(source)) * static_cast<double>(st.iterations()),
                                                benchmark::Counter::kIsRate);
}

void BM_CompileProgram(benchmark::State& st) { CompileEach(st, {"ksc", "-a", "p"}, false); }
BENCHMARK(BM_CompileProgram)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The whole way to the image: both passes, the peephole rules at the
// default level and the assembler's passes over the text.
void BM_CompileAndAssemble(benchmark::State& st) { CompileEach(st, {"ksc", "p"}, true); }
BENCHMARK(BM_CompileAndAssemble)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The same text read line by line through the host, as the floor of what
// a compilation can cost.
void BM_ReadProgramLines(benchmark::State& st) {
    const std::string source = Program(static_cast<int>(st.range(0)));
    char line[1024];
    for (auto _ : st) {
        ksc::MemoryHost host;
        host.PutFile("p.p", source);
        ksc::SourceHandle file = host.ksc_srcopen("p.p");
        std::int64_t count = 0;
        while (host.ksc_srcread(*file, line, sizeof line) != nullptr) ++count;
        benchmark::DoNotOptimize(count);
    }
    st.counters["lines/s"] = benchmark::Counter(static_cast<double>(Lines(source)) * static_cast<double>(st.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadProgramLines)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
