#include "opc/server/ItemSpace.h"

#include <algorithm>
#include <chrono>

namespace opcserver {

FileTime FileTimeNow()
{
    // 1601-01-01 to 1970-01-01 in 100 ns ticks.
    constexpr FileTime UnixEpoch = 116444736000000000ull;
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return UnixEpoch + static_cast<FileTime>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100);
}

std::string ItemName::Id() const
{
    std::string id = network + "." + device + ".";
    if (!folder.empty())
        id += folder + ".";
    return id + item;
}

HRESULT ItemSpace::Add(ItemHandle& out, void* cookie, ItemName name, AccessRights rights, Value initial,
                       std::optional<EuRange> eu)
{
    if (name.item.empty() || initial.Empty())
        return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    const std::string id = name.Id();
    for (const Item& item : items_)
        if (item.state.name.Id() == id)
            return E_INVALIDARG;
    const VarType type = initial.Type();
    Item item{cookie, ItemState{std::move(name), rights, eu, std::move(initial)}};
    item.state.type = type;
    items_.push_back(std::move(item));
    out = static_cast<ItemHandle>(items_.size());
    return S_OK;
}

HRESULT ItemSpace::CreateItem(ItemHandle& out, void* cookie, ItemName name, AccessRights rights, Value initial)
{
    return Add(out, cookie, std::move(name), rights, std::move(initial), std::nullopt);
}

HRESULT ItemSpace::CreateItemAnalog(ItemHandle& out, void* cookie, ItemName name, AccessRights rights,
                                    Value initial, double euLow, double euHigh)
{
    return Add(out, cookie, std::move(name), rights, std::move(initial), EuRange{euLow, euHigh});
}

HRESULT ItemSpace::UpdateItems(std::span<const ItemUpdate> updates, bool onDemand)
{
    std::vector<ItemObserver*> observers;
    {
        std::lock_guard lock(mutex_);
        for (const ItemUpdate& u : updates)
            if (u.handle == 0 || u.handle > items_.size())
                return E_INVALIDARG;
        // A suspended space keeps its last values; clients see nothing new until Resume.
        if (suspended_ || shutDown_)
            return S_FALSE;
        for (const ItemUpdate& u : updates) {
            ItemState& s = items_[u.handle - 1].state;
            s.value = u.value;
            s.quality = u.quality;
            s.stamp = u.stamp;
            s.result = u.result;
        }
        observers = observers_;
    }
    for (ItemObserver* o : observers)
        o->OnItemsUpdated(updates, onDemand);
    return S_OK;
}

void ItemSpace::Shutdown()
{
    std::vector<ItemObserver*> observers;
    {
        std::lock_guard lock(mutex_);
        if (shutDown_.exchange(true))
            return;
        observers = observers_;
    }
    for (ItemObserver* o : observers)
        o->OnShutdown();
}

HRESULT ItemSpace::Connect(ItemObserver* observer)
{
    if (shutDown_)
        return E_FAIL;
    if (observer) {
        std::lock_guard lock(mutex_);
        observers_.push_back(observer);
    }
    return handlers_ ? handlers_->OnClientConnect() : S_OK;
}

HRESULT ItemSpace::Disconnect(ItemObserver* observer)
{
    if (observer) {
        std::lock_guard lock(mutex_);
        auto it = std::find(observers_.begin(), observers_.end(), observer);
        if (it == observers_.end())
            return E_INVALIDARG;
        observers_.erase(it);
    }
    return handlers_ ? handlers_->OnClientDisconnect() : S_OK;
}

std::optional<ItemState> ItemSpace::Read(ItemHandle handle) const
{
    std::lock_guard lock(mutex_);
    if (handle == 0 || handle > items_.size())
        return std::nullopt;
    return items_[handle - 1].state;
}

std::optional<ItemHandle> ItemSpace::Find(const std::string& id) const
{
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].state.name.Id() == id)
            return static_cast<ItemHandle>(i + 1);
    return std::nullopt;
}

std::vector<ItemHandle> ItemSpace::Handles() const
{
    std::lock_guard lock(mutex_);
    std::vector<ItemHandle> handles(items_.size());
    for (std::size_t i = 0; i < handles.size(); ++i)
        handles[i] = static_cast<ItemHandle>(i + 1);
    return handles;
}

HRESULT ItemSpace::Refs(std::span<const ItemHandle> handles, std::vector<ItemRef>& refs) const
{
    std::lock_guard lock(mutex_);
    refs.clear();
    for (ItemHandle h : handles) {
        if (h == 0 || h > items_.size())
            return OPC_E_INVALIDHANDLE;
        refs.push_back(ItemRef{true, items_[h - 1].cookie});
    }
    return S_OK;
}

