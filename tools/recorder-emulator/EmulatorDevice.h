#pragma once
// The device behind every link of the emulator: a register store, a table
// of function handlers, a fault script and the log of requests it got.
// Every member may be called from any thread; the links serve requests
// one at a time, as a device does.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "tools/recorder-emulator/EmulatorWire.h"

namespace emulator {

enum class LinkKind { Tcp, Udp, Serial };

// Raised by a handler to answer with an exception reply.
struct ModbusException {
    std::uint8_t Code;
};

// Standard exception codes the register functions answer with.
inline constexpr std::uint8_t IllegalFunction = 1;
inline constexpr std::uint8_t IllegalDataAddress = 2;
inline constexpr std::uint8_t IllegalDataValue = 3;
inline constexpr std::uint8_t ServerFailure = 4;

enum class FaultKind {
    NoReply,           // the request is swallowed
    BadCrc,            // serial: the reply's CRC is spoilt; no effect on TCP and UDP
    WrongUnit,         // the reply names another unit
    WrongTransaction,  // TCP and UDP: the reply's transaction id is off by one
    Exception,         // an exception reply with code Param
    ShortReply,        // Param bytes (1 when 0) cut from the end of the reply PDU
    LongReply,         // Param zero bytes (1 when 0) added to the reply PDU
    Delay,             // the reply leaves Param ms late
    CloseConnection,   // TCP: the connection is closed instead of answered; elsewhere no reply
};

struct Fault {
    FaultKind Kind = FaultKind::NoReply;
    int Function = -1;       // function code the fault watches; -1 any
    unsigned Nth = 1;        // the first matching request it hits, from 1
    unsigned Count = 1;      // matching requests hit from the Nth on; 0 every one
    unsigned Param = 0;
};

struct LoggedRequest {
    std::uint64_t Sequence = 0;      // from 1, over all links
    LinkKind Link = LinkKind::Tcp;
    std::uint64_t Connection = 0;    // TCP connection number from 1; 0 on UDP and serial
    std::uint16_t Transaction = 0;   // TCP and UDP
    std::uint8_t Unit = 0;
    Bytes Pdu;                       // function and data
    std::optional<FaultKind> Fault;  // the fault that hit it
    bool Answered = false;           // a reply was sent (or is to be, after a delay)
    std::size_t ReplySize = 0;       // bytes of the reply PDU when answered
    std::chrono::steady_clock::time_point At;  // when the device took it
};

// What a link is to do with a request.
struct Reply {
    bool Send = false;
    bool CloseConnection = false;
    bool SpoilCrc = false;
    unsigned DelayMs = 0;
    std::uint8_t Unit = 0;
    std::uint16_t Transaction = 0;
    Bytes Pdu;
};

// What a device that speaks short frames of its own on a serial line,
// in place of Modbus, tells its link.
class FrameProtocol {
public:
    virtual ~FrameProtocol() = default;
    // The whole frame's length as far as its first bytes tell it; a later
    // byte may make it longer, so callers ask again with more.
    virtual std::size_t FrameLength(std::span<const std::uint8_t> received) const = 0;
    // A frame the device can take (its check byte and length hold).
    virtual bool FrameValid(std::span<const std::uint8_t> frame) const = 0;
    // The answer to a valid frame; nothing for silence.
    virtual std::optional<Bytes> Answer(std::span<const std::uint8_t> frame) = 0;
};

class Device {
public:
    // The reply PDU for a request PDU (both start with the function code).
    using Handler = std::function<Bytes(const Bytes& request)>;

    explicit Device(std::uint8_t unit = 1, std::size_t registerCount = 0x10000);

    std::uint8_t Unit() const { return FUnit.load(); }
    // A device told its new address answers there only, from the next request on.
    void SetUnit(std::uint8_t unit);
    // The speed a device switched its line to paces its serial replies in
    // place of the link's; 0 while it keeps the link's.
    unsigned LineBaud() const { return FLineBaud.load(); }
    void SetLineBaud(unsigned baud) { FLineBaud.store(baud); }

