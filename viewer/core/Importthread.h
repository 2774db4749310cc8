#pragma once
// The archive copy: a worker that copies the chosen devices (their tapes
// with information and configuration blocks and channel data, events,
// totaliser records and labels), then the labels without device, then the
// chosen views from another archive database into the open one. Each step
// is one transaction on the target; the source is only read.
//
// The worker never touches the window: it copies what the snapshot given
// to Start lists, in its order. Source and target each have their own
// connection, owned by the caller and used only by this thread during a
// run; the target is not the window's but one made like it
// (CopyConnectionSettings), so the window's timer never shares it.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/Database.h"
#include "archive/Tapechannelmap.h"
#include "base/Workthreadunit.h"

namespace Viewer {

// One source device as the devices list shows it.
struct TImportDevice {
    std::int64_t Id = 0;
    std::int32_t Vendor = 0;
    std::int64_t Serial = 0;
    std::string Model;
};

// The view's own columns, in this order, as they are copied.
inline constexpr std::array<const char*, 7> ImportViewColumns = {
    "name", "trenddirection", "timedirection", "trendmode", "tagfmt", "anaxisfmt", "dnaxisfmt"};

// One source view with its seven columns (NULLs kept).
struct TImportView {
    std::int64_t Id = 0;
    std::string Name;
    std::array<Db::TParam, 7> Columns{Db::TParam("name"),      Db::TParam("trenddirection"), Db::TParam("timedirection"),
                                      Db::TParam("trendmode"), Db::TParam("tagfmt"),         Db::TParam("anaxisfmt"),
                                      Db::TParam("dnaxisfmt")};
};

// A view of the source from its id and its columns in the order of
// ImportViewColumns (column(0) is the name).
TImportView MakeImportView(std::int64_t id, const std::function<Db::TValue(std::size_t)>& column);

// What a run copies, taken on the main thread before it starts.
struct TImportSnapshot {
    std::vector<TImportDevice> Devices;
    std::vector<TImportView> Views;
};

// Every device and view of an archive, in id order: the snapshot when the
// user ticked none.
TImportSnapshot ReadImportSnapshot(Db::TConnection& source);

// What the last run did beyond copying; read it in OnDone.
struct TImportSummary {
    int DevicesAdded = 0;
    int ChannelsAdded = 0;
    int TapesCopied = 0;
    // Rows written, new or brought up to date.
    int EventsCopied = 0;
    int RecordsCopied = 0;
    int LabelsCopied = 0;
    int ViewsCopied = 0;
    // "<tape id> регистратора №<serial>" of each tape left out for a block
    // that neither archive has.
    std::vector<std::string> TapesWithoutBlocks;
    int RecordFailures = 0;
    int CommonLabelFailures = 0;
    std::vector<std::string> ViewsSkipped;
};

// Where a run looks at its cancel flag.
enum class TImportPoint { Tape, Event, Record, Label, CommonLabel, ViewChannel, ViewDevice };

class TImportThread : public TWorkThread {
public:
    TImportThread();
    ~TImportThread() override;

    // Main thread, while idle: binds every statement to its connection.
    void SetConnections(Db::TConnection* source, Db::TConnection* target);
    // Main thread: starts one run over the snapshot; false while a run is
    // going on.
    bool Start(bool copyTapes, bool copyEventLog, bool copyLabels, bool copyRecords, TImportSnapshot snapshot);

    // Valid between runs.
    const TImportSummary& Summary() const noexcept { return FSummary; }
    // Entries of the run's maps; empty between runs.
    std::size_t MappedDevices() const noexcept { return FDeviceMap.size(); }
    std::size_t InsertedBlocks() const noexcept { return FInfoIds.size() + FCfgIds.size(); }

    // The statements' texts as the connection's provider gets them, by
    // name; for the statement tests.
    std::map<std::string, std::string> StatementTexts(const Db::TConnection& connection) const;

protected:
    void DoWork() override;
    void DoTerminate() override;
    // Worker thread: polled before each row of the kind; true ends the
    // copy of that device or view as a cancel.
    virtual bool Cancelled(TImportPoint point);

private:
    struct TStatements;
    struct TEventRow;

    void ImportDevices();
    void ImportViews();
    bool CopyDevice(const TImportDevice& device);
    void FlushEvents(std::vector<TEventRow>& rows, const RegSync::TChannelMap& map);
    bool CopyCommonLabels();
    bool CopyView(const TImportView& view, std::set<std::string>& targetNames);
    // The target device of a source device, made or completed on first use
    // in a run.
    RegSync::TChannelMap& MapDevice(std::int32_t vendor, std::int64_t serial, const std::string& model,
                                    std::int64_t sourceId);
    void AddMissingChannels(std::int64_t sourceId, RegSync::TChannelMap& map);
    bool CopyTapes(const TImportDevice& device, const RegSync::TChannelMap& map);
    void CopyTape(const std::vector<Db::TField>& tape, const RegSync::TChannelMap& map);
    // The block's bytes when this run must insert it; false when neither
    // archive has it.
    bool NeedBlock(bool info, const Db::TField& id, bool& insert, Db::TBytes& bytes);
    bool CopyEvents(std::int64_t sourceId, const RegSync::TChannelMap& map);
    bool CopyRecords(std::int64_t sourceId, const RegSync::TChannelMap& map);
    bool CopyLabels(std::int64_t sourceId, const RegSync::TChannelMap& map);
    // `completed`: the run ended without an error.
    void Report(bool completed);
    bool IsSQLServer() const;
    std::int64_t ExecuteInsert(Db::TQuery& insert);

    Db::TConnection* FSource = nullptr;
    Db::TConnection* FTarget = nullptr;
    bool FCopyTapes = false;
    bool FCopyEventLog = false;
    bool FCopyLabels = false;
    bool FCopyRecords = false;
    TImportSnapshot FSnapshot;
    TImportSummary FSummary;
    std::map<std::int64_t, RegSync::TChannelMap> FDeviceMap;
    std::set<std::int64_t> FInfoIds;
    std::set<std::int64_t> FCfgIds;
    std::unique_ptr<TStatements> Q;
};

}  // namespace Viewer
