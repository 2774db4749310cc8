#pragma once
// The Modbus master: one exchange is one message handed with a unit address
// to a transport. The message is laid out as a Modbus TCP application data
// unit in each direction, so the Ethernet transport sends and receives its
// bytes unchanged and the serial transport frames the same bytes with a CRC.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ModbusMaster/MBErrors.h"
#include "platform/Socket.h"
#include "platform/Sync.h"

namespace ModbusMaster {

inline constexpr std::size_t MB_HEAD_SIZE = 6;      // transaction, protocol, length
inline constexpr std::size_t MB_BUFFER_SIZE = 1452; // unit, function, data
inline constexpr std::size_t MB_DATA_SIZE = MB_BUFFER_SIZE - 2;
inline constexpr std::size_t MB_FRAME_SIZE = MB_HEAD_SIZE + MB_BUFFER_SIZE;

// Byte routines on a PDU buffer: `pdu` points at the unit byte, `offset` is
// a data offset (0 = the byte after the function code). Nothing is checked.
void PduSetWordLE(std::uint8_t* pdu, std::size_t offset, std::uint16_t value) noexcept;
void PduSetDWordLE(std::uint8_t* pdu, std::size_t offset, std::uint32_t value) noexcept;
std::uint16_t PduGetWordLE(const std::uint8_t* pdu, std::size_t offset) noexcept;
std::uint32_t PduGetDWordLE(const std::uint8_t* pdu, std::size_t offset) noexcept;
void PduSetWordBE(std::uint8_t* pdu, std::size_t offset, std::uint16_t value) noexcept;
std::uint16_t PduGetWordBE(const std::uint8_t* pdu, std::size_t offset) noexcept;

class TBaseModbusMessage {
public:
    TBaseModbusMessage() noexcept;
    virtual ~TBaseModbusMessage();
    // Copies keep the whole exchange: both frames, time-out and counters.
    TBaseModbusMessage(const TBaseModbusMessage&) = default;
    TBaseModbusMessage& operator=(const TBaseModbusMessage&) = default;

    // Checks and decodes the reply once unit and function have matched the
    // request; false makes the transport count an incorrect reply. Raises nothing.
    virtual bool ParseReply();
    // Unit, function and data bytes of the normal reply when the request
    // fixes them, else 0. The serial transport then does not take a CRC that
    // happens to match on a shorter prefix as the end of the reply.
    virtual std::uint32_t ExpectedReplyLength() const { return 0; }

    // Head and buffer of each direction lie back to back: 6 + 1452 bytes.
    std::uint8_t* RequestFrame() noexcept { return FRequest; }
    const std::uint8_t* RequestFrame() const noexcept { return FRequest; }
    std::uint8_t* ReplyFrame() noexcept { return FReply; }
    const std::uint8_t* ReplyFrame() const noexcept { return FReply; }

    // The buffers from the unit byte on, for the Pdu routines.
    std::uint8_t* Request() noexcept { return FRequest + MB_HEAD_SIZE; }
    const std::uint8_t* Request() const noexcept { return FRequest + MB_HEAD_SIZE; }
    std::uint8_t* Reply() noexcept { return FReply + MB_HEAD_SIZE; }
    const std::uint8_t* Reply() const noexcept { return FReply + MB_HEAD_SIZE; }

    // The data, from data offset 0.
    std::uint8_t* RequestData() noexcept { return Request() + 2; }
    const std::uint8_t* RequestData() const noexcept { return Request() + 2; }
    std::uint8_t* ReplyData() noexcept { return Reply() + 2; }
    const std::uint8_t* ReplyData() const noexcept { return Reply() + 2; }

    // Head fields (big-endian on the wire). The length counts unit, function and data.
    std::uint16_t RequestTransactionId() const noexcept;
    void SetRequestTransactionId(std::uint16_t id) noexcept;
    std::uint16_t RequestProtocolId() const noexcept;
    void SetRequestProtocolId(std::uint16_t id) noexcept;
    std::uint16_t RequestLength() const noexcept;
    void SetRequestLength(std::uint16_t length) noexcept;
    std::uint16_t ReplyTransactionId() const noexcept;
    std::uint16_t ReplyProtocolId() const noexcept;
    std::uint16_t ReplyLength() const noexcept;
    void SetReplyLength(std::uint16_t length) noexcept;

