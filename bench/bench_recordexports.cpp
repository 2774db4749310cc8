// The event log export of 100 000 events of one recorder into a UTF-8 file,
// beside a bare writer of the same file (TBareEventExport below), in
// alternating rounds (Sides.h); both files are compared byte for byte
// first. The ratio is ours over the bare time.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "Sides.h"

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "archivemodel/Archivetime.h"
#include "archivemodel/Exportctx.h"
#include "archivemodel/Fieldtexts.h"
#include "archivemodel/Recordexports.h"
#include "platform/DateTime.h"

namespace {

using namespace RegArchive;

constexpr int Events = 100000;

struct TEventArchive {
    std::filesystem::path Folder;
    Db::TConnection Conn;

    TEventArchive() {
        Folder = std::filesystem::temp_directory_path() / ("rs-bench-events-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Folder);
        Conn.SetProviderName("SQLite");
        Conn.SetDatabase((Folder / "a.vtq").string());
        CreateDatabase(Conn);
        Conn.ExecSQL("INSERT INTO device (id, vendor, serial, model, name) VALUES (1, 0, 1234, 'M', 'Котёл');"
                     "INSERT INTO chinfo (id, device_id, ch_type, ch_index, s_type, s_index, name)"
                     " VALUES (1, 1, 0, 0, 0, 0, 'Температура');"
                     "INSERT INTO history (id, name) VALUES (1, 'v');"
                     "INSERT INTO history_event (history_id, vindex, device_id) VALUES (1, 0, 1)");
        Db::TQuery insert(&Conn);
        insert.SetSQL("INSERT INTO eventlog (device_id, event_id, alarm, ack, type, src_type, ai_type, src_channel,"
                      " chinfo_id, tstart, tstop, value, prec) VALUES (1, :id, 1, 0, 3, 0, 0, 0, 1, :t, :t, 12.5, 1)");
        Conn.StartTransaction();
        for (int i = 0; i < Events; ++i) {
            insert.ParamByName("id").SetInteger(i);
            insert.ParamByName("t").SetLargeInt(
                ArchiveTime(MbTimeStampFromDateTime(rtl::EncodeDate(2024, 1, 1) + i / 1440.0)).ColumnValue());
            insert.Execute();
        }
        Conn.Commit();
    }
    ~TEventArchive() {
        Conn.Disconnect();
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }
    TExportEventLogCtx Settings() const {
        TExportEventLogCtx s;
        s.Encoding = &TCsvEncoding::UTF8();
        s.TBegin = rtl::EncodeDate(2024, 1, 1);
        s.TEnd = rtl::EncodeDate(2025, 1, 1);
        s.DeviceIds = {1};
        s.FileName = (Folder / "events.txt").string();
        return s;
    }
};

TEventArchive& Archive() {
    static TEventArchive archive;
    return archive;
}

// A program of its own writing the same file: the export's statement on
// the sqlite3 C API, every cell of a row put together with std::to_chars
// and integer arithmetic, through a 64 KiB buffer; its text cells quoted
// where they hold a tab or a line end. The names of the event
// types and sources are constants such a program carries in a table: here
// they are looked up once, before the rounds, for the codes the log holds.
class TBareEventExport {
public:
    explicit TBareEventExport(const std::string& archive) {
        if (sqlite3_open_v2(archive.c_str(), &FDb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return;
        Names("SELECT DISTINCT type, NULL, NULL FROM eventlog", [](const Db::TParam& type, const auto&, const auto&) {
            std::string text;
            EventTypeFieldText(type, text);
            return text;
        }, FTypes);
        Names("SELECT DISTINCT src_type, src_channel, ai_type FROM eventlog",
              [](const Db::TParam& src, const Db::TParam& channel, const Db::TParam& ai) {
                  std::string text;
                  EventSourceFieldText(src, channel, ai, text);
                  return text;
              },
              FSources);
    }
    ~TBareEventExport() { sqlite3_close_v2(FDb); }
    TBareEventExport(const TBareEventExport&) = delete;
    TBareEventExport& operator=(const TBareEventExport&) = delete;

    // The rows written, -1 when the file could not be.
    std::int64_t Run(const TExportEventLogCtx& s) {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(FDb,
                               "SELECT eventlog.event_id, eventlog.ack, eventlog.alarm, eventlog.type,"
                               " eventlog.src_type, eventlog.ai_type, eventlog.src_channel, eventlog.tstart,"
                               " eventlog.tstop, eventlog.value, eventlog.prec, device.id, device.name,"
                               " device.serial, device.model, chinfo.name"
                               " FROM eventlog JOIN device ON eventlog.device_id=device.ID"
                               " LEFT JOIN chinfo ON eventlog.chinfo_id=chinfo.id"
                               " WHERE (eventlog.device_id IN (SELECT history_event.device_id FROM history_event))"
                               " AND (eventlog.tstart >= ?1) AND (eventlog.tstart < ?2)"
                               " ORDER BY eventlog.tstart, eventlog.id",
                               -1, &q, nullptr) != SQLITE_OK)
            return -1;
        sqlite3_bind_int64(q, 1, Column(s.TBegin));
        sqlite3_bind_int64(q, 2, Column(s.TEnd));
        std::FILE* out = std::fopen(s.FileName.c_str(), "wb");
        if (!out) {
            sqlite3_finalize(q);
            return -1;
        }
        FOut = out;
        FUsed = 0;
        Put("\xEF\xBB\xBF");
        Put("№\tID\tрегистратор\tисточник\tавария\tптд\tтип\tдата\tвремя\tдата\tвремя\tзначние\r\n");
        std::int64_t number = 0, rows = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            ++number;
            if (std::find(s.DeviceIds.begin(), s.DeviceIds.end(), sqlite3_column_int64(q, 11)) == s.DeviceIds.end())
                continue;
            Number(number);
            Put("\t");
            Number(sqlite3_column_int64(q, 0));
            Put("\t");
            DeviceCell(q);
            Put("\t");
            FCell = Find(FSources, {sqlite3_column_int64(q, 4), sqlite3_column_int64(q, 6), sqlite3_column_int64(q, 5)});
            if (sqlite3_column_type(q, 15) != SQLITE_NULL) FCell.append(" (").append(Text(q, 15)).append(")");
            TextCell(FCell);
            Put(sqlite3_column_int64(q, 2) ? "\t1\t" : "\t0\t");
            Put(sqlite3_column_int64(q, 1) ? "1\t" : "0\t");
            Put(Find(FTypes, {sqlite3_column_int64(q, 3), 0, 0}));
            Put("\t");
            Time(sqlite3_column_int64(q, 7));
            Put("\t");
            Time(sqlite3_column_int64(q, 8));
            Put("\t");
            Value(sqlite3_column_double(q, 9), static_cast<int>(sqlite3_column_int64(q, 10)));
            Put("\r\n");
            ++rows;
        }
        sqlite3_finalize(q);
        std::fwrite(FBuffer, 1, FUsed, out);
        return std::fclose(out) == 0 ? rows : -1;
    }

private:
    using TKey = std::array<std::int64_t, 3>;

