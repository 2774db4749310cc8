/*
 * Loads a device's settings from its registry key, owns its poll groups and picks which watched
 * groups are read on each pass. LoadDeviceKey brings the poll rates into range, and PollPass then
 * goes by them. PollPass copies the shared list of active groups under the lock and hands each due
 * group to the virtual ReadGroup. QualityFromResult turns the outcome of an exchange into an OPC
 * quality.
 */
#include "opc/server/DeviceRecords.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "opc/server/ModbusTransport.h"
#include "platform/Registry.h"

namespace opcserver {

PollGroup* CDeviceItems::AddGroup(std::uint8_t code, std::uint8_t parameter)
{
    // Each group is allocated on its own, so pointers to it in item records and activeGroups stay
    // valid when the vector grows.
    groups.push_back(std::make_unique<PollGroup>());
    groups.back()->code = code;
    groups.back()->parameter = parameter;
    return groups.back().get();
}

namespace {

// The bounds of the device dialog; a hand-edited store gets no further.
constexpr std::uint32_t MaxRetries = 16;
constexpr std::uint32_t MinTimeout = 50;
constexpr std::uint32_t MaxTimeout = 32000;

} // namespace

bool ReadDword(rtl::TRegistry& key, const char* name, std::uint32_t& out)
{
    if (key.GetDataType(name) != rtl::rdInteger)
        return false;
    out = static_cast<std::uint32_t>(key.ReadInteger(name));
    return true;
}

bool ReadFourBytes(rtl::TRegistry& key, const std::string& value, std::uint32_t& out)
{
    if (ReadDword(key, value.c_str(), out))
        return true;
    // Another type: its first four bytes stand as they are.
    std::uint8_t raw[4]{};
    if (key.GetDataType(value) != rtl::rdBinary || key.GetDataSize(value) < 4)
        return false;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(key.GetDataSize(value)));
    if (key.ReadBinaryData(value, data.data(), static_cast<int>(data.size())) < 4)
        return false;
    // The bytes are taken in the machine's own order: 10 27 00 00 gives 10000 on a little-endian
    // one.
    std::memcpy(raw, data.data(), 4);
    std::memcpy(&out, raw, 4);
    return true;
}

HRESULT CDeviceItems::LoadDeviceKey(const std::string& deviceName, rtl::TRegistry& key)
{
    name = deviceName;
    try {
        std::uint32_t unit = 0;
        if (!ReadDword(key, "address", unit) || unit == 0 || unit > 255)
            return E_FAIL;
        address = static_cast<std::uint8_t>(unit);
        // The result is not checked: a missing value leaves the default, while a missing data
        // rate, retry count or timeout below refuses the device.
        ReadFourBytes(key, "config_updaterate", configUpdateRate);
        configUpdateRate = std::clamp<std::uint32_t>(configUpdateRate, 10000, 600000);
        if (!ReadDword(key, "data_updaterate", dataUpdateRate))
            return E_FAIL;
        dataUpdateRate = std::clamp<std::uint32_t>(dataUpdateRate, 100, 10000);
        if (!ReadDword(key, "retry_count", retryCount))
            return E_FAIL;
        retryCount = std::min(retryCount, MaxRetries);
        if (!ReadDword(key, "timeout", timeout))
            return E_FAIL;
        timeout = std::clamp(timeout, MinTimeout, MaxTimeout);
        std::uint32_t syncValue = 0;
        if (ReadDword(key, "sync", syncValue))
            sync = syncValue != 0;
        return S_OK;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

void CDeviceItems::PollPass(std::uint32_t now)
{
    std::vector<PollGroup*> active;
    {
        syncobj::SingleLock hold(&lock);
        active = activeGroups;
    }
    const auto n = static_cast<std::int32_t>(active.size());
    std::int32_t start = lastIdentIndex < n - 1 ? lastIdentIndex : -1;
    std::int32_t lastDueIdent = -1;
    bool identExchanged = false;
    for (std::int32_t i = 0; i < n; ++i) {
        PollGroup& group = *active[i];
        const std::uint8_t cls = group.code & 0xF0;
        const std::uint32_t period = cls == GroupClassData ? dataUpdateRate : configUpdateRate;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 32 ms.
        if (now - group.lastPoll < period)
            continue;
        // With identification groups 0, 1 and 2 newly due, successive passes read 0, then 1, then
        // 2. A group that made no exchange does not use up the pass's one turn.
        if (cls == GroupClassIdent) {
            lastDueIdent = i;
            if (identExchanged || i <= start)
                continue;
            start = i;
        }
        bool exchanged = ReadGroup(group.code, group.parameter, false);
        if (cls == GroupClassIdent && exchanged)
            identExchanged = true;
        group.lastPoll = now;
    }
    // Once the last due identification group has had its turn, -1 makes the next pass search from
    // the front again.
    lastIdentIndex = start == lastDueIdent ? -1 : start;
    ++pollCount;
}

std::uint16_t QualityFromResult(HRESULT r, const TBaseModbusMessage& message)
{
    if (r == S_OK)
        return 0xC0;
    if ((r >= MB_E_SEND && r <= MB_E_PORT) || r == MB_E_CONNECT)
        return 0x18;
    if (r == MB_E_EXCEPTION) {
        switch (message.GetExceptionCode()) {
        case 1:
        case 2:
        case 3: return 0x04;
        case 4:
        case 8: return 0x0C;
        default: return 0x00;
        }
    }
    return 0x00;
}

} // namespace opcserver
