/*
 * Tries each combination of the ticked line settings in turn: the port is set up and opened, the
 * addresses are asked one by one, and the port is closed again. Start puts Run on a thread; Run
 * owns the loops and the final report, ScanCombination one pass over the addresses. Progress and
 * results gather in FState, which Report hands to the callback on the scanning thread. Stopping is
 * cooperative, through an atomic flag that the loops poll.
 */
#include "sync/Scanrs.h"

#include <algorithm>

#include "ModbusMaster/MBErrors.h"
#include "ModbusMaster/ModbusRTU.h"
#include "base/cp1251.h"
#include "operations/Regconfigop.h"
#include "platform/Format.h"

namespace RegSynchronizer {

using namespace ModbusMaster;

TRSScanThread::TRSScanThread(std::shared_ptr<CModbusRTU> Transport, TReportHandler OnReport,
                             std::uint32_t AddrStart, std::uint32_t AddrStop, std::uint32_t Timeout)
    : FTransport(std::move(Transport)),
      FOnReport(std::move(OnReport)),
      FAddrStart(AddrStart),
      FAddrStop(AddrStop),
      FTimeout(Timeout) {}

TRSScanThread::~TRSScanThread() {
    // The flag goes first, or Join would wait for the whole scan. The thread uses this object, so
    // it must have ended before the members are destroyed.
    Terminate();
    Join();
}

void TRSScanThread::Start() { FThread = std::thread([this] { Run(); }); }

void TRSScanThread::Join() {
    if (FThread.joinable()) FThread.join();
}

std::uint32_t TRSScanThread::ReplyTimeoutFor(std::uint32_t Timeout, std::uint32_t BaudRate) noexcept {
    if (BaudRate == 0) return Timeout;
    // At 1200 baud 704000 / 1200 is 586, so at least 587 ms; at 115200 it is 6, so 7 ms, and the
    // caller's Timeout normally wins. The test above keeps a zero rate from dividing.
    return std::max(Timeout, 704000 / BaudRate + 1);
}

void TRSScanThread::Report(int Kind, std::string Text) {
    FState.Kind = Kind;
    FState.Text = std::move(Text);
    // The handler gets a reference to FState, which the scan goes on changing, so a handler that
    // queues the report has to copy it.
    if (FOnReport) FOnReport(FState);
}

bool TRSScanThread::ScanCombination(std::uint32_t Baud, int Parity, int StopBits) {
    FState.BaudRate = Baud;
    FState.Parity = static_cast<std::uint32_t>(Parity);
    FState.StopBits = StopBits == 0 ? 0 : 1;
    FTransport->SetParams(FTransport->Name(), Baud, static_cast<TMBParity>(Parity),
                          StopBits == 0 ? mbsOne : mbsTwo);
    FTransport->SetReplyTimeout(ReplyTimeoutFor(FTimeout, Baud));
    // An EMBError from here is outside the per-address try: it leaves the method and ends the
    // whole scan in Run as rskFailed.
    FTransport->Open();
    // Closed on every way out of the combination.
    struct Closer {
        CModbusRTU& T;
        ~Closer() {
            // A destructor that lets an exception out ends the program, so a failing Close is
            // swallowed.
            try {
                T.Close();
            } catch (...) {
            }
        }
    } closer{*FTransport};

    const int step = FAddrStart <= FAddrStop ? 1 : -1;
    // Adding -1 as an unsigned value wraps round to a step down. The end test sits at the bottom
    // of the loop, so a range of 3 to 0 asks 3, 2, 1, 0 and stops without running below zero.
    for (std::uint32_t address = FAddrStart;; address += static_cast<std::uint32_t>(step)) {
        if (Terminated()) return false;
        FState.Address = address;
        const char* parity = Parity >= 0 && Parity < 3 ? ScanParityNames[Parity] : "?";
        Report(rskProgress, rtl::Format("%s / %u / %s / %u / %u", FState.Port, Baud, parity,
                                        FState.StopBits + 1, address));
        TModbusCommand43ReadDeviceID request;
        // With no retries a silent address costs one time-out.
        request.SetRetryCount(0);
        try {
            FTransport->Transact(static_cast<std::uint8_t>(address), request);
            if (Terminated()) return false;
            ++FState.ProbeCount;
            FState.LastReplyMs = request.ReplyTimeMs();
            const unsigned objects = request.ObjectCount();
            // A reply with fewer than three objects counts as a probe but is not reported as
            // identified.
            if (objects >= 3) {
                std::string text;
                for (unsigned id = 0; id < objects; ++id) {
                    if (id) text += " / ";
                    text += cp1251_to_utf8(Registrator::GetDeviceIdObject(request, static_cast<std::uint8_t>(id)));
                }
                Report(rskIdentified, std::move(text));
            }
        } catch (const EMBServerException& e) {
            // An exception reply still shows that something answers at this address, so it is
            // reported and its reply time kept.
            ++FState.ProbeCount;
            FState.LastReplyMs = request.ReplyTimeMs();
            Report(rskException, rtl::Format("SERVER EXCEPTION [%d]", e.ExceptionCode()));
        } catch (const EMBError&) {
            // Any other Modbus error only counts the probe; LastReplyMs keeps its older value and
            // the scan moves on.
            ++FState.ProbeCount;
        }
        if (address == FAddrStop) break;
    }
    return true;
}

void TRSScanThread::Run() {
    FState = {};
    FState.Port = FTransport->Name();
    try {
        // An empty list yields no combinations and leads straight to rskFinished. Termination
        // noticed inside the loops returns without that report.
        for (std::uint32_t baud : BaudRates)
            for (int parity : Parities)
                for (int stopBits : StopBitsList) {
                    if (Terminated()) return;
                    if (!ScanCombination(baud, parity, stopBits)) return;
                }
        Report(rskFinished);
    } catch (const EMBError& e) {
        Report(rskFailed, rtl::Format("Error connecting to %s:\n%s", FState.Port, e.what()));
    }
}

}  // namespace RegSynchronizer
