#pragma once
// What every device of a network is: its device key, its link to the
// network, the operations the network's threads and the server objects
// drive it through with their defaults, the exchange over the network's
// transport and the group update that publishes a read.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "opc/server/ControllerFrame.h"
#include "opc/server/DAValues.h"
#include "opc/server/DeviceRecords.h"
#include "opc/server/ItemSpace.h"

namespace opcserver {

class CDeviceNet;
class CDAServer;
class CHDAServer;
struct RecorderHdaItem;

inline constexpr HRESULT OPC_S_NODATA = 0x40041002;
// At most this many items in one group of the modules, transmitters and controllers.
inline constexpr std::size_t MaxGroupItems = 24;
// Of a network's and a device's name, only so many characters name items.
inline constexpr std::size_t ItemNamePartLength = 64;

// What a device's basic identification (function 43/14) told.
struct DeviceIdentity {
    std::string vendor;
    std::string product;
    std::string revision;
};

class CDeviceBase : public CDeviceItems {
public:
    explicit CDeviceBase(CDeviceNet* net = nullptr) : network(net) {}

    // Reads the device key; the key path is for the classes that need it.
    virtual HRESULT Init(const std::string& keyPath, const std::string& deviceName, rtl::TRegistry& key);
    virtual void Poll() {}
    virtual HRESULT ReadRaw(RecorderHdaItem& item, FileTime start, FileTime end, bool bounds,
                            std::uint32_t maxValues, HistItemValues& values);
    virtual HRESULT ReadAtTime(RecorderHdaItem& item, std::span<const FileTime> times, HistItemValues& values);
    virtual HRESULT SetTime(std::uint8_t unit);
    virtual HRESULT CreateDATags(CDAServer& server);
    virtual HRESULT CreateHDATags(CHDAServer& server);
    virtual void RefreshHistory() {}
    virtual void SyncArchive() {}

    // Over the network's transport with the device's time-out and retries;
    // 1 when there is no network or no transport.
    HRESULT Exchange(std::uint8_t unit, TBaseModbusMessage& message);
    HRESULT ExchangeControllerFrame(TControllerFrame& frame);
    // Identification objects 0 to 2 of the device; quality follows the result.
    HRESULT ReadIdentity(DeviceIdentity& identity, std::uint16_t& quality);

    CDeviceNet* network;

protected:
    // The item name of this device with an item part (and a folder).
    ItemName NameItem(std::string item, std::string folder = {}) const;
    // Creates one DA item with the record as its cookie.
    HRESULT CreateItem(CDAServer& server, ItemRecord& record, PollGroup* group, std::uint8_t element,
                       ItemName name, AccessRights rights, Value initial);
    // NaN replacement of the network's DA server; none without one.
    NanReplacement Replacement() const;

    // The arrays one group read fills and publishes, N entries at most.
    template <std::size_t N>
    class GroupUpdateOf {
    public:
        void Add(const ItemRecord& record, Value value, std::uint16_t quality, HRESULT result)
        {
            if (count_ < N)
                entries_[count_++] = ItemUpdate{record.handle, std::move(value), quality, 0, result};
        }
        // Every entry takes the failed read's quality and result, with an empty value.
        void Fail(std::uint16_t quality, HRESULT result)
        {
            for (ItemUpdate& u : Entries()) {
                u.value = Value();
                u.quality = quality;
                u.result = result;
            }
        }
        std::span<ItemUpdate> Entries() { return std::span(entries_.data(), count_); }
        std::size_t Count() const { return count_; }

    private:
        std::array<ItemUpdate, N> entries_{};
        std::size_t count_ = 0;
    };
    using GroupUpdate = GroupUpdateOf<MaxGroupItems>;

    // One entry per float of a register read, for the records in order: the
    // reading with its quality, or the failed read's result with no value.
    template <std::size_t N>
    void AddFloats(GroupUpdateOf<N>& update, const TModbusCommandReadRegisters& reply, HRESULT r,
                   std::span<const ItemRecord> records) const
    {
        const NanReplacement replacement = Replacement();
        for (std::size_t i = 0; i < records.size(); ++i) {
            Value v;
            std::uint16_t quality = QualityFromResult(r, reply);
            if (r == S_OK)
                SetFloatValue(replacement, reply.GetFloat(2 * i), v, quality);
            update.Add(records[i], std::move(v), quality, r);
        }
    }

    // Stamps every entry with the present time and hands them to the DA server.
    void Publish(std::span<ItemUpdate> entries, bool onDemand);
    template <std::size_t N>
    void Publish(GroupUpdateOf<N>& update, bool onDemand)
    {
        Publish(update.Entries(), onDemand);
    }
};

// The name part as items carry it: at most the first 64 characters.
std::string ItemNamePart(const std::string& name);

} // namespace opcserver
