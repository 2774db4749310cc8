#pragma once
// Requests of the recorder's own functions: record reads and writes (100 to
// 102), the archive function 0x67 with its sub-functions, configuration
// blocks and records (105 to 112) and the firmware upgrade (104). Each
// constructor builds the request; ParseReply checks the reply against it
// and keeps what the reply carries. Numbers in their data are little-endian.
//
// Results that point into the reply buffer stay valid while the command
// lives and until its next exchange.

#include <cstdint>
#include <vector>

#include "ModbusMaster/ModbusMaster.h"
#include "platform/Stream.h"

namespace ModbusMaster {

// The bytes of one record; its number follows from its place in the list.
using TModbusRecord = std::vector<std::uint8_t>;

class TModbusReadRecordCommand : public TBaseModbusMessage {
public:
    // Asks for the records base + first + i, i = 0 .. count - 1.
    TModbusReadRecordCommand(std::uint8_t function, std::uint32_t base, std::uint32_t first,
                             std::uint32_t count);
    bool ParseReply() override;

    std::uint32_t Base() const noexcept { return FBase; }
    std::uint32_t First() const noexcept { return FFirst; }
    std::uint32_t Count() const noexcept { return FCount; }
    const std::vector<TModbusRecord>& Records() const noexcept { return FRecords; }

private:
    std::uint32_t FBase, FFirst, FCount;
    std::vector<TModbusRecord> FRecords;
};

class TModbusWriteRecordCommand : public TBaseModbusMessage {
public:
    // The device's answer for one record, kept as it came.
    using TExceptionCode = std::uint32_t;

    TModbusWriteRecordCommand(std::uint8_t function, std::uint32_t base, std::uint32_t first,
                              const std::vector<TModbusRecord>& records);
    bool ParseReply() override;
    std::uint32_t ExpectedReplyLength() const override {
        return 2 + 2 * static_cast<std::uint32_t>(FRecords.size());
    }

    std::uint32_t Base() const noexcept { return FBase; }
    std::uint32_t First() const noexcept { return FFirst; }
    const std::vector<TModbusRecord>& Records() const noexcept { return FRecords; }
    const std::vector<TExceptionCode>& ExceptionCodes() const noexcept { return FExceptionCodes; }

protected:
    void BuildRequest();

private:
    std::uint32_t FBase, FFirst;
    std::vector<TModbusRecord> FRecords;
    std::vector<TExceptionCode> FExceptionCodes;
};

// The tape directory, 24-byte records.
class TModbusReadArchiveInfoCommand_v1 : public TBaseModbusMessage {
public:
    static constexpr std::uint32_t RecordSize = 24;

    TModbusReadArchiveInfoCommand_v1(std::uint16_t first, std::uint16_t count);
    bool ParseReply() override;

    std::uint16_t First() const noexcept { return FFirst; }
    std::uint16_t Count() const noexcept { return FCount; }
    std::uint8_t Status() const noexcept { return FStatus; }
    std::uint32_t RecordCount() const noexcept { return FRecordCount; }
    const std::uint8_t* RecordData() const noexcept { return ReplyData(); }

private:
    std::uint16_t FFirst, FCount;
    std::uint8_t FStatus = 0;
    std::uint32_t FRecordCount = 0;
};

// The tape directory from a start index, 8-byte records. Reply: status,
// start (u16), record count, the records.
class TModbusReadArchiveInfoCommand_v2 : public TBaseModbusMessage {
public:
    static constexpr std::uint32_t RecordSize = 8;

    explicit TModbusReadArchiveInfoCommand_v2(std::uint16_t start);
    bool ParseReply() override;

    std::uint16_t Start() const noexcept { return FStart; }
    std::uint8_t Status() const noexcept { return ReplyData()[0]; }
    std::uint32_t RecordCount() const noexcept { return ReplyData()[3]; }
    const std::uint8_t* RecordData() const noexcept { return ReplyData() + 4; }

private:
    std::uint16_t FStart;
};

// Reply: status (0 = success), three unread bytes, the tape's size (u32).
class TModbusReadTapeSizeCommand : public TBaseModbusMessage {
public:
    explicit TModbusReadTapeSizeCommand(std::uint32_t tape);
    bool ParseReply() override;
    std::uint32_t ExpectedReplyLength() const override { return 2 + 8; }

