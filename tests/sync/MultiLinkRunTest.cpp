// One run of recorders on two terminals and one TCP host into one fresh
// archive: each recorder's rows are what it gives when synchronised alone,
// and a second run finds everything stored and changes nothing.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "support/DatabaseDump.h"
#include "support/EmulatorSession.h"
#include "support/TempDir.h"
#include "support/ArchiveRequests.h"
#include "sync/SyncRun.h"
#include "sync/Syncstrings.h"
#include "tools/recorder-emulator/ArchiveFunctions.h"
#include "tools/recorder-emulator/DemoProfile.h"
#include "tools/recorder-emulator/RecorderProfile.h"

namespace {

using namespace RegSynchronizer;
using synctest::SyncRun;
using testsupport::EmulatorSession;
using testsupport::Link;

// Where a recorder entry reaches its recorder.
struct Entry {
    int Interface;
    std::string Host;
    std::uint32_t Unit;
    // Not handed to the synchroniser: RunEntries leaves it out, and the test uses it to find the
    // recorder's rows through device.serial.
    std::uint32_t Serial;
};

// Rows of one recorder: channels, tapes, samples, events, reports, tags.
using Counts = std::array<std::int64_t, 6>;

// Each query ends in IN and gets the same device subselect appended, so a serial without a device
// row counts as zero rather than failing.
Counts RecorderRows(Db::TConnection& conn, std::uint32_t serial) {
    const std::string device = "(SELECT id FROM device WHERE serial = " + std::to_string(serial) + ")";
    // The order here fixes the indexes of Counts, which the test reads by number: 0 is channels, 1
    // tapes, 3 events, 4 reports, 5 tags. Samples and reports are tied to their recorder through
    // tape and chinfo.
    const char* tables[] = {
        "SELECT count(*) FROM chinfo WHERE device_id IN ",
        "SELECT count(*) FROM tape WHERE device_id IN ",
        "SELECT count(*) FROM data JOIN tape ON tape.id = data.tape_id WHERE tape.device_id IN ",
        "SELECT count(*) FROM eventlog WHERE device_id IN ",
        "SELECT count(*) FROM report JOIN chinfo ON chinfo.id = report.chinfo_id WHERE chinfo.device_id IN ",
        "SELECT count(*) FROM labels WHERE device_id IN ",
    };
    Counts out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = synctest::Scalar(conn, tables[i] + device);
    return out;
}

// A run of the entries with every stage on, into the archive; its lines.
std::vector<std::pair<int, std::string>> RunEntries(Db::TConnection& conn, const std::vector<Entry>& entries) {
    // A new SyncRun for each call, so a second run over the same connection can know of the first
    // only through what the archive holds.
    SyncRun run;
    run.Sync->DB.SetConnection(&conn);
    run.KeepLockWaits();
    for (const Entry& e : entries) {
        auto d = std::make_unique<TSyncDeviceItem>();
        d->Interface = e.Interface;
        d->Host = e.Host;
        d->BaudRate = 115200;
        d->Address = e.Unit;
        d->Timeout = 500;
        run.List.Add(std::move(d));
    }
    // The hosts are built from the list, so this comes after the last Add and before Start.
    run.List.BuildHosts();
    run.Sync->Start(run.List);
    EXPECT_TRUE(run.RunToEnd());
    std::vector<std::pair<int, std::string>> lines;
    // Read after the run has ended and host by host, so lines of different hosts do not stand in
    // order of time.
    for (const auto& h : run.List.Hosts())
        for (auto& l : synctest::LogLines(*h)) lines.push_back(std::move(l));
    return lines;
}

int Count(const std::vector<std::pair<int, std::string>>& lines, const std::string& prefix) {
    int n = 0;
    // rfind from position 0 can match only at the start of the line; the comparison adds 1 or 0.
    for (const auto& l : lines) n += l.second.rfind(prefix, 0) == 0;
    return n;
}

TEST(MultiLinkRun, OneArchiveHoldsEveryRecorderAsItsOwnRunWouldAndASecondRunChangesNothing) {
    // Units 3, 1 and 2 on one terminal (2.1.160, 1.9, 2.2.1), a 1.5
    // recorder on another, the demo recorder over TCP.
    EmulatorSession line(Link::Pty, 3, "multilink-line"), old(Link::Pty, 4, "multilink-old");
    constexpr unsigned Tapes = 3;
    // Each step works on the profile as the previous one left it: the serial and the tapes must be
    // in before the profile is installed on the device.
    auto install = [](emulator::Device& device, const std::string& name, std::uint32_t serial) {
        auto p = emulator::MakeRecorderProfile(name);
        p.FactoryNumber = serial;
        emulator::BuildProfileRecords(p);
        emulator::PutReadableTapes(p, Tapes);
        emulator::InstallRecorderProfile(device, p);
        emulator::InstallArchiveProfile(device, p, emulator::MaxReplyPdu);
    };
    install(line.Dev(), "2.1.160", 1003);
    install(line.Emulator().AddDevice(1), "1.9", 1001);
    install(line.Emulator().AddDevice(2), "2.2.1", 1002);
    install(old.Dev(), "1.5", 1004);
    const auto demoProfile = emulator::MakeDemoProfile();
    // Unit 3 is also taken on the first terminal, so a unit number alone does not tell two
    // recorders apart in the archive; the serial does.
    testsupport::ArchiveSession demo(demoProfile, Link::Tcp, 3, "multilink-demo");
    emulator::InstallDemoRecords(demo.Store());

    const std::vector<Entry> entries = {
        {0, line.Emulator().PtyLink(), 3, 1003},
        {0, line.Emulator().PtyLink(), 1, 1001},
        {0, line.Emulator().PtyLink(), 2, 1002},
        {0, old.Emulator().PtyLink(), 4, 1004},
        {1, "mbtcp://127.0.0.1:" + std::to_string(demo.Emulator().TcpPort()), 3, demoProfile.FactoryNumber},
    };
    testsupport::TempDir dir;
    Db::TConnection conn;
    synctest::CreateArchive(conn, dir.File("archive.vtq"));
    RunEntries(conn, entries);

    // Each recorder once, with the rows it gives alone in an archive of its own.
    EXPECT_EQ(synctest::Scalar(conn, "SELECT count(*) FROM device"), static_cast<std::int64_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        SCOPED_TRACE(e.Serial);
        // Together with the total above, this rules out both a recorder entered twice and a stray
        // device row.
        EXPECT_EQ(synctest::Scalar(conn, "SELECT count(*) FROM device WHERE serial = " + std::to_string(e.Serial)), 1);
        Db::TConnection alone;
        synctest::CreateArchive(alone, dir.File("alone" + std::to_string(i) + ".vtq"));
        RunEntries(alone, {e});
        const Counts own = RecorderRows(alone, e.Serial);
        EXPECT_EQ(RecorderRows(conn, e.Serial), own);
        // Two empty archives would also compare equal, so the lone run must have stored something.
        EXPECT_GT(own[0], 0);  // channel rows
    }
    // Every tape of every recorder is there.
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.Serial);
        // An absolute count, since the comparison with the lone runs would not notice a tape that
        // both runs missed.
        EXPECT_EQ(RecorderRows(conn, e.Serial)[1],
                  static_cast<std::int64_t>(e.Serial == demoProfile.FactoryNumber ? demoProfile.Archive.Tapes.size()
                                                                                   : Tapes));
    }
    const Counts demoRows = RecorderRows(conn, demoProfile.FactoryNumber);
    EXPECT_GT(demoRows[3], 0);  // events
    EXPECT_GT(demoRows[4], 0);  // reports
    EXPECT_GT(demoRows[5], 0);  // tags

    // The tape-data sub-function each recorder was asked with, by its firmware.
    const struct {
        emulator::Device* Dev;
        std::uint8_t Sub;
    } subs[] = {{&line.Emulator().DeviceAt(3), 8}, {&line.Emulator().DeviceAt(1), 7},
                {&line.Emulator().DeviceAt(2), 7}, {&old.Dev(), 3}, {&demo.Dev(), 8}};
    // The sub-function does not rise with the version number: 2.1.160 is asked with 8, but 2.2.1
    // with 7, like 1.9.
    for (const auto& s : subs) {
        SCOPED_TRACE(int{s.Dev->Unit()});
        int asked = 0;
        for (const auto& r : s.Dev->Requests()) {
            // Recorders sharing a line must each log requests for their own unit alone.
            EXPECT_EQ(r.Unit, s.Dev->Unit());
            const auto t = testsupport::AsTapeData(r.Pdu);
            if (!t) continue;
            ++asked;
            EXPECT_EQ(t->Sub, s.Sub);
        }
        // Without this the loop would pass for a recorder that was never asked for tape data.
        EXPECT_GT(asked, 0);
    }

    // The second run: every tape of every directory passed over, the
    // merges adding and changing nothing, not one row different.
    for (EmulatorSession* s : {&line, &old}) s->Dev().ClearLog();
    const auto before = testsupport::DumpDatabase(conn);
    const auto lines = RunEntries(conn, entries);
    unsigned skipped = 0, listed = 0, summaries = 0;
    for (const auto& [kind, text] : lines) {
        const std::string skip = ": пропуск";
        const auto at = text.find(skip);
        // The line must begin with the tape word and end with the skip word. Positions and sizes
        // are in bytes: in UTF-8 the suffix takes 16, so in a line of 30 bytes it has to start at
        // 14.
        if (text.rfind("лента ", 0) == 0 && at != std::string::npos && at + skip.size() == text.size()) ++skipped;
        unsigned total = 0, added = 0, failed = 0;
        // A result of 3 means all three numbers were read, which marks the tape summary; other
        // lines fall through to the check for merge summaries.
        if (std::sscanf(text.c_str(), "Загрузка лент: обработано файлов: всего %u; добавлено %u; с ошибкой %u", &total,
                        &added, &failed) == 3) {
            listed += total;
            EXPECT_EQ(added, 0u) << text;
        } else if (text.find("добавлено") != std::string::npos) {
            ++summaries;
            // Merge summaries come in two spellings, with an equals sign or a space before the
            // number, and either must show zeros.
            EXPECT_TRUE(text.find("добавлено=0; обновлено=0") != std::string::npos ||
                        text.find("добавлено 0; обновлено 0") != std::string::npos)
                << text;
        }
    }
    EXPECT_GT(summaries, 0u);
    EXPECT_EQ(Count(lines, "Загрузка лент"), static_cast<int>(entries.size()));
    EXPECT_GT(listed, 0u);
    // Four recorders with 3 tapes each list 12, plus the demo's own; each listed tape needs its
    // skip line. The check above keeps 0 == 0 from passing.
    EXPECT_EQ(skipped, listed);
    // Compares contents, so a row rewritten with other values shows up even when the row counts
    // stay the same.
    EXPECT_EQ(testsupport::DumpDatabase(conn), before);
}

}  // namespace
