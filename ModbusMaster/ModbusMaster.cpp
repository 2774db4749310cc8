/*
 * Runs Modbus exchanges over TCP or UDP, and holds the message, clock and base transport code that
 * such an exchange rests on. A caller fills in a message and hands it to Transact, which stamps
 * the head, opens the socket if needed, sends the frame, reads the reply into the same message and
 * has CheckReply judge it. Failed attempts go round a retry loop under a new transaction id, while
 * time-outs, socket errors and cancels leave the loop as exceptions. The cancel event links the
 * two threads involved: socket waits and the retry pause watch it. SetUrl must have named the
 * endpoint before the first exchange.
 */
#include "ModbusMaster/ModbusMaster.h"

#include <netdb.h>
#include <poll.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "base/Urlparser.h"

namespace ModbusMaster {

// ---------------------------------------------------------------- PDU bytes

void PduSetWordLE(std::uint8_t* pdu, std::size_t offset, std::uint16_t value) noexcept {
    // The 2 skips unit and function. Value 0x1234 at offset 1 puts 0x34 into pdu[3] and 0x12 into
    // pdu[4].
    pdu[2 + offset] = static_cast<std::uint8_t>(value);
    pdu[3 + offset] = static_cast<std::uint8_t>(value >> 8);
}

void PduSetDWordLE(std::uint8_t* pdu, std::size_t offset, std::uint32_t value) noexcept {
    for (std::size_t i = 0; i < 4; ++i) pdu[2 + offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint16_t PduGetWordLE(const std::uint8_t* pdu, std::size_t offset) noexcept {
    return static_cast<std::uint16_t>(pdu[2 + offset] | (pdu[3 + offset] << 8));
}

std::uint32_t PduGetDWordLE(const std::uint8_t* pdu, std::size_t offset) noexcept {
    std::uint32_t v = 0;
    // Each byte is widened to 32 unsigned bits before the shift; as a plain int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(pdu[2 + offset + i]) << (8 * i);
    return v;
}

void PduSetWordBE(std::uint8_t* pdu, std::size_t offset, std::uint16_t value) noexcept {
    pdu[2 + offset] = static_cast<std::uint8_t>(value >> 8);
    pdu[3 + offset] = static_cast<std::uint8_t>(value);
}

std::uint16_t PduGetWordBE(const std::uint8_t* pdu, std::size_t offset) noexcept {
    // High byte first: 0x01 then 0xF6 reads as 0x01F6, which is 502.
    return static_cast<std::uint16_t>((pdu[2 + offset] << 8) | pdu[3 + offset]);
}

// ------------------------------------------------------------------ message

namespace {

std::uint16_t GetBE(const std::uint8_t* p) noexcept { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

void SetBE(std::uint8_t* p, std::uint16_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

}  // namespace

// Both frames start zeroed, so the length fields read 0 and the data lengths come out as 0 until
// something is filled in.
TBaseModbusMessage::TBaseModbusMessage() noexcept {
    std::memset(FRequest, 0, sizeof FRequest);
    std::memset(FReply, 0, sizeof FReply);
}

TBaseModbusMessage::~TBaseModbusMessage() = default;

// The base accepts a reply as soon as unit and function match; a derived message overrides this to
// check its own data.
bool TBaseModbusMessage::ParseReply() { return true; }

std::uint16_t TBaseModbusMessage::RequestTransactionId() const noexcept { return GetBE(FRequest); }
void TBaseModbusMessage::SetRequestTransactionId(std::uint16_t id) noexcept { SetBE(FRequest, id); }
std::uint16_t TBaseModbusMessage::RequestProtocolId() const noexcept { return GetBE(FRequest + 2); }
void TBaseModbusMessage::SetRequestProtocolId(std::uint16_t id) noexcept { SetBE(FRequest + 2, id); }
std::uint16_t TBaseModbusMessage::RequestLength() const noexcept { return GetBE(FRequest + 4); }
void TBaseModbusMessage::SetRequestLength(std::uint16_t length) noexcept { SetBE(FRequest + 4, length); }
std::uint16_t TBaseModbusMessage::ReplyTransactionId() const noexcept { return GetBE(FReply); }
std::uint16_t TBaseModbusMessage::ReplyProtocolId() const noexcept { return GetBE(FReply + 2); }
std::uint16_t TBaseModbusMessage::ReplyLength() const noexcept { return GetBE(FReply + 4); }
void TBaseModbusMessage::SetReplyLength(std::uint16_t length) noexcept { SetBE(FReply + 4, length); }

std::uint32_t TBaseModbusMessage::RequestDataLength() const noexcept {
    const std::uint16_t n = RequestLength();
    // The guard keeps a length of 0 or 1 from wrapping round to a huge unsigned count. A length of
    // 6 gives 4 data bytes.
    return n < 2 ? 0 : n - 2u;
}

std::uint32_t TBaseModbusMessage::ReplyDataLength() const noexcept {
    const std::uint16_t n = ReplyLength();
    return n < 2 ? 0 : n - 2u;
}

// -------------------------------------------------------------------- clock

namespace {

class TSystemMBClock final : public TMBClock {
public:
    std::uint64_t NowMs() override { return rtl::MonotonicMs(); }
    rtl::TWaitResult WaitEvent(rtl::TEvent& event, std::uint32_t ms) override { return event.WaitFor(ms); }
};

}  // namespace

TMBClock& SystemMBClock() noexcept {
    // Built on the first call, so a transport constructed during static initialisation still finds
    // a ready clock.
    static TSystemMBClock clock;
    return clock;
}

// --------------------------------------------------------------- transport

CBaseModbus::CBaseModbus() : FClock(&SystemMBClock()) {}

CBaseModbus::~CBaseModbus() = default;

void CBaseModbus::Open() {}

void CBaseModbus::Close() {}

bool CBaseModbus::DropConnection() { return false; }

// Takes effect where the event is watched, that is at the next or current socket wait or retry
// pause. An exchange does not call ResetCancel itself, so that is left to the caller.
void CBaseModbus::Cancel() { FCancelEvent.SetEvent(); }

void CBaseModbus::ResetCancel() { FCancelEvent.ResetEvent(); }

bool CBaseModbus::IsCancelled() const { return FCancelEvent.TryAcquire(); }

std::string CBaseModbus::GetFullDescription(std::uint8_t unit) const {
    return GetName() + ": " + GetDescription(unit);
}

// A false result makes the transport count a failed attempt, whereas the server exception passes
// straight out of Transact: a device that answers with an error code is not asked again, and the
// connection stays open.
bool CBaseModbus::CheckReply(TBaseModbusMessage& message) const {
    if (message.ReplyUnit() != message.RequestUnit()) return false;
    const std::uint8_t function = message.RequestFunction();
    // An exception reply repeats the function with its top bit set, so a request with function
    // 0x03 is refused with 0x83. Its length must be 3: unit, function and one code byte, which is
    // ReplyData()[0].
    if (message.ReplyFunction() == (function | 0x80u)) {
        if (message.ReplyLength() != 3) return false;
        throw EMBServerException(GetDescription(message.ReplyUnit()), message.ReplyData()[0]);
    }
    if (message.ReplyFunction() == function) return message.ParseReply();
    return false;
}

void CBaseModbus::RaiseSysError(int textId, int errorCode) const {
    throw EMBSysError(FName, textId, SysErrorText(errorCode));
}

// Call this directly after the failing call, since another library call in between may overwrite
// errno.
void CBaseModbus::RaiseLastSysError(int textId) const { RaiseSysError(textId, errno); }

std::uint32_t CBaseModbus::ExchangeTimeout(const TBaseModbusMessage& message) const noexcept {
    return message.ReplyTimeout() != 0 ? message.ReplyTimeout() : FReplyTimeout;
}

}  // namespace ModbusMaster


// ------------------------------------------------------------- TCP and UDP

namespace ModbusMaster {

namespace {

// Lower limit for socket waits, so that a very small configured time-out still leaves the peer
// some time to answer.
constexpr std::uint32_t MinWaitMs = 100;
constexpr std::uint32_t RetryPauseMs = 1000;
constexpr std::size_t MaxRequestBytes = MB_BUFFER_SIZE;  // head included
// Reply lengths count from the unit byte on and leave out the 6 head bytes. The minimum is unit
// plus function; the maximum fills the reply buffer exactly, so a length within these limits can
// be read into it without overrun.
constexpr std::uint16_t MinReplyLength = 2;
constexpr std::uint16_t MaxReplyLength = MB_BUFFER_SIZE;

// As ResolveHostAddress; `error` gets the resolver's code when it fails.
std::uint32_t ResolveHost(const std::string& host, int& error) {
    // The result can be 0 with `error` still 0, when the parsed or looked-up address is itself 0.
    // Callers therefore test the address and use the code only to explain the failure.
    error = 0;
    std::string h = host;
    if (h.empty()) {
        std::string own, official;
        std::uint32_t ignored = 0;
        if (!rtl::GetLocalHostName(own)) {
            error = EAI_FAIL;
            return 0;
        }
        // For an empty host the computer's own name is looked up just to learn its official name;
        // that name then goes through the same parse and lookup as a given host.
        if ((error = rtl::LookupIPv4(own, ignored, &official)) != 0) return 0;
        h = official;
    }
    std::uint32_t address = 0;
    if (rtl::ParseIPv4(h, address)) return address;
    if ((error = rtl::LookupIPv4(h, address)) != 0) return 0;
    return address;
}

// Digits only, 1 to 65535.
bool ParsePort(const std::string& text, std::uint32_t& port) {
    // Five digits at most keep the value at 99999 or below, so the sum cannot overflow. Leading
    // zeros pass: "00502" gives 502. `port` is written only on success.
    if (text.empty() || text.size() > 5) return false;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value < 1 || value > 65535) return false;
    port = value;
    return true;
}

// Labels of letters, digits and hyphens, none starting or ending with a
// hyphen; a name ending in a number would be a mistyped IPv4 address.
bool IsHostName(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    std::size_t start = 0;
    bool numericLast = false;
    // The bound is inclusive so that a trailing dot is seen: in "plc." the second round starts at
    // the end of the string, finds an empty label and refuses the name.
    while (start <= host.size()) {
        const std::size_t end = std::min(host.find('.', start), host.size());
        const std::string_view label(host.data() + start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        numericLast = true;
        for (char c : label) {
            const bool digit = c >= '0' && c <= '9';
            if (!digit && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-') return false;
            numericLast = numericLast && digit;
        }
        start = end + 1;
    }
    return !numericLast;
}

}  // namespace

std::string EthAddressError(const std::string& url) {
    std::string scheme, user, password, host, port, path, query;
    ParseUrl(url, scheme, user, password, host, port, path, query);
    // The part after the scheme is taken from the raw text, because the check for an opening
    // bracket needs the address as the user typed it.
    const std::string trimmed = url.substr(url.find("://") == std::string::npos ? 0 : url.find("://") + 3);
    if (!scheme.empty() && scheme != "mbtcp" && scheme != "mbudp")
        return rtl::Format("Адрес \"%s\" задан неверно: неизвестный протокол \"%s\" (допустимы mbtcp и mbudp)", url,
                           scheme);
    std::uint32_t ipv4 = 0;
    const bool bracketed = !trimmed.empty() && trimmed.front() == '[';
    // A bracketed host must be an IPv6 literal; otherwise a dotted IPv4 address is tried before
    // the host name rules, which would refuse it for its numeric last label.
    const bool hostOk = bracketed ? rtl::IsIPv6Literal(host) : rtl::ParseIPv4(host, ipv4) || IsHostName(host);
    if (trimmed.empty() || !user.empty() || !hostOk || path != "/")
        return rtl::Format("Адрес \"%s\" задан неверно: укажите имя узла, адрес IPv4 или адрес IPv6 в квадратных "
                           "скобках и, через двоеточие, номер порта",
                           url);
    std::uint32_t number = 0;
    if (!port.empty() && !ParsePort(port, number))
        return rtl::Format("Адрес \"%s\" задан неверно: номер порта \"%s\" должен быть числом от 1 до 65535", url, port);
    return {};
}

std::uint32_t ResolveHostAddress(const std::string& host) {
    int error = 0;
    return ResolveHost(host, error);
}

CModbusEth::CModbusEth() = default;

// The delegated constructor has finished by the time SetUrl runs, so if SetUrl throws, the
// destructor still runs and closes the transport.
CModbusEth::CModbusEth(const std::string& url) : CModbusEth() { SetUrl(url); }

CModbusEth::~CModbusEth() { Close(); }

// Checks scheme and port but not the host, which is resolved in Open. The socket is not touched: a
// new address takes effect at the next Open, so close an open link first.
void CModbusEth::SetUrl(const std::string& url) {
    std::string scheme, user, password, host, port, path, query;
    ParseUrl(url, scheme, user, password, host, port, path, query);
    int protocol;
    if (scheme.empty() || scheme == "mbtcp")
        protocol = ProtocolTcp;
    else if (scheme == "mbudp")
        protocol = ProtocolUdp;
    else
        throw EMBSysError(url, sMBUnsupportedProtocol, scheme);
    std::uint32_t number = DefaultPort;
    if (!port.empty() && !ParsePort(port, number)) throw EMBPramError(url, "Port");
    // Members change only after the last check that can throw, which leaves the earlier settings
    // whole when the URL is refused.
    FProtocol = protocol;
    FName = url;
    FHost = host;
    FPort = number;
}

bool CModbusEth::IsOpen() const { return FSocket.IsValid(); }

void CModbusEth::Open() {
    if (IsOpen()) return;
    int lookupError = 0;
    FAddress = ResolveHost(FHost, lookupError);
    // Never connect to 0.0.0.0 in place of a name that did not resolve.
    if (FAddress == 0) {
        // With no resolver error but a zero address, the failure is reported as an unknown name.
        const int code = lookupError != 0 ? lookupError : EAI_NONAME;
        throw EMBSysError(FName, sMBConnectError,
                          rtl::Format(rtl::LoadStr(sMBSystemError), code, rtl::LookupErrorText(code)));
    }
    // No socket exists yet if this fails, so there is nothing to close before raising.
    if (!FSocket.Create(FProtocol == ProtocolTcp ? rtl::TSocketType::Stream : rtl::TSocketType::Datagram))
        RaiseLastSysError(sMBConnectError);
    // Connect returns the error code itself. EINPROGRESS means that the connection is still being
    // set up, and the wait below sees it through.
    const int rc = FSocket.Connect(FAddress, static_cast<std::uint16_t>(FPort));
    if (rc == 0) return;
    if (rc != EINPROGRESS) CloseAndRaise(sMBConnectError, rc);

    short revents = 0;
    // The connect is limited by the transport's own time-out, not the message's, because
    // BeginAttempt works out the exchange time-out only after Open. The cases that call
    // CloseAndRaise cannot fall through, as it does not return.
    switch (FSocket.Wait(POLLOUT, &FCancelEvent, std::max(FReplyTimeout, MinWaitMs), revents)) {
        case rtl::TSocketWait::Cancelled:
            Close();
            throw EMBCancelError(FHost);
        case rtl::TSocketWait::Timeout:
            CloseAndRaise(sMBConnectError, ETIMEDOUT);
        case rtl::TSocketWait::Failed:
            CloseAndRaise(sMBConnectError, errno);
        case rtl::TSocketWait::Ready:
            break;
    }
    if ((revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
        // A refused connection can also report the socket as writable, so the pending error has to
        // be read before POLLOUT may count as success.
        const int error = FSocket.PendingError();
        if (error != 0) CloseAndRaise(sMBConnectError, error);
        if ((revents & POLLOUT) != 0) return;  // connected
        CloseAndRaise(sMBConnectError, 0);     // closed while connecting, no reason given
    }
    // An event the connect cannot produce: still a failed connection.
    Close();
    throw EMBSysError(FName, sMBConnectError, rtl::Format("Events 0x%08X", static_cast<unsigned>(revents)));
}

// May be called repeatedly: without a valid socket it does nothing. The shutdown applies to TCP
// only, since a datagram socket has no connection to end.
void CModbusEth::Close() {
    if (!FSocket.IsValid()) return;
    if (FProtocol == ProtocolTcp) FSocket.Shutdown();
    FSocket.Close();
}

bool CModbusEth::DropConnection() {
    // For UDP the answer is false and the socket stays open, as there is no connection to give up.
    if (FProtocol != ProtocolTcp || !IsOpen()) return false;
    Close();
    return true;
}

std::string CModbusEth::GetName() const { return FProtocol == ProtocolUdp ? "Modbus UDP" : "Modbus TCP"; }

std::string CModbusEth::GetDescription(std::uint8_t unit) const {
    // Unit 0 gives the plain URL, without a device number.
    if (unit == 0) return FName;
    return rtl::Format(rtl::LoadStr(sMBDeviceUnit), FName, unit);
}

bool CModbusEth::GetHostAddress(const std::string& url, std::uint32_t& address) {
    std::string scheme, user, password, host, port, path, query;
    ParseUrl(url, scheme, user, password, host, port, path, query);
    // Works from the given URL alone and leaves this transport's endpoint as it is. `address`
    // keeps its old value when the lookup fails.
    const std::uint32_t a = ResolveHostAddress(host);
    if (a == 0) return false;
    address = a;
    return true;
}

void CModbusEth::Transact(std::uint8_t unit, TBaseModbusMessage& message) {
    if (FProtocol == ProtocolUdp)
        TransactUdp(unit, message);
    else
        TransactTcp(unit, message);
}

std::uint32_t CModbusEth::WaitLimit() const noexcept { return std::max(FExchangeTimeout, MinWaitMs); }

void CModbusEth::CloseAndRaise(int textId, int errorCode) {
    // The code arrives by value, so an errno passed in by the caller survives whatever Close does
    // to errno.
    Close();
    RaiseSysError(textId, errorCode);
}

// Returning means the socket is ready; every other outcome throws. A time-out here therefore ends
// the whole exchange without using the message's retries.
void CModbusEth::WaitSocket(TDirection direction, std::uint32_t timeoutMs) {
    const int textId = direction == TDirection::Send ? sMBWriteError : sMBReadError;
    short revents = 0;
    switch (FSocket.Wait(direction == TDirection::Send ? POLLOUT : POLLIN, &FCancelEvent, timeoutMs, revents)) {
        case rtl::TSocketWait::Ready:
            return;
        case rtl::TSocketWait::Cancelled:
            Close();
            throw EMBCancelError(FHost);
        case rtl::TSocketWait::Timeout:
            CloseAndRaise(textId, ETIMEDOUT);
        case rtl::TSocketWait::Failed:
            CloseAndRaise(textId, errno);
    }
}

// The socket's buffer nearly always has room for a request: the wait comes
// only when a send finds none, so an exchange costs no extra poll.
long CModbusEth::SendAll(const std::uint8_t* data, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const long n = FSocket.Send(data + done, length - done);
        // EAGAIN means that the send buffer is full: wait for room, then go on from the first
        // unsent byte. Partial sends advance `done` in the same way.
        if (n < 0) {
            if (errno != EAGAIN) CloseAndRaise(sMBWriteError, errno);
            WaitSocket(TDirection::Send, WaitLimit());
            continue;
        }
        if (n == 0) return -1;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

long CModbusEth::RecvAll(std::uint8_t* buffer, std::size_t length, bool waitFirst) {
    std::size_t done = 0;
    bool wait = waitFirst;
    while (done < length) {
        if (wait) WaitSocket(TDirection::Receive, WaitLimit());
        // Only the first wait can be skipped. If 4 of 7 bytes are there at once, the next round
        // waits for the other 3. WaitLimit applies to each wait, not to the frame as a whole.
        wait = true;
        const long n = FSocket.Receive(buffer + done, length - done);
        if (n < 0) {
            if (errno == EAGAIN) continue;
            CloseAndRaise(sMBReadError, errno);
        }
        if (n == 0) return -1;
        done += static_cast<std::size_t>(n);
        // Head and body add up over both calls of an attempt, so a failure can report how many
        // bytes came in.
        FReceived += static_cast<std::uint32_t>(n);
    }
    return static_cast<long>(done);
}

long CModbusEth::RecvDatagram(std::uint8_t* buffer, std::size_t capacity, std::uint64_t deadline) {
    for (;;) {
        const std::uint64_t now = rtl::MonotonicMs();
        if (now >= deadline) CloseAndRaise(sMBReadError, ETIMEDOUT);
        // Each round waits only for what is left until the deadline. The cast loses nothing as
        // long as the caller sets the deadline at most a 32-bit count of milliseconds ahead, as
        // TransactUdp does.
        WaitSocket(TDirection::Receive, static_cast<std::uint32_t>(deadline - now));
        const long n = FSocket.Receive(buffer, capacity);
        if (n < 0) {
            if (errno == EAGAIN) continue;
            CloseAndRaise(sMBReadError, errno);
        }
        return n == 0 ? -1 : n;
    }
}

void CModbusEth::PauseBeforeRetry(std::uint8_t unit) {
    // Waiting on the cancel event instead of sleeping lets Cancel end the pause at once. It goes
    // through Clock(), so a clock set with SetClock controls the pause.
    switch (Clock().WaitEvent(FCancelEvent, RetryPauseMs)) {
        case rtl::wrSignaled:
            throw EMBCancelError(GetDescription(unit));
        case rtl::wrTimeout:
            return;
        default:
            RaiseLastSysError(sMBReadError);
    }
}

void CModbusEth::RaiseFailure(int failure, std::uint8_t unit, std::uint32_t received) const {
    // A missing reply has its own exception type, so callers can tell it from a damaged or wrong
    // one.
    if (failure == sMBReplyTimeout) throw EMBReplyTimeoutError(GetDescription(unit), received);
    throw EMBCommError(GetDescription(unit), failure, ReceivedText(received));
}

std::size_t CModbusEth::BeginExchange(std::uint8_t unit, TBaseModbusMessage& message) {
    message.SetRequestProtocolId(0);
    message.SetRequestUnit(unit);
    // The caller must have set the request length already. A length of 6 makes 12 bytes to send;
    // the limit of 1452 includes the head, so the largest length accepted is 1446.
    const std::size_t total = message.RequestLength() + MB_HEAD_SIZE;
    if (total > MaxRequestBytes) throw EMBPramError(GetDescription(unit), "Incorrect request length");
    message.SetAttemptCount(0);
    return total;
}

void CModbusEth::BeginAttempt(TBaseModbusMessage& message) {
    FReceived = 0;
    // Each attempt gets a fresh id, which is how a late reply to an earlier one is recognised. The
    // cast keeps the low 16 bits, so counter 65536 is sent as id 0.
    message.SetRequestTransactionId(static_cast<std::uint16_t>(FTransactionCounter++));
    // Reopens the link after a failed TCP attempt has closed it. An error raised by Open ends the
    // exchange, whatever retries remain.
    if (!IsOpen()) Open();
    FExchangeTimeout = ExchangeTimeout(message);
}

void CModbusEth::TransactTcp(std::uint8_t unit, TBaseModbusMessage& message) {
    const std::size_t total = BeginExchange(unit, message);
    for (;;) {
        BeginAttempt(message);

        // A send that moves nothing means the peer is gone.
        if (SendAll(message.RequestFrame(), total) < 0) CloseAndRaise(sMBWriteError, EPIPE);

        // A receive that ends with nothing is the peer closing the
        // connection (a silent peer runs into the wait's time-out instead).
        int failure;
        // The head is read alone first, because its length field says how many bytes follow.
        if (RecvAll(message.ReplyFrame(), MB_HEAD_SIZE, true) < 0) {
            failure = sMBPeerClosed;
        } else if (const std::uint16_t length = message.ReplyLength();
                   length < MinReplyLength || length > MaxReplyLength ||
                   message.ReplyTransactionId() != message.RequestTransactionId() ||
                   message.ReplyProtocolId() != message.RequestProtocolId()) {
            // Decided before the body is read, so an out-of-range length never reaches the receive
            // into the reply buffer.
            failure = sMBNotModbus;
        } else if (RecvAll(message.Reply(), length, false) < 0) {
            failure = sMBPeerClosed;
        } else if (CheckReply(message)) {
            // The connection stays open for the next exchange.
            return;
        } else {
            failure = sMBIncorrectReply;
        }

        // A bad frame may leave unread bytes in the stream, and the next head would then be read
        // from the wrong place. Closing discards them, and BeginAttempt connects again.
        Close();
        message.SetAttemptCount(message.AttemptCount() + 1);
        // With the default of 3 retries, failures 1 to 3 pause and try again, and the fourth
        // raises: four attempts in all.
        if (message.AttemptCount() > message.RetryCount()) RaiseFailure(failure, unit, FReceived);
        PauseBeforeRetry(unit);
    }
}

void CModbusEth::TransactUdp(std::uint8_t unit, TBaseModbusMessage& message) {
    const std::size_t total = BeginExchange(unit, message);
    for (;;) {
        BeginAttempt(message);

        if (SendAll(message.RequestFrame(), total) < 0) CloseAndRaise(sMBWriteError, EPIPE);

        // A late reply to an earlier attempt or exchange carries an older
        // transaction id: drop it and keep waiting, so the link never runs
        // one reply behind.
        const std::uint64_t deadline = rtl::MonotonicMs() + WaitLimit();
        int failure;
        for (;;) {
            const long n = RecvDatagram(message.ReplyFrame(), MB_FRAME_SIZE, deadline);
            if (n < 0) {
                // Reached for an empty datagram only; a deadline that passes raises inside
                // RecvDatagram.
                failure = sMBReplyTimeout;
                break;
            }
            // The id is compared only if both its bytes have arrived. A one-byte datagram goes on
            // to the size check below and fails there.
            if (n >= 2 && message.ReplyTransactionId() != message.RequestTransactionId()) continue;
            FReceived = static_cast<std::uint32_t>(n);
            const std::uint16_t length = message.ReplyLength();
            // The size is tested first, so header fields left over from an earlier datagram cannot
            // decide the result. The length field must match what arrived: a 13-byte datagram has
            // to state 7.
            if (n < static_cast<long>(MB_HEAD_SIZE) || length < MinReplyLength || length > MaxReplyLength ||
                length != n - static_cast<long>(MB_HEAD_SIZE) ||
                message.ReplyProtocolId() != message.RequestProtocolId()) {
                failure = sMBNotModbus;
            } else if (CheckReply(message)) {
                return;
            } else {
                failure = sMBIncorrectReply;
            }
            break;
        }

        // Unlike TCP, the socket stays open: each datagram stands alone, and the new transaction
        // id of the next attempt sorts out late replies.
        message.SetAttemptCount(message.AttemptCount() + 1);
        if (message.AttemptCount() > message.RetryCount()) RaiseFailure(failure, unit, FReceived);
        PauseBeforeRetry(unit);
    }
}

}  // namespace ModbusMaster
