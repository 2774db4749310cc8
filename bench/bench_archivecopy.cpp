// The archive copy of 200 tapes of 8 channels (about 100 KB of samples a
// tape) into a fresh target, against a program of its own copying the same
// recorder on the sqlite3 C API (TBareCopy below): it reads the source's
// device, channel, tape and sample rows and writes them into the same kind
// of target in one transaction, looking each recorder and tape up in the
// target first, as a copy into an archive that may hold them must. Both
// targets must hold the same rows; the ratio is the copy's time over the
// bare one, in alternating rounds (Sides.h).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Sides.h"
#include "support/TempDir.h"
#include "viewer/core/ImportFixture.h"

namespace {

constexpr int Tapes = 200;
constexpr int Channels = 8;
// The division spreads 100 KB over the channels: 102400 / 8 = 12800 bytes in each data blob, so a
// tape holds 102400 sample bytes and the 200 tapes 20,480,000.
constexpr std::size_t SampleBytes = 100 * 1024 / Channels;

// Dir must stay declared before Path, since Path's initialiser calls Dir.File and members are
// initialised in the order of declaration. The constructor then fills the file, so a TSource is
// ready to be read as soon as it exists.
struct TSource {
    testsupport::TempDir Dir;
    std::string Path = Dir.File("source.vtq");

    TSource() {
        Db::TConnection c;
        importtest::OpenSQLite(c, Path);
        importtest::AddDevice(c, 100, "M");
        // One transaction holds all the rows below; without it each INSERT would commit on its own
        // and the set-up would be far slower.
        c.StartTransaction();
        Db::TQuery channel(&c);
        // The marker :i stands twice and is bound once by name, so ch_index and s_index get the
        // same number. The literal device_id 1 counts on AddDevice's row being the first in a new
        // file.
        channel.SetSQL("INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index) VALUES (1, 0, :i, 0, :i)");
        for (int i = 0; i < Channels; ++i) {
            channel.ParamByName("i").SetInteger(i);
            channel.Execute();
        }
        Db::TQuery tape(&c), data(&c);
        tape.SetSQL("INSERT INTO tape (device_id, tape_id, filesize, tstart, tstop, gmc, tstime, swver) "
                    "VALUES (1, :n, 100000, :n, :n, 1, 0, 1)");
        data.SetSQL("INSERT INTO data (tape_id, chinfo_id, ch_type, ch_index, tdata) VALUES (:t, :c, 0, :i, :d)");
        // A fixed seed gives the same bytes on every run. The unsigned product wraps by
        // definition, and the top byte is taken because the low bits of such a generator repeat
        // quickly. The first step makes 1103527590, whose top byte is 65.
        std::uint32_t seed = 1;
        for (int t = 1; t <= Tapes; ++t) {
            tape.ParamByName("n").SetInteger(t);
            tape.Execute();
            for (int i = 0; i < Channels; ++i) {
                std::string bytes(SampleBytes, '\0');
                for (char& b : bytes) b = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
                data.ParamByName("t").SetLargeInt(tape.LastInsertId());
                // The channel rows were inserted in order into a new file, so channel index 0 has
                // row id 1 and index 7 has row id 8.
                data.ParamByName("c").SetInteger(i + 1);
                data.ParamByName("i").SetInteger(i);
                data.ParamByName("d").SetBlob(bytes.data(), bytes.size());
                data.Execute();
            }
        }
        c.Commit();
    }
};

// The static is built on the first call and kept until the program ends, so the benchmark function
// can be entered again without making the 200 tapes anew.
TSource& Source() {
    static TSource source;
    return source;
}

// Prepared statements on one database.
class TStatements {
public:
    // The connection is borrowed: it must outlive this object, and whoever opened it closes it.
    explicit TStatements(sqlite3* db) : FDb(db) {}
    ~TStatements() {
        // Finalizing also ends statements left standing on a row, which would otherwise keep a
        // read open on the connection. A null entry from a failed prepare does no harm here.
        for (auto& [sql, st] : FByText) sqlite3_finalize(st);
    }
    // A copy would finalize the same statements a second time.
    TStatements(const TStatements&) = delete;
    TStatements& operator=(const TStatements&) = delete;
    sqlite3* Db() const { return FDb; }
    // The statement, reset, its markers bound to the values given.
    template <class... V>
    sqlite3_stmt* operator()(const char* sql, V... values) {
        // The key is the address of the text, not its characters, so callers pass string literals
        // or the constant tables below, whose addresses stay fixed. A second call with the same
        // text hands back the same statement, reset: never ask again for a statement that an outer
        // loop is still stepping.
        sqlite3_stmt*& st = FByText[sql];
        if (!st) sqlite3_prepare_v2(FDb, sql, -1, &st, nullptr);
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
        // comes before the binds.
        sqlite3_reset(st);
        // SQLite counts markers from 1, and the comma fold runs from left to right, so the first
        // value goes to marker 1, the second to marker 2. Each call must give a value for every
        // marker, because a reset keeps the old bindings.
        int i = 0;
        (Bind(st, ++i, values), ...);
        return st;
    }

private:
    static void Bind(sqlite3_stmt* st, int i, sqlite3_int64 v) { sqlite3_bind_int64(st, i, v); }
    // Passing the source column's value through keeps its type, so NULL stays NULL and a blob
    // stays a blob. The bind takes its own copy, so the source row may be stepped on afterwards.
    static void Bind(sqlite3_stmt* st, int i, sqlite3_value* v) { sqlite3_bind_value(st, i, v); }
    static void Bind(sqlite3_stmt* st, int i, std::string_view v) {
        // The length is given because a string_view need not end in a zero byte, and
        // SQLITE_TRANSIENT makes SQLite copy the text before the call returns.
        sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }

