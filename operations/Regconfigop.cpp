/*
 * Identifies a Modbus device, decides by its firmware version whether it can be handled, and moves
 * its records and configuration over a transport the caller supplies. ReadDeviceInfo starts with
 * CheckVersion, sizes the progress range from the general record and then fills the TRegInfo
 * through ReadRecordList, which batches records and hands them to a decoder. Identify is a
 * separate step that sets Brand, which CheckVersion overwrites for some firmware only. Transfers
 * report through a progress event and return false when it asks to stop, while failures leave as
 * exceptions. The password routines stand apart and keep a short password protected in memory.
 */
#include "operations/Regconfigop.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/Cpmemory.h"
#include "base/cp1251.h"
#include "model/Registratorinfo.h"
#include "operations/Regconfigop_shared.h"
#include "platform/Format.h"

using ModbusMaster::CBaseModbus;
using ModbusMaster::PduGetDWordLE;
using ModbusMaster::TBaseModbusMessage;

// ------------------------------------------------------------- register reads

namespace ModbusMaster {

namespace {

// The request of a standard read: start and count, big-endian.
void SetStandardRead(TBaseModbusMessage& m, std::uint8_t function, std::uint16_t start, std::uint16_t count,
                     std::uint16_t limit) {
    // The callers pass limits that keep the reply's data at 250 bytes: 125 registers of 2 bytes,
    // or 2000 bits at 8 to a byte. A count of zero is let through.
    if (count > limit) throw rtl::Exception("Invalid Quantity of Registers");
    m.SetRequestFunction(function);
    PduSetWordBE(m.Request(), 0, start);
    PduSetWordBE(m.Request(), 2, count);
    // The length takes in the unit address and the function code ahead of the two words: 1 + 1 + 2
    // + 2 = 6.
    m.SetRequestLength(6);
}

}  // namespace

TModbusCommandReadRegisters::TModbusCommandReadRegisters(std::uint8_t function, std::uint16_t start,
                                                         std::uint16_t count)
    : FCount(count) {
    SetStandardRead(*this, function, start, count, 125);
}

// Accepts a reply only when its length and its own byte count both match the request. For 10
// registers that is 20 data bytes, plus 3 for unit address, function and byte count, so a length
// of 23.
bool TModbusCommandReadRegisters::ParseReply() {
    return ReplyLength() == 2u * FCount + 3u && ReplyData()[0] == 2u * FCount;
}

TModbusCommandReadDiscreteRegisters::TModbusCommandReadDiscreteRegisters(std::uint8_t function,
                                                                         std::uint16_t start, std::uint16_t count)
    : FCount(count) {
    SetStandardRead(*this, function, start, count, 2000);
}

bool TModbusCommandReadDiscreteRegisters::ParseReply() {
    // Bits come packed eight to a byte with the last byte partly filled, so the division rounds
    // up: 10 inputs give (10 + 7) / 8 = 2 bytes and a reply length of 5.
    const std::uint32_t bytes = (FCount + 7u) / 8u;
    return ReplyLength() == bytes + 3u && ReplyData()[0] == bytes;
}

TModbusCommand43ReadDeviceID::TModbusCommand43ReadDeviceID() {
    SetRequestFunction(43);
    RequestData()[0] = 14;  // MEI type: device identification
    RequestData()[1] = 1;   // basic objects
    RequestData()[2] = 0;   // from object 0
    SetRequestLength(5);
}

// Six bytes are the header in front of the objects, and its last byte holds the object count that
// GetDeviceIdObject reads. The objects themselves are bounds-checked there, not here.
bool TModbusCommand43ReadDeviceID::ParseReply() { return ReplyDataLength() >= 6; }

}  // namespace ModbusMaster

