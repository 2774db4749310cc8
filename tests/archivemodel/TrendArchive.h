#pragma once
// Archives with real samples for the trend loader's tests and benchmark:
// forged tapes of synthetic recorders go through the archive writer as a
// download hands them over, so the blobs, the tape rows and the channel
// rows are the writer's own. Samples follow forge::PredictedCode and
// forge::PredictedBit by tick.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "archive/Lzoblob.h"
#include "archive/Regsyncdb.h"
#include "archive/Regsyncobj.h"
#include "records/Regtags.h"
#include "archive/Tapechannelmap.h"
#include "archive/Tapedataspl.h"
#include "model/Regconfig.h"
#include "platform/DateTime.h"
#include "platform/Stream.h"
#include "records/Regeventlog.h"
#include "records/Regreport.h"
#include "records/Regtape.h"
#include "support/ConfigBuilder.h"
#include "support/TapeForge.h"

namespace archivemodeltest {

inline constexpr std::uint32_t TrendFirmware = 0x02019D00;  // 2.1.157.0

// A recorder of `ai` analog inputs, `ao` outputs, `di` discrete inputs and
// `dout` outputs (and the summators and counters) on ticks of 100 ms; the analog channels are recorded at
// the archive period code (0 every tick, 2 every tenth), the discrete
// ones on every tick.
inline std::unique_ptr<TRegConfig> TrendConfig(unsigned ai, unsigned ao, unsigned di, unsigned dout,
                                               std::uint8_t archivePeriod = 0, unsigned summators = 0,
                                               unsigned counters = 0) {
    auto cfg = std::make_unique<TRegConfig>();
    testsupport::ConfigBuilder builder(TrendFirmware);
    builder.AI(ai).AO(ao).DI(di).DO(dout).Summators(summators).Counters(counters).Pages(4, 16);
    builder.Device().Signals({0, 1, 2, 3});
    builder.Build(*cfg);
    for (auto& c : cfg->AI) {
        c.ArchivePeriod = archivePeriod;
        c.Signal = 1;
    }
    for (auto& c : cfg->DI) c.ModeIndex = 1;
    for (auto& c : cfg->AO) c.ArchivePeriod = archivePeriod;
    cfg->DIOLogSpeed = 0;
    return cfg;
}

using forge::StampOf;

// An archive file written through the archive writer; recorders share one
// configuration.
class TTrendArchiveWriter {
public:
    TTrendArchiveWriter(const std::string& path, std::unique_ptr<TRegConfig> config) : Config(std::move(config)) {
        Conn.SetProviderName("SQLite");
        Conn.SetDatabase(path);
        RegArchive::CreateDatabase(Conn);
        Db.SetConnection(&Conn);
    }
    ~TTrendArchiveWriter() {
        Db.SetConnection(nullptr);
        Conn.Disconnect();
    }

    // The device row of a new recorder with its channel rows.
    std::int64_t AddRecorder(std::uint32_t serial) {
        std::int64_t dev = -1;
        Db.AddDevice(0, serial, "M", dev);
        RegSync::TChannelMap& map = Maps[dev];
        Db.AddChannels(Config->Info, &map, dev);
        map.DeviceId = dev;
        Serials[dev] = serial;
        return dev;
    }

    // A tape of `ticks` ticks from `start` (a date-time whose milliseconds
    // are whole hundredths); true when the writer stored it.
    bool AddTape(std::int64_t dev, std::uint32_t tapeId, rtl::TDateTime start, std::uint32_t ticks) {
        const rtl::TDateTime stop = rtl::IncMilliSecond(start, std::int64_t{ticks} * Config->Info.TimeStepMs);
        const forge::Bytes file = forge::WholeTapeV2(*Config, TrendFirmware, 0, Serials.at(dev), tapeId, ticks,
                                                     StampOf(start), StampOf(stop));
        rtl::TMemoryStream s;
        s.WriteBuffer(file.data(), static_cast<std::int64_t>(file.size()));
        s.SetPosition(0);
        Registrator::TTapeRec rec;
        rec.Tape = tapeId;
        rec.Size = static_cast<std::uint32_t>(file.size());
        RegSync::TRegTape tape(rec, Maps.at(dev), false, &s, dev);
        return Db.AddTape(Lock, View, Data, Splitter, tape);
    }

    // The recorder's event log as a download hands it over.
    void AddEvents(std::int64_t dev, std::vector<TRegEventLog::TRegEventItem> items) {
        TRegEventLog log;
        log.Version = TrendFirmware;
        for (const auto& item : items) log.LastId = std::max(log.LastId, item.EventId);
        log.Count = static_cast<std::uint32_t>(items.size());
        log.Items = std::move(items);
        int total = 0, added = 0, updated = 0;
        Db.SyncEventLog(Maps.at(dev), log, dev, total, added, updated);
    }

    // The recorder's tags, one text field "note" each; a tag number with
    // its time (whole seconds) and text.
    struct TTag {
        std::uint32_t Id;
        rtl::TDateTime Time;
        std::string Note;
    };
    void AddTags(std::int64_t dev, const std::vector<TTag>& tags) {
        if (tags.empty()) return;
        TRegTags t;
        t.Version = TrendFirmware;
        t.FieldCount = 1;
        t.Fields.resize(1);
        t.Fields[0].Type = 1;
        std::copy_n("note", 4, t.Fields[0].Name);
        t.FirstItemId = tags.front().Id;
        t.LastItemId = tags.back().Id;
        for (const TTag& tag : tags) {
            TRegTags::TRegTagItem item;
            item.Id = tag.Id;
            item.Time = PackTagTime(tag.Time);
            item.Values = {tag.Note};
            t.Items.push_back(std::move(item));
        }
        int total = 0, added = 0, updated = 0;
        Db.SyncTags(Maps.at(dev), t, dev, total, added, updated);
    }

