#include "opc/server/HDAServer.h"

#include <array>

#include "opc/server/DeviceBase.h"

namespace opcserver {

namespace {

constexpr std::array<HistAttribute, 2> Attributes{{
    {OPCHDA_DATA_TYPE, "Data Type", "The type of raw data stored within the historian.", VarType::I2},
    {5, "Archiving", "Indicates wether archiving is turned on.", VarType::Bool},
}};

} // namespace

HRESULT CHDAServer::AddItem(RecorderHdaItem& record, ItemName name)
{
    record.index = static_cast<std::uint32_t>(items_.size());
    if (HRESULT hr = space_.AddItem(std::move(name), record.index, record.handle))
        return hr;
    items_.push_back(&record);
    return S_OK;
}

HRESULT CHDAServer::OnClientConnect()
{
    ++clients_;
    if (wakeHistory)
        wakeHistory();
    return S_OK;
}

HRESULT CHDAServer::OnClientDisconnect()
{
    --clients_;
    return S_OK;
}

RecorderHdaItem* CHDAServer::At(std::uint32_t cookie) const
{
    return cookie < items_.size() ? items_[cookie] : nullptr;
}

HRESULT CHDAServer::OnReadRaw(std::uint32_t cookie, FileTime start, FileTime end, bool bounds,
                              std::uint32_t maxValues, HistItemValues& values)
{
    RecorderHdaItem* item = At(cookie);
    if (!item || !item->device)
        return E_INVALIDARG;
    return item->device->ReadRaw(*item, start, end, bounds, maxValues, values);
}

HRESULT CHDAServer::OnReadAtTime(std::uint32_t cookie, std::span<const FileTime> times, HistItemValues& values)
{
    RecorderHdaItem* item = At(cookie);
    if (!item || !item->device)
        return E_INVALIDARG;
    return item->device->ReadAtTime(*item, times, values);
}

std::span<const HistAttribute> CHDAServer::ItemAttributes()
{
    return Attributes;
}

HRESULT CHDAServer::ReadAttribute(std::uint32_t cookie, std::uint32_t attributeId, Value& out)
{
    RecorderHdaItem* item = At(cookie);
    if (!item)
        return E_INVALIDARG;
    switch (attributeId) {
    case OPCHDA_DATA_TYPE:
        // The item's own type, not one type for all.
        out = Value::FromI2(static_cast<std::int16_t>(item->dataType));
        return S_OK;
    case 5:
        out = Value::FromBool(true);
        return S_OK;
    default: return OPC_E_INVALIDATTRID;
    }
}

} // namespace opcserver
