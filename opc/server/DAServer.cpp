#include "opc/server/DAServer.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "platform/Registry.h"

namespace opcserver {

namespace {

// The server's own key under the machine root.
const char* const ServerKey = "\\SOFTWARE\\Kelvarin\\Varnoko-TL\\OPC";

} // namespace

HRESULT CDAServer::LoadSettingsAndInitialize()
{
    try {
        rtl::TRegistry key(rtl::KEY_READ);
        key.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
        if (key.OpenKeyReadOnly(ServerKey)) {
            ReadFourBytes(key, "MINUPDATERATE", minUpdateRate);
            ReadFourBytes(key, "SCANRATE", scanRate);
            replacement.on = key.GetDataType("REPLACENANFWITH") == rtl::rdInteger;
            if (replacement.on)
                replacement.value = std::bit_cast<float>(static_cast<std::uint32_t>(key.ReadInteger("REPLACENANFWITH")));
        }
    } catch (const std::exception&) {
        // An unreadable store leaves the defaults, as a missing key does.
    }
    minUpdateRate = std::clamp<std::uint32_t>(minUpdateRate, 100, 10000);
    scanRate = std::clamp<std::uint32_t>(scanRate, 100, 10000);
    return S_OK;
}

HRESULT CDAServer::OnClientConnect()
{
    ++clients_;
    return S_OK;
}

HRESULT CDAServer::OnClientDisconnect()
{
    --clients_;
    return S_OK;
}

HRESULT CDAServer::OnWriteItems(std::span<ItemRef> items, std::span<const Value> values, std::span<HRESULT> results,
                                bool& failure, std::uint32_t locale)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].selected)
            continue;
        auto* record = static_cast<ItemRecord*>(items[i].cookie);
        Value value = values[i];
        syncobj::SingleLock hold(&record->device->lock);
        if (!record->device->WriteItem(record->group->code, record->element, value, locale, results[i])) {
            items[i].selected = false;
            failure = true;
        }
    }
    return DA_WRITE_DONE;
}

HRESULT CDAServer::OnDeviceRead(std::span<ItemRef> items)
{
    std::vector<std::pair<PollGroup*, CDeviceItems*>> order;
    for (const ItemRef& ref : items) {
        if (!ref.selected)
            continue;
        auto* record = static_cast<ItemRecord*>(ref.cookie);
        bool seen = std::any_of(order.begin(), order.end(), [&](const auto& g) { return g.first == record->group; });
        if (!seen)
            order.emplace_back(record->group, record->device);
    }
    for (auto [group, device] : order) {
        syncobj::SingleLock hold(&device->lock);
        device->ReadGroup(group->code, group->parameter, true);
    }
    return DA_READ_DONE;
}

HRESULT CDAServer::OnItemsActivated(std::span<ItemRef> items)
{
    for (const ItemRef& ref : items) {
        auto* record = static_cast<ItemRecord*>(ref.cookie);
        if (record->group->activeItems.fetch_add(1) + 1 == 1) {
            syncobj::SingleLock hold(&record->device->lock);
            record->device->activeGroups.push_back(record->group);
        }
    }
    return S_OK;
}

HRESULT CDAServer::OnItemsDeactivated(std::span<ItemRef> items)
{
    for (const ItemRef& ref : items) {
        auto* record = static_cast<ItemRecord*>(ref.cookie);
        if (record->group->activeItems.fetch_sub(1) - 1 <= 0) {
            syncobj::SingleLock hold(&record->device->lock);
            auto& active = record->device->activeGroups;
            active.erase(std::remove(active.begin(), active.end(), record->group), active.end());
        }
    }
    return S_OK;
}

HRESULT CDAServer::ErrorStringId(HRESULT code, std::uint32_t& stringId)
{
    auto id = ErrorTextId(code);
    if (!id)
        return E_FAIL;
    stringId = *id;
    return S_OK;
}

} // namespace opcserver