namespace Registrator {

using namespace opshared;

namespace {

// The memory protection of cached passwords; one for the program.
TCryptProtectMemory& MemoryProtection() {
    static TCryptProtectMemory protection;
    return protection;
}

// While set, LoadCachedPassword takes its failure path without trying to unprotect. Atomic, so
// that setting it while another thread loads a password is no data race.
std::atomic<bool> UnprotectFails{false};

// Called inside a handler: names the failure after the record and keeps it
// as the cause. A cancel is not a failure of the record and passes as it is.
[[noreturn]] void RaiseRecordFailure(const rtl::TStringList* names, std::uint32_t index) {
    // The bare throw below needs an exception in flight, so a call from outside a handler would
    // terminate the program.
    const std::string name = RecordNameText(names, index);
    try {
        throw;
    } catch (const ModbusMaster::EMBCancelError&) {
        throw;
    } catch (const EMervaneInvalid& e) {
        // Handlers are tried in order, so the specific ones have to stay ahead of the general
        // ones. An exception that matches none of them leaves unchanged.
        throw ERegRecordError(rtl::Format(rtl::LoadStr(sRegRecordInvalid), name, e.Message()));
    } catch (const rtl::Exception& e) {
        throw ERegRecordError(rtl::Format(rtl::LoadStr(sRegRecordFailed), name, e.Message()));
    } catch (const std::exception& e) {
        throw ERegRecordError(rtl::Format(rtl::LoadStr(sRegRecordFailed), name, std::string(e.what())));
    }
}

// Record numbers are one byte: a list beyond 255 would silently address
// records 0, 1, ... of the same function.
void CheckRecordRange(const CBaseModbus& transport, std::uint8_t unit, std::uint32_t first,
                      std::uint32_t count) {
    // Widened to 64 bits so that a large sum cannot wrap back below the limit; count is tested
    // first because count - 1 has no meaning for an empty list. From record 176, 80 records end at
    // 255 and pass, while 81 would need record 256 and throw.
    if (count != 0 && std::uint64_t{first} + count - 1 > 255)
        throw EMBInternalError(transport.GetDescription(unit), "rec num");
}

// The size query of a configuration record: its reply is the bare size,
// which the piece check would take for a malformed piece.
class TConfigRecordSizeQuery : public ModbusMaster::TRegReadConfigRecordCommand {
public:
    explicit TConfigRecordSizeQuery(std::uint8_t record) : TRegReadConfigRecordCommand(record) {}
    bool ParseReply() override { return true; }
};

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

// A range of firmware versions, both ends included, that shares one layout of the
// device-information record. CheckVersion tests only MinLength before it reads, so Copied,
// FactoryAt + 4 and the byte used for the brand must all lie within MinLength. Code is the error
// text for a record that is too short.
struct TFirmwareBand {
    std::uint32_t Low, High;
    std::uint32_t MinLength;
    const char* Code;
    std::uint32_t Copied;
    std::uint32_t FactoryAt;
    // Kept leaves Brand as it was, so a value set by Identify survives; FromOptions takes it from
    // two bits of byte 9, FromByte23 from that whole byte.
    enum { Kept, FromOptions, FromByte23 } BrandFrom;
};

constexpr TFirmwareBand FirmwareBands[] = {
    {V(1, 3, 0), V(1, 4, 255, 255), 34, "13", 34, 14, TFirmwareBand::Kept},
    {V(1, 5, 0), V(1, 5, 255, 255), 40, "15", 40, 20, TFirmwareBand::Kept},
    {V(1, 6, 0), V(1, 6, 255, 255), 44, "16", 44, 24, TFirmwareBand::FromOptions},
    {V(1, 7, 0), V(1, 7, 255, 255), 44, "17", 44, 24, TFirmwareBand::FromOptions},
    {V(1, 8, 0), V(1, 8, 255, 255), 44, "18", 44, 24, TFirmwareBand::FromOptions},
    {V(1, 9, 0), V(1, 10, 20, 255), 44, "19", 44, 24, TFirmwareBand::FromOptions},
    {V(2, 0, 0), V(2, 1, 160, 255), 28, "20", 28, 24, TFirmwareBand::FromByte23},
    {V(2, 2, 0), V(2, 2, 3, 255), 28, "20", 28, 24, TFirmwareBand::FromByte23},
};


}  // namespace

// ------------------------------------------------------------ free routines

void MBTransact(CBaseModbus& transport, std::uint8_t unit, TBaseModbusMessage& message) {
    transport.Transact(unit, message);
}

// Fits as many records as possible into 252 bytes, counting 2 extra bytes for each, but no more
// than are left. Records of 34 bytes go 252 / 36 = 7 at a time, 1-byte records 84 at a time. A
// size of 0 means unknown and asks for a single record. The offset must not exceed count, as their
// difference is unsigned.
std::uint32_t RecordsPerRequest(std::uint32_t offset, std::uint32_t count, std::uint32_t recordSize) {
    if (recordSize == 0) return 1;
    return std::min(252u / (recordSize + 2), count - offset);
}

// Falls back to the one-based number when there is no list or the list is too short, so index 0
// reads as "1". Widening before the addition keeps the largest index from wrapping to 0.
std::string RecordNameText(const rtl::TStringList* names, std::uint32_t index) {
    if (names && index < static_cast<std::uint32_t>(names->Count())) return names->Strings(static_cast<int>(index));
    return std::to_string(std::uint64_t{index} + 1);
}

// Writes through a volatile pointer, because a compiler may drop a plain fill of a buffer that is
// not read again.
void* SecureZeroBytes(void* buffer, std::size_t length) {
    volatile std::uint8_t* p = static_cast<volatile std::uint8_t*>(buffer);
    for (std::size_t i = 0; i < length; ++i) p[i] = 0;
    return buffer;
}

// Keeps at most 15 bytes, so a password of 20 is cut to its first 15 without notice. The zeros
// written first pad the rest, and LoadCachedPassword finds the end of the text by them.
void StoreCachedPassword(std::uint8_t (&buffer)[16], const std::string& password) {
    SecureZeroBytes(buffer, sizeof buffer);
    std::memcpy(buffer, password.data(), std::min<std::size_t>(password.size(), 15));
    MemoryProtection().Protect(buffer, sizeof buffer, TCryptProtectMemory::SameProcess);
}

// Unprotects a copy, so the cached buffer stays protected and can be loaded again. If that fails,
// password keeps the value it came in with.
void LoadCachedPassword(const std::uint8_t (&buffer)[16], std::string& password) {
    std::uint8_t copy[16];
    std::memcpy(copy, buffer, sizeof copy);
    if (!UnprotectFails && MemoryProtection().Unprotect(copy, sizeof copy, TCryptProtectMemory::SameProcess)) {
        // A password that fills all 15 bytes has no zero among them; end then stands at copy + 15
        // and the whole text is taken.
        const auto* end = std::find(copy, copy + 15, 0);
        password.assign(reinterpret_cast<const char*>(copy), static_cast<std::size_t>(end - copy));
    }
    // The copy may hold the password in clear text, so it is wiped whether or not unprotecting
    // worked.
    SecureZeroBytes(copy, sizeof copy);
}

void SetCachedPasswordUnprotectFails(bool fails) { UnprotectFails = fails; }

// Walks the entries behind the header, each an id, a length and that many bytes. If the first
// object has 6 bytes, its text lies at 8 to 13 and the next entry starts at 14. The walk ends at
// an entry that would reach past the reply; an id not found by then gives an empty string.
std::string GetDeviceIdObject(const ModbusMaster::TModbusCommand43ReadDeviceID& reply, std::uint8_t id) {
    const std::uint32_t length = reply.ReplyDataLength();
    if (length < 6) return {};
    const std::uint8_t* data = reply.ReplyData();
    std::uint32_t pos = 6;
    for (unsigned i = 0; i < data[5] && pos + 2 <= length; ++i) {
        const std::uint32_t size = data[pos + 1];
        if (pos + 2 + size > length) break;
        if (data[pos] == id) return std::string(reinterpret_cast<const char*>(data + pos + 2), size);
        pos += 2 + size;
    }
    return {};
}

// ------------------------------------------------------------ record lists

bool TRegConfigOp::ReadRecordList(CBaseModbus& transport, std::uint8_t unit, std::uint8_t function,
                                  std::int32_t& maximum, std::int32_t& position,
                                  const TRegProgressEvent& progress, const rtl::TStringList* names,
                                  const TRegRecordDecoder& decoder, std::uint32_t recordSize,
                                  std::uint32_t count, std::uint32_t indexBase, std::uint32_t first) {
    if (count == 0) return true;
    // Stands outside the try block, so a range error leaves as it is, without a record name.
    CheckRecordRange(transport, unit, first, count);
    std::uint32_t offset = 0;
    while (offset < count) {
        // The record size serves only to size the request; the decoder is given the actual length
        // of each record.
        const std::uint32_t n = RecordsPerRequest(offset, count, recordSize);
        std::uint32_t received = 0;
        try {
            ModbusMaster::TModbusReadRecordCommand command(function, first, offset, n);
            MBTransact(transport, unit, command);
            const auto& records = command.Records();
            received = static_cast<std::uint32_t>(records.size());
            if (progress) {
                position += static_cast<std::int32_t>(received);
                // A stop at this point drops the records just received without decoding them,
                // while those of earlier requests have already gone to the decoder.
                if (Report(progress, position, maximum)) return false;
            }
            for (std::uint32_t j = 0; j < received; ++j)
                if (decoder)
                    decoder(indexBase + offset + j, records[j].data(),
                            static_cast<std::uint32_t>(records[j].size()));
        } catch (...) {
            // One request can cover several records; the name used is that of the first of them.
            RaiseRecordFailure(names, indexBase + offset);
        }
        // Advances by what arrived rather than by what was asked for, so the next request starts
        // at the first record not yet received.
        offset += received;
    }
    return true;
}

bool TRegConfigOp::ReadInfoRecords(CBaseModbus& transport, std::uint8_t unit, std::uint32_t first,
                                   std::int32_t& maximum, std::int32_t& position,
                                   const TRegProgressEvent& progress, const rtl::TStringList* names,
                                   const TRegRecordDecoder& decoder, std::uint32_t recordSize,
                                   std::uint32_t count) {
    // Information records are read with function 100. The decoder's index starts at 0 whatever
    // record number the list starts at.
    return ReadRecordList(transport, unit, 100, maximum, position, progress, names, decoder, recordSize,
                          count, 0, first);
}

bool TRegConfigOp::ReadConfigRecords(CBaseModbus& transport, std::uint8_t unit, std::uint8_t function,
                                     std::int32_t& maximum, std::int32_t& position,
                                     const TRegProgressEvent& progress, const rtl::TStringList* names,
                                     const TRegRecordDecoder& decoder, std::uint32_t recordSize,
                                     std::uint32_t count, std::uint32_t first) {
    return ReadRecordList(transport, unit, function, maximum, position, progress, names, decoder,
                          recordSize, count, 0, first);
}

bool TRegConfigOp::WriteRecordList(CBaseModbus& transport, std::uint8_t unit, std::uint32_t context,
                                   std::int32_t& maximum, std::int32_t& position,
                                   const TRegProgressEvent& progress, const rtl::TStringList* names,
                                   const TRegRecordEncoder& encoder, std::uint32_t count,
                                   std::uint32_t first, std::uint8_t function) {
    CheckRecordRange(transport, unit, first, count);
    // Sends one record per request, unlike reading, so a failure names exactly the record
    // concerned. Records sent before a stop or a failure are not taken back.
    for (std::uint32_t i = 0; i < count; ++i) {
        try {
            std::vector<std::uint8_t> bytes;
            if (encoder) encoder(context, i, bytes);
            ModbusMaster::TModbusWriteRecordCommand command(function, first, i, {bytes});
            MBTransact(transport, unit, command);
        } catch (...) {
            RaiseRecordFailure(names, i);
        }
        if (progress) {
            ++position;
            if (Report(progress, position, maximum)) return false;
        }
    }
    return true;
}

// ------------------------------------------------- configuration records, blocks

bool TRegConfigOp::ReadConfigRecord(std::uint8_t record, CBaseModbus& transport, std::uint8_t unit,
                                    std::int32_t& size, std::int32_t& position,
                                    const TRegProgressEvent& progress, rtl::TStream& stream) {
    TConfigRecordSizeQuery query(record);
    MBTransact(transport, unit, query);
    // The size arrives as a bare little-endian 32-bit number; another reply length is refused
    // before it is read.
    if (query.ReplyDataLength() != 4) throw EMBInternalError(transport.GetDescription(unit), "rec size 1");
    const std::uint32_t total = PduGetDWordLE(query.Reply(), 0);
    if (total > MaxConfigRecordSize) throw EMBInternalError(transport.GetDescription(unit), "rec size 2");

    // From here size and position serve as the progress range of this one record, replacing what
    // the caller had in them.
    size = static_cast<std::int32_t>(total);
    position = 0;
    if (Report(progress, 0, size)) return false;

    ModbusMaster::TRegReadConfigRecordCommand command(record);
    // The size query leaves this byte as constructed; setting the piece length is what makes the
    // same command fetch data.
    command.RequestData()[1] = static_cast<std::uint8_t>(ConfigRecordPiece);
    std::uint32_t remaining = total;
    while (remaining > 0) {
        MBTransact(transport, unit, command);
        const std::uint32_t k = command.CopyDataTo(stream);
        position += static_cast<std::int32_t>(k);
        if (Report(progress, position, size)) return false;
        // A piece shorter than a full one ends the reading, just as reaching the announced size
        // does.
        if (k < ConfigRecordPiece || remaining <= k) break;
        remaining -= k;
        // The offset counts pieces, not bytes, so it grows by one however long the piece is.
        command.SetOffset(command.Offset() + 1u);
    }
    return true;
}

bool TRegConfigOp::WriteConfigRecord(std::uint8_t record, CBaseModbus& transport, std::uint8_t unit,
                                     std::int32_t& size, std::int32_t& position,
                                     const TRegProgressEvent& progress, rtl::TStream& stream) {
    // Sends what lies between the stream's current position and its end, so the caller has to
    // position the stream first. With nothing left there, no request goes out.
    const std::int64_t available = stream.Size() - stream.Position();
    const std::uint64_t total = available > 0 ? static_cast<std::uint64_t>(available) : 0;
    if (total > MaxConfigRecordSize) throw EMBInternalError(transport.GetDescription(unit), "rec size 2");

    size = static_cast<std::int32_t>(total);
    position = 0;
    if (Report(progress, 0, size)) return false;

    ModbusMaster::TRegWriteConfigRecordCommand command(record);
    command.SetOffset(0);
    std::uint64_t remaining = total;
    std::uint32_t piece = 0;
    while (remaining >= 1) {
        const auto k = static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining, ConfigRecordPiece));
        // The device is given the piece number, which matches a place in the record only while all
        // pieces but the last are exactly ConfigRecordPiece bytes long.
        command.SetOffset(piece);
        command.SetData(stream, k);
        MBTransact(transport, unit, command);
        position += static_cast<std::int32_t>(k);
        if (Report(progress, position, size)) return false;
        ++piece;
        remaining -= k;
    }
    return true;
}

