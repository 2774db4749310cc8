#pragma once
// The recorder's own functions: 100 and 101 read records, 0x67 reaches the
// archive and the totaliser reports through a sub-function byte. Unlike
// the standard functions their multi-byte fields are little-endian.

#include <cstdint>
#include <string>
#include <vector>

#include "opc/server/ModbusMessage.h"

namespace opcserver {

inline constexpr std::uint8_t ReadInfoFunction = 100;
inline constexpr std::uint8_t ReadConfigFunction = 101;
inline constexpr std::uint8_t ArchiveFunction = 0x67;

class TModbusReadRecordCommand : public TBaseModbusMessage {
public:
    // Asks for the records base + first + i, i < count, one number byte each.
    TModbusReadRecordCommand(std::uint8_t function, std::uint32_t base, std::uint32_t first, std::uint32_t count);
    bool ParseReply() override;
    const std::string& GetRecord(std::size_t i) const { return FRecords.at(i); }
    const std::vector<std::string>& Records() const noexcept { return FRecords; }

private:
    std::uint32_t FBase, FFirst, FCount;
    std::vector<std::string> FRecords;
};

class TModbusCommandReadInfo : public TModbusReadRecordCommand {
public:
    TModbusCommandReadInfo(std::uint32_t base, std::uint32_t count)
        : TModbusReadRecordCommand(ReadInfoFunction, base, 0, count) {}
};

class TModbusReadGeneralInfo : public TModbusCommandReadInfo {
public:
    TModbusReadGeneralInfo() : TModbusCommandReadInfo(0, 1) {}
};

class TModbusReadDeviceInfo : public TModbusCommandReadInfo {
public:
    TModbusReadDeviceInfo() : TModbusCommandReadInfo(1, 1) {}
};

class TMBRegReadConfigCommand : public TModbusReadRecordCommand {
public:
    TMBRegReadConfigCommand(std::uint32_t base, std::uint32_t first, std::uint32_t count)
        : TModbusReadRecordCommand(ReadConfigFunction, base, first, count) {}
};

// The configuration record of one totaliser.
class TMBRegReadTTLConfigCommand : public TMBRegReadConfigCommand {
public:
    explicit TMBRegReadTTLConfigCommand(std::uint32_t index) : TMBRegReadConfigCommand(160, index, 1) {}
};

class TModbusReadArchiveDeviceInfoCommand : public TBaseModbusMessage {
public:
    TModbusReadArchiveDeviceInfoCommand();
    bool ParseReply() override;
    const std::uint8_t* Info() const noexcept { return FInfo; }
    std::uint32_t Extra() const noexcept { return FExtra; }

private:
    std::uint8_t FInfo[16] {};
    std::uint32_t FExtra = 0;
};

class TModbusReadArchiveInfoCommand_v1 : public TBaseModbusMessage {
public:
    static constexpr std::size_t RecordSize = 24;
    TModbusReadArchiveInfoCommand_v1(std::uint16_t first, std::uint16_t count);
    bool ParseReply() override;
    const std::vector<std::string>& Records() const noexcept { return FRecords; }
    std::uint8_t Status() const noexcept { return FStatus; }
    std::uint32_t First() const noexcept { return FFirst; }
    std::uint32_t Count() const noexcept { return FCount; }

private:
    std::uint32_t FFirst, FCount;
    std::vector<std::string> FRecords;
    std::uint8_t FStatus = 0;
};

// The entries stay in the reply: status, echoed first, n, n × {tape, size}.
class TModbusReadArchiveInfoCommand_v2 : public TBaseModbusMessage {
public:
    explicit TModbusReadArchiveInfoCommand_v2(std::uint16_t first);
    bool ParseReply() override;
};

// Status, three bytes, tape size (LE) in the reply.
class TModbusReadTapeSizeCommand : public TBaseModbusMessage {
public:
    explicit TModbusReadTapeSizeCommand(std::uint32_t tape);
    bool ParseReply() override;
    std::uint32_t Tape() const noexcept { return FTape; }

private:
    std::uint32_t FTape;
};

class TModbusReadTapeDataCommand2x : public TBaseModbusMessage {
public:
    TModbusReadTapeDataCommand2x(std::uint8_t subFunction, std::uint32_t tape, std::uint32_t offset = 0);
    // The byte offset in the tape, written before each exchange.
    void SetOffset(std::uint32_t offset) noexcept { PutDWordLE(Request.Data() + 5, offset); }

    const std::uint8_t* TapeData() const noexcept { return Reply.Data() + FDataPos; }
    std::uint32_t DataCount() const noexcept { return FDataCount; }
    std::uint8_t Status() const noexcept { return FStatus; }

protected:
    // Keeps status and count when the reply is header + count bytes.
    bool TakeData(std::size_t countBytes);

private:
    std::size_t FDataPos = 0;
    std::uint32_t FDataCount = 0;
    std::uint8_t FStatus = 0;
};

// Sub-function 3 or 7: an 8-bit count.
class TModbusReadTapeDataCommand2 : public TModbusReadTapeDataCommand2x {
public:
    using TModbusReadTapeDataCommand2x::TModbusReadTapeDataCommand2x;
    bool ParseReply() override { return TakeData(1); }
};

// Sub-function 8: a 16-bit count.
class TModbusReadTapeDataCommand3 : public TModbusReadTapeDataCommand2x {
public:
    explicit TModbusReadTapeDataCommand3(std::uint32_t tape) : TModbusReadTapeDataCommand2x(8, tape) {}
    bool ParseReply() override { return TakeData(2); }
};

class TMBRegReadReportInfoCommand : public TBaseModbusMessage {
public:
    TMBRegReadReportInfoCommand();
    bool ParseReply() override;
    const std::string& Info() const noexcept { return FInfo; }

private:
    std::string FInfo;
};

class TMBRegReadReportDataCommand : public TBaseModbusMessage {
public:
    // offset: the report data bytes already received.
    explicit TMBRegReadReportDataCommand(std::uint32_t offset);
    bool ParseReply() override;
    std::uint32_t Offset() const noexcept { return FOffset; }
    std::uint8_t Status() const noexcept { return FStatus; }
    const std::string& ReportData() const noexcept { return FData; }

private:
    std::uint32_t FOffset;
    std::uint8_t FStatus = 0;
    std::string FData;
};

}  // namespace opcserver
