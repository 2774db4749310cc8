#pragma once
// Modbus RTU over a serial port: the message's request buffer framed with
// its CRC-16, the reply received until its CRC matches, with pauses and
// retries for bad replies and a pause after a broadcast.

#include <cstdint>
#include <memory>
#include <string>

#include "ModbusMaster/ModbusMaster.h"
#include "platform/SerialPort.h"

namespace ModbusMaster {

// Values as the connection settings store them; a parity above 4 is refused
// when the port opens.
enum TMBParity : std::uint8_t { mbpNone = 0, mbpOdd = 1, mbpEven = 2, mbpMark = 3, mbpSpace = 4 };
// 1 is two stop bits; every other value one.
enum TMBStopBits : std::uint8_t { mbsOne = 0, mbsTwo = 1 };

// The longest RTU frame either way, unit to CRC.
inline constexpr std::uint32_t MB_RTU_MAX_FRAME = 256;

class CModbusRTU : public CBaseModbus {
public:
    // Settings follow through SetParams.
    CModbusRTU();
    CModbusRTU(const std::string& portName, std::uint32_t baudRate, TMBParity parity, TMBStopBits stopBits);
    // Talks through the given port instead of a termios one.
    CModbusRTU(std::unique_ptr<rtl::TCustomSerialPort> port, const std::string& portName,
               std::uint32_t baudRate, TMBParity parity, TMBStopBits stopBits);
    ~CModbusRTU() override;

    bool IsOpen() const override;
    void Open() override;
    void Close() override;
    void Transact(std::uint8_t unit, TBaseModbusMessage& message) override;
    std::string GetName() const override;
    // Text 2025 with the port name and the unit, for unit 0 as well.
    std::string GetDescription(std::uint8_t unit) const override;
    bool GetHostAddress(const std::string& url, std::uint32_t& address) override;

    // Takes effect at the next Open.
    virtual void SetParams(const std::string& portName, std::uint32_t baudRate, TMBParity parity,
                           TMBStopBits stopBits);

    std::uint32_t BaudRate() const noexcept { return FBaudRate; }
    TMBParity Parity() const noexcept { return FParity; }
    TMBStopBits StopBits() const noexcept { return FStopBits; }
    // The longest silence inside a reply and the time of 256 characters,
    // both in ms, as computed when the port opened.
    std::uint32_t CharTimeout() const noexcept { return FCharTimeout; }
    std::uint32_t MinReplyTime() const noexcept { return FMinReplyTime; }

protected:
    void SetCharTimeouts(std::uint32_t baudRate);

private:
    struct TReceived;

    void WriteFrame(std::uint8_t unit, const std::uint8_t* frame, std::size_t size, std::uint32_t writeWait);
    TReceived Receive(std::uint8_t unit, TBaseModbusMessage& message, std::uint32_t wait);
    void Pause(std::uint8_t unit, std::uint32_t ms);
    // Both queues, for a request that must not go on (cancel, write failure).
    void PurgeQuietly() noexcept;
    // What has arrived only: a request already handed over stays on its way.
    void DropInputQuietly() noexcept;
    [[noreturn]] void RaiseCancel(std::uint8_t unit);
    [[noreturn]] void RaiseFailure(std::uint8_t unit, int textId, std::uint32_t received) const;

    std::uint32_t FBaudRate = 0;
    TMBParity FParity = mbpNone;
    TMBStopBits FStopBits = mbsOne;
    std::uint32_t FCharTimeout = 0;
    std::unique_ptr<rtl::TCustomSerialPort> FPort;
    std::uint32_t FMinReplyTime = 0;
};

}  // namespace ModbusMaster
