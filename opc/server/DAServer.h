#pragma once
// The DA server object: counts the connected clients (which gates polling),
// and answers the item space's writes, device reads, activation, error
// texts and locales on behalf of the devices.

#include <atomic>
#include <bit>
#include <cstdint>

#include "opc/server/DAValues.h"
#include "opc/server/DeviceRecords.h"
#include "opc/server/ItemSpace.h"

namespace opcserver {

inline constexpr HRESULT DA_WRITE_DONE = 2;
inline constexpr HRESULT DA_READ_DONE = 1;

class CDAServer : public DAHandlers {
public:
    explicit CDAServer(ItemSpace& space) : space_(space) { space_.SetHandlers(this); }
    ~CDAServer() override { space_.SetHandlers(nullptr); }

    ItemSpace& Space() { return space_; }
    std::int32_t ClientCount() const { return clients_.load(); }
    // Reads MINUPDATERATE, SCANRATE and REPLACENANFWITH of the server's key.
    HRESULT LoadSettingsAndInitialize();

    std::uint32_t scanRate = 100;
    std::uint32_t minUpdateRate = 100;
    NanReplacement replacement{false, std::bit_cast<float>(0xFFC00000u)};

    HRESULT OnClientConnect() override;
    HRESULT OnClientDisconnect() override;
    HRESULT OnWriteItems(std::span<ItemRef> items, std::span<const Value> values, std::span<HRESULT> results,
                         bool& failure, std::uint32_t locale) override;
    HRESULT OnDeviceRead(std::span<ItemRef> items) override;
    HRESULT OnItemsActivated(std::span<ItemRef> items) override;
    HRESULT OnItemsDeactivated(std::span<ItemRef> items) override;
    HRESULT ErrorStringId(HRESULT code, std::uint32_t& stringId) override;
    std::span<const std::uint32_t> AvailableLocales() override { return DALocales(); }

private:
    ItemSpace& space_;
    std::atomic<std::int32_t> clients_{0};
};

} // namespace opcserver
