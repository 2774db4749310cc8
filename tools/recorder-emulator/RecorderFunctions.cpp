/*
 * Answers the recorder's own request PDUs from tables held in memory. A device handler passes the
 * PDU to Serve, which takes the store's single lock, chooses a record or block layout by function
 * code, block-write list and firmware, and calls a private method that works on the tables without
 * locking again. A refusal is a thrown ModbusException, and a finished reply must still pass the
 * size limit. The free functions at the end fill a store from a profile and attach it to a device.
 */
#include "tools/recorder-emulator/RecorderFunctions.h"

#include <algorithm>

#include "tools/recorder-emulator/ConfigProfiles.h"
#include "tools/recorder-emulator/ControlRecords.h"
#include "tools/recorder-emulator/LoginFunctions.h"

namespace emulator {

namespace {

// The function a record write lands in.
std::uint8_t ReadFunctionOf(std::uint8_t function) { return function == 102 ? 101 : function == 108 ? 107 : function; }

// Measures the finished reply, so the limit covers all records of one request together: 253 bytes
// pass, 254 raise IllegalDataValue.
Bytes Checked(Bytes reply) {
    if (reply.size() > MaxReplyPdu) throw ModbusException{IllegalDataValue};
    return reply;
}

}  // namespace

void RecorderStore::SetIdentification(std::vector<std::pair<std::uint8_t, std::string>> objects) {
    std::lock_guard lock(FLock);
    FObjects = std::move(objects);
}

std::vector<std::pair<std::uint8_t, std::string>> RecorderStore::Identification() const {
    std::lock_guard lock(FLock);
    return FObjects;
}

// The key holds the reading function, so a record set under 102 replaces the one 101 reads, while
// 100 keeps a list of its own.
void RecorderStore::SetRecord(std::uint8_t function, std::uint8_t number, Bytes bytes) {
    std::lock_guard lock(FLock);
    FRecords[{ReadFunctionOf(function), number}] = std::move(bytes);
}

std::optional<Bytes> RecorderStore::GetRecord(std::uint8_t function, std::uint8_t number) const {
    std::lock_guard lock(FLock);
    const auto it = FRecords.find({ReadFunctionOf(function), number});
    if (it == FRecords.end()) return std::nullopt;
    return it->second;
}

void RecorderStore::SetConfigRecord(std::uint8_t number, Bytes bytes) {
    std::lock_guard lock(FLock);
    FConfigRecords[number] = std::move(bytes);
}

Bytes RecorderStore::GetConfigRecord(std::uint8_t number) const {
    std::lock_guard lock(FLock);
    const auto it = FConfigRecords.find(number);
    return it == FConfigRecords.end() ? Bytes{} : it->second;
}

void RecorderStore::SetFirmware(std::uint32_t firmware) {
    std::lock_guard lock(FLock);
    FFirmware = firmware;
}

void RecorderStore::SetBlockPieces(std::vector<std::size_t> sizes) {
    std::lock_guard lock(FLock);
    FBlockPieces = std::move(sizes);
}

void RecorderStore::SetBlock(BlockKind kind, Bytes bytes) {
    std::lock_guard lock(FLock);
    FBlocks[kind] = std::move(bytes);
}

Bytes RecorderStore::GetBlock(BlockKind kind) const {
    std::lock_guard lock(FLock);
    const auto it = FBlocks.find(kind);
    return it == FBlocks.end() ? Bytes{} : it->second;
}

BlockKind RecorderStore::BlockOf(std::uint8_t function) {
    return function == 105 || function == 106 ? BlockKind::Scheme : BlockKind::Program;
}

// Takes no lock itself: GetBlock does, and one thread must not lock a std::mutex twice.
Bytes RecorderStore::Block(std::uint8_t function) const { return GetBlock(BlockOf(function)); }

Bytes RecorderStore::Serve(const Bytes& request) {
    if (request.empty()) throw ModbusException{IllegalFunction};
    // Held until the reply is built, so no getter sees a request half done. The private methods
    // must use the maps directly, since the public getters would lock again.
    std::lock_guard lock(FLock);
    // A store given no firmware keeps the record layouts.
    const bool programBlock = FFirmware != 0 && ProgramBlockOn107(FFirmware);
    const bool schemeBlock = FFirmware != 0 && KeepsBlocks(FFirmware);
    // Looked up before the switch, so a listed function is a block write whatever the firmware:
    // with 106 in the list, 106 reaches WriteBlock even when no firmware is set.
    if (std::find(FBlockWriteFunctions.begin(), FBlockWriteFunctions.end(), request[0]) != FBlockWriteFunctions.end())
        return Checked(WriteBlock(request));
    switch (request[0]) {
        case 43: return Checked(Identify(request));
        case 100:
        case 101: return Checked(ReadRecords(request));
        // Channel lists above 32 records are read with 107 on every line;
        // where 107 also carries the program block, a block read is the
        // offset alone (the reader asks for such lists one record at a time).
        case 107: return Checked(programBlock && request.size() == 5 ? ReadBlock(request) : ReadRecords(request));
        case 102: return Checked(WriteRecords(request));
        case 108: return Checked(programBlock ? WriteBlock(request) : WriteRecords(request));
        case 105: return Checked(schemeBlock ? ReadBlock(request) : ReadConfigRecord(request));
        case 106: return Checked(schemeBlock ? WriteBlock(request) : WriteConfigRecord(request));
        case 111: return Checked(ReadBlock(request));
        case 112: return Checked(WriteBlock(request));
        default: throw ModbusException{IllegalFunction};
    }
}

void RecorderStore::SetBlockWriteFunctions(std::vector<std::uint8_t> functions) {
    std::lock_guard lock(FLock);
    FBlockWriteFunctions = std::move(functions);
}

Bytes RecorderStore::Identify(const Bytes& request) const { return DeviceIdentificationReply(request, FObjects); }

// Each record number is answered with number, size and bytes: 101, 3, 7 with records of two and
// one bytes gives 101, 3, 2, a, b, 7, 1, c. One unknown number refuses the whole request.
Bytes RecorderStore::ReadRecords(const Bytes& request) const {
    if (request.size() < 2) throw ModbusException{IllegalDataValue};
    Bytes reply{request[0]};
    for (std::size_t i = 1; i < request.size(); ++i) {
        const auto it = FRecords.find({request[0], request[i]});
        if (it == FRecords.end()) throw ModbusException{IllegalDataAddress};
        reply.push_back(request[i]);
        // The cast cannot shorten the size in a reply that is sent: a record above 250 bytes
        // already takes the reply past 253, which Checked refuses.
        reply.push_back(static_cast<std::uint8_t>(it->second.size()));
        reply.insert(reply.end(), it->second.begin(), it->second.end());
    }
    return reply;
}

Bytes RecorderStore::WriteRecords(const Bytes& request) {
    Bytes reply{request[0]};
    const std::uint8_t target = ReadFunctionOf(request[0]);
    std::size_t pos = 1;
    while (pos < request.size()) {
        // The first half guards the read of the size byte in the second. For 102, 5, 2, a, b the
        // entry at 1 ends at 1 + 2 + 2 = 5, the request's size, and is accepted.
        if (pos + 2 > request.size() || pos + 2 + request[pos + 1] > request.size())
            throw ModbusException{IllegalDataValue};
        const std::uint8_t number = request[pos];
        FRecords[{target, number}] = Bytes(request.begin() + static_cast<long>(pos) + 2,
                                           request.begin() + static_cast<long>(pos) + 2 + request[pos + 1]);
        reply.push_back(number);
        reply.push_back(0);
        pos += 2 + request[pos + 1];
    }
    if (reply.size() == 1) throw ModbusException{IllegalDataValue};
    return reply;
}

Bytes RecorderStore::ReadConfigRecord(const Bytes& request) const {
    if (request.size() != 5) throw ModbusException{IllegalDataValue};
    const std::uint8_t number = request[1];
    const std::uint8_t count = request[2];
    const std::uint16_t piece = GetWordLE(request, 3);
    const auto it = FConfigRecords.find(number);
    if (it == FConfigRecords.end()) throw ModbusException{IllegalDataAddress};
    const Bytes& data = it->second;
    // A count of 0 asks for the record's size instead of data; the piece number is then ignored.
    if (count == 0) {
        Bytes reply{105};
        PutDWordLE(reply, static_cast<std::uint32_t>(data.size()));
        return reply;
    }
    const std::size_t from = std::size_t{piece} * ConfigPiece;
    // A start exactly at the end is allowed and gives an empty piece. In a 600-byte record piece 2
    // starts at 496 and yields the 104 bytes left, while piece 3 would start at 744 and is
    // refused.
    if (from > data.size()) throw ModbusException{IllegalDataAddress};
    const std::size_t k = std::min({std::size_t{count}, ConfigPiece, data.size() - from});
    Bytes reply{105, number, static_cast<std::uint8_t>(k), request[3], request[4]};
    reply.insert(reply.end(), data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(from + k));
    return reply;
}

Bytes RecorderStore::WriteConfigRecord(const Bytes& request) {
    if (request.size() < 5 || request.size() != 5u + request[2] || request[2] > ConfigPiece)
        throw ModbusException{IllegalDataValue};
    const std::uint8_t number = request[1];
    const std::size_t from = std::size_t{GetWordLE(request, 3)} * ConfigPiece;
    Bytes& data = FConfigRecords[number];
    if (from == 0) data.clear();  // a write starts the record anew
    // Pieces must arrive in order, as the record has to hold exactly the bytes before the new one.
    // 600 bytes come as 248, 248 and 104; a shorter piece has to be the last, since no later start
    // would match.
    if (from != data.size()) throw ModbusException{IllegalDataAddress};
    data.insert(data.end(), request.begin() + 5, request.end());
    return Bytes(request.begin(), request.begin() + 5);
}

Bytes RecorderStore::WriteBlock(const Bytes& request) {
    if (request.size() < 7) throw ModbusException{IllegalDataValue};
    const std::uint32_t offset = GetDWordLE(request, 1);
    const std::uint16_t count = GetWordLE(request, 5);
    if (request.size() != 7u + count) throw ModbusException{IllegalDataValue};
    Bytes& block = FBlocks[BlockOf(request[0])];
    if (offset == 0) block.clear();
    // Offsets count bytes here, not pieces: after 100 bytes at 0 the next part must start at 100,
    // whatever its length.
    if (offset != block.size()) throw ModbusException{IllegalDataAddress};
    block.insert(block.end(), request.begin() + 7, request.end());
    return Bytes(request.begin(), request.begin() + 7);
}

Bytes RecorderStore::ReadBlock(const Bytes& request) {
    if (request.size() != 5) throw ModbusException{IllegalDataValue};
    const std::uint32_t offset = GetDWordLE(request, 1);
    // One counter serves both blocks, so a read of either from offset 0 restarts the sequence of
    // piece sizes.
    if (offset == 0) FBlockReads = 0;
    const auto it = FBlocks.find(BlockOf(request[0]));
    // A device without the block answers with a head of format 0.
    const Bytes none(12, 0);
    const Bytes& block = it == FBlocks.end() ? none : it->second;
    // With the 7 bytes of echoed request and count, 246 data bytes fill a reply of 253.
    std::size_t piece = 246;
    // The index stops at the last size: with sizes 100 and 0 the first read gives up to 100 bytes
    // and later ones none. The emptiness test keeps size() - 1 from wrapping.
    if (!FBlockPieces.empty()) piece = FBlockPieces[std::min(FBlockReads, FBlockPieces.size() - 1)];
    ++FBlockReads;
    // An offset past the end is cut to the end and answered with a count of 0, not refused as in
    // ReadConfigRecord. A 300-byte block read at the default size gives 246, then 54, then 0.
    const std::size_t from = std::min<std::size_t>(offset, block.size());
    const std::size_t k = std::min(piece, block.size() - from);
    Bytes reply(request.begin(), request.end());
    reply.push_back(static_cast<std::uint8_t>(k));
    reply.push_back(static_cast<std::uint8_t>(k >> 8));
    reply.insert(reply.end(), block.begin() + static_cast<long>(from), block.begin() + static_cast<long>(from + k));
    return reply;
}

// Each handler holds its own share of the store, which therefore stays alive after the caller lets
// its pointer go.
std::shared_ptr<ControlRecordLog> InstallRecorder(Device& device, const std::shared_ptr<RecorderStore>& store) {
    for (std::uint8_t function : {43, 100, 101, 102, 105, 106, 107, 108, 111, 112})
        device.SetHandler(function, [store](const Bytes& request) { return store->Serve(request); });
    auto control = InstallControlRecords(device, store);
    InstallLogin(device);
    return control;
}

std::shared_ptr<RecorderStore> MakeProfileStore(const RecorderProfile& profile) {
    auto store = std::make_shared<RecorderStore>();
    store->SetIdentification({{0, profile.Vendor}, {1, profile.ProductCode}, {2, profile.Revision}});
    for (const auto& [number, bytes] : profile.InfoRecords) store->SetRecord(100, number, bytes);
    for (const auto& [number, bytes] : profile.TotaliserRecords) store->SetRecord(101, number, bytes);
    store->SetFirmware(profile.Firmware);
    store->SetBlockPieces(profile.BlockPieces);
    if (profile.Config) InstallConfiguration(*store, profile.Firmware, *profile.Config);
    return store;
}

std::shared_ptr<RecorderStore> InstallRecorderProfile(Device& device, const RecorderProfile& profile) {
    auto store = MakeProfileStore(profile);
    InstallRecorder(device, store);
    return store;
}

// The archive has a store of its own and takes its reply limit from the caller, so Checked does
// not bind it.
std::shared_ptr<ArchiveStore> InstallArchiveProfile(Device& device, const RecorderProfile& profile,
                                                    std::size_t maxReplyPdu) {
    auto store = std::make_shared<ArchiveStore>(profile.Archive, maxReplyPdu);
    InstallArchive(device, store);
    return store;
}

}  // namespace emulator
