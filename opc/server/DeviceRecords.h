#pragma once
// What ties a device's DA items to the device: its poll groups, the item
// records handed to the item space as cookies, and the part of a device the
// DA server object drives (its lock, the watched groups, reads and writes).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "opc/server/Hresult.h"
#include "opc/server/ModbusMessage.h"
#include "opc/server/ItemSpace.h"
#include "opc/server/Syncobj.h"
#include "opc/server/Value.h"

namespace rtl {
class TRegistry;
}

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

    // Reads the watched groups that are due: data groups every dataUpdateRate,
    // the others every configUpdateRate, identification groups one per pass
    // in turn. now is the tick count in ms.
    void PollPass(std::uint32_t now);

    // Reads the device key. A unit address outside 1..255 is refused rather
    // than cut to its low byte, which would reach another unit or all of them.
    HRESULT LoadDeviceKey(const std::string& deviceName, rtl::TRegistry& key);

    std::string name = "device";
    std::uint8_t address = 0;
    std::uint32_t timeout = 500;
    std::uint32_t retryCount = 2;
    bool sync = false;
    std::uint32_t dataUpdateRate = 200;
    std::uint32_t configUpdateRate = 600000;
    std::int32_t lastIdentIndex = -1;
    // Written by the poll thread, watched by others.
    std::atomic<std::uint32_t> pollCount = 0;

    syncobj::CCriticalSection lock;
    std::vector<PollGroup*> activeGroups; // guarded by lock
    std::vector<std::unique_ptr<PollGroup>> groups;

    PollGroup* AddGroup(std::uint8_t code, std::uint8_t parameter = NoParameter);
};

inline constexpr std::uint8_t GroupClassData = 0x10;
inline constexpr std::uint8_t GroupClassConfig = 0x20;
inline constexpr std::uint8_t GroupClassIdent = 0x30;

// A DWORD value; false (out untouched) when it is missing or of another type.
bool ReadDword(rtl::TRegistry& key, const char* name, std::uint32_t& out);
// A value read as four bytes whatever its type: a DWORD as it is, a binary
// value's first four bytes; false when it is missing or shorter.
bool ReadFourBytes(rtl::TRegistry& key, const std::string& value, std::uint32_t& out);

// The OPC quality of items whose exchange answered r.
std::uint16_t QualityFromResult(HRESULT r, const TBaseModbusMessage& message);

} // namespace opcserver
