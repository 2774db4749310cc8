#pragma once
// The archive database writer: one fixed set of prepared statements on one
// connection, through which devices, channels, tapes, event logs, reports
// and tags reach the archive database.
//
// Not thread-safe: every call sequence runs while its caller holds the
// database lock, or on a thread that has the connection to itself.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/Database.h"
#include "base/Mbtimestamp.h"

class TRegInfo;
class TRegViewTape;
class TRegTapeData;
class TRegEventLog;
class TRegistratorReport;
class TRegTags;
class TInfoBlockCache;

namespace rtl {
class TStream;
}

namespace RegSync {

class TChannelMap;
class TRegTape;
class TRegTapeDataSpl;
class TRegSyncObj;

// CRC-32 of a memory block from register 0, without inversion; it keys the
// shared information and configuration blocks.
std::uint32_t BlockCrc32(const void* Data, std::uint32_t Size);

// Packed tag time to archive time: hundredths 0, the fields copied, the
// year 2000 + the 6-bit value; no validity check.
TMbTimeStamp TagTimeToArchiveTime(std::uint32_t Time);

// The tape's sample period in ms: the device's base period without
// samples, else the measured one. False when the measured period is more
// than 5 % off the base period on a tape of more than 2 samples (1 or 2
// samples then take the base period); such a tape is not stored.
bool TapeSamplePeriod(const TRegViewTape& View, double& Period);

class TRegSyncDB {
public:
    // What the database holds of one tape.
    struct TTapeInfoRec {
        std::uint32_t gmc = 0;
        std::uint32_t filesize = 0;
    };
    using TStoredTapeMap = std::unordered_map<std::uint32_t, TTapeInfoRec>;

    TRegSyncDB();
    ~TRegSyncDB();
    TRegSyncDB(const TRegSyncDB&) = delete;
    TRegSyncDB& operator=(const TRegSyncDB&) = delete;

    // Binds every statement; must come before any other operation.
    void SetConnection(Db::TConnection* Connection);
    Db::TConnection* Connection() const noexcept { return FConnection; }

    // ---- Devices and channels ----

    // True when the number of rows differs from the size of the map (a
    // repeated channel key).
    bool LoadChannelMap(std::int32_t LowType, std::int32_t HighType, std::int64_t DeviceId, TChannelMap& Map);
    // Vendor codes 0 and 2 find each other.
    bool FindDevice(std::uint8_t Vendor, std::uint32_t Serial, std::int64_t& DeviceId);
    // False with the existing row's id when the device is there already;
    // false without writing on a provider that is neither of the two.
    bool AddDevice(std::uint8_t Vendor, std::uint32_t Serial, const std::string& ModelName, std::int64_t& DeviceId);
    void SetDeviceChInfo(std::int64_t DeviceId);
    // One row per channel of the device; a given map is emptied and then
    // holds one record per row, in the order written.
    void AddChannels(const TRegInfo& Info, TChannelMap* Map, std::int64_t DeviceId);
    // The device row with its channels, looked up again and added when
    // missing in one transaction, which holds the file's write lock from the
    // look on: another program may have added the device meanwhile. True
    // when this call added it; false when it was there, Map then holding its
    // stored channels. Rolls back and raises on failure.
    bool FindOrAddDevice(std::uint8_t Vendor, std::uint32_t Serial, const std::string& ModelName,
                         const TRegInfo& Info, TChannelMap& Map, std::int64_t& DeviceId);
    // Only the channels the device's stored rows lack; Map is loaded again
    // first, as another program may have added some since it was read. Call
    // it inside a transaction. False only on an unknown provider.
    bool SyncChannels(const TRegInfo& Info, TChannelMap& Map, std::int64_t DeviceId);

    // ---- Tapes ----

    // The device's stored tapes with ids Low..High (unsigned order) into
    // Map, which is not emptied first; each row sets its tape's entry.
    // Always true.
    bool LoadStoredTapes(std::uint32_t Low, std::uint32_t High, TStoredTapeMap& Map, std::int64_t DeviceId);
    // True when the database holds a copy at least as large in file size
    // and sample count. Otherwise false, and with Delete a smaller stored
    // copy is deleted with its sample rows.
    bool FindTape(std::uint32_t TapeId, std::uint32_t FileSize, std::int64_t DeviceId, std::uint32_t SampleCount,
                  bool Delete);

