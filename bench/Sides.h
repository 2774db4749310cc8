#pragma once
// Two sides of one comparison, timed in turns. Each round runs both sides,
// the one that goes first alternating from round to round, so load that
// comes and goes on a shared machine falls on both alike and shows as the
// spread of the ratio rather than as a verdict. Every benchmark
// that compares reports its ratios here; the main below prints them after
// the run, one line each: median and quartiles over the rounds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchsides {

// Seconds one call of f takes.
template <class F>
double Seconds(F&& f) {
    const auto began = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

class TSides {
public:
    // Runs every side once, the first of them rotating from round to round;
    // keeps their times and returns the first side's (the benchmark's own
    // time, with manual timing).
    template <class... F>
    double Round(F&&... sides) {
        std::vector<std::function<void()>> run{std::function<void()>(sides)...};
        FTimes.resize(run.size());
        const std::size_t n = run.size(), first = FRounds++ % n;
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = (first + k) % n;
            FTimes[i].push_back(Seconds(run[i]));
        }
        return FTimes[0].back();
    }

    // The times of side i, by round.
    const std::vector<double>& Times(std::size_t i) const { return FTimes.at(i); }
    const std::vector<double>& A() const { return Times(0); }
    const std::vector<double>& B() const { return Times(1); }

private:
    std::vector<std::vector<double>> FTimes;
    std::size_t FRounds = 0;
};

// Median and quartiles: a round that a checkpoint or another process's
// burst hit lands outside the quartiles instead of stretching the range.
struct TSpread {
    double Median = 0, Low = 0, High = 0;
    std::size_t Rounds = 0;
};

inline TSpread SpreadOf(std::vector<double> v) {
    TSpread s;
    s.Rounds = v.size();
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    const auto at = [&v](double q) {
        const double x = q * static_cast<double>(v.size() - 1);
        const auto i = static_cast<std::size_t>(x);
        return i + 1 < v.size() ? v[i] + (x - static_cast<double>(i)) * (v[i + 1] - v[i]) : v[i];
    };
    s.Median = at(0.5);
    s.Low = at(0.25);
    s.High = at(0.75);
    return s;
}

// The ratios sum(num) * scale / sum(den) over blocks of `block` rounds, one
// ratio a block: with `block` the number of sides, every side goes first
// once in each block, so what going first or second costs (a peer still
// awake from the last request, caches warm from the side before) falls
// inside each ratio instead of splitting the rounds into two crowds.
inline std::vector<double> PerBlock(const std::vector<double>& num, const std::vector<double>& den,
                                    std::size_t block, double scale = 1) {
    std::vector<double> r;
    const std::size_t n = std::min(num.size(), den.size());
    for (std::size_t at = 0; block > 0 && at + block <= n; at += block) {
        double a = 0, b = 0;
        for (std::size_t i = at; i < at + block; ++i) {
            a += num[i];
            b += den[i];
        }
        if (b > 0) r.push_back(a * scale / b);
    }
    return r;
}

inline double MedianOf(const std::vector<double>& v) { return SpreadOf(v).Median; }

// The lines printed after the run, by benchmark and ratio; a benchmark run
// again (Google Benchmark sizes its iterations so) replaces its lines.
inline std::map<std::pair<std::string, std::string>, std::string>& Lines() {
    static std::map<std::pair<std::string, std::string>, std::string> lines;
    return lines;
}

// Sets the counters `label` (median), `label lo` and `label hi` (first and
// third quartile), and the
// summary's line for the benchmark `name`.
inline void Report(benchmark::State& state, const std::string& name, const std::string& label,
                   const std::vector<double>& ratios) {
    const TSpread s = SpreadOf(ratios);
    if (s.Rounds == 0) return;
    state.counters[label] = s.Median;
    state.counters[label + " lo"] = s.Low;
    state.counters[label + " hi"] = s.High;
    char line[320];
    std::snprintf(line, sizeof line, "%-40s %-34s %6.3f  [%.3f .. %.3f] over %zu blocks", name.c_str(),
                  label.c_str(), s.Median, s.Low, s.High, s.Rounds);
    Lines()[{name, label}] = line;
}

// A line for a benchmark that compares two ways of our own rather than
// ours with a reference: its figures as a note, no ratio.
inline void Note(const std::string& name, const std::string& text) {
    Lines()[{name, ""}] = name + std::string(name.size() < 40 ? 41 - name.size() : 1, ' ') + "note: " + text;
}

inline void PrintLines() {
    if (Lines().empty()) return;
    std::printf("\nRatios (median [first quartile .. third quartile] over blocks of rounds):\n");
    for (const auto& [key, line] : Lines()) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace benchsides

namespace benchsides {

// What BENCHMARK_MAIN does, with the ratio summary at the end.
inline int RunBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintLines();
    return 0;
}

}  // namespace benchsides

#define RS_BENCH_MAIN() \
    int main(int argc, char** argv) { return benchsides::RunBenchmarks(argc, argv); }
