// A second -csv download of the same recorder adds nothing: no row of
// data.csv twice, no second copy of the event log, reports or tags, and
// every skipped part is told as skipped, not as added.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "loader/PorlynetFixture.h"

using namespace porlynettest;
namespace fs = std::filesystem;

namespace {

std::set<std::string> FilesBelow(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files.insert(fs::relative(e.path(), folder).string());
    return files;
}

TEST_F(PorlynetRun, ACsvRerunWritesNothingTwiceAndSaysWhatItSkipped) {
    const auto profile = emulator::MakeDemoProfile();
    LoaderRecorder rec(profile, Link::Tcp);
    emulator::InstallDemoRecords(rec.Store());
    const std::string csv = Name("csv");
    const std::vector<std::string> args = {"-csv=" + csv, "-t=data,event,report,tags"};
    const auto first = Run(rec, args);
    ASSERT_EQ(first.Code, 0) << first.Out << first.Err;
    const auto files = FilesBelow(csv);
    const std::string data = ReadFile(csv + "/data.csv");
    const std::size_t tapes = Occurrences(first.Out, "adding OK");
    ASSERT_GT(tapes, 0u) << first.Out;

    // A new run's files would have other names: a second later.
    ::usleep(1100000);
    const auto second = Run(rec, args);
    ASSERT_EQ(second.Code, 0) << second.Out << second.Err;
    EXPECT_EQ(FilesBelow(csv), files);
    EXPECT_EQ(ReadFile(csv + "/data.csv"), data);
    EXPECT_EQ(second.Out.find("adding"), std::string::npos) << second.Out;
    EXPECT_EQ(Occurrences(second.Out, " пропуск\n"), tapes + 3) << second.Out;
    for (const char* word : {"event_", "report_", "tags_"})
        EXPECT_NE(second.Out.find(word), std::string::npos) << word << "\n" << second.Out;
}

}  // namespace
