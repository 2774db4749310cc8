// The download of one recorder: identification, the target's device folder
// or device row, the tapes piece by piece, then the event log, the reports
// and the tags.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ModbusMaster/MBCommand.h"
#include "ModbusMaster/MBErrors.h"
#include "ModbusMaster/ModbusMaster.h"
#include "archive/Regsyncdb.h"
#include "archive/Regsyncobj.h"
#include "records/Regtags.h"
#include "archive/Tapechannelmap.h"
#include "archive/Tapedataspl.h"
#include "base/Crc16.h"
#include "base/Regexceptions.h"
#include "base/Registratortime.h"
#include "base/Vystream.h"
#include "loader/Consoleoutput.h"
#include "loader/Csvwriters.h"
#include "loader/Loaderjob.h"
#include "loader/Nativefolder.h"
#include "loader/Porlynet.h"
#include "operations/Tapefile.h"
#include "model/Registratorinfo.h"
#include "operations/Regconfigop.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"
#include "platform/Sync.h"
#include "records/Regeventlog.h"
#include "records/Regreport.h"
#include "records/Regtape.h"

using namespace Registrator;
using ModbusMaster::CBaseModbus;

namespace {

// Downloads one recorder's archive into a native folder, a CSV folder or a database.
// DownloadArchive identifies the device, prepares its folder or database row, then runs the tape
// stage and the three record stages, all sharing one TDownload. Tapes are fetched piece by piece
// with several attempts each, and a tape or stage that fails is marked in TDownload while the run
// goes on. Only a nonzero return from a stage ends the run early. The marks decide the final exit
// code and the summary line.
constexpr std::uint32_t LockTimeout = 10000;
// 256 KiB, so that the many small pieces of a tape reach the disk in larger writes.
constexpr std::uint32_t NativeBufferSize = 262144;

// State of one run, filled in order: Op by the identification, then DeviceFolder for a folder
// target or DeviceId and Channels for the database. The stages rely on that order. Job and
// Transport are references and must outlive it.
struct TDownload {
    TRegSync& Job;
    CBaseModbus& Transport;
    // Only the low eight bits of job.address are kept.
    std::uint8_t Unit;
    TRegConfigOp Op;
    TRegInfo Info;
    rtl::TDateTime WindowEnd = 0;
    std::string DeviceFolder;  // with the closing delimiter
    // Stays -1 unless the target is the database, where PrepareDeviceRow sets it before any stage
    // uses it.
    std::int64_t DeviceId = -1;
    RegSync::TChannelMap Channels;
    // The map holds every channel of Info: a device row that a folder import
    // of tapes made lacks the channels the records name.
    bool ChannelsComplete = false;
    // Set only when standard output is a terminal, so that redirected output is free of progress
    // updates.
    bool ShowProgress = false;
    // Work that failed although the run went on.
    bool TapesFailed = false;
    // A bit mask: each stage ORs in its own kind, and DownloadFailureSummary tests the bits one by
    // one.
    std::uint8_t StagesFailed = 0;  // the record kinds (rkEvent, ...) not stored
    // The first nonzero code of an append that did not end the run; it becomes the exit code when
    // no tape failed to download.
    int CsvFailure = 0;

