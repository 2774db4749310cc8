#pragma once
// The loader program run as a process against an emulated recorder in the
// test process, over loopback TCP, UDP or a pseudo-terminal.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "model/Regconfig.h"
#include "support/ArchiveRequests.h"
#include "support/EmulatorSession.h"
#include "support/ProgramProcess.h"
#include "support/TapeForge.h"
#include "support/TempFolder.h"
#include "tools/recorder-emulator/ArchiveFunctions.h"
#include "tools/recorder-emulator/DemoProfile.h"
#include "tools/recorder-emulator/RecorderEmulator.h"
#include "tools/recorder-emulator/RecorderFunctions.h"
#include "tools/recorder-emulator/RecorderProfile.h"

namespace porlynettest {

using emulator::Bytes;

using testsupport::AsTapeData;
using testsupport::Link;
using testsupport::LinkName;

constexpr std::uint8_t Unit = 3;

using testsupport::ReadFile;
using testsupport::StartProgram;

inline std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

struct RunResult {
    int Code = -1;
    std::string Out;
    std::string Err;
};

inline pid_t StartPorlynet(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
    return StartProgram(PORLYNET_PROGRAM, args, out, err);
}

inline int WaitExit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

inline RunResult RunPorlynet(const std::vector<std::string>& args, const std::string& folder) {
    const std::string out = folder + "/stdout.txt", err = folder + "/stderr.txt";
    RunResult r;
    r.Code = WaitExit(StartPorlynet(args, out, err));
    r.Out = ReadFile(out);
    r.Err = ReadFile(err);
    return r;
}

inline std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The recorder's folder of a native target.
inline std::string DeviceFolder(const std::string& target, std::uint32_t factory) {
    char name[16];
    std::snprintf(name, sizeof name, "%08u", factory);
    return target + "/" + name;
}

// ---- Archive databases ----

inline std::int64_t CountRows(const std::string& database, const std::string& table) {
    Db::TConnection conn;
    conn.SetProviderName("SQLite");
    conn.SetDatabase(database);
    conn.Connect();
    Db::TQuery q(&conn);
    q.SetSQL("SELECT count(*) FROM " + table);
    q.Open();
    return q.Fields(0).AsLargeInt();
}

// A new, empty archive database.
inline std::string NewArchive(const std::string& path) {
    RegArchive::CreateArchiveFile(path);
    return path;
}

// ---- Tapes the loader can parse ----

// The profile of a firmware line with `tapes` tapes the loader reads (see
// PutReadableTapes).
inline emulator::RecorderProfile LoaderProfile(const std::string& line, unsigned tapes, std::size_t filler = 1500) {
    auto p = emulator::MakeRecorderProfile(line);
    emulator::PutReadableTapes(p, tapes, filler);
    return p;
}

// An emulated recorder that the loader process reaches by its switches.
class LoaderRecorder : public testsupport::ArchiveSession {
public:
    LoaderRecorder(const emulator::RecorderProfile& profile, Link link)
        : ArchiveSession(profile, link, Unit, "porlynet"), FLink(link) {}

    // The switches that reach this recorder, source last.
    std::vector<std::string> Switches() const {
        const auto& emu = Emulator();
        if (FLink == Link::Pty) return {"-m=rtu", "-b=115200", "-p=none", "-a=3", emu.PtyLink()};
        if (FLink == Link::Tcp) return {"-m=tcp", "-a=3", "mbtcp://127.0.0.1:" + std::to_string(emu.TcpPort())};
        return {"-m=tcp", "-a=3", "mbudp://127.0.0.1:" + std::to_string(emu.UdpPort())};
    }

    // The fault goes on the device as the first request for a tape's start
    // arrives, so the download meets it on that piece; `met` tells it did.
    void FaultAtFirstPiece(const emulator::Fault& fault, bool& met) {
        SetOverride([this, fault, &met](const Bytes& pdu) -> std::optional<Bytes> {
            if (auto t = AsTapeData(pdu); t && t->Offset == 0 && !met) {
                met = true;
                Dev().AddFault(fault);
            }
            return std::nullopt;
        });
    }

    // Tape-data requests (sub-functions 3, 7, 8) in the log.
    std::size_t TapeDataRequests() const {
        std::size_t n = 0;
        for (const auto& p : Pdus())
            if (p.size() > 1 && p[0] == emulator::ArchiveFunction && (p[1] == 3 || p[1] == 7 || p[1] == 8)) ++n;
        return n;
    }

private:
    Link FLink;
};

using testsupport::EmulatorProcess;

// Runs of the program in a temporary folder of the test's own.
class PorlynetRun : public testsupport::TempFolderTest {
protected:
    RunResult Run(std::vector<std::string> args) { return RunPorlynet(args, dir_.string()); }
    RunResult Run(LoaderRecorder& rec, std::vector<std::string> args) {
        for (auto& s : rec.Switches()) args.push_back(s);
        return Run(args);
    }
};

// The demo recorder with its native download, all four kinds.
class PorlynetFolders : public PorlynetRun {
protected:
    void SetUp() override {
        PorlynetRun::SetUp();
        Profile = emulator::MakeDemoProfile();
        Rec = std::make_unique<LoaderRecorder>(Profile, Link::Tcp);
        emulator::InstallDemoRecords(Rec->Store());
        Top = Name("native");
        const auto r = Run(*Rec, {"-dir=" + Top, "-t=data,event,report,tags"});
        ASSERT_EQ(r.Code, 0) << r.Out << r.Err;
        Folder = DeviceFolder(Top, Profile.FactoryNumber);
    }
    std::string Only(const std::string& ext) const {
        for (const auto& e : std::filesystem::directory_iterator(Folder))
            if (e.path().extension() == ext) return e.path().string();
        return {};
    }
    emulator::RecorderProfile Profile;
    std::unique_ptr<LoaderRecorder> Rec;
    std::string Top, Folder;
};

}  // namespace porlynettest
