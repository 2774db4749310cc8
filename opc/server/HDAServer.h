#pragma once
// The HDA server object: counts the connected history clients (which gates
// the networks' history passes, and whose arrival wakes them), keeps the
// history items and hands their reads to the items' devices.

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "opc/server/ItemSpace.h"

namespace opcserver {

class CDeviceBase;

inline constexpr HRESULT OPC_E_INVALIDATTRID = 0xC004100C;

// One history item, made by the device that adds it; it outlives the
// server object's list.
struct RecorderHdaItem {
    CDeviceBase* device = nullptr;
    std::uint32_t family = 0;
    std::uint32_t channel = 0;
    std::uint32_t index = 0;
    ItemHandle handle = 0;
    VarType dataType = VarType::R4; // what the item's raw values are
};

class CHDAServer : public HDAHandlers {
public:
    explicit CHDAServer(HistItemSpace& space) : space_(space) { space_.SetHandlers(this); }
    ~CHDAServer() override { space_.SetHandlers(nullptr); }

    HistItemSpace& Space() { return space_; }
    std::int32_t ClientCount() const { return clients_.load(); }
    // Run on every client's arrival: the module wakes every network's history thread.
    std::function<void()> wakeHistory;

    // Appends the record to the history items and gives the item its handle.
    HRESULT AddItem(RecorderHdaItem& record, ItemName name);
    std::size_t ItemCount() const { return items_.size(); }

    HRESULT OnClientConnect() override;
    HRESULT OnClientDisconnect() override;
    HRESULT OnReadRaw(std::uint32_t cookie, FileTime start, FileTime end, bool bounds, std::uint32_t maxValues,
                      HistItemValues& values) override;
    HRESULT OnReadAtTime(std::uint32_t cookie, std::span<const FileTime> times, HistItemValues& values) override;
    std::span<const HistAttribute> ItemAttributes() override;
    HRESULT ReadAttribute(std::uint32_t cookie, std::uint32_t attributeId, Value& out) override;

private:
    RecorderHdaItem* At(std::uint32_t cookie) const;

    HistItemSpace& space_;
    std::atomic<std::int32_t> clients_{0};
    // Filled while the server starts, before any client; read without a lock.
    std::vector<RecorderHdaItem*> items_;
};

} // namespace opcserver