    TDownload(TRegSync& job, CBaseModbus& transport)
        : Job(job), Transport(transport), Unit(static_cast<std::uint8_t>(job.address)) {}
};

// To be called right after the failing operation, because a later system call may replace the
// error.
std::string SystemErrorText() { return rtl::LastErrorMessage(); }

// Chooses between two tape formats. From this firmware on the header is read from the tape's own
// first bytes; below it a header is built in front of the data, the times come from the directory
// entry and a CRC is kept over the data. Op.FirmwareVersion must be known before the call.
bool IsV19(const TDownload& d) { return d.Op.FirmwareVersion >= TapeDirectorySizeFirmware; }

// ---- The device row ----

int PrepareDeviceRow(TDownload& d) {
    auto& db = *d.Job.db;
    bool found = false;
    {
        // The lock covers only the lookup. It is released before the device information is read,
        // so the slow exchange with the recorder does not hold up other users of the database.
        RegSync::TRegSyncObjLock lock(*d.Job.lock, LockTimeout);
        found = db.FindDevice(static_cast<std::uint8_t>(d.Op.Brand), d.Op.FactoryNumber, d.DeviceId);
        // ChannelsComplete stays false on this path: the stored channels may lack some that the
        // recorder has, and the first record stage that commits adds them.
        if (found) db.LoadChannelMap(0, 7, d.DeviceId, d.Channels);
    }
    if (found) return 0;
    std::string model;
    try {
        // Read only for a device the database does not know, since its new row needs the model
        // name and the channels.
        if (!d.Op.ReadDeviceInfo(d.Transport, d.Unit, {}, &d.Info)) return 1;
        std::vector<std::uint8_t> bytes;
        d.Info.SaveToBuffer(TRegVersionPair{d.Info.FirmwareVersion, d.Info.MeasuringFirmwareVersion}, bytes);
        model = d.Info.GetModelName();
    } catch (const EMervaneException& e) {
        ConFWPrintf(stderr, "ERROR: EMervaneException [%s]\n", e.Message().c_str());
        return 34;
    }
    try {
        RegSync::TRegSyncObjLock lock(*d.Job.lock, LockTimeout);
        // Another program may have added it since the first look. Made from
        // Info itself, the map needs no walk by the record stages.
        d.ChannelsComplete = db.FindOrAddDevice(static_cast<std::uint8_t>(d.Op.Brand), d.Op.FactoryNumber, model,
                                                d.Info, d.Channels, d.DeviceId);
    } catch (const rtl::Exception& e) {
        ConFWPrintf(stderr, "ERROR: [%s]\n", e.Message().c_str());
        return 33;
    }
    return 0;
}

// ---- Tapes ----

struct TDbWork {
    // View, Data and Splitter are made once per tape stage and used again for each tape.
    TRegViewTape View;
    TRegTapeData Data;
    // Null unless the target is the database; only that branch of TapeAttempt dereferences it.
    std::unique_ptr<RegSync::TRegTapeDataSpl> Splitter;
};

// Whether a stored legacy tape file is the recorder's current copy: its
// header names the same gmc and it holds the whole tape.
bool LegacyFileCurrent(const std::string& fileName, std::uint32_t gmc, std::uint64_t expectedSize) {
    // The size is compared first, which settles most changed tapes without opening the file. The
    // caller expects the built header, the tape data and two more bytes: a header of 100 and data
    // of 5000 give 5102.
    if (static_cast<std::uint64_t>(rtl::FileSize(fileName)) != expectedSize) return false;
    std::FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f) return false;
    std::uint8_t head[24];
    const bool read = std::fread(head, 1, sizeof head, f) == sizeof head;
    std::fclose(f);
    if (!read) return false;
    // Little-endian: the bytes 78 56 34 12 give 0x12345678. The last byte is widened to unsigned
    // before the shift, because a value of 0x80 or more would otherwise reach the sign bit of an
    // int.
    const std::uint32_t stored = head[20] | head[21] << 8 | head[22] << 16 | static_cast<std::uint32_t>(head[23]) << 24;
    return stored == gmc;
}

// Unreadable: the tape cannot be placed in time (its header or its stamps
// are refused), so it can be neither stored nor told to lie outside the
// window; asking again would give the same bytes.
enum class TTapeEnd { Done, Failed, Unreadable, Outside, Fatal };

// One piece of the tape asked for; a refusal or a lost link is told by its
// number and gives false after a short pause.
bool RequestPiece(TDownload& d, ModbusMaster::TModbusReadTapeDataCommand2x& message, unsigned refused,
                  unsigned lost) {
    // True means only that a reply came; the caller still has to check message.Status().
    // Exceptions other than these two pass on to the handlers of DownloadTape.
    try {
        MBTransact(d.Transport, d.Unit, message);
        return true;
    } catch (const ModbusMaster::EMBServerException& e) {
        ConFWPrintf(stderr, "ERROR {%u} %s ", refused, e.Message().c_str());
    } catch (const ModbusMaster::EMBError& e) {
        ConFWPrintf(stderr, "ERROR {%u} %s ", lost, e.Message().c_str());
    }
    rtl::Sleep(100);
    return false;
}

