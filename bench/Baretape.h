#pragma once
// What a program of its own does to store a recorder's tape in an archive
// file of the project's schema, with the sqlite3 C API and liblzo2 and
// nothing between: the references of the tape-storing benchmarks.

#include <lzo/lzo1b.h>
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "archive/Lzoblob.h"
#include "archive/Regsyncdb.h"
#include "archive/Tapechannelmap.h"
#include "archive/Tapedataspl.h"
#include "base/Mbtimestamp.h"
#include "base/crc32.h"
#include "platform/Stream.h"
#include "records/Regtape.h"

namespace benchbare {

using TBufferList = RegSync::TRegTapeDataSpl::TBufferList;
using TGroups = std::array<const TBufferList*, RegSync::TRegTapeDataSpl::GroupCount>;

class TBareTape;

// Prepared statements on one archive file.
class TBareWriter {
public:
    explicit TBareWriter(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &FDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return;
        // The same file semantics as the writer's connection.
        sqlite3_exec(FDb, "PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        Prepare("INSERT INTO tape (device_id, tape_id, filesize, tstart, tstop, gmc, tstime, swver, "
                "info_id, cfg_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                FTape);
        Prepare("INSERT INTO data (tape_id, chinfo_id, ch_type, ch_index, s_type, s_index, vmin, v0, "
                "v100, vmax, vfmt, mcnt, tdata) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                FData);
        Prepare("INSERT OR IGNORE INTO tapeinfo (id, data) VALUES (?, ?)", FInfo);
        Prepare("INSERT OR IGNORE INTO tapecfg (id, data) VALUES (?, ?)", FCfg);
    }
    ~TBareWriter() {
        for (sqlite3_stmt* s : {FTape, FData, FInfo, FCfg}) sqlite3_finalize(s);
        sqlite3_close_v2(FDb);
    }
    TBareWriter(const TBareWriter&) = delete;
    TBareWriter& operator=(const TBareWriter&) = delete;
    bool Ready() const { return FTape && FData && FInfo && FCfg; }
    sqlite3* Handle() const { return FDb; }

    void Begin() { sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr); }
    bool Commit() { return sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK; }

    // The information or configuration block of a tape, kept once by its
    // check word, which names it.
    std::int32_t StoreInfo(const std::uint8_t* p, std::size_t n) { return StoreBlock(FInfo, p, n); }
    std::int32_t StoreConfig(const std::uint8_t* p, std::size_t n) { return StoreBlock(FCfg, p, n); }

    // The tape row and a data row for every blob of a channel the map
    // knows and the tape records, each with the values its configuration
    // gives it, as the writer stores them; returns the data rows, -1 for a
    // tape whose sample period is off the device's.
    int StoreReadTape(const TBareTape& tape, std::int64_t device, const RegSync::TChannelMap& map);

    // The tape row and a data row for every blob of a channel the map
    // knows, of placeholder values: where only the row count is compared.
    int StoreTape(const TGroups& groups, std::uint32_t size, std::int64_t samples, std::int64_t device,
                  const RegSync::TChannelMap& map, std::uint32_t tapeId, std::int64_t infoId = 1,
                  std::int64_t cfgId = 1) {
        const std::int64_t values[] = {device, tapeId, size, 0, 1, samples};
        for (int i = 0; i < 6; ++i) sqlite3_bind_int64(FTape, i + 1, values[i]);
        sqlite3_bind_double(FTape, 7, 1000.0);
        sqlite3_bind_int64(FTape, 8, 0x02019D00);
        sqlite3_bind_int64(FTape, 9, infoId);
        sqlite3_bind_int64(FTape, 10, cfgId);
        Step(FTape);
        const sqlite3_int64 row = sqlite3_last_insert_rowid(FDb);
        int rows = 0;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const auto& packed = *groups[g];
            for (std::size_t i = 0; i < packed.size(); ++i) {
                const std::int64_t channel = map.FindId(static_cast<std::int32_t>(g), static_cast<std::uint8_t>(i));
                if (packed[i].empty() || channel < 0) continue;
                sqlite3_bind_int64(FData, 1, row);
                sqlite3_bind_int64(FData, 2, channel);
                sqlite3_bind_int(FData, 3, static_cast<int>(g));
                sqlite3_bind_int64(FData, 4, static_cast<sqlite3_int64>(i));
                sqlite3_bind_int(FData, 5, 0);
                sqlite3_bind_int64(FData, 6, static_cast<sqlite3_int64>(i));
                for (int k = 7; k <= 10; ++k) sqlite3_bind_double(FData, k, 0.5 * k);
                sqlite3_bind_int(FData, 11, 2);
                sqlite3_bind_int(FData, 12, 1);
                sqlite3_bind_blob(FData, 13, packed[i].data(), static_cast<int>(packed[i].size()), SQLITE_STATIC);
                Step(FData);
                ++rows;
            }
        }
        return rows;
    }

private:
    void Prepare(const char* sql, sqlite3_stmt*& s) {
        if (sqlite3_prepare_v2(FDb, sql, -1, &s, nullptr) != SQLITE_OK) s = nullptr;
    }
    // Named by its check word taken as a signed 32-bit id, as the writer does.
    std::int32_t StoreBlock(sqlite3_stmt* s, const std::uint8_t* p, std::size_t n) {
        const auto id = static_cast<std::int32_t>(crc32_of(p, n));
        sqlite3_bind_int(s, 1, id);
        sqlite3_bind_blob(s, 2, p, static_cast<int>(n), SQLITE_STATIC);
        Step(s);
        return id;
    }
    struct TDataRow {
        std::int64_t Channel;
        int Type;
        std::size_t Index;
        std::optional<std::int64_t> SType, SIndex;
        std::optional<double> Min, Zero, Full, Max;
        std::optional<std::int64_t> Digits;
        std::int64_t Divider;
        const std::vector<std::uint8_t>* Blob;
    };
    void StoreData(std::int64_t tapeRow, const TDataRow& r) {
        const auto bind = [this](int k, const auto& v) {
            if (!v) sqlite3_bind_null(FData, k);
            else if constexpr (std::is_same_v<std::decay_t<decltype(*v)>, double>) sqlite3_bind_double(FData, k, *v);
            else sqlite3_bind_int64(FData, k, *v);
        };
        sqlite3_bind_int64(FData, 1, tapeRow);
        sqlite3_bind_int64(FData, 2, r.Channel);
        sqlite3_bind_int(FData, 3, r.Type);
        sqlite3_bind_int64(FData, 4, static_cast<sqlite3_int64>(r.Index));
        bind(5, r.SType);
        bind(6, r.SIndex);
        bind(7, r.Min);
        bind(8, r.Zero);
        bind(9, r.Full);
        bind(10, r.Max);
        bind(11, r.Digits);
        sqlite3_bind_int64(FData, 12, r.Divider);
        sqlite3_bind_blob(FData, 13, r.Blob->data(), static_cast<int>(r.Blob->size()), SQLITE_STATIC);
        Step(FData);
    }
    static void Step(sqlite3_stmt* s) {
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3* FDb = nullptr;
    sqlite3_stmt* FTape = nullptr;
    sqlite3_stmt* FData = nullptr;
    sqlite3_stmt* FInfo = nullptr;
    sqlite3_stmt* FCfg = nullptr;
};

// One tape file read with the recorder library's reader (the only one of
// the format), its samples cut into one payload per channel and each
// compressed with liblzo2 on this thread, stored as it is when that does
// not shrink it.
class TBareTape {
public:
    TBareTape() : FWork(LZO1B_99_MEM_COMPRESS) { lzo_init(); }

    // Raises the reader's error for bytes it refuses.
    void Read(const std::uint8_t* file, std::size_t size) {
        rtl::TMemoryStream s;
        s.Write(file, static_cast<std::int32_t>(size));
        s.SetPosition(0);
        View = TRegViewTape();
        View.ReadHeader(s);
        const std::int64_t p1 = s.Position();
        View.Config.LoadInfoBlock(s, View.Config.Info.FirmwareVersion);
        const std::int64_t p2 = s.Position();
        View.Config.LoadChannelBlock(s);
        const std::int64_t p3 = s.Position();
        View.ReadEventItems(s);
        View.ReadChannelTable(s);
        TRegTapeData data;
        // A tape of no samples ends after its channel table.
        if (s.Position() < s.Size()) View.ReadSamples(s, data);
        Pack(0, data.AICodes);
        Pack(1, data.AOCodes);
        Pack(2, data.DIBits);
        Pack(3, data.DOBits);
        Info.assign(file + p1, file + p2);
        Cfg.assign(file + p2, file + p3);
        Size = static_cast<std::uint32_t>(size);
    }
    TGroups Groups() const {
        TGroups groups;
        for (std::size_t g = 0; g < groups.size(); ++g) groups[g] = &FGroups[g];
        return groups;
    }
    const TBufferList& Packed(std::size_t g) const { return FGroups[g]; }

    TRegViewTape View;
    std::vector<std::uint8_t> Info, Cfg;
    std::uint32_t Size = 0;

private:
    template <class T>
    void Pack(std::size_t g, const std::vector<std::vector<T>>& channels) {
        auto& out = FGroups[g];
        out.resize(channels.size());
        for (std::size_t i = 0; i < channels.size(); ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(channels[i].data());
            const lzo_uint n = channels[i].size() * sizeof(T);
            auto& blob = out[i];
            blob.clear();
            if (n == 0) continue;
            blob.resize(4 + n + n / 16 + 67);
            lzo_uint packed = 0;
            const bool shrinks = n > RegSync::LzoStoredLimit &&
                                 lzo1b_99_compress(p, n, blob.data() + 4, &packed, FWork.data()) == LZO_E_OK &&
                                 packed < n;
            const std::uint32_t head = shrinks ? static_cast<std::uint32_t>(n) : 0;
            std::memcpy(blob.data(), &head, 4);
            if (!shrinks) {
                std::memcpy(blob.data() + 4, p, n);
                packed = n;
            }
            blob.resize(4 + packed);
        }
    }
    std::vector<unsigned char> FWork;
    std::array<TBufferList, RegSync::TRegTapeDataSpl::GroupCount> FGroups;
};

inline int TBareWriter::StoreReadTape(const TBareTape& tape, std::int64_t device, const RegSync::TChannelMap& map) {
    // The discrete archive rate that records nothing.
    constexpr std::uint8_t DiscreteNotRecorded = 8;
    const TRegViewTape& view = tape.View;
    double period = 0;
    if (!RegSync::TapeSamplePeriod(view, period)) return -1;
    const TRegConfig& cfg = view.Config;
    const TRegInfo& info = cfg.Info;
    const std::int32_t infoId = StoreInfo(tape.Info.data(), tape.Info.size());
    const std::int32_t cfgId = StoreConfig(tape.Cfg.data(), tape.Cfg.size());
    const auto stamp = [](rtl::TDateTime t) {
        return static_cast<sqlite3_int64>(MbTimeStampToUInt64(MbTimeStampFromDateTime(t)));
    };
    const std::int64_t values[] = {device, view.TapeId, tape.Size, stamp(view.StartTime), stamp(view.StopTime),
                                   view.SampleCount};
    for (int i = 0; i < 6; ++i) sqlite3_bind_int64(FTape, i + 1, values[i]);
    sqlite3_bind_double(FTape, 7, period);
    sqlite3_bind_int64(FTape, 8, info.FirmwareVersion);
    sqlite3_bind_int(FTape, 9, infoId);
    sqlite3_bind_int(FTape, 10, cfgId);
    Step(FTape);
    const sqlite3_int64 row = sqlite3_last_insert_rowid(FDb);
    int rows = 0;
    const auto& ai = tape.Packed(0);
    for (std::size_t i = 0; i < info.AIChannels.size() && i < ai.size(); ++i) {
        const std::int64_t channel = map.FindId(0, static_cast<std::uint8_t>(i));
        if (ai[i].empty() || channel < 0 || i >= cfg.AI.size() || !cfg.AI[i].IsOn()) continue;
        const auto index = static_cast<std::uint32_t>(i);
        float low = 0, high = 0, s0 = 0, s100 = 0;
        int d0 = 0, d100 = 0;
        const bool range = cfg.GetAIDisplayRange(index, low, high);
        const bool scale = cfg.GetAIScale(index, s0, d100, s100, d0);
        const auto opt = [](bool has, float v) { return has ? std::optional<double>(v) : std::nullopt; };
        StoreData(row, {channel, 0, i, info.AIChannels[i].Kind, info.AIChannels[i].Number, opt(range, low),
                        opt(scale, s0), opt(scale, s100), opt(range, high), cfg.GetAIDecimals(index),
                        i < view.AIData.size() ? view.AIData[i].Divider : 0, &ai[i]});
        ++rows;
    }
    const auto& ao = tape.Packed(1);
    const std::size_t aoCount = std::size_t(info.AOCount) + info.ExtraAOCount;
    for (std::size_t i = 0; i < aoCount && i < ao.size(); ++i) {
        const std::int64_t channel = map.FindId(1, static_cast<std::uint8_t>(i));
        if (ao[i].empty() || channel < 0) continue;
        std::optional<double> low, high;
        if (i < view.AOData.size()) low = view.AOData[i].Low, high = view.AOData[i].High;
        std::optional<std::int64_t> digits;
        if (i < cfg.AO.size()) digits = static_cast<std::int32_t>(cfg.AO[i].Digits.AsDouble());
        StoreData(row, {channel, 1, i, std::nullopt, std::nullopt, low, low, high, high, digits,
                        i < view.AOData.size() ? view.AOData[i].Divider : 0, &ao[i]});
        ++rows;
    }
    if (cfg.DIOLogSpeed == DiscreteNotRecorded) return rows;
    for (int type : {2, 3}) {
        const auto& packed = tape.Packed(static_cast<std::size_t>(type));
        for (std::size_t i = 0; i < packed.size(); ++i) {
            const std::int64_t channel = map.FindId(type, static_cast<std::uint8_t>(i));
            if (packed[i].empty() || channel < 0) continue;
            std::int64_t source = 0;
            if (type == 2 && i < info.DIChannels.size()) source = info.DIChannels[i].RawModeByte;
            if (type == 3 && i < info.DOChannels.size()) source = info.DOChannels[i].Kind;
            StoreData(row, {channel, type, i, source, static_cast<std::int64_t>(i), std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt, view.DiscreteDivider, &packed[i]});
            ++rows;
        }
    }
    return rows;
}

}  // namespace benchbare
