/*
 * Downloads one recorder in stages: identify it, find or add its device row, then fetch the kinds
 * of data its entry asks for. Event log, report and tag records are read from the recorder without
 * the database lock and merged under it in one transaction per stage. The stages share FDeviceId,
 * FMap and FInfo, so the device row must be settled before any merge. A stage result other than 0
 * ends the run, while a failed merge is only counted and logged.
 */
#include "sync/Syncdevice.h"

#include "ModbusMaster/MBErrors.h"
#include "archive/Regsyncobj.h"
#include "records/Regtags.h"
#include "records/Regeventlog.h"
#include "records/Regreport.h"
#include "sync/Regsynchronizer.h"
#include "sync/Syncstrings.h"

namespace RegSynchronizer {

using namespace Registrator;

namespace {

constexpr std::uint32_t LockTimeout = 10000;
constexpr std::uint32_t TagsFirmware = 0x02013500;  // 2.1.53.0
constexpr const char* UnstoredText = "не сохранено значений: %d (в архиве нет канала для них)";

}  // namespace

bool HasTagArchive(const TRegConfigOp& Op) { return (Op.DeviceInfoRecord[9] & 0x20) != 0; }

TDeviceSync::TDeviceSync(TRegSyncHost& Host, TSyncDeviceItem& Device) : FHost(Host), FDevice(Device) {}

Registrator::TRegProgressEvent TDeviceSync::Progress() const {
    // The callback holds this object and must not outlive it. It ignores the progress figures and
    // only passes on the host's cancel request.
    return [this](std::int32_t, std::int32_t, bool& cancel) { FHost.CheckCancel(cancel); };
}

// The cast keeps the low 8 bits, which loses nothing for list entries loaded with addresses up to
// 247.
std::uint8_t TDeviceSync::Unit() const { return static_cast<std::uint8_t>(FDevice.Address); }

bool TDeviceSync::Terminated() const {
    bool cancel = false;
    FHost.CheckCancel(cancel);
    return cancel;
}

void TDeviceSync::Fail(int TextId, int Number, const std::string& Message, int Kind) {
    // Only writes the log. Callers add to Errors themselves, which the firmware check in Tags does
    // not do.
    FHost.LogDevFmt(&FDevice, TextId, Kind, static_cast<unsigned>(Number), Message);
}

int TDeviceSync::Run() {
    // The link belongs to the host and the time-out to the entry, so it is set anew for each
    // recorder.
    FHost.Link().SetReplyTimeout(FDevice.Timeout);
    // Has to come first: FindOrAddDevice keys the row on the brand and factory number held by the
    // host's Op, and Tags tests the firmware version there.
    if (const int r = Identify(); r != 0) return r;
    if (Terminated()) return -1;
    if (!FindOrAddDevice()) return -1;
    if (FDevice.Data && Tapes() == -1) return -1;
    if (FDevice.EventLog)
        if (const int r = EventLog(); r != 0) return r;
    if (Terminated()) return -1;
    if (FDevice.Report)
        if (const int r = Report(); r != 0) return r;
    if (Terminated()) return -1;
    if (FDevice.Tags)
        if (const int r = Tags(); r != 0) return r;
    return 0;
}

// ---- Identification ----

int TDeviceSync::Identify() {
    TRegConfigOp& op = FHost.Op();
    auto& link = FHost.Link();
    TRegSyncHost::SetStatusRes(&FDevice, sSyncIdentify);
    // Each handler picks two numbers, status for the status text and line for the log entry, and
    // the block after the try does the counting and reporting for them all.
    int status = 0, line = 0;
    std::string message;
    try {
        op.Identify(link, Unit());
        FHost.LogTextFmt(&FDevice, lkProgress, "\"%s\" %s", op.ProductCode, op.Revision);
        if (Terminated()) return -1;
        op.CheckVersion(link, Unit(), nullptr);
        return 0;
    } catch (const ModbusMaster::EMBCancelError&) {
        // Cancelling is no failure: nothing is counted or logged.
        return -1;
    } catch (const EMBUnsupportedDevice& e) {
        status = errIdentUnsupported, line = errIdentUnsupportedLine, message = e.Message();
    } catch (const ERegConfigOp& e) {
        status = errIdentConfig, line = errIdentConfigLine, message = e.Message();
    } catch (const ModbusMaster::EMBServerException& e) {
        status = errIdentException, line = errIdentExceptionLine, message = e.Message();
    } catch (const ModbusMaster::EMBError& e) {
        status = errIdentLink, line = errIdentLinkLine, message = e.Message();
    }
    // Reached only after one of the error handlers, since success and cancelling have both
    // returned. The result 2 asks for another try.
    FDevice.Errors.fetch_add(1);
    TRegSyncHost::SetStatusResFmt(&FDevice, sSyncPassError, status, message, FDevice.Passes.load());
    FHost.LogDevFmt(&FDevice, sSyncError, lkError, line, message);
    return 2;
}

// ---- Device row and channels ----

void TDeviceSync::LoadMap() {
    // A true result means failure. The run goes on after it with whatever FMap holds.
    // FindOrAddDevice and Merge both call this with the database lock held.
    if (FHost.Synchronizer.DB.LoadChannelMap(0, 7, FDeviceId, FMap)) {
        FDevice.Errors.fetch_add(1);
        Fail(sSyncDbError, errChannelMap, "", lkError);
    }
}

bool TDeviceSync::FindOrAddDevice() {
    TRegConfigOp& op = FHost.Op();
    auto& db = FHost.Synchronizer.DB;
    const auto brand = static_cast<std::uint8_t>(op.Brand);
    {
        RegSync::TRegSyncObjLock lock(FHost.Synchronizer.Lock(), LockTimeout);
        FFound = db.FindDevice(brand, op.FactoryNumber, FDeviceId);
        // For a known device FInfo stays empty and FChannelsComplete false. The recorder's
        // information is then read by EnsureInfo when a stage needs it, and the first merge adds
        // the missing channels.
        if (FFound) LoadMap();
    }
    if (FFound) return true;
    // Read with the lock released: no exchange may hold up the other hosts.
    if (!op.ReadDeviceInfo(FHost.Link(), Unit(), Progress(), &FInfo)) {
        FDevice.Errors.fetch_add(1);
        return false;
    }
    const std::string model = FInfo.GetModelName();
    RegSync::TRegSyncObjLock lock(FHost.Synchronizer.Lock(), LockTimeout);
    try {
        // Another host or program may have added it since the first look.
        FChannelsComplete = db.FindOrAddDevice(brand, op.FactoryNumber, model, FInfo, FMap, FDeviceId);
        FFound = true;
        return true;
    } catch (const rtl::Exception& e) {
        FDevice.Errors.fetch_add(1);
        Fail(sSyncDbError, errAddDevice, e.Message(), lkError);
        // Run has no handler for this, so the exception ends the download and reaches Run's
        // caller; without a device row no stage could store its records.
        throw;
    }
}

// ---- Event log, reports, tags ----

bool TDeviceSync::EnsureInfo() {
    // Once filled, FInfo is reused, so later stages cost no further exchange for it.
    return !FInfo.Empty || FHost.Op().ReadDeviceInfo(FHost.Link(), Unit(), Progress(), &FInfo);
}

// Step stores the records, fills in the three counts and returns how many values found no channel.
// A failure caught here does not reach the stage, which still returns 0 and lets the next one run;
// it shows only in Errors and the log.
void TDeviceSync::Merge(int SummaryId, int ErrorId, int Number,
                        const std::function<int(int& Total, int& Added, int& Updated)>& Step) {
    auto& db = FHost.Synchronizer.DB;
    RegSync::TRegSyncObjLock lock(FHost.Synchronizer.Lock(), LockTimeout);
    Db::TConnection* connection = db.Connection();
    // True for the first merge of a device row found in the database, once EnsureInfo has filled
    // FInfo. False when FindOrAddDevice has already reported the channels complete.
    const bool completing = !FChannelsComplete && !FInfo.Empty;
    try {
        int total = 0, added = 0, updated = 0;
        connection->StartTransaction();
        // Comes before Step, which looks its channels up in FMap, and in the same transaction, so
        // channels and records are kept or dropped together.
        if (completing) db.SyncChannels(FInfo, FMap, FDeviceId);
        const int unstored = Step(total, added, updated);
        connection->Commit();
        // Set only after the commit: when a merge fails, the flag stays false and the next merge
        // tries the channels again.
        FChannelsComplete = FChannelsComplete || completing;
        FHost.LogDevFmt(&FDevice, SummaryId, unstored > 0 ? lkSummaryErrors : lkSummary, static_cast<unsigned>(total),
                        static_cast<unsigned>(added), static_cast<unsigned>(updated));
        // Values the archive has no channel for are lost to it: the run must
        // not end as if all were stored.
        if (unstored > 0) {
            // The values that did find a channel are already committed and stay.
            FDevice.Errors.fetch_add(1);
            Fail(ErrorId, Number, rtl::Format(UnstoredText, unstored), lkError);
        }
    } catch (const rtl::Exception& e) {
        FDevice.Errors.fetch_add(1);
        Fail(ErrorId, Number, e.Message(), lkError);
        // The exception may come from StartTransaction itself or from a step after the commit,
        // when there is nothing to roll back.
        if (connection->InTransaction()) connection->Rollback();
        // The channels it added are gone again.
        if (completing) LoadMap();
    }
}

// The event log and report stages: read the whole record set, then merge.
template <class TRecords, class ERecords, class TRead, class TSync>
int TDeviceSync::ReadAndMerge(const TStageNumbers& N, TRead Read, TSync Sync) {
    // Read and Sync are member pointers of the recorder operations and the database, and ERecords
    // is what the record type throws. A read that returns false gives 2 and ends the run for
    // another try. A configuration or record error is counted and logged but gives 0, so the later
    // stages still run.
    try {
        TRecords records;
        TRegSyncHost::SetStatusRes(&FDevice, N.Status);
        if (!EnsureInfo()) {
            FDevice.Errors.fetch_add(1);
            Fail(N.Error, N.Info, "", lkError);
            return -1;
        }
        // The whole record set is read before Merge takes the database lock, so a slow recorder
        // does not hold up other hosts.
        if (!(FHost.Op().*Read)(FHost.Link(), Unit(), Progress(), records, &FInfo)) {
            FDevice.Errors.fetch_add(1);
            return 2;
        }
        Merge(N.Summary, N.Error, N.Merge, [&](int& t, int& a, int& u) {
            return (FHost.Synchronizer.DB.*Sync)(FMap, records, FDeviceId, t, a, u);
        });
    } catch (const ModbusMaster::EMBCancelError&) {
        return -1;
    } catch (const ERegConfigOp& e) {
        FDevice.Errors.fetch_add(1);
        Fail(N.Error, N.Config, e.Message(), lkError);
    } catch (const ERecords& e) {
        FDevice.Errors.fetch_add(1);
        Fail(N.Error, N.Records, e.Message(), lkError);
    }
    return 0;
}

int TDeviceSync::EventLog() {
    // The values follow the field order of TStageNumbers. All seven are plain ints, so a swapped
    // pair would compile and log the wrong text or number.
    static constexpr TStageNumbers numbers{sSyncEventLog, sSyncEventLogSummary, sSyncEventLogError, errEventInfo,
                                           errEventMerge, errEventConfig, errEventRecords};
    return ReadAndMerge<TRegEventLog, EREventLogException>(numbers, &TRegConfigOp::ReadEventLog,
                                                            &RegSync::TRegSyncDB::SyncEventLog);
}

int TDeviceSync::Report() {
    static constexpr TStageNumbers numbers{sSyncReport, sSyncReportSummary, sSyncReportError, errReportInfo,
                                           errReportMerge, errReportConfig, errReportRecords};
    return ReadAndMerge<TRegistratorReport, ERegReportException>(numbers, &TRegConfigOp::ReadReports,
                                                                  &RegSync::TRegSyncDB::SyncReport);
}

int TDeviceSync::Tags() {
    const std::uint32_t version = FHost.Op().FirmwareVersion;
    if (version < TagsFirmware) {
        Fail(sSyncTagsError, errTagsVersion,
             rtl::Format("неподдерживаемая версия ПО (%u.%u.%u.%u)", version >> 24, (version >> 16) & 0xFF,
                         (version >> 8) & 0xFF, version & 0xFF),
             lkSummaryErrors);
        return 0;
    }
    if (!EnsureInfo()) {
        FDevice.Errors.fetch_add(1);
        Fail(sSyncTagsError, errTagsInfo, "", lkError);
        return -1;
    }
    // A recorder without a tag archive has nothing to fetch, which counts as done.
    if (!HasTagArchive(FHost.Op())) return 0;
    // A cancelled exchange leaves the call here, unlike the other stages.
    try {
        TRegTags tags;
        TRegSyncHost::SetStatusRes(&FDevice, sSyncTags);
        if (!FHost.Op().ReadTags(FHost.Link(), Unit(), Progress(), tags, &FInfo)) {
            FDevice.Errors.fetch_add(1);
            return 2;
        }
        Merge(sSyncTagsSummary, sSyncTagsError, errTagsMerge, [&](int& t, int& a, int& u) {
            return FHost.Synchronizer.DB.SyncTags(FMap, tags, FDeviceId, t, a, u);
        });
    } catch (const ERegConfigOp& e) {
        // As in ReadAndMerge, these errors are counted and logged, and the stage still ends with
        // 0.
        FDevice.Errors.fetch_add(1);
        Fail(sSyncTagsError, errTagsConfig, e.Message(), lkError);
    } catch (const ETagsException& e) {
        FDevice.Errors.fetch_add(1);
        Fail(sSyncTagsError, errTagsRecords, e.Message(), lkError);
    }
    return 0;
}

}  // namespace RegSynchronizer