// One attempt of one tape; Fatal when the run must end (a rename failure,
// a data.csv that cannot take the tape's rows).
TTapeEnd TapeAttempt(TDownload& d, const TTapeRec& entry, std::uint32_t size, const std::vector<std::uint8_t>& prefix,
                     ModbusMaster::TModbusReadTapeDataCommand2x& message, TRegViewTape& header, TDbWork& work,
                     const std::string& finalName, int& exitCode) {
    // Each attempt starts again from the prefix and offset 0, so nothing of a broken attempt gets
    // into the next one.
    std::vector<std::uint8_t> buffer = prefix;
    std::uint64_t received = 0;
    std::uint64_t expected = size;
    // The start value of the Modbus CRC-16. Only tape data goes into it, not the prefix.
    std::uint16_t crc = 0xFFFF;
    std::uint32_t firstLength = 0;
    std::uint32_t lastCount = 0;
    const bool v19 = IsV19(d);
    rtl::TDateTime start = 0, stop = 0;

    if (v19) {
        // The first piece is fetched ahead of the loop because it holds the header with the start
        // and stop times. A tape outside the window is thus dropped after one piece and before any
        // output is opened.
        SetTapeDataOffset(message, 0);
        if (!RequestPiece(d, message, 2959u, 2965u)) return TTapeEnd::Failed;
        if (message.Status() != 0 || message.ByteCount() == 0) return TTapeEnd::Failed;
        const std::uint8_t* data = TapeDataBytes(message);
        buffer.insert(buffer.end(), data, data + message.ByteCount());
        firstLength = lastCount = message.ByteCount();
        try {
            rtl::TMemoryStream stream;
            stream.WriteBuffer(buffer.data(), static_cast<std::int32_t>(buffer.size()));
            stream.SetPosition(0);
            header.ReadHeader(stream);
        } catch (const rtl::EReadError& e) {
            ConFWPrintf(stderr, "ERROR {%u} %s ", 2919u, e.Message().c_str());
            // A short or invalid header gives Failed and so another attempt, since a new transfer
            // may bring good bytes. The last two handlers give Unreadable, which ends the
            // attempts.
            return TTapeEnd::Failed;
        } catch (const EMervaneInvalid& e) {
            ConFWPrintf(stderr, "ERROR {%u} %s ", 2926u, e.Message().c_str());
            return TTapeEnd::Failed;
        } catch (const rtl::EConvertError& e) {
            ConFWPrintf(stderr, "ERROR {%u} %s ", 2933u, e.Message().c_str());
            return TTapeEnd::Unreadable;
        } catch (const rtl::Exception& e) {
            ConFWPrintf(stderr, "ERROR {%u} %s ", 2940u, TapeHeadFailureText(e).c_str());
            return TTapeEnd::Unreadable;
        }
        start = header.StartTimeDst;
        stop = header.StopTimeDst;
        received = firstLength;
        // The tape may have grown since its size was read: with a size of 1000 and a first piece
        // of 1024, expected becomes 1024.
        if (received > expected) expected = received;
    } else {
        // The outcome is only noted here, because whether a bad start stamp matters depends on gmc
        // and is decided after the stop stamp.
        bool startFailed = false;
        try {
            start = AddDaylightSaving(RegTimeToDateTime(entry.Start));
        } catch (const rtl::EConvertError&) {
            startFailed = true;
        }
        try {
            stop = AddDaylightSaving(RegTimeToDateTime(entry.Stop));
        } catch (const rtl::EConvertError& e) {
            // With gmc at 0 a stop stamp that is no time is accepted, and the tape takes its start
            // as its stop. With any other gmc the tape cannot be placed in time.
            if (entry.gmc != 0) {
                ConFWPrintf(stderr, "ERROR {%u} %s ", 2933u, e.Message().c_str());
                return TTapeEnd::Unreadable;
            }
            stop = start;
        }
        if (startFailed && entry.gmc != 0) {
            ConFWPrintf(stderr, "ERROR {%u} the start stamp of the tape is no time ", 2933u);
            return TTapeEnd::Unreadable;
        }
    }
    // With a start of 10 March and 48 hours the window ends on 12 March: a tape of 8 to 9 March is
    // outside, one of 9 to 11 March is kept, one that starts on 13 March is outside. Without
    // positive hours there is no upper limit.
    if (stop < d.Job.startDate || (d.Job.hours > 0 && d.WindowEnd < start)) return TTapeEnd::Outside;

    std::unique_ptr<rtl::TStream> output;
    const std::string tempName = d.DeviceFolder + TapeTempFileName;
    // A native tape goes straight to the temporary file. The other targets read the tape back from
    // its start, so it is held whole in memory.
    if (d.Job.targetKind == tkNativeFolder)
        output = std::make_unique<VyStream::TVyBufferedStream>(NativeBufferSize, tempName, rtl::fmCreate | rtl::fmShareDenyWrite);
    else
        output = std::make_unique<rtl::TMemoryStream>();
    // For the newer format this holds the first piece, already counted in received. For the older
    // one it holds the built header, which is not counted, because received is also the offset
    // asked of the recorder.
    if (!buffer.empty()) output->WriteBuffer(buffer.data(), static_cast<std::int32_t>(buffer.size()));
    if (!v19) buffer.clear();
    ConsoleProgress progress;

    bool complete = false;
    int emptyReplies = 0;
    for (;;) {
        // Judged before each request, so a tape that fitted into its first piece can end without
        // another one.
        const TTapeTransfer state = TapeTransferState(v19, lastCount, firstLength, received, expected);
        if (state == TTapeTransfer::Complete) break;
        if (state == TTapeTransfer::Short) return TTapeEnd::Failed;
        // Asked before every piece, so a stop request does not wait for the end of a long tape.
        if ((exitCode = PorlynetStopCode())) return TTapeEnd::Fatal;
        SetTapeDataOffset(message, static_cast<std::uint32_t>(received));
        if (!RequestPiece(d, message, 3109u, 3115u)) return TTapeEnd::Failed;
        if (message.Status() == 0) {
            const std::uint32_t count = message.ByteCount();
            // An empty reply leaves received as it was, and the same offset is asked again. The
            // count covers the whole attempt and is not reset by data in between, so a silent
            // recorder cannot keep the loop running.
            if (count == 0 && ++emptyReplies >= MaxEmptyTapeReplies) return TTapeEnd::Failed;
            const std::uint8_t* data = TapeDataBytes(message);
            received += count;
            lastCount = count;
            if (!v19) crc = ModbusMaster::UpdateCRC16(crc, data, count);
            if (count) output->WriteBuffer(data, static_cast<std::int32_t>(count));
            // Keeps the percentage at 100 or below when more arrives than announced. With 150 of
            // 600 bytes the line shows 25.
            if (received > expected) expected = received;
            if (d.ShowProgress && expected > 0)
                progress.Update(static_cast<std::int32_t>(std::lround(received * 100.0 / expected)));
        } else if (message.Status() == 8) {
            // Status 8 counts as the end only when the expected bytes are there; at 900 of 1000
            // the attempt fails and the tape is asked for again.
            if (received >= expected) {
                complete = true;
                break;
            }
            return TTapeEnd::Failed;
        } else {
            return TTapeEnd::Failed;
        }
    }
    (void)complete;
    if (d.ShowProgress) progress.Finish();
    // Built after the loop because it takes the CRC over all pieces. A size of 0 means that this
    // firmware's files have no trailer.
    const TTapeTrailer trailer = TapeFileTrailer(d.Op.FirmwareVersion, crc);
    if (trailer.Size) output->WriteBuffer(trailer.Bytes.data(), static_cast<std::int32_t>(trailer.Size));
    // A CSV target tells after the append whether the tape added rows.
    if (d.Job.targetKind != tkCsvFolder) ConWPrintf("adding ");

    if (d.Job.targetKind == tkNativeFolder) {
        // The buffered bytes must be in the file and the file closed before it gets its final
        // name; otherwise the rename could fail or publish a tape with its end missing.
        static_cast<VyStream::TVyBufferedStream&>(*output).Flush();
        output.reset();
        if (!CommitTempFile(tempName, finalName)) {
            ConFWPrintf(stderr, "Error: can't write file \"%s\"\n%s\n", finalName.c_str(), SystemErrorText().c_str());
            exitCode = 23;
            return TTapeEnd::Fatal;
        }
        ConWPrintf("OK");
    } else if (d.Job.targetKind == tkCsvFolder) {
        output->SetPosition(0);
        bool added = false;
        const int result = AppendTapeCsv(d.Job, *output, d.Job.startDate, d.WindowEnd, &added);
        if (IsCsvRefusal(result)) {
            // Every further tape would meet the same data.csv.
            ConWPrintf("\n");
            exitCode = result;
            return TTapeEnd::Fatal;
        }
        // Returns Done although the tape was not written: the download itself succeeded and a new
        // attempt would bring the same data. CsvFailure carries the failure to the exit code.
        if (result != 0) {
            // Its own text is on standard error; the tape is not in data.csv.
            if (!d.CsvFailure) d.CsvFailure = result;
            ConWPrintf("\n");
            return TTapeEnd::Done;
        }
        // data.csv holds every row of it already.
        ConWPrintf(added ? "adding OK" : "пропуск");
    } else {
        output->SetPosition(0);
        // The tape gets a bare pointer to the stream, which output keeps owning, so output must
        // live until AddTape returns.
        RegSync::TRegTape tape(entry, d.Channels, false, output.get(), d.DeviceId);
        // For the older firmware the size found by GetTapeSize replaces the one in the record.
        if (!v19) tape.Rec.Size = size;
        d.Job.db->AddTape(*d.Job.lock, work.View, work.Data, *work.Splitter, tape);
        ConWPrintf("OK");
    }
    ConWPrintf("\n");
    return TTapeEnd::Done;
}

