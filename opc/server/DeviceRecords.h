#pragma once
// What ties a device's DA items to the device: its poll groups, the item
// records handed to the item space as cookies, and the part of a device the
// DA server object drives (its lock, the watched groups, reads and writes).

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "opc/server/Hresult.h"
#include "opc/server/ItemSpace.h"
#include "opc/server/Syncobj.h"
#include "opc/server/Value.h"

namespace opcserver {

inline constexpr std::uint8_t NoParameter = 0xFF;
inline constexpr std::uint8_t NoElement = 0xFF;

struct PollGroup {
    std::atomic<std::int32_t> activeItems{0};
    std::uint32_t lastPoll = 0; // tick count in ms; 0 before the first read
    std::uint8_t code = 0;
    std::uint8_t parameter = NoParameter;
};

class CDeviceItems;

// Must not move once its address is a cookie.
struct ItemRecord {
    CDeviceItems* device = nullptr;
    ItemHandle handle = 0;
    PollGroup* group = nullptr;
    std::uint8_t element = NoElement;
};

class CDeviceItems {
public:
    virtual ~CDeviceItems() = default;

    // True when the read exchanged, or tried to, with the device.
    virtual bool ReadGroup(std::uint8_t /*code*/, std::uint8_t /*parameter*/, bool /*onDemand*/) { return true; }
    // False refuses the item; result tells why.
    virtual bool WriteItem(std::uint8_t /*code*/, std::uint8_t /*element*/, Value& /*value*/,
                           std::uint32_t /*locale*/, HRESULT& result)
    {
        result = S_OK;
        return true;
    }

    syncobj::CCriticalSection lock;
    std::vector<PollGroup*> activeGroups; // guarded by lock
    std::vector<std::unique_ptr<PollGroup>> groups;

    PollGroup* AddGroup(std::uint8_t code, std::uint8_t parameter = NoParameter);
};

} // namespace opcserver