    sqlite3* FDb;
    std::map<const char*, sqlite3_stmt*> FByText;
};

// A program's own copy of every recorder's channels and tapes (with their
// blocks and sample rows) from one archive into another.
class TBareCopy {
public:
    // The source is opened once and kept for all runs, so opening it is not part of a timed round.
    explicit TBareCopy(const std::string& source) {
        sqlite3_open_v2(source.c_str(), &FSource, SQLITE_OPEN_READONLY, nullptr);
    }
    ~TBareCopy() { sqlite3_close_v2(FSource); }
    TBareCopy(const TBareCopy&) = delete;
    TBareCopy& operator=(const TBareCopy&) = delete;

    // Into the target open at db; false on a failure.
    bool Run(sqlite3* db) {
        bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        {
            // This inner block ends before the COMMIT or ROLLBACK, so both sets of statements are
            // finalized by then and none is still reading when the transaction closes.
            TStatements src(FSource), dst(db);
            // This statement stays in mid-step while CopyDevice asks src for others; that works
            // because their texts differ from this one.
            sqlite3_stmt* devices = src("SELECT id, vendor, serial, model, name, swver, hwver, info_id FROM device ORDER BY id");
            while (ok && sqlite3_step(devices) == SQLITE_ROW) ok = CopyDevice(src, dst, devices);
        }
        // The closing statement runs first and ok is tested last, so a failed copy is rolled back
        // and still returns false even though the ROLLBACK itself succeeds.
        return sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    }

private:
    using TChannelIds = std::map<std::pair<sqlite3_int64, sqlite3_int64>, sqlite3_int64>;

    // For statements that return no rows: SQLITE_DONE means the change was made, and a constraint
    // failure or other error gives another code.
    static bool Done(sqlite3_stmt* st) { return sqlite3_step(st) == SQLITE_DONE; }

