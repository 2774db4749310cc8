#include "ModbusMaster/ModbusRTU.h"

#include <algorithm>
#include <cerrno>

#include "base/Crc16.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/StringTable.h"

namespace ModbusMaster {

namespace {

constexpr std::uint32_t kBroadcastPause = 200;
constexpr std::uint32_t kMinWriteWait = 1000;

std::uint32_t CeilDiv(std::uint32_t a, std::uint32_t b) { return (a + b - 1) / b; }

std::uint32_t Remaining(std::uint64_t deadline, std::uint64_t now) {
    return deadline > now ? static_cast<std::uint32_t>(deadline - now) : 0;
}

}  // namespace

struct CModbusRTU::TReceived {
    std::uint32_t Count = 0;
    rtl::TSerialLineErrors Errors;
};

CModbusRTU::CModbusRTU() : FPort(std::make_unique<rtl::TSerialPort>()) {}

CModbusRTU::CModbusRTU(const std::string& portName, std::uint32_t baudRate, TMBParity parity,
                       TMBStopBits stopBits)
    : CModbusRTU(std::make_unique<rtl::TSerialPort>(), portName, baudRate, parity, stopBits) {}

CModbusRTU::CModbusRTU(std::unique_ptr<rtl::TCustomSerialPort> port, const std::string& portName,
                       std::uint32_t baudRate, TMBParity parity, TMBStopBits stopBits)
    : FPort(std::move(port)) {
    FName = portName;
    FBaudRate = baudRate;
    FParity = parity;
    FStopBits = stopBits;
}

CModbusRTU::~CModbusRTU() { Close(); }

void CModbusRTU::SetParams(const std::string& portName, std::uint32_t baudRate, TMBParity parity,
                           TMBStopBits stopBits) {
    FName = portName;
    FBaudRate = baudRate;
    FParity = parity;
    FStopBits = stopBits;
}

bool CModbusRTU::IsOpen() const { return FPort->IsOpen(); }

void CModbusRTU::Open() {
    if (IsOpen()) return;
    // No character time exists at 0 baud, and a line set to 0 hangs up.
    if (FBaudRate == 0) RaiseSysError(sMBConnectError, EINVAL);
    const rtl::TSerialSettings settings {FBaudRate, static_cast<rtl::TSerialParity>(FParity),
                                         FStopBits == mbsTwo ? rtl::ssTwo : rtl::ssOne};
    try {
        FPort->Open(FName, settings);
    } catch (const rtl::EInvalidArgument&) {
        FPort->Close();
        throw EMBPramError(FName, "Parity");
    } catch (const rtl::EOSError& e) {
        FPort->Close();
        RaiseSysError(sMBConnectError, e.ErrorCode());
    }
    SetCharTimeouts(FBaudRate);
}

void CModbusRTU::Close() { FPort->Close(); }

void CModbusRTU::SetCharTimeouts(std::uint32_t baudRate) {
    const std::uint32_t b = std::max<std::uint32_t>(baudRate, 1);
    // Four characters of 11 bits, but never below what the converters and
    // drivers of each rate need between the bytes of one reply.
    std::uint32_t floor = 16;
    if (b > 115200)
        floor = 3;
    else if (b == 115200)
        floor = 8;
    else if (b >= 19200)
        floor = 12;
    FCharTimeout = std::max(CeilDiv(44000, b), floor);
    FMinReplyTime = CeilDiv(2816000, b);
}

std::string CModbusRTU::GetName() const { return "Modbus RTU"; }

std::string CModbusRTU::GetDescription(std::uint8_t unit) const {
    return rtl::Format(rtl::LoadStr(sMBDeviceUnit), FName, static_cast<unsigned>(unit));
}

bool CModbusRTU::GetHostAddress(const std::string&, std::uint32_t&) { return false; }

void CModbusRTU::PurgeQuietly() noexcept {
    try {
        if (FPort->IsOpen()) FPort->Purge();
    } catch (const rtl::Exception&) {
        // A port that cannot purge fails its next write with the real cause.
    }
}

void CModbusRTU::DropInputQuietly() noexcept {
    try {
        if (FPort->IsOpen()) FPort->PurgeInput();
    } catch (const rtl::Exception&) {
        // As above: the next write tells the cause.
    }
}

void CModbusRTU::RaiseCancel(std::uint8_t unit) {
    // Nothing of the cancelled exchange may reach the next one: drop the
    // rest of the request and whatever of the reply has come.
    PurgeQuietly();
    throw EMBCancelError(GetDescription(unit));
}

void CModbusRTU::RaiseFailure(std::uint8_t unit, int textId, std::uint32_t received) const {
    const std::string description = GetDescription(unit);
    switch (textId) {
        case sMBReplyTimeout: throw EMBReplyTimeoutError(description, received);
        case sMBFrameError: throw EMBReplyFrameError(description, received);
        case sMBParityError: throw EMBReplyParityError(description, received);
        case sMBReplyCRC: throw EMBReplyCRCError(description, received);
        default: throw EMBCommError(description, textId, ReceivedText(received));
    }
}

void CModbusRTU::WriteFrame(std::uint8_t unit, const std::uint8_t* frame, std::size_t size,
                            std::uint32_t writeWait) {
    rtl::TEvent& cancel = CancelEvent();
    const std::uint64_t deadline = Clock().NowMs() + writeWait;
    std::size_t written = 0;
    try {
        while (written < size) {
            const rtl::TSerialWait w = FPort->WaitWritable(Remaining(deadline, Clock().NowMs()), cancel);
            if (w == rtl::TSerialWait::Cancelled) RaiseCancel(unit);
            if (w == rtl::TSerialWait::Timeout) break;
            const std::size_t n = FPort->WriteSome(frame + written, size - written);
            if (n == 0) break;
            written += n;
        }
        if (written == size) {
            // The reply wait starts when the request has left the port, not
            // when the driver took it: at low rates that is seconds apart.
            const rtl::TSerialWait w = FPort->WaitSent(Remaining(deadline, Clock().NowMs()), cancel);
            if (w == rtl::TSerialWait::Cancelled) RaiseCancel(unit);
            if (w == rtl::TSerialWait::Ready) return;
        }
    } catch (const rtl::EOSError& e) {
        PurgeQuietly();
        RaiseSysError(sMBWriteError, e.ErrorCode());
    }
    PurgeQuietly();
    throw EMBCommError(GetDescription(unit), sMBWriteError, "Tx Timeout");
}

CModbusRTU::TReceived CModbusRTU::Receive(std::uint8_t unit, TBaseModbusMessage& message, std::uint32_t wait) {
    rtl::TEvent& cancel = CancelEvent();
    std::uint8_t* reply = message.Reply();
    const std::uint32_t expected = message.ExpectedReplyLength();
    // Where the request tells the reply's length, a CRC matching earlier is
    // a coincidence inside the data, unless the reply is not the normal one
    // (an exception reply, another unit or function).
    auto complete = [&](std::uint32_t n) {
        if (n < 4 || !CheckFrameCRC16(reply, n)) return false;
        if (expected == 0 || n >= expected + 2) return true;
        return reply[0] != message.RequestUnit() || reply[1] != message.RequestFunction();
    };

    TReceived r;
    try {
        // Errors of earlier traffic on the line are not this reply's.
        FPort->TakeLineErrors();
        // Each read waits up to the reply wait for its first byte and ends
        // when the line has been silent for the character time-out; another
        // read then waits for more, so a reply split by a slow converter is
        // joined up again.
        for (;;) {
            const std::uint64_t deadline = Clock().NowMs() + wait;
            std::uint32_t got = 0;
            bool another = false;
            for (;;) {
                const std::uint32_t left = Remaining(deadline, Clock().NowMs());
                const std::uint32_t limit = got == 0 ? left : std::min(FCharTimeout, left);
                const rtl::TSerialWait w = FPort->WaitReadable(limit, cancel);
                if (w == rtl::TSerialWait::Cancelled) RaiseCancel(unit);
                if (w == rtl::TSerialWait::Timeout) {
                    another = got > 0 && limit < left;
                    break;
                }
                const std::size_t n = FPort->ReadSome(reply + r.Count, MB_RTU_MAX_FRAME - r.Count);
                r.Errors |= FPort->TakeLineErrors();
                if (n == 0) return r;
                r.Count += static_cast<std::uint32_t>(n);
                got += static_cast<std::uint32_t>(n);
                if (complete(r.Count) || r.Count >= MB_RTU_MAX_FRAME) return r;
            }
            if (!another) return r;
        }
    } catch (const rtl::EOSError& e) {
        PurgeQuietly();
        RaiseSysError(sMBReadError, e.ErrorCode());
    }
}

void CModbusRTU::Pause(std::uint8_t unit, std::uint32_t ms) {
    switch (Clock().WaitEvent(CancelEvent(), ms)) {
        case rtl::wrTimeout: return;
        case rtl::wrSignaled: RaiseCancel(unit);
        default: {
            const int code = errno;
            PurgeQuietly();
            RaiseSysError(sMBReadError, code);
        }
    }
}

void CModbusRTU::Transact(std::uint8_t unit, TBaseModbusMessage& message) {
    if (!IsOpen()) Open();

    std::uint32_t wait = ExchangeTimeout(message);
    if (wait < FMinReplyTime) wait = FMinReplyTime;
    const std::uint32_t writeWait = std::max(wait, kMinWriteWait);

    message.SetRequestUnit(unit);
    const std::uint32_t length = message.RequestLength();
    if (length > MB_RTU_MAX_FRAME) throw EMBPramError(GetDescription(unit), "Incorrect request length");

    std::uint8_t* frame = message.Request();
    const std::uint16_t crc = CalcCRC16(frame, length);
    frame[length] = static_cast<std::uint8_t>(crc);
    frame[length + 1] = static_cast<std::uint8_t>(crc >> 8);
    const std::size_t frameSize = length + 2;
    message.SetAttemptCount(0);

    // Whatever came before the request is no reply to it: a device that
    // answered an earlier exchange after its time-out would otherwise have
    // that answer taken for this one's.
    DropInputQuietly();
    for (;;) {
        WriteFrame(unit, frame, frameSize, writeWait);
        const std::uint64_t sent = Clock().NowMs();

        if (unit == 0) {
            // Nobody answers a broadcast; the pause lets the units act on it
            // before the next request. A cancel only shortens it.
            if (Clock().WaitEvent(CancelEvent(), kBroadcastPause) == rtl::wrError) RaiseLastSysError(sMBReadError);
            return;
        }

        const TReceived r = Receive(unit, message, wait);
        int failure;
        if (r.Errors.Overrun)
            failure = sMBOverrun;
        else if (r.Errors.Framing)
            failure = sMBFrameError;
        else if (r.Errors.Parity)
            failure = sMBParityError;
        else if (r.Count == 0)
            failure = sMBReplyTimeout;
        else if (r.Count < 4)
            failure = sMBNotModbus;
        else if (!CheckFrameCRC16(message.Reply(), r.Count))
            failure = sMBReplyCRC;
        else {
            message.SetReplyLength(static_cast<std::uint16_t>(r.Count - 2));
            message.SetReplyTimeMs(static_cast<std::uint32_t>(Clock().NowMs() - sent));
            if (CheckReply(message)) return;
            failure = sMBIncorrectReply;
        }

        message.SetAttemptCount(message.AttemptCount() + 1);
        const bool again = message.AttemptCount() <= message.RetryCount();
        // After a garbled reply the device may still be talking: let it
        // finish before the purge. Silence needs no such pause. The request
        // is not taken back: on a virtual line it may not have been read yet.
        if (failure != sMBReplyTimeout && again) Pause(unit, message.AttemptCount() * FCharTimeout + wait);
        DropInputQuietly();
        if (!again) RaiseFailure(unit, failure, r.Count);
    }
}

}  // namespace ModbusMaster