    template <class Name>
    void Names(const char* sql, Name name, std::map<TKey, std::string>& into) {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(FDb, sql, -1, &q, nullptr);
        while (sqlite3_step(q) == SQLITE_ROW) {
            Db::TParam a("a"), b("b"), c("c");
            a.SetLargeInt(sqlite3_column_int64(q, 0));
            b.SetLargeInt(sqlite3_column_int64(q, 1));
            c.SetLargeInt(sqlite3_column_int64(q, 2));
            into[{sqlite3_column_int64(q, 0), sqlite3_column_int64(q, 1), sqlite3_column_int64(q, 2)}] = name(a, b, c);
        }
        sqlite3_finalize(q);
    }
    static const std::string& Find(const std::map<TKey, std::string>& names, const TKey& key) {
        static const std::string unknown = "?";
        const auto found = names.find(key);
        return found == names.end() ? unknown : found->second;
    }
    static std::string_view Text(sqlite3_stmt* q, int c) {
        return {reinterpret_cast<const char*>(sqlite3_column_text(q, c)), static_cast<std::size_t>(sqlite3_column_bytes(q, c))};
    }
    static std::int64_t Column(double time) {
        return static_cast<std::int64_t>(MbTimeStampToUInt64(MbTimeStampFromDateTime(time)));
    }
    void Put(std::string_view text) {
        if (FUsed + text.size() > sizeof FBuffer) {
            std::fwrite(FBuffer, 1, FUsed, FOut);
            FUsed = 0;
        }
        std::memcpy(FBuffer + FUsed, text.data(), text.size());
        FUsed += text.size();
    }
    void Number(std::int64_t n) {
        char cell[24];
        Put({cell, static_cast<std::size_t>(std::to_chars(cell, cell + sizeof cell, n).ptr - cell)});
    }
    // A text cell as it stands, or in quotes with its own quotes doubled
    // where it holds a tab or a line end.
    void TextCell(std::string_view text) {
        if (std::none_of(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }))
            return Put(text);
        Put("\"");
        for (char ch : text) Put(ch == '"' ? std::string_view("\"\"") : std::string_view(&ch, 1));
        Put("\"");
    }
    // The name, or "№<serial> <model>" for a device without one.
    void DeviceCell(sqlite3_stmt* q) {
        const std::string_view name = Text(q, 12);
        if (!name.empty()) return TextCell(name);
        char serial[24];
        FCell.assign("№")
            .append(serial, static_cast<std::size_t>(std::to_chars(serial, serial + sizeof serial, sqlite3_column_int64(q, 13)).ptr - serial))
            .append(" ")
            .append(Text(q, 14));
        TextCell(FCell);
    }
    // The stored stamp's date and time to the tenth: dd.mm.yyyy, hh:nn:ss,t.
    void Time(std::int64_t column) {
        if (column == 0) return Put("\t");
        const auto v = static_cast<std::uint64_t>(column);
        const auto two = [](char* p, unsigned n) {
            p[0] = static_cast<char>('0' + n / 10 % 10);
            p[1] = static_cast<char>('0' + n % 10);
        };
        char cell[24];
        two(cell, (v >> 32) & 0xFF);
        cell[2] = '.';
        two(cell + 3, (v >> 40) & 0xFF);
        cell[5] = '.';
        const unsigned year = static_cast<unsigned>(v >> 48);
        two(cell + 6, year / 100);
        two(cell + 8, year % 100);
        cell[10] = '\t';
        two(cell + 11, (v >> 24) & 0xFF);
        cell[13] = ':';
        two(cell + 14, (v >> 16) & 0xFF);
        cell[16] = ':';
        two(cell + 17, (v >> 8) & 0xFF);
        cell[19] = ',';
        cell[20] = static_cast<char>('0' + (v & 0xFF) / 10);
        Put({cell, 21});
    }
    void Value(double v, int decimals) {
        char cell[64];
        char* end = std::to_chars(cell, cell + sizeof cell, v, std::chars_format::fixed, decimals).ptr;
        std::replace(cell, end, '.', ',');
        Put({cell, static_cast<std::size_t>(end - cell)});
    }