    bool CopyDevice(TStatements& src, TStatements& dst, sqlite3_stmt* device) {
        const sqlite3_int64 source = sqlite3_column_int64(device, 0);
        sqlite3_stmt* look = dst("SELECT id FROM device WHERE vendor=? AND serial=?", sqlite3_column_value(device, 1),
                                 sqlite3_column_value(device, 2));
        sqlite3_int64 id = 0;
        TChannelIds channels;
        // Row ids differ between the two archives, so a channel is matched by its type and index.
        // For a recorder the target already has, the map starts with the target's channels; for a
        // new one it starts empty.
        if (sqlite3_step(look) == SQLITE_ROW) {
            id = sqlite3_column_int64(look, 0);
            sqlite3_stmt* known = dst("SELECT id, ch_type, ch_index FROM chinfo WHERE device_id=?", id);
            while (sqlite3_step(known) == SQLITE_ROW)
                channels[{sqlite3_column_int64(known, 1), sqlite3_column_int64(known, 2)}] = sqlite3_column_int64(known, 0);
        } else {
            sqlite3_stmt* add = dst("INSERT INTO device (serial, vendor, model, chinfo, name, swver, hwver, info_id) "
                                    "VALUES (?, ?, ?, NULL, ?, ?, ?, ?)",
                                    sqlite3_column_value(device, 2), sqlite3_column_value(device, 1),
                                    sqlite3_column_value(device, 3), sqlite3_column_value(device, 4),
                                    sqlite3_column_value(device, 5), sqlite3_column_value(device, 6),
                                    sqlite3_column_value(device, 7));
            if (!Done(add)) return false;
            // The rowid belongs to the connection's latest insert, so it has to be read before
            // anything else is inserted.
            id = sqlite3_last_insert_rowid(dst.Db());
        }
        bool added = false;
        sqlite3_stmt* read = src("SELECT ch_type, ch_index, s_type, s_index, data, name FROM chinfo WHERE device_id=? "
                                 "ORDER BY id", source);
        while (sqlite3_step(read) == SQLITE_ROW) {
            const std::pair key{sqlite3_column_int64(read, 0), sqlite3_column_int64(read, 1)};
            // Besides channels the target already had, this passes over a repeated type and index
            // within the source; ORDER BY id makes the lowest id the one kept.
            if (channels.contains(key)) continue;
            // A channel's numbers and name are written as given, a missing one as 0 or "".
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(read, 5));
            sqlite3_stmt* add = dst("INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index, data, name) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?)",
                                    id, key.first, key.second, sqlite3_column_int64(read, 2),
                                    sqlite3_column_int64(read, 3), sqlite3_column_int64(read, 4),
                                    std::string_view(name ? name : ""));
            if (!Done(add)) return false;
            channels[key] = sqlite3_last_insert_rowid(dst.Db());
            added = true;
        }
        // The UPDATE is prepared and run only if a channel was added, since the && stops before it
        // otherwise.
        if (added && !Done(dst("UPDATE device SET chinfo=1 WHERE id=?", id))) return false;
        return CopyTapes(src, dst, source, id, channels);
    }

    // A tape's block, kept once in the target.
    struct TBlockTable {
        const char *Stored, *Read, *Insert;
    };
    static constexpr TBlockTable InfoTable{"SELECT 1 FROM tapeinfo WHERE id=?", "SELECT data FROM tapeinfo WHERE id=?",
                                           "INSERT INTO tapeinfo (id, data) VALUES (?, ?)"};
    static constexpr TBlockTable CfgTable{"SELECT 1 FROM tapecfg WHERE id=?", "SELECT data FROM tapecfg WHERE id=?",
                                          "INSERT INTO tapecfg (id, data) VALUES (?, ?)"};
    // True means the target needs nothing more: the tape names no block, the block is already
    // there, or it has just been copied. Tapes sharing an id thus store it once. A block that is
    // named but absent from the source fails the copy.
    static bool CopyBlock(TStatements& src, TStatements& dst, const TBlockTable& table, sqlite3_value* id) {
        if (sqlite3_value_type(id) == SQLITE_NULL || sqlite3_step(dst(table.Stored, id)) == SQLITE_ROW) return true;
        sqlite3_stmt* read = src(table.Read, id);
        return sqlite3_step(read) == SQLITE_ROW && Done(dst(table.Insert, id, sqlite3_column_value(read, 0)));
    }