    // Replaces the handler of a function; the register functions 3, 4, 6
    // and 16 are there from the start.
    void SetHandler(std::uint8_t function, Handler handler);
    void RemoveHandler(std::uint8_t function);
    // Answers every request of the function with this reply PDU.
    void ScriptReply(std::uint8_t function, Bytes replyPdu);

    void AddFault(const Fault& fault);
    void ClearFaults();

    std::size_t RegisterCount() const { return FHolding.size(); }
    void SetHoldingRegister(std::uint16_t address, std::uint16_t value);
    std::uint16_t HoldingRegister(std::uint16_t address) const;
    void SetInputRegister(std::uint16_t address, std::uint16_t value);
    std::uint16_t InputRegister(std::uint16_t address) const;

    std::vector<LoggedRequest> Requests() const;
    std::size_t RequestCount() const;
    // True once the log holds at least count requests.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    void ClearLog();
    // Time spent deciding replies since the log was last cleared: what the
    // device itself adds to each exchange, without the link and delays.
    std::chrono::nanoseconds ServiceTime() const;
    // Serial frames thrown away for a bad CRC or length.
    std::uint64_t DiscardedFrames() const;
    void CountDiscardedFrame();

    // The device's own frames in place of Modbus on a serial line; before Start.
    void SetFrameProtocol(std::shared_ptr<FrameProtocol> protocol);
    FrameProtocol* OwnFrames() const { return FFrames.get(); }
    // Logs a frame of the device's own protocol (the bytes between its
    // address and its check byte as the Pdu) and answers it. An invalid
    // frame is counted as discarded and not logged.
    std::optional<Bytes> ServeOwnFrame(std::span<const std::uint8_t> frame);

    // Logs the request and decides the reply. A unit other than the
    // device's own (broadcast 0 included) is logged and left unanswered.
    Reply Serve(LinkKind link, std::uint64_t connection, std::uint16_t transaction,
                std::uint8_t unit, const Bytes& pdu);

    // Function 16 on the holding registers, for a handler that adds to it.
    Bytes WriteMultipleRegisters(const Bytes& pdu);
    // Functions 3 and 4, for a handler that adds to them.
    Bytes ReadHoldingRegisters(const Bytes& pdu) const;
    Bytes ReadInputRegisters(const Bytes& pdu) const;

private:
    Bytes Dispatch(const Bytes& pdu, const Handler& handler);
    Bytes ReadRegisters(const Bytes& pdu, const std::vector<std::uint16_t>& table) const;
    Handler FindHandler(std::uint8_t function) const;
    Bytes WriteSingleRegister(const Bytes& pdu);
    std::optional<Fault> TakeFault(std::uint8_t function);

    struct ScriptedFault {
        Fault Rule;
        unsigned Seen = 0;
    };

    std::atomic<std::uint8_t> FUnit;
    std::atomic<unsigned> FLineBaud{0};
    // One request at a time, as a device; handlers run under it only, so
    // they may use the store and the fault script.
    std::mutex FServeLock;
    mutable std::mutex FLock;      // handlers, faults, log
    mutable std::mutex FStoreLock; // registers
    mutable std::condition_variable FLogged;
    std::map<std::uint8_t, Handler> FHandlers;
    std::vector<ScriptedFault> FFaults;
    std::vector<std::uint16_t> FHolding;
    std::vector<std::uint16_t> FInput;
    std::vector<LoggedRequest> FLog;
    std::uint64_t FSequence = 0;
    std::uint64_t FDiscarded = 0;
    std::chrono::nanoseconds FServiceTime{};
    std::shared_ptr<FrameProtocol> FFrames;
};

// The reply to a basic device identification request (43/14) with the
// objects given; ModbusException for another request.
Bytes DeviceIdentificationReply(const Bytes& request,
                                const std::vector<std::pair<std::uint8_t, std::string>>& objects);

// Lower-case names of the fault kinds, as the program's options spell them.
const char* FaultKindName(FaultKind kind);
std::optional<FaultKind> FaultKindFromName(const std::string& name);

}  // namespace emulator