bool TRegConfigOp::WriteConfigBlock(TRegWriteConfigBlockCommand& command, CBaseModbus& transport,
                                    std::uint8_t unit, std::int32_t& size, std::int32_t& position,
                                    const TRegProgressEvent& progress, rtl::TStream& stream) {
    const std::int64_t available = stream.Size() - stream.Position();
    const std::uint64_t total = available > 0 ? static_cast<std::uint64_t>(available) : 0;
    size = static_cast<std::int32_t>(total);
    position = 0;
    if (Report(progress, 0, size)) return false;

    // The command sets its own piece size here, and no limit is placed on the total as there is
    // for configuration records.
    const std::uint32_t piece = command.MaxPieceSize();
    std::uint64_t remaining = total;
    while (remaining > 0) {
        const auto k = static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining, piece));
        command.SetData(stream, k);
        MBTransact(transport, unit, command);
        position += static_cast<std::int32_t>(k);
        if (Report(progress, position, size)) return false;
        // This offset counts bytes, unlike the piece number in WriteConfigRecord, and continues
        // from what the caller set in the command: starting at 1000, a first piece of 200 bytes
        // puts the second at 1200.
        command.SetOffset(command.Offset() + k);
        remaining -= k;
    }
    return true;
}

// ------------------------------------------------------ identification, gate