// 0, or the code that ends the run.
int DownloadTape(TDownload& d, const TTapeRec& entry, const RegSync::TRegSyncDB::TStoredTapeMap* stored,
                 ModbusMaster::TModbusReadTapeDataCommand2x& message, TRegViewTape& header, TDbWork& work) {
    const bool v19 = IsV19(d);
    const std::string finalName = d.DeviceFolder + TapeFileName(entry.Tape);
    ConWPrintf("%.08X ", entry.Tape);

    // A stored file at least as long as the directory entry counts as complete: a file of 4096
    // bytes is kept for an entry of 4096 and fetched again for one of 5000. Older firmware is left
    // to the check further down, which needs the measured size.
    if (d.Job.targetKind == tkNativeFolder && !d.Job.reload && rtl::FileExists(finalName) && v19 &&
        rtl::FileSize(finalName) >= static_cast<std::int64_t>(entry.Size)) {
        ConWPrintf("пропуск\n");
        return 0;
    }
    if (d.Job.targetKind == tkDatabase) {
        bool isStored = false;
        if (stored) {
            auto it = stored->find(entry.Tape);
            // Both values must have been reached: a stored size of 4096 with gmc 7 covers an entry
            // of 4096 with gmc 7, but not one with gmc 8.
            isStored = it != stored->end() && entry.Size <= it->second.filesize && entry.gmc <= it->second.gmc;
        } else {
            // Without the preloaded map each tape costs its own query under the lock.
            RegSync::TRegSyncObjLock lock(*d.Job.lock, LockTimeout);
            isStored = d.Job.db->FindTape(entry.Tape, entry.Size, d.DeviceId, entry.gmc, false);
        }
        if (isStored) {
            ConWPrintf("пропуск\n");
            return 0;
        }
    }

    int exitCode = 0;
    // A broken-off tape's part in "tape.tmp" is of no use to anyone.
    std::optional<TTempFileGuard> partial;
    if (d.Job.targetKind == tkNativeFolder) partial.emplace(d.DeviceFolder + TapeTempFileName);
    try {
        std::uint32_t size = 0;
        // A result of 1 is a failure. The tape is marked as failed and 0 is returned, so the next
        // tape still gets its turn.
        if (GetTapeSize(d.Op, d.Transport, d.Unit, entry, size) == 1) {
            ConWPrintf("ERROR {%u}\n", 2749u);
            d.TapesFailed = true;
            return 0;
        }
        std::vector<std::uint8_t> prefix;
        if (WriteLegacyTapeHeader(d.Op, d.Transport, d.Unit, prefix, entry, d.Info) == 1) {
            ConWPrintf("ERROR {%u}\n", 2757u);
            d.TapesFailed = true;
            return 0;
        }
        // Below 1.9 a stored copy is current only when it matches the
        // recorder's size and gmc: the tape being recorded keeps growing.
        if (!v19 && d.Job.targetKind == tkNativeFolder && !d.Job.reload && rtl::FileExists(finalName) &&
            LegacyFileCurrent(finalName, entry.gmc, prefix.size() + std::uint64_t{size} + 2)) {
            ConWPrintf("пропуск\n");
            return 0;
        }
        // The tape number is set once for all attempts; within them only the offset changes.
        SetTapeDataTape(message, entry.Tape);
        // Only Failed leads to another round; Done, Outside and Fatal return from here, and
        // Unreadable goes straight to the failure message below.
        for (int attempt = 0; attempt < TapeAttempts; ++attempt) {
            const TTapeEnd end = TapeAttempt(d, entry, size, prefix, message, header, work, finalName, exitCode);
            if (end == TTapeEnd::Done) return 0;
            if (end == TTapeEnd::Fatal) {
                if (partial) partial->Keep();  // whole, only its final name is missing
                return exitCode;
            }
            if (end == TTapeEnd::Outside) {
                ConWPrintf("пропуск\n");
                return 0;
            }
            if (end == TTapeEnd::Unreadable) break;
        }
        ConWPrintf("\n");
        ConFWPrintf(stderr, "ERROR: tape %.08X not downloaded\n", entry.Tape);
        d.TapesFailed = true;
    } catch (const EMervaneVersion& e) {
        // The handlers differ only in the number they print. Each marks the tape as failed and
        // lets the run go on with the next one, and the guard removes the partial file on the way
        // out.
        ConFWPrintf(stderr, "ERROR {%u} %s\n", 3192u, e.Message().c_str());
        d.TapesFailed = true;
    } catch (const EMervaneException& e) {
        ConFWPrintf(stderr, "ERROR {%u} %s\n", 3196u, e.Message().c_str());
        d.TapesFailed = true;
    } catch (const ModbusMaster::EMBError& e) {
        ConFWPrintf(stderr, "ERROR {%u} %s\n", 3200u, e.Message().c_str());
        d.TapesFailed = true;
    } catch (const rtl::Exception& e) {
        ConFWPrintf(stderr, "ERROR {%u} %s\n", 3204u, e.Message().c_str());
        d.TapesFailed = true;
    }
    return 0;
}

