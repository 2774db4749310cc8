// The recorder's archives over function 0x67: the tape directory, tape
// sizes, the tape-data message of the firmware, the event log and the
// totaliser reports.

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "model/Registratorinfo.h"
#include "operations/Regconfigop.h"
#include "operations/Regconfigop_shared.h"
#include "platform/Format.h"
#include "platform/Sync.h"
#include "records/Regeventlog.h"
#include "records/Regreport.h"

using ModbusMaster::CBaseModbus;

namespace Registrator {

using namespace opshared;

namespace {

// Reads the recorder's archives one transaction at a time, with a progress step after the
// transactions that also lets the caller stop the read. The public readers zero the progress
// counters, turn away firmware they cannot serve, and return false on a stop or throw on failure,
// so the output is complete only when they return true. The directory and the event log are
// gathered in passes: a pass that breaks off is discarded and started again from its header
// request, up to four times. The size and report reads are not repeated. Data areas are fetched by
// offset, with the bytes collected so far giving the next offset.
constexpr int DirectoryPasses = 4;
constexpr int EventLogPasses = 4;
// "RLEU" and the 48 bytes of the legacy header.
constexpr std::size_t EventLogHeaderV15Reply = 52;
// The last batch takes the remainder: 23 records are asked for as 10, 10 and 3.
constexpr std::uint32_t V1BatchSize = 10;
// The buffer is reserved up to this size; a larger record area grows
// with the replies, so a header cannot make it claim memory by itself.
constexpr std::uint32_t EventLogReserveBytes = 1u << 20;

// One completed transaction as a progress step: the callee sees the
// position before the step. True when the callee asked to stop.
class TStepper {
public:
    // The position is held by reference, so the count continues in the operation's own
    // ProgressPosition. The maximum is copied, so the callee keeps seeing the value it had when
    // the stepper was built, which is zero for the reads here.
    TStepper(const TRegProgressEvent& progress, std::int32_t& position, std::int32_t maximum)
        : FProgress(progress), FPosition(position), FMaximum(maximum) {}
    bool operator()() {
        // Without a callee the position stays where it is and the read cannot be stopped.
        if (!FProgress) return false;
        bool cancel = false;
        FProgress(FPosition++, FMaximum, cancel);
        return cancel;
    }

private:
    // Refers to the caller's event, so a stepper must not outlive the call that received it.
    const TRegProgressEvent& FProgress;
    std::int32_t& FPosition;
    std::int32_t FMaximum;
};

// Hashes the key ReadTapeListV2 builds from a tape number and its size.
struct TTapeKeyHash {
    std::size_t operator()(std::uint64_t key) const noexcept { return std::hash<std::uint64_t>{}(key); }
};

// The length of the report data follows from the firmware version alone; ReadReports fetches until
// it has this many bytes. A wrong figure here would cut the data short or ask for bytes past its
// end.
std::uint32_t ReportDataSize(std::uint32_t v) {
    if (v >= V(1, 9, 0) && v <= V(1, 10, 20, 255)) return 4428;
    if ((v >= V(2, 1, 25) && v <= V(2, 1, 89, 255)) || IsFirmwareLine22(v)) return 8508;
    return 16668;
}

}  // namespace

// Picks the message by firmware: 1.8.0 gets the first form with 3, 2.1.53 the same form with 7,
// and later versions the other class. The line-22 test stands beside the range check so that those
// versions keep the older form even when they number above 2.1.53.255.
std::unique_ptr<ModbusMaster::TModbusReadTapeDataCommand2x> CreateTapeDataCommand(const TRegConfigOp& op) {
    const std::uint32_t v = op.FirmwareVersion;
    if (v < V(1, 9, 0)) return std::make_unique<ModbusMaster::TModbusReadTapeDataCommand2>(3);
    if (v <= V(2, 1, 53, 255) || IsFirmwareLine22(v))
        return std::make_unique<ModbusMaster::TModbusReadTapeDataCommand2>(7);
    return std::make_unique<ModbusMaster::TModbusReadTapeDataCommand3>();
}

// From 1.9.0 on the directory is walked until an empty reply; before that it is checked against a
// count the device gives. The two paths also fill different fields of TTapeRec.
bool TRegConfigOp::ReadTapeList(CBaseModbus& transport, std::uint8_t unit, const TRegProgressEvent& progress,
                                TTapeList& list) {
    ProgressPosition = 0;
    ProgressMaximum = 0;
    if (FirmwareVersion < V(1, 9, 0)) return ReadTapeListV1(transport, unit, progress, list);
    return ReadTapeListV2(transport, unit, progress, list);
}

// Gets the record count first, then batches, and accepts a pass only if the list reaches that
// count. Server exceptions and refused batches cost a pass; other transport errors leave the
// method at once.
bool TRegConfigOp::ReadTapeListV1(CBaseModbus& transport, std::uint8_t unit, const TRegProgressEvent& progress,
                                  TTapeList& list) {
    if (FirmwareVersion < V(1, 5, 0))
        throw EMBUnsupportedOldVersion(transport.GetDescription(unit), V(1, 5, 0), FirmwareVersion);
    TStepper step(progress, ProgressPosition, ProgressMaximum);
    auto pause = [this](std::uint32_t ms) { Wait ? Wait(ms) : rtl::Sleep(ms); };

    for (int pass = 0; pass < DirectoryPasses; ++pass) {
        list.clear();
        TModbusReadArchiveDeviceInfoCommand info;
        MBTransact(transport, unit, info);
        if (step()) return false;
        // The count occupies bytes 12 to 15, so a shorter reply has none to read and the directory
        // is taken as empty.
        if (info.InfoLength() < 16) return true;
        const std::uint32_t total = GetLE32(info.InfoData() + 12);

        std::uint32_t first = 0;
        while (first < total) {
            const std::uint32_t n = std::min(total - first, V1BatchSize);
            // Indexes travel in 16 bits; a count beyond them cannot be read.
            if (first + n > 0xFFFF) throw EMBInternalError(transport.GetDescription(unit), "rtl 1");
            ModbusMaster::TModbusReadArchiveInfoCommand_v1 command(static_cast<std::uint16_t>(first),
                                                                   static_cast<std::uint16_t>(n));
            try {
                MBTransact(transport, unit, command);
            } catch (const ModbusMaster::EMBServerException&) {
                // Leaves the batch loop only. The list is then shorter than the count, which makes
                // the check after the loop start another pass.
                break;
            }
            if (step()) return false;
            // Checked before any record of the batch is used: the loop below reads n records, so a
            // reply with fewer must not reach it.
            if (command.Status() != 0 || command.RecordCount() != n) break;
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint8_t* e = command.RecordData() + i * ModbusMaster::TModbusReadArchiveInfoCommand_v1::RecordSize;
                TTapeRec rec;
                rec.Tape = GetLE32(e);
                rec.gmc = GetLE32(e + 4);
                // Start and Stop are copied as raw memory from bytes 8 and 16, with no byte-order
                // conversion, unlike the two numbers before them.
                std::memcpy(&rec.Start, e + 8, sizeof rec.Start);
                std::memcpy(&rec.Stop, e + 16, sizeof rec.Stop);
                list.push_back(std::move(rec));
            }
            first += n;
        }
        // Finished and broken passes both arrive here, and only the size tells them apart. A count
        // of zero passes as a valid empty directory.
        if (list.size() == total) return true;
        pause(1000);
    }
    throw EMBInternalError(transport.GetDescription(unit), "rtl 1");
}

