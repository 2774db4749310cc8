#include "ModbusMaster/MBCommand.h"

#include <algorithm>

namespace ModbusMaster {

namespace {

constexpr std::uint8_t ArchiveFunction = 0x67;
constexpr std::uint8_t UpgradeFunction = 104;
constexpr std::uint8_t ReadConfigRecordFunction = 105;
constexpr std::uint8_t WriteConfigRecordFunction = 106;

// Requests are built by the commands from caller's numbers; one that would
// overrun the request buffer is refused before a byte is written.
void RequireFit(std::size_t dataBytes) {
    if (dataBytes > MB_DATA_SIZE) throw EMBPramError("Modbus", "Incorrect request length");
}

void BeginRequest(TBaseModbusMessage& m, std::uint8_t function, std::uint16_t length) {
    m.SetRequestFunction(function);
    m.SetRequestLength(length);
}

void SetOffset16(TBaseModbusMessage& m, std::uint32_t offset, std::uint16_t& kept) {
    if (offset > 0xFFFF) throw rtl::Exception("Invalid position");
    kept = static_cast<std::uint16_t>(offset);
    PduSetWordLE(m.Request(), 2, kept);
}

}  // namespace

// ------------------------------------------------------------ record read

TModbusReadRecordCommand::TModbusReadRecordCommand(std::uint8_t function, std::uint32_t base,
                                                   std::uint32_t first, std::uint32_t count)
    : FBase(base), FFirst(first), FCount(count) {
    RequireFit(count);
    BeginRequest(*this, function, static_cast<std::uint16_t>(count + 2));
    for (std::uint32_t i = 0; i < count; ++i) RequestData()[i] = static_cast<std::uint8_t>(base + first + i);
}

bool TModbusReadRecordCommand::ParseReply() {
    FRecords.clear();
    const std::uint32_t d = ReplyDataLength();
    if (d < 2ull * FCount) return false;
    const std::uint8_t* data = ReplyData();
    std::uint32_t pos = 0;
    for (std::uint32_t i = 0; i < FCount; ++i) {
        if (pos + 2 > d) return false;
        const std::uint64_t expected = std::uint64_t {FBase} + FFirst + i;
        if (data[pos] != expected) return false;
        const std::uint32_t size = data[pos + 1];
        if (pos + 2 + size > d) return false;
        FRecords.emplace_back(data + pos + 2, data + pos + 2 + size);
        pos += 2 + size;
    }
    return true;
}

// ----------------------------------------------------------- record write

TModbusWriteRecordCommand::TModbusWriteRecordCommand(std::uint8_t function, std::uint32_t base,
                                                     std::uint32_t first,
                                                     const std::vector<TModbusRecord>& records)
    : FBase(base), FFirst(first), FRecords(records) {
    SetRequestFunction(function);
    BuildRequest();
}

void TModbusWriteRecordCommand::BuildRequest() {
    std::size_t total = 0;
    for (const TModbusRecord& r : FRecords) {
        // The size goes in one byte: a longer record would reach the device
        // under a wrong size.
        if (r.size() > 0xFF) throw EMBPramError("Modbus", "Record size");
        total += 2 + r.size();
    }
    RequireFit(total);
    std::uint8_t* data = RequestData();
    std::size_t pos = 0;
    for (std::size_t i = 0; i < FRecords.size(); ++i) {
        data[pos++] = static_cast<std::uint8_t>(FBase + FFirst + i);
        data[pos++] = static_cast<std::uint8_t>(FRecords[i].size());
        std::copy(FRecords[i].begin(), FRecords[i].end(), data + pos);
        pos += FRecords[i].size();
    }
    SetRequestLength(static_cast<std::uint16_t>(2 + total));
}

bool TModbusWriteRecordCommand::ParseReply() {
    const std::size_t n = FRecords.size();
    FExceptionCodes.assign(n, 0);
    if (ReplyDataLength() != 2 * n) return false;
    const std::uint8_t* data = ReplyData();
    for (std::size_t i = 0; i < n; ++i) {
        if (data[2 * i] != std::uint64_t {FBase} + FFirst + i) return false;
        FExceptionCodes[i] = data[2 * i + 1];
    }
    return true;
}

// --------------------------------------------------------- archive directory

TModbusReadArchiveInfoCommand_v1::TModbusReadArchiveInfoCommand_v1(std::uint16_t first, std::uint16_t count)
    : FFirst(first), FCount(count) {
    BeginRequest(*this, ArchiveFunction, 7);
    RequestData()[0] = 1;
    PduSetWordLE(Request(), 1, first);
    PduSetWordLE(Request(), 3, count);
}

bool TModbusReadArchiveInfoCommand_v1::ParseReply() {
    FStatus = 0;
    FRecordCount = 0;
    const std::uint32_t d = ReplyDataLength();
    if (d == 1)
        FStatus = ReplyData()[0];
    else
        FRecordCount = d / RecordSize;
    return true;
}

TModbusReadArchiveInfoCommand_v2::TModbusReadArchiveInfoCommand_v2(std::uint16_t start) : FStart(start) {
    BeginRequest(*this, ArchiveFunction, 5);
    RequestData()[0] = 6;
    PduSetWordLE(Request(), 1, start);
}

bool TModbusReadArchiveInfoCommand_v2::ParseReply() {
    const std::uint32_t d = ReplyDataLength();
    if (d < 4) return false;
    if (PduGetWordLE(Reply(), 1) != FStart) return false;
    return d == ReplyData()[3] * RecordSize + 4;
}

TModbusReadTapeSizeCommand::TModbusReadTapeSizeCommand(std::uint32_t tape) : FTape(tape) {
    BeginRequest(*this, ArchiveFunction, 7);
    RequestData()[0] = 2;
    PduSetDWordLE(Request(), 1, tape);
}

bool TModbusReadTapeSizeCommand::ParseReply() { return ReplyDataLength() == 8; }

// ---------------------------------------------------------------- tape data

TModbusReadTapeDataCommand2x::TModbusReadTapeDataCommand2x(std::uint8_t subFunction) {
    BeginRequest(*this, ArchiveFunction, 11);
    RequestData()[0] = subFunction;
}

TModbusReadTapeDataCommand2::TModbusReadTapeDataCommand2(std::uint8_t subFunction)
    : TModbusReadTapeDataCommand2x(subFunction) {}

bool TModbusReadTapeDataCommand2::ParseReply() {
    FStatus = 0;
    FCount = 0;
    const std::uint32_t d = ReplyDataLength();
    if (d < 2 || d != ReplyData()[1] + 2u) return false;
    FStatus = ReplyData()[0];
    FCount = ReplyData()[1];
    return true;
}

TModbusReadTapeDataCommand3::TModbusReadTapeDataCommand3() : TModbusReadTapeDataCommand2x(8) {}

bool TModbusReadTapeDataCommand3::ParseReply() {
    FStatus = 0;
    FCount = 0;
    const std::uint32_t d = ReplyDataLength();
    if (d < 3) return false;
    const std::uint32_t count = PduGetWordLE(Reply(), 1);
    if (d != count + 3) return false;
    FStatus = ReplyData()[0];
    FCount = count;
    return true;
}

// ------------------------------------------------------ archive information

TMBRegReadArchiveInfoCommand::TMBRegReadArchiveInfoCommand(std::uint8_t subFunction) {
    BeginRequest(*this, ArchiveFunction, 3);
    RequestData()[0] = subFunction;
}

bool TMBRegReadArchiveInfoCommand::ParseReply() {
    FLength = ReplyDataLength();
    FData = ReplyData();
    return true;
}

TMBRegReadIndexedCommand::TMBRegReadIndexedCommand(std::uint8_t subFunction, std::uint32_t index)
    : FIndex(index) {
    BeginRequest(*this, ArchiveFunction, 7);
    RequestData()[0] = subFunction;
    PduSetDWordLE(Request(), 1, index);
}

bool TMBRegReadIndexedCommand::TakeRecordBytes(std::uint32_t header) {
    FBytes.clear();
    FStatus = 0;
    const std::uint32_t d = ReplyDataLength();
    const std::uint8_t* data = ReplyData();
    if (d < header || d != data[1] + header) return false;
    FStatus = data[0];
    FBytes.assign(data + header, data + header + data[1]);
    return true;
}

TMBRegReadReportDataCommand::TMBRegReadReportDataCommand(std::uint32_t index)
    : TMBRegReadIndexedCommand(17, index) {}

bool TMBRegReadReportDataCommand::ParseReply() { return TakeRecordBytes(2); }

TMBRegReadEventDataCommand::TMBRegReadEventDataCommand(std::uint32_t index) : TMBRegReadIndexedCommand(33, index) {}

bool TMBRegReadEventDataCommand::ParseReply() {
    if (!TakeRecordBytes(6)) return false;
    FReturnedIndex = PduGetDWordLE(Reply(), 2);
    return true;
}

TMBRegReadTagsDataCommand::TMBRegReadTagsDataCommand(std::uint32_t index) : TMBRegReadIndexedCommand(49, index) {}

bool TMBRegReadTagsDataCommand::ParseReply() {
    FCount = 0;
    const std::uint32_t d = ReplyDataLength();
    if (d < 6 || d != ReplyData()[1] + 6u) return false;
    FReturnedIndex = PduGetDWordLE(Reply(), 2);
    FCount = ReplyData()[1];
    return true;
}

// ------------------------------------------------------- configuration blocks

TRegReadConfigCommandBase::TRegReadConfigCommandBase(std::uint8_t function) { BeginRequest(*this, function, 6); }

TRegWriteConfigCommandBase::TRegWriteConfigCommandBase(std::uint8_t function) { BeginRequest(*this, function, 8); }

void TRegWriteConfigCommandBase::SetData(rtl::TStream& stream, std::uint32_t n) {
    if (n > MaxData) throw EMBPramError("Modbus", "Incorrect request length");
    stream.ReadBuffer(RequestData() + 6, n);
    PduSetWordLE(Request(), 4, static_cast<std::uint16_t>(n));
    SetRequestLength(static_cast<std::uint16_t>(n + 8));
}

// ------------------------------------------------------ configuration records

TRegConfigRecordCommandBase::TRegConfigRecordCommandBase(std::uint8_t function, std::uint8_t record)
    : FRecord(record) {
    BeginRequest(*this, function, 6);
    RequestData()[0] = record;
}

void TRegConfigRecordCommandBase::SetOffset(std::uint32_t offset) { SetOffset16(*this, offset, FOffset); }

TRegReadConfigRecordCommand::TRegReadConfigRecordCommand(std::uint8_t record)
    : TRegConfigRecordCommandBase(ReadConfigRecordFunction, record) {
    RequestData()[1] = 0;
}

bool TRegReadConfigRecordCommand::ParseReply() {
    FSize = 0;
    const std::uint32_t d = ReplyDataLength();
    const std::uint8_t* data = ReplyData();
    if (d < 4 || data[0] != FRecord || PduGetWordLE(Reply(), 2) != FOffset) return false;
    const std::uint32_t n = data[1];
    if (n > MaxData || d != n + 4) return false;
    FSize = n;
    return true;
}

std::uint32_t TRegReadConfigRecordCommand::CopyDataTo(rtl::TStream& stream) const {
    stream.WriteBuffer(ReplyData() + 4, FSize);
    return FSize;
}

TRegWriteConfigRecordCommand::TRegWriteConfigRecordCommand(std::uint8_t record)
    : TRegConfigRecordCommandBase(WriteConfigRecordFunction, record) {}

void TRegWriteConfigRecordCommand::SetData(rtl::TStream& stream, std::uint32_t n) {
    if (n > MaxData) throw EMBPramError("Modbus", "Incorrect request length");
    stream.ReadBuffer(RequestData() + 4, n);
    FSize = n;
    RequestData()[1] = static_cast<std::uint8_t>(n);
    SetRequestLength(static_cast<std::uint16_t>(n + 6));
}

bool TRegWriteConfigRecordCommand::ParseReply() {
    const std::uint8_t* data = ReplyData();
    return ReplyDataLength() == 4 && data[0] == FRecord && data[1] == FSize && PduGetWordLE(Reply(), 2) == FOffset;
}

// ---------------------------------------------------------------- upgrade

TUpgradeWriteCommand::TUpgradeWriteCommand() {
    BeginRequest(*this, UpgradeFunction, 2);
    RequestData()[0] = 1;
}

std::uint32_t TUpgradeWriteCommand::SetChunk(std::uint32_t offset, rtl::TStream& stream) {
    const std::int64_t left = stream.Size() - stream.Position();
    const std::uint32_t n = left <= 0 ? 0 : static_cast<std::uint32_t>(std::min<std::int64_t>(left, MaxChunk));
    RequestData()[0] = 1;
    PduSetDWordLE(Request(), 1, offset);
    RequestData()[5] = static_cast<std::uint8_t>(n);
    stream.ReadBuffer(RequestData() + 6, n);
    SetRequestLength(static_cast<std::uint16_t>(n + 8));
    FOffset = offset;
    FSize = n;
    return n;
}

bool TUpgradeWriteCommand::ParseReply() {
    FStatus = 0;
    if (ReplyDataLength() != 1) return false;
    FStatus = ReplyData()[0];
    return true;
}

TUpgradeStartCommand::TUpgradeStartCommand(std::uint32_t totalSize) {
    BeginRequest(*this, UpgradeFunction, 7);
    RequestData()[0] = 2;
    PduSetDWordLE(Request(), 1, totalSize);
    SetReplyTimeout(ReplyTimeoutMs);
}

bool TUpgradeStartCommand::ParseReply() {
    FStatus = 0;
    if (ReplyDataLength() != 1) return false;
    FStatus = ReplyData()[0];
    return true;
}

}  // namespace ModbusMaster