// Returns nonzero only when the whole run must end. Every other failure is left in TapesFailed
// with a result of 0, so that the record stages still run.
int TapeStage(TDownload& d) {
    try {
        TDbWork work;
        if (d.Job.targetKind == tkDatabase) work.Splitter = std::make_unique<RegSync::TRegTapeDataSpl>();
        TTapeList list;
        // An unread directory is a failure, while an empty one is a normal end without tapes.
        if (!d.Op.ReadTapeList(d.Transport, d.Unit, {}, list)) {
            ConFWPrintf(stderr, "ERROR: tape directory not read\n");
            d.TapesFailed = true;
            return 0;
        }
        ConWPrintf("%u found\n", static_cast<unsigned>(list.size()));
        if (list.empty()) return 0;
        TRegViewTape header;
        auto message = CreateTapeDataCommand(d.Op);
        RegSync::TRegSyncDB::TStoredTapeMap stored;
        bool loaded = false;
        if (d.Job.targetKind == tkDatabase) {
            // The stored tapes are loaded by the range from the first number to the last, which
            // covers the list only if it strictly rises. For 5, 7, 9 the range 5 to 9 holds all;
            // for 5, 9, 7 the range 5 to 7 would miss 9, and that tape would seem not to be
            // stored. An equal neighbour also turns the preload off.
            bool rising = true;
            for (std::size_t i = 1; i < list.size(); ++i)
                if (list[i].Tape <= list[i - 1].Tape) rising = false;
            if (rising) {
                RegSync::TRegSyncObjLock lock(*d.Job.lock, LockTimeout);
                loaded = d.Job.db->LoadStoredTapes(list.front().Tape, list.back().Tape, stored, d.DeviceId);
            }
        }
        for (const auto& entry : list) {
            if (const int stopped = PorlynetStopCode()) return stopped;
            // A null map tells DownloadTape to look up each tape by itself. An empty map that was
            // loaded means that nothing in the range is stored.
            if (const int code = DownloadTape(d, entry, loaded ? &stored : nullptr, *message, header, work))
                return code;
        }
    } catch (const rtl::Exception& e) {
        // Breaks off the remaining tapes, but not the run.
        ConFWPrintf(stderr, "ERROR {%u} %s\n", 3212u, e.Message().c_str());
        d.TapesFailed = true;
    }
    return 0;
}