// No count is known beforehand, so the walk goes on until the device returns zero records.
// Repeated records are dropped and the finished list is turned round.
bool TRegConfigOp::ReadTapeListV2(CBaseModbus& transport, std::uint8_t unit, const TRegProgressEvent& progress,
                                  TTapeList& list) {
    TStepper step(progress, ProgressPosition, ProgressMaximum);
    auto pause = [this](std::uint32_t ms) { Wait ? Wait(ms) : rtl::Sleep(ms); };
    const std::string description = transport.GetDescription(unit);

    // The budget is spent only by failures and is shared by exceptions and refused statuses; the
    // fourth failure throws, whichever kind it is.
    for (int passesLeft = DirectoryPasses;;) {
        list.clear();
        // Lives for one pass, like the cleared list. If it survived a restart, the records of the
        // broken pass would be taken for duplicates and left out.
        std::unordered_set<std::uint64_t, TTapeKeyHash> seen;
        TModbusReadArchiveDeviceInfoCommand info;
        MBTransact(transport, unit, info);
        if (step()) return false;

        bool restart = false;
        for (std::uint32_t index = 0;;) {
            ModbusMaster::TModbusReadArchiveInfoCommand_v2 command(static_cast<std::uint16_t>(index));
            try {
                MBTransact(transport, unit, command);
            } catch (const ModbusMaster::EMBServerException& e) {
                // The last failure throws without pausing and carries the device's exception code
                // in its text.
                if (--passesLeft == 0)
                    throw EMBInternalError(description,
                                           rtl::Format("rtl 2 {se=%u}", static_cast<unsigned>(e.ExceptionCode())));
                pause(100);
                restart = true;
                break;
            }
            if (step()) return false;
            if (command.Status() != 0) {
                if (--passesLeft == 0)
                    throw EMBInternalError(description,
                                           rtl::Format("rtl 3 {ec=%u}", static_cast<unsigned>(command.Status())));
                pause(1000);
                restart = true;
                break;
            }
            const std::uint32_t n = command.RecordCount();
            if (n == 0) break;
            // A directory that runs past what a 16-bit index can address
            // would wrap to its start and never end.
            if (index + n > MaxTapeDirectory - 1) throw EMBInternalError(description, "rtl 4");
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint8_t* e = command.RecordData() + i * ModbusMaster::TModbusReadArchiveInfoCommand_v2::RecordSize;
                TTapeRec rec;
                rec.Tape = GetLE32(e);
                rec.Size = GetLE32(e + 4);
                // Tape number in the high half, size in the low: tape 5 of size 7 gives
                // 0x0000000500000007. A record is dropped only if both match; the same tape with
                // another size stays.
                if (seen.insert(std::uint64_t{rec.Tape} << 32 | rec.Size).second) list.push_back(std::move(rec));
            }
            // Advances by the records received, dropped duplicates included, because the index
            // counts the device's records and not the list's.
            index += n;
        }
        if (restart) continue;
        // The record read last comes first in the result.
        std::reverse(list.begin(), list.end());
        return true;
    }
}

