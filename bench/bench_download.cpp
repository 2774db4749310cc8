// The loader program downloading the demo recorder. Over loopback TCP the
// reference is a minimal client that replays the loader's own request
// sequence (the emulator's request log of a download) over the same kind of
// link and waits for each reply. Into a database it turns the replies into
// rows as a program of its own would, with its own parser of the requests
// and replies: it collects each tape file's bytes from the tape-data
// replies, reads each tape with the recorder library's reader (the only
// one of the format), packs each channel's samples with bare liblzo2 and
// inserts the tape, its blocks and its sample rows with bare prepared
// sqlite3 statements, one transaction per tape (Baretape.h); the event
// log, the reports and the tags it reads from their replies with the
// library's record readers (the only ones of those formats) and inserts
// likewise, one transaction each (Barerecords.h). Made before its clock
// starts: the device's row and its channels' rows, a handful either way
// and independent of the download. Before its rounds both references must
// have made the loader's archive value for value, blobs byte for byte, or
// the benchmark stops with an error. The reference
// runs as the loader does, as a program started anew (this one, fork and
// exec), each run into a fresh archive made as the loader's is; it times
// itself from its first request. The same replay in this process is shown
// too: a thread of the emulator's own process wakes it more cheaply than a
// process of its own is woken, which flatters it. A forked child that is
// not started anew would share the emulator's pages copy-on-write, and each
// side's first writes to them would fault, which slows both the child and
// the emulator. The loader's process start-up (a run that only prints its
// usage) is timed in the same rounds and reported apart, and the ratios
// take it off the loader's time. Over a pseudo-terminal paced at a declared
// 115200 baud: the line utilisation, bytes both ways on the line over what
// the line could carry in that time. Arguments: the target, 0 a native
// folder, 1 a new archive database; over TCP also the recorder, 0 the small
// demo recorder, N the demo plant's N days (a tape an hour, a sample a
// second).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Barerecords.h"
#include "Baretape.h"
#include "Sides.h"
#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "archive/Tapechannelmap.h"
#include "bench/Replayclient.h"
#include "bench/RunProgram.h"
#include "tools/recorder-emulator/DemoPlant.h"
#include "tools/recorder-emulator/DemoProfile.h"
#include "tools/recorder-emulator/RecorderEmulator.h"

namespace {

constexpr unsigned Baud = 115200;

// Processor seconds (user and system) of the last run.
double LastRunCpu = 0;

int RunPorlynet(std::vector<std::string> args) { return RunProgram(PORLYNET_PROGRAM, std::move(args), &LastRunCpu); }

struct DemoRecorder {
    explicit DemoRecorder(bool pty, unsigned plantDays = 0) {
        std::string pattern = (std::filesystem::temp_directory_path() / "rs-bench-XXXXXX").string();
        Dir = ::mkdtemp(pattern.data());
        emulator::EmulatorOptions o;
        if (pty) {
            o.PtyLink = (Dir / "tty").string();
            o.PtyBaud = Baud;
        } else {
            o.TcpPort = 0;
        }
        Emu = std::make_unique<emulator::RecorderEmulator>(o);
        Emu->Start();
        emulator::PlantOptions plant;
        plant.Days = plantDays;
        plant.End = rtl::EncodeDateTime(2024, 6, 1, 0, 0, 0, 0);
        const auto profile = plantDays ? emulator::MakePlantProfile(plant) : emulator::MakeDemoProfile();
        emulator::InstallDemoRecords(*emulator::InstallRecorderProfile(Emu->GetDevice(), profile));
        emulator::InstallArchiveProfile(Emu->GetDevice(), profile, pty ? emulator::MaxReplyPdu : emulator::MaxNetworkPdu);
        Source = pty ? std::vector<std::string>{"-m=rtu", "-b=" + std::to_string(Baud), "-p=none", o.PtyLink}
                     : std::vector<std::string>{"-m=tcp", "mbtcp://127.0.0.1:" + std::to_string(Emu->TcpPort())};
    }
    ~DemoRecorder() {
        Emu->Stop();
        std::filesystem::remove_all(Dir);
    }
    // A fresh target of the kind, its switch.
    std::string NewTarget(int kind) {
        const auto target = Dir / "target";
        std::filesystem::remove_all(target);
        if (kind == 0) return "-dir=" + target.string();
        std::filesystem::create_directories(target);
        RegArchive::CreateArchiveFile((target / "demo.vtq").string());
        return "-vtq=" + (target / "demo.vtq").string();
    }
    // A fresh archive database of its own name beside the target.
    std::string NewArchive(const std::string& name) {
        const std::string path = (Dir / name).string();
        std::filesystem::remove(path);
        RegArchive::CreateArchiveFile(path);
        return path;
    }
    std::vector<std::string> Args(const std::string& target) const {
        std::vector<std::string> a{target, "-t=data,event,report,tags"};
        a.insert(a.end(), Source.begin(), Source.end());
        return a;
    }