void TRegConfigOp::Identify(CBaseModbus& transport, std::uint8_t unit) {
    ModbusMaster::TModbusCommand43ReadDeviceID command;
    MBTransact(transport, unit, command);
    const unsigned objects = command.ObjectCount();

    // The three texts are stored before they are judged, so they keep the reply's values even when
    // the device is refused below.
    if (objects >= 3) {
        VendorName = GetDeviceIdObject(command, 0);
        ProductCode = GetDeviceIdObject(command, 1);
        Revision = GetDeviceIdObject(command, 2);
        // One vendor name is accepted with both product prefixes, so the vendor alone does not
        // settle the brand; the prefix does.
        if ((VendorName == "Varnoko" || VendorName == "Kelvarin") && StartsWith(ProductCode, "Varnoko-TL-")) {
            Brand = 0;
            return;
        }
        if ((VendorName == "Dorvel" || VendorName == "Kelvarin") && StartsWith(ProductCode, "Dorvel-540")) {
            Brand = 1;
            return;
        }
    }
    // Collects the texts of ids 0 to objects - 1 for the error message, converted to UTF-8. An id
    // the reply does not contain adds an empty line.
    std::string text;
    for (unsigned i = 0; i < objects; ++i)
        text += "\n" + cp1251_to_utf8(GetDeviceIdObject(command, static_cast<std::uint8_t>(i)));
    throw EMBUnsupportedDevice(transport.GetDescription(unit), text);
}