// ---- Event log, reports, tags ----

struct TStageParts {
    // One bit of the record kinds; it is compared with rkTags and ORed into StagesFailed.
    std::uint8_t Kind;
    const char* Heading;
    unsigned InfoNumber;
    // Printed for every failure after the device information is there, whether in reading, merging
    // or storing.
    unsigned FailureNumber;
    TRecordFileKind FileKind;
    const char* FormatError;
    // This and the next are printf formats that take the base name of the file as their one
    // string.
    const char* ExistsNotice;
    const char* WrittenNotice;
    // Starts the CSV file name and is also the word by which the latest earlier file is looked up.
    const char* CsvWord;
};

const TStageParts EventStage{rkEvent,  "downloading event log...\n", 3237, 3358, TRecordFileKind::EventLog,
                             "ERROR: cannot read event log data [2]\n", "%s.evt already exist... skip\n", "%s.evt\n",
                             "event"};
const TStageParts ReportStage{rkReport, "downloading report...\n", 3382, 3501, TRecordFileKind::Report,
                              "ERROR: cannot read report data [2]\n", "%s.rpt already exist... skip\n", "%s.rpt\n",
                              "report"};
const TStageParts TagsStage{rkTags,  "downloading tags...\n", 3523, 3637, TRecordFileKind::Tags,
                            "ERROR: cannot read tags data [2]\n", "%s.tag already exist... skip\n", "%s.tag\n",
                            "tags"};

// The overloads let the RecordStage template pick the right request by container type. They all
// pass Info on, which RecordStage fills first if it is still empty.
bool ReadContainer(TDownload& d, TRegEventLog& c) { return d.Op.ReadEventLog(d.Transport, d.Unit, {}, c, &d.Info); }
bool ReadContainer(TDownload& d, TRegistratorReport& c) {
    return d.Op.ReadReports(d.Transport, d.Unit, {}, c, &d.Info);
}
bool ReadContainer(TDownload& d, TRegTags& c) { return d.Op.ReadTags(d.Transport, d.Unit, {}, c, &d.Info); }

// The time that names a native file; a report has its own field for it.
rtl::TDateTime NameTime(const TRegEventLog& c) { return c.DateTime; }
rtl::TDateTime NameTime(const TRegistratorReport& c) { return c.ReportTime; }
rtl::TDateTime NameTime(const TRegTags& c) { return c.DateTime; }

// Each returns the records it counted but could not store for want of a channel.
int Merge(TDownload& d, const TRegEventLog& c, int& t, int& a, int& u) {
    // The overloads must run inside the transaction and under the lock that RecordStage opens. The
    // three references receive the total, added and updated counts.
    return d.Job.db->SyncEventLog(d.Channels, c, d.DeviceId, t, a, u);
}
int Merge(TDownload& d, const TRegistratorReport& c, int& t, int& a, int& u) {
    return d.Job.db->SyncReport(d.Channels, c, d.DeviceId, t, a, u);
}
int Merge(TDownload& d, const TRegTags& c, int& t, int& a, int& u) {
    return d.Job.db->SyncTags(d.Channels, c, d.DeviceId, t, a, u);
}