    std::filesystem::path Dir;
    std::unique_ptr<emulator::RecorderEmulator> Emu;
    std::vector<std::string> Source;
};

// One download per iteration; the timing covers the program's whole run.
template <class AfterRun>
void Download(benchmark::State& state, DemoRecorder& rec, AfterRun after) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::string target = rec.NewTarget(static_cast<int>(state.range(0)));
        rec.Emu->GetDevice().ClearLog();
        state.ResumeTiming();
        const auto began = std::chrono::steady_clock::now();
        const int code = RunPorlynet(rec.Args(target));
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - began;
        if (code != 0) {
            state.SkipWithError(("porlynet ended with " + std::to_string(code)).c_str());
            break;
        }
        after(wall.count());
    }
}

// The rows of some tables of an archive, read with bare queries: to compare
// two archives value for value, to give a fresh archive the device's rows
// before the reference's clock starts, and to store rows again with bare
// prepared inserts, each table in one transaction.
class ArchiveRows {
public:
    using TTables = std::function<bool(const std::string& table)>;

    // The rows of the archive at path that the fresh archive at empty
    // does not hold already (the schema's own settings); with `take`, of
    // the tables it takes alone.
    ArchiveRows(const std::string& path, const std::string& empty, const TTables& take = {}) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(empty.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* tables = nullptr;
            sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &tables, nullptr);
            std::vector<std::string> names;
            while (sqlite3_step(tables) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(tables, 0)));
            sqlite3_finalize(tables);
            for (const auto& name : names) {
                sqlite3_stmt* q = nullptr;
                sqlite3_prepare_v2(db, ("SELECT 1 FROM " + name + " LIMIT 1").c_str(), -1, &q, nullptr);
                if (sqlite3_step(q) == SQLITE_ROW) FPreset.push_back(name);
                sqlite3_finalize(q);
            }
        }
        sqlite3_close(db);
        db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return;
        sqlite3_stmt* tables = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                               "ORDER BY rowid", -1, &tables, nullptr);
        while (sqlite3_step(tables) == SQLITE_ROW) {
            const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(tables, 0));
            if (!take || take(name)) Read(db, name);
        }
        sqlite3_finalize(tables);
        sqlite3_close(db);
    }
    // Empty when both hold the same tables, rows and values, blobs byte for
    // byte; else the first difference.
    std::string Difference(const ArchiveRows& other) const {
        if (FTables.size() != other.FTables.size()) return "the table counts differ";
        for (std::size_t i = 0; i < FTables.size(); ++i) {
            const Table &a = FTables[i], &b = other.FTables[i];
            if (a.Name != b.Name || a.Columns != b.Columns) return "table " + a.Name + " against " + b.Name;
            if (a.Rows.size() != b.Rows.size())
                return a.Name + ": " + std::to_string(a.Rows.size()) + " rows against " + std::to_string(b.Rows.size());
            for (std::size_t r = 0; r < a.Rows.size(); ++r)
                if (a.Rows[r] != b.Rows[r]) return a.Name + ": row " + std::to_string(r) + " differs";
        }
        return {};
    }
    std::size_t RowCount() const {
        std::size_t n = 0;
        for (const auto& t : FTables) n += t.Rows.size();
        return n;
    }
    // False on any failure.
    bool Store(const std::string& path) const {
        sqlite3* db = nullptr;
        // The loader's durability: synchronous writing as it sets it.
        bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                  Exec(db, "PRAGMA synchronous=NORMAL");
        for (const auto& t : FTables) {
            if (!ok) break;
            if (!t.Rows.empty()) ok = Exec(db, "BEGIN IMMEDIATE") && Insert(db, t) && Exec(db, "COMMIT");
        }
        if (!ok) std::fprintf(stderr, "storing the rows failed: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return ok;
    }

private:
    using Value = std::variant<std::monostate, std::int64_t, double, std::string, std::vector<std::uint8_t>>;
    using Row = std::vector<Value>;
    struct Table {
        std::string Name;
        int Columns = 0;
        std::vector<Row> Rows;
    };

    void Read(sqlite3* db, const std::string& name) {
        for (const auto& preset : FPreset)
            if (preset == name) return;
        Table t;
        t.Name = name;
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, ("SELECT * FROM " + name + (name == "data" ? " ORDER BY tape_id" : "")).c_str(), -1, &q,
                           nullptr);
        t.Columns = sqlite3_column_count(q);
        while (sqlite3_step(q) == SQLITE_ROW) {
            Row row;
            for (int c = 0; c < t.Columns; ++c) {
                switch (sqlite3_column_type(q, c)) {
                    case SQLITE_INTEGER: row.emplace_back(std::int64_t(sqlite3_column_int64(q, c))); break;
                    case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(q, c)); break;
                    case SQLITE_TEXT: row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, c)))); break;
                    case SQLITE_BLOB: {
                        const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(q, c));
                        row.emplace_back(std::vector<std::uint8_t>(b, b + sqlite3_column_bytes(q, c)));
                        break;
                    }
                    default: row.emplace_back(std::monostate{});
                }
            }
            t.Rows.push_back(std::move(row));
        }
        sqlite3_finalize(q);
        FTables.push_back(std::move(t));
    }
    static bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    static bool Insert(sqlite3* db, const Table& t) {
        std::string sql = "INSERT INTO " + t.Name + " VALUES (";
        for (int c = 0; c < t.Columns; ++c) sql += c ? ",?" : "?";
        sql += ")";
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) != SQLITE_OK) return false;
        bool ok = true;
        for (std::size_t r = 0; r < t.Rows.size() && ok; ++r) {
            for (int c = 0; c < t.Columns; ++c) {
                const Value& v = t.Rows[r][std::size_t(c)];
                if (const auto* i = std::get_if<std::int64_t>(&v)) sqlite3_bind_int64(q, c + 1, *i);
                else if (const auto* d = std::get_if<double>(&v)) sqlite3_bind_double(q, c + 1, *d);
                else if (const auto* s = std::get_if<std::string>(&v))
                    sqlite3_bind_text(q, c + 1, s->data(), int(s->size()), SQLITE_STATIC);
                else if (const auto* b = std::get_if<std::vector<std::uint8_t>>(&v))
                    sqlite3_bind_blob(q, c + 1, b->data(), int(b->size()), SQLITE_STATIC);
                else sqlite3_bind_null(q, c + 1);
            }
            ok = sqlite3_step(q) == SQLITE_DONE;
            sqlite3_reset(q);
        }
        sqlite3_finalize(q);
        return ok;
    }
    std::vector<std::string> FPreset;
    std::vector<Table> FTables;
};

