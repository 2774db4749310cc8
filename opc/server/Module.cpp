#include "opc/server/Module.h"

#include <algorithm>
#include <system_error>

#include "opc/server/Archfiles.h"
#include "opc/server/DeviceRecords.h"
#include "opc/server/ServerEvents.h"
#include "platform/Format.h"
#include "platform/Registry.h"
#include "platform/StringList.h"

namespace opcserver {

namespace {

constexpr int MaxText = 259;

bool ReadText(rtl::TRegistry& key, const char* name, std::string& out)
{
    const auto type = key.GetDataType(name);
    if ((type != rtl::rdString && type != rtl::rdExpandString) || key.GetDataSize(name) > MaxText + 1)
        return false;
    std::string text = key.ReadString(name);
    if (text.size() > MaxText)
        return false;
    out = std::move(text);
    return true;
}

void ReadSchedule(rtl::TRegistry& key, ServerSettings& s)
{
    static const char* const names[] = {"TimeSync_Min", "TimeSync_Hour", "TimeSync_DOM", "TimeSync_Month",
                                        "TimeSync_DOW"};
    std::string texts[5];
    for (int i = 0; i < 5; ++i)
        if (!ReadText(key, names[i], texts[i]))
            return;
    s.scheduleRead = true;
    if (!s.schedule.Parse(texts[0], texts[1], texts[2], texts[3], texts[4])) {
        const int bad = *s.schedule.FailedField();
        ReportError(rtl::Format("Clock schedule: %s \"%s\" is not a valid field; it and the fields after it "
                                "match only what was read before the fault.",
                                names[bad], texts[bad]));
    }
}

} // namespace

ServerSettings ReadServerSettings()
{
    ServerSettings s;
    try {
        rtl::TRegistry key(rtl::KEY_READ);
        key.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
        if (!key.OpenKeyReadOnly(std::string("\\") + ServerKeyPath))
            return s;
        ReadDword(key, "SYNCPERIOD", s.syncPeriod);
        ReadText(key, "SYNCDIR", s.syncDir);
        std::uint32_t on = 0;
        if (ReadDword(key, "TimeSync", on))
            s.timeSync = on != 0;
        if (s.timeSync)
            ReadSchedule(key, s);
    } catch (const std::exception&) {
        // An unreadable store leaves the defaults, as a missing key does.
    }
    return s;
}

CModule::CModule()
{
    hda.wakeHistory = [this] {
        for (auto& net : networks)
            net->WakeHistory();
    };
    makeClockTimers = [] { return std::make_unique<SystemClockTimers>(); };
}

CModule::~CModule()
{
    // A run that failed to start still owns threads waiting for their first resume.
    clockSignals_.Stop();
    if (clockThread_.joinable())
        clockThread_.join();
    for (auto& net : networks)
        net->Stop();
    networks.clear();
}

void CModule::StartNetworks()
{
    rtl::TStringList names;
    {
        rtl::TRegistry list(rtl::KEY_READ);
        list.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
        if (!list.OpenKeyReadOnly(std::string("\\") + NetKeyPath))
            return;
        list.GetKeyNames(names);
    }
    const int count = std::min<int>(names.Count(), MaxNetworks);
    for (int i = 0; i < count; ++i) {
        const std::string name = names[i];
        // The name becomes an item name and a folder of the archive copies.
        if (!PlainName(name)) {
            ReportError(rtl::Format("Network \"%s\" skipped: a network name is letters and digits only.", name));
            continue;
        }
        const std::string path = std::string(NetKeyPath) + "\\" + name;
        rtl::TRegistry key(rtl::KEY_READ);
        key.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
        if (!key.OpenKeyReadOnly("\\" + path))
            continue;
        auto net = std::make_unique<CDeviceNet>(&da, &hda);
        net->syncPeriod = settings.syncPeriod;
        net->syncDir = settings.syncDir;
        net->times = networkTimes;
        if (Failed(net->Init(path, name, key))) {
            ReportError(rtl::Format("Network \"%s\" failed to initialize.", name));
            continue;
        }
        networks.push_back(std::move(net));
    }
}

// The archive copy needs an absolute SYNCDIR; without one it is off, and
// the devices that asked for it are named once.
void CModule::ReportCopyFolder() const
{
    if (IsCopyFolder(settings.syncDir))
        return;
    std::string names;
    for (const auto& net : networks)
        for (const auto& device : net->devices)
            if (device->sync)
                names += (names.empty() ? "" : ", ") + net->name + "." + device->name;
    if (!names.empty())
        ReportError(rtl::Format("Archive copy is off: SYNCDIR \"%s\" is not an absolute folder. Devices with "
                                "\"sync\" on: %s.",
                                settings.syncDir, names));
}

HRESULT CModule::StartClockThread()
{
    clockTimers_ = makeClockTimers();
    for (auto& net : networks)
        clockSettings_.push_back(
            [n = net.get()](const std::function<HRESULT()>& wait) { return n->SetTimeAll(wait); });
    try {
        clockThread_ = std::thread([this] {
            TimeSyncThreadProc(*clockTimers_, clockSignals_, settings.schedule, clockSettings_);
        });
    } catch (const std::system_error&) {
        ReportError("Failed to create Time Sync thread");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CModule::PreMessageLoop()
{
    // A part of the settings would serve some devices and leave others out unseen.
    if (const std::string damage = rtl::SettingsDamage(rtl::HKEY_LOCAL_MACHINE); !damage.empty()) {
        ReportError(damage + ". The server does not start on a part of its settings.");
        return E_FAIL;
    }
    if (Failed(da.LoadSettingsAndInitialize()))
        return E_FAIL;
    settings = ReadServerSettings();
    clockFlag = settings.timeSync;
    StartNetworks();
    ReportCopyFolder();
    for (auto& net : networks)
        net->CreateTags();
    if (registerClassObjects)
        if (HRESULT hr = registerClassObjects(); Failed(hr))
            return hr;
    if (clockFlag && std::none_of(networks.begin(), networks.end(), [](const auto& n) { return n->timeSync != 0; }))
        clockFlag = false;
    if (clockFlag)
        return StartClockThread();
    return S_OK;
}

HRESULT CModule::StartRunning()
{
    if (HRESULT hr = PreMessageLoop(); Failed(hr))
        return hr;
    LogEvent("Started successfully.");
    for (auto& net : networks)
        net->Resume();
    space.Resume();
    if (clockFlag)
        clockSignals_.Resume();
    return S_OK;
}

HRESULT CModule::StopRunning()
{
    for (auto& net : networks)
        net->Stop();
    space.Shutdown();
    if (clockFlag) {
        // Ends on its stop event wherever it waits, inside a pass or paused.
        clockSignals_.Stop();
        if (clockThread_.joinable())
            clockThread_.join();
    }
    if (revokeClassObjects)
        revokeClassObjects();
    return S_OK;
}

void CModule::OnPause()
{
    for (auto& net : networks)
        net->Pause();
    space.Suspend();
    if (clockFlag)
        clockSignals_.Pause();
}

void CModule::OnContinue()
{
    for (auto& net : networks)
        net->Resume();
    space.Resume();
    if (clockFlag)
        clockSignals_.Resume();
}

} // namespace opcserver