void TRegConfigOp::CheckVersion(CBaseModbus& transport, std::uint8_t unit, TRegInfo* info) {
    TModbusReadDeviceInfo command;
    MBTransact(transport, unit, command);
    const std::string description = transport.GetDescription(unit);
    // The first eight bytes hold the hardware version and then the firmware version, both
    // little-endian; the tests below need both.
    if (command.Records().empty() || command.Records()[0].size() < 8)
        throw EMBUnsupportedDevice(description, "13");
    const auto& record = command.Records()[0];
    const std::uint32_t version = GetLE32(record.data() + 4);
    // Stored ahead of the checks, so the version stays available after a refusal.
    FirmwareVersion = version;

    if (version < V(1, 3, 0)) throw EMBUnsupportedOldVersion(description, V(1, 3, 0), version);
    const TFirmwareBand* band = nullptr;
    for (const TFirmwareBand& b : FirmwareBands)
        if (version >= b.Low && version <= b.High) band = &b;
    if (!band) {
        const std::uint32_t limit = version < V(2, 0, 0) ? V(1, 10, 20, 255) : V(2, 1, 160, 255);
        throw EMBUnsupportedNewVersion(description, limit, version);
    }
    if (record.size() < band->MinLength) throw EMBUnsupportedDevice(description, band->Code);

    // Clearing first removes the tail of an earlier, longer record: after one of 44 bytes, a
    // 28-byte copy would otherwise leave the old bytes 28 to 43 in place.
    DeviceInfoRecord.fill(0);
    std::copy_n(record.begin(), band->Copied, DeviceInfoRecord.begin());
    FactoryNumber = GetLE32(record.data() + band->FactoryAt);
    // Bit 3 takes precedence over bit 4: 0x18 gives 1, 0x10 gives 2, and neither bit gives 0.
    if (band->BrandFrom == TFirmwareBand::FromOptions)
        Brand = (record[9] & 0x08) ? 1 : (record[9] & 0x10) ? 2 : 0;
    else if (band->BrandFrom == TFirmwareBand::FromByte23)
        Brand = static_cast<std::int8_t>(record[23]);

    // Tested after the members above are set, so a refusal here leaves them filled; info is
    // touched only once this test has passed.
    const std::uint32_t hardware = GetLE32(record.data());
    if (hardware < V(1, 4, 0))
        throw EMBUnsupportedDevice(description, rtl::Format("hw %u.%u.%u", hardware >> 24,
                                                            (hardware >> 16) & 0xFF, (hardware >> 8) & 0xFF));
    if (info) {
        info->FirmwareVersion = version;
        info->DecodeDeviceInfo(record.data(), record.size());
    }
}

