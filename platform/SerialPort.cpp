#include "platform/SerialPort.h"

// termios2 (any baud through BOTHER) lives in the kernel's headers, which
// clash with <termios.h>: this file uses the ioctls alone.
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/Exception.h"

namespace rtl {

namespace {

[[noreturn]] void RaiseErrno(int code) { throw EOSError(code, SysErrorMessage(code)); }

struct TBaudCode {
    std::uint32_t Rate;
    tcflag_t Code;
};

// Standard rates keep their classic codes, which every driver knows.
constexpr TBaudCode kBaudCodes[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

void SetBaud(termios2& tio, std::uint32_t rate) {
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tcflag_t code = BOTHER;
    for (const TBaudCode& b : kBaudCodes) {
        if (b.Rate == rate) {
            code = b.Code;
            break;
        }
    }
    tio.c_cflag |= code;
    tio.c_ispeed = rate;
    tio.c_ospeed = rate;
}

int IoctlRetry(int fd, unsigned long request, void* arg) {
    int rc;
    do {
        rc = ::ioctl(fd, request, arg);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

}  // namespace

bool ReadDriverErrorCounts(int Handle, TSerialErrorCounts& Counts) {
    serial_icounter_struct ic {};
    if (IoctlRetry(Handle, TIOCGICOUNT, &ic) < 0) return false;
    Counts.Overrun = static_cast<std::uint32_t>(ic.overrun);
    Counts.BufferOverrun = static_cast<std::uint32_t>(ic.buf_overrun);
    Counts.Parity = static_cast<std::uint32_t>(ic.parity);
    Counts.Framing = static_cast<std::uint32_t>(ic.frame);
    return true;
}

TSerialLineControl DriverLineControl() {
    TSerialLineControl c;
    c.SetRs485 = [](int Handle, bool On) {
        serial_rs485 rs {};
        if (IoctlRetry(Handle, TIOCGRS485, &rs) != 0) return false;
        if (On) {
            rs.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
            rs.flags &= ~static_cast<__u32>(SER_RS485_RTS_AFTER_SEND);
        } else {
            rs.flags &= ~static_cast<__u32>(SER_RS485_ENABLED);
        }
        return IoctlRetry(Handle, TIOCSRS485, &rs) == 0;
    };
    c.SetModemLines = [](int Handle, int Raise, int Lower) {
        if (Raise != 0) IoctlRetry(Handle, TIOCMBIS, &Raise);
        if (Lower != 0) IoctlRetry(Handle, TIOCMBIC, &Lower);
    };
    return c;
}

std::string SerialDevicePath(const std::string& Name) {
    if (Name.find('/') != std::string::npos) return Name;
    return "/dev/" + Name;
}

TSerialPort::TSerialPort(TSerialCounterReader Counters, TSerialLineControl Lines)
    : FCounters(std::move(Counters)), FLines(std::move(Lines)) {}

TSerialPort::~TSerialPort() { Close(); }

void TSerialPort::FailOpen(int Code) {
    Close();
    RaiseErrno(Code);
}

void TSerialPort::Open(const std::string& Name, const TSerialSettings& Settings) {
    if (IsOpen()) return;
    // O_NONBLOCK: neither the open nor any read may hang on modem lines;
    // every wait is a poll with a time-out and the cancel event.
    FHandle = ::open(SerialDevicePath(Name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (FHandle < 0) RaiseErrno(errno);
    termios2 tio {};
    if (IoctlRetry(FHandle, TCGETS2, &tio) < 0) FailOpen(errno);
    // The port is ours alone: another master on the same line would take
    // the replies to our requests.
    if (::flock(FHandle, LOCK_EX | LOCK_NB) < 0) FailOpen(errno == EWOULDBLOCK ? EBUSY : errno);
    IoctlRetry(FHandle, TIOCEXCL, nullptr);

    if (Settings.Parity > spSpace) {
        Close();
        throw EInvalidArgument("Parity");
    }
    // A rate of 0 would hang the line up and leaves no character time.
    if (Settings.BaudRate == 0) FailOpen(EINVAL);

    tio.c_iflag = Settings.Parity != spNone ? INPCK : 0;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cflag = CS8 | CREAD | CLOCAL;
    if (Settings.StopBits == ssTwo) tio.c_cflag |= CSTOPB;
    switch (Settings.Parity) {
        case spNone: break;
        case spOdd: tio.c_cflag |= PARENB | PARODD; break;
        case spEven: tio.c_cflag |= PARENB; break;
        case spMark: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case spSpace: tio.c_cflag |= PARENB | CMSPAR; break;
    }
    SetBaud(tio, Settings.BaudRate);
    std::fill(std::begin(tio.c_cc), std::end(tio.c_cc), cc_t {0});
    if (IoctlRetry(FHandle, TCSETS2, &tio) < 0) FailOpen(errno);
    FBaudRate = Settings.BaudRate;

    ApplyRts(Settings.Rts);

    if (IoctlRetry(FHandle, TCFLSH, reinterpret_cast<void*>(TCIOFLUSH)) < 0) FailOpen(errno);
    FLastCounts = {};
    if (FCounters) FCounters(FHandle, FLastCounts);
}

// DTR stays low in every mode.
void TSerialPort::ApplyRts(TSerialRts Rts) {
    FRs485 = false;
    FToggleRts = false;
    FRtsRaised = false;
    const auto rs485 = [&](bool on) { return FLines.SetRs485 && FLines.SetRs485(FHandle, on); };
    const auto lines = [&](int raise, int lower) {
        if (FLines.SetModemLines) FLines.SetModemLines(FHandle, raise, lower);
    };
    switch (Rts) {
        case srToggle:
            FRs485 = rs485(true);
            FToggleRts = !FRs485;
            // With RS-485 mode the driver owns RTS.
            lines(0, TIOCM_DTR | (FRs485 ? 0 : TIOCM_RTS));
            break;
        case srOn:
            rs485(false);
            lines(TIOCM_RTS, TIOCM_DTR);
            break;
        default:
            rs485(false);
            lines(0, TIOCM_DTR | TIOCM_RTS);
    }
}

TSerialWait TSerialPort::EndSend(std::uint32_t Timeout, TEvent& Cancel) {
    if (!FRtsRaised) return TSerialWait::Ready;
    if (const TSerialWait sent = Drain(Timeout, Cancel); sent != TSerialWait::Ready) return sent;
    // The queue is empty while the UART still shifts out its last
    // character: RTS falls one character time later.
    const auto lastCharacter = static_cast<std::uint32_t>(11000u / std::max<std::uint32_t>(FBaudRate, 1) + 1);
    if (Cancel.WaitFor(lastCharacter) == wrSignaled) return TSerialWait::Cancelled;
    if (FLines.SetModemLines) FLines.SetModemLines(FHandle, 0, TIOCM_RTS);
    FRtsRaised = false;
    return TSerialWait::Ready;
}

void TSerialPort::Close() noexcept {
    if (FHandle < 0) return;
    ::close(FHandle);
    FHandle = -1;
    FRs485 = false;
    FToggleRts = false;
    FRtsRaised = false;
}

TSerialWait TSerialPort::WaitFd(short Events, std::uint32_t Timeout, TEvent& Cancel) {
    pollfd fd {FHandle, Events, 0};
    TEvent* events[] = {&Cancel};
    int signalled = -1;
    switch (WaitForEventsAndFds(events, std::span<pollfd>(&fd, 1), Timeout, &signalled)) {
        case wrSignaled: return signalled == 0 ? TSerialWait::Cancelled : TSerialWait::Ready;
        case wrTimeout: return TSerialWait::Timeout;
        default: RaiseErrno(errno);
    }
}

TSerialWait TSerialPort::WaitWritable(std::uint32_t Timeout, TEvent& Cancel) {
    return WaitFd(POLLOUT, Timeout, Cancel);
}

std::size_t TSerialPort::WriteSome(const void* Data, std::size_t Count) {
    if (FToggleRts && !FRtsRaised && Count > 0) {
        if (FLines.SetModemLines) FLines.SetModemLines(FHandle, TIOCM_RTS, 0);
        FRtsRaised = true;
    }
    for (;;) {
        const ssize_t n = ::write(FHandle, Data, Count);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return 0;
        RaiseErrno(errno);
    }
}

TSerialWait TSerialPort::WaitSent(std::uint32_t Timeout, TEvent& Cancel) {
    return FRtsRaised ? EndSend(Timeout, Cancel) : Drain(Timeout, Cancel);
}

TSerialWait TSerialPort::Drain(std::uint32_t Timeout, TEvent& Cancel) {
    // tcdrain would block past the cancel event: watch the output queue
    // instead, sleeping about as long as the bytes left need on the line.
    const std::uint64_t deadline = MonotonicMs() + Timeout;
    for (;;) {
        int queued = 0;
        if (IoctlRetry(FHandle, TIOCOUTQ, &queued) < 0 || queued <= 0) return TSerialWait::Ready;
        const std::uint64_t now = MonotonicMs();
        if (now >= deadline) return TSerialWait::Timeout;
        const std::uint64_t need = static_cast<std::uint64_t>(queued) * 11000u / std::max<std::uint32_t>(FBaudRate, 1) + 1;
        const auto step = static_cast<std::uint32_t>(std::min<std::uint64_t>({need, 50, deadline - now}));
        switch (Cancel.WaitFor(step)) {
            case wrSignaled: return TSerialWait::Cancelled;
            case wrTimeout: break;
            default: RaiseErrno(errno);
        }
    }
}

TSerialWait TSerialPort::WaitReadable(std::uint32_t Timeout, TEvent& Cancel) {
    // The reply comes only once the converter listens again.
    const std::uint64_t start = MonotonicMs();
    if (const TSerialWait sent = EndSend(Timeout, Cancel); sent != TSerialWait::Ready) return sent;
    const std::uint64_t spent = MonotonicMs() - start;
    return WaitFd(POLLIN, spent >= Timeout ? 0 : static_cast<std::uint32_t>(Timeout - spent), Cancel);
}

std::size_t TSerialPort::ReadSome(void* Buffer, std::size_t Count) {
    for (;;) {
        const ssize_t n = ::read(FHandle, Buffer, Count);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return 0;
        RaiseErrno(errno);
    }
}

void TSerialPort::Purge() {
    if (IoctlRetry(FHandle, TCFLSH, reinterpret_cast<void*>(TCIOFLUSH)) < 0) RaiseErrno(errno);
    // Nothing is being sent any more.
    if (FRtsRaised && FLines.SetModemLines) FLines.SetModemLines(FHandle, 0, TIOCM_RTS);
    FRtsRaised = false;
}

void TSerialPort::PurgeInput() {
    if (IoctlRetry(FHandle, TCFLSH, reinterpret_cast<void*>(TCIFLUSH)) < 0) RaiseErrno(errno);
}

TSerialLineErrors TSerialPort::TakeLineErrors() {
    TSerialLineErrors errors;
    TSerialErrorCounts now {};
    if (!FCounters || !FCounters(FHandle, now)) return errors;
    // The counters only grow (and wrap): any change is a new error.
    errors.Overrun = now.Overrun != FLastCounts.Overrun || now.BufferOverrun != FLastCounts.BufferOverrun;
    errors.Parity = now.Parity != FLastCounts.Parity;
    errors.Framing = now.Framing != FLastCounts.Framing;
    FLastCounts = now;
    return errors;
}

}  // namespace rtl
