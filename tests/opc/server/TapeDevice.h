#pragma once
// An emulated recorder serving tapes over loopback TCP, the server's
// transport to it and the narrow device view a tape reader takes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "opc/server/ModbusTransport.h"
#include "opc/server/TapeStream.h"
#include "tools/recorder-emulator/ArchiveFunctions.h"
#include "tools/recorder-emulator/RecorderEmulator.h"
#include "tools/recorder-emulator/RecorderFunctions.h"

namespace opctest {

class TapeDevice : public opcserver::ITapeDeviceLink {
public:
    static constexpr std::uint8_t Unit = 5;

    explicit TapeDevice(std::vector<emulator::EmulatedTape> tapes) : FEmu(Options()) {
        FEmu.Start();
        emulator::ArchiveContent content;
        content.Tapes = std::move(tapes);
        FStore = std::make_shared<emulator::ArchiveStore>(std::move(content), emulator::MaxNetworkPdu);
        emulator::InstallArchive(FEmu.GetDevice(), FStore);
        FTransport = std::make_unique<opcserver::CModbusEth>();
        EXPECT_EQ(FTransport->SetUrl("mbtcp://127.0.0.1:" + std::to_string(FEmu.TcpPort())), opcserver::S_OK);
    }
    ~TapeDevice() override {
        FTransport->Close();
        FEmu.Stop();
    }

    opcserver::CBaseModbus* Transport() override { return FConnected ? FTransport.get() : nullptr; }
    std::uint32_t ReplyTimeout() const override { return FTimeout; }
    std::uint32_t RetryCount() const override { return 0; }

    // Totaliser reports: the information block, the data block and the
    // configuration record of each totaliser (function 101, 160 + i).
    void ServeReports(std::vector<std::uint8_t> info, std::vector<std::uint8_t> data,
                      const std::vector<std::vector<std::uint8_t>>& configs) {
        auto content = FStore->Content();
        content.ReportHeader = std::move(info);
        content.ReportData = std::move(data);
        FStore->SetContent(std::move(content));
        auto records = std::make_shared<emulator::RecorderStore>();
        for (std::size_t i = 0; i < configs.size(); ++i)
            records->SetRecord(101, static_cast<std::uint8_t>(160 + i), configs[i]);
        emulator::InstallRecorder(FEmu.GetDevice(), records);
        emulator::InstallArchive(FEmu.GetDevice(), FStore);
    }
    opcserver::CBaseModbus& Link() { return *FTransport; }

    void Disconnect() { FConnected = false; }
    void SetTimeout(std::uint32_t ms) { FTimeout = ms; }
    emulator::Device& Dev() { return FEmu.GetDevice(); }

    // A stream over tape `id` as the archive refresh makes it.
    std::shared_ptr<opcserver::TTapeSectionStream> Stream(std::uint32_t id, std::uint32_t size,
                                                          std::uint8_t subFunction = 7) {
        return std::make_shared<opcserver::TTapeSectionStream>(
            size, 250, std::make_unique<opcserver::TTapeStreamReader>(Unit, id, subFunction, *this));
    }

    // The offsets of the tape data requests the device got, in order.
    std::vector<std::uint32_t> RequestedOffsets() {
        std::vector<std::uint32_t> out;
        for (const auto& r : FEmu.GetDevice().Requests())
            if (r.Pdu.size() == 10 && r.Pdu[0] == 0x67)
                out.push_back(std::uint32_t(r.Pdu[6]) | std::uint32_t(r.Pdu[7]) << 8 | std::uint32_t(r.Pdu[8]) << 16 |
                              std::uint32_t(r.Pdu[9]) << 24);
        return out;
    }

private:
    static emulator::EmulatorOptions Options() {
        emulator::EmulatorOptions o;
        o.Unit = Unit;
        o.TcpPort = 0;
        return o;
    }

    emulator::RecorderEmulator FEmu;
    std::shared_ptr<emulator::ArchiveStore> FStore;
    std::unique_ptr<opcserver::CModbusEth> FTransport;
    bool FConnected = true;
    std::uint32_t FTimeout = 1000;
};

inline emulator::EmulatedTape TapeOf(std::uint32_t id, std::vector<std::uint8_t> data,
                                     std::vector<std::size_t> pieces = {}) {
    emulator::EmulatedTape t;
    t.Id = id;
    t.Data = std::move(data);
    t.Pieces = std::move(pieces);
    return t;
}

}  // namespace opctest