    std::uint32_t Tape() const noexcept { return FTape; }
    std::uint8_t Status() const noexcept { return ReplyData()[0]; }
    std::uint32_t TapeSize() const noexcept { return PduGetDWordLE(Reply(), 4); }

private:
    std::uint32_t FTape;
};

// Base of the tape data reads. The caller stores the two u32 arguments at
// data offsets 1 and 5 (the tape's identifier and the position to go on from).
class TModbusReadTapeDataCommand2x : public TBaseModbusMessage {
public:
    explicit TModbusReadTapeDataCommand2x(std::uint8_t subFunction);
    bool ParseReply() override = 0;

    std::uint8_t Status() const noexcept { return FStatus; }
    std::uint32_t ByteCount() const noexcept { return FCount; }

protected:
    std::uint8_t FStatus = 0;
    std::uint32_t FCount = 0;
};

// Sub-functions 3 and 7: status, count (u8), the bytes.
class TModbusReadTapeDataCommand2 : public TModbusReadTapeDataCommand2x {
public:
    explicit TModbusReadTapeDataCommand2(std::uint8_t subFunction);
    bool ParseReply() override;
    const std::uint8_t* TapeData() const noexcept { return ReplyData() + 2; }
};

// Sub-function 8: status, count (u16), the bytes.
class TModbusReadTapeDataCommand3 : public TModbusReadTapeDataCommand2x {
public:
    TModbusReadTapeDataCommand3();
    bool ParseReply() override;
    const std::uint8_t* TapeData() const noexcept { return ReplyData() + 3; }
};

// The information block of an archive: 0 tapes, 16 totaliser reports,
// 32 event log, 48 tags.
class TMBRegReadArchiveInfoCommand : public TBaseModbusMessage {
public:
    explicit TMBRegReadArchiveInfoCommand(std::uint8_t subFunction);
    bool ParseReply() override;

    const std::uint8_t* InfoData() const noexcept { return FData; }
    std::uint32_t InfoLength() const noexcept { return FLength; }

private:
    const std::uint8_t* FData = nullptr;
    std::uint32_t FLength = 0;
};

// An archive read from a record index: the sub-function, then the index (u32).
class TMBRegReadIndexedCommand : public TBaseModbusMessage {
public:
    std::uint32_t Index() const noexcept { return FIndex; }

protected:
    TMBRegReadIndexedCommand(std::uint8_t subFunction, std::uint32_t index);
    // Reply: a head of `header` bytes (status, count, ...), then count bytes,
    // kept in FBytes; false for a reply of any other length.
    bool TakeRecordBytes(std::uint32_t header);

    std::uint8_t FStatus = 0;
    std::vector<std::uint8_t> FBytes;

private:
    std::uint32_t FIndex;
};

// Reply: status, count, the bytes.
class TMBRegReadReportDataCommand : public TMBRegReadIndexedCommand {
public:
    explicit TMBRegReadReportDataCommand(std::uint32_t index);
    bool ParseReply() override;

    std::uint8_t Status() const noexcept { return FStatus; }
    const std::vector<std::uint8_t>& Bytes() const noexcept { return FBytes; }
};

// Reply: status, count, the index the device returns (u32), the bytes.
class TMBRegReadEventDataCommand : public TMBRegReadIndexedCommand {
public:
    explicit TMBRegReadEventDataCommand(std::uint32_t index);
    bool ParseReply() override;

    std::uint8_t Status() const noexcept { return FStatus; }
    std::uint32_t ReturnedIndex() const noexcept { return FReturnedIndex; }
    const std::vector<std::uint8_t>& Bytes() const noexcept { return FBytes; }

private:
    std::uint32_t FReturnedIndex = 0;
};

// Reply: an unread byte, count, the index the device returns (u32), the bytes.
class TMBRegReadTagsDataCommand : public TMBRegReadIndexedCommand {
public:
    explicit TMBRegReadTagsDataCommand(std::uint32_t index);
    bool ParseReply() override;