// ------------------------------------------------------- device information

namespace {

// Capabilities by the option bits of the device-information record.
bool HasOption(const TRegInfo& info, unsigned bit) { return (info.Options >> bit) & 1u; }
bool HasCPPanels(const TRegInfo& info) { return HasOption(info, 10); }
bool HasTags(const TRegInfo& info) { return HasOption(info, 13); }
bool HasMnemonicSchemes(const TRegInfo& info) { return HasOption(info, 14); }
bool HasUserTables(const TRegInfo& info) { return HasOption(info, 19); }
bool HasKVD2(const TRegInfo& info) { return HasOption(info, 24) || HasOption(info, 27); }
// The tablo page comes with its page link; the script program with the
// program block format (2.1.70.0, not the 2.2 line).
bool HasTabloPage(const TRegInfo& info) { return info.HasTabloPageLink(); }
bool HasProgram(const TRegInfo& info) {
    return info.FirmwareVersion >= V(2, 1, 70) && info.FirmwareVersion <= V(2, 1, 160, 255);
}

}  // namespace

// Adds up the steps by firmware line; the branches run in ascending order, each relying on the
// ones before it to have taken the older versions. It needs the counts in info, so the general
// record must be decoded first. Firmware 1.5 with 6 analog inputs, 2 digital inputs, 4 outputs, 1
// page and nothing else gives 12 + 4 + 4 + 1 + 4 = 25.
std::int32_t TRegConfigOp::DeviceInfoProgressMaximum(const TRegInfo& info) {
    const std::uint32_t v = info.FirmwareVersion;
    const auto AI = static_cast<std::int64_t>(info.AIChannels.size());
    const auto DI = static_cast<std::int64_t>(info.DIChannels.size());
    const auto SIG = static_cast<std::int64_t>(info.Signals.size());
    const std::int64_t DO = info.DOCount, DOX = info.ExtraDOCount, AO = info.AOCount, AOX = info.ExtraAOCount;
    const std::int64_t IP = info.PowerSupplyCount, PG = info.DisplayPageCount;
    const std::int64_t SM = info.SummatorCount, CT = info.CounterCount, TTL = info.TotaliserCount;
    const std::int64_t TMR = info.TimerCount, CTL = info.RegulatorCount, TAGS = info.TagCount;
    const std::int64_t CP = HasCPPanels(info) ? 1 : 0;
    const std::int64_t D = info.HasPowerSupplyChannels() ? DO + DOX : 0;
    std::int64_t m = 0;
    if (v < V(1, 6, 0))
        m = 2 * AI + 2 * DI + DO + PG + SM + CT + 4;
    else if (v < V(1, 8, 0))
        m = 2 * AI + 2 * DI + DO + PG + SM + CT + TMR + 5;
    else if (v < V(1, 10, 0))
        m = 2 * AI + 2 * DI + DO + PG + SM + CT + TTL + TMR + CP + 5;
    else if (v < V(2, 0, 0))
        m = D + SIG + 2 * AI + 2 * DI + DO + PG + SM + CT + TTL + TMR + CP + 5;
    else if (v < V(2, 1, 0))
        m = D + 2 * AI + DI + PG + SM + CT + TMR + 7;
    else
        m = D + SIG + 2 * AI + 2 * DI + DO + DOX + AO + AOX + IP + PG + (HasTabloPage(info) ? 1 : 0) + SM + CT +
            TTL + TMR + CTL + CP + (HasKVD2(info) ? 1 : 0) + (HasProgram(info) ? 1 : 0) +
            (HasUserTables(info) ? 1 : 0) + (HasMnemonicSchemes(info) ? 1 : 0) + (HasTags(info) ? TAGS : 0) + 5;
    return static_cast<std::int32_t>(m);
}