    std::uint8_t RequestUnit() const noexcept { return Request()[0]; }
    void SetRequestUnit(std::uint8_t unit) noexcept { Request()[0] = unit; }
    std::uint8_t RequestFunction() const noexcept { return Request()[1]; }
    void SetRequestFunction(std::uint8_t function) noexcept { Request()[1] = function; }
    std::uint8_t ReplyUnit() const noexcept { return Reply()[0]; }
    std::uint8_t ReplyFunction() const noexcept { return Reply()[1]; }

    // Data bytes of each direction: the length field minus unit and function
    // (0 while the field is below 2).
    std::uint32_t RequestDataLength() const noexcept;
    std::uint32_t ReplyDataLength() const noexcept;

    // The exchange's own reply time-out in ms; 0 takes the transport's.
    std::uint32_t ReplyTimeout() const noexcept { return FReplyTimeout; }
    void SetReplyTimeout(std::uint32_t ms) noexcept { FReplyTimeout = ms; }
    // Failed attempts of the running exchange; the transport keeps it.
    std::uint32_t AttemptCount() const noexcept { return FAttemptCount; }
    void SetAttemptCount(std::uint32_t count) noexcept { FAttemptCount = count; }
    // How many further attempts follow a failed one.
    std::uint32_t RetryCount() const noexcept { return FRetryCount; }
    void SetRetryCount(std::uint32_t count) noexcept { FRetryCount = count; }
    // Milliseconds from the end of the request to the whole reply, as the
    // serial transport measured its last complete frame; 0 before that.
    std::uint32_t ReplyTimeMs() const noexcept { return FReplyTimeMs; }
    void SetReplyTimeMs(std::uint32_t ms) noexcept { FReplyTimeMs = ms; }

private:
    std::uint8_t FRequest[MB_FRAME_SIZE];
    std::uint8_t FReply[MB_FRAME_SIZE];
    std::uint32_t FReplyTimeout = 0;
    std::uint32_t FAttemptCount = 0;
    std::uint32_t FRetryCount = 3;
    std::uint32_t FReplyTimeMs = 0;
};

// A transport's pauses, so timing rules can run against a fake clock.
class TMBClock {
public:
    virtual ~TMBClock() = default;
    // Milliseconds of a clock that never goes back.
    virtual std::uint64_t NowMs() = 0;
    // Waits up to `ms` for the event; wrSignaled, wrTimeout or wrError.
    virtual rtl::TWaitResult WaitEvent(rtl::TEvent& event, std::uint32_t ms) = 0;
};

// The real clock; shared, stateless.
TMBClock& SystemMBClock() noexcept;

// One link to devices: a serial line or an IP endpoint. Exchanges run one
// after the other on the caller's thread; only Cancel and ResetCancel may
// be called from another thread.
class CBaseModbus {
public:
    CBaseModbus();
    CBaseModbus(const CBaseModbus&) = delete;
    CBaseModbus& operator=(const CBaseModbus&) = delete;

    virtual bool IsOpen() const = 0;
    // Derived transports close their link in their own destructor: the
    // base cannot reach their Close any more.
    virtual ~CBaseModbus();
    virtual void Open();
    virtual void Close();
    // Closes a connection kept between exchanges; true when one was closed.
    virtual bool DropConnection();
    virtual void Transact(std::uint8_t unit, TBaseModbusMessage& message) = 0;
    // "Modbus RTU", "Modbus TCP" or "Modbus UDP".
    virtual std::string GetName() const = 0;
    // The link and unit, as error messages name them.
    virtual std::string GetDescription(std::uint8_t unit) const = 0;
    // The IPv4 address of a URL's host in host byte order.
    virtual bool GetHostAddress(const std::string& url, std::uint32_t& address) = 0;

    void Cancel();
    void ResetCancel();
    bool IsCancelled() const;

    // GetName(), ": " and GetDescription(unit).
    std::string GetFullDescription(std::uint8_t unit) const;

    // Whether a complete reply answers the request. Raises EMBServerException
    // for an exception reply of the request's function.
    bool CheckReply(TBaseModbusMessage& message) const;

    // EMBSysError named after the link, with text 2013 for a non-zero code as
    // the argument of textId.
    [[noreturn]] void RaiseSysError(int textId, int errorCode) const;
    // The same with the thread's last system error (errno).
    [[noreturn]] void RaiseLastSysError(int textId) const;

    // The serial port's name or the URL as it was given.
    const std::string& Name() const noexcept { return FName; }

    std::uint32_t GetReplyTimeout() const noexcept { return FReplyTimeout; }
    void SetReplyTimeout(std::uint32_t ms) noexcept { FReplyTimeout = ms; }

