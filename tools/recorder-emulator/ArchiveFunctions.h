#pragma once
// The archive function 0x67 of an emulated recorder: the tape directory in
// 24-byte (1) and 8-byte (6) entries, tape sizes (2), tape data (3, 7 and
// 8), and the information blocks and byte streams of the totaliser
// reports (16, 17), the event log (32, 33) and the tags (48, 49).

#include <cstdint>
#include <functional>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/recorder-emulator/EmulatorDevice.h"
#include "tools/recorder-emulator/EmulatorWire.h"

namespace emulator {

inline constexpr std::uint8_t ArchiveFunction = 0x67;
// Tape-data status at or past the end of a tape, and for an unknown tape.
inline constexpr std::uint8_t TapeEndStatus = 8;
inline constexpr std::uint8_t TapeUnknownStatus = 2;

struct EmulatedTape {
    std::uint32_t Id = 0;
    std::uint32_t Gmc = 0;
    Bytes Start = Bytes(8);  // recorder time stamps, 8 bytes each
    Bytes Stop = Bytes(8);
    Bytes Data;
    // Data bytes of the successive tape-data replies from offset 0, for a
    // reader that asks on from what it got; the last one repeats, 0 lifts
    // the bound. Empty: as many as a reply holds.
    std::vector<std::size_t> Pieces;
    // Faulty tape-data replies to a request from this byte offset: status 0
    // and no data; more bytes than the rest of the tape holds (zeros past
    // its end). SIZE_MAX: none.
    std::size_t EmptyReplyAt = SIZE_MAX;
    std::size_t OverlongReplyAt = SIZE_MAX;
    // Status 8 for a request from this offset on, before the tape's end.
    std::size_t EndStatusAt = SIZE_MAX;
    // The reply from offset 0 carries this status and no data; 0: none.
    std::uint8_t FirstStatus = 0;
    // The tape grows by GrowBy zero bytes once the store has answered
    // GrowAfter tape-data requests (counted over every tape).
    std::size_t GrowBy = 0;
    unsigned GrowAfter = 0;
};

// A fault of one tape, as the command line gives it.
enum class TapeFaultKind { Grow, EndStatus, ShortBlock, EmptyReply, FirstStatus, BadHead };
struct TapeFault {
    TapeFaultKind Kind = TapeFaultKind::EndStatus;
    std::size_t Param = 0;   // bytes, an offset or a status
    unsigned After = 1;      // Grow: the tape-data requests before it grows
    std::size_t Tape = 1;    // position in the directory, from 1
};

struct ArchiveContent {
    std::vector<EmulatedTape> Tapes;
    // Entries of one 8-byte directory reply; the reply limit may cut it.
    unsigned DirectoryBatch = 20;
    // Every 8-byte directory page is full, however far it is asked: the
    // entries past the last tape repeat the tapes from the first on.
    bool EndlessDirectory = false;

    Bytes EventHeader;
    Bytes EventRecords;
    unsigned EventPiece = 250;
    // The change marker of the n-th event data reply (from 0); the last one
    // repeats. Empty: 0.
    std::vector<std::uint32_t> EventMarkers;

    Bytes ReportHeader;
    Bytes ReportData;
    unsigned ReportPiece = 250;
    // A report data request from this offset on is answered with this
    // status and no data. SIZE_MAX: none.
    std::size_t ReportStatusAt = SIZE_MAX;
    std::uint8_t ReportStatus = 8;

    Bytes TagsHeader;
    Bytes TagsData;
    unsigned TagsPiece = 200;
};

class ArchiveStore {
public:
    // maxReplyPdu: the largest reply PDU of the link the store answers on
    // (MaxReplyPdu on a serial line, MaxNetworkPdu over TCP and UDP).
    explicit ArchiveStore(ArchiveContent content, std::size_t maxReplyPdu);

    ArchiveContent Content() const;
    void SetContent(ArchiveContent content);
    void SetMaxReplyPdu(std::size_t size);
    // Event data replies served since the content was set.
    unsigned EventReplies() const;

    // The archive's change counter: it moves with every change of the
    // tapes made below, and the watcher, when set, hears each new value.
    std::uint32_t Changes() const;
    void SetChangeWatcher(std::function<void(std::uint32_t)> watcher);
    void ChangeTapes(std::vector<EmulatedTape> tapes);
    // A change while the archive is served: the tapes become `tapes` just
    // before the archive request `requests` from now is answered (1: the next).
    void ChangeTapesAt(unsigned requests, std::vector<EmulatedTape> tapes);

    Bytes Serve(const Bytes& request);

private:
    Bytes Directory24(const Bytes& request) const;
    Bytes Directory8(const Bytes& request) const;
    Bytes TapeSize(const Bytes& request) const;
    Bytes TapeData(const Bytes& request) const;
    Bytes Stream(const Bytes& request, const Bytes& source, unsigned piece, bool withMarker);

    void TakeTapes(std::vector<EmulatedTape> tapes);
    void GrowTapes();

    mutable std::mutex FLock;
    ArchiveContent FContent;
    std::size_t FMaxReply;
    unsigned FEventReplies = 0;
    std::uint32_t FChanges = 0;
    unsigned FDataReplies = 0;
    std::function<void(std::uint32_t)> FWatcher;
    unsigned FChangeIn = 0;  // requests until the pending change; 0 none
    std::vector<EmulatedTape> FPending;
};

void InstallArchive(Device& device, const std::shared_ptr<ArchiveStore>& store);
// Input registers 58..59 of the device follow the store's change counter
// from now on, starting with its present value.
void ShowArchiveChanges(Device& device, const std::shared_ptr<ArchiveStore>& store);

// Lays the fault into the content; std::invalid_argument for a tape
// position past the directory or an offset past the tape.
void ApplyTapeFault(ArchiveContent& content, const TapeFault& fault);

// A deterministic tape body of the given size.
Bytes ForgeTapeBytes(std::uint32_t id, std::size_t size);
// An archive of `tapes` tapes, an event log of `eventCapacity` records and
// reports with `totalisers` totalisers, in the layouts of that firmware.
ArchiveContent MakeArchiveContent(std::uint32_t firmware, unsigned tapes, unsigned eventCapacity,
                                  unsigned totalisers);

// A tags archive of that firmware: the 36-byte header with `fields` tag
// fields and a ring of `capacity` records, the first `count` of them used
// (id n + 1, text "tag n" in every field, no time).
void MakeTagsContent(ArchiveContent& content, std::uint32_t firmware, unsigned fields, unsigned capacity,
                     unsigned count);
// The 248-byte configuration record of tag field k (function 101, record
// 176 + k): a text field named "field k".
Bytes ForgeTagFieldRecord(unsigned k);
// The same for a text field of that name (code page 1251, up to 23 bytes).
Bytes TagFieldRecord(const std::string& name);

}  // namespace emulator
