#pragma once
// The panel scan: find requests over every address of a range, at each of
// the chosen baud rates, parities and stop-bit settings, on a worker
// thread that hands each event to the main thread and waits until it has
// been handled. The owner stops and joins it before the master goes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "configurator/core/CPMaster.h"
#include "platform/Format.h"
#include "platform/Sync.h"

// The baud rates both panel dialogs offer, in their order.
inline constexpr std::uint32_t CPBaudRates[] = {1200, 9600, 19200, 38400, 57600, 115200, 230400};
// Parity names by code (0 none, 1 odd, 2 even) and stop-bit texts by setting.
inline constexpr std::string_view CPParityNames[] = {"нет", "нечетный", "четный"};
inline constexpr std::string_view CPStopBitTexts[] = {"1", "2"};

// The probe's reply time-out: the user's, but never under the time a find
// and its reply take at the rate with margin (587 ms at 1200 baud).
std::uint32_t CPScanReplyTimeout(std::uint32_t Timeout, std::uint32_t BaudRate);
// Probes of a whole scan: every setting combination times every address.
std::uint32_t CPScanProbeCount(std::size_t Rates, std::size_t Parities, std::size_t StopSettings,
                               std::uint32_t StartAddress, std::uint32_t EndAddress);
std::string_view CPParityName(int Parity);

// One panel found.
struct TScanResultItem {
    std::string PortName;
    std::uint32_t BaudRate = 0;
    int Parity = 0;    // 0 none, 1 odd, 2 even
    int StopBits = 0;  // 0 one, 1 two
    std::uint32_t Address = 0;
    bool Found = false;
};

// A result row's "Адрес" text; Ms is the reply time-out the panel answered within.
std::string CPScanRowText(const TScanResultItem& Item, std::uint32_t Ms);

class TCPScanThread {
public:
    enum : unsigned { seProgress = 0, seFinished = 1, seError = 2, seFound = 3, seFoundOther = 4 };
    using TEventCallback = std::function<void(unsigned Kind, const std::string& Text)>;

    // Idle until Start; the owner fills the three lists first.
    TCPScanThread(CPMaster::TCPMaster& Master, TEventCallback OnEvent, std::uint32_t Timeout,
                  std::uint32_t EndAddress, std::uint32_t StartAddress);
    TCPScanThread(const TCPScanThread&) = delete;
    TCPScanThread& operator=(const TCPScanThread&) = delete;
    // Stops the scan and waits for its probe to end.
    ~TCPScanThread();

    std::vector<int> BaudRates;
    std::vector<int> Parities;
    std::vector<int> StopBits;

    void Start();
    // Main thread: no event is handed over after this; the probe under way
    // ends by itself.
    void Terminate() noexcept;
    // Terminate, then wait for the end, serving the main-thread steps.
    void TerminateAndWait();
    bool Terminated() const noexcept { return FTerminated.load(); }
    bool Finished() const noexcept { return FDone.load(); }

    // Read while an event is being handled (the thread waits meanwhile).
    std::uint32_t Probes() const noexcept { return FProbes.load(); }
    // The result for the address being probed now.
    TScanResultItem CurrentResult() const;
    std::uint32_t CurrentReplyTimeout() const noexcept { return FMaster.Timeout; }

protected:
    void Run();
    void Report(unsigned Kind, const std::string& Text);
    template <class... A>
    void ReportFmt(unsigned Kind, std::string_view Fmt, const A&... Args) {
        Report(Kind, rtl::Format(Fmt, Args...));
    }

private:
    // One rate, parity and stop setting over the address range; false when
    // the scan ends here.
    bool ScanSetting(int Rate, int Parity, int Stop);

    CPMaster::TCPMaster& FMaster;
    TEventCallback FOnEvent;
    std::uint32_t FStartAddress;
    std::uint32_t FEndAddress;
    std::uint32_t FTimeout;
    std::uint32_t FAddress = 0;
    std::atomic<std::uint32_t> FProbes {0};
    std::atomic<bool> FTerminated {false};
    std::atomic<bool> FDone {false};
    rtl::TEvent FEnded {true, false};
    std::thread FThread;
};
