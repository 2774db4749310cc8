#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "archive/Lzoblob.h"
#include "archive/Regsyncobj.h"
#include "archive/SyncDbFixture.h"
#include "archive/Tapechannelmap.h"
#include "archive/Tapedataspl.h"
#include "model/Regconfig.h"
#include "platform/Stream.h"
#include "records/Regeventlog.h"
#include "records/Regtape.h"
#include "support/ConfigBuilder.h"
#include "support/DatabaseDump.h"
#include "support/TapeForge.h"

namespace {

using forge::Bytes;
using testsupport::ConfigBuilder;

constexpr std::uint32_t Fw = 0x02019D00;  // 2.1.157.0
constexpr std::uint8_t Rate1 = 0;

// A recorder with three analog inputs (the third off), an output, two
// discrete inputs and one output, every recorded channel on each tick.
std::unique_ptr<TRegConfig> Config(std::uint8_t discreteRate = Rate1, std::uint32_t stepMs = 100) {
    auto cfg = std::make_unique<TRegConfig>();
    ConfigBuilder builder(Fw);
    builder.AI(3).AO(1).DI(2).DO(1).Totalisers(2).Pages(4, 16);
    builder.Device().Signals({0, 1, 2, 3}).TimeStep(stepMs);  // signal 0 is "off"
    builder.Build(*cfg);
    for (auto& c : cfg->AI) {
        c.ArchivePeriod = Rate1;
        c.Signal = 1;
    }
    cfg->AI[2].Signal = 0;
    for (auto& c : cfg->DI) c.ModeIndex = 1;
    for (auto& c : cfg->AO) c.ArchivePeriod = Rate1;
    cfg->DIOLogSpeed = discreteRate;
    return cfg;
}

forge::Stamp At(unsigned ms) {
    forge::Stamp s;
    s.Year = 2024;
    s.Month = 5;
    s.Day = 6;
    s.Hours = 10;
    s.Seconds = ms / 1000;
    s.Hundredths = ms % 1000 / 10;
    return s;
}

// Header, the configuration blocks, and `ticks` sample records laid out as
// the view of that configuration expects them. spanMs 0: the base period.
Bytes TapeFile(const TRegConfig& cfg, std::uint32_t tapeId, std::uint32_t samples, unsigned spanMs = 0,
               bool withSamples = true) {
    const unsigned span = spanMs ? spanMs : samples * cfg.Info.TimeStepMs;
    if (withSamples) return forge::WholeTapeV2(cfg, Fw, 0, 4660, tapeId, samples, At(0), At(span));
    Bytes file = forge::TapeHeaderV2(Fw, 0, 4660, tapeId, samples, At(0), At(span));
    forge::Append(file, forge::ConfigBlocksV2(cfg));
    forge::Append(file, forge::SampleHead());
    return file;
}

// Stores the file as tape `tapeId` of the device, read from memory as a
// download hands it over.
bool StoreTape(RegSync::TRegSyncDB& db, RegSync::TRegSyncObj& lock, TRegViewTape& view, TRegTapeData& data,
               RegSync::TRegTapeDataSpl& splitter, const RegSync::TChannelMap& map, std::int64_t dev,
               const Bytes& file, std::uint32_t tapeId) {
    rtl::TMemoryStream s;
    s.Write(file.data(), static_cast<std::int32_t>(file.size()));
    s.SetPosition(0);
    Registrator::TTapeRec rec;
    rec.Tape = tapeId;
    rec.Size = static_cast<std::uint32_t>(file.size());
    RegSync::TRegTape tape(rec, map, false, &s, dev);
    return db.AddTape(lock, view, data, splitter, tape);
}

class SyncDbTape : public syncdbtest::SyncDbTest {
protected:
    void SetUp() override {
        SyncDbTest::SetUp();
        Cfg = Config();
        ASSERT_TRUE(Db.AddDevice(0, 4660, "M", Dev));
        Db.AddChannels(Cfg->Info, &Map, Dev);
        Map.DeviceId = Dev;
    }
    bool Add(const Bytes& file, std::uint32_t tapeId) {
        return StoreTape(Db, Lock, View, Data, Splitter, Map, Dev, file, tapeId);
    }
    std::int64_t TapeRow(std::uint32_t tapeId) {
        auto rows = Ints("SELECT ID FROM tape WHERE tape_id=" + std::to_string(tapeId));
        return rows.empty() ? -1 : *rows[0];
    }
    std::unique_ptr<TRegConfig> Cfg;
    std::int64_t Dev = -1;
    RegSync::TChannelMap Map;
    RegSync::TRegSyncObjWin Lock;
    TRegViewTape View;
    TRegTapeData Data;
    RegSync::TRegTapeDataSpl Splitter{2};
};

TEST_F(SyncDbTape, ATapeIsStoredOnceAndALargerCopyReplacesIt) {
    const std::uint32_t id = 0x80000005u;
    ASSERT_TRUE(Add(TapeFile(*Cfg, id, 20), id));
    const std::int64_t first = TapeRow(id);
    ASSERT_GE(first, 0);
    EXPECT_EQ(Count("tapeinfo"), 1);
    EXPECT_EQ(Count("tapecfg"), 1);
    // Two analog inputs (the third is off), the output, two discrete
    // inputs and the discrete output.
    EXPECT_EQ(Count("data"), 6);
    EXPECT_EQ(Ints("SELECT ch_type FROM data ORDER BY ID"), (std::vector<std::optional<std::int64_t>>{0, 0, 1, 2, 2, 3}));
    EXPECT_EQ(Ints("SELECT gmc FROM tape")[0], 20);
    EXPECT_EQ(Ints("SELECT CAST(tstime * 10 AS INTEGER) FROM tape")[0], 1000);
    EXPECT_EQ(Ints("SELECT count(*) FROM data WHERE s_type IS NULL")[0], 1);  // the analog output

    // The blobs read back as the samples the reader decoded.
    {
        Db::TQuery q(&Conn);
        q.SetSQL("SELECT ch_type, ch_index, tdata FROM data ORDER BY ID");
        for (q.Open(); !q.Eof(); q.Next()) {
            const auto type = q.Fields(0).AsInteger();
            const auto index = static_cast<std::size_t>(q.Fields(1).AsInteger());
            const Db::TBytes blob = q.Fields(2).AsBytes();
            std::vector<std::uint8_t> payload;
            ASSERT_TRUE(RegSync::LzoUnpackBuffer(blob.data(), blob.size(), payload));
            const void* want = nullptr;
            std::size_t size = 0;
            if (type == 0) want = Data.AICodes[index].data(), size = Data.AICodes[index].size() * 2;
            if (type == 1) want = Data.AOCodes[index].data(), size = Data.AOCodes[index].size() * 2;
            if (type == 2) want = Data.DIBits[index].data(), size = Data.DIBits[index].size() * 4;
            if (type == 3) want = Data.DOBits[index].data(), size = Data.DOBits[index].size() * 4;
            ASSERT_EQ(payload.size(), size);
            EXPECT_EQ(std::memcmp(payload.data(), want, size), 0) << type << "/" << index;
            if (type == 0 && index == 1) {
                std::uint16_t code = 0;
                std::memcpy(&code, payload.data() + 2 * 7, 2);
                EXPECT_EQ(code, forge::PredictedCode(7, 1));
            }
        }
    }

    // The same tape again writes nothing.
    EXPECT_FALSE(Add(TapeFile(*Cfg, id, 20), id));
    EXPECT_EQ(Count("tape"), 1);
    EXPECT_EQ(TapeRow(id), first);

    // Another tape with the same blocks shares their rows.
    ASSERT_TRUE(Add(TapeFile(*Cfg, id + 1, 10), id + 1));
    EXPECT_EQ(Count("tapeinfo"), 1);
    EXPECT_EQ(Count("tapecfg"), 1);

    // A larger copy replaces the stored one, its samples with it.
    ASSERT_TRUE(Add(TapeFile(*Cfg, id, 30), id));
    EXPECT_EQ(Count("data WHERE tape_id=" + std::to_string(first)), 0);
    EXPECT_EQ(Count("tape WHERE tape_id=" + std::to_string(id)), 1);
    EXPECT_EQ(Ints("SELECT gmc FROM tape WHERE tape_id=" + std::to_string(id))[0], 30);
    EXPECT_EQ(Count("data"), 12);
}

TEST_F(SyncDbTape, ARepeatedBlockStoresWhatAWriterOfItsOwnPerTapeStores) {
    // Tapes 1, 2 and 4 share one information block; tape 3 comes from the
    // same device with another tick, so only its information block differs.
    const auto other = Config(Rate1, 200);
    const std::vector<std::pair<const TRegConfig*, std::uint32_t>> tapes{
        {Cfg.get(), 1}, {Cfg.get(), 2}, {other.get(), 3}, {Cfg.get(), 4}};
    for (const auto& [cfg, id] : tapes) ASSERT_TRUE(Add(TapeFile(*cfg, id, 20), id)) << id;
    EXPECT_EQ(Count("tapeinfo"), 2);
    EXPECT_EQ(Ints("SELECT CAST(tstime AS INTEGER) FROM tape ORDER BY tape_id"),
              (std::vector<std::optional<std::int64_t>>{100, 100, 200, 100}));

    Db::TConnection alone;
    alone.SetProviderName("SQLite");
    alone.SetDatabase(Name("alone.vtq"));
    RegArchive::CreateDatabase(alone);
    {
        RegSync::TRegSyncDB setup;
        setup.SetConnection(&alone);
        std::int64_t dev = -1;
        ASSERT_TRUE(setup.AddDevice(0, 4660, "M", dev));
        RegSync::TChannelMap map;
        setup.AddChannels(Cfg->Info, &map, dev);
        map.DeviceId = dev;
        setup.SetConnection(nullptr);
        for (const auto& [cfg, id] : tapes) {
            RegSync::TRegSyncDB db;
            db.SetConnection(&alone);
            TRegViewTape view;
            TRegTapeData data;
            RegSync::TRegTapeDataSpl splitter{2};
            ASSERT_TRUE(StoreTape(db, Lock, view, data, splitter, map, dev, TapeFile(*cfg, id, 20), id));
            db.SetConnection(nullptr);
        }
    }
    const auto ours = testsupport::DumpDatabase(Conn), theirs = testsupport::DumpDatabase(alone);
    alone.Disconnect();
    // More than 30 rows of the archive's own tables, besides the schema's
    // and the engine's.
    const auto archiveRows = std::count_if(ours.begin(), ours.end(), [](const std::string& row) {
        return row.rfind("sqlite", 0) != 0;
    });
    EXPECT_GT(archiveRows, 30);
    EXPECT_EQ(ours, theirs);
}

TEST_F(SyncDbTape, AFailureAtTheFifthSampleRowLeavesTheDatabaseAsItWas) {
    const std::uint32_t id = 9;
    ASSERT_TRUE(Add(TapeFile(*Cfg, id, 20), id));
    const auto before = Texts("SELECT group_concat(ID || ':' || gmc) FROM tape");
    Conn.ExecSQL("CREATE TRIGGER fail5 BEFORE INSERT ON data WHEN (SELECT count(*) FROM data WHERE "
                 "tape_id=NEW.tape_id) >= 4 BEGIN SELECT RAISE(ABORT, 'injected'); END");
    // A larger copy under another configuration: its blocks would be new.
    Cfg->AI[0].ArchivePeriod = 1;
    EXPECT_THROW(Add(TapeFile(*Cfg, id, 40), id), Db::EDatabaseError);
    EXPECT_FALSE(Conn.InTransaction());
    EXPECT_EQ(Texts("SELECT group_concat(ID || ':' || gmc) FROM tape"), before);
    EXPECT_EQ(Count("data"), 6);
    EXPECT_EQ(Count("tapecfg"), 1);
    EXPECT_EQ(Count("tapeinfo"), 1);
}

TEST_F(SyncDbTape, APeriodOffByMoreThanFivePercentNeverCostsTheStoredCopy) {
    const std::uint32_t id = 11;
    ASSERT_TRUE(Add(TapeFile(*Cfg, id, 50), id));
    // 100 samples over 106 % of their time.
    EXPECT_THROW(Add(TapeFile(*Cfg, id, 100, 10600), id), RegSync::ERegSyncError);
    EXPECT_EQ(Ints("SELECT gmc FROM tape WHERE tape_id=11")[0], 50);
    EXPECT_EQ(Count("data"), 6);
    // Two samples 20 % off are stored with the base period.
    ASSERT_TRUE(Add(TapeFile(*Cfg, 12, 2, 240), 12));
    EXPECT_EQ(Ints("SELECT CAST(tstime * 10 AS INTEGER) FROM tape WHERE tape_id=12")[0], 1000);
    // Within 5 %: the measured period.
    ASSERT_TRUE(Add(TapeFile(*Cfg, 13, 100, 10400), 13));
    EXPECT_EQ(Ints("SELECT CAST(tstime * 10 AS INTEGER) FROM tape WHERE tape_id=13")[0], 1040);
}

TEST_F(SyncDbTape, TapesWithoutSamplesOrDiscreteRecordsGetOnlyWhatTheyHave) {
    ASSERT_TRUE(Add(TapeFile(*Cfg, 21, 0, 0, false), 21));
    EXPECT_EQ(Count("tape"), 1);
    EXPECT_EQ(Count("data"), 0);
    EXPECT_EQ(Ints("SELECT CAST(tstime * 10 AS INTEGER) FROM tape")[0], 1000);

    auto analogOnly = Config(8);
    ASSERT_TRUE(Add(TapeFile(*analogOnly, 22, 5), 22));
    EXPECT_EQ(Ints("SELECT ch_type FROM data ORDER BY ID"), (std::vector<std::optional<std::int64_t>>{0, 0, 1}));
}

// Writes tapes for ever into `path`, reporting each stored one on `fd`.
[[noreturn]] void StoreForever(const std::string& path, int fd) {
    Db::TConnection conn;
    conn.SetProviderName("SQLite");
    conn.SetDatabase(path);
    conn.Connect();
    RegSync::TRegSyncDB db;
    db.SetConnection(&conn);
    RegSync::TChannelMap map;
    std::int64_t dev = -1;
    db.FindDevice(0, 4660, dev);
    db.LoadChannelMap(0, 7, dev, map);
    auto cfg = Config();
    RegSync::TRegSyncObj0 lock;
    TRegViewTape view;
    TRegTapeData data;
    RegSync::TRegTapeDataSpl spl(1);
    for (std::uint32_t id = 1000;; ++id) {
        StoreTape(db, lock, view, data, spl, map, dev, TapeFile(*cfg, id, 200), id);
        const char one = 1;
        if (::write(fd, &one, 1) != 1) ::_exit(2);
    }
}

TEST_F(SyncDbTape, AKilledWriterLeavesEveryTapeWholeOrAbsent) {
    const std::string path = Conn.Database();
    Db.SetConnection(nullptr);
    Conn.Disconnect();
    for (int round = 0; round < 3; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            StoreForever(path, fds[1]);
        }
        ::close(fds[1]);
        // Kill it somewhere inside a later tape: after 3 + round stored ones.
        char c;
        for (int i = 0; i < 3 + round; ++i) ASSERT_EQ(::read(fds[0], &c, 1), 1);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(fds[0]);
        EXPECT_TRUE(WIFSIGNALED(status));
    }
    Conn.Connect();
    EXPECT_EQ(Texts("PRAGMA integrity_check"), (std::vector<std::string>{"ok"}));
    EXPECT_GE(Count("tape"), 3);
    // Whole: every tape has all its sample rows; no orphans.
    EXPECT_EQ(Count("tape WHERE (SELECT count(*) FROM data WHERE data.tape_id=tape.ID) <> 6"), 0);
    EXPECT_EQ(Count("data WHERE tape_id NOT IN (SELECT ID FROM tape)"), 0);
    EXPECT_EQ(Count("tape WHERE info_id NOT IN (SELECT id FROM tapeinfo) OR cfg_id NOT IN (SELECT id FROM tapecfg)"),
              0);
}

