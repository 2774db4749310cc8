#pragma once
// The master side of the remote text panels' own serial protocol (not
// Modbus): a request frame A5 68 32, address, command, data, a 16-bit sum
// and AE, answered by a frame of the same shape. Everything runs on the
// caller's thread; no operation throws, every failure is a result code.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/SerialPort.h"
#include "platform/Sync.h"

namespace CPMaster {

// The sum of the bytes modulo 65536.
std::uint16_t cp_checksum16(const std::uint8_t* Data, std::size_t Count);

// The gap that ends a reply: at least 100 ms, more at rates under 441 baud.
std::uint32_t CPReadInterval(std::uint32_t BaudRate);

// Results of TCPMaster::Open and TCPMaster::Transact.
enum : int {
    cpOk = 0,
    cpOpenFailed = 2,    // the port could not be opened or set up, or the parity is not 0 to 4
    cpWriteFailed = 3,   // the request was not written whole
    cpReadFailed = 4,    // the read failed or fewer than 8 bytes came
    cpBadReply = 5,      // malformed, for another request, a bad sum, or refused by the message
};

inline constexpr std::size_t CPRequestSize = 259;
inline constexpr std::size_t CPReplySize = 256;
// Start marker, 68, 32, address, command ... sum low, sum high, end marker.
inline constexpr std::uint8_t CPStartMarker = 0xA5;
inline constexpr std::uint8_t CPEndMarker = 0xAE;

class TBaseCPMessage {
public:
    TBaseCPMessage();
    virtual ~TBaseCPMessage() = default;

    // Runs after the address is stored, before the sum is computed.
    virtual void PrepareRequest() {}
    // True when the reply suits the message; the base takes any reply.
    virtual bool ParseReply() { return true; }

    // The request's byte count on the wire.
    std::size_t RequestSize() const noexcept { return DataLength + 8; }

    std::uint32_t DataLength = 0;  // request bytes after the command byte
    std::uint8_t Request[CPRequestSize] {};
    std::uint32_t ReplyLength = 0;  // received bytes less 4
    std::uint8_t Reply[CPReplySize] {};

protected:
    // Stores the command byte and its data bytes.
    void SetCommand(std::uint8_t Command, std::initializer_list<std::uint8_t> Data);
};

// Does a panel answer at the address?
class TCPFindCmd : public TBaseCPMessage {
public:
    TCPFindCmd();
    bool ParseReply() override { return ReplyLength == 5; }
};

// The reply's byte 7 is the panel's brightness.
class TCPReadBrightnessCmd : public TBaseCPMessage {
public:
    TCPReadBrightnessCmd();
    bool ParseReply() override { return ReplyLength == 30; }
};

class TCPWriteBrightnessCmd : public TBaseCPMessage {
public:
    explicit TCPWriteBrightnessCmd(std::uint8_t Brightness);
    bool ParseReply() override { return ReplyLength == 12; }
};

// BaudCode is the rate's position in 115200, 57600, 38400, 19200, 9600.
class TCPWriteAddressBaudrateCmd : public TBaseCPMessage {
public:
    TCPWriteAddressBaudrateCmd(std::uint8_t NewAddress, std::uint8_t BaudCode);
    bool ParseReply() override { return ReplyLength == 8; }
};

class TCPMaster {
public:
    TCPMaster() = default;
    TCPMaster(const TCPMaster&) = delete;
    TCPMaster& operator=(const TCPMaster&) = delete;
    ~TCPMaster() { Close(); }

    // Set while the port is closed; they take effect at the next Open.
    std::string PortName;  // a device path, or a name in /dev
    std::uint32_t BaudRate = 115200;
    int Parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int StopBits = 0;  // 1: two stop bits, else one
    std::uint32_t Timeout = 1000;  // the reply time-out, ms

    int Open();
    int Close();
    bool IsOpen() const noexcept { return FPort.IsOpen(); }
    bool SetTimeouts(std::uint32_t ReplyTimeout);
    int Transact(std::uint8_t Address, TBaseCPMessage& Message);

    // The request's frame for the address: its sum and end marker after
    // the data; false for a message claiming more data than a frame holds.
    static bool FrameRequest(std::uint8_t Address, TBaseCPMessage& Message);
    // The Count bytes in Message.Reply (8 to CPReplySize) against the
    // request, then the message's own check: cpOk or cpBadReply.
    static int CheckReply(TBaseCPMessage& Message, std::size_t Count);

    // The system's error code and text of the last failed open.
    int LastErrorCode() const noexcept { return FLastErrorCode; }
    const std::string& LastErrorText() const noexcept { return FLastErrorText; }
    std::uint32_t ReadInterval() const noexcept { return FReadInterval; }

private:
    bool WriteRequest(const std::uint8_t* Data, std::size_t Count);
    // One reply: until 256 bytes, a quiet read interval or the time-out.
    bool ReadReply(std::uint8_t* Buffer, std::size_t& Count);
    void PurgeQuietly() noexcept;

    rtl::TSerialPort FPort;
    rtl::TEvent FNeverCancelled {true, false};
    std::uint32_t FReadInterval = 100;
    std::uint32_t FReplyTimeout = 1000;
    int FLastErrorCode = 0;
    std::string FLastErrorText;
};

}  // namespace CPMaster
