// The event log export of 100 000 events of one recorder into a UTF-8 file,
// beside a bare walk of the same rows that only reads every column, so the
// cost of the cell texts and the writer shows apart from the query's.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "archivemodel/Archivetime.h"
#include "archivemodel/Exportctx.h"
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

void BM_ExportEventLog(benchmark::State& state) {
    TEventArchive& a = Archive();
    const TExportEventLogCtx settings = a.Settings();
    TExportProgress progress{0};
    TExportCancel cancel{false};
    for (auto _ : state) ExportArchiveEventLog(a.Conn, settings, progress, cancel);
    state.SetItemsProcessed(state.iterations() * Events);
}
BENCHMARK(BM_ExportEventLog)->Unit(benchmark::kMillisecond);

void BM_BareEventWalk(benchmark::State& state) {
    TEventArchive& a = Archive();
    Db::TQuery q(&a.Conn);
    q.SetSQL("SELECT eventlog.*, device.name, device.serial, device.model, chinfo.name FROM eventlog"
             " JOIN device ON eventlog.device_id=device.ID LEFT JOIN chinfo ON eventlog.chinfo_id=chinfo.id"
             " ORDER BY eventlog.tstart");
    for (auto _ : state) {
        std::int64_t sum = 0;
        Db::ReadQuery(q, [&] {
            for (; !q.Eof(); q.Next())
                for (std::size_t i = 0; i < q.FieldCount(); ++i) sum += static_cast<std::int64_t>(q.Fields(i).RawInt());
        });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Events);
}
BENCHMARK(BM_BareEventWalk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
