// data.csv holds every requested row once across runs with windows,
// growing tapes, other settings, interruptions at every step and a full
// disk.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "loader/CsvTapes.h"
#include "loader/Csvtapeindex.h"
#include "loader/Csvwriters.h"
#include "loader/Loaderjob.h"
#include "records/Regcsvexport.h"
#include "records/Regtape.h"
#include "support/ConsoleCapture.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using csvtapes::MemoryTape;
using csvtapes::TapeFile;

constexpr int Open = -1;  // no bound on that side

// One run's append: a tape of `Samples` samples, ticks From to To wanted.
struct Step {
    std::uint32_t Id;
    std::uint32_t Samples;
    int From = 0;
    int To = Open;
};

rtl::TDateTime TickTime(int tick) {
    MemoryTape tape(TapeFile(1, 64));
    tape.S.SetPosition(0);
    TRegViewTape view;
    view.LoadFromStream(tape.S);
    return view.SampleTime(static_cast<std::uint32_t>(tick));
}

std::string ReadFileAt(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return lines;
}

class DataCsvOnce : public testsupport::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        Use(dir_.string());
    }
    void Use(const std::string& folder) {
        Job.target = folder + "/";
        Job.targetKind = tkCsvFolder;
        Job.csvParams.HeaderMode = 2;  // one header row
        Job.encoding = encUTF8;
    }
    int Append(const Step& s) {
        MemoryTape tape(TapeFile(s.Id, s.Samples));
        Job.hours = s.To == Open ? 0 : 1;
        return AppendTapeCsv(Job, tape.S, s.From == 0 ? 0 : TickTime(s.From), s.To == Open ? 0 : TickTime(s.To));
    }
    std::string Data() const { return ReadFileAt(Job.target + "data.csv"); }
    // The rows of the tapes, every tick, as a whole run writes them.
    std::vector<std::string> Expected(const std::vector<Step>& tapes) const {
        std::vector<std::string> rows;
        for (const auto& s : tapes) {
            MemoryTape tape(TapeFile(s.Id, s.Samples));
            tape.S.SetPosition(0);
            TRegViewTape view;
            view.LoadFromStream(tape.S);
            ExportTapeToCSV(view, 0, 0, [&](std::string_view l) { rows.emplace_back(l); }, *Job.channels,
                            Job.csvParams, false, 0, 0);
        }
        return rows;
    }
    // data.csv's rows without its header row, in file order.
    std::vector<std::string> Rows() const {
        auto lines = Lines(Data());
        if (!lines.empty()) lines.erase(lines.begin());
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines;
    }
    void ExpectEachRowOnce(const std::vector<Step>& tapes) const {
        // Two tapes may hold equal rows, so the rows are compared as a
        // multiset: a doubled or lost row changes it.
        auto rows = Rows(), expected = Expected(tapes);
        std::sort(rows.begin(), rows.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rows, expected);
        const std::string text = Data();
        EXPECT_EQ(text.rfind("\xEF\xBB\xBF" "Дата;Время;", 0), 0u) << "the header row leads";
        EXPECT_EQ(text.find("Дата", 4), std::string::npos) << "the header row is doubled";
    }

    testsupport::ConsoleCapture Console;
    TRegSync Job;
};