std::vector<HRESULT> ItemSpace::Write(std::span<const ItemHandle> handles, std::span<const Value> values,
                                      std::uint32_t locale)
{
    std::vector<HRESULT> results(handles.size(), S_OK);
    std::vector<ItemRef> refs(handles.size());
    std::vector<Value> converted(handles.size());
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < handles.size(); ++i) {
            ItemHandle h = handles[i];
            if (h == 0 || h > items_.size() || i >= values.size()) {
                results[i] = h == 0 || h > items_.size() ? OPC_E_INVALIDHANDLE : E_INVALIDARG;
                refs[i].selected = false;
                continue;
            }
            const Item& item = items_[h - 1];
            refs[i].cookie = item.cookie;
            if (item.state.rights != AccessRights::ReadWrite) {
                results[i] = OPC_E_BADRIGHTS;
                refs[i].selected = false;
            } else if (HRESULT hr = values[i].ChangeType(item.state.type, locale, converted[i])) {
                results[i] = hr;
                refs[i].selected = false;
            }
        }
    }
    if (!handlers_)
        return results;
    bool anySelected = std::any_of(refs.begin(), refs.end(), [](const ItemRef& r) { return r.selected; });
    if (anySelected) {
        bool failure = false;
        handlers_->OnWriteItems(refs, converted, results, failure, locale);
        // A device that refused an item may leave a success code there (S_FALSE).
        for (std::size_t i = 0; i < refs.size(); ++i)
            if (!refs[i].selected && !Failed(results[i]))
                results[i] = E_FAIL;
    }
    return results;
}

HRESULT ItemSpace::DeviceRead(std::span<const ItemHandle> handles)
{
    std::vector<ItemRef> refs;
    if (HRESULT hr = Refs(handles, refs))
        return hr;
    return handlers_ ? handlers_->OnDeviceRead(refs) : S_OK;
}

HRESULT ItemSpace::Activate(std::span<const ItemHandle> handles)
{
    std::vector<ItemRef> refs;
    if (HRESULT hr = Refs(handles, refs))
        return hr;
    return handlers_ ? handlers_->OnItemsActivated(refs) : S_OK;
}

HRESULT ItemSpace::Deactivate(std::span<const ItemHandle> handles)
{
    std::vector<ItemRef> refs;
    if (HRESULT hr = Refs(handles, refs))
        return hr;
    return handlers_ ? handlers_->OnItemsDeactivated(refs) : S_OK;
}

HRESULT HistItemValues::SetValue(std::size_t index, Value value, std::uint32_t quality, FileTime stamp)
{
    if (index >= values_.size())
        return E_INVALIDARG;
    values_[index] = HistValue{std::move(value), quality, stamp};
    return S_OK;
}

HRESULT HistItemSpace::AddItem(ItemName name, std::uint32_t cookie, ItemHandle& out)
{
    std::lock_guard lock(mutex_);
    const std::string id = name.Id();
    for (const Item& item : items_)
        if (item.name.Id() == id)
            return E_INVALIDARG;
    items_.push_back(Item{std::move(name), cookie});
    out = static_cast<ItemHandle>(items_.size());
    return S_OK;
}

std::optional<std::uint32_t> HistItemSpace::Cookie(ItemHandle handle) const
{
    std::lock_guard lock(mutex_);
    if (handle == 0 || handle > items_.size())
        return std::nullopt;
    return items_[handle - 1].cookie;
}

std::optional<ItemHandle> HistItemSpace::Find(const std::string& id) const
{
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].name.Id() == id)
            return static_cast<ItemHandle>(i + 1);
    return std::nullopt;
}

std::optional<ItemName> HistItemSpace::Name(ItemHandle handle) const
{
    std::lock_guard lock(mutex_);
    if (handle == 0 || handle > items_.size())
        return std::nullopt;
    return items_[handle - 1].name;
}

std::size_t HistItemSpace::Count() const
{
    std::lock_guard lock(mutex_);
    return items_.size();
}

HRESULT HistItemSpace::Connect()
{
    return handlers_ ? handlers_->OnClientConnect() : S_OK;
}

HRESULT HistItemSpace::Disconnect()
{
    return handlers_ ? handlers_->OnClientDisconnect() : S_OK;
}

HRESULT HistItemSpace::ReadRaw(ItemHandle handle, FileTime start, FileTime end, bool bounds,
                               std::uint32_t maxValues, HistItemValues& values)
{
    auto cookie = Cookie(handle);
    if (!cookie)
        return OPC_E_INVALIDHANDLE;
    return handlers_ ? handlers_->OnReadRaw(*cookie, start, end, bounds, maxValues, values) : E_FAIL;
}

HRESULT HistItemSpace::ReadAtTime(ItemHandle handle, std::span<const FileTime> times, HistItemValues& values)
{
    auto cookie = Cookie(handle);
    if (!cookie)
        return OPC_E_INVALIDHANDLE;
    return handlers_ ? handlers_->OnReadAtTime(*cookie, times, values) : E_FAIL;
}

HRESULT HistItemSpace::ReadAttribute(ItemHandle handle, std::uint32_t attributeId, Value& out)
{
    auto cookie = Cookie(handle);
    if (!cookie)
        return OPC_E_INVALIDHANDLE;
    return handlers_ ? handlers_->ReadAttribute(*cookie, attributeId, out) : E_FAIL;
}

} // namespace opcserver