    bool CopyTapes(TStatements& src, TStatements& dst, sqlite3_int64 source, sqlite3_int64 device,
                   const TChannelIds& channels) {
        sqlite3_stmt* tapes = src("SELECT id, tape_id, filesize, tstart, tstop, gmc, tstime, swver, info_id, cfg_id "
                                  "FROM tape WHERE device_id=? ORDER BY id", source);
        while (sqlite3_step(tapes) == SQLITE_ROW) {
            sqlite3_stmt* look = dst("SELECT id, filesize, gmc FROM tape WHERE device_id=? AND tape_id=?", device,
                                     sqlite3_column_value(tapes, 1));
            // Either a larger filesize or a larger gmc replaces the stored tape. Against a stored
            // 100000 and 1, a source row of 100000 and 1 is passed over, while 100000 and 2
            // replaces it.
            if (sqlite3_step(look) == SQLITE_ROW) {
                // The stored copy stays unless the source's is longer.
                if (sqlite3_column_int64(tapes, 2) <= sqlite3_column_int64(look, 1) &&
                    sqlite3_column_int64(tapes, 5) <= sqlite3_column_int64(look, 2))
                    continue;
                // The old row goes before the new one is inserted. If a later step fails, the
                // ROLLBACK in Run brings it back.
                if (!Done(dst("DELETE FROM tape WHERE id=?", sqlite3_column_int64(look, 0)))) return false;
            }
            // Blocks are stored before the tape row that refers to them by id.
            if (!CopyBlock(src, dst, InfoTable, sqlite3_column_value(tapes, 8)) ||
                !CopyBlock(src, dst, CfgTable, sqlite3_column_value(tapes, 9)))
                return false;
            sqlite3_stmt* add = dst("INSERT INTO tape (device_id, tape_id, filesize, tstart, tstop, gmc, tstime, swver, "
                                    "info_id, cfg_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                    device, sqlite3_column_value(tapes, 1), sqlite3_column_value(tapes, 2),
                                    sqlite3_column_value(tapes, 3), sqlite3_column_value(tapes, 4),
                                    sqlite3_column_value(tapes, 5), sqlite3_column_value(tapes, 6),
                                    sqlite3_column_value(tapes, 7), sqlite3_column_value(tapes, 8),
                                    sqlite3_column_value(tapes, 9));
            if (!Done(add)) return false;
            // The data rows below need the target's own tape id; the source's id in column 0
            // serves only to read them.
            const sqlite3_int64 tape = sqlite3_last_insert_rowid(dst.Db());
            // Type and index come from the joined chinfo row, not from the data row's own columns,
            // so they match the keys of the channel map.
            sqlite3_stmt* data = src("SELECT chinfo.ch_type, chinfo.ch_index, chinfo.s_type, chinfo.s_index, vmin, v0, "
                                     "v100, vmax, vfmt, mcnt, tdata FROM data JOIN chinfo ON data.chinfo_id=chinfo.id "
                                     "WHERE tape_id=? ORDER BY data.id",
                                     sqlite3_column_int64(tapes, 0));
            while (sqlite3_step(data) == SQLITE_ROW) {
                const auto channel = channels.find({sqlite3_column_int64(data, 0), sqlite3_column_int64(data, 1)});
                // A data row whose channel is not among this recorder's channels is left out and
                // does not fail the copy.
                if (channel == channels.end()) continue;
                sqlite3_stmt* put = dst("INSERT INTO data (tape_id, chinfo_id, ch_type, ch_index, s_type, s_index, vmin, "
                                        "v0, v100, vmax, vfmt, mcnt, tdata) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                        tape, channel->second, sqlite3_column_value(data, 0),
                                        sqlite3_column_value(data, 1), sqlite3_column_value(data, 2),
                                        sqlite3_column_value(data, 3), sqlite3_column_value(data, 4),
                                        sqlite3_column_value(data, 5), sqlite3_column_value(data, 6),
                                        sqlite3_column_value(data, 7), sqlite3_column_value(data, 8),
                                        sqlite3_column_value(data, 9), sqlite3_column_value(data, 10));
                if (!Done(put)) return false;
            }
        }
        return true;
    }

    sqlite3* FSource = nullptr;
};

