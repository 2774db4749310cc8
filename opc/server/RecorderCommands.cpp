#include "opc/server/RecorderCommands.h"

#include <algorithm>

namespace opcserver {

namespace {

std::string Bytes(const std::uint8_t* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

}  // namespace

TModbusReadRecordCommand::TModbusReadRecordCommand(std::uint8_t function, std::uint32_t base, std::uint32_t first,
                                                   std::uint32_t count)
    : FBase(base), FFirst(first), FCount(count) {
    SetRequestData(function, count);
    const std::size_t room = std::min<std::size_t>(count, MessageDataSize);
    for (std::size_t i = 0; i < room; ++i) Request.Data()[i] = static_cast<std::uint8_t>(base + first + i);
}

bool TModbusReadRecordCommand::ParseReply() {
    FRecords.clear();
    const std::size_t length = Reply.Length();
    if (length < 2 || length - 2 < 2 * std::uint64_t{FCount}) return false;
    const std::size_t end = Reply.DataCount();
    const std::uint8_t* data = Reply.Data();
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < FCount; ++i) {
        if (at + 2 > end) return false;
        // The sum in full: a number above 255 never matches a byte.
        if (data[at] != std::uint64_t{FBase} + FFirst + i) return false;
        const std::size_t n = data[at + 1];
        if (at + 2 + n > end) return false;
        FRecords.push_back(Bytes(data + at + 2, n));
        at += 2 + n;
    }
    return true;
}

TModbusReadArchiveDeviceInfoCommand::TModbusReadArchiveDeviceInfoCommand() {
    SetRequestData(ArchiveFunction, 1);
    Request.Data()[0] = 0;
}

bool TModbusReadArchiveDeviceInfoCommand::ParseReply() {
    std::fill(std::begin(FInfo), std::end(FInfo), 0);
    FExtra = 0;
    const auto length = Reply.Length();
    if (length != 18 && length != 22) return false;
    std::copy_n(Reply.Data(), 16, FInfo);
    if (length == 22) FExtra = GetDWordLE(Reply.Data() + 16);
    return true;
}

TModbusReadArchiveInfoCommand_v1::TModbusReadArchiveInfoCommand_v1(std::uint16_t first, std::uint16_t count)
    : FFirst(first), FCount(count) {
    SetRequestData(ArchiveFunction, 5);
    Request.Data()[0] = 1;
    PutWordLE(Request.Data() + 1, first);
    PutWordLE(Request.Data() + 3, count);
}

bool TModbusReadArchiveInfoCommand_v1::ParseReply() {
    FStatus = 0;
    FRecords.clear();
    if (Reply.Length() == 3) {
        FStatus = Reply.Data()[0];
        return true;
    }
    const std::size_t n = Reply.DataCount() / RecordSize;
    for (std::size_t i = 0; i < n; ++i) FRecords.push_back(Bytes(Reply.Data() + i * RecordSize, RecordSize));
    return true;
}

TModbusReadArchiveInfoCommand_v2::TModbusReadArchiveInfoCommand_v2(std::uint16_t first) {
    SetRequestData(ArchiveFunction, 3);
    Request.Data()[0] = 6;
    PutWordLE(Request.Data() + 1, first);
}

bool TModbusReadArchiveInfoCommand_v2::ParseReply() {
    const std::size_t length = Reply.Length();
    if (length < 6 || GetWordLE(Reply.Data() + 1) != GetWordLE(Request.Data() + 1)) return false;
    return length - 6 == 8u * Reply.Data()[3];
}

TModbusReadTapeSizeCommand::TModbusReadTapeSizeCommand(std::uint32_t tape) : FTape(tape) {
    SetRequestData(ArchiveFunction, 5);
    Request.Data()[0] = 2;
    PutDWordLE(Request.Data() + 1, tape);
}

bool TModbusReadTapeSizeCommand::ParseReply() { return Reply.Length() == 10; }

TModbusReadTapeDataCommand2x::TModbusReadTapeDataCommand2x(std::uint8_t subFunction, std::uint32_t tape,
                                                           std::uint32_t offset) {
    SetRequestData(ArchiveFunction, 9);
    Request.Data()[0] = subFunction;
    PutDWordLE(Request.Data() + 1, tape);
    SetOffset(offset);
}

bool TModbusReadTapeDataCommand2x::TakeData(std::size_t countBytes) {
    FDataCount = 0;
    FStatus = 0;
    const std::size_t head = 1 + countBytes;
    const std::size_t length = Reply.Length();
    if (length < head + 2) return false;
    const std::uint32_t count = countBytes == 1 ? Reply.Data()[1] : GetWordLE(Reply.Data() + 1);
    if (length != count + head + 2) return false;
    FStatus = Reply.Data()[0];
    FDataCount = count;
    FDataPos = head;
    return true;
}

TMBRegReadReportInfoCommand::TMBRegReadReportInfoCommand() {
    SetRequestData(ArchiveFunction, 1);
    Request.Data()[0] = 16;
}

bool TMBRegReadReportInfoCommand::ParseReply() {
    FInfo = Bytes(Reply.Data(), Reply.DataCount());
    return true;
}

TMBRegReadReportDataCommand::TMBRegReadReportDataCommand(std::uint32_t offset) : FOffset(offset) {
    SetRequestData(ArchiveFunction, 5);
    Request.Data()[0] = 17;
    PutDWordLE(Request.Data() + 1, offset);
}

bool TMBRegReadReportDataCommand::ParseReply() {
    FData.clear();
    FStatus = 0;
    const std::size_t length = Reply.Length();
    if (length < 4) return false;
    const std::size_t count = Reply.Data()[1];
    if (length != count + 4) return false;
    FStatus = Reply.Data()[0];
    FData = Bytes(Reply.Data() + 2, count);
    return true;
}

}  // namespace opcserver
