// The loader program's later stages and their failures: the tags, a tape
// that cannot go into data.csv, a merge the database refuses, and a tape
// whose pieces come up short.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "loader/Porlynet.h"
#include "loader/PorlynetFixture.h"
#include "tools/recorder-emulator/DemoProfile.h"

using namespace porlynettest;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> FilesIn(const std::string& folder, const std::string& prefix, const std::string& ext) {
    std::vector<std::string> out;
    if (!fs::is_directory(folder)) return out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        if (n.rfind(prefix, 0) == 0 && e.path().extension() == ext) out.push_back(e.path().string());
    }
    return out;
}

std::size_t Requests(LoaderRecorder& rec, std::uint8_t function, std::uint8_t sub) {
    std::size_t n = 0;
    for (const auto& r : rec.Dev().Requests())
        if (r.Pdu.size() > 1 && r.Pdu[0] == function && r.Pdu[1] == sub) ++n;
    return n;
}

// ---- The demo recorder of the emulator program ----

// The program as ./run demo starts it, downloaded into a new archive.
TEST_F(PorlynetRun, DemoRecorderOfTheEmulatorProgramDownloadsWhole) {
    EmulatorProcess program({"--profile", "demo"}, dir_.string());
    ASSERT_NE(program.TcpPort(), 0u) << ReadFile(Name("emulator-err.txt"));
    const std::string db = NewArchive(Name("demo.vtq"));
    const auto r = Run({"-m=tcp", "-vtq=" + db, "-t=data,event,report,tags",
                        "mbtcp://127.0.0.1:" + std::to_string(program.TcpPort())});
    EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
    const auto profile = emulator::MakeDemoProfile();
    EXPECT_EQ(CountRows(db, "tape"), static_cast<std::int64_t>(profile.Archive.Tapes.size()));
    EXPECT_EQ(Occurrences(r.Out, "adding OK\n"), profile.Archive.Tapes.size()) << r.Out;
    EXPECT_EQ(CountRows(db, "eventlog"), 12);
    EXPECT_EQ(CountRows(db, "labels"), 10);
    EXPECT_GT(CountRows(db, "report"), 0);
}

// ---- Tags ----

TEST_F(PorlynetRun, TagsStageFillsEveryTarget) {
    const auto profile = emulator::MakeDemoProfile();
    LoaderRecorder rec(profile, Link::Tcp);
    emulator::InstallDemoRecords(rec.Store());
    const std::string db = NewArchive(Name("archive.vtq"));

    const auto vtq = Run(rec, {"-vtq=" + db, "-t=tags"});
    ASSERT_EQ(vtq.Code, 0) << vtq.Out << vtq.Err;
    EXPECT_NE(vtq.Out.find("downloading tags...\n"), std::string::npos) << vtq.Out;
    EXPECT_EQ(CountRows(db, "labels"), 10);
    EXPECT_EQ(CountRows(db, "tape"), 0);  // only the stages asked for
    // A second merge adds nothing.
    ASSERT_EQ(Run(rec, {"-vtq=" + db, "-t=tags"}).Code, 0);
    EXPECT_EQ(CountRows(db, "labels"), 10);

    const auto csv = Run(rec, {"-csv=" + Name("csv"), "-t=tags"});
    ASSERT_EQ(csv.Code, 0) << csv.Out << csv.Err;
    const auto csvFiles = FilesIn(Name("csv"), "tags_", ".csv");
    ASSERT_EQ(csvFiles.size(), 1u);
    const std::string text = ReadFile(csvFiles[0]);
    for (const char* tag : {"tag 0", "tag 9"}) EXPECT_NE(text.find(tag), std::string::npos) << text;

    const auto dir = Run(rec, {"-dir=" + Name("native"), "-t=tags"});
    ASSERT_EQ(dir.Code, 0) << dir.Out << dir.Err;
    EXPECT_EQ(FilesIn(Name("native"), "", ".tag").size(), 1u) << dir.Out;
}

TEST_F(PorlynetRun, TagsStageIsSkippedForARecorderWithoutTags) {
    const auto profile = LoaderProfile("2.1.160", 1);  // no tags option
    LoaderRecorder rec(profile, Link::Tcp);
    const std::string db = NewArchive(Name("archive.vtq"));
    const auto r = Run(rec, {"-vtq=" + db, "-t=tags"});
    EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
    EXPECT_EQ(Requests(rec, emulator::ArchiveFunction, 48), 0u);
    EXPECT_EQ(CountRows(db, "labels"), 0);
}

// ---- Failures that must not pass as success ----

