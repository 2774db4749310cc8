// The loader program end to end: switches and exit codes, the native
// folder over every link and firmware line, CSV and database targets, and
// a recorder that fails in the middle of a tape.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "base/Crc16.h"
#include "loader/PorlynetFixture.h"
#include "loader/Dbtarget.h"
#include "loader/Nativefolder.h"
#include "loader/Porlynet.h"
#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "support/LoopbackListener.h"
#include "support/NonFiles.h"
#include "support/TempFolder.h"

using namespace porlynettest;
namespace fs = std::filesystem;

namespace {

// Waits for a child's progress seen through the emulator, with a ceiling, so
// a loader that dies early fails the test instead of hanging it.
template <class Condition>
bool WaitFor(Condition done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string TapeName(std::uint32_t id) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X.540", id);
    return name;
}

// What a native tape file must hold for the recorder's bytes.
void ExpectNativeTape(const std::string& file, const emulator::RecorderProfile& p, const emulator::EmulatedTape& t) {
    const std::string got = ReadFile(file);
    const std::string data = AsText(t.Data);
    if (p.Firmware >= emulator::Version(2, 0, 0)) {
        EXPECT_EQ(got, data) << file;
    } else if (p.Firmware >= emulator::Version(1, 9, 0)) {
        EXPECT_EQ(got, data + "\xFF\xFF") << file;
    } else {
        // The legacy header and the device information, then the data and
        // its CRC-16/MODBUS.
        ASSERT_GT(got.size(), data.size() + 42) << file;
        EXPECT_EQ(got.substr(0, 4), "RLTF");
        const std::uint16_t crc = ModbusMaster::UpdateCRC16(0xFFFF, t.Data.data(), t.Data.size());
        EXPECT_EQ(got.substr(got.size() - 2 - data.size()), data + char(crc & 0xFF) + char(crc >> 8)) << file;
        std::uint32_t gmc = 0;
        for (int k = 3; k >= 0; --k) gmc = gmc << 8 | static_cast<unsigned char>(got[20 + k]);
        EXPECT_EQ(gmc, t.Gmc);
    }
}

// ---- Switches and exit codes ----

TEST_F(PorlynetRun, CommandLinesEndWithTheirExitCodes) {
    const std::string out = Name("out");
    Put("empty.vtq.txt", "");
    fs::create_directories(Name("native"));
    fs::create_directories(Name("top/00010416"));
    Put("top/00010416/00001A00.540", "");
    const std::string OldArchive = NewArchive(Name("old.vtq"));
    {
        Db::TConnection conn;
        conn.SetProviderName("SQLite");
        conn.SetDatabase(OldArchive);
        conn.Connect();
        conn.ExecSQL("UPDATE params SET value='5' WHERE name='version'");
    }
    struct Case {
        std::vector<std::string> Args;
        int Code;
        std::string Err;  // part of standard error
        bool Usage = false;  // the usage follows the error
    };
    const std::vector<Case> cases = {
        {{"-o=11", "-dir=" + out, "x"}, 1, "Error: incorrect value of switch o (11)\n"},
        {{"-o=60", "-dir=" + out, "x"}, 1, "Error: incorrect value of switch o (60)\n"},
        {{"-a=0", "-dir=" + out, "x"}, 1, "Error: incorrect value of switch a (0)\n"},
        {{"-a=248", "-dir=" + out, "x"}, 1, "Error: incorrect value of switch a (248)\n"},
        {{"-p=EVEN", "-dir=" + out, "x"}, 1, "Error: incorrect value of switch p (EVEN)\n"},
        {{"-t=data,,event", "-dir=" + out, "x"}, 1, "Error: unknown synchronization type specified ()\n"},
        {{"-t=", "-dir=" + out, "x"}, 1, "Error: synchronization type not specified\n"},
        {{"-=1", "-dir=" + out, "x"}, 1, "Error: Parameter name not specified\n"},
        {{"-csv=" + out, "-enc=default", "x"}, 1, "Error: incorrect value of switch enc (default)\n"},
        {{"x"}, 1, "Error: output format (-dir, -csv, -vtq or -mssql) not specified\n"},
        {{"-dir=" + out}, 1, "Error: source (\"serialport\", \"host\" or \"directory\") not specified\n"},
        {{"-vtq=" + Name("missing.vtq"), "x"}, 1,
         "Error: can not find VTQ file \"" + Name("missing.vtq") +
             "\"; the loader adds to an existing archive only: make a new one with \"./run demo-archive create " +
             Name("missing.vtq") + "\" or with the viewer's File menu\n"},
        {{"-mssql=db", "-auth=kerberos", "x"}, 1, "Error: incorrect Authentication type specified\n"},
        {{"-m=dir", "-dir=" + out, Name("native")}, ExitNotSupported, "\nERROR: output format not supported\n"},
        {{"-dir=/proc/porlynet/out", "x"}, 40, "Error: can't create directory \"/proc/porlynet/out\"\n"},
        {{"-dir=" + out, Name("no-such-tty")}, 2, "\nEXCEPTION {4325} "},
        {{"-m=tcp", "-dir=" + out, "mbtcp://127.0.0.1:1"}, 2, "\nEXCEPTION {4325} "},
        {{"-x=1", "-dir=" + out, "x"}, 1, "Error: unknown switch -x=1\n", true},
        {{"-clean", "-dir=" + out, "x"}, 1, "Error: unknown switch -clean\n", true},
        {{"-dir=" + out, "x", "y"}, 1, "Error: only one source may be given, not also \"y\"\n", true},
        // A shell sees only the low eight bits of an exit code.
        {{"-vtq=" + OldArchive, "x"}, ExitDbWrongVersion,
         "ERROR: Unsupported DB version (5). Open it in the latest tallo to upgrade it\n"},
        // A one-level absolute path is a source, not a switch.
        {{"-m=dir", "-csv=" + out, "/no-such-folder-here"}, ExitBadSource,
         "Error: source directory \"/no-such-folder-here\" not found\n"},
        // The top folder of a native download holds recorder folders only.
        {{"-m=dir", "-csv=" + out, Name("top")}, ExitBadSource, "holds recorder folders, not their files"},
    };
    for (const auto& c : cases) {
        const auto r = Run(c.Args);
        std::string line;
        for (const auto& a : c.Args) line += a + " ";
        EXPECT_EQ(r.Code, c.Code) << line << "\n" << r.Err;
        EXPECT_NE(r.Err.find(c.Err), std::string::npos) << line << "\n" << r.Err;
        // None gets as far as its closing line.
        EXPECT_EQ(r.Out.find("done\n"), std::string::npos) << line;
        EXPECT_EQ(r.Err.find(PorlynetUsage) != std::string::npos, c.Usage) << line;
        // A run that failed leaves no empty target folder of its own.
        if (c.Code != 0) {
            EXPECT_FALSE(fs::exists(out)) << line;
        }
    }
}

TEST_F(PorlynetRun, HelpPrintsTheUsageWhateverElseIsGiven) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-o=99", "-?"}, {"-o=99", "/help"}, {"-o=99", "-h"}, {"--help"}, {}}) {
        const auto r = Run(args);
        EXPECT_EQ(r.Code, 0);
        EXPECT_EQ(r.Out.rfind("Porlynet v2.1.160.120\nSupported firmware versions:\n", 0), 0u) << r.Out;
        EXPECT_NE(r.Out.find("1.5.0 - 1.10.20\n"), std::string::npos);
        EXPECT_NE(r.Out.find(PorlynetUsage), std::string::npos);
        // The usage states what the parser accepts.
        EXPECT_NE(r.Out.find("(1 - 10, 1 sec is default)"), std::string::npos);
        EXPECT_NE(r.Out.find("  -cleanup "), std::string::npos);
        // What keeps a downloaded folder's tapes from being deleted.
        EXPECT_NE(r.Out.find("reg.ari"), std::string::npos);
        EXPECT_NE(r.Out.find("  61, 62, 63 "), std::string::npos);
        for (const char* typo : {"succesfully", "direcory", "preiod"})
            EXPECT_EQ(r.Out.find(typo), std::string::npos) << typo;
        EXPECT_NE(r.Out.find("(Default; ANSI;"), std::string::npos);
        // The safer ways to give the database password, and which exit code
        // wins when a run fails in several ways.
        EXPECT_NE(r.Out.find("other users can read it in the process\n"), std::string::npos) << r.Out;
        EXPECT_NE(r.Out.find("PORLYNET_DB_PASSWORD"), std::string::npos) << r.Out;
        EXPECT_NE(r.Out.find("asks on the\n                    terminal"), std::string::npos) << r.Out;
        EXPECT_NE(r.Out.find("3 wins over 50-55, and\n                    these over 4"), std::string::npos) << r.Out;
    }
}