    sqlite3* FDb = nullptr;
    std::map<TKey, std::string> FTypes, FSources;
    std::FILE* FOut = nullptr;
    std::string FCell;  // a cell put together before its quoting
    char FBuffer[65536];
    std::size_t FUsed = 0;
};

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_ExportEventLog(benchmark::State& state) {
    TEventArchive& a = Archive();
    const TExportEventLogCtx settings = a.Settings();
    TExportEventLogCtx bareSettings = settings;
    bareSettings.FileName = (a.Folder / "bare.txt").string();
    TExportProgress progress{0};
    TExportCancel cancel{false};
    TBareEventExport bare(a.Conn.Database());
    const auto ours = [&] { ExportArchiveEventLog(a.Conn, settings, progress, cancel); };
    std::int64_t rows = 0;
    const auto reference = [&] { rows = bare.Run(bareSettings); };
    ours();
    reference();
    const std::string ourFile = FileBytes(settings.FileName), bareFile = FileBytes(bareSettings.FileName);
    if (progress != 100 || rows != Events || ourFile != bareFile) {
        const auto at = std::mismatch(ourFile.begin(), ourFile.end(), bareFile.begin(), bareFile.end());
        const std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(at.first - ourFile.begin()), ourFile.size());
        std::fprintf(stderr, "%lld bare rows; files differ at byte %zu: \"%s\" against \"%s\"\n",
                     static_cast<long long>(rows), from, ourFile.substr(from, 60).c_str(), bareFile.substr(from, 60).c_str());
        state.SkipWithError("the export and the bare writer wrote different files");
        return;
    }
    benchsides::TSides sides;
    for (auto _ : state) state.SetIterationTime(sides.Round(ours, reference));
    state.SetItemsProcessed(state.iterations() * Events);
    benchsides::Report(state, "BM_ExportEventLog", "export / bare to_chars writer",
                       benchsides::PerBlock(sides.A(), sides.B(), 2));
    state.counters["bare ms"] = benchsides::MedianOf(sides.B()) * 1e3;
}
BENCHMARK(BM_ExportEventLog)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

RS_BENCH_MAIN()