    // One report row of `period` (hour 1, day 2, month 3) at `time` with a
    // value and count for each of the recorder's totalisers.
    void AddReport(std::int64_t dev, int period, rtl::TDateTime time, const std::vector<double>& values) {
        TRegistratorReport report;
        report.SetVersion(TrendFirmware);
        report.Header.TTLCount = static_cast<std::uint8_t>(values.size());
        report.Tables.resize(4);
        TRegistratorReport::TReportItem row;
        int y, mo, d, h, mi, s, ms;
        rtl::DecodeDateTime(time, y, mo, d, h, mi, s, ms);
        row.Time = PackReportTime({unsigned(y), unsigned(mo), unsigned(d), unsigned(h), unsigned(mi)});
        for (std::size_t k = 0; k < values.size(); ++k) {
            row.Values[k] = values[k];
            row.Cells[k] = {static_cast<std::uint32_t>(k + 1), values[k]};
        }
        report.Tables[std::size_t(period)].push_back(row);
        int total = 0, added = 0, updated = 0;
        Db.SyncReport(Maps.at(dev), report, dev, total, added, updated);
    }

    // Bits 0-5 seconds, 6-11 minutes, 12-16 hours, 17-21 day, 22-25
    // month, 26-31 year - 2000.
    static std::uint32_t PackTagTime(rtl::TDateTime t) {
        int y, mo, d, h, mi, s, ms;
        rtl::DecodeDateTime(t, y, mo, d, h, mi, s, ms);
        return std::uint32_t(s) | std::uint32_t(mi) << 6 | std::uint32_t(h) << 12 | std::uint32_t(d) << 17 |
               std::uint32_t(mo) << 22 | std::uint32_t(y - 2000) << 26;
    }

    std::unique_ptr<TRegConfig> Config;
    Db::TConnection Conn;
    RegSync::TRegSyncDB Db;
    std::map<std::int64_t, RegSync::TChannelMap> Maps;
    std::map<std::int64_t, std::uint32_t> Serials;
    RegSync::TRegSyncObjWin Lock;
    TRegViewTape View;
    TRegTapeData Data;
    RegSync::TRegTapeDataSpl Splitter{2};
};

// The statement text that selects the chinfo id of a recorder's channel.
inline std::string ChinfoOf(std::int64_t dev, int type, int index) {
    return "(SELECT id FROM chinfo WHERE device_id=" + std::to_string(dev) + " AND ch_type=" + std::to_string(type) +
           " AND ch_index=" + std::to_string(index) + ")";
}

inline Db::TConnection& OpenOn(Db::TConnection& c, const std::string& path) {
    c.SetProviderName("SQLite");
    c.SetDatabase(path);
    c.Connect();
    return c;
}

// Adds the channel to the view (range -5 to 95.5, the decimals and units,
// description "описание"); its chinfo id.
inline std::int64_t AddViewChannel(const std::string& path, int view, std::int64_t dev, int type, int index,
                                   const std::string& units = "", int prec = 1) {
    Db::TConnection c;
    OpenOn(c, path);
    Db::TQuery q(&c);
    q.SetSQL("INSERT INTO history_ch (history_id, vindex, chinfo_id, lowvalue, highvalue, prec, units, description)"
             " VALUES (:view, 0, " + ChinfoOf(dev, type, index) + ", -5, 95.5, :prec, :units, 'описание')");
    q.ParamByName("view").SetInteger(view);
    q.ParamByName("prec").SetInteger(prec);
    q.ParamByName("units").SetString(units);
    q.Execute();
    q.SetSQL("SELECT " + ChinfoOf(dev, type, index));
    return Db::ReadQuery(q, [&] { return q.Fields(0).AsLargeInt(); });
}

// The where-clause of a recorder's tape's row of an analog input.
inline std::string AnalogRowOf(std::int64_t dev, std::uint32_t tapeId, int chIndex) {
    return "ch_type=0 AND ch_index=" + std::to_string(chIndex) + " AND tape_id=(SELECT id FROM tape WHERE device_id=" +
           std::to_string(dev) + " AND tape_id=" + std::to_string(tapeId) + ")";
}

// Replaces the samples of the data rows the where-clause selects by the
// codes, packed by the archive's codec, a sample every mcnt ticks.
inline void ReplaceSamples(const std::string& path, const std::string& where, const std::vector<std::uint16_t>& codes,
                           int mcnt = 1) {
    std::vector<std::uint8_t> blob, work;
    RegSync::LzoPackBuffer(codes.data(), static_cast<std::uint32_t>(codes.size() * 2), blob, work);
    Db::TConnection c;
    Db::TQuery u(&OpenOn(c, path));
    u.SetSQL("UPDATE data SET tdata=:b, mcnt=:m WHERE " + where);
    u.ParamByName("b").SetBlob(blob.data(), blob.size());
    u.ParamByName("m").SetInteger(mcnt);
    u.Execute();
}

}  // namespace archivemodeltest
