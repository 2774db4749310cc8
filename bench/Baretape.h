#pragma once
// What a program of its own does to store a recorder's tape in an archive
// file of the project's schema, with the sqlite3 C API and liblzo2 and
// nothing between: the references of the tape-storing benchmarks.

#include <lzo/lzo1b.h>
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/Lzoblob.h"
#include "archive/Tapechannelmap.h"
#include "archive/Tapedataspl.h"
#include "base/crc32.h"
#include "platform/Stream.h"
#include "records/Regtape.h"

namespace benchbare {

using TBufferList = RegSync::TRegTapeDataSpl::TBufferList;
using TGroups = std::array<const TBufferList*, RegSync::TRegTapeDataSpl::GroupCount>;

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

    void Begin() { sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr); }
    void Commit() { sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr); }

    // The information or configuration block of a tape, kept once by its
    // check word, which names it.
    std::uint32_t StoreInfo(const std::uint8_t* p, std::size_t n) { return StoreBlock(FInfo, p, n); }
    std::uint32_t StoreConfig(const std::uint8_t* p, std::size_t n) { return StoreBlock(FCfg, p, n); }

    // The tape row and a data row for every blob of a channel the map
    // knows (the writer skips the same ones); returns the data rows.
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
    std::uint32_t StoreBlock(sqlite3_stmt* s, const std::uint8_t* p, std::size_t n) {
        const std::uint32_t id = crc32_of(p, n);
        sqlite3_bind_int64(s, 1, id);
        sqlite3_bind_blob(s, 2, p, static_cast<int>(n), SQLITE_STATIC);
        Step(s);
        return id;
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
        View.ReadSamples(s, data);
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

}  // namespace benchbare