// Serves 1.5.0 up to, but not including, 2.0.0 with a single request. The caller's size is written
// only on success; a stop or a refusal leaves it as it was.
bool TRegConfigOp::ReadTapeSize(CBaseModbus& transport, std::uint8_t unit, const TRegProgressEvent& progress,
                                std::uint32_t& size, std::uint32_t tape) {
    ProgressPosition = 0;
    ProgressMaximum = 0;
    const std::string description = transport.GetDescription(unit);
    if (FirmwareVersion < V(1, 5, 0)) throw EMBUnsupportedOldVersion(description, V(1, 5, 0), FirmwareVersion);
    if (FirmwareVersion >= V(2, 0, 0)) throw EMBUnsupportedVersion(description, FirmwareVersion);
    TStepper step(progress, ProgressPosition, ProgressMaximum);

    ModbusMaster::TModbusReadTapeSizeCommand command(tape);
    MBTransact(transport, unit, command);
    if (step()) return false;
    if (command.Status() != 0)
        throw EMBInternalError(description, rtl::Format("rtfs {%u}", static_cast<unsigned>(command.Status())));
    size = command.TapeSize();
    return true;
}

// Each pass reads the header, then the record area in chunks, and hands the records to the log
// only once the whole area is there. On a stop or an exception the log may already hold a version,
// info and header without records.
bool TRegConfigOp::ReadEventLog(CBaseModbus& transport, std::uint8_t unit, const TRegProgressEvent& progress,
                                TRegEventLog& log, const TRegInfo* info) {
    ProgressPosition = 0;
    ProgressMaximum = 0;
    const std::string description = transport.GetDescription(unit);
    const std::uint32_t v = FirmwareVersion;
    if (v < V(1, 6, 0)) throw EMBUnsupportedOldVersion(description, V(1, 6, 0), v);
    if (v > V(1, 10, 20, 255) && v < V(2, 0, 0)) throw EMBUnsupportedNewVersion(description, V(1, 10, 20, 255), v);
    TStepper step(progress, ProgressPosition, ProgressMaximum);
    auto pause = [this](std::uint32_t ms) { Wait ? Wait(ms) : rtl::Sleep(ms); };

    log.Clear();
    log.SetVersion(v);
    if (info) {
        // Device information is required from 1.9.0 on; older firmware may go without it.
        if (v >= V(1, 9, 0) && info->Empty) throw EMBInternalError(description, "rel 3");
        log.SetInfo(info);
    } else if (v >= V(1, 9, 0)) {
        TRegInfo own;
        CheckVersion(transport, unit, &own);
        log.SetInfo(&own);
    }

    std::vector<std::uint8_t> buffer;
    for (int pass = 0; pass < EventLogPasses; ++pass) {
        TMBRegReadEventInfoCommand header;
        MBTransact(transport, unit, header);
        if (step()) return false;
        // A header of another length is a broken reply, not another firmware.
        if (header.InfoLength() != sizeof(TEventLogHeader_v2) && header.InfoLength() != EventLogHeaderV15Reply)
            throw ModbusMaster::EMBCommError(description, ModbusMaster::sMBIncorrectReply,
                                             ModbusMaster::ReceivedText(header.InfoLength()));
        log.SetHeaderFromDevice(header.InfoData(), header.InfoLength());
        // Read after the header is set, and again in each pass, so the bytes are measured against
        // the header of the same pass.
        const std::uint32_t size = log.BufferSize;

        buffer.clear();
        buffer.reserve(std::min(size, EventLogReserveBytes));
        std::uint32_t marker = 0;
        while (buffer.size() < size) {
            ModbusMaster::TMBRegReadEventDataCommand command(static_cast<std::uint32_t>(buffer.size()));
            try {
                MBTransact(transport, unit, command);
            } catch (const ModbusMaster::EMBServerException&) {
                break;
            }
            if (step()) return false;
            // An empty reply would leave the offset unchanged and the same request would repeat
            // without end.
            if (command.Bytes().empty()) throw EMBInternalError(description, "rel 1");
            if (log.Version < V(1, 9, 0)) {
                if (buffer.empty()) {
                    // Before 1.9.0 the first chunk's index is the reference for the pass. A later
                    // chunk with another index does not belong with those already collected, so
                    // the pass is given up and restarted after a second.
                    marker = command.ReturnedIndex();
                } else if (command.ReturnedIndex() != marker) {
                    pause(1000);
                    break;
                }
            }
            buffer.insert(buffer.end(), command.Bytes().begin(), command.Bytes().end());
        }
        // The final chunk may run past the size, hence not an equality test. The loop's breaks
        // happen only while bytes are lacking, so a broken pass fails here.
        if (buffer.size() >= size) {
            log.SetRecordsFromDevice(buffer.data(), buffer.size());
            return true;
        }
    }
    throw EMBInternalError(description, "rel 2");
}