// The tables of the device and its channels: made for the reference before
// its clock starts, a handful of rows either way.
bool IsDeviceTable(const std::string& t) { return t == "device" || t == "chinfo"; }

constexpr std::uint8_t ArchiveFunction = 0x67;

std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The reference's own reading of a download's replies. Tape data: a
// request of function 0x67, sub-function 3, 7 or 8, names its tape in the
// u32 at byte 2 and the offset in the u32 at byte 6; its reply carries a
// status, a count (one byte, two for 8) and the bytes, which go to that
// offset of the tape's file. A tape is read with the recorder library's
// reader and stored, in a transaction of its own, once the replay moves
// past it, as the loader stores each tape when it is whole. The records'
// exchanges go to Barerecords.h, their rows stored after the replay. The
// device's and its channels' rows must be in the archive already.
class TBareDownload {
public:
    explicit TBareDownload(const std::string& archive) : FWriter(archive) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(archive.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* q = nullptr;
            sqlite3_prepare_v2(db, "SELECT id FROM device", -1, &q, nullptr);
            if (sqlite3_step(q) == SQLITE_ROW) FDevice = sqlite3_column_int64(q, 0);
            sqlite3_finalize(q);
            sqlite3_prepare_v2(db, "SELECT id, ch_type, ch_index, s_type, s_index FROM chinfo WHERE device_id = ?",
                               -1, &q, nullptr);
            sqlite3_bind_int64(q, 1, FDevice);
            const auto byte = [&q](int c) { return static_cast<std::uint8_t>(sqlite3_column_int(q, c)); };
            while (sqlite3_step(q) == SQLITE_ROW)
                FMap.Add(sqlite3_column_int(q, 1), byte(2), sqlite3_column_int64(q, 0), byte(3), byte(4));
            sqlite3_finalize(q);
        }
        sqlite3_close(db);
    }
    bool Ready() const { return FWriter.Ready() && FDevice >= 0 && FMap.Count() > 0; }
    std::size_t TapeCount() const { return FTapes; }

    // After the replay: the last tape, then the records, read with the
    // device information the tapes carry.
    bool Finish() {
        return StoreTape() && FTapes > 0 && FRecords.Store(FWriter.Handle(), FRead.View.Config.Info, FDevice, FMap);
    }

    // The replay's hook; false for a reply it cannot place or a tape it
    // cannot store.
    bool Exchange(const std::vector<std::uint8_t>& request, const std::uint8_t* reply, std::size_t size) {
        const bool tapeData = request.size() >= 10 && request[0] == ArchiveFunction &&
                              (request[1] == 3 || request[1] == 7 || request[1] == 8);
        if (!tapeData) return StoreTape() && FRecords.Exchange(request, reply, size);
        const std::uint32_t tape = Le32(request.data() + 2), offset = Le32(request.data() + 6);
        if (FOpen && tape != FTape && !StoreTape()) return false;
        FOpen = true;
        FTape = tape;
        const bool wide = request[1] == 8;
        const std::size_t head = wide ? 4 : 3;
        if (size < head || reply[0] != ArchiveFunction) return false;
        // A status: the end of the tape reached.
        if (reply[1] != 0) return true;
        const std::size_t count = wide ? reply[2] | std::size_t(reply[3]) << 8 : reply[2];
        if (size != head + count) return false;
        if (FFile.size() < offset + count) FFile.resize(offset + count);
        std::copy(reply + head, reply + size, FFile.begin() + offset);
        return true;
    }