// A password given with -pass is wiped from the process's own arguments as
// soon as they are read, so other users no longer see it in the process
// list while the run goes on.
TEST_F(PorlynetRun, APasswordSwitchLeavesTheProcessList) {
    // A recorder that takes the connection and never answers holds the run.
    testsupport::TLoopbackListener server(4);
    const std::string port = std::to_string(server.Port());
    const std::string out = Name("stdout.txt"), err = Name("stderr.txt");
    const pid_t pid = StartPorlynet({"-pass=Geheim-42", "/pass=Zweites", "-m=tcp", "-o=3", "-dir=" + Name("native"),
                                     "mbtcp://127.0.0.1:" + port},
                                    out, err);
    ASSERT_GT(pid, 0);
    std::string cmdline;
    const bool reading = WaitFor([&] {
        if (ReadFile(out).find("Reading data...") == std::string::npos) return false;
        cmdline = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
        return true;
    });
    ::kill(pid, SIGTERM);
    WaitExit(pid);
    ASSERT_TRUE(reading) << ReadFile(out) << ReadFile(err);
    for (char& c : cmdline)
        if (c == '\0') c = ' ';
    EXPECT_EQ(cmdline.find("Geheim"), std::string::npos) << cmdline;
    EXPECT_EQ(cmdline.find("Zweites"), std::string::npos) << cmdline;
    EXPECT_NE(cmdline.find(" -pass=xxxxxxxxx /pass=xxxxxxx -m=tcp "), std::string::npos) << cmdline;
}