    // Parses the tape outside the lock, then under it and in one
    // transaction replaces a smaller stored copy and writes the tape. True
    // when written; false when a copy at least as large is stored. A tape
    // whose period fails the 5 % test raises ERegSyncError before anything
    // is touched, so a stored copy is never lost for it. Any failure after
    // the transaction started rolls it back and is raised again.
    bool AddTape(TRegSyncObj& Lock, TRegViewTape& View, TRegTapeData& Data, TRegTapeDataSpl& Splitter,
                 TRegTape& Tape);
    // The rows of one tape: shared blocks, the tape row and one sample row
    // per recorded channel. False, writing nothing, when the period test
    // fails.
    bool InsertTape(const TRegViewTape& View, std::uint32_t InfoId, std::int64_t DeviceId, rtl::TStream& InfoStream,
                    std::uint32_t CfgId, rtl::TStream& CfgStream, std::uint32_t FileSize, const TChannelMap& Map,
                    const TRegTapeDataSpl& Splitter);

    // ---- Merges ----
    // Each only adds to the three counters and returns, when it completes,
    // the records it counted but could not store: for a report the cells
    // with a value whose totaliser the map has no row for, otherwise 0.

    int SyncEventLog(const TChannelMap& Map, const TRegEventLog& Log, std::int64_t DeviceId, int& Total, int& Added,
                     int& Updated);
    int SyncReport(const TChannelMap& Map, const TRegistratorReport& Report, std::int64_t DeviceId, int& Total,
                   int& Added, int& Updated);
    int SyncTags(const TChannelMap& Map, const TRegTags& Tags, std::int64_t DeviceId, int& Total, int& Added,
                 int& Updated);

    // ---- Shared blocks ----

    // The id under which Bytes are stored in "tapeinfo" (Config false) or
    // "tapecfg" (true), inserting them when no row holds them. Starts at
    // Id; an id that holds other bytes moves on to the next one, so two
    // blocks whose CRCs collide never share a row.
    std::int32_t StoreBlock(bool Config, std::uint32_t Id, const std::vector<std::uint8_t>& Bytes);

private:
    enum TProvider { pvSQLite, pvSQLServer, pvOther };
    TProvider Provider() const;
    // The id of the row the statement just inserted.
    std::int64_t NewId(Db::TQuery& Insert, TProvider Provider);
    // Executes an insert that needs its new id; SQL Server prepares first.
    std::int64_t ExecuteInsert(Db::TQuery& Insert, TProvider Provider);
    void WalkChannels(const TRegInfo& Info, TChannelMap* Map, std::int64_t DeviceId, bool OnlyMissing,
                      TProvider Provider);

    Db::TConnection* FConnection = nullptr;
    // The information blocks of the tapes stored through this writer.
    std::unique_ptr<TInfoBlockCache> FInfoBlocks;

    // The statements, in their order of construction.
    Db::TQuery FChannelInsert;
    Db::TQuery FDeviceLookup;
    Db::TQuery FDeviceInsert;
    Db::TQuery FDeviceChInfo;
    Db::TQuery FTapeLookup;
    Db::TQuery FTapeRange;
    Db::TQuery FTapeInsert;
    Db::TQuery FTapeDelete;
    Db::TQuery FInfoInsert;
    Db::TQuery FCfgInsert;
    Db::TQuery FDataInsert;
    Db::TQuery FEventRange;
    Db::TQuery FEventInsert;
    Db::TQuery FEventUpdate;
    Db::TQuery FChannelQuery;
    Db::TQuery FReportRange;
    Db::TQuery FReportInsert;
    Db::TQuery FReportUpdate;
    Db::TQuery FLabelRange;
    Db::TQuery FLabelInsert;
    Db::TQuery FLabelUpdate;
    // The stored bytes of a block, if its id is taken.
    Db::TQuery FInfoRead;
    Db::TQuery FCfgRead;
    // Data rows removed with their tape even where the cascade is off.
    Db::TQuery FTapeDataDelete;

    std::vector<Db::TQuery*> All();
};

}  // namespace RegSync