// One untimed round on fresh targets proves that both sides write the same rows; only then do the
// timed rounds start, each on new files. Failures within them are remembered and reported after
// the loop.
void BM_ArchiveCopyTapes(benchmark::State& state) {
    TSource& src = Source();
    Db::TConnection source;
    source.SetProviderName("SQLite");
    source.SetDatabase(src.Path);
    source.Connect();
    // Read once ahead of the rounds, so taking the snapshot is not in the measured time.
    const Viewer::TImportSnapshot snapshot = Viewer::ReadImportSnapshot(source);
    TBareCopy bare(src.Path);
    const std::string ourName = src.Dir.File("copy.vtq"), bareName = src.Dir.File("bare.vtq");
    std::string error;
    bool bareOk = true;
    std::unique_ptr<Db::TConnection> target;
    // Declared after target so that it is destroyed first: it was given a raw pointer to that
    // connection.
    std::unique_ptr<importtest::TTestImport> copy;
    sqlite3* bareTarget = nullptr;
    // Holds a reference to the pointer, not its value, so whichever handle fresh opened last is
    // closed on every way out of the function.
    struct TCloser {
        sqlite3*& Db;
        ~TCloser() { sqlite3_close_v2(Db); }
    } closer{bareTarget};
    // Fresh targets, open: a connection's close checkpoints what it wrote,
    // which neither side times.
    const auto fresh = [&] {
        // The copy object goes before the connection it points to, and both connections are closed
        // before their files are removed. On the first call all three are null and nothing
        // happens.
        copy.reset();
        target.reset();
        sqlite3_close_v2(bareTarget);
        for (const std::string& name : {ourName, bareName}) {
            std::filesystem::remove(name);
            // A journal left beside a new database of the same name could be taken for its own.
            // Removing a file that is not there is no error.
            std::filesystem::remove(name + "-wal");
            std::filesystem::remove(name + "-shm");
        }
        target = std::make_unique<Db::TConnection>();
        importtest::OpenSQLite(*target, ourName);
        {
            // This connection only makes the file and closes at the end of the block, before the
            // bare handle opens it.
            Db::TConnection made;
            importtest::OpenSQLite(made, bareName);
        }
        // The same file semantics as the copy's connection.
        bareOk = sqlite3_open_v2(bareName.c_str(), &bareTarget, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                 sqlite3_exec(bareTarget, "PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                              nullptr) == SQLITE_OK &&
                 bareOk;
        copy = std::make_unique<importtest::TTestImport>();
        copy->SetConnections(&source, target.get());
    };
    const auto ours = [&] {
        copy->RunCopy(snapshot, true, false, false, false);
        // Only the first error is kept, so a later round cannot overwrite it.
        if (error.empty()) error = copy->LastError();
    };
    // Run stands on the left so that it is carried out even after an earlier failure, while
    // bareOk, once false, stays false.
    const auto reference = [&] { bareOk = bare.Run(bareTarget) && bareOk; };
    // One round each, and both targets must hold the same rows.
    fresh();
    ours();
    reference();
    {
        Db::TConnection check;
        check.SetProviderName("SQLite");
        check.SetDatabase(bareName);
        check.Connect();
        if (!error.empty() || !bareOk || importtest::Dump(*target) != importtest::Dump(check) ||
            importtest::Scalar(check, "SELECT count(*) FROM data") != Tapes * Channels) {
            state.SkipWithError(error.empty() ? "the copy and the bare copy wrote different rows" : error.c_str());
            return;
        }
    }
    benchsides::TSides sides;
    for (auto _ : state) {
        // Making the new files lies outside Round, and with manual timing only the value handed to
        // SetIterationTime counts.
        fresh();
        state.SetIterationTime(sides.Round(ours, reference));
    }
    if (!error.empty() || !bareOk) {
        state.SkipWithError(error.empty() ? "the bare copy failed" : error.c_str());
        return;
    }
    // The library multiplies the 200 by the number of iterations and divides by the total time: 10
    // iterations taking 5 s together would show 400 tapes/s.
    state.counters["tapes/s"] = benchmark::Counter(Tapes, benchmark::Counter::kIsIterationInvariantRate);
    // Side B is the second callable given to Round, the bare copy; the factor turns seconds into
    // milliseconds.
    state.counters["bare ms"] = benchsides::MedianOf(sides.B()) * 1e3;
    benchsides::Report(state, "BM_ArchiveCopyTapes", "copy / bare sqlite3 copy", benchsides::PerBlock(sides.A(), sides.B(), 2));
}

}  // namespace

BENCHMARK(BM_ArchiveCopyTapes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
RS_BENCH_MAIN()