bool TRegConfigOp::ReadDeviceInfo(CBaseModbus& transport, std::uint8_t unit, const TRegProgressEvent& progress,
                                  TRegInfo* info) {
    // A null info yields the same false as a stop by the user, before a request is sent.
    if (!info) return false;
    CheckVersion(transport, unit, info);

    // Returns true when reading should stop. Without a progress event the position is not moved.
    auto step = [&] {
        if (!progress) return false;
        ++ProgressPosition;
        return Report(progress, ProgressPosition, ProgressMaximum);
    };
    // CheckVersion counts as two steps. They are reported against the maximum the caller left,
    // since the real one depends on counts that are read next.
    if (step() || step()) return false;

    TModbusReadGeneralInfo general;
    MBTransact(transport, unit, general);
    // The reply check of the read guarantees the one record asked for.
    const auto& record = general.Records().front();
    info->DecodeGeneralInfo(record.data(), record.size());

    const std::uint32_t v = info->FirmwareVersion;
    // Firmware 1.8 has a row in the version table and so passes CheckVersion, but is refused here,
    // before channel records are read.
    if (v >= V(1, 8, 0) && v < V(1, 9, 0)) throw EMBUnsupportedVersion(transport.GetDescription(unit), v);
    ProgressMaximum = DeviceInfoProgressMaximum(*info);
    if (step()) return false;

    const bool v2 = v >= V(2, 0, 0);
    // Signal records exist from 1.10.0 on. Starting at 208, at most 48 of them fit below the
    // one-byte limit, as 208 + 48 - 1 = 255.
    if (v >= V(1, 10, 0)) {
        const auto size = static_cast<std::uint32_t>(TRegInfo::GetAIInfoRecordSize(v));
        if (!ReadInfoRecords(transport, unit, 208, ProgressMaximum, ProgressPosition, progress, nullptr,
                             [info](std::uint32_t i, const std::uint8_t* b, std::uint32_t n) {
                                 info->DecodeSignalInfo(i, b, n);
                             },
                             size, static_cast<std::uint32_t>(info->Signals.size())))
            return false;
    }
    // The layout depends on the measuring firmware as well as the main one, so both versions go
    // into the choice of record size.
    const auto aiSize = static_cast<std::uint32_t>(
        TRegInfo::SelectInfoLayout(TRegVersionPair{v, info->MeasuringFirmwareVersion}));
    if (!ReadInfoRecords(transport, unit, 16, ProgressMaximum, ProgressPosition, progress, nullptr,
                         [info](std::uint32_t i, const std::uint8_t* b, std::uint32_t n) {
                             info->DecodeAIChannelInfo(i, b, n);
                         },
                         aiSize, static_cast<std::uint32_t>(info->AIChannels.size())))
        return false;

    // Shared by both blocks of digital inputs; the index it receives already includes the base of
    // the block.
    const TRegRecordDecoder di = [info](std::uint32_t i, const std::uint8_t* b, std::uint32_t n) {
        info->DecodeDIChannelInfo(i, b, n);
    };
    const auto diCount = static_cast<std::uint32_t>(info->DIChannels.size());
    // The first block stops at 32 inputs because the output records follow directly: 80 to 111
    // before 112 in the 2.x line, 48 to 79 before 80 in the older one.
    if (!ReadInfoRecords(transport, unit, v2 ? 80 : 48, ProgressMaximum, ProgressPosition, progress, nullptr, di,
                         1, std::min<std::uint32_t>(diCount, 32)))
        return false;
    if (diCount > 64) throw rtl::Exception("Unsupported DI channel count (%d)", static_cast<int>(diCount));
    // The remaining inputs are at 176 and up, with 32 as index base. Of 40 inputs, the last 8 are
    // records 176 to 183 and decode to indexes 32 to 39. The limit of 64 ends this block at 207,
    // just before the signals.
    if (diCount > 32 && !ReadRecordList(transport, unit, 100, ProgressMaximum, ProgressPosition, progress,
                                        nullptr, di, 1, diCount - 32, 32, 176))
        return false;

    // Extra outputs follow the regular ones without a gap, so one list reads both and the decoder
    // sees a continuous index.
    if (!ReadInfoRecords(transport, unit, v2 ? 112 : 80, ProgressMaximum, ProgressPosition, progress, nullptr,
                         [info](std::uint32_t i, const std::uint8_t* b, std::uint32_t n) {
                             info->DecodeDOChannelInfo(i, b, n);
                         },
                         1, info->DOCount + info->ExtraDOCount))
        return false;

    // Runs only after all the records above are decoded; a stopped read returns earlier and leaves
    // info partly filled, without these tables.
    info->BuildDerivedTables();
    return true;
}

}  // namespace Registrator
