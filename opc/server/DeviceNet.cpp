#include "opc/server/DeviceNet.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "opc/server/DAServer.h"
#include "opc/server/DeviceLDN.h"
#include "opc/server/DeviceRegistrator.h"
#include "opc/server/DeviceTresko.h"
#include "opc/server/DeviceWenx.h"
#include "opc/server/HDAServer.h"
#include "opc/server/ServerEvents.h"
#include "platform/Format.h"
#include "platform/Registry.h"
#include "platform/StringList.h"

namespace opcserver {

namespace {

constexpr std::size_t MaxHostText = 2083;
constexpr std::size_t MaxKeyName = 255;

// Lowers the calling thread's priority by steps of niceness; raising it
// would need a right the server does not ask for.
void LowerThreadPriority(int steps)
{
    const auto tid = static_cast<id_t>(::gettid());
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, tid, std::min(now + steps, 19));
}

// The types 0 and 2 to 10 name a device class; the others make nothing.
bool TypeNamesDevice(std::uint32_t type)
{
    return type != 1 && type <= 10;
}

} // namespace

bool PlainName(const std::string& name)
{
    return !name.empty() && name.size() <= MaxKeyName && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

std::unique_ptr<CDeviceBase> CreateDevice(std::uint32_t type, CDeviceNet* network)
{
    switch (type) {
    case 0: return std::make_unique<CDeviceRegistrator>(network);
    case 2: return std::make_unique<CDeviceWenx>(network);
    case 3: return std::make_unique<CDeviceLDN>(network);
    case 4: return std::make_unique<CDeviceTresko5x2>(network, 1);
    case 5: return std::make_unique<CDeviceTresko5x2>(network, 2);
    case 6: return std::make_unique<CDeviceTresko5x2>(network, 3);
    case 7: return std::make_unique<CDeviceTresko5x2>(network, 6);
    case 8: return std::make_unique<CDeviceTresko5x4>(network, 1);
    case 9: return std::make_unique<CDeviceTresko5x4>(network, 2);
    case 10: return std::make_unique<CDeviceTresko5x4>(network, 3);
    default: return nullptr;
    }
}

CDeviceNet::~CDeviceNet()
{
    Stop();
    devices.clear();
    if (transport)
        transport->CloseLocked();
}

HRESULT CDeviceNet::MakeTransport(rtl::TRegistry& key)
{
    if (type == 1) {
        const auto kind = key.GetDataType("eth_host");
        if ((kind != rtl::rdString && kind != rtl::rdExpandString) ||
            key.GetDataSize("eth_host") > static_cast<int>(MaxHostText + 1))
            return E_FAIL;
        auto eth = std::make_unique<CModbusEth>();
        if (Failed(eth->SetUrl(key.ReadString("eth_host")))) {
            ReportError(rtl::Format("Eth network \"%s\" failed to initialize.", name));
            return E_FAIL;
        }
        transport = std::move(eth);
    } else {
        auto rtu = std::make_unique<CModbusRTU>();
        if (Failed(rtu->LoadSettings(key))) {
            ReportError(rtl::Format("RTU network \"%s\" failed to initialize.", name));
            return E_FAIL;
        }
        transport = std::move(rtu);
    }
    transport->SetStopEvent(&signals_.StopEvent());
    return S_OK;
}

HRESULT CDeviceNet::Init(const std::string& keyPath, const std::string& networkName, rtl::TRegistry& key)
{
    name = networkName;
    try {
        ReadDword(key, "type", type);
        if (HRESULT hr = MakeTransport(key); Failed(hr))
            return hr;
        ReadDword(key, "TimeSync", timeSync);
    } catch (const std::exception&) {
        return E_FAIL;
    }
    LoadDevices(keyPath);
    return StartThreads();
}

void CDeviceNet::LoadDevices(const std::string& keyPath)
{
    const std::string listPath = keyPath + "\\DEVICE";
    rtl::TStringList names;
    {
        rtl::TRegistry list(rtl::KEY_READ);
        list.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
        if (!list.OpenKeyReadOnly("\\" + listPath))
            return;
        list.GetKeyNames(names);
    }
    for (int i = 0; i < names.Count(); ++i)
        AddDevice(listPath + "\\" + names[i], names[i]);
}

void CDeviceNet::AddDevice(const std::string& path, const std::string& deviceName)
{
    if (!PlainName(deviceName)) {
        ReportError(rtl::Format("Device \"%s\" in network \"%s\" skipped: a device name is letters and digits only.",
                                deviceName, name));
        return;
    }
    const std::string part = ItemNamePart(deviceName);
    for (const auto& d : devices)
        if (ItemNamePart(d->name) == part) {
            ReportError(rtl::Format("Device \"%s\" in network \"%s\" skipped: its first %u characters name "
                                    "device \"%s\" too.",
                                    deviceName, name, unsigned(ItemNamePartLength), d->name));
            return;
        }
    rtl::TRegistry key(rtl::KEY_READ);
    key.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
    if (!key.OpenKeyReadOnly("\\" + path))
        return;
    std::uint32_t kind = 0;
    try {
        ReadDword(key, "type", kind);
    } catch (const std::exception&) {
        kind = 0;
    }
    if (!TypeNamesDevice(kind))
        return;
    std::unique_ptr<CDeviceBase> device = CreateDevice(kind, this);
    if (!device) {
        ReportError(rtl::Format("Device \"%s\" in network \"%s\": device type %u is not served.", deviceName, name,
                                kind));
        return;
    }
    const HRESULT hr = device->Init(path, deviceName, key);
    if (Failed(hr)) {
        ReportError(rtl::Format("Device \"%s\" in network \"%s\" failed to initialize [0x%08X].", deviceName, name,
                                hr));
        return;
    }
    devices.push_back(std::move(device));
}

HRESULT CDeviceNet::StartThreads()
{
    for (const auto& d : devices) {
        CDeviceBase* device = d.get();
        polls_.emplace_back([device] { device->Poll(); });
        archives_.emplace_back([device] { device->SyncArchive(); });
        histories_.emplace_back([device] { device->RefreshHistory(); });
    }
    // Each waits for the first Resume; one that could not be made leaves the
    // others to a stop.
    const auto start = [this](std::thread& thread, const char* failure, auto body) {
        try {
            thread = std::thread(std::move(body));
            return true;
        } catch (const std::system_error&) {
            if (failure)
                ReportError(rtl::Format(failure, name));
            Stop();
            return false;
        }
    };
    const std::uint32_t period = daServer ? daServer->scanRate : 100;
    if (!start(pollThread_, nullptr, [this, period] {
            RunPollThread(signals_, period, [this] { return daServer ? daServer->ClientCount() : 0; }, polls_);
        }))
        return E_FAIL;
    if (!start(archiveThread_, "Network \"%s\": Failed to create Archive thread", [this] {
            LowerThreadPriority(10);
            RunArchiveThread(signals_, times.archiveFirst, [this] { return (syncPeriod + 1) * times.minute; },
                             archives_);
        }))
        return E_FAIL;
    if (!start(historyThread_, "Network \"%s\": Failed to create HDA thread", [this] {
            LowerThreadPriority(5);
            RunHistoryThread(signals_, historyEvent_, times.historyFirst, times.historyPeriod,
                             [this] { return hdaServer ? hdaServer->ClientCount() : 0; }, histories_);
        }))
        return E_FAIL;
    return S_OK;
}

HRESULT CDeviceNet::CreateTags()
{
    for (const auto& device : devices) {
        if (daServer) {
            if (HRESULT hr = device->CreateDATags(*daServer); Failed(hr)) {
                ReportError(rtl::Format("Network \"%s\", Device \"%s\": failed to create OPC-DA tags", name,
                                        device->name));
                return hr;
            }
        }
        if (hdaServer) {
            if (HRESULT hr = device->CreateHDATags(*hdaServer); Failed(hr)) {
                ReportError(rtl::Format("Network \"%s\", Device \"%s\": failed to create OPC-HDA tags", name,
                                        device->name));
                return hr;
            }
        }
    }
    return S_OK;
}

void CDeviceNet::Resume()
{
    signals_.Resume();
}

void CDeviceNet::Stop()
{
    signals_.Stop();
    for (std::thread* t : {&pollThread_, &archiveThread_, &historyThread_})
        if (t->joinable())
            t->join();
}

HRESULT CDeviceNet::SetTimeAll(const std::function<HRESULT()>& waitForSecond)
{
    if (timeSync == 0 || !transport)
        return S_FALSE;
    if (!transport->IsOpen() && Failed(transport->OpenLocked()))
        return S_FALSE;
    if (type == 0) {
        if (devices.empty())
            return S_OK;
        if (waitForSecond() != S_OK)
            return E_FAIL;
        // One broadcast sets every clock of the line.
        devices.front()->SetTime(0);
        return S_OK;
    }
    if (type == 1) {
        for (const auto& device : devices) {
            if (waitForSecond() != S_OK)
                return E_FAIL;
            device->SetTime(device->address);
        }
    }
    return S_OK;
}

} // namespace opcserver
