#pragma once
// The protocol-neutral item space: the server's devices create their items
// here and publish values into it; clients (the item feed, tests) observe it
// and ask for writes, device reads and activation, which reach the server
// through its handlers. Names are kept in their parts, so no client splits
// an item id at dots.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "opc/server/Value.h"

namespace opcserver {

// 100 ns ticks since 1601-01-01 UTC.
using FileTime = std::uint64_t;
FileTime FileTimeNow();
using ItemHandle = std::uint32_t;

inline constexpr std::uint16_t QualityBad = 0x00;
inline constexpr std::uint16_t QualityGood = 0xC0;
inline constexpr HRESULT OPC_E_BADRIGHTS = 0xC0040006;
inline constexpr HRESULT OPC_E_INVALIDHANDLE = 0xC0040001;

enum class AccessRights : std::uint32_t { Read = 1, ReadWrite = 3 };

struct ItemName {
    std::string network;
    std::string device;
    std::string folder; // "CTLnn", "CHnn" or empty
    std::string item;

    // The dotted id a client browses: network.device[.folder].item
    std::string Id() const;
    bool operator==(const ItemName&) const = default;
};

struct EuRange {
    double low = 0;
    double high = 0;
};

// One element of the arrays the handlers get: a cleared selected flag tells
// the caller to leave the item alone.
struct ItemRef {
    bool selected = true;
    void* cookie = nullptr;
};

struct ItemUpdate {
    ItemHandle handle = 0;
    Value value;
    std::uint16_t quality = QualityBad;
    FileTime stamp = 0;
    HRESULT result = 0;
};

struct ItemState {
    ItemName name;
    AccessRights rights = AccessRights::Read;
    std::optional<EuRange> eu;
    Value value; // empty after a failed read
    std::uint16_t quality = QualityBad;
    FileTime stamp = 0;
    HRESULT result = 0;
    VarType type = VarType::Empty; // the item's own type, from its initial value
};

// What the server answers for the DA side; the item space calls these from
// the clients' threads.
class DAHandlers {
public:
    virtual ~DAHandlers() = default;
    virtual HRESULT OnClientConnect() = 0;
    virtual HRESULT OnClientDisconnect() = 0;
    // values and results are indexed as items; failure is set when any item was refused.
    virtual HRESULT OnWriteItems(std::span<ItemRef> items, std::span<const Value> values, std::span<HRESULT> results,
                                 bool& failure, std::uint32_t locale) = 0;
    virtual HRESULT OnDeviceRead(std::span<ItemRef> items) = 0;
    virtual HRESULT OnItemsActivated(std::span<ItemRef> items) = 0;
    virtual HRESULT OnItemsDeactivated(std::span<ItemRef> items) = 0;
    virtual HRESULT ErrorStringId(HRESULT code, std::uint32_t& stringId) = 0;
    virtual std::span<const std::uint32_t> AvailableLocales() = 0;
};

// A client watching the item space.
class ItemObserver {
public:
    virtual ~ItemObserver() = default;
    virtual void OnItemsUpdated(std::span<const ItemUpdate> updates, bool onDemand) = 0;
    virtual void OnShutdown() {}
};

class ItemSpace {
public:
    explicit ItemSpace(DAHandlers* handlers = nullptr) : handlers_(handlers) {}
    ItemSpace(const ItemSpace&) = delete;
    ItemSpace& operator=(const ItemSpace&) = delete;

    void SetHandlers(DAHandlers* handlers) { handlers_ = handlers; }

    // Server side. An item's initial value gives its type. Duplicate ids are refused.
    HRESULT CreateItem(ItemHandle& out, void* cookie, ItemName name, AccessRights rights, Value initial);
    HRESULT CreateItemAnalog(ItemHandle& out, void* cookie, ItemName name, AccessRights rights, Value initial,
                             double euLow, double euHigh);
    // Stores the updates and hands them to every observer; onDemand marks the answer to a device read.
    HRESULT UpdateItems(std::span<const ItemUpdate> updates, bool onDemand);
    void Shutdown();
    void Suspend() { suspended_ = true; }
    void Resume() { suspended_ = false; }
    bool Suspended() const { return suspended_; }
    bool IsShutDown() const { return shutDown_; }