// A -vtq name that is no file is refused by what it is before anything
// opens it; a pipe does not hold the run.
TEST_F(PorlynetRun, AVtqNameThatIsNoFileIsRefusedByWhatItIs) {
    for (const auto& other : testsupport::MakeNonFiles(dir_.string(), ".vtq")) {
        SCOPED_TRACE(other.What);
        testsupport::TFifoWatchdog watchdog(other.Path);
        const auto r = Run({"-vtq=" + other.Path, "x"});
        EXPECT_FALSE(watchdog.Stop()) << "the run blocked";
        EXPECT_EQ(r.Code, 1) << r.Err;
        EXPECT_NE(r.Err.find("Error: can not open VTQ file \"" + other.Path + "\": " + other.Reason),
                  std::string::npos)
            << r.Err;
    }
}

TEST(PorlynetTexts, SupportedFirmwareFollowsTheReaderGates) {
    EXPECT_EQ(GetSupportedFirmwareText(),
              "Варноко-ТиЭЛ-208Д:\t2.0.0 - 2.1.160\r\nВарноко-ТиЭЛ-Р9:  \t2.0.0 - 2.1.160\r\n"
              "Варноко-ТиЭЛ-Р4,3:\t1.5.0 - 1.10.20");
}

// ---- The native folder over every link ----

class PorlynetNative : public PorlynetRun, public ::testing::WithParamInterface<std::tuple<Link, std::string>> {};

TEST_P(PorlynetNative, DownloadsEveryTapeAndSkipsThemTheSecondTime) {
    const auto& [link, line] = GetParam();
    const auto profile = LoaderProfile(line, 3);
    LoaderRecorder rec(profile, link);
    const std::string out = Name("out");

    const auto first = Run(rec, {"-dir=" + out});
    ASSERT_EQ(first.Code, 0) << first.Out << first.Err;
    EXPECT_NE(first.Out.find("Target: " + out + "\n"), std::string::npos);
    EXPECT_NE(first.Out.find("3 found\n"), std::string::npos) << first.Out;
    EXPECT_EQ(Occurrences(first.Out, "adding OK\n"), 3u) << first.Out;
    const std::string folder = DeviceFolder(out, profile.FactoryNumber);
    for (const auto& t : profile.Archive.Tapes) ExpectNativeTape(folder + "/" + TapeName(t.Id), profile, t);
    EXPECT_FALSE(fs::exists(folder + "/tape.tmp"));

    const std::size_t before = rec.TapeDataRequests();
    const auto second = Run(rec, {"-dir=" + out});
    EXPECT_EQ(second.Code, 0) << second.Err;
    for (const auto& t : profile.Archive.Tapes) {
        char line1[32];
        std::snprintf(line1, sizeof line1, "%08X пропуск\n", t.Id);
        EXPECT_NE(second.Out.find(line1), std::string::npos) << second.Out;
    }
    EXPECT_EQ(rec.TapeDataRequests(), before) << "a stored tape was asked for again";
}

