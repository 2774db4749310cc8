#include <cctype>
#include <cerrno>

#include "opc/server/ModbusTransport.h"

namespace opcserver {

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct ParsedUrl {
    std::string Scheme, Host;
    std::uint16_t Port = 0;
};

// scheme "://" host [":" port] [path]; false when the text is not of that form.
bool SplitUrl(const std::string& text, ParsedUrl& url) {
    const auto mark = text.find("://");
    if (mark == std::string::npos || mark == 0) return false;
    url.Scheme = text.substr(0, mark);
    for (const char c : url.Scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    std::string rest = text.substr(mark + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    const auto colon = rest.rfind(':');
    url.Host = rest.substr(0, colon);
    if (colon == std::string::npos) return true;
    const std::string port = rest.substr(colon + 1);
    if (port.empty()) return true;
    if (port.size() > 5) return false;
    unsigned value = 0;
    for (const char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 0xFFFF) return false;
    url.Port = static_cast<std::uint16_t>(value);
    return true;
}

bool ResolveHostAddress(const std::string& host, std::uint32_t& address) {
    if (rtl::ParseIPv4(host, address)) return true;
    std::string name = host;
    if (name.empty() && !rtl::GetLocalHostName(name)) return false;
    return rtl::LookupIPv4(name, address) == 0;
}

}  // namespace

HRESULT CModbusEth::SetUrl(const std::string& text) {
    FConnection = text;
    const std::string url = text.find("://") == std::string::npos ? "mbtcp://" + text : text;
    ParsedUrl parsed;
    if (!SplitUrl(url, parsed)) {
        FKind = Tcp;
        FHost = url;
        FPort = 502;
        return S_OK;
    }
    const std::string scheme = Lower(parsed.Scheme);
    if (scheme == "mbtcp")
        FKind = Tcp;
    else if (scheme == "mbudp")
        FKind = Udp;
    else
        return E_FAIL;
    if (parsed.Host.empty()) return E_FAIL;
    FHost = parsed.Host;
    FPort = parsed.Port ? parsed.Port : 502;
    return S_OK;
}

HRESULT CModbusEth::Open() {
    if (FSocket.IsValid()) return S_OK;
    if (FKind != Tcp && FKind != Udp) return E_FAIL;
    if (!ResolveHostAddress(FHost, FAddress)) return E_FAIL;
    if (!FSocket.Create(FKind == Tcp ? rtl::TSocketType::Stream : rtl::TSocketType::Datagram)) return E_FAIL;
    int rc = FSocket.Connect(FAddress, FPort);
    if (rc == EINPROGRESS) {
        // A connect the system would let run for minutes holds the lock:
        // it waits no longer than an exchange.
        short revents = 0;
        const auto wait = FSocket.Wait(POLLOUT, FStop, FConnectTimeout, revents);
        rc = wait == rtl::TSocketWait::Ready ? FSocket.PendingError() : -1;
    }
    if (rc != 0) {
        FSocket.Close();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CModbusEth::Close() {
    if (FKind == Tcp) FSocket.Shutdown();
    FSocket.Close();
    return S_OK;
}

int CModbusEth::CloseSocket() {
    if (!FSocket.IsValid()) return -1;
    Close();
    return 0;
}

bool CModbusEth::DropConnection() {
    if (FKind != Tcp || !FSocket.IsValid()) return false;
    Close();
    return true;
}

CModbusEth::Io CModbusEth::SendAll(const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        short revents = 0;
        const auto wait = FSocket.Wait(POLLOUT, FStop, FAppliedReceiveTimeout, revents);
        if (wait == rtl::TSocketWait::Cancelled) return Io::Stopped;
        if (wait != rtl::TSocketWait::Ready) return Io::Failed;
        const long sent = FSocket.Send(bytes, n);
        if (sent < 0 && errno == EAGAIN) continue;
        if (sent <= 0 || static_cast<std::size_t>(sent) > n) return Io::Failed;
        bytes += sent;
        n -= static_cast<std::size_t>(sent);
    }
    return Io::Done;
}

CModbusEth::Io CModbusEth::ReceiveExactly(std::uint8_t* buffer, std::size_t n) {
    while (n > 0) {
        short revents = 0;
        const auto wait = FSocket.Wait(POLLIN, FStop, FAppliedReceiveTimeout, revents);
        if (wait == rtl::TSocketWait::Cancelled) return Io::Stopped;
        if (wait == rtl::TSocketWait::Timeout) return Io::TimedOut;
        if (wait != rtl::TSocketWait::Ready) return Io::Failed;
        const long got = FSocket.Receive(buffer, n);
        if (got < 0 && errno == EAGAIN) continue;
        if (got <= 0) return Io::Failed;
        buffer += got;
        n -= static_cast<std::size_t>(got);
    }
    return Io::Done;
}

CModbusEth::Io CModbusEth::ReceiveDatagram(std::uint8_t* buffer, std::size_t room, std::size_t& got,
                                           std::uint64_t deadline) {
    for (;;) {
        const std::uint64_t now = rtl::MonotonicMs();
        if (now >= deadline) return Io::TimedOut;
        short revents = 0;
        const auto wait = FSocket.Wait(POLLIN, FStop, static_cast<std::uint32_t>(deadline - now), revents);
        if (wait == rtl::TSocketWait::Cancelled) return Io::Stopped;
        if (wait == rtl::TSocketWait::Timeout) return Io::TimedOut;
        if (wait != rtl::TSocketWait::Ready) return Io::Failed;
        const long n = FSocket.Receive(buffer, room);
        if (n < 0 && errno == EAGAIN) continue;
        if (n <= 0) return Io::Failed;
        got = static_cast<std::size_t>(n);
        return Io::Done;
    }
}

HRESULT CModbusEth::CheckHead(const TBaseModbusMessage& message) const {
    const auto length = message.Reply.Length();
    if (length < 2 || length > MaxLengthField) return MB_E_RECEIVE;
    if (message.Reply.TransactionId() != message.Request.TransactionId() ||
        message.Reply.ProtocolId() != message.Request.ProtocolId())
        return MB_E_RECEIVE;
    return S_OK;
}

HRESULT CModbusEth::Attempt(TBaseModbusMessage& message) {
    const std::size_t frame = 6 + std::size_t{message.Request.Length()};
    std::uint8_t* reply = message.Reply.Bytes();
    if (FKind == Tcp) {
        Io io = SendAll(message.Request.Bytes(), frame);
        if (io != Io::Done) return io == Io::Stopped ? E_ABORT : MB_E_SEND;
        io = ReceiveExactly(reply, 6);
        if (io != Io::Done) return io == Io::Stopped ? E_ABORT : MB_E_RECEIVE;
        if (const HRESULT head = CheckHead(message); head != S_OK) return head;
        io = ReceiveExactly(reply + 6, message.Reply.Length());
        if (io != Io::Done) return io == Io::Stopped ? E_ABORT : MB_E_RECEIVE;
        return CheckReply(message);
    }
    const long sent = FSocket.Send(message.Request.Bytes(), frame);
    if (sent != static_cast<long>(frame)) return MB_E_SEND;
    // A reply to an earlier exchange that came after its time-out carries
    // an older transaction id: it is dropped and the wait goes on, or the
    // link would stay one reply behind from then on.
    const std::uint64_t deadline = rtl::MonotonicMs() + FAppliedReceiveTimeout;
    std::size_t got = 0;
    for (;;) {
        const Io io = ReceiveDatagram(reply, 6 + MaxLengthField, got, deadline);
        if (io != Io::Done) return io == Io::Stopped ? E_ABORT : MB_E_RECEIVE;
        if (got < 2 || message.Reply.TransactionId() == message.Request.TransactionId()) break;
    }
    // A datagram shorter than its header leaves a stale length behind it.
    if (got < 8) return MB_E_RECEIVE;
    if (const HRESULT head = CheckHead(message); head != S_OK) return head;
    if (6 + std::size_t{message.Reply.Length()} > got) return MB_E_RECEIVE;
    return CheckReply(message);
}

HRESULT CModbusEth::Transact(std::uint8_t unit, TBaseModbusMessage& message, std::uint32_t timeoutMs,
                             std::uint32_t retries) {
    if (FKind != Tcp && FKind != Udp) return E_FAIL;
    if (message.Request.Length() < 2 || message.Request.Length() > MaxLengthField) return MB_E_SEND;
    const std::uint32_t t = EffectiveTimeout(timeoutMs);
    for (std::uint32_t attempts = 0;;) {
        HRESULT result;
        {
            // The counter is shared by every thread of the network.
            syncobj::SingleLock guard(&FLock);
            message.Request.SetTransactionId(static_cast<std::uint16_t>(FTransactions++));
            message.Request.SetProtocolId(0);
            message.Request.SetUnit(unit);
            if (Stopped()) return E_ABORT;
            FConnectTimeout = t;
            if (!FSocket.IsValid() && Open() != S_OK) return Stopped() ? E_ABORT : MB_E_CONNECT;
            FAppliedReceiveTimeout = t;
            if (message.PreSend && !message.PreSend(message, *this)) return E_FAIL;
            result = Attempt(message);
            if (result == S_OK) return result;
            // The next attempt starts on a fresh connection.
            if (FKind == Tcp) Close();
            if (result == E_ABORT) return result;
        }
        if (++attempts > retries) return result;
        if (!Pause(EthernetRetryPause)) return E_ABORT;
    }
}

}  // namespace opcserver