TEST_F(DataCsvOnce, RunSequences) {
    const struct {
        const char* Name;
        std::vector<Step> Runs;
        std::vector<Step> Holds;  // whole tapes whose every row is in data.csv once
    } cases[] = {
        {"a tape twice", {{7, 4}, {7, 4}}, {{7, 4}}},
        {"a window, then the whole tape", {{7, 8, 2, 4}, {7, 8}}, {{7, 8}}},
        {"two windows, then the whole tape", {{7, 8, 1, 2}, {7, 8, 5, 6}, {7, 8}}, {{7, 8}}},
        {"overlapping windows", {{7, 8, 1, 4}, {7, 8, 3, 6}, {7, 8, 0, 8}}, {{7, 8}}},
        {"an open window, then the start", {{7, 8, 5}, {7, 8, 0, 5}}, {{7, 8}}},
        {"a tape that grew", {{7, 4}, {7, 8}}, {{7, 8}}},
        {"a tape that grew past a window", {{7, 4, 2}, {7, 8, 0, 3}, {7, 8}}, {{7, 8}}},
        {"two tapes, one growing", {{7, 4}, {8, 4}, {7, 4}, {8, 8}}, {{7, 4}, {8, 8}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string folder = Name("run" + std::to_string(n++));
        fs::create_directories(folder);
        Use(folder);
        for (const auto& s : c.Runs) ASSERT_EQ(Append(s), 0) << Console.NewErr();
        ExpectEachRowOnce(c.Holds);
    }
    EXPECT_EQ(Console.Err(), "");
}

TEST_F(DataCsvOnce, AWindowWritesOnlyItsRows) {
    ASSERT_EQ(Append({7, 8, 2, 4}), 0);
    const auto all = Expected({{7, 8}});
    EXPECT_EQ(Rows(), std::vector<std::string>(all.begin() + 2, all.begin() + 5));
}

TEST_F(DataCsvOnce, OtherSettingsAreRefusedAndNothingIsWritten) {
    ASSERT_EQ(Append({7, 4}), 0);
    const std::string data = Data(), index = Get("data.csv.index");
    Job.channels->SetDelimitedText("АВ1");
    EXPECT_EQ(Append({8, 4}), ExitCsvSettingsDiffer);
    const std::string err = Console.NewErr();
    EXPECT_NE(err.find("other CSV settings"), std::string::npos) << err;
    EXPECT_NE(err.find("-r"), std::string::npos) << err;
    EXPECT_EQ(Data(), data);
    EXPECT_EQ(Get("data.csv.index"), index);

    // The switch that differs is named, with both values.
    EXPECT_NE(err.find("other CSV settings: -ch \"АВ1\" (data.csv: \"\");"), std::string::npos) << err;
    const struct {
        const char* Name;
        void (*Change)(TRegSync&);
        const char* Says;
    } cases[] = {
        {"period", [](TRegSync& j) { j.period = 1; }, "settings: -e \"1\" (data.csv: \"0\");"},
        {"date", [](TRegSync& j) { j.csvParams.DateFormat = "yyyy"; }, "settings: -tdf \"yyyy\" (data.csv: \""},
        {"time and encoding",
         [](TRegSync& j) {
             j.csvParams.TimeFormat = "hh";
             j.encoding = encANSI;
         },
         "settings: -ttf \"hh\" (data.csv: \"tt','z\"), -enc \"ANSI\" (data.csv: \"UTF8\");"},
        {"header", [](TRegSync& j) { j.csvParams.HeaderMode = 0; }, "settings: -tcsvh \"0\" (data.csv: \"2\");"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRegSync job;
        job.target = Job.target;
        job.targetKind = tkCsvFolder;
        job.csvParams.HeaderMode = 2;
        job.encoding = encUTF8;
        c.Change(job);
        MemoryTape tape(TapeFile(8, 4));
        EXPECT_EQ(AppendTapeCsv(job, tape.S, 0, 0), ExitCsvSettingsDiffer);
        const std::string says = Console.NewErr();
        EXPECT_NE(says.find(c.Says), std::string::npos) << says;
        EXPECT_EQ(Data(), data);
    }
}

TEST_F(DataCsvOnce, FileAndIndexThatDoNotMatch) {
    // A data.csv this loader did not index: its rows are unknown.
    Put("data.csv", "Дата;Время\r\nrow\r\n");  // written elsewhere
    EXPECT_EQ(Append({7, 4}), ExitCsvIndexMismatch);
    EXPECT_NE(Console.NewErr().find("-r"), std::string::npos);
    EXPECT_EQ(Data(), "Дата;Время\r\nrow\r\n");

    // Without data.csv the index means nothing: a new file starts.
    fs::remove(Name("data.csv"));
    ASSERT_EQ(Append({7, 4}), 0);
    fs::remove(Name("data.csv"));
    ASSERT_EQ(Append({7, 4}), 0);
    ExpectEachRowOnce({{7, 4}});

    // Cut by someone else below what was committed.
    const std::string data = Data();
    Put("data.csv", data.substr(0, data.size() / 2));
    EXPECT_EQ(Append({8, 4}), ExitCsvIndexMismatch);
    EXPECT_EQ(Data(), data.substr(0, data.size() / 2));

    // An index that is not one.
    Put("data.csv", data);
    Put("data.csv.index", "junk\n");
    EXPECT_EQ(Append({8, 4}), ExitCsvIndexMismatch);
    EXPECT_NE(Console.NewErr().find("data.csv.index"), std::string::npos);
}

TEST_F(DataCsvOnce, AChannelTheRecorderLacksIsToldOnceAndTheRunGoesOn) {
    Job.channels->SetDelimitedText("АВ1,ХХ9");
    ASSERT_EQ(Append({7, 4}), 0);
    ASSERT_EQ(Append({8, 4}), 0);
    const std::string err = Console.NewErr();
    EXPECT_EQ(err, "warning: channel ХХ9 not found on recorder 4660, its column stays empty\n");
    ExpectEachRowOnce({{7, 4}, {8, 4}});
    for (const auto& row : Rows()) {
        EXPECT_EQ(std::count(row.begin(), row.end(), ';'), 3) << row;  // date, time, АВ1, the empty column
        EXPECT_EQ(row.back(), ';') << row;
    }
}

TEST_F(DataCsvOnce, StartingAfreshForgetsWhatWasWrittenOnlyAtTheCommit) {
    ASSERT_EQ(Append({7, 4}), 0);
    ASSERT_EQ(Append({8, 4}), 0);
    const std::string old = ReadFileAt(Name("data.csv")), oldIndex = ReadFileAt(Name("data.csv.index"));
    StartTapeCsvAfresh(Job);
    ASSERT_EQ(Append({7, 4}), 0);
    EXPECT_EQ(ReadFileAt(Name("data.csv")), old);
    EXPECT_EQ(ReadFileAt(Name("data.csv.index")), oldIndex);
    ASSERT_EQ(CommitTapeCsvAfresh(Job), 0);
    EXPECT_FALSE(fs::exists(Name("data.csv.new")));
    EXPECT_FALSE(fs::exists(Name("data.csv.new.index")));
    ExpectEachRowOnce({{7, 4}});

    // A discarded run leaves the committed pair as it was.
    const std::string committed = ReadFileAt(Name("data.csv"));
    StartTapeCsvAfresh(Job);
    ASSERT_EQ(Append({8, 4}), 0);
    DiscardTapeCsvAfresh(Job);
    EXPECT_EQ(ReadFileAt(Name("data.csv")), committed);
    EXPECT_FALSE(fs::exists(Name("data.csv.new")));
}

TEST_F(DataCsvOnce, ACommitCutBetweenItsRenamesIsFinishedByTheNextRun) {
    ASSERT_EQ(Append({7, 4}), 0);
    StartTapeCsvAfresh(Job);
    ASSERT_EQ(Append({8, 4}), 0);
    // The new index is in place, the new data still under its own name.
    fs::rename(Name("data.csv.new.index"), Name("data.csv.index"));
    Job.csvAfresh = false;
    ASSERT_EQ(Append({8, 4}), 0);
    EXPECT_FALSE(fs::exists(Name("data.csv.new")));
    ExpectEachRowOnce({{8, 4}});

    // A run that was interrupted before its commit leaves nothing behind.
    StartTapeCsvAfresh(Job);
    ASSERT_EQ(Append({7, 4}), 0);
    Job.csvAfresh = false;
    ASSERT_EQ(Append({8, 4}), 0);
    EXPECT_FALSE(fs::exists(Name("data.csv.new")));
    EXPECT_FALSE(fs::exists(Name("data.csv.new.index")));
    ExpectEachRowOnce({{8, 4}});
}

// ---- Interruptions ----

int KillAt = -1;
void KillAtStep(int step) {
    if (step == KillAt) ::raise(SIGKILL);
}

// Runs `work` in a child process; its exit code, or 1000 + the signal.
template <class F>
int InChild(F work) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(work());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

TEST_F(DataCsvOnce, AKillAtAnyStepLeavesNoRowDoubledOrLost) {
    // The same runs without interruption give the bytes to expect.
    const std::string reference = Name("reference");
    fs::create_directories(reference);
    Use(reference);
    ASSERT_EQ(Append({7, 4}), 0);
    ASSERT_EQ(Append({8, 4}), 0);
    ASSERT_EQ(Append({7, 8}), 0);
    const std::string expected = ReadFileAt(reference + "/data.csv");

    const struct {
        const char* Name;
        int Step;  // of CsvAppendStepHook; -1: in the middle of a row
    } points[] = {
        {"half a row written", -1},
        {"data.csv repaired", 0},
        {"rows written, index not", 1},
        {"new index written, not renamed", 2},
        {"index committed", 3},
    };
    // Interrupted: the second tape, and the first tape once it has grown.
    for (const Step interrupted : {Step{8, 4}, Step{7, 8}}) {
        for (const auto& p : points) {
            SCOPED_TRACE(std::string(p.Name) + ", tape " + std::to_string(interrupted.Id));
            const std::string folder = Name("kill-" + std::to_string(interrupted.Id) + "-" + std::to_string(p.Step));
            fs::create_directories(folder);
            Use(folder);
            ASSERT_EQ(Append({7, 4}), 0);
            if (interrupted.Id == 7) {
                ASSERT_EQ(Append({8, 4}), 0);
            }
            const int end = InChild([&] {
                if (p.Step >= 0) {
                    KillAt = p.Step;
                    CsvAppendStepHook = KillAtStep;
                    return Append(interrupted);
                }
                MemoryTape tape(TapeFile(interrupted.Id, interrupted.Samples));
                return AppendTapeCsvRows(Job, tape.S, {0, HUGE_VAL},
                                         [](const TRegViewTape&, bool, const TCsvWindow&, TCsvTextWriter& w) {
                                             w.WriteLine("03.04.2023;10:00:00,000;1");
                                             w.Write("03.04.2023;10:0");
                                             w.Flush();
                                             ::raise(SIGKILL);
                                         });
            });
            EXPECT_EQ(end, 1000 + SIGKILL);
            // The rerun of the broken run, then the rest of the runs.
            ASSERT_EQ(Append(interrupted), 0) << Console.NewErr();
            if (interrupted.Id == 8) {
                ASSERT_EQ(Append({7, 8}), 0);
            }
            EXPECT_EQ(ReadFileAt(folder + "/data.csv"), expected);
            EXPECT_FALSE(fs::exists(folder + "/data.csv.index.tmp"));
        }
    }
}

TEST_F(DataCsvOnce, AFullDiskTakesBackTheTapesRows) {
    ASSERT_EQ(Append({7, 4}), 0);
    const std::string committed = Data();
    const int end = InChild([&] {
        // The file may grow by less than one tape's rows.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(committed.size() + 40), static_cast<rlim_t>(committed.size() + 40)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return Append({8, 8});
    });
    EXPECT_EQ(end, 51);
    EXPECT_EQ(Data(), committed) << "no half row may stay";
    ASSERT_EQ(Append({8, 8}), 0);
    ExpectEachRowOnce({{7, 4}, {8, 8}});
}

}  // namespace
