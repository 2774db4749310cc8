#pragma once
// Recorders of the emulator on one network of a server plant: each unit
// with its firmware profile and live side, the network started but with no
// client, so nothing is polled and every read is a test's own device read.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "opc/server/DeviceRegistrator.h"
#include "support/EmulatorSession.h"
#include "tools/recorder-emulator/RecorderLive.h"
#include "ServerPlant.h"

namespace recorderbench {

using namespace opcserver;
using namespace serverplant;

inline std::unique_ptr<TOPCCfgDevice> Recorder(const std::string& name, int address, int type = 0)
{
    auto d = std::make_unique<TOPCCfgDevice>();
    d->name = name;
    d->type = type;
    d->address = address;
    d->data_updaterate = 100;
    d->timeout = 150;
    d->retry_count = 0;
    return d;
}

class RecorderBench {
public:
    // ptyBaud: the baud the emulator paces its terminal at; 0 none.
    explicit RecorderBench(testsupport::Link link, unsigned ptyBaud = 0)
        : link_(link), emu(Options(link, ptyBaud))
    {
    }

    // A recorder of the profile at the unit, before Start.
    emulator::RecorderLive& Add(std::uint8_t unit, const emulator::RecorderProfile& profile)
    {
        emulator::Device& device = unit == 1 ? emu.GetDevice() : emu.AddDevice(unit);
        emulator::InstallRecorderProfile(device, profile);
        live[unit] = emulator::InstallRecorderLive(device, profile);
        return *live[unit];
    }

    // The network "Line" with the devices, serving.
    void Start(std::vector<std::unique_ptr<TOPCCfgDevice>> devices)
    {
        emu.Start();
        auto net = link_ == testsupport::Link::Pty ? SerialNetwork("Line", emu.PtyLink())
                                                   : TcpNetwork("Line", emu.TcpPort());
        for (auto& d : devices)
            net->AddDevice(std::move(d));
        TQuandrelo config;
        config.AddNetwork(std::move(net));
        plant.Start(config);
        if (plant.nets.size() != 1)
            throw std::runtime_error("the network did not start");
        plant.Resume();
    }
    void Start(const std::string& name = "R1", std::uint8_t unit = 1)
    {
        std::vector<std::unique_ptr<TOPCCfgDevice>> devices;
        devices.push_back(Recorder(name, unit));
        Start(std::move(devices));
    }

    CDeviceRegistrator& Device(const std::string& name = "R1") { return plant.Device<CDeviceRegistrator>("Line", name); }
    ItemHandle Handle(const std::string& item, const std::string& device = "R1")
    {
        return plant.Handle("Line." + device + "." + item);
    }
    std::optional<ItemState> Item(const std::string& item, const std::string& device = "R1")
    {
        return plant.space.Read(Handle(item, device));
    }
    HRESULT DeviceRead(std::initializer_list<std::string> items, const std::string& device = "R1")
    {
        std::vector<ItemHandle> handles;
        for (const std::string& item : items)
            handles.push_back(Handle(item, device));
        return plant.space.DeviceRead(handles);
    }
    // Identifies the recorder and reads its counts, as the first passes do.
    void Prepare(const std::string& device = "R1")
    {
        DeviceRead({"Vendor"}, device);
        DeviceRead({"DOCount"}, device);
    }
    HRESULT Write(const std::string& item, const Value& value, std::uint32_t locale = 0x409,
                  const std::string& device = "R1")
    {
        const ItemHandle handle = Handle(item, device);
        return plant.space.Write(std::span(&handle, 1), std::span(&value, 1), locale).at(0);
    }
    // The requests of a function a unit got, as {start, count} of their PDU.
    std::vector<std::pair<unsigned, unsigned>> Requests(std::uint8_t unit, std::uint8_t function)
    {
        std::vector<std::pair<unsigned, unsigned>> out;
        for (const auto& r : emu.DeviceAt(unit).Requests())
            if (r.Unit == unit && r.Pdu.size() >= 5 && r.Pdu[0] == function)
                out.emplace_back(r.Pdu[1] << 8 | r.Pdu[2], r.Pdu[3] << 8 | r.Pdu[4]);
        return out;
    }
    std::size_t RequestCount(std::uint8_t unit) { return emu.DeviceAt(unit).Requests().size(); }

private:
    static emulator::EmulatorOptions Options(testsupport::Link link, unsigned ptyBaud)
    {
        emulator::EmulatorOptions o = testsupport::EmulatorOn({link}, 1, "recorders");
        o.PtyBaud = ptyBaud;
        return o;
    }

    testsupport::Link link_;

public:
    emulator::RecorderEmulator emu;
    std::map<std::uint8_t, std::shared_ptr<emulator::RecorderLive>> live;
    ServerPlant plant;
};

} // namespace recorderbench