INSTANTIATE_TEST_SUITE_P(Links, PorlynetNative,
                         ::testing::Combine(::testing::Values(Link::Tcp, Link::Udp, Link::Pty),
                                            ::testing::Values("1.5", "1.9", "2.1.160")),
                         [](const auto& info) {
                             std::string name = std::string(LinkName(std::get<0>(info.param))) + "_" +
                                                std::get<1>(info.param);
                             for (auto& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

TEST_F(PorlynetRun, LegacyTapeStillRecordingIsRefreshed) {
    auto profile = LoaderProfile("1.5", 2);
    LoaderRecorder rec(profile, Link::Tcp);
    const std::string out = Name("out");
    ASSERT_EQ(Run(rec, {"-dir=" + out}).Code, 0);

    // The last tape grew and got a new gmc; the first did not change.
    auto content = rec.Archive().Content();
    content.Tapes[1].Data.resize(content.Tapes[1].Data.size() + 300, 0x5A);
    content.Tapes[1].Gmc += 1;
    rec.Archive().SetContent(content);
    profile.Archive = content;

    const auto r = Run(rec, {"-dir=" + out});
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Occurrences(r.Out, "пропуск\n"), 1u) << r.Out;
    EXPECT_EQ(Occurrences(r.Out, "adding OK\n"), 1u) << r.Out;
    ExpectNativeTape(DeviceFolder(out, profile.FactoryNumber) + "/" + TapeName(content.Tapes[1].Id), profile,
                     content.Tapes[1]);
}

TEST_F(PorlynetRun, TimeWindowSkipsTapesOutsideIt) {
    const auto profile = LoaderProfile("2.1.160", 3);  // 1, 2 and 3 May, a day each
    LoaderRecorder rec(profile, Link::Tcp);
    const std::string out = Name("out");
    const auto r = Run(rec, {"-dir=" + out, "-d=02.05.2024 12:00", "-l=2"});
    EXPECT_EQ(r.Code, 0) << r.Err;
    const std::string folder = DeviceFolder(out, profile.FactoryNumber);
    EXPECT_FALSE(fs::exists(folder + "/" + TapeName(profile.Archive.Tapes[0].Id)));
    EXPECT_TRUE(fs::exists(folder + "/" + TapeName(profile.Archive.Tapes[1].Id)));
    EXPECT_FALSE(fs::exists(folder + "/" + TapeName(profile.Archive.Tapes[2].Id)));
    EXPECT_EQ(Occurrences(r.Out, "пропуск"), 2u) << r.Out;
}

// ---- Faults in the middle of a tape ----

TEST_F(PorlynetRun, TapeWhosePiecesTimeOutIsGivenUpWithAnError) {
    const auto profile = LoaderProfile("2.1.160", 2);
    LoaderRecorder rec(profile, Link::Tcp);
    const std::uint32_t bad = profile.Archive.Tapes[0].Id;
    int firstPieces = 0;
    // The piece after the first of the bad tape goes unanswered, so each
    // attempt gets only as far as the first piece.
    rec.SetOverride([&](const Bytes& pdu) -> std::optional<Bytes> {
        if (auto t = AsTapeData(pdu); t && t->Tape == bad && t->Offset == 0) {
            ++firstPieces;
            rec.Dev().AddFault({emulator::FaultKind::NoReply, emulator::ArchiveFunction, 1, 1, 0});
        }
        return std::nullopt;
    });
    const std::string out = Name("out");
    const auto r = Run(rec, {"-dir=" + out});
    EXPECT_EQ(r.Code, ExitTapesFailed) << r.Out << r.Err;
    EXPECT_EQ(firstPieces, 4) << "four attempts from offset 0";
    EXPECT_EQ(Occurrences(r.Err, "ERROR {3115} "), 4u) << r.Err;
    const std::string folder = DeviceFolder(out, profile.FactoryNumber);
    EXPECT_FALSE(fs::exists(folder + "/" + TapeName(bad)));
    ExpectNativeTape(folder + "/" + TapeName(profile.Archive.Tapes[1].Id), profile, profile.Archive.Tapes[1]);
}

TEST_F(PorlynetRun, DroppedConnectionResumesOnTheNextAttempt) {
    const auto profile = LoaderProfile("2.1.160", 1);
    LoaderRecorder rec(profile, Link::Tcp);
    bool dropped = false;
    rec.FaultAtFirstPiece({emulator::FaultKind::CloseConnection, emulator::ArchiveFunction, 1, 1, 0}, dropped);
    const std::string out = Name("out");
    const auto r = Run(rec, {"-dir=" + out});
    EXPECT_TRUE(dropped);
    EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
    ExpectNativeTape(DeviceFolder(out, profile.FactoryNumber) + "/" + TapeName(profile.Archive.Tapes[0].Id), profile,
                     profile.Archive.Tapes[0]);
    std::uint64_t connections = 0;
    for (const auto& q : rec.Dev().Requests()) connections = std::max(connections, q.Connection);
    EXPECT_GE(connections, 2u);
}

TEST_F(PorlynetRun, ExceptionReplyIsReportedWithTheDeviceText) {
    const auto profile = LoaderProfile("2.1.160", 1);
    LoaderRecorder rec(profile, Link::Tcp);
    bool answered = false;
    rec.FaultAtFirstPiece({emulator::FaultKind::Exception, emulator::ArchiveFunction, 1, 1, 4}, answered);
    const std::string out = Name("out");
    const auto r = Run(rec, {"-dir=" + out});
    EXPECT_EQ(r.Code, 0) << r.Err;  // the second attempt gets the tape
    const auto at = r.Err.find("ERROR {3109} ");
    ASSERT_NE(at, std::string::npos) << r.Err;
    // The device's text for the exception code follows the number.
    EXPECT_GT(r.Err.size(), at + 14);
    ExpectNativeTape(DeviceFolder(out, profile.FactoryNumber) + "/" + TapeName(profile.Archive.Tapes[0].Id), profile,
                     profile.Archive.Tapes[0]);
}

// ---- CSV and database targets ----

TEST_F(PorlynetRun, CsvTargetWritesEveryTapeOnceAndTheRecordFiles) {
    const auto profile = LoaderProfile("2.1.160", 2);
    LoaderRecorder rec(profile, Link::Tcp);
    const std::string out = Name("csv");
    const auto r = Run(rec, {"-csv=" + out, "-t=data,event,report"});
    ASSERT_EQ(r.Code, 0) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("Target: CSV (" + out + "/)\n"), std::string::npos) << r.Out;
    EXPECT_EQ(Occurrences(r.Out, "adding OK\n"), 2u) << r.Out;
    const std::string data = ReadFile(out + "/" + "data.csv");
    ASSERT_FALSE(data.empty());
    const std::size_t rows = Occurrences(data, "\n");
    // 41 and 51 samples with the header rows on top.
    EXPECT_GE(rows, 92u) << data.substr(0, 400);
    const std::string folder = DeviceFolder(out, profile.FactoryNumber);
    std::size_t eventFiles = 0, reportFiles = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("event_", 0) == 0 && e.path().extension() == ".csv") ++eventFiles;
        if (n.rfind("report_", 0) == 0 && e.path().extension() == ".csv") ++reportFiles;
    }
    EXPECT_EQ(eventFiles, 1u);
    EXPECT_EQ(reportFiles, 1u);

    // A second run must not add the same tapes to data.csv again.
    const auto again = Run(rec, {"-csv=" + out});
    EXPECT_EQ(again.Code, 0) << again.Err;
    EXPECT_EQ(Occurrences(ReadFile(out + "/data.csv"), "\n"), rows);
}

