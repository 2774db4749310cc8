#include <algorithm>

#include "base/Crc16.h"
#include "opc/server/ModbusTransport.h"
#include "platform/Exception.h"
#include "platform/Registry.h"

namespace opcserver {

namespace {

// Writes the CRC-16 behind the request data, low byte first.
void AppendFrameCRC16(TBaseModbusMessage& message) {
    const std::size_t n = message.Request.Length();
    const std::uint16_t crc = ModbusMaster::CalcCRC16(message.Request.Adu(), n);
    message.Request.Adu()[n] = static_cast<std::uint8_t>(crc);
    message.Request.Adu()[n + 1] = static_cast<std::uint8_t>(crc >> 8);
}

std::uint32_t CeilDiv(std::uint32_t a, std::uint32_t b) { return (a + b - 1) / b; }

}  // namespace

CModbusRTU::CModbusRTU(std::unique_ptr<rtl::TCustomSerialPort> port)
    : FPort(port ? std::move(port) : std::make_unique<rtl::TSerialPort>()) {}

CModbusRTU::~CModbusRTU() {
    syncobj::SingleLock guard(&FLock);
    FPort->Close();
}

HRESULT CModbusRTU::SetParams(const std::string& port, std::uint32_t baud, std::uint8_t parity,
                              std::uint8_t stopBits) {
    FConnection = port;
    FBaud = baud;
    FParity = parity;
    FStopBits = stopBits;
    return S_OK;
}

HRESULT CModbusRTU::LoadSettings(rtl::TRegistry& key) {
    try {
        if (key.GetDataType("baudrate") != rtl::rdInteger) return E_FAIL;
        const auto baud = static_cast<std::uint32_t>(key.ReadInteger("baudrate"));
        const auto isText = [&](const char* name) {
            const auto type = key.GetDataType(name);
            return (type == rtl::rdString || type == rtl::rdExpandString) && key.GetDataSize(name) <= 64;
        };
        if (!isText("parity")) return E_FAIL;
        const std::string parity = key.ReadString("parity");
        std::uint8_t parityCode;
        if (parity == "none") parityCode = 0;
        else if (parity == "odd") parityCode = 1;
        else if (parity == "even") parityCode = 2;
        else return E_FAIL;
        std::uint8_t stopCode = 0;
        if (isText("stopbits")) {
            const std::string stop = key.ReadString("stopbits");
            if (stop == "2") stopCode = 2;
            else if (stop != "1") return E_FAIL;
        }
        if (!isText("port")) return E_FAIL;
        const std::string port = key.ReadString("port");
        FRtsControl = key.GetDataType("rts_control") == rtl::rdInteger
                          ? static_cast<std::uint32_t>(key.ReadInteger("rts_control"))
                          : 2;
        FBaud = baud;
        FParity = parityCode;
        FStopBits = stopCode;
        FConnection = rtl::SerialDevicePath(port);
        return S_OK;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

HRESULT CModbusRTU::SetCharTimeouts(std::uint32_t t) {
    if (FBaud == 0) return E_FAIL;
    // Polls are measured to the millisecond; slow lines get one more.
    const std::uint32_t resolution = FBaud <= 19200 ? 2 : 1;
    FCharTimeout = std::max({CeilDiv(44000, FBaud), resolution, 4u});
    const std::uint32_t frame = CeilDiv(2816000, FBaud);
    FTotalTimeout = std::max(frame * 120 / 100, t);
    FAppliedTimeout = t;
    return S_OK;
}

HRESULT CModbusRTU::Open() {
    if (FConnection.empty() || FParity > 2 || FBaud == 0) return E_INVALIDARG;
    if (FPort->IsOpen()) return S_OK;
    rtl::TSerialSettings settings;
    settings.BaudRate = FBaud;
    settings.Parity = static_cast<rtl::TSerialParity>(FParity);
    // The line has no one and a half stop bits here: two stand for it.
    settings.StopBits = FStopBits == 0 ? rtl::ssOne : rtl::ssTwo;
    // 0 off, 1 on, 2 raised while sending; anything else off.
    settings.Rts = FRtsControl == 1 ? rtl::srOn : FRtsControl == 2 ? rtl::srToggle : rtl::srOff;
    try {
        FPort->Open(FConnection, settings);
    } catch (const std::exception&) {
        return E_FAIL;
    }
    if (SetCharTimeouts(FDefaultTimeout) != S_OK) {
        FPort->Close();
        return E_FAIL;
    }
    try {
        FPort->Purge();
    } catch (const std::exception&) {
    }
    return S_OK;
}

HRESULT CModbusRTU::Close() {
    FPort->Close();
    return S_OK;
}

CModbusRTU::Io CModbusRTU::WriteAll(const std::uint8_t* bytes, std::size_t n) {
    const std::uint64_t deadline = rtl::MonotonicMs() + FTotalTimeout;
    while (n > 0) {
        const std::uint64_t now = rtl::MonotonicMs();
        const auto left = static_cast<std::uint32_t>(deadline > now ? deadline - now : 0);
        const auto wait = FPort->WaitWritable(left, *FStop);
        if (wait == rtl::TSerialWait::Cancelled) return Io::Stopped;
        if (wait == rtl::TSerialWait::Timeout) return Io::Failed;
        std::size_t written = 0;
        try {
            written = FPort->WriteSome(bytes, n);
        } catch (const std::exception&) {
            return Io::Failed;
        }
        if (written == 0 || written > n) return Io::Failed;
        bytes += written;
        n -= written;
    }
    return Io::Done;
}

CModbusRTU::Io CModbusRTU::ReadSome(std::uint8_t* buffer, std::size_t room, bool first, std::uint64_t deadline,
                                    std::size_t& got) {
    got = 0;
    const std::uint64_t now = rtl::MonotonicMs();
    const auto left = static_cast<std::uint32_t>(deadline > now ? deadline - now : 0);
    // The first byte may take the whole time-out; later ones one gap each.
    const std::uint32_t wait = first ? left : std::min(left, FCharTimeout);
    const auto ready = FPort->WaitReadable(wait, *FStop);
    if (ready == rtl::TSerialWait::Cancelled) return Io::Stopped;
    if (ready == rtl::TSerialWait::Timeout) return Io::Done;
    try {
        got = FPort->ReadSome(buffer, room);
    } catch (const std::exception&) {
        return Io::Failed;
    }
    // Readable with nothing to read: the line hung up.
    return got == 0 ? Io::Failed : Io::Done;
}

HRESULT CModbusRTU::OpenForAttempt() {
    if (FPort->IsOpen()) return S_OK;
    if (Open() == S_OK) return S_OK;
    return Pause(SerialFailurePause) ? MB_E_PORT : E_ABORT;
}

bool CModbusRTU::EndFailedAttempt(std::size_t received, std::uint32_t attempts, std::uint32_t t) {
    // A garbled reply: let the line fall silent before the next request.
    if (received > 0 && !Pause(FCharTimeout * attempts + t)) return false;
    DropInput();
    return true;
}

void CModbusRTU::DropInput() {
    if (!FPort->IsOpen()) return;
    try {
        FPort->PurgeInput();
    } catch (const std::exception&) {
    }
}

template <class Complete>
HRESULT CModbusRTU::ReadFrame(std::uint8_t* area, std::size_t room, std::size_t& received, Complete&& complete) {
    const std::uint64_t deadline = rtl::MonotonicMs() + FTotalTimeout;
    received = 0;
    while (received < room) {
        std::size_t got = 0;
        const Io io = ReadSome(area + received, room - received, received == 0, deadline, got);
        if (io == Io::Stopped) return E_ABORT;
        if (io == Io::Failed) {
            FPort->Close();
            return Pause(SerialFailurePause) ? MB_E_RECEIVE : E_ABORT;
        }
        if (got == 0) break;
        received += got;
        if (complete(received)) break;
    }
    return S_OK;
}

HRESULT CModbusRTU::ReceiveReply(TBaseModbusMessage& message, std::size_t& received) {
    std::uint8_t* area = message.Reply.Adu();
    const HRESULT read = ReadFrame(area, MaxSerialReply, received, [&](std::size_t n) {
        return n >= 4 && ModbusMaster::CheckFrameCRC16(area, n);
    });
    if (read != S_OK) return read;
    if (received < 4) return MB_E_RECEIVE;
    if (!ModbusMaster::CheckFrameCRC16(area, received)) return MB_E_CRC;
    message.Reply.SetLength(static_cast<std::uint16_t>(received - 2));
    return CheckReply(message);
}

template <class Attempt>
HRESULT CModbusRTU::RunAttempts(std::uint32_t t, std::uint32_t retries, Attempt&& attempt) {
    for (std::uint32_t attempts = 0;;) {
        syncobj::SingleLock guard(&FLock);
        if (Stopped()) return E_ABORT;
        std::size_t received = 0;
        HRESULT result = OpenForAttempt();
        if (result == E_ABORT) return E_ABORT;
        // What came before the first request is no answer to it: a device
        // that answered the previous exchange after its time-out would
        // otherwise have that answer taken for this one's.
        if (result == S_OK && attempts == 0) DropInput();
        if (result == S_OK) {
            const Outcome outcome = attempt(received);
            if (outcome.Final || outcome.Result == S_OK || outcome.Result == E_ABORT) return outcome.Result;
            result = outcome.Result;
        }
        ++attempts;
        if (!EndFailedAttempt(received, attempts, t)) return E_ABORT;
        if (attempts > retries) return result;
    }
}

HRESULT CModbusRTU::SendFrame(const std::uint8_t* bytes, std::size_t n) {
    const Io io = WriteAll(bytes, n);
    if (io == Io::Stopped) return E_ABORT;
    if (io == Io::Done) return S_OK;
    FPort->Close();
    return Pause(SerialFailurePause) ? MB_E_SEND : E_ABORT;
}

HRESULT CModbusRTU::Transact(std::uint8_t unit, TBaseModbusMessage& message, std::uint32_t timeoutMs,
                             std::uint32_t retries) {
    if (message.Request.Length() < 2 || message.Request.Length() > MaxLengthField) return MB_E_SEND;
    message.Request.SetUnit(unit);
    if (!message.PreSend) AppendFrameCRC16(message);
    const std::uint32_t t = EffectiveTimeout(timeoutMs);
    return RunAttempts(t, retries, [&](std::size_t& received) -> Outcome {
        if (message.PreSend) {
            // Nothing may go out; the one user sends once and needs only a failure.
            if (!message.PreSend(message, *this)) return {E_FAIL, true};
            AppendFrameCRC16(message);
        }
        if (t != FAppliedTimeout && SetCharTimeouts(t) != S_OK) return {MB_E_SEND, true};
        const HRESULT sent = SendFrame(message.Request.Adu(), message.Request.Length() + 2u);
        if (sent != S_OK) return {sent, false};
        if (unit == 0) return {Pause(SerialFailurePause) ? S_OK : E_ABORT, true};
        return {ReceiveReply(message, received), false};
    });
}

HRESULT CModbusRTU::ReceiveAnswer(TControllerFrame& frame, std::size_t& received) {
    const HRESULT read = ReadFrame(frame.AnswerBytes, TControllerFrame::AnswerRoom, received,
                                   [&](std::size_t n) { return frame.CheckAnswerCRC(n); });
    if (read != S_OK) return read;
    if (received < TControllerFrame::MinAnswer) return MB_E_RECEIVE;
    if (!frame.CheckAnswerCRC(received)) return MB_E_CRC;
    frame.AnswerLength = static_cast<std::uint32_t>(received);
    return frame.CheckAnswer() ? S_OK : MB_E_REPLY;
}

HRESULT CModbusRTU::ExchangeControllerFrame(TControllerFrame& frame, std::uint32_t timeoutMs,
                                            std::uint32_t retries) {
    if (frame.RequestLength == 0 || frame.RequestLength > TControllerFrame::RequestRoom) return MB_E_SEND;
    const std::uint32_t t = EffectiveTimeout(timeoutMs);
    return RunAttempts(t, retries, [&](std::size_t& received) -> Outcome {
        // Unlike a Modbus exchange, this failure is retried.
        if (t != FAppliedTimeout && SetCharTimeouts(t) != S_OK) return {MB_E_SEND, false};
        const HRESULT sent = SendFrame(frame.RequestBytes, frame.RequestLength);
        if (sent != S_OK) return {sent, false};
        return {ReceiveAnswer(frame, received), false};
    });
}

}  // namespace opcserver
