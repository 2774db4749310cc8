// The tapes stage of a recorder's download: the directory, what the
// archive holds already, the date bounds, then each remaining tape block
// by block, with four attempts, on its way to the writer thread.

#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "ModbusMaster/MBErrors.h"
#include "archive/Regsyncobj.h"
#include "base/Crc16.h"
#include "base/Progresstimer.h"
#include "base/Registratortime.h"
#include "base/Regexceptions.h"
#include "base/Vystream.h"
#include "operations/Tapefile.h"
#include "records/Regtape.h"
#include "sync/Regsynchronizer.h"
#include "sync/Syncdevice.h"
#include "sync/Syncstrings.h"

namespace RegSynchronizer {

using namespace Registrator;

namespace {

constexpr std::uint32_t LockTimeout = 10000;
constexpr std::uint32_t FailedTransferPause = 1000;

// The stage ends: terminated, or an exchange cancelled.
struct TStageCancelled {};

// The link closed after a failure and refuses to open again: the
// recorder is gone, and every further tape would fail the same way.
struct TLinkRefused {
    std::exception_ptr Error;
};

}  // namespace

class TTapeStage {
public:
    explicit TTapeStage(TDeviceSync& Call) : C(Call), H(Call.FHost), D(Call.FDevice) {}
    int Run();

private:
    enum class TAttempt { Failed, Finished };

    void Body();
    bool StoredInFull(const TTapeRec& Entry) const;
    void Download(const TTapeRec& Entry);
    TAttempt Attempt(const TTapeRec& Entry, bool Last);
    // Skip set: the tape's stamps or head cannot be used; it is finished.
    bool FirstBlock(const TTapeRec& Entry, bool Last, rtl::TDateTime& Start, rtl::TDateTime& Stop, bool& Skip);
    bool Transfer(const TTapeRec& Entry, bool Last);
    void Request(std::uint32_t Offset);
    void CheckTerminated() const {
        if (C.Terminated()) throw TStageCancelled{};
    }
    void ReopenLink();
    void Summary();
    void Line(int TextId, int Kind, std::uint32_t Tape) { H.LogDevFmt(&D, TextId, Kind, Tape); }
    void ErrorLine(std::uint32_t Tape, int Number, const std::string& Message, int Kind) {
        H.LogDevFmt(&D, sSyncTapeError, Kind, Tape, Number, Message);
    }
    void StatusLine(std::uint32_t Tape, int Number, unsigned Status, bool Last) {
        H.LogDevFmt(&D, sSyncTapeCode, Last ? lkError : lkSummaryErrors, Tape, Number, Status);
    }
    void CountFailure() {
        ++FFailed;
        D.Errors.fetch_add(1);
    }
    void ShowProgress(std::uint32_t Tape);
    bool NewFirmware() const { return H.Op().FirmwareVersion >= TapeDirectorySizeFirmware; }

    TDeviceSync& C;
    TRegSyncHost& H;
    TSyncDeviceItem& D;

    TTapeList FList;
    RegSync::TRegSyncDB::TStoredTapeMap FStored;
    bool FUseMap = false;
    std::unique_ptr<ModbusMaster::TModbusReadTapeDataCommand2x> FCommand;
    TProgressTimer FTimer;
    TRegViewTape FHead;
    unsigned FCount = 0, FN = 0, FAdded = 0, FFailed = 0;
    std::uint64_t FTotal = 0, FDone = 0;