private:
    // Stores the tape being collected, if any.
    bool StoreTape() {
        if (!FOpen) return true;
        FOpen = false;
        try {
            FRead.Read(FFile.data(), FFile.size());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tape %08X unreadable: %s\n", FTape, e.what());
            return false;
        }
        FFile.clear();
        FWriter.Begin();
        const int rows = FWriter.StoreReadTape(FRead, FDevice, FMap);
        ++FTapes;
        return FWriter.Commit() && rows >= 0;
    }

    benchbare::TBareWriter FWriter;
    benchbare::TBareTape FRead;
    benchbare::TBareRecords FRecords;
    std::int64_t FDevice = -1;
    RegSync::TChannelMap FMap;
    std::vector<std::uint8_t> FFile;
    std::uint32_t FTape = 0;
    bool FOpen = false;
    std::size_t FTapes = 0;
};

// One run of the reference: the replay; with `bare`, into its archive the
// rows the replies carry.
bool RunBare(benchbare::ReplayClient& replay, TBareDownload* bare) {
    if (!bare) return replay.Run();
    const auto seen = [bare](const std::vector<std::uint8_t>& q, const std::uint8_t* r, std::size_t n) {
        return bare->Exchange(q, r, n);
    };
    return replay.Run(seen) && bare->Finish();
}

// The request log in a file for the reference program: per request the
// connection, transaction, unit, whether it was answered, and its PDU.
bool SaveRequests(const std::string& path, const std::vector<emulator::LoggedRequest>& log) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    for (const auto& r : log) {
        const std::uint64_t head[] = {r.Connection, r.Transaction, r.Unit, r.Answered ? 1u : 0u, r.Pdu.size()};
        ok &= std::fwrite(head, sizeof head, 1, f) == 1;
        ok &= r.Pdu.empty() || std::fwrite(r.Pdu.data(), r.Pdu.size(), 1, f) == 1;
    }
    return std::fclose(f) == 0 && ok;
}

std::vector<emulator::LoggedRequest> LoadRequests(const std::string& path) {
    std::vector<emulator::LoggedRequest> log;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return log;
    std::uint64_t head[5];
    while (std::fread(head, sizeof head, 1, f) == 1) {
        emulator::LoggedRequest r;
        r.Connection = head[0];
        r.Transaction = static_cast<std::uint16_t>(head[1]);
        r.Unit = static_cast<std::uint8_t>(head[2]);
        r.Answered = head[3] != 0;
        r.Pdu.resize(head[4]);
        if (!r.Pdu.empty() && std::fread(r.Pdu.data(), r.Pdu.size(), 1, f) != 1) break;
        log.push_back(std::move(r));
    }
    std::fclose(f);
    return log;
}

constexpr const char* ReferenceMode = "--download-reference";