TEST_F(PorlynetRun, TapeThatCannotGoIntoDataCsvFailsTheRun) {
    struct Case {
        const char* Name;
        bool DataCsvIsFolder;   // data.csv cannot be opened
        bool DamagedTape;       // the tape's configuration blocks are garbage
        int Code;
    };
    const Case cases[] = {
        {"data.csv not writable", true, false, 50},
        {"tape not readable", false, true, 55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto profile = LoaderProfile("2.1.160", 2);
        if (c.DamagedTape) {
            auto& t = profile.Archive.Tapes[1];
            t.Data.resize(42);  // the header and its check word survive, the rest is noise
            forge::Append(t.Data, emulator::ForgeTapeBytes(t.Id, 3000));
        }
        LoaderRecorder rec(profile, Link::Tcp);
        const std::string out = Name(std::string("csv-") + (c.DataCsvIsFolder ? "a" : "b"));
        if (c.DataCsvIsFolder) fs::create_directories(out + "/data.csv");
        const auto r = Run(rec, {"-csv=" + out});
        EXPECT_EQ(r.Code, c.Code) << r.Out << r.Err;
        EXPECT_NE(r.Err.find("ERROR"), std::string::npos) << r.Err;
        // The tape that failed is not called added.
        const std::size_t expectedOk = c.DataCsvIsFolder ? 0u : 1u;
        EXPECT_EQ(Occurrences(r.Out, "adding OK\n"), expectedOk) << r.Out;
        if (c.DamagedTape) {
            // The good tape is in data.csv, and a later run tries the other
            // again without adding the good one's rows a second time.
            const std::string before = ReadFile(out + "/data.csv");
            ASSERT_FALSE(before.empty());
            const auto again = Run(rec, {"-csv=" + out});
            EXPECT_EQ(again.Code, c.Code) << again.Out;
            EXPECT_EQ(ReadFile(out + "/data.csv"), before);
        }
    }
}

TEST_F(PorlynetRun, RefusedMergeIsRolledBackAndFailsTheRun) {
    const auto profile = emulator::MakeDemoProfile();
    LoaderRecorder rec(profile, Link::Udp);
    emulator::InstallDemoRecords(rec.Store());
    const std::string db = NewArchive(Name("archive.vtq"));
    {
        // The database takes three events, then refuses the fourth.
        Db::TConnection conn;
        conn.SetProviderName("SQLite");
        conn.SetDatabase(db);
        conn.Connect();
        conn.ExecSQL("CREATE TRIGGER refuse BEFORE INSERT ON eventlog WHEN (SELECT count(*) FROM eventlog) >= 3 "
                     "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
        conn.Disconnect();
    }
    const auto r = Run(rec, {"-vtq=" + db, "-t=data,event,report,tags"});
    EXPECT_EQ(r.Code, ExitRecordStageFailed) << r.Out << r.Err;
    EXPECT_NE(r.Err.find("refused by the test"), std::string::npos) << r.Err;
    // Nothing of the refused stage stays; the stages around it are stored.
    EXPECT_EQ(CountRows(db, "eventlog"), 0);
    EXPECT_EQ(CountRows(db, "tape"), static_cast<std::int64_t>(profile.Archive.Tapes.size()));
    EXPECT_GT(CountRows(db, "report"), 0);
    EXPECT_EQ(CountRows(db, "labels"), 10);
}

// ---- Short pieces ----

TEST_F(PorlynetRun, ShortPieceEndsATapeOnlyAtItsDirectorySize) {
    struct Case {
        const char* Name;
        std::vector<std::size_t> Pieces;
        bool Complete;
    };
    const Case cases[] = {
        {"only the last piece is short", {400}, true},
        {"short piece before the end", {400, 150}, false},
        {"one short piece in the middle", {400, 150, 400}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto profile = LoaderProfile("2.1.160", 1);
        auto& tape = profile.Archive.Tapes[0];
        ASSERT_GT(tape.Data.size(), 1200u);
        ASSERT_NE(tape.Data.size() % 400, 0u);
        tape.Pieces = c.Pieces;
        LoaderRecorder rec(profile, Link::Tcp);
        const std::string out = Name(std::string("native-") + std::to_string(c.Pieces.size()));
        const auto r = Run(rec, {"-dir=" + out});
        char device[16];
        std::snprintf(device, sizeof device, "%08u", profile.FactoryNumber);
        const std::string file = out + "/" + device + "/00001A00.540";
        if (c.Complete) {
            EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
            EXPECT_EQ(ReadFile(file), AsText(tape.Data));
        } else {
            EXPECT_EQ(r.Code, ExitTapesFailed) << r.Out << r.Err;
            EXPECT_NE(r.Err.find("ERROR: tape 00001A00 not downloaded"), std::string::npos) << r.Err;
            EXPECT_FALSE(fs::exists(file)) << "a truncated tape was kept";
            // Every attempt starts the tape again.
            std::size_t starts = 0;
            for (const auto& req : rec.Dev().Requests())
                if (auto t = AsTapeData(req.Pdu); t && t->Offset == 0) ++starts;
            EXPECT_EQ(starts, 4u);
        }
    }
}

}  // namespace
