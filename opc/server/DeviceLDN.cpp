#include "opc/server/DeviceLDN.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "base/cp1251.h"
#include "opc/server/DAServer.h"
#include "platform/Format.h"
#include "platform/Registry.h"
#include "platform/Sync.h"

namespace opcserver {

namespace {

constexpr std::size_t IdentItems = 0;
constexpr std::size_t ConfigItems = 3;
constexpr std::size_t DiscreteOutItems = 10;
constexpr std::size_t DiscreteInItems = 27;
constexpr std::size_t AnalogInItems = 51;
constexpr std::size_t AnalogOutItems = 67;
constexpr std::size_t StatusItems = 75;

constexpr std::uint32_t FirstFirmware = 0x01000000;
constexpr std::uint32_t LastFirmware = 0x0104FFFF;

struct ModuleLine {
    const char* vendor;
    const char* productPrefix;
};
constexpr ModuleLine KnownLines[] = {{"Varnoko", "Varnoko-LDN-"}, {"Dorvel", "Dorvel-570-"}};

// One block of items that share a group and a name pattern.
struct ItemBlock {
    std::uint8_t group;
    std::size_t first;
    std::size_t count;
    const char* prefix; // channel items: "DO", "DI", "AI", "AO"; else null
    const char* const* names;
    VarType type;
    AccessRights rights;
};

constexpr const char* IdentNames[] = {"Vendor", "ProductCode", "Revision"};
constexpr const char* ConfigNames[] = {"DOCount", "DICount", "AICount", "AOCount", "Caps", "SoftwareVersion",
                                       "FactoryNo"};
constexpr const char* StatusNames[] = {"ExceptionStatus", "AlarmStatus", "MeasureCounter", "EventCounter"};

constexpr ItemBlock Blocks[] = {
    {LdnIdentGroup, IdentItems, 3, nullptr, IdentNames, VarType::BStr, AccessRights::Read},
    {LdnConfigGroup, ConfigItems, 7, nullptr, ConfigNames, VarType::UI4, AccessRights::Read},
    {LdnDiscreteOutGroup, DiscreteOutItems, LdnMaxDiscreteOut, "DO", nullptr, VarType::Bool, AccessRights::ReadWrite},
    {LdnDiscreteInGroup, DiscreteInItems, LdnMaxDiscreteIn, "DI", nullptr, VarType::Bool, AccessRights::Read},
    {LdnAnalogInGroup, AnalogInItems, LdnMaxAnalogIn, "AI", nullptr, VarType::R4, AccessRights::Read},
    {LdnAnalogOutGroup, AnalogOutItems, LdnMaxAnalogOut, "AO", nullptr, VarType::R4, AccessRights::ReadWrite},
    {LdnStatusGroup, StatusItems, 4, nullptr, StatusNames, VarType::UI4, AccessRights::Read},
};

Value InitialValue(VarType type)
{
    switch (type) {
    case VarType::BStr: return Value::FromString({});
    case VarType::Bool: return Value::FromBool(false);
    case VarType::R4: return Value::FromR4(0);
    default: return Value::FromUI4(0);
    }
}

} // namespace

std::uint32_t ParseModuleRevision(const std::string& revision)
{
    unsigned a = 0, b = 0, c = 0;
    if (std::sscanf(revision.c_str(), "v%u.%u.%u", &a, &b, &c) != 3)
        return 0;
    return ((((a << 8) | b) << 8) | c) << 8;
}

bool KnownModule(const std::string& vendor, const std::string& product)
{
    return std::any_of(std::begin(KnownLines), std::end(KnownLines), [&](const ModuleLine& line) {
        return vendor == line.vendor && product.starts_with(line.productPrefix);
    });
}

HRESULT CDeviceLDN::Init(const std::string& keyPath, const std::string& deviceName, rtl::TRegistry& key)
{
    try {
        ReadFourBytes(key, "do_control", doControl);
    } catch (const std::exception&) {
        doControl = 0;
    }
    return CDeviceBase::Init(keyPath, deviceName, key);
}

HRESULT CDeviceLDN::CreateDATags(CDAServer& server)
{
    for (const ItemBlock& block : Blocks) {
        PollGroup* group = AddGroup(block.group);
        for (std::size_t i = 0; i < block.count; ++i) {
            ItemName itemName = block.prefix ? NameItem(rtl::Format("%s%.2dValue", block.prefix, int(i + 1)))
                                             : NameItem(block.names[i]);
            const auto element = block.prefix ? static_cast<std::uint8_t>(i) : NoElement;
            if (HRESULT hr = CreateItem(server, items[block.first + i], group, element, std::move(itemName),
                                        block.rights, InitialValue(block.type));
                Failed(hr))
                return hr;
        }
    }
    return S_OK;
}

HRESULT CDeviceLDN::Identify(bool& accepted, std::uint16_t& quality)
{
    DeviceIdentity identity;
    if (HRESULT r = ReadIdentity(identity, quality); r != S_OK)
        return r;
    const std::uint32_t version = ParseModuleRevision(identity.revision);
    syncobj::SingleLock hold(&lock);
    vendorName = std::move(identity.vendor);
    productCode = std::move(identity.product);
    revision = std::move(identity.revision);
    firmwareVersion = version;
    if (KnownModule(vendorName, productCode)) {
        identified = version >= FirstFirmware && version <= LastFirmware;
        quality = identified ? QualityGoodValue : 0x04;
        accepted = identified;
    } else {
        quality = 0x04;
        accepted = false;
    }
    return S_OK;
}

bool CDeviceLDN::ReadIdentGroup(bool onDemand)
{
    bool accepted = false;
    std::uint16_t quality = 0;
    const HRESULT r = Identify(accepted, quality);
    GroupUpdate update;
    if (r != S_OK) {
        for (std::size_t i = 0; i < 3; ++i)
            update.Add(items[IdentItems + i], Value(), quality, r);
    } else {
        syncobj::SingleLock hold(&lock);
        for (const std::string* text : {&vendorName, &productCode, &revision})
            update.Add(items[IdentItems + update.Count()], Value::FromString(cp1251_full_to_utf8(*text)), quality,
                       S_OK);
    }
    Publish(update, onDemand);
    return true;
}

bool CDeviceLDN::ReadConfigGroup(bool onDemand)
{
    {
        syncobj::SingleLock hold(&lock);
        if (!identified || firmwareVersion < FirstFirmware)
            return false;
    }
    TModbusCommand4 request(80, 14);
    const HRESULT r = Exchange(address, request);
    GroupUpdate update;
    if (r != S_OK) {
        for (std::size_t i = 0; i < 7; ++i)
            update.Add(items[ConfigItems + i], Value(), QualityFromResult(r, request), r);
    } else {
        syncobj::SingleLock hold(&lock);
        factoryNo = request.GetDWord(0);
        softwareVersion = request.GetDWord(2);
        caps = request.GetWord(4);
        aiCount = request.GetWord(5);
        aoCount = request.GetWord(6);
        diCount = request.GetWord(7);
        doCount = request.GetWord(8);
        for (std::size_t i = 0; i < reservedConfig.size(); ++i)
            reservedConfig[i] = request.GetWord(9 + i);
        configRead = true;
        const std::uint32_t values[] = {doCount, diCount, aiCount, aoCount, caps, softwareVersion, factoryNo};
        for (std::size_t i = 0; i < 7; ++i)
            update.Add(items[ConfigItems + i], Value::FromUI4(values[i]), QualityGoodValue, S_OK);
    }
    Publish(update, onDemand);
    return true;
}

bool CDeviceLDN::ReadBits(std::uint8_t code, bool onDemand)
{
    const bool outputs = code == LdnDiscreteOutGroup;
    std::uint16_t n = 0;
    {
        syncobj::SingleLock hold(&lock);
        if (!identified || !configRead)
            return false;
        n = outputs ? std::min(doCount, LdnMaxDiscreteOut) : std::min(diCount, LdnMaxDiscreteIn);
    }
    if (n == 0)
        return false;
    const std::size_t first = outputs ? DiscreteOutItems : DiscreteInItems;
    TModbusCommandReadDiscreteRegisters request(outputs ? 1 : 2, 1, n);
    const HRESULT r = Exchange(address, request);
    GroupUpdate update;
    const std::uint16_t quality = QualityFromResult(r, request);
    const std::uint8_t* bits = request.Reply.Data() + 1;
    for (std::size_t i = 0; i < n; ++i) {
        Value v = r == S_OK ? Value::FromBool((bits[i / 8] >> (i % 8)) & 1) : Value();
        update.Add(items[first + i], std::move(v), quality, r);
    }
    Publish(update, onDemand);
    return true;
}

bool CDeviceLDN::ReadFloats(std::uint8_t code, bool onDemand)
{
    const bool inputs = code == LdnAnalogInGroup;
    std::uint16_t n = 0;
    {
        syncobj::SingleLock hold(&lock);
        if (!identified || !configRead || (inputs && firmwareVersion < FirstFirmware))
            return false;
        n = inputs ? std::min(aiCount, LdnMaxAnalogIn) : std::min(aoCount, LdnMaxAnalogOut);
    }
    if (n == 0)
        return false;
    const std::size_t first = inputs ? AnalogInItems : AnalogOutItems;
    TModbusCommandReadRegisters request(inputs ? 4 : 3, 0, static_cast<std::uint16_t>(2 * n));
    const HRESULT r = Exchange(address, request);
    GroupUpdate update;
    AddFloats(update, request, r, std::span(items).subspan(first, n));
    Publish(update, onDemand);
    return true;
}

bool CDeviceLDN::ReadStatusGroup(bool onDemand)
{
    {
        syncobj::SingleLock hold(&lock);
        if (!identified || !configRead || softwareVersion < FirstFirmware)
            return false;
    }
    TModbusCommand4 request(64, 6);
    const HRESULT r = Exchange(address, request);
    GroupUpdate update;
    const std::uint32_t values[] = {request.GetWord(0), request.GetWord(1), request.GetDWord(2), request.GetDWord(4)};
    for (std::size_t i = 0; i < 4; ++i)
        update.Add(items[StatusItems + i], r == S_OK ? Value::FromUI4(values[i]) : Value(),
                   QualityFromResult(r, request), r);
    Publish(update, onDemand);
    return true;
}

bool CDeviceLDN::ReadGroup(std::uint8_t code, std::uint8_t /*parameter*/, bool onDemand)
{
    switch (code) {
    case LdnIdentGroup: return ReadIdentGroup(onDemand);
    case LdnConfigGroup: return ReadConfigGroup(onDemand);
    case LdnDiscreteOutGroup:
    case LdnDiscreteInGroup: return ReadBits(code, onDemand);
    case LdnAnalogInGroup:
    case LdnAnalogOutGroup: return ReadFloats(code, onDemand);
    case LdnStatusGroup: return ReadStatusGroup(onDemand);
    default: return false;
    }
}

void CDeviceLDN::Poll()
{
    bool known = false, configured = false;
    {
        syncobj::SingleLock hold(&lock);
        known = identified;
        configured = configRead;
    }
    // A module is identified and its configuration read with no client
    // watching those items: until then no channel can be read.
    if (!known && pollCount % 4 == 0)
        ReadGroup(LdnIdentGroup, NoParameter, false);
    if (!configured && pollCount % 8 == 0)
        ReadGroup(LdnConfigGroup, NoParameter, false);
    PollPass(rtl::GetTickCount());
}

bool CDeviceLDN::WriteItem(std::uint8_t code, std::uint8_t element, Value& value, std::uint32_t locale,
                           HRESULT& result)
{
    result = S_FALSE;
    HRESULT r = S_OK;
    if (code == LdnDiscreteOutGroup) {
        Value on;
        if (HRESULT hr = value.ChangeType(VarType::Bool, locale, on); Failed(hr)) {
            result = hr;
            return false;
        }
        value = on;
        TModbusCommand5WriteCoil request(static_cast<std::uint16_t>(element + 1));
        request.SetValue(on.AsBool());
        r = Exchange(address, request);
    } else if (code == LdnAnalogOutGroup) {
        Value number;
        if (HRESULT hr = value.ChangeType(VarType::R4, locale, number); Failed(hr)) {
            result = hr;
            return false;
        }
        value = number;
        const auto bits = std::bit_cast<std::uint32_t>(number.AsFloat());
        TModbusCommand16WriteRegisters request(static_cast<std::uint16_t>(2 * element), 2);
        request.SetRegister(0, static_cast<std::uint16_t>(bits));
        request.SetRegister(1, static_cast<std::uint16_t>(bits >> 16));
        r = Exchange(address, request);
    } else {
        result = OPC_E_BADRIGHTS;
        return false;
    }
    if (r != S_OK)
        return false;
    result = S_OK;
    return true;
}

} // namespace opcserver