// The order matters: the header supplies the number of totalisers, their configuration records
// follow, then the data, and the tables are built last. A failed transaction ends the read, with
// no second pass.
bool TRegConfigOp::ReadReports(CBaseModbus& transport, std::uint8_t unit, const TRegProgressEvent& progress,
                               TRegistratorReport& report, const TRegInfo* info) {
    ProgressPosition = 0;
    ProgressMaximum = 0;
    const std::string description = transport.GetDescription(unit);
    const std::uint32_t v = FirmwareVersion;
    if (v < V(1, 9, 0)) throw EMBUnsupportedOldVersion(description, V(1, 9, 0), v);
    if (v > V(1, 10, 20, 255) && v < V(2, 0, 0)) throw EMBUnsupportedNewVersion(description, V(1, 10, 20, 255), v);
    if (v >= V(2, 0, 0) && v <= V(2, 1, 24, 255)) throw EMBUnsupportedVersion(description, v);
    TStepper step(progress, ProgressPosition, ProgressMaximum);

    report.Clear();
    report.SetVersion(v);
    if (info) {
        if (info->Empty) throw EMBInternalError(description, "rr 3");
        report.SetInfo(*info);
    } else {
        CheckVersion(transport, unit, &report.Config.Info);
    }

    TMBRegReadReportInfoCommand header;
    MBTransact(transport, unit, header);
    if (step()) return false;
    report.SetHeader(header.InfoData(), static_cast<int>(header.InfoLength()));
    const std::uint32_t totalisers = report.GetTTLCount();
    // With no totalisers the report keeps its header only; no data is fetched and no tables are
    // built.
    if (totalisers == 0) return true;

    for (std::uint32_t k = 0; k < totalisers; ++k) {
        TMBRegReadTTLConfigCommand command(k, 1);
        MBTransact(transport, unit, command);
        if (step()) return false;
        const auto& records = command.Records();
        for (std::size_t i = 0; i < records.size(); ++i)
            report.SetTTLRecord(static_cast<int>(k + i), records[i].data(), static_cast<int>(records[i].size()));
    }

    const std::uint32_t size = ReportDataSize(v);
    std::vector<std::uint8_t> buffer;
    buffer.reserve(size);
    while (buffer.size() < size) {
        ModbusMaster::TMBRegReadReportDataCommand command(static_cast<std::uint32_t>(buffer.size()));
        MBTransact(transport, unit, command);
        if (step()) return false;
        if (command.Status() != 0)
            throw EMBInternalError(description, rtl::Format("rr 1 {se=%u}", static_cast<unsigned>(command.Status())));
        // As in the event log, a chunk without bytes would keep the loop at the same offset.
        if (command.Bytes().empty()) throw EMBInternalError(description, "rr 2");
        buffer.insert(buffer.end(), command.Bytes().begin(), command.Bytes().end());
    }
    report.SetReportData(buffer.data(), static_cast<int>(buffer.size()));
    report.BuildTables();
    return true;
}

}  // namespace Registrator
