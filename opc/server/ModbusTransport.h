#pragma once
// The OPC server's Modbus master: one transport per network, serial (RTU
// framing with CRC-16, and the controllers' CRC-8 frames) or Ethernet (TCP
// or UDP with the MBAP header). Every failure is a 32-bit result code;
// nothing throws. Every wait also watches the network's stop event, so a
// stop ends an exchange at once and releases the lock.

#include <cstdint>
#include <memory>
#include <string>

#include "opc/server/ControllerFrame.h"
#include "opc/server/Hresult.h"
#include "opc/server/ModbusMessage.h"
#include "opc/server/Syncobj.h"
#include "platform/SerialPort.h"
#include "platform/Socket.h"
#include "platform/Sync.h"

namespace rtl {
class TRegistry;
}

namespace opcserver {

inline constexpr HRESULT MB_E_SEND = 0xC0048300;
inline constexpr HRESULT MB_E_RECEIVE = 0xC0048301;
inline constexpr HRESULT MB_E_FUNCTION = 0xC0048302;
inline constexpr HRESULT MB_E_UNIT = 0xC0048303;
inline constexpr HRESULT MB_E_CRC = 0xC0048304;
inline constexpr HRESULT MB_E_PORT = 0xC0048305;
inline constexpr HRESULT MB_E_CONNECT = 0xC0048307;
inline constexpr HRESULT MB_E_REPLY = 0xC0048308;
inline constexpr HRESULT MB_E_EXCEPTION = 0xC0048400;

inline constexpr std::uint32_t DefaultReplyTimeout = 1000;
// After a failed serial open, write or read.
inline constexpr std::uint32_t SerialFailurePause = 200;
inline constexpr std::uint32_t EthernetRetryPause = 1000;
inline constexpr std::size_t MaxSerialReply = 256;

class CBaseModbus {
public:
    CBaseModbus();
    CBaseModbus(const CBaseModbus&) = delete;
    CBaseModbus& operator=(const CBaseModbus&) = delete;
    virtual ~CBaseModbus() = default;

    virtual HRESULT Open() { return S_OK; }
    virtual HRESULT Close() { return S_OK; }
    // The network's key, opened by its owner; only the serial transport reads it.
    virtual HRESULT LoadSettings(rtl::TRegistry& key);
    virtual HRESULT ExchangeControllerFrame(TControllerFrame& frame, std::uint32_t timeoutMs, std::uint32_t retries);
    // At most retries + 1 attempts; a time-out of 0 is the default 1000 ms.
    virtual HRESULT Transact(std::uint8_t unit, TBaseModbusMessage& message, std::uint32_t timeoutMs,
                             std::uint32_t retries) = 0;
    virtual bool IsOpen() const = 0;

    HRESULT OpenLocked();
    HRESULT CloseLocked();
    // Unit, exception, function, then the message's own check.
    static HRESULT CheckReply(TBaseModbusMessage& message);

    // The network's stop event; null for none. Set before any exchange.
    void SetStopEvent(rtl::TEvent* stop) noexcept { FStop = stop ? stop : &FNeverStop; }
    const std::string& ConnectionText() const noexcept { return FConnection; }
    std::uint32_t TransactionCounter() const noexcept { return FTransactions; }

protected:
    // Sleeps, cut short by a stop: false when stopped.
    bool Pause(std::uint32_t ms);
    bool Stopped() const;
    static std::uint32_t EffectiveTimeout(std::uint32_t t) { return t ? t : DefaultReplyTimeout; }

    std::string FConnection;
    std::uint32_t FDefaultTimeout = DefaultReplyTimeout;
    syncobj::CCriticalSection FLock;
    std::uint32_t FTransactions = 0;
    std::uint32_t FAppliedTimeout = 0;
    rtl::TEvent FNeverStop {true, false};
    rtl::TEvent* FStop = &FNeverStop;
};

class CModbusRTU : public CBaseModbus {
public:
    // The port is opened on the first exchange; tests give their own port.
    explicit CModbusRTU(std::unique_ptr<rtl::TCustomSerialPort> port = nullptr);
    ~CModbusRTU() override;

    HRESULT Open() override;
    HRESULT Close() override;
    HRESULT LoadSettings(rtl::TRegistry& key) override;
    HRESULT ExchangeControllerFrame(TControllerFrame& frame, std::uint32_t timeoutMs, std::uint32_t retries) override;
    HRESULT Transact(std::uint8_t unit, TBaseModbusMessage& message, std::uint32_t timeoutMs,
                     std::uint32_t retries) override;
    bool IsOpen() const override { return FPort->IsOpen(); }

