#pragma once
// The whole server of one process: the DA and HDA server objects, the
// networks built from the settings store, the clock thread, and the run's
// start, pause, continue and stop.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "opc/server/DAServer.h"
#include "opc/server/DeviceNet.h"
#include "opc/server/HDAServer.h"
#include "opc/server/TimeSync.h"

namespace opcserver {

inline constexpr char ServerKeyPath[] = "SOFTWARE\\Kelvarin\\Varnoko-TL\\OPC";
inline constexpr char NetKeyPath[] = "SOFTWARE\\Kelvarin\\Varnoko-TL\\OPC\\NET";
inline constexpr std::size_t MaxNetworks = 512;

// What the server key says for the whole server besides the DA rates.
struct ServerSettings {
    std::uint32_t syncPeriod = 59;
    std::string syncDir;
    bool timeSync = false;
    bool scheduleRead = false; // all five schedule texts were there
    CronSchedule schedule;
};

// Reads the server key; a missing key or value leaves the default, a
// schedule field that does not parse is reported by name.
ServerSettings ReadServerSettings();

class CModule {
public:
    CModule();
    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;
    ~CModule();

    // Settings, networks and their items, the class objects and the clock
    // thread; nothing runs until StartRunning.
    HRESULT PreMessageLoop();
    HRESULT StartRunning();
    HRESULT StopRunning();
    void OnPause();
    void OnContinue();

    bool ClockThreadExists() const { return clockThread_.joinable(); }

    // In place of the class objects: what lets clients in (the item feed).
    std::function<HRESULT()> registerClassObjects;
    std::function<void()> revokeClassObjects;
    // The clock thread's timers; tests give their own.
    std::function<std::unique_ptr<ClockTimers>()> makeClockTimers;
    NetworkTimes networkTimes;

    ItemSpace space;
    HistItemSpace hist;
    CDAServer da{space};
    CHDAServer hda{hist};
    ServerSettings settings;
    bool clockFlag = false;
    std::vector<std::unique_ptr<CDeviceNet>> networks;

private:
    void StartNetworks();
    void ReportCopyFolder() const;
    HRESULT StartClockThread();

    ClockSignals clockSignals_;
    std::unique_ptr<ClockTimers> clockTimers_;
    std::vector<ClockSetting> clockSettings_;
    std::thread clockThread_;
};

} // namespace opcserver
