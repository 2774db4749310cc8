#pragma once
// A network of the server: one serial line or one Ethernet endpoint, its
// transport, the devices behind it read from its device keys, and the poll,
// archive and history threads that drive them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "opc/server/DeviceBase.h"
#include "opc/server/ModbusTransport.h"
#include "opc/server/NetworkThreads.h"

namespace opcserver {

class CDAServer;
class CHDAServer;

// How long the archive and history threads wait; tests shorten them.
struct NetworkTimes {
    std::uint32_t archiveFirst = 10000;
    std::uint32_t historyFirst = 1000;
    std::uint32_t historyPeriod = 60000;
    std::uint32_t minute = 60000;
};

class CDeviceNet {
public:
    CDeviceNet(CDAServer* da, CHDAServer* hda) : daServer(da), hdaServer(hda) {}
    CDeviceNet(const CDeviceNet&) = delete;
    CDeviceNet& operator=(const CDeviceNet&) = delete;
    // Stops the threads when nobody did.
    virtual ~CDeviceNet();

    // Reads the network key and its devices and makes the threads, which
    // wait for the first Resume. keyPath is the network key's path under
    // the machine root; key is that key, open.
    virtual HRESULT Init(const std::string& keyPath, const std::string& networkName, rtl::TRegistry& key);
    // The DA and HDA items of every device, in order; the first failure ends it.
    HRESULT CreateTags();

    void Resume();
    void Pause() { signals_.Pause(); }
    // Ends the threads and joins them; a thread inside an exchange leaves it at once.
    void Stop();
    void WakeHistory() { historyEvent_.SetEvent(); }
    bool IsStopOrPauseSignalled() { return signals_.IsStopOrPauseSignalled(); }
    // Up to ms for a stop or a pause; for the device operations that wait between tries.
    NetSignal WaitStopOrPause(std::uint32_t ms) { return signals_.Wait(ms); }
    // Sets the devices' clocks; waitForSecond blocks until a second starts
    // and answers non-zero when it could not.
    HRESULT SetTimeAll(const std::function<HRESULT()>& waitForSecond);

    std::unique_ptr<CBaseModbus> transport;
    std::vector<std::unique_ptr<CDeviceBase>> devices;
    CDAServer* daServer;
    CHDAServer* hdaServer;
    std::uint32_t type = 0;
    std::string name = "net";
    std::uint32_t syncPeriod = 59;
    std::string syncDir = "\\";
    std::uint32_t timeSync = 0;
    NetworkTimes times;

private:
    HRESULT MakeTransport(rtl::TRegistry& key);
    void LoadDevices(const std::string& keyPath);
    void AddDevice(const std::string& path, const std::string& deviceName);
    HRESULT StartThreads();

    NetworkSignals signals_;
    rtl::TEvent historyEvent_{false, false};
    std::vector<std::function<void()>> polls_, archives_, histories_;
    std::thread pollThread_, archiveThread_, historyThread_;
};

// A network or device key name fit to be an item name and a folder of the
// archive copies: 1 to 255 ASCII letters and digits.
bool PlainName(const std::string& name);

// The device object of a device key's type; null for a type that makes none.
std::unique_ptr<CDeviceBase> CreateDevice(std::uint32_t type, CDeviceNet* network);

} // namespace opcserver
