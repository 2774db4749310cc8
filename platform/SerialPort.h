#pragma once
// Serial ports on termios, behind a small interface so that the Modbus RTU
// timing can be driven by a scripted port in tests.
//
// Every wait takes the caller's cancel event and ends early when it is set.
// Times are milliseconds.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Sync.h"

namespace rtl {

// Values as the recorder settings store them; other values are refused.
enum TSerialParity : std::uint8_t { spNone = 0, spOdd = 1, spEven = 2, spMark = 3, spSpace = 4 };
enum TSerialStopBits : std::uint8_t { ssOne = 0, ssTwo = 1 };
// RTS held low, held high, or raised while sending (an RS-485 converter's
// direction): by the driver's RS-485 mode where it has one, else around
// each write until the line has sent it.
enum TSerialRts : std::uint8_t { srOff = 0, srOn = 1, srToggle = 2 };

struct TSerialSettings {
    std::uint32_t BaudRate = 9600;
    TSerialParity Parity = spNone;
    TSerialStopBits StopBits = ssOne;
    TSerialRts Rts = srToggle;
};

// Line errors seen since the previous TakeLineErrors.
struct TSerialLineErrors {
    bool Overrun = false;
    bool Framing = false;
    bool Parity = false;

    TSerialLineErrors& operator|=(const TSerialLineErrors& other) noexcept {
        Overrun = Overrun || other.Overrun;
        Framing = Framing || other.Framing;
        Parity = Parity || other.Parity;
        return *this;
    }
};

enum class TSerialWait { Ready, Timeout, Cancelled };

class TCustomSerialPort {
public:
    virtual ~TCustomSerialPort() = default;

    // Opens the port for this process alone and applies the settings: 8
    // data bits, raw, no flow control. EOSError when the device cannot be
    // opened or set up (EBUSY: in use; EINVAL: a rate of 0), EInvalidArgument
    // for a parity outside TSerialParity; the port is closed after either.
    virtual void Open(const std::string& Name, const TSerialSettings& Settings) = 0;
    virtual void Close() noexcept = 0;
    virtual bool IsOpen() const noexcept = 0;

    // Waits until bytes can be written, Timeout passes or Cancel is set.
    virtual TSerialWait WaitWritable(std::uint32_t Timeout, TEvent& Cancel) = 0;
    // Writes what the driver takes now, without blocking; EOSError on failure.
    virtual std::size_t WriteSome(const void* Data, std::size_t Count) = 0;
    // Waits until everything written has left the driver's output queue.
    virtual TSerialWait WaitSent(std::uint32_t Timeout, TEvent& Cancel) = 0;

    // Waits until a byte has arrived, Timeout passes or Cancel is set.
    virtual TSerialWait WaitReadable(std::uint32_t Timeout, TEvent& Cancel) = 0;
    // Reads what has arrived, without blocking; 0 when the line has hung up.
    virtual std::size_t ReadSome(void* Buffer, std::size_t Count) = 0;

    // Discards both queues, stopping a transmission under way.
    virtual void Purge() = 0;
    // Discards what has arrived and not been read; what was written goes
    // on. On a pseudo-terminal an output flush would take back a request
    // its far end has not read yet, even after it counts as sent.
    virtual void PurgeInput() = 0;
    // Errors the driver counted since the previous call (or since Open).
    virtual TSerialLineErrors TakeLineErrors() = 0;
};

// The driver's cumulative error counters.
struct TSerialErrorCounts {
    std::uint32_t Overrun = 0;        // the UART's own overrun
    std::uint32_t BufferOverrun = 0;  // the driver's receive queue overflowed
    std::uint32_t Parity = 0;
    std::uint32_t Framing = 0;
};

// Fills the counters of an open port; false when the driver keeps none.
using TSerialCounterReader = std::function<bool(int Handle, TSerialErrorCounts& Counts)>;

// The driver's counters through TIOCGICOUNT.
bool ReadDriverErrorCounts(int Handle, TSerialErrorCounts& Counts);

// The modem-line calls of an open port, which only a real adapter obeys;
// tests watch them through their own.
struct TSerialLineControl {
    // Switches the driver's RS-485 mode (RTS raised while sending); false
    // when the driver has none.
    std::function<bool(int Handle, bool On)> SetRs485;
    // Raises the lines of Raise and lowers those of Lower (TIOCM_ bits).
    std::function<void(int Handle, int Raise, int Lower)> SetModemLines;
};

// TIOCSRS485 and TIOCMBIS / TIOCMBIC.
TSerialLineControl DriverLineControl();

// A name without a slash is a device in /dev ("ttyUSB0"); anything else is
// taken as the path of the device (a pseudo-terminal, /dev/serial/by-id/...).
std::string SerialDevicePath(const std::string& Name);

class TSerialPort final : public TCustomSerialPort {
public:
    explicit TSerialPort(TSerialCounterReader Counters = ReadDriverErrorCounts,
                         TSerialLineControl Lines = DriverLineControl());
    TSerialPort(const TSerialPort&) = delete;
    TSerialPort& operator=(const TSerialPort&) = delete;
    ~TSerialPort() override;

    void Open(const std::string& Name, const TSerialSettings& Settings) override;
    void Close() noexcept override;
    bool IsOpen() const noexcept override { return FHandle >= 0; }

    TSerialWait WaitWritable(std::uint32_t Timeout, TEvent& Cancel) override;
    std::size_t WriteSome(const void* Data, std::size_t Count) override;
    TSerialWait WaitSent(std::uint32_t Timeout, TEvent& Cancel) override;
    TSerialWait WaitReadable(std::uint32_t Timeout, TEvent& Cancel) override;
    std::size_t ReadSome(void* Buffer, std::size_t Count) override;
    void Purge() override;
    void PurgeInput() override;
    TSerialLineErrors TakeLineErrors() override;

    int Handle() const noexcept { return FHandle; }
    // Whether the driver switches RS-485 direction with RTS for this port.
    bool Rs485Control() const noexcept { return FRs485; }

private:
    TSerialWait WaitFd(short Events, std::uint32_t Timeout, TEvent& Cancel);
    void ApplyRts(TSerialRts Rts);
    // Waits until the output queue is empty.
    TSerialWait Drain(std::uint32_t Timeout, TEvent& Cancel);
    // Lowers a raised send RTS once the line has sent everything.
    TSerialWait EndSend(std::uint32_t Timeout, TEvent& Cancel);
    [[noreturn]] void FailOpen(int Code);

    int FHandle = -1;
    std::uint32_t FBaudRate = 0;
    bool FRs485 = false;
    bool FToggleRts = false;  // raised around writes by us
    bool FRtsRaised = false;
    TSerialCounterReader FCounters;
    TSerialLineControl FLines;
    TSerialErrorCounts FLastCounts {};
};

}  // namespace rtl
