#include "opc/server/DeviceRecords.h"

#include "opc/server/ModbusTransport.h"

namespace opcserver {

PollGroup* CDeviceItems::AddGroup(std::uint8_t code, std::uint8_t parameter)
{
    groups.push_back(std::make_unique<PollGroup>());
    groups.back()->code = code;
    groups.back()->parameter = parameter;
    return groups.back().get();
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
        if (now - group.lastPoll < period)
            continue;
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