    // The tape in hand.
    std::uint32_t FSize = 0;
    int FShown = -1;
    std::vector<std::uint8_t> FFileHead;  // old firmware
    std::vector<std::uint8_t> FBuffer;
    std::unique_ptr<VyStream::TMemoryStreamEx> FStream;
    std::uint64_t FExpected = 0, FDownloaded = 0;
    std::uint32_t FBlock = 0, FLastCount = 0;
    std::uint16_t FCrc = 0xFFFF;
};

int TTapeStage::Run() {
    try {
        Body();
    } catch (const TStageCancelled&) {
        return -1;
    } catch (const TLinkRefused& refused) {
        // Leaves the device's download as its link error: the pass ends,
        // and the next pass tries the recorder again.
        std::rethrow_exception(refused.Error);
    }
    return 0;
}

void TTapeStage::ReopenLink() {
    if (H.Link().IsOpen()) return;
    try {
        H.Link().Open();
    } catch (const ModbusMaster::EMBCancelError&) {
        throw TStageCancelled{};
    } catch (const ModbusMaster::EMBError&) {
        throw TLinkRefused{std::current_exception()};
    }
}

void TTapeStage::Body() {
    TRegSyncHost::SetStatusRes(&D, sSyncTapes);
    try {
        if (!H.Op().ReadTapeList(H.Link(), C.Unit(), C.Progress(), FList)) {
            D.Errors.fetch_add(1);
            H.LogDevFmt(&D, sSyncError, lkError, errTapeList, std::string());
            throw TStageCancelled{};
        }
        FCount = static_cast<unsigned>(FList.size());
        if (FCount > 0) {
            FCommand = CreateTapeDataCommand(H.Op());
            if (NewFirmware())
                for (const TTapeRec& e : FList) FTotal += e.Size;
            FUseMap = true;
            for (std::size_t i = 1; i < FList.size() && FUseMap; ++i) FUseMap = FList[i].Tape > FList[i - 1].Tape;
            if (FUseMap) {
                RegSync::TRegSyncObjLock lock(H.Synchronizer.Lock(), LockTimeout);
                H.Synchronizer.DB.LoadStoredTapes(FList.front().Tape, FList.back().Tape, FStored, C.FDeviceId);
            }
            FTimer.Start();
            for (const TTapeRec& entry : FList) {
                ++FN;
                const bool stored = StoredInFull(entry);
                CheckTerminated();
                if (stored) {
                    Line(sSyncTapeSkipped, lkProgress, entry.Tape);
                    FDone += entry.Size;
                    continue;
                }
                Download(entry);
            }
        }
    } catch (const ModbusMaster::EMBCancelError&) {
        throw TStageCancelled{};
    } catch (const TLinkRefused&) {
        Summary();
        throw;
    } catch (const ERegConfigOp& e) {
        CountFailure();
        H.LogDevFmt(&D, sSyncError, lkError, errStageConfig, e.Message());
    } catch (const rtl::Exception& e) {
        CountFailure();
        H.LogDevFmt(&D, sSyncError, lkError, errStageOther, e.Message());
    }
    Summary();
}

void TTapeStage::Summary() {
    H.LogDevFmt(&D, sSyncTapesSummary, FFailed == 0 ? lkSummary : lkSummaryErrors, FCount, FAdded, FFailed);
}

bool TTapeStage::StoredInFull(const TTapeRec& Entry) const {
    if (FUseMap) {
        const auto it = FStored.find(Entry.Tape);
        return it != FStored.end() && it->second.filesize >= Entry.Size && it->second.gmc >= Entry.gmc;
    }
    RegSync::TRegSyncObjLock lock(H.Synchronizer.Lock(), LockTimeout);
    return H.Synchronizer.DB.FindTape(Entry.Tape, Entry.Size, C.FDeviceId, Entry.gmc, false);
}

void TTapeStage::Download(const TTapeRec& Entry) {
    TRegSyncHost::SetStatusResFmt(&D, sSyncTapeLoad, Entry.Tape, FN, FCount);
    try {
        if (!NewFirmware()) {
            if (GetTapeSize(H.Op(), H.Link(), C.Unit(), Entry, FSize, C.Progress()) == 1) {
                D.Errors.fetch_add(1);
                ErrorLine(Entry.Tape, errTapeSize, "", lkError);
                throw TStageCancelled{};
            }
            FFileHead.clear();
            if (WriteLegacyTapeHeader(H.Op(), H.Link(), C.Unit(), FFileHead, Entry, C.FInfo, C.Progress()) == 1) {
                D.Errors.fetch_add(1);
                ErrorLine(Entry.Tape, errTapeInfo, "", lkError);
                throw TStageCancelled{};
            }
        } else {
            FSize = Entry.Size;
        }
        SetTapeDataTape(*FCommand, Entry.Tape);
        FShown = -1;
        for (int left = TapeAttempts; left > 0; --left) {
            ReopenLink();
            if (Attempt(Entry, left == 1) == TAttempt::Finished) return;
        }
    } catch (const ModbusMaster::EMBCancelError&) {
        throw TStageCancelled{};
    } catch (const EMervaneVersion& e) {
        CountFailure();
        ErrorLine(Entry.Tape, errTapeVersion, e.Message(), lkError);
    } catch (const EMervaneException& e) {
        CountFailure();
        ErrorLine(Entry.Tape, errTapeMervane, e.Message(), lkError);
    } catch (const ModbusMaster::EMBError& e) {
        CountFailure();
        ErrorLine(Entry.Tape, errTapeModbus, e.Message(), lkError);
    } catch (const rtl::Exception& e) {
        CountFailure();
        ErrorLine(Entry.Tape, errTapeOther, e.Message(), lkError);
    }
}

void TTapeStage::Request(std::uint32_t Offset) {
    SetTapeDataOffset(*FCommand, Offset);
    MBTransact(H.Link(), C.Unit(), *FCommand);
    CheckTerminated();
}

TTapeStage::TAttempt TTapeStage::Attempt(const TTapeRec& Entry, bool Last) {
    FBuffer = NewFirmware() ? std::vector<std::uint8_t>{} : FFileHead;
    FCrc = 0xFFFF;
    FDownloaded = 0;
    FExpected = FSize;
    FLastCount = 0;
    FBlock = 0;
    rtl::TDateTime start = 0, stop = 0;
    bool skip = false;
    if (!FirstBlock(Entry, Last, start, stop, skip)) {
        if (Last) CountFailure();
        return TAttempt::Failed;
    }
    if (skip) {
        // Not tried again, but missing from the archive: a failure, or the
        // recorder would end as done without it.
        Line(sSyncTapeSkipped, lkProgress, Entry.Tape);
        CountFailure();
        FDone += FSize;
        return TAttempt::Finished;
    }
    const auto& sync = H.Synchronizer;
    if ((sync.LowTimeBoundEnabled && stop < sync.LowTimeBound) ||
        (sync.HighTimeBoundEnabled && start > sync.HighTimeBound)) {
        Line(sSyncTapeSkipped, lkProgress, Entry.Tape);
        FDone += FSize;
        return TAttempt::Finished;
    }
    CheckTerminated();
    if (!Transfer(Entry, Last)) {
        FStream.reset();
        if (Last) CountFailure();
        H.Pause(TSyncWait::TapeRetry, FailedTransferPause);
        return TAttempt::Failed;
    }
    if (!NewFirmware()) {
        const auto crc = LegacyTapeCrcBytes(FCrc);
        FStream->WriteBuffer(crc.data(), 2);
    }
    FStream->SetPosition(0);
    RegSync::TRegTape tape(Entry, C.FMap, true, FStream.release(), C.FDeviceId);
    if (!NewFirmware()) tape.Rec.Size = FSize;
    auto item = std::make_unique<TRegTapeProc>(D, std::move(tape));
    D.Queued.fetch_add(1);
    H.Synchronizer.EnqueueTape(std::move(item));
    ++FAdded;
    FDone += FSize;
    return TAttempt::Finished;
}

// False with the error flag: the attempt failed. Skip set: the tape cannot
// be used and is finished.
bool TTapeStage::FirstBlock(const TTapeRec& Entry, bool Last, rtl::TDateTime& Start, rtl::TDateTime& Stop,
                            bool& Skip) {
    const int kind = Last ? lkError : lkSummaryErrors;
    if (!NewFirmware()) {
        try {
            Start = AddDaylightSaving(RegTimeToDateTime(Entry.Start));
            Stop = AddDaylightSaving(RegTimeToDateTime(Entry.Stop));
        } catch (const rtl::EConvertError&) {
            if (Entry.gmc == 0) {
                Stop = Start;
            } else {
                Skip = true;
                ErrorLine(Entry.Tape, errTapeStamp, "", lkError);
            }
        }
        return true;
    }
    try {
        Request(0);
        if (FCommand->Status() != 0) {
            StatusLine(Entry.Tape, errFirstStatus, FCommand->Status(), Last);
            return false;
        }
        const std::uint8_t* data = TapeDataBytes(*FCommand);
        FBuffer.assign(data, data + FCommand->ByteCount());
        FBlock = FLastCount = FCommand->ByteCount();
        FDownloaded = FBlock;
        rtl::TMemoryStream stream;
        if (!FBuffer.empty()) stream.WriteBuffer(FBuffer.data(), static_cast<std::int32_t>(FBuffer.size()));
        stream.SetPosition(0);
        FHead.ReadHeader(stream);
        Start = FHead.StartTimeDst;
        Stop = FHead.StopTimeDst;
        return true;
    } catch (const ModbusMaster::EMBCancelError&) {
        throw;
    } catch (const ModbusMaster::EMBServerException& e) {
        ErrorLine(Entry.Tape, errFirstException, e.Message(), kind);
    } catch (const ModbusMaster::EMBError& e) {
        ErrorLine(Entry.Tape, errFirstLink, e.Message(), kind);
    } catch (const rtl::EReadError& e) {
        ErrorLine(Entry.Tape, errHeadRead, e.Message(), kind);
    } catch (const EMervaneInvalid& e) {
        ErrorLine(Entry.Tape, errHeadInvalid, e.Message(), kind);
    } catch (const rtl::EConvertError& e) {
        ErrorLine(Entry.Tape, errHeadConvert, e.Message(), kind);
        Skip = true;
        return true;
    } catch (const rtl::Exception& e) {
        ErrorLine(Entry.Tape, errHeadOther, TapeHeadFailureText(e), kind);
        Skip = true;
        return true;
    }
    return false;
}

void TTapeStage::ShowProgress(std::uint32_t Tape) {
    const int percent = static_cast<int>(std::trunc(static_cast<double>(FDownloaded) * 100.0 /
                                                    static_cast<double>(FExpected == 0 ? 1 : FExpected)));
    if (percent == FShown) return;
    FShown = percent;
    const auto shown = static_cast<unsigned>(percent);
    if (FTotal > 0) {
        FTimer.Update(static_cast<std::int64_t>(FTotal), static_cast<std::int64_t>(FDone + FDownloaded));
        const auto overall = static_cast<unsigned>((FDone + FDownloaded) * 100 / FTotal);
        TRegSyncHost::SetStatusResFmt(&D, sSyncTapeLoadLeft, Tape, FN, FCount, shown, overall, FTimer.FRemainingText);
    } else {
        TRegSyncHost::SetStatusResFmt(&D, sSyncTapeLoadPercent, Tape, FN, FCount, shown);
    }
}

// True when the whole tape is in the stream.
bool TTapeStage::Transfer(const TTapeRec& Entry, bool Last) {
    const int kind = Last ? lkError : lkSummaryErrors;
    const bool sized = NewFirmware();
    FStream = std::make_unique<VyStream::TMemoryStreamEx>();
    FStream->SetCapacity(static_cast<std::int64_t>(FSize) + static_cast<std::int64_t>(FFileHead.size()) + 2);
    if (!FBuffer.empty()) FStream->WriteBuffer(FBuffer.data(), static_cast<std::int32_t>(FBuffer.size()));
    int empty = 0;
    try {
        for (;;) {
            const TTapeTransfer state = TapeTransferState(sized, FLastCount, FBlock, FDownloaded, FExpected);
            if (state == TTapeTransfer::Complete) return true;
            if (state == TTapeTransfer::Short) {
                // A tape cut short must not go to the archive as whole.
                StatusLine(Entry.Tape, errShortTape, 0, Last);
                return false;
            }
            Request(static_cast<std::uint32_t>(FDownloaded));
            const unsigned status = FCommand->Status();
            if (status == 8) {
                if (FDownloaded >= FExpected) return true;
                StatusLine(Entry.Tape, errShortTape, status, Last);
                return false;
            }
            if (status != 0) {
                StatusLine(Entry.Tape, errTransferStatus, status, Last);
                return false;
            }
            const std::uint32_t count = FCommand->ByteCount();
            FLastCount = count;
            if (count == 0) {
                if (!sized && ++empty >= MaxEmptyTapeReplies) {
                    StatusLine(Entry.Tape, errEmptyReplies, 0, Last);
                    return false;
                }
                continue;
            }
            empty = 0;
            const std::uint8_t* data = TapeDataBytes(*FCommand);
            FDownloaded += count;
            if (!sized) FCrc = ModbusMaster::UpdateCRC16(FCrc, data, count);
            FStream->WriteBuffer(data, static_cast<std::int32_t>(count));
            if (FDownloaded > FExpected) {
                const std::uint64_t excess = FDownloaded - FExpected;
                FExpected += excess;
                FSize += static_cast<std::uint32_t>(excess);
                FTotal += excess;
            }
            ShowProgress(Entry.Tape);
        }
    } catch (const ModbusMaster::EMBCancelError&) {
        throw;
    } catch (const ModbusMaster::EMBServerException& e) {
        ErrorLine(Entry.Tape, errTransferException, e.Message(), kind);
    } catch (const ModbusMaster::EMBError& e) {
        ErrorLine(Entry.Tape, errTransferLink, e.Message(), kind);
    }
    return false;
}

int TDeviceSync::Tapes() { return TTapeStage(*this).Run(); }

}  // namespace RegSynchronizer