// The reference program: REQUESTS PORT RESULT [INTO]. Replays the requests
// against the port; with an archive INTO that holds the device's rows
// already, stores the rows the replies carry into it. Writes its seconds
// (negative on a failure) to RESULT. What it reads and prepares before the
// first request is not timed.
int ReferenceMain(int argc, char** argv) {
    if (argc != 5 && argc != 6) return 2;
    benchbare::ReplayClient replay(static_cast<std::uint16_t>(std::stoi(argv[3])), LoadRequests(argv[2]));
    const std::string into = argc == 6 ? argv[5] : "";
    std::unique_ptr<TBareDownload> bare;
    if (!into.empty() && !(bare = std::make_unique<TBareDownload>(into))->Ready()) return 1;
    bool ok = false;
    double seconds = benchsides::Seconds([&] { ok = RunBare(replay, bare.get()); });
    if (!ok) seconds = -1;
    std::FILE* f = std::fopen(argv[4], "w");
    if (!f) return 1;
    std::fprintf(f, "%.9f\n", seconds);
    return std::fclose(f) == 0 && ok ? 0 : 1;
}

// The reference started as a program of its own; its seconds, negative when
// it failed.
double RunReference(const std::vector<std::string>& args, const std::string& result) {
    std::vector<std::string> all{ReferenceMode};
    all.insert(all.end(), args.begin(), args.end());
    std::filesystem::remove(result);
    if (RunProgram("/proc/self/exe", all) != 0) return -1;
    double seconds = -1;
    if (std::FILE* f = std::fopen(result.c_str(), "r")) {
        if (std::fscanf(f, "%lf", &seconds) != 1) seconds = -1;
        std::fclose(f);
    }
    return seconds;
}