    // Parity 0 none, 1 odd, 2 even; stop bits 0 one, 1 one and a half, 2 two.
    HRESULT SetParams(const std::string& port, std::uint32_t baud, std::uint8_t parity, std::uint8_t stopBits);
    void SetRtsControl(std::uint32_t rts) noexcept { FRtsControl = rts; }

    std::uint32_t CharTimeout() const noexcept { return FCharTimeout; }
    std::uint32_t TotalTimeout() const noexcept { return FTotalTimeout; }
    // Derives the character and total time-outs of reads for reply time-out t.
    HRESULT SetCharTimeouts(std::uint32_t t);

private:
    enum class Io { Done, Failed, Stopped };
    // Writes all bytes; a failure closes the port.
    Io WriteAll(const std::uint8_t* bytes, std::size_t n);
    // One read: what arrives before the port's time-outs pass.
    Io ReadSome(std::uint8_t* buffer, std::size_t room, bool first, std::uint64_t deadline, std::size_t& got);
    // Ends a failed attempt; false when the stop came during the pause.
    bool EndFailedAttempt(std::size_t received, std::uint32_t attempts, std::uint32_t t);
    // Drops what has arrived and not been read; a request already written
    // stays on its way (on a pseudo-terminal it may not have been read yet).
    void DropInput();
    HRESULT OpenForAttempt();
    // A failed write closes the port and pauses: E_ABORT, MB_E_SEND or S_OK.
    HRESULT SendFrame(const std::uint8_t* bytes, std::size_t n);
    // What an attempt ended with; a final result ends the exchange at once.
    struct Outcome {
        HRESULT Result;
        bool Final;
    };
    // The lock, the port opened, the attempt, and after a failure the pause,
    // the purge and the next attempt, retries + 1 times at most.
    template <class Attempt>
    HRESULT RunAttempts(std::uint32_t t, std::uint32_t retries, Attempt&& attempt);
    // Reads until a read times out, the room is full or the bytes make a
    // complete frame; S_OK, E_ABORT or, after a failed read, MB_E_RECEIVE.
    template <class Complete>
    HRESULT ReadFrame(std::uint8_t* area, std::size_t room, std::size_t& received, Complete&& complete);
    HRESULT ReceiveReply(TBaseModbusMessage& message, std::size_t& received);
    HRESULT ReceiveAnswer(TControllerFrame& frame, std::size_t& received);

    std::unique_ptr<rtl::TCustomSerialPort> FPort;
    std::uint32_t FBaud = 0;
    std::uint8_t FParity = 0;
    std::uint8_t FStopBits = 0;
    std::uint32_t FCharTimeout = 0;
    std::uint32_t FTotalTimeout = 0;
    std::uint32_t FRtsControl = 2;
};

class CModbusEth : public CBaseModbus {
public:
    enum Kind : std::uint32_t { Tcp = 0, Udp = 1 };

    CModbusEth() = default;

    HRESULT Open() override;
    HRESULT Close() override;
    HRESULT Transact(std::uint8_t unit, TBaseModbusMessage& message, std::uint32_t timeoutMs,
                     std::uint32_t retries) override;
    bool IsOpen() const override { return FSocket.IsValid(); }

    // "host", "mbtcp://host[:port]" or "mbudp://host[:port]".
    HRESULT SetUrl(const std::string& text);
    HRESULT Reopen() { return Open(); }
    int CloseSocket();
    bool DropConnection();

    std::uint32_t GetKind() const noexcept { return FKind; }
    const std::string& Host() const noexcept { return FHost; }
    std::uint16_t Port() const noexcept { return FPort; }
    // Only for a transport whose kind came from elsewhere than SetUrl.
    void SetKind(std::uint32_t kind) noexcept { FKind = kind; }

private:
    enum class Io { Done, Failed, TimedOut, Stopped };
    Io SendAll(const std::uint8_t* bytes, std::size_t n);
    Io ReceiveExactly(std::uint8_t* buffer, std::size_t n);
    // One datagram arriving before the deadline (monotonic ms).
    Io ReceiveDatagram(std::uint8_t* buffer, std::size_t room, std::size_t& got, std::uint64_t deadline);
    HRESULT Attempt(TBaseModbusMessage& message);
    HRESULT CheckHead(const TBaseModbusMessage& message) const;

    std::uint32_t FKind = Tcp;
    std::string FHost;
    std::uint16_t FPort = 502;
    std::uint32_t FAppliedReceiveTimeout = 0;
    // What the next connect waits at most: the exchange's time-out.
    std::uint32_t FConnectTimeout = DefaultReplyTimeout;
    rtl::TSocket FSocket;
    std::uint32_t FAddress = 0;
};

}  // namespace opcserver