    // The reply wait of an exchange: the message's own time-out, else the transport's.
    std::uint32_t ExchangeTimeout(const TBaseModbusMessage& message) const noexcept;

    // The next transaction identifier; the counter never resets.
    std::uint32_t TransactionCounter() const noexcept { return FTransactionCounter; }
    void SetTransactionCounter(std::uint32_t value) noexcept { FTransactionCounter = value; }

    rtl::TEvent& CancelEvent() noexcept { return FCancelEvent; }

    // The clock of the transport's pauses; the system's unless a test sets one.
    TMBClock& Clock() const noexcept { return *FClock; }
    void SetClock(TMBClock* clock) noexcept { FClock = clock ? clock : &SystemMBClock(); }

protected:
    std::string FName;
    std::uint32_t FReplyTimeout = 1000;
    std::uint32_t FTransactionCounter = 0;
    mutable rtl::TEvent FCancelEvent{true, false};
    TMBClock* FClock;
};

// The IPv4 address of a host name or dotted address in host byte order, 0
// when it cannot be resolved. An empty name stands for this computer.
std::uint32_t ResolveHostAddress(const std::string& host);

// Why an Ethernet address ("[mbtcp://|mbudp://]host[:port]") cannot be
// used, for the user: the host must be a name, an IPv4 or a bracketed IPv6
// address, the port 1 to 65535. Empty when it is well formed; the name is
// not looked up.
std::string EthAddressError(const std::string& url);

// Modbus TCP ("mbtcp://host:port", a connection kept between exchanges) or
// Modbus UDP ("mbudp://host:port", one datagram each way). Both send the
// message's head and buffer unchanged.
class CModbusEth : public CBaseModbus {
public:
    enum : int { ProtocolTcp = 0, ProtocolUdp = 1 };
    static constexpr std::uint32_t DefaultPort = 502;

    CModbusEth();
    explicit CModbusEth(const std::string& url);
    ~CModbusEth() override;

    bool IsOpen() const override;
    void Open() override;
    void Close() override;
    bool DropConnection() override;
    void Transact(std::uint8_t unit, TBaseModbusMessage& message) override;
    std::string GetName() const override;
    std::string GetDescription(std::uint8_t unit) const override;
    bool GetHostAddress(const std::string& url, std::uint32_t& address) override;

    // Chooses protocol, host and port; raises EMBSysError 2014 for a scheme
    // other than "mbtcp" or "mbudp" and EMBPramError for a port outside
    // 1..65535, changing nothing in either case.
    virtual void SetUrl(const std::string& url);

    int Protocol() const noexcept { return FProtocol; }
    const std::string& Host() const noexcept { return FHost; }
    std::uint32_t Port() const noexcept { return FPort; }

protected:
    // Both framings share the request set-up and the start of each attempt.
    std::size_t BeginExchange(std::uint8_t unit, TBaseModbusMessage& message);
    void BeginAttempt(TBaseModbusMessage& message);
    void TransactTcp(std::uint8_t unit, TBaseModbusMessage& message);
    void TransactUdp(std::uint8_t unit, TBaseModbusMessage& message);
    // Bytes sent, or -1 when a send moved nothing (the peer has closed).
    long SendAll(const std::uint8_t* data, std::size_t length);
    // Exactly `length` bytes, or -1 when the peer closed first. The rest of
    // a frame whose head has come is nearly always there already: without
    // waitFirst the wait comes only when it is not.
    long RecvAll(std::uint8_t* buffer, std::size_t length, bool waitFirst);
    // One datagram cut to the capacity: its size, or -1 for an empty one.
    // Waits until the deadline (MonotonicMs) at most.
    long RecvDatagram(std::uint8_t* buffer, std::size_t capacity, std::uint64_t deadline);

private:
    enum class TDirection { Send, Receive };
    // Waits for the socket; a cancel, a time-out or a failure closes the
    // transport and raises with the direction's text.
    void WaitSocket(TDirection direction, std::uint32_t timeoutMs);
    [[noreturn]] void CloseAndRaise(int textId, int errorCode);
    void PauseBeforeRetry(std::uint8_t unit);
    [[noreturn]] void RaiseFailure(int failure, std::uint8_t unit, std::uint32_t received) const;
    std::uint32_t WaitLimit() const noexcept;

    int FProtocol = ProtocolTcp;
    std::string FHost;
    std::uint32_t FPort = DefaultPort;
    std::uint32_t FExchangeTimeout = 0;
    rtl::TSocket FSocket;
    std::uint32_t FAddress = 0;
    std::uint32_t FReceived = 0;
};

}  // namespace ModbusMaster