    std::uint32_t ReturnedIndex() const noexcept { return FReturnedIndex; }
    std::uint32_t ByteCount() const noexcept { return FCount; }
    const std::uint8_t* TagData() const noexcept { return ReplyData() + 6; }

private:
    std::uint32_t FReturnedIndex = 0;
    std::uint32_t FCount = 0;
};

// A configuration block read (105, 107 or 111); the caller stores the u32
// offset at data offset 0 and decodes the reply in a subclass.
class TRegReadConfigCommandBase : public TBaseModbusMessage {
public:
    explicit TRegReadConfigCommandBase(std::uint8_t function);
    bool ParseReply() override = 0;
};

// A configuration block write (106, 108 or 112); the caller stores the u32
// offset at data offset 0, then SetData.
class TRegWriteConfigCommandBase : public TBaseModbusMessage {
public:
    // The most bytes one request carries.
    static constexpr std::uint32_t MaxData = MB_DATA_SIZE - 6;

    explicit TRegWriteConfigCommandBase(std::uint8_t function);
    bool ParseReply() override = 0;

    // Reads n bytes of the stream into the request. EMBPramError when they
    // would not fit the request buffer.
    void SetData(rtl::TStream& stream, std::uint32_t n);
};

// A configuration record read or written from a 16-bit offset.
class TRegConfigRecordCommandBase : public TBaseModbusMessage {
public:
    // rtl::Exception "Invalid position" above 65535.
    void SetOffset(std::uint32_t offset);

    std::uint8_t Record() const noexcept { return FRecord; }
    std::uint16_t Offset() const noexcept { return FOffset; }
    std::uint32_t DataSize() const noexcept { return FSize; }

protected:
    TRegConfigRecordCommandBase(std::uint8_t function, std::uint8_t record);

    std::uint8_t FRecord;
    std::uint16_t FOffset = 0;
    std::uint32_t FSize = 0;
};

class TRegReadConfigRecordCommand : public TRegConfigRecordCommandBase {
public:
    static constexpr std::uint32_t MaxData = 248;

    explicit TRegReadConfigRecordCommand(std::uint8_t record);
    bool ParseReply() override;

    // Writes the received record bytes to the stream; → their number.
    std::uint32_t CopyDataTo(rtl::TStream& stream) const;
};

class TRegWriteConfigRecordCommand : public TRegConfigRecordCommandBase {
public:
    // The size travels in one byte.
    static constexpr std::uint32_t MaxData = 255;

    explicit TRegWriteConfigRecordCommand(std::uint8_t record);
    bool ParseReply() override;
    std::uint32_t ExpectedReplyLength() const override { return 2 + 4; }

    // Reads n bytes of the stream into the request; EMBPramError above MaxData.
    void SetData(rtl::TStream& stream, std::uint32_t n);
};

class TUpgradeWriteCommand : public TBaseModbusMessage {
public:
    static constexpr std::uint32_t MaxChunk = 246;

    TUpgradeWriteCommand();
    bool ParseReply() override;
    std::uint32_t ExpectedReplyLength() const override { return 2 + 1; }

    // Takes the next bytes of the stream, at most MaxChunk; → their number.
    std::uint32_t SetChunk(std::uint32_t offset, rtl::TStream& stream);

    std::uint32_t Offset() const noexcept { return FOffset; }
    std::uint32_t ChunkSize() const noexcept { return FSize; }
    std::uint8_t Status() const noexcept { return FStatus; }

private:
    std::uint32_t FOffset = 0;
    std::uint32_t FSize = 0;
    std::uint8_t FStatus = 0;
};

class TUpgradeStartCommand : public TBaseModbusMessage {
public:
    // The device checks the whole image before it answers.
    static constexpr std::uint32_t ReplyTimeoutMs = 25000;

    explicit TUpgradeStartCommand(std::uint32_t totalSize);
    bool ParseReply() override;
    std::uint32_t ExpectedReplyLength() const override { return 2 + 1; }

    std::uint8_t Status() const noexcept { return FStatus; }

private:
    std::uint8_t FStatus = 0;
};

}  // namespace ModbusMaster