// Runs one record kind from reading to storing. A failure to read or merge sets the kind's bit in
// StagesFailed and returns 0, so the next kind still runs; a nonzero return ends the run.
template <class TContainer>
int RecordStage(TDownload& d, const TStageParts& parts) {
    if (const int stopped = PorlynetStopCode()) return stopped;
    ConWPrintf("%s", parts.Heading);
    // Only a warning, the stage goes on. The version is packed one part per byte from the top:
    // 0x02013500 is 2.1.53, so 0x02013400 prints as v2.1.52.
    if (parts.Kind == rkTags && d.Op.FirmwareVersion < 0x02013500u)
        ConFWPrintf(stderr, "warning: unsupported sw version (v%u.%u.%u)\n", d.Op.FirmwareVersion >> 24,
                    (d.Op.FirmwareVersion >> 16) & 0xFF, (d.Op.FirmwareVersion >> 8) & 0xFF);
    try {
        // The information is read once and shared: a stage that fills Info spares the later ones
        // the request.
        if (d.Info.Empty && !d.Op.ReadDeviceInfo(d.Transport, d.Unit, {}, &d.Info)) {
            ConWPrintf("ERROR {%u}\n", parts.InfoNumber);
            return 14;
        }
        // A recorder whose record has this bit clear ends the stage with 0 and no failure mark.
        if (parts.Kind == rkTags && !(d.Op.DeviceInfoRecord[9] & 0x20)) return 0;
        auto container = std::make_unique<TContainer>();
        if (!ReadContainer(d, *container)) {
            ConFWPrintf(stderr, "ERROR {%u}\n", parts.FailureNumber);
            d.StagesFailed |= parts.Kind;
            return 0;
        }
        const std::string folder = DeviceFolderPath(d.Job.target, d.Op.FactoryNumber);
        if (d.Job.targetKind == tkNativeFolder) {
            std::string name;
            try {
                // The time comes from the recorder's data and may be no valid date; without a name
                // there is nothing to write to.
                name = RecordFileBaseName(parts.FileKind, NameTime(*container));
            } catch (const rtl::EConvertError&) {
                ConFWPrintf(stderr, "%s", parts.FormatError);
                return 18;
            }
            const std::string tempName = folder + "/" + name + TempFileExt;
            const std::string finalName = folder + "/" + name + RecordFileExt(parts.FileKind);
            // Can be tested only after the download, because the file name depends on the time
            // inside the data.
            if (!d.Job.reload && rtl::FileExists(finalName)) {
                ConWPrintf(parts.ExistsNotice, name.c_str());
                return 0;
            }
            if (!rtl::ForceDirectories(folder)) {
                ConFWPrintf(stderr, "Error: can't create directory \"%s\"\n", folder.c_str());
                return 20;
            }
            // Set up before the file is created, so that an exception while saving removes the
            // half-written file. The inner block closes the file before it is renamed.
            TTempFileGuard temp(tempName);
            {
                rtl::TFileStream file(tempName, rtl::fmCreate | rtl::fmShareDenyWrite);
                container->SaveToStream(file);
            }
            if (!CommitTempFile(tempName, finalName)) {
                // Only the renaming failed: the data is completely written, so it is left under
                // its temporary name.
                temp.Keep();
                ConFWPrintf(stderr, "Error: can't write file \"%s\"\n%s\n", finalName.c_str(),
                            SystemErrorText().c_str());
                return 23;
            }
            ConWPrintf(parts.WrittenNotice, name.c_str());
        } else if (d.Job.targetKind == tkCsvFolder) {
            // For the event log, a run on 7 May 2024 at 13:04:09 gives
            // "event_2024-05-07_13-04-09".
            const std::string base = std::string(parts.CsvWord) + rtl::FormatDateTime("_yyyy-mm-dd_hh-nn-ss", rtl::Now());
            // Looked up before the new file is written, or the new file could be found as its own
            // predecessor.
            const std::string previous = LatestRecordCsvFile(folder, parts.CsvWord);
            bool skipped = false;
            if (const int result = WriteCsvFile(d.Job, *container, folder, base, previous, &skipped)) return result;
            if (skipped) ConWPrintf("%s пропуск\n", rtl::ExtractFileName(previous).c_str());
            else ConWPrintf("done.\n");
        } else {
            auto* connection = d.Job.connection.get();
            // True until a record stage has once committed the channels of Info; a device row made
            // by this run from Info does not need it.
            const bool completing = !d.ChannelsComplete && !d.Info.Empty;
            int unstored = 0;
            try {
                RegSync::TRegSyncObjLock lock(*d.Job.lock, LockTimeout);
                int total = 0, added = 0, updated = 0;
                // Channels and records go into one transaction, so a failed merge does not leave
                // new channels behind without their records.
                connection->StartTransaction();
                if (completing) d.Job.db->SyncChannels(d.Info, d.Channels, d.DeviceId);
                unstored = Merge(d, *container, total, added, updated);
                connection->Commit();
                // Set only after the commit; after a failure the next stage must add the channels
                // again.
                d.ChannelsComplete = d.ChannelsComplete || completing;
            } catch (const rtl::Exception& e) {
                if (connection->InTransaction()) connection->Rollback();
                // A rolled-back merge stored nothing: say so.
                ConFWPrintf(stderr, "ERROR {%u} %s\n", parts.FailureNumber, e.Message().c_str());
                d.StagesFailed |= parts.Kind;
                if (completing) {
                    // The channels it added are gone again.
                    RegSync::TRegSyncObjLock lock(*d.Job.lock, LockTimeout);
                    // Reloads the map from the database, or later stages would refer to channel
                    // rows that the rollback removed. The first lock was released when the
                    // exception left its block, so it is taken anew.
                    d.Job.db->LoadChannelMap(0, 7, d.DeviceId, d.Channels);
                }
                return 0;
            }
            // The merge is already committed, so the other values stay stored; the stage still
            // counts as failed because some are missing.
            if (unstored) {
                ConFWPrintf(stderr, "ERROR {%u} %d values not stored: the archive has no channel for them\n",
                            parts.FailureNumber, unstored);
                d.StagesFailed |= parts.Kind;
            }
        }
    } catch (const rtl::Exception& e) {
        ConFWPrintf(stderr, "ERROR {%u} %s\n", parts.FailureNumber, e.Message().c_str());
        d.StagesFailed |= parts.Kind;
    }
    return 0;
}

