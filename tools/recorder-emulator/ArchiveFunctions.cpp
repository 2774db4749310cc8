/*
 * Answers a recorder's archive requests from an in-memory content and builds that content for
 * tests. Serve is the single way in for requests: it takes the lock, applies a tape change that
 * has come due, picks a reply builder by the request's second byte, puts the function code in
 * front and checks the length. The builders read the shared content, while reply counters decide
 * when tapes grow and which event marker goes out. A change of the tapes raises a change count and
 * passes it to a watcher, which can mirror it into the device's input registers. The free
 * functions at the end forge tapes, headers and tags and plant faults in a content before it is
 * given to a store.
 */
#include "tools/recorder-emulator/ArchiveFunctions.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "tools/recorder-emulator/RecorderProfile.h"

namespace emulator {

namespace {

// The size is exact and counts the function code and the sub-function byte, so a request with
// extra bytes is refused just like a short one.
void Need(const Bytes& request, std::size_t size) {
    if (request.size() != size) throw ModbusException{IllegalDataValue};
}

// The log's time stamp: year since 2000, month, day, weekday, one byte each.
constexpr std::uint32_t HeaderDate = 26u << 24 | 12u << 16 | 15u << 8 | 2u;

// The first match wins if an id occurs twice. The pointer goes into the vector, so it holds good
// while the caller keeps the lock and leaves the tapes alone.
const EmulatedTape* FindTape(const std::vector<EmulatedTape>& tapes, std::uint32_t id) {
    for (const auto& t : tapes)
        if (t.Id == id) return &t;
    return nullptr;
}

// What the piece schedule lets a reply from `position` carry: the rest of
// the scheduled piece the position falls into.
std::size_t PieceBound(const std::vector<std::size_t>& pieces, std::size_t position) {
    // SIZE_MAX means no limit, as the callers take the minimum of this and their other bounds.
    if (pieces.empty()) return SIZE_MAX;
    for (std::size_t i = 0, at = 0;; ++i) {
        // The last piece repeats without end. With pieces 100 and 1, position 30 gets 70 bytes,
        // position 100 gets 1, and so does each position after it.
        const std::size_t piece = pieces[std::min(i, pieces.size() - 1)];
        // A zero piece lifts the limit. It also has to end the loop here, because a repeated zero
        // would never move the running offset forward.
        if (piece == 0) return SIZE_MAX;
        if (position < at + piece) return at + piece - position;
        at += piece;
    }
}

}  // namespace

ArchiveStore::ArchiveStore(ArchiveContent content, std::size_t maxReplyPdu)
    : FContent(std::move(content)), FMaxReply(maxReplyPdu) {}

ArchiveContent ArchiveStore::Content() const {
    std::lock_guard lock(FLock);
    return FContent;
}

// Restarts both reply counters, so growth and event markers count from the new content. The change
// count stays as it is, the watcher is not called, and a change set by ChangeTapesAt remains
// pending.
void ArchiveStore::SetContent(ArchiveContent content) {
    std::lock_guard lock(FLock);
    FContent = std::move(content);
    FEventReplies = 0;
    FDataReplies = 0;
}

void ArchiveStore::SetMaxReplyPdu(std::size_t size) {
    std::lock_guard lock(FLock);
    FMaxReply = size;
}

unsigned ArchiveStore::EventReplies() const {
    std::lock_guard lock(FLock);
    return FEventReplies;
}

std::uint32_t ArchiveStore::Changes() const {
    std::lock_guard lock(FLock);
    return FChanges;
}

void ArchiveStore::SetChangeWatcher(std::function<void(std::uint32_t)> watcher) {
    std::lock_guard lock(FLock);
    FWatcher = std::move(watcher);
    // The new watcher is told the current count at once, so it needs no separate first read. It
    // runs with the lock held, here and at later changes.
    if (FWatcher) FWatcher(FChanges);
}

void ArchiveStore::ChangeTapes(std::vector<EmulatedTape> tapes) {
    std::lock_guard lock(FLock);
    TakeTapes(std::move(tapes));
}

// Counts the requests that Serve accepts by function code. With 3, two requests are answered from
// the old tapes and the third already sees the new ones; 0 leaves the change switched off.
void ArchiveStore::ChangeTapesAt(unsigned requests, std::vector<EmulatedTape> tapes) {
    std::lock_guard lock(FLock);
    FChangeIn = requests;
    FPending = std::move(tapes);
}

// Expects the lock to be held. The match is on equality with a counter that rises by one per data
// reply, so a tape grows once for each run of the counter; the added bytes are zero. Several tapes
// growing together count as one change.
void ArchiveStore::GrowTapes() {
    bool grown = false;
    for (auto& t : FContent.Tapes)
        if (t.GrowBy != 0 && t.GrowAfter == FDataReplies) {
            t.Data.resize(t.Data.size() + t.GrowBy, 0);
            grown = true;
        }
    if (grown) {
        ++FChanges;
        if (FWatcher) FWatcher(FChanges);
    }
}

// Expects the lock to be held by the caller, which is either ChangeTapes or Serve.
void ArchiveStore::TakeTapes(std::vector<EmulatedTape> tapes) {
    FContent.Tapes = std::move(tapes);
    ++FChanges;
    if (FWatcher) FWatcher(FChanges);
}

Bytes ArchiveStore::Serve(const Bytes& request) {
    if (request.size() < 2 || request[0] != ArchiveFunction) throw ModbusException{IllegalFunction};
    std::lock_guard lock(FLock);
    // The zero test comes first so that an idle counter is not decremented and wrapped. The swap
    // precedes the switch, so the request that brings the counter to zero is answered from the new
    // tapes.
    if (FChangeIn != 0 && --FChangeIn == 0) TakeTapes(std::move(FPending));
    Bytes reply;
    switch (request[1]) {
        case 0: {
            Need(request, 2);
            reply = Bytes(16);
            const auto count = static_cast<std::uint32_t>(FContent.Tapes.size());
            for (int i = 0; i < 4; ++i) reply[12 + i] = static_cast<std::uint8_t>(count >> (8 * i));
            break;
        }
        case 1: reply = Directory24(request); break;
        case 2: reply = TapeSize(request); break;
        case 3:
        case 7:
        case 8:
            reply = TapeData(request);
            // Counted after the reply is built: with GrowAfter 2, the second data reply still
            // shows the old size and the third shows the grown tape. Replies that carry an error
            // status count too.
            ++FDataReplies;
            GrowTapes();
            break;
        case 6: reply = Directory8(request); break;
        case 16: Need(request, 2); reply = FContent.ReportHeader; break;
        case 17:
            Need(request, 6);
            // From this offset on, the report answers with the set status and a zero length
            // instead of data.
            if (GetDWordLE(request, 2) >= FContent.ReportStatusAt) {
                reply = Bytes{FContent.ReportStatus, 0};
                break;
            }
            reply = Stream(request, FContent.ReportData, FContent.ReportPiece, false);
            break;
        case 32: Need(request, 2); reply = FContent.EventHeader; break;
        case 33: reply = Stream(request, FContent.EventRecords, FContent.EventPiece, true); break;
        case 48: Need(request, 2); reply = FContent.TagsHeader; break;
        case 49: reply = Stream(request, FContent.TagsData, FContent.TagsPiece, true); break;
        default: throw ModbusException{IllegalFunction};
    }
    // The builders leave out the function code, which is why their own length limits set one byte
    // aside for it.
    reply.insert(reply.begin(), ArchiveFunction);
    if (reply.size() > FMaxReply) throw ModbusException{IllegalDataValue};
    return reply;
}

// Lists tapes by index, 24 bytes each: id, Gmc and two 8-byte times. The reply has no status or
// count byte in front, so the length alone tells how many entries came.
Bytes ArchiveStore::Directory24(const Bytes& request) const {
    Need(request, 6);
    const std::size_t first = GetWordLE(request, 2);
    const std::size_t count = GetWordLE(request, 4);
    const auto& tapes = FContent.Tapes;
    const std::size_t end = std::min(tapes.size(), first + count);
    // This covers a start past the last tape, an empty directory and a count of zero.
    if (first >= end) return Bytes{TapeEndStatus};
    // A page that is too long is refused, not shortened. With a limit of 253, ten tapes take 241
    // bytes and pass, while eleven would take 265.
    if ((end - first) * 24 + 1 > FMaxReply) throw ModbusException{IllegalDataValue};
    Bytes reply;
    for (std::size_t i = first; i < end; ++i) {
        PutDWordLE(reply, tapes[i].Id);
        PutDWordLE(reply, tapes[i].Gmc);
        reply.insert(reply.end(), tapes[i].Start.begin(), tapes[i].Start.begin() + 8);
        reply.insert(reply.end(), tapes[i].Stop.begin(), tapes[i].Stop.begin() + 8);
    }
    return reply;
}

Bytes ArchiveStore::Directory8(const Bytes& request) const {
    Need(request, 4);
    const std::uint16_t start = GetWordLE(request, 2);
    const auto& tapes = FContent.Tapes;
    // The 5 bytes are the function code, status, start word and count byte. A limit of 253 leaves
    // room for 31 entries.
    const std::size_t fit = (FMaxReply - 5) / 8;
    const std::size_t page = std::min({std::size_t{FContent.DirectoryBatch}, fit, std::size_t{255}});
    // An endless directory returns a full page from whatever start is asked, repeating the tapes
    // in a circle. It needs at least one tape, since the index is taken modulo their number.
    const bool endless = FContent.EndlessDirectory && !tapes.empty();
    const std::size_t n = endless ? page : start >= tapes.size() ? 0 : std::min(page, tapes.size() - start);
    Bytes reply{0};
    PutWordLE(reply, start);
    reply.push_back(static_cast<std::uint8_t>(n));
    for (std::size_t i = start; i < start + n; ++i) {
        const EmulatedTape& t = tapes[i % tapes.size()];
        PutDWordLE(reply, t.Id);
        PutDWordLE(reply, static_cast<std::uint32_t>(t.Data.size()));
    }
    return reply;
}

Bytes ArchiveStore::TapeSize(const Bytes& request) const {
    Need(request, 6);
    const EmulatedTape* tape = FindTape(FContent.Tapes, GetDWordLE(request, 2));
    // Status and three zero bytes come before the size, so the size starts at the fifth byte; an
    // unknown tape keeps the same layout with size 0.
    Bytes reply{tape ? std::uint8_t{0} : TapeUnknownStatus, 0, 0, 0};
    PutDWordLE(reply, tape ? static_cast<std::uint32_t>(tape->Data.size()) : 0);
    return reply;
}

Bytes ArchiveStore::TapeData(const Bytes& request) const {
    Need(request, 10);
    const bool wide = request[1] == 8;
    // Bytes ahead of the data, apart from the function code: the status, then the length in one
    // byte or, for sub-function 8, in two.
    const std::size_t head = wide ? 3 : 2;
    const EmulatedTape* tape = FindTape(FContent.Tapes, GetDWordLE(request, 2));
    const std::size_t position = GetDWordLE(request, 6);
    std::uint8_t status = 0;
    std::size_t n = 0;
    // The order of the tests sets which fault wins: a first status beats an empty reply at
    // position 0, and an empty reply beats the end of the tape.
    if (!tape) {
        status = TapeUnknownStatus;
    } else if (position == 0 && tape->FirstStatus != 0) {
        status = tape->FirstStatus;
    } else if (position == tape->EmptyReplyAt) {
        // status 0 and nothing
    } else if (position >= tape->Data.size() || position >= tape->EndStatusAt) {
        status = TapeEndStatus;
    } else if (position == tape->OverlongReplyAt) {
        // Claims 16 bytes more than the tape has left, as far as the limits allow. On a 300-byte
        // tape at position 250, that makes 66.
        n = std::min({tape->Data.size() - position + 16, FMaxReply - 1 - head, std::size_t{wide ? 0xFFFFu : 255u}});
    } else {
        n = std::min({tape->Data.size() - position, FMaxReply - 1 - head, PieceBound(tape->Pieces, position)});
        if (!wide) n = std::min<std::size_t>(n, 255);
    }
    Bytes reply{status};
    if (wide)
        PutWordLE(reply, static_cast<std::uint16_t>(n));
    else
        reply.push_back(static_cast<std::uint8_t>(n));
    if (n) {
        // Copying stops at the tape's real end and zeros fill the rest, so an overlong reply of 66
        // bytes holds 50 real ones and 16 zeros. For an ordinary reply the fill is empty.
        const std::size_t end = std::min(position + n, tape->Data.size());
        reply.insert(reply.end(), tape->Data.begin() + static_cast<std::ptrdiff_t>(position),
                     tape->Data.begin() + static_cast<std::ptrdiff_t>(end));
        reply.resize(reply.size() + (position + n - end), 0);
    }
    return reply;
}

Bytes ArchiveStore::Stream(const Bytes& request, const Bytes& source, unsigned piece, bool withMarker) {
    Need(request, 6);
    const std::size_t offset = GetDWordLE(request, 2);
    // Status and length, plus a four-byte word when there is a marker.
    const std::size_t head = withMarker ? 6 : 2;
    // Reading at or past the end is no error: the reply has status 0 and length 0, which also
    // keeps the subtraction from wrapping.
    std::size_t n = offset >= source.size() ? 0 : source.size() - offset;
    n = std::min({n, std::size_t{piece}, std::size_t{255}, FMaxReply - 1 - head});
    Bytes reply{0, static_cast<std::uint8_t>(n)};
    if (withMarker) {
        // The event log repeats its change marker; the tags return the offset.
        std::uint32_t word = static_cast<std::uint32_t>(offset);
        // The event log is recognised by address, so the caller has to pass the content's own
        // member and not a copy.
        if (&source == &FContent.EventRecords) {
            const auto& m = FContent.EventMarkers;
            // Each event reply uses the next marker and the last one repeats: markers 5, 5, 6 give
            // 6 from the third reply on. Empty replies advance the counter as well.
            word = m.empty() ? 0 : m[std::min<std::size_t>(FEventReplies, m.size() - 1)];
            ++FEventReplies;
        }
        PutDWordLE(reply, word);
    }
    if (n) reply.insert(reply.end(), source.begin() + static_cast<std::ptrdiff_t>(offset),
                        source.begin() + static_cast<std::ptrdiff_t>(offset + n));
    return reply;
}

void InstallArchive(Device& device, const std::shared_ptr<ArchiveStore>& store) {
    // The handler holds its own shared pointer, so the store lives at least as long as the handler
    // does.
    device.SetHandler(ArchiveFunction, [store](const Bytes& request) { return store->Serve(request); });
}

void ShowArchiveChanges(Device& device, const std::shared_ptr<ArchiveStore>& store) {
    // The device is captured by reference and must outlive the watcher. The count is split low
    // word first: 70000 puts 4464 in register 58 and 1 in register 59.
    store->SetChangeWatcher([&device](std::uint32_t changes) {
        device.SetInputRegister(58, static_cast<std::uint16_t>(changes));
        device.SetInputRegister(59, static_cast<std::uint16_t>(changes >> 16));
    });
}

void ApplyTapeFault(ArchiveContent& content, const TapeFault& fault) {
    // Tapes are numbered from 1 here, so 0 is refused before the subtraction below can wrap.
    if (fault.Tape == 0 || fault.Tape > content.Tapes.size())
        throw std::invalid_argument("no tape " + std::to_string(fault.Tape) + " in the directory (" +
                                    std::to_string(content.Tapes.size()) + " tapes)");
    EmulatedTape& t = content.Tapes[fault.Tape - 1];
    // For these kinds the parameter is a position that a reader must be able to reach; for the
    // others it is a byte count, a status or unused, and is not checked.
    const bool offset = fault.Kind == TapeFaultKind::EndStatus || fault.Kind == TapeFaultKind::ShortBlock ||
                        fault.Kind == TapeFaultKind::EmptyReply;
    if (offset && fault.Param >= t.Data.size())
        throw std::invalid_argument("offset " + std::to_string(fault.Param) + " is past the tape's " +
                                    std::to_string(t.Data.size()) + " bytes");
    switch (fault.Kind) {
        case TapeFaultKind::Grow:
            t.GrowBy = fault.Param;
            t.GrowAfter = fault.After;
            break;
        case TapeFaultKind::EndStatus: t.EndStatusAt = fault.Param; break;
        // The replies reach the offset and then carry a byte each: the first
        // one past it is shorter than the first block.
        case TapeFaultKind::ShortBlock: t.Pieces = {fault.Param, 1}; break;
        case TapeFaultKind::EmptyReply: t.EmptyReplyAt = fault.Param; break;
        // Cut to one byte. A result of 0 means no fault, since TapeData ignores a zero first
        // status.
        case TapeFaultKind::FirstStatus: t.FirstStatus = static_cast<std::uint8_t>(fault.Param); break;
        case TapeFaultKind::BadHead:
            // A tape shorter than 64 bytes is overwritten whole, and its size does not change.
            std::fill_n(t.Data.begin(), std::min<std::size_t>(64, t.Data.size()), std::uint8_t{0xAB});
            break;
    }
}

// A xorshift generator seeded from the id: the same id and size give the same bytes on every run,
// so a test can rebuild a tape and compare. Adding 1 gives id 0 a nonzero start, as a zero state
// would yield only zeros.
Bytes ForgeTapeBytes(std::uint32_t id, std::size_t size) {
    Bytes b(size);
    std::uint32_t x = id * 2654435761u + 1;
    for (auto& c : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<std::uint8_t>(x);
    }
    return b;
}

ArchiveContent MakeArchiveContent(std::uint32_t firmware, unsigned tapes, unsigned eventCapacity,
                                  unsigned totalisers) {
    ArchiveContent c;
    for (unsigned i = 0; i < tapes; ++i) {
        EmulatedTape t;
        t.Id = 1000 + i;
        t.Gmc = 7 * i + 3;
        for (int k = 0; k < 4; ++k) {
            t.Start[k] = static_cast<std::uint8_t>(i + k);
            t.Stop[k] = static_cast<std::uint8_t>(i + k + 1);
        }
        // Sizes step by 517, giving 300, 817, 1334 and so on, so neighbouring tapes differ in
        // length as well as in content.
        t.Data = ForgeTapeBytes(t.Id, 300 + 517 * i);
        c.Tapes.push_back(std::move(t));
    }

    // Each event record takes 30 bytes. The ring is filled with zeros before the headers are built
    // because the older header carries a checksum of it.
    const std::uint32_t ringSize = eventCapacity * 30;
    c.EventRecords.assign(ringSize, 0);
    const bool legacy = firmware < Version(1, 9, 0);
    if (legacy) {
        c.EventHeader = {'R', 'L', 'E', 'U'};
        PutDWordLE(c.EventHeader, 48);
        PutDWordLE(c.EventHeader, 1);  // serial
        PutDWordLE(c.EventHeader, firmware);
        PutDWordLE(c.EventHeader, 1);  // analog inputs
        PutDWordLE(c.EventHeader, eventCapacity);
        for (int i = 0; i < 3; ++i) PutDWordLE(c.EventHeader, 0);  // count, head, last id
        PutDWordLE(c.EventHeader, HeaderDate);
        PutDWordLE(c.EventHeader, 0);
        PutWordLE(c.EventHeader, static_cast<std::uint16_t>(ringSize));
        PutWordLE(c.EventHeader, Crc16(c.EventRecords));
        PutDWordLE(c.EventHeader, 0);
    } else {
        PutDWordLE(c.EventHeader, 0x01000000u | 4242u);
        PutDWordLE(c.EventHeader, firmware);
        PutDWordLE(c.EventHeader, eventCapacity);
        for (int i = 0; i < 3; ++i) PutDWordLE(c.EventHeader, 0);
        PutDWordLE(c.EventHeader, HeaderDate);
        PutDWordLE(c.EventHeader, 0);
    }

    PutDWordLE(c.ReportHeader, firmware);
    PutDWordLE(c.ReportHeader, 4242);
    c.ReportHeader.push_back(1);
    c.ReportHeader.push_back(static_cast<std::uint8_t>(totalisers));
    for (int i = 0; i < 10; ++i) c.ReportHeader.push_back(0);
    // The size for firmware outside the ranges below, including the gaps between them: 2.1.24 gets
    // this one, while 2.1.25 gets 8508. The 255 in the upper bounds takes in every build of the
    // last release.
    std::size_t reportSize = 16668;
    if (firmware >= Version(1, 9, 0) && firmware <= Version(1, 10, 20, 255))
        reportSize = 4428;
    else if ((firmware >= Version(2, 1, 25) && firmware <= Version(2, 1, 89, 255)) ||
             (firmware >= Version(2, 2, 0) && firmware <= Version(2, 2, 3, 255)))
        reportSize = 8508;
    // Only the leading word lies outside the period records, whose zero
    // times mark them empty.
    c.ReportData.assign(reportSize, 0);
    c.ReportData[0] = 0x5A;
    c.ReportData[1] = 0xA5;
    return c;
}

void MakeTagsContent(ArchiveContent& content, std::uint32_t firmware, unsigned fields, unsigned capacity,
                     unsigned count) {
    // Eight bytes at the front, then four texts of 24 bytes each.
    constexpr std::size_t RecordSize = 104;
    Bytes h;
    PutDWordLE(h, 0x01000000u | 4243u);  // vendor 1, serial
    PutDWordLE(h, 0);
    PutDWordLE(h, firmware);
    PutWordLE(h, 0);
    h.push_back(static_cast<std::uint8_t>(fields));
    // Fills the 15 bytes written so far up to 18, where the capacity begins.
    h.resize(18, 0);
    PutWordLE(h, static_cast<std::uint16_t>(capacity));
    PutWordLE(h, static_cast<std::uint16_t>(count));
    PutWordLE(h, 0);  // slot of the oldest record
    PutDWordLE(h, count);  // last id
    PutDWordLE(h, HeaderDate);
    PutDWordLE(h, 0);
    content.TagsHeader = std::move(h);

    content.TagsData.assign(std::size_t{capacity} * RecordSize, 0);
    // Stops at the capacity so that no write leaves the ring, even though the header reports the
    // count as given.
    for (unsigned i = 0; i < count && i < capacity; ++i) {
        const std::size_t at = i * RecordSize;
        const std::uint32_t id = i + 1;
        // Ids start at 1 and are stored low byte first, so with the ring not overfilled the last
        // one equals the count in the header.
        for (int b = 0; b < 4; ++b) content.TagsData[at + b] = static_cast<std::uint8_t>(id >> (8 * b));
        const std::string text = "tag " + std::to_string(i);
        for (std::size_t f = 0; f < 4; ++f)
            std::copy(text.begin(), text.end(), content.TagsData.begin() + static_cast<std::ptrdiff_t>(at + 8 + 24 * f));
    }
}

Bytes ForgeTagFieldRecord(unsigned k) { return TagFieldRecord("field " + std::to_string(k)); }

Bytes TagFieldRecord(const std::string& name) {
    Bytes r(248, 0);
    r[0] = 1;
    // The name is cut to 23 bytes, so at least one zero byte always follows it in the zero-filled
    // record.
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(name.size(), 23)),
              r.begin() + 4);
    return r;
}

}  // namespace emulator