TEST_F(SyncDbTape, HostMergesAndWriterStoresShareTheLock) {
    constexpr int Tapes = 12, Logs = 12;
    std::atomic<bool> failed{false};
    std::thread writer([&] {
        try {
            for (int i = 0; i < Tapes; ++i) Add(TapeFile(*Cfg, 500 + i, 30), 500 + i);
        } catch (...) {
            failed = true;
        }
    });
    std::thread host([&] {
        try {
            for (int i = 0; i < Logs; ++i) {
                TRegEventLog log;
                log.Version = Fw;
                log.LastId = std::uint32_t(10 * i + 10);
                log.Count = 10;
                for (std::uint32_t k = 0; k < 10; ++k) {
                    TRegEventLog::TRegEventItem e;
                    e.EventId = std::uint32_t(10 * i) + k + 1;
                    e.SrcType = 1;
                    e.Begin = rdt_stamp{rdt_make_date(24, 5, 1, 1), rdt_make_time(10, 0, 0, 0)};
                    log.Items.push_back(e);
                }
                RegSync::TRegSyncObjLock hold(Lock, 10000);
                Conn.StartTransaction();
                int total = 0, added = 0, updated = 0;
                Db.SyncEventLog(Map, log, Dev, total, added, updated);
                Conn.Commit();
                if (added != 10) failed = true;
            }
        } catch (...) {
            failed = true;
        }
    });
    writer.join();
    host.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(Count("tape"), Tapes);
    EXPECT_EQ(Count("data"), Tapes * 6);
    EXPECT_EQ(Count("eventlog"), Logs * 10);
}

}  // namespace