    // Client side. Connect counts a client with the server; the observer may be null.
    HRESULT Connect(ItemObserver* observer);
    HRESULT Disconnect(ItemObserver* observer);
    std::optional<ItemState> Read(ItemHandle handle) const;
    std::optional<ItemHandle> Find(const std::string& id) const;
    std::vector<ItemHandle> Handles() const;
    // Converts each value to its item's type first; an item that does not
    // convert or is read-only is refused with its result and not passed on.
    std::vector<HRESULT> Write(std::span<const ItemHandle> handles, std::span<const Value> values, std::uint32_t locale);
    HRESULT DeviceRead(std::span<const ItemHandle> handles);
    HRESULT Activate(std::span<const ItemHandle> handles);
    HRESULT Deactivate(std::span<const ItemHandle> handles);

private:
    struct Item {
        void* cookie;
        ItemState state;
    };
    HRESULT Add(ItemHandle& out, void* cookie, ItemName name, AccessRights rights, Value initial,
                std::optional<EuRange> eu);
    HRESULT Refs(std::span<const ItemHandle> handles, std::vector<ItemRef>& refs) const;

    DAHandlers* handlers_;
    mutable std::mutex mutex_;
    std::vector<Item> items_; // handle = index + 1
    std::vector<ItemObserver*> observers_;
    std::atomic<bool> suspended_{false};
    std::atomic<bool> shutDown_{false};
};

// The history side: items that HDA clients read raw values of.
struct HistValue {
    Value value;
    std::uint32_t quality = 0;
    FileTime stamp = 0;
};

class HistItemValues {
public:
    void SetSize(std::size_t n) { values_.resize(n); }
    std::size_t Size() const { return values_.size(); }
    HRESULT SetValue(std::size_t index, Value value, std::uint32_t quality, FileTime stamp);
    const HistValue& At(std::size_t index) const { return values_.at(index); }

private:
    std::vector<HistValue> values_;
};

// The attribute that gives an item's raw value type, as the VarType in an I2.
inline constexpr std::uint32_t OPCHDA_DATA_TYPE = 1;

struct HistAttribute {
    std::uint32_t id;
    const char* name;
    const char* description;
    VarType type;
};

// What the server answers for the HDA side; cookies are those given to AddItem.
class HDAHandlers {
public:
    virtual ~HDAHandlers() = default;
    virtual HRESULT OnClientConnect() = 0;
    virtual HRESULT OnClientDisconnect() = 0;
    virtual HRESULT OnReadRaw(std::uint32_t cookie, FileTime start, FileTime end, bool bounds,
                              std::uint32_t maxValues, HistItemValues& values) = 0;
    virtual HRESULT OnReadAtTime(std::uint32_t cookie, std::span<const FileTime> times, HistItemValues& values) = 0;
    virtual std::span<const HistAttribute> ItemAttributes() = 0;
    virtual HRESULT ReadAttribute(std::uint32_t cookie, std::uint32_t attributeId, Value& out) = 0;
};

class HistItemSpace {
public:
    explicit HistItemSpace(HDAHandlers* handlers = nullptr) : handlers_(handlers) {}
    HistItemSpace(const HistItemSpace&) = delete;
    HistItemSpace& operator=(const HistItemSpace&) = delete;

    void SetHandlers(HDAHandlers* handlers) { handlers_ = handlers; }

    // Server side. cookie is the index among the server's history items.
    HRESULT AddItem(ItemName name, std::uint32_t cookie, ItemHandle& out);
    std::optional<std::uint32_t> Cookie(ItemHandle handle) const;
    std::optional<ItemHandle> Find(const std::string& id) const;
    std::optional<ItemName> Name(ItemHandle handle) const;
    // Handles run from 1 to Count().
    std::size_t Count() const;

    // Client side.
    HRESULT Connect();
    HRESULT Disconnect();
    HRESULT ReadRaw(ItemHandle handle, FileTime start, FileTime end, bool bounds, std::uint32_t maxValues,
                    HistItemValues& values);
    HRESULT ReadAtTime(ItemHandle handle, std::span<const FileTime> times, HistItemValues& values);
    HRESULT ReadAttribute(ItemHandle handle, std::uint32_t attributeId, Value& out);

private:
    struct Item {
        ItemName name;
        std::uint32_t cookie;
    };
    HDAHandlers* handlers_;
    mutable std::mutex mutex_;
    std::vector<Item> items_;
};

} // namespace opcserver