// One exit code tells one failure: the last line names every kind of
// work the run left undone.
std::string DownloadFailureSummary(const TDownload& d, int code) {
    // With failed tapes, event log and tags the text is "ERROR: some tapes were not downloaded,
    // and the event log and the tags were not stored (exit code 3)".
    std::vector<std::string> parts;
    if (d.TapesFailed) parts.push_back("some tapes were not downloaded");
    if (d.CsvFailure) parts.push_back("some tapes were not written to data.csv");
    std::vector<const char*> kinds;
    if (d.StagesFailed & rkEvent) kinds.push_back("the event log");
    if (d.StagesFailed & rkReport) kinds.push_back("the reports");
    if (d.StagesFailed & rkTags) kinds.push_back("the tags");
    if (!kinds.empty()) {
        std::string stored;
        for (std::size_t i = 0; i < kinds.size(); ++i)
            stored += std::string(i == 0 ? "" : i + 1 == kinds.size() ? " and " : ", ") + kinds[i];
        parts.push_back(stored + (kinds.size() == 1 ? " was" : " were") + " not stored");
    }
    std::string text = "ERROR: ";
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += std::string(i == 0 ? "" : i + 1 == parts.size() ? ", and " : ", ") + parts[i];
    return text + rtl::Format(" (exit code %d)\n", code);
}

}  // namespace

// Order matters here: the identification gives the factory number that names the folder or finds
// the row, and the stages need one of the two. Exceptions from the identification are not caught
// here and go to the caller.
int DownloadArchive(TRegSync& job, CBaseModbus& transport) {
    TDownload d(job, transport);
    d.WindowEnd = rtl::IncHour(job.startDate, job.hours);
    d.ShowProgress = ConIsTerminal(stdout);
    // Checked before the first exchange with the recorder. tkDatabase is the highest kind
    // accepted, so a new kind above it must be let in here too.
    if (job.targetKind > tkDatabase || job.targetKind < 0) {
        ConFWPrintf(stderr, "\nERROR: output format not supported\n");
        return 111;
    }
    d.Op.Identify(transport, d.Unit);
    d.Op.CheckVersion(transport, d.Unit, &d.Info);

    if (job.targetKind == tkDatabase) {
        if (const int code = PrepareDeviceRow(d)) return code;
    } else {
        d.DeviceFolder = rtl::IncludeTrailingPathDelimiter(DeviceFolderPath(job.target, d.Op.FactoryNumber));
        if (!rtl::ForceDirectories(d.DeviceFolder)) {
            ConFWPrintf(stderr, "Error: can't create directory \"%s\"\n", d.DeviceFolder.c_str());
            return 40;
        }
    }
    if (job.types & rkData) {
        if (const int code = TapeStage(d)) return code;
        // Tapes go into the CSV as a whole or not at all here: one failed tape discards the afresh
        // result instead of committing it. The record stages run in either case.
        if (d.TapesFailed || d.CsvFailure) DiscardTapeCsvAfresh(job);
        else if (const int code = CommitTapeCsvAfresh(job)) return code;
    }
    if (job.types & rkEvent)
        if (const int code = RecordStage<TRegEventLog>(d, EventStage)) return code;
    if (job.types & rkReport)
        if (const int code = RecordStage<TRegistratorReport>(d, ReportStage)) return code;
    if (job.types & rkTags)
        if (const int code = RecordStage<TRegTags>(d, TagsStage)) return code;
    // One code must stand for several failures, so tapes come first, then the CSV, then the record
    // stages: a run with a failed tape and a failed report ends with 3, and the summary names
    // both.
    const int code = d.TapesFailed ? ExitTapesFailed
                     : d.CsvFailure ? d.CsvFailure
                     : d.StagesFailed ? ExitRecordStageFailed
                                      : 0;
    if (code != 0) ConFWPrintf(stderr, "%s", DownloadFailureSummary(d, code).c_str());
    return code;
}