void BM_DownloadTcp(benchmark::State& state) {
    DemoRecorder rec(false, static_cast<unsigned>(state.range(1)));
    const int kind = static_cast<int>(state.range(0));
    // One download gives the sequence to replay.
    rec.Emu->GetDevice().ClearLog();
    if (RunPorlynet(rec.Args(rec.NewTarget(kind))) != 0) {
        state.SkipWithError("porlynet failed");
        return;
    }
    benchbare::ReplayClient replay(rec.Emu->TcpPort(), rec.Emu->GetDevice().Requests());
    const std::size_t exchanges = rec.Emu->GetDevice().RequestCount();
    const std::string requests = (rec.Dir / "requests.bin").string(), result = (rec.Dir / "reference.txt").string();
    if (!SaveRequests(requests, rec.Emu->GetDevice().Requests())) {
        state.SkipWithError("cannot write the request log");
        return;
    }
    // Into a database, the reference stores the rows the replies carry; the
    // device's rows come first, copied before its clock starts.
    const std::string stored = (rec.Dir / "stored.vtq").string();
    const std::string empty = (rec.Dir / "empty.vtq").string();
    const bool database = kind == 1;
    std::unique_ptr<ArchiveRows> device;
    std::size_t storedRows = 0;
    if (database) {
        std::filesystem::copy_file(rec.Dir / "target" / "demo.vtq", stored, std::filesystem::copy_options::overwrite_existing);
        rec.NewArchive("empty.vtq");
        device = std::make_unique<ArchiveRows>(stored, empty, IsDeviceTable);
        storedRows = ArchiveRows(stored, empty).RowCount();
    }
    // A fresh archive made as the loader's, the device's rows in it.
    const auto freshReference = [&](const std::string& name) {
        const std::string path = rec.NewArchive(name);
        return device->Store(path) ? path : std::string();
    };
    std::vector<std::string> referenceArgs{requests, std::to_string(rec.Emu->TcpPort()), result};
    // Both references write the loader's archive value for value, blobs byte for byte.
    if (database) {
        const std::string program = freshReference("check-program.vtq"), here = freshReference("check.vtq");
        std::vector<std::string> args = referenceArgs;
        args.push_back(program);
        const ArchiveRows loaderRows(stored, empty);
        std::string difference = "the reference failed";
        TBareDownload tapes(here);
        if (!program.empty() && !here.empty() && RunReference(args, result) >= 0 && tapes.Ready() &&
            RunBare(replay, &tapes)) {
            difference = ArchiveRows(program, empty).Difference(loaderRows);
            if (difference.empty()) difference = ArchiveRows(here, empty).Difference(loaderRows);
        }
        if (!difference.empty()) {
            state.SkipWithError(("the reference's archive is not the loader's: " + difference).c_str());
            return;
        }
        state.counters["tapes"] = static_cast<double>(tapes.TapeCount());
    }
    benchsides::TSides sides;
    std::vector<double> cpu, ownProcess;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string target = rec.NewTarget(kind);
        // The reference's fresh archives of the round.
        const std::string here = database ? freshReference("reference.vtq") : "";
        const std::string own = database ? freshReference("reference-own.vtq") : "";
        std::vector<std::string> args = referenceArgs;
        if (database) args.push_back(own);
        std::unique_ptr<TBareDownload> bare;
        if (database) bare = std::make_unique<TBareDownload>(here);
        state.ResumeTiming();
        if (database && (here.empty() || own.empty() || !bare->Ready())) {
            state.SkipWithError("the reference's archives were not made");
            return;
        }
        state.SetIterationTime(sides.Round(
                                           [&] {
                                               ok &= RunPorlynet(rec.Args(target)) == 0;
                                               cpu.push_back(LastRunCpu);
                                           },
                                           [&] {
                                               ownProcess.push_back(RunReference(args, result));
                                               ok &= ownProcess.back() >= 0;
                                           },
                                           [&] { ok &= RunPorlynet({"-help"}) == 0; },
                                           [&] { ok &= RunBare(replay, bare.get()); }));
        if (!ok) {
            state.SkipWithError("a download or its replay failed");
            return;
        }
        // Both references stored every row the loader did.
        if (database) {
            const std::size_t a = ArchiveRows(target.substr(5), empty).RowCount();
            const std::size_t b = ArchiveRows(own, empty).RowCount();
            const std::size_t c = ArchiveRows(here, empty).RowCount();
            if (a != storedRows || b != a || c != a) {
                state.SkipWithError(("rows differ: loader " + std::to_string(a) + ", reference " + std::to_string(b) +
                                     ", in this process " + std::to_string(c)).c_str());
                return;
            }
        }
    }
    std::vector<double> loader;
    for (std::size_t i = 0; i < sides.A().size(); ++i) loader.push_back(sides.A()[i] - sides.Times(2)[i]);
    const std::string name = "BM_DownloadTcp/" + std::to_string(kind) + "/" + std::to_string(state.range(1));
    benchsides::Report(state, name, "loader after start-up / replay program (time)",
                       benchsides::PerBlock(loader, ownProcess, 4));
    benchsides::Report(state, name, "loader after start-up / replay in this process (time)",
                       benchsides::PerBlock(loader, sides.Times(3), 4));
    state.counters["exchanges"] = static_cast<double>(exchanges);
    if (database) state.counters["rows stored"] = static_cast<double>(storedRows);
    state.counters["replay program ms"] = benchsides::MedianOf(ownProcess) * 1e3;
    state.counters["replay in this process ms"] = benchsides::MedianOf(sides.Times(3)) * 1e3;
    state.counters["start-up ms"] = benchsides::MedianOf(sides.Times(2)) * 1e3;
    state.counters["loader cpu ms"] = benchsides::MedianOf(cpu) * 1e3;
}

void BM_DownloadPty115200(benchmark::State& state) {
    DemoRecorder rec(true);
    double wall = 0, lineBytes = 0;
    Download(state, rec, [&](double seconds) {
        wall += seconds;
        // Unit, PDU and CRC each way.
        for (const auto& r : rec.Emu->GetDevice().Requests())
            lineBytes += double(r.Pdu.size() + 3 + (r.Answered ? r.ReplySize + 3 : 0));
    });
    if (wall > 0) state.counters["line utilisation"] = lineBytes / (wall * Baud / 10.0);
    state.counters["line bytes"] = benchmark::Counter(lineBytes, benchmark::Counter::kAvgIterations);
}

// Rounds: a multiple of the four sides, so each goes first equally often,
// and at least three blocks of them for the ratios' quartiles.
BENCHMARK(BM_DownloadTcp)->Args({0, 0})->Args({1, 0})->Iterations(44)->UseManualTime()->Unit(benchmark::kMillisecond);
// The plant recorder of 1, 7 and 30 days (recorder-emulator --profile plant
// --days N) and May 2024 of it, into a new archive database.
BENCHMARK(BM_DownloadTcp)->Args({1, 1})->Iterations(44)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadTcp)->Args({1, 7})->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadTcp)->Args({1, 30})->Args({1, 31})->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadPty115200)->Arg(0)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == ReferenceMode) return ReferenceMain(argc, argv);
    return benchsides::RunAll(argc, argv);
}
