#include "opc/server/DeviceBase.h"

#include "opc/server/DAServer.h"
#include "opc/server/DeviceNet.h"
#include "opc/server/HDAServer.h"

namespace opcserver {

std::string ItemNamePart(const std::string& name)
{
    return name.substr(0, ItemNamePartLength);
}

HRESULT CDeviceBase::Init(const std::string& /*keyPath*/, const std::string& deviceName, rtl::TRegistry& key)
{
    return LoadDeviceKey(deviceName, key);
}

HRESULT CDeviceBase::ReadRaw(RecorderHdaItem&, FileTime, FileTime, bool, std::uint32_t, HistItemValues&)
{
    return OPC_S_NODATA;
}

HRESULT CDeviceBase::ReadAtTime(RecorderHdaItem&, std::span<const FileTime>, HistItemValues&)
{
    return OPC_S_NODATA;
}

HRESULT CDeviceBase::SetTime(std::uint8_t)
{
    return S_OK;
}

HRESULT CDeviceBase::CreateDATags(CDAServer&)
{
    return S_OK;
}

HRESULT CDeviceBase::CreateHDATags(CHDAServer&)
{
    return S_OK;
}

HRESULT CDeviceBase::Exchange(std::uint8_t unit, TBaseModbusMessage& message)
{
    if (!network || !network->transport)
        return S_FALSE;
    return network->transport->Transact(unit, message, timeout, retryCount);
}

HRESULT CDeviceBase::ExchangeControllerFrame(TControllerFrame& frame)
{
    if (!network || !network->transport)
        return S_FALSE;
    return network->transport->ExchangeControllerFrame(frame, timeout, retryCount);
}

HRESULT CDeviceBase::ReadIdentity(DeviceIdentity& identity, std::uint16_t& quality)
{
    TModbusCommand43ReadDeviceID request;
    const HRESULT r = Exchange(address, request);
    quality = QualityFromResult(r, request);
    if (r == S_OK)
        identity = DeviceIdentity{request.GetObjectText(0), request.GetObjectText(1), request.GetObjectText(2)};
    return r;
}

ItemName CDeviceBase::NameItem(std::string item, std::string folder) const
{
    return ItemName{network ? ItemNamePart(network->name) : std::string(), ItemNamePart(name), std::move(folder),
                    std::move(item)};
}

HRESULT CDeviceBase::CreateItem(CDAServer& server, ItemRecord& record, PollGroup* group, std::uint8_t element,
                                ItemName itemName, AccessRights rights, Value initial)
{
    record.device = this;
    record.group = group;
    record.element = element;
    return server.Space().CreateItem(record.handle, &record, std::move(itemName), rights, std::move(initial));
}

NanReplacement CDeviceBase::Replacement() const
{
    return network && network->daServer ? network->daServer->replacement : NanReplacement{};
}

void CDeviceBase::Publish(std::span<ItemUpdate> entries, bool onDemand)
{
    const FileTime now = FileTimeNow();
    for (ItemUpdate& u : entries)
        u.stamp = now;
    if (!entries.empty() && network && network->daServer)
        network->daServer->Space().UpdateItems(entries, onDemand);
}

} // namespace opcserver
