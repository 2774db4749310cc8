#pragma once
// The serial Modbus scan: every address of a range asked for its device
// identification under every ticked combination of baud rate, parity and
// stop bits. It runs on a thread of its own and hands each report, with a
// snapshot of where it stands, to a callback that must not block (the
// window queues it to its own thread).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ModbusMaster {
class CModbusRTU;
}

namespace RegSynchronizer {

// The rates a scan can tick, in list order.
inline constexpr std::uint32_t ScanBaudRates[] = {1200, 9600, 19200, 38400, 57600, 115200, 230400};
// By parity code: none, odd, even.
inline constexpr const char* ScanParityNames[] = {"нет", "нечетный", "четный"};

enum TRSScanReportKind : int {
    rskProgress = 0,   // the next address is about to be asked
    rskFinished = 1,
    rskFailed = 2,     // the scan ended on an error; Text says which
    rskIdentified = 3, // Text: the identification objects joined with " / "
    rskException = 4,  // Text: "SERVER EXCEPTION [code]"
};

struct TRSScanReport {
    int Kind = rskProgress;
    std::string Text;
    std::uint32_t ProbeCount = 0;   // addresses asked so far, answered or not
    std::uint32_t LastReplyMs = 0;  // reply time of the latest answered exchange
    std::string Port;
    std::uint32_t BaudRate = 0;
    std::uint32_t Parity = 0;    // 0 none, 1 odd, 2 even
    std::uint32_t StopBits = 0;  // 0 one, 1 two
    std::uint32_t Address = 0;
};

class TRSScanThread {
public:
    using TReportHandler = std::function<void(const TRSScanReport&)>;

    TRSScanThread(std::shared_ptr<ModbusMaster::CModbusRTU> Transport, TReportHandler OnReport,
                  std::uint32_t AddrStart, std::uint32_t AddrStop, std::uint32_t Timeout);
    TRSScanThread(const TRSScanThread&) = delete;
    TRSScanThread& operator=(const TRSScanThread&) = delete;
    // Asks the thread to end and waits for it.
    ~TRSScanThread();

    // Filled before Start, in list order.
    std::vector<std::uint32_t> BaudRates;
    std::vector<int> Parities;      // 0 none, 1 odd, 2 even
    std::vector<int> StopBitsList;  // 0 one stop bit, 1 two

    void Start();
    // Polled before each combination, each address and after each reply;
    // an exchange in hand is not cut short.
    void Terminate() noexcept { FTerminated = true; }
    bool Terminated() const noexcept { return FTerminated; }
    // Waits for the thread when it was started.
    void Join();
    // The body, on the caller's thread.
    void Run();

    // The reply time-out of a combination: at least 64 characters of 11
    // bits at the rate, plus 1 ms.
    static std::uint32_t ReplyTimeoutFor(std::uint32_t Timeout, std::uint32_t BaudRate) noexcept;

private:
    void Report(int Kind, std::string Text = {});
    // False when termination was asked.
    bool ScanCombination(std::uint32_t Baud, int Parity, int StopBits);

    std::shared_ptr<ModbusMaster::CModbusRTU> FTransport;
    TReportHandler FOnReport;
    std::uint32_t FAddrStart, FAddrStop, FTimeout;
    TRSScanReport FState;
    std::atomic<bool> FTerminated{false};
    std::thread FThread;
};

}  // namespace RegSynchronizer