TEST_F(PorlynetRun, DatabaseTargetStoresTapesAndRecordsOnce) {
    const auto profile = LoaderProfile("2.1.160", 3);
    LoaderRecorder rec(profile, Link::Udp);
    const std::string db = NewArchive(Name("archive.vtq"));
    const auto r = Run(rec, {"-vtq=" + db, "-t=data,event,report"});
    ASSERT_EQ(r.Code, 0) << r.Out << r.Err;
    EXPECT_EQ(CountRows(db, "device"), 1);
    EXPECT_EQ(CountRows(db, "tape"), 3);
    EXPECT_GT(CountRows(db, "data"), 0);
    const auto again = Run(rec, {"-vtq=" + db});
    EXPECT_EQ(again.Code, 0) << again.Err;
    EXPECT_EQ(Occurrences(again.Out, "пропуск\n"), 3u) << again.Out;
    EXPECT_EQ(CountRows(db, "tape"), 3);
}

TEST_F(PorlynetRun, NativeFolderConvertsToCsvAndImportsIntoTheDatabase) {
    // The old line's files carry the head and information block the
    // download wrote in front of the recorder's bytes; its event log and
    // reports are older than the loader reads.
    const struct {
        const char* Line;
        const char* Kinds;
    } cases[] = {{"2.1.160", "-t=data,event,report"}, {"1.5", "-t=data"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        const auto profile = LoaderProfile(c.Line, 2);
        LoaderRecorder rec(profile, Link::Tcp);
        const std::string native = Name(std::string("native-") + c.Line);
        ASSERT_EQ(Run(rec, {"-dir=" + native, c.Kinds}).Code, 0);
        const std::string folder = DeviceFolder(native, profile.FactoryNumber);

        const std::string csvFolder = Name(std::string("csv-") + c.Line);
        const auto csv = Run({"-m=dir", "-csv=" + csvFolder, c.Kinds, folder});
        ASSERT_EQ(csv.Code, 0) << csv.Out << csv.Err;
        EXPECT_NE(csv.Out.find("Source: Directory \"" + folder + "\"\n"), std::string::npos);
        EXPECT_EQ(Occurrences(csv.Out, ".540 done.\n"), 2u) << csv.Out;
        // The header and units rows, then a row a tick: 41 and 51 of them.
        EXPECT_EQ(Occurrences(ReadFile(csvFolder + "/data.csv"), "\r\n"), 2u + 41 + 51);
        EXPECT_EQ(csv.Out.substr(csv.Out.size() - 5), "done\n");

        const std::string db = NewArchive(Name(std::string("import-") + c.Line + ".vtq"));
        const auto vtq = Run({"-m=dir", "-vtq=" + db, folder});
        EXPECT_EQ(vtq.Code, 0) << vtq.Out << vtq.Err;
        EXPECT_EQ(CountRows(db, "tape"), 2);
        EXPECT_EQ(CountRows(db, "(SELECT DISTINCT tape_id FROM data)"), 2);
    }
}

TEST_F(PorlynetRun, KilledDownloadLeavesAnArchiveThatOpens) {
    const auto profile = LoaderProfile("2.1.160", 6);
    LoaderRecorder rec(profile, Link::Tcp);
    const std::string db = NewArchive(Name("archive.vtq"));
    // The download stalls once a few tapes are in, so the kill lands in
    // the middle of it.
    std::atomic<int> firstPieces{0};
    rec.SetOverride([&](const Bytes& pdu) -> std::optional<Bytes> {
        if (auto t = AsTapeData(pdu); t && t->Offset == 0 && ++firstPieces == 4)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return std::nullopt;
    });
    std::vector<std::string> args{"-vtq=" + db};
    for (auto& s : rec.Switches()) args.push_back(s);
    const pid_t pid = StartPorlynet(args, Name("out.txt"), Name("err.txt"));
    ASSERT_TRUE(rec.Dev().WaitForRequests(1, std::chrono::seconds(30)));
    if (!WaitFor([&] { return firstPieces >= 4; })) {
        ::kill(pid, SIGKILL);
        WaitExit(pid);
        FAIL() << "the loader never reached its fourth tape";
    }
    ::kill(pid, SIGKILL);
    EXPECT_EQ(WaitExit(pid), 1000 + SIGKILL);

    Db::TConnection conn;
    conn.SetProviderName("SQLite");
    conn.SetDatabase(db);
    conn.Connect();
    Db::TQuery check(&conn);
    check.SetSQL("PRAGMA integrity_check");
    check.Open();
    EXPECT_EQ(check.Fields(0).AsString(), "ok");
    conn.Disconnect();
    // Every stored tape is whole: a later run finds it stored and adds the rest.
    const std::int64_t stored = CountRows(db, "tape");
    EXPECT_LT(stored, 6);
    const auto r = Run(rec, {"-vtq=" + db});
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Occurrences(r.Out, "пропуск\n"), static_cast<std::size_t>(stored)) << r.Out;
    EXPECT_EQ(CountRows(db, "tape"), 6);
}

