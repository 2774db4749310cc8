// An archive filled from a recorder's native folder, wholly or in part,
// holds what a network download of the same recorder stores, row for row.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "loader/Porlynet.h"
#include "loader/PorlynetFixture.h"
#include "tools/recorder-emulator/DemoProfile.h"

using namespace porlynettest;

namespace {

// Each table read without its row ids, channels named by kind and index, so
// two archives of one recorder compare equal whatever order filled them.
const struct {
    const char* Table;
    const char* Sql;
} Snapshots[] = {
    {"tape", "SELECT tape_id, filesize, tstart, tstop, gmc, tstime, swver, i.data, g.data FROM tape t "
             "LEFT JOIN tapeinfo i ON i.id = t.info_id LEFT JOIN tapecfg g ON g.id = t.cfg_id ORDER BY tape_id"},
    {"data", "SELECT t.tape_id, d.ch_type, d.ch_index, d.s_type, d.s_index, c.ch_type, c.ch_index, vmin, v0, v100, "
             "vmax, vfmt, mcnt, tdata FROM data d JOIN tape t ON t.id = d.tape_id "
             "LEFT JOIN chinfo c ON c.id = d.chinfo_id ORDER BY 1, 2, 3"},
    {"eventlog", "SELECT event_id, tape, gmc, alarm, ack, type, e.src_type, ai_type, src_channel, c.ch_type, "
                 "c.ch_index, tstart, tstop, value, prec FROM eventlog e LEFT JOIN chinfo c ON c.id = e.chinfo_id "
                 "ORDER BY event_id, tstart"},
    {"report", "SELECT c.ch_type, c.ch_index, period, ntime, value, counter FROM report r "
               "LEFT JOIN chinfo c ON c.id = r.chinfo_id ORDER BY 1, 2, 3, 4"},
    {"labels", "SELECT tagid, rtime, description FROM labels ORDER BY tagid, rtime"},
    // The channels, not their data column: the demo's tapes carry an
    // information block of fewer channels than the recorder's, and a channel
    // keeps the block that added it first.
    {"chinfo", "SELECT ch_type, ch_index, s_type, s_index FROM chinfo ORDER BY 1, 2, 3, 4"},
};

// The row count, then one line a row with its columns as text.
std::string Snapshot(const std::string& database, const std::string& sql) {
    Db::TConnection conn;
    conn.SetProviderName("SQLite");
    conn.SetDatabase(database);
    conn.Connect();
    Db::TQuery count(&conn);
    count.SetSQL("SELECT count(*) FROM (" + sql + ")");
    count.Open();
    const auto rows = count.Fields(0).AsLargeInt();
    Db::TQuery q(&conn);
    q.SetSQL("SELECT * FROM (" + sql + ")");
    q.Open();
    std::string out = std::to_string(rows) + " rows\n";
    for (; !q.Eof(); q.Next()) {
        for (std::size_t i = 0; i < q.FieldCount(); ++i) {
            const Db::TField& f = q.Fields(i);
            out += (f.IsNull() ? "NULL" : f.AsString()) + "|";
        }
        out += "\n";
    }
    return out;
}

// The demo recorder's native folder beside its network download into an
// archive.
class PorlynetArchives : public PorlynetFolders {
protected:
    void SetUp() override {
        PorlynetFolders::SetUp();
        if (HasFatalFailure()) return;
        Network = NewArchive(Name("network.vtq"));
        const auto download = Run(*Rec, {"-vtq=" + Network, Kinds});
        ASSERT_EQ(download.Code, 0) << download.Out << download.Err;
    }
    // Every table of `database` as the network download has it.
    std::vector<std::string> ExpectSameAsNetwork(const std::string& database) {
        std::vector<std::string> out;
        for (const auto& s : Snapshots) {
            SCOPED_TRACE(s.Table);
            out.push_back(Snapshot(database, s.Sql));
            EXPECT_GT(CountRows(database, s.Table), 0);
            EXPECT_EQ(out.back(), Snapshot(Network, s.Sql));
        }
        return out;
    }

    const std::string Kinds = "-t=data,event,report,tags";
    std::string Network;
};

TEST_F(PorlynetArchives, NativeFolderImportStoresWhatTheNetworkDownloadStores) {
    const std::string imported = NewArchive(Name("imported.vtq"));
    const auto first = Run({"-m=dir", "-vtq=" + imported, Kinds, Folder});
    EXPECT_EQ(first.Code, 0) << first.Out << first.Err;
    const auto afterFirst = ExpectSameAsNetwork(imported);

    const auto second = Run({"-m=dir", "-vtq=" + imported, Kinds, Folder});
    EXPECT_EQ(second.Code, 0) << second.Out << second.Err;
    EXPECT_EQ(Occurrences(second.Out, "добавлено=0"), 4u) << second.Out;
    for (std::size_t i = 0; i < std::size(Snapshots); ++i)
        EXPECT_EQ(Snapshot(imported, Snapshots[i].Sql), afterFirst[i]) << Snapshots[i].Table;
}

// A tape kept on another disk behind a link is a tape; a pipe in a tape's
// place is a file that failed, by name and kind, and the run says so.
TEST_F(PorlynetArchives, ALinkedTapeIsImportedAndAPipeInATapesPlaceFails) {
    namespace fs = std::filesystem;
    const std::string tape = Only(".540");
    ASSERT_FALSE(tape.empty());
    fs::create_directory(Name("elsewhere"));
    const std::string moved = Name("elsewhere") + "/" + fs::path(tape).filename().string();
    fs::rename(tape, moved);
    fs::create_symlink(moved, tape);
    const std::string pipe = Folder + "/FFFFFFFF.540";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    const std::string imported = NewArchive(Name("imported.vtq"));
    const auto r = Run({"-m=dir", "-vtq=" + imported, Kinds, Folder});
    EXPECT_EQ(r.Code, ExitImportFailed) << r.Out << r.Err;
    EXPECT_NE(r.Err.find(pipe + ": ОШИБКА"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("это канал (FIFO), а не файл"), std::string::npos) << r.Err;
    EXPECT_EQ(Snapshot(imported, Snapshots[0].Sql), Snapshot(Network, Snapshots[0].Sql)) << "every tape, the linked too";
}

// A device row that an import of the tapes alone made knows only the
// channels of the tapes' information; the records still arrive whole.
TEST_F(PorlynetArchives, NetworkDownloadAfterAnImportOfTheTapesStoresEveryRecord) {
    const std::string archive = NewArchive(Name("tapes-first.vtq"));
    const auto tapes = Run({"-m=dir", "-vtq=" + archive, "-t=data", Folder});
    ASSERT_EQ(tapes.Code, 0) << tapes.Out << tapes.Err;
    const auto download = Run(*Rec, {"-vtq=" + archive, Kinds});
    EXPECT_EQ(download.Code, 0) << download.Out << download.Err;
    ExpectSameAsNetwork(archive);
}

}  // namespace
