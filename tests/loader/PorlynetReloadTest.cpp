// -r starts data.csv afresh only with what the run produced: a run that
// cannot reach its recorder or cannot write the whole file keeps the old
// data.csv and its index byte for byte.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "loader/Csvwriters.h"
#include "loader/Porlynet.h"
#include "loader/PorlynetFixture.h"

using namespace porlynettest;
namespace fs = std::filesystem;

namespace {

// The loader's files may grow to `bytes` meanwhile; a write past it fails
// instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &FSaved);
        FHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FSaved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &FSaved);
        ::signal(SIGXFSZ, FHandler);
    }

private:
    rlimit FSaved{};
    sighandler_t FHandler;
};

class PorlynetReload : public PorlynetRun {
protected:
    void SetUp() override {
        PorlynetRun::SetUp();
        Rec = std::make_unique<LoaderRecorder>(LoaderProfile("2.1.160", 3), Link::Tcp);
        Csv = Name("csv");
        // The first two of the three days.
        const auto first = Run(*Rec, {"-csv=" + Csv, "-d=01.05.2024", "-l=48"});
        ASSERT_EQ(first.Code, 0) << first.Out << first.Err;
        OldData = ReadFile(Csv + "/data.csv");
        OldIndex = ReadFile(Csv + "/data.csv.index");
        ASSERT_FALSE(OldData.empty());
    }
    void ExpectOldPair() const {
        EXPECT_EQ(ReadFile(Csv + "/data.csv"), OldData);
        EXPECT_EQ(ReadFile(Csv + "/data.csv.index"), OldIndex);
        EXPECT_FALSE(fs::exists(Csv + "/data.csv.new"));
        EXPECT_FALSE(fs::exists(Csv + "/data.csv.new.index"));
    }
    std::unique_ptr<LoaderRecorder> Rec;
    std::string Csv, OldData, OldIndex;
};

TEST_F(PorlynetReload, ARecorderThatCannotBeReachedKeepsTheOldDataCsv) {
    const auto r = Run({"-r", "-csv=" + Csv, "-m=tcp", "mbtcp://127.0.0.1:1"});
    EXPECT_EQ(r.Code, 2) << r.Out << r.Err;
    ExpectOldPair();
}

TEST_F(PorlynetReload, AFullDiskKeepsTheOldDataCsv) {
    RunResult r;
    {
        // Room for a little more than the old file, not for the whole archive.
        FileSizeLimit limit(OldData.size() + 100);
        r = Run(*Rec, {"-r", "-csv=" + Csv});
    }
    EXPECT_EQ(r.Code, 51) << r.Out << r.Err;
    ExpectOldPair();
}

TEST_F(PorlynetReload, AWholeRunReplacesTheOldDataCsv) {
    const std::string whole = Name("whole");
    ASSERT_EQ(Run(*Rec, {"-csv=" + whole}).Code, 0);
    const auto r = Run(*Rec, {"-r", "-csv=" + Csv});
    ASSERT_EQ(r.Code, 0) << r.Out << r.Err;
    EXPECT_EQ(ReadFile(Csv + "/data.csv"), ReadFile(whole + "/data.csv"));
    EXPECT_EQ(ReadFile(Csv + "/data.csv.index"), ReadFile(whole + "/data.csv.index"));
    EXPECT_FALSE(fs::exists(Csv + "/data.csv.new"));
}

}  // namespace