// Into an archive a signal stops the run at its next step: the archive is
// closed, its journal folded back, and the tapes stored stay whole.
TEST_F(PorlynetRun, ASignalClosesTheArchiveWithoutLeavingItsJournal) {
    const auto profile = LoaderProfile("2.1.160", 4);
    LoaderRecorder rec(profile, Link::Tcp);
    std::atomic<int> pieces{0};
    rec.SetOverride([&](const Bytes& pdu) -> std::optional<Bytes> {
        if (auto t = AsTapeData(pdu); t && t->Offset > 0) {
            ++pieces;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return std::nullopt;
    });
    for (const auto& [signal, code, text] : {std::tuple{SIGTERM, ExitTerminated, "Ctrl-Shutdown\n\n"},
                                             std::tuple{SIGINT, ExitInterrupted, "Ctrl-C\n\n"}}) {
        SCOPED_TRACE(text);
        const std::string db = NewArchive(Name("stopped" + std::to_string(signal) + ".vtq"));
        pieces = 0;
        std::vector<std::string> args{"-vtq=" + db};
        for (auto& s : rec.Switches()) args.push_back(s);
        const pid_t pid = StartPorlynet(args, Name("out.txt"), Name("err.txt"));
        if (!WaitFor([&] { return pieces.load() >= 2; })) {
            ::kill(pid, SIGKILL);
            WaitExit(pid);
            FAIL() << "the loader never asked for a second piece";
        }
        ::kill(pid, signal);
        EXPECT_EQ(WaitExit(pid), code);
        const std::string out = ReadFile(Name("out.txt"));
        EXPECT_NE(out.find(text), std::string::npos) << out;
        EXPECT_EQ(out.find("\ndone\n"), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(db + "-wal")) << out << ReadFile(Name("err.txt"));
        EXPECT_FALSE(fs::exists(db + "-shm"));
        EXPECT_LT(CountRows(db, "tape"), 4);
    }
}

TEST_F(PorlynetRun, SignalsEndTheRunWithTheirCodes) {
    const auto profile = LoaderProfile("2.1.160", 1);
    LoaderRecorder rec(profile, Link::Tcp);
    std::atomic<bool> stalled{false};
    rec.SetOverride([&](const Bytes& pdu) -> std::optional<Bytes> {
        // Past the first piece "tape.tmp" is being written.
        if (auto t = AsTapeData(pdu); t && t->Offset > 0) {
            stalled = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        return std::nullopt;
    });
    const struct {
        int Signal;
        int Code;
        const char* Text;
    } cases[] = {{SIGINT, ExitInterrupted, "Ctrl-C\n\n"},
                 {SIGHUP, ExitInterrupted, "Ctrl-Close\n\n"},
                 {SIGTERM, ExitTerminated, "Ctrl-Shutdown\n\n"}};
    for (const auto& c : cases) {
        stalled = false;
        std::vector<std::string> args{"-dir=" + Name("out")};
        for (auto& s : rec.Switches()) args.push_back(s);
        const pid_t pid = StartPorlynet(args, Name("out.txt"), Name("err.txt"));
        if (!WaitFor([&] { return stalled.load(); })) {
            ::kill(pid, SIGKILL);
            WaitExit(pid);
            FAIL() << "the loader never asked for the held tape";
        }
        ::kill(pid, c.Signal);
        EXPECT_EQ(WaitExit(pid), c.Code) << c.Text;
        const std::string out = ReadFile(Name("out.txt"));
        EXPECT_EQ(out.substr(out.size() - std::strlen(c.Text)), c.Text) << out;
        const std::string folder = DeviceFolder(Name("out"), profile.FactoryNumber);
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_FALSE(fs::exists(folder + "/tape.tmp")) << "an interrupted tape leaves nothing";
        std::this_thread::sleep_for(std::chrono::milliseconds(450));
    }
}

}  // namespace
