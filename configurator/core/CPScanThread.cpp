/*
 * Walks nested loops of rates, parities and stop settings, opening the master once per combination
 * and sending a find to the addresses in turn. Progress, errors and hits leave through Report,
 * which runs the owner's callback on the main thread. Stopping is a flag read between probes, so a
 * probe under way is waited out. The three lists and the master's settings belong to the scan
 * while it runs, as the worker uses them without a lock.
 */
#include "configurator/core/CPScanThread.h"

#include <algorithm>

#include "base/Workthreadunit.h"

std::uint32_t CPScanReplyTimeout(std::uint32_t Timeout, std::uint32_t BaudRate) {
    // 704000 / baud: about 64 characters' time, a find and its reply with room.
    const std::uint32_t line = BaudRate == 0 ? 704001 : 704000 / BaudRate + 1;
    return std::max(Timeout, line);
}

std::uint32_t CPScanProbeCount(std::size_t Rates, std::size_t Parities, std::size_t StopSettings,
                               std::uint32_t StartAddress, std::uint32_t EndAddress) {
    // Both ends count, in either direction: 10 down to 1 is 10 addresses, so two rates, one parity
    // and two stop settings make 40 probes.
    const std::uint32_t addresses =
        (StartAddress > EndAddress ? StartAddress - EndAddress : EndAddress - StartAddress) + 1;
    return static_cast<std::uint32_t>(Rates * Parities * StopSettings * addresses);
}

std::string_view CPParityName(int Parity) {
    return Parity >= 0 && Parity < static_cast<int>(std::size(CPParityNames)) ? CPParityNames[Parity] : "?";
}

std::string CPScanRowText(const TScanResultItem& Item, std::uint32_t Ms) {
    return rtl::Format("%u @ %s-%u-%s-%u / %u мс", Item.Address, Item.PortName, Item.BaudRate,
                       CPParityName(Item.Parity), Item.StopBits == 0 ? 1u : 2u, Ms);
}

TCPScanThread::TCPScanThread(CPMaster::TCPMaster& Master, TEventCallback OnEvent, std::uint32_t Timeout,
                             std::uint32_t EndAddress, std::uint32_t StartAddress)
    : FMaster(Master), FOnEvent(std::move(OnEvent)), FStartAddress(StartAddress), FEndAddress(EndAddress),
      FTimeout(Timeout) {}

// A std::thread destroyed while joinable ends the program.
TCPScanThread::~TCPScanThread() { TerminateAndWait(); }

void TCPScanThread::Start() {
    if (FThread.joinable()) return;
    FThread = std::thread([this] {
        Run();
        // Set before the event, so whoever it wakes finds Finished true.
        FDone = true;
        FEnded.SetEvent();
    });
}

void TCPScanThread::Terminate() noexcept { FTerminated = true; }

void TCPScanThread::TerminateAndWait() {
    Terminate();
    if (!FThread.joinable()) return;
    // A plain join here could hang: the worker may be waiting in Synchronize for a step that this
    // thread has to run.
    WaitServingMainThread(FEnded);
    FThread.join();
}

TScanResultItem TCPScanThread::CurrentResult() const {
    TScanResultItem item;
    item.PortName = FMaster.PortName;
    item.BaudRate = FMaster.BaudRate;
    item.Parity = FMaster.Parity;
    item.StopBits = FMaster.StopBits;
    item.Address = FAddress;
    item.Found = true;
    return item;
}

void TCPScanThread::Report(unsigned Kind, const std::string& Text) {
    Synchronize([&] {
        // A stop on the main thread comes before any step it runs later:
        // a stopped scan hands over nothing more.
        if (!Terminated() && FOnEvent) FOnEvent(Kind, Text);
    });
}

bool TCPScanThread::ScanSetting(int Rate, int Parity, int Stop) {
    FMaster.BaudRate = static_cast<std::uint32_t>(Rate);
    FMaster.Parity = Parity;
    FMaster.StopBits = Stop != 0 ? 1 : 0;
    FMaster.Timeout = CPScanReplyTimeout(FTimeout, FMaster.BaudRate);
    if (FMaster.Open() != CPMaster::cpOk) {
        ReportFmt(seError, "Error connecting to %s:\n(%d): %s", FMaster.PortName, FMaster.LastErrorCode(),
                  FMaster.LastErrorText());
        // Ends the whole scan: Run returns at once and seFinished is not sent.
        return false;
    }
    const bool down = FStartAddress > FEndAddress;
    // No condition here, as the end is tested after the probe: EndAddress is included, and a
    // downward range can stop at 0 without wrapping.
    for (std::uint32_t address = FStartAddress;; address = down ? address - 1 : address + 1) {
        FAddress = address;
        if (Terminated()) break;
        ReportFmt(seProgress, "%s / %u / %s / %u / %u", FMaster.PortName, FMaster.BaudRate,
                  CPParityName(FMaster.Parity), FMaster.StopBits == 1 ? 2u : 1u, address);
        CPMaster::TCPFindCmd find;
        const int result = FMaster.Transact(static_cast<std::uint8_t>(address), find);
        if (Terminated()) break;
        // Counted before seFound, so the handler sees this probe included.
        ++FProbes;
        if (result == CPMaster::cpOk) Report(seFound, {});
        if (address == FEndAddress) break;
    }
    // Open leaves an open port unchanged, so without this the next combination would run at the
    // old settings.
    FMaster.Close();
    return !Terminated();
}

void TCPScanThread::Run() {
    FProbes = 0;
    for (const int rate : BaudRates)
        for (const int parity : Parities)
            for (const int stop : StopBits)
                if (!ScanSetting(rate, parity, stop)) return;
    Report(seFinished, {});
}
