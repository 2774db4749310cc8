/*
 * Publishes a recorder's tags and reads its identity, channel counts and clock over Modbus, while
 * history requests are passed on to the tape and report store. Control runs in a fixed order:
 * Identify accepts the recorder and its firmware, ReadCounts then learns how many channels it has,
 * and ReadGroup lets the data groups through only when both are known. Poll pushes the first two
 * steps forward even with no client watching. Identity, counts and their flags are shared between
 * threads under the device lock, which is released before an exchange starts, and data reads work
 * from a snapshot of them. The tables near the top tie tag names to item codes, so their numbers
 * must agree with regitem.
 */
#include "opc/server/DeviceRegistrator.h"

#include <algorithm>

#include "base/cp1251.h"
#include "opc/server/DAServer.h"
#include "opc/server/Archfiles.h"
#include "opc/server/DeviceNet.h"
#include "opc/server/RecorderCommands.h"
#include "platform/Format.h"
#include "platform/Registry.h"
#include "platform/Sync.h"

namespace opcserver {

namespace {

// Tags of one kind in one group: either named ones, or one per channel.
struct TagBlock {
    std::uint8_t group;
    // Item code of channel 1; the others follow without gaps, so AI03Value is at 79 + 2 = 81.
    std::size_t first;
    std::size_t count;
    const char* prefix; // per-channel value tags: "DO", "DI", "AI", "AO", "TTL"
    VarType type;
    AccessRights rights;
};

constexpr TagBlock ChannelBlocks[] = {
    {RegDOGroup, regitem::DO, RegMaxDO, "DO", VarType::Bool, AccessRights::ReadWrite},
    {RegDIGroup, regitem::DI, RegMaxDI, "DI", VarType::Bool, AccessRights::ReadWrite},
    {RegAIGroup, regitem::AI, RegMaxAI, "AI", VarType::R4, AccessRights::ReadWrite},
    {RegAOGroup, regitem::AO, RegMaxAO, "AO", VarType::R4, AccessRights::ReadWrite},
};

struct NamedTag {
    std::size_t code;
    const char* name;
};

// The code is the tag's index in items. ReadIdentGroup publishes vendor, product code and revision
// by these same positions, so the three must keep this order.
constexpr NamedTag IdentTags[] = {{0, "Vendor"}, {1, "ProductCode"}, {2, "Revision"}};
// Created in this order; their item codes follow the order they are published in.
constexpr NamedTag CountTags[] = {{3, "DOCount"},          {4, "DICount"},   {5, "AICount"},    {12, "AOCount"},
                                  {6, "AIPhysCount"},      {7, "SMCount"},   {8, "CTCount"},    {13, "TTLCount"},
                                  {9, "Caps"},             {10, "SoftwareVersion"}, {11, "FactoryNo"}, {14, "CTLCount"}};
// Codes 223 to 226 start at regitem::Status and end just before RegTime at 227.
constexpr NamedTag StatusTags[] = {
    {223, "ExceptionStatus"}, {224, "AlarmStatus"}, {225, "MeasureCounter"}, {226, "EventCounter"}};

struct HdaFamily {
    std::size_t count;
    const char* format;
    VarType type;
};

// A family's position here is the number stored in its history items and passed to the history
// reads, so reordering the rows changes which data an item returns. The counts must add up to
// RegHdaItemCount: 64 + 16 + 32 + 32 + 3 * 16 = 192.
constexpr HdaFamily HdaFamilies[] = {
    {RegMaxAI, "AI%.2dValue", VarType::R4},        {RegMaxAO, "AO%.2dValue", VarType::R4},
    {RegMaxDI, "DI%.2dValue", VarType::Bool},      {RegMaxDO, "DO%.2dValue", VarType::Bool},
    {RegMaxTTL, "SM%.2d_Hourly_Value", VarType::R8}, {RegMaxTTL, "SM%.2d_Daily_Value", VarType::R8},
    {RegMaxTTL, "SM%.2d_Monthly_Value", VarType::R8},
};

// Gives a new item a zero or empty value of its own type, so that the type is set before anything
// has been read from the recorder.
Value InitialValue(VarType type)
{
    switch (type) {
    case VarType::BStr: return Value::FromString({});
    case VarType::Bool: return Value::FromBool(false);
    case VarType::R4: return Value::FromR4(0);
    case VarType::R8: return Value::FromR8(0);
    case VarType::UI1: return Value::FromUI1(0);
    case VarType::Date: return Value::FromDate(0);
    default: return Value::FromUI4(0);
    }
}

std::string ChannelName(const char* prefix, std::size_t channel)
{
    // Channels count from 0 inside and from 1 in names, with at least two digits: "AI" and 0 give
    // AI01Value.
    return rtl::Format("%s%.2dValue", prefix, int(channel + 1));
}

constexpr std::size_t GeneralInfoNeeds = 187; // up to DOCount at byte 186
constexpr std::size_t DeviceInfoNeeds = 24;   // up to FactoryNo at bytes 20..23

} // namespace

bool KnownRecorder(const std::string& vendor, const std::string& product)
{
    // The vendor and the start of the product code must fit together. One vendor name goes with
    // either product line, the other two only with their own. Case matters, and anything may
    // follow the prefix.
    if ((vendor == "Varnoko" || vendor == "Kelvarin") && product.starts_with("Varnoko-TL-"))
        return true;
    return (vendor == "Dorvel" || vendor == "Kelvarin") && product.starts_with("Dorvel-540");
}

bool SupportedRecorderFirmware(std::uint32_t v)
{
    // Both ends of each range are included, and a version between the two ranges is refused.
    // Widening a range lets data reads start on that firmware, so its register addresses must be
    // known first.
    return (v >= RecorderVersion(1, 5, 0) && v <= RecorderVersion(1, 10, 20)) ||
           (v >= RecorderVersion(2, 0, 0) && v <= RecorderVersion(2, 1, 160));
}

HRESULT CDeviceRegistrator::Init(const std::string& keyPath, const std::string& deviceName, rtl::TRegistry& key)
{
    if (HRESULT hr = CDeviceBase::Init(keyPath, deviceName, key); Failed(hr))
        return hr;
    try {
        ReadFourBytes(key, "do_control", doControl);
    } catch (const std::exception&) {
        // An unreadable value is as good as none.
    }
    return S_OK;
}

HRESULT CDeviceRegistrator::CreateDATags(CDAServer& server)
{
    // Holds the result of the latest creation; the lambda below sets it by reference, so when it
    // answers false the failure code is already here to be returned.
    HRESULT last = S_OK;
    auto named = [&](PollGroup* group, std::span<const NamedTag> tags, VarType type) {
        for (const NamedTag& tag : tags) {
            last = CreateItem(server, items[tag.code], group, NoElement, NameItem(tag.name), AccessRights::Read,
                              InitialValue(type));
            if (Failed(last))
                return false;
        }
        return true;
    };
    if (!named(AddGroup(RegIdentGroup), IdentTags, VarType::BStr) ||
        !named(AddGroup(RegCountsGroup), CountTags, VarType::UI4))
        return last;

    for (const TagBlock& block : ChannelBlocks) {
        PollGroup* group = AddGroup(block.group);
        for (std::size_t i = 0; i < block.count; ++i) {
            // The element is the channel's index within its group, whereas tags that stand alone
            // carry NoElement.
            last = CreateItem(server, items[block.first + i], group, static_cast<std::uint8_t>(i),
                              NameItem(ChannelName(block.prefix, i)), block.rights, InitialValue(block.type));
            if (Failed(last))
                return last;
        }
    }

    PollGroup* controllers = AddGroup(RegCTLGroup);
    for (std::size_t k = 0; k < RegMaxCTL; ++k) {
        const std::string folder = rtl::Format("CTL%.2d", int(k + 1));
        for (std::size_t sub = 0; sub < 3; ++sub) {
            // Device, group and element are set by hand here because these items are created
            // directly in the item space. The record's address goes in as the cookie, so it must
            // stay where it is in items. For CTL02 and sub 2, the code is 159 + 3 + 2 = 164 and
            // the element 5.
            ItemRecord& record = items[regitem::CTL + 3 * k + sub];
            record.device = this;
            record.group = controllers;
            record.element = static_cast<std::uint8_t>(3 * k + sub);
            if (sub == 1) {
                last = server.Space().CreateItem(record.handle, &record, NameItem("RemoteMode", folder),
                                                 AccessRights::ReadWrite, InitialValue(VarType::UI1));
            } else {
                // The set point may run to 999999.875 either way and the output to 100 either way;
                // the mode between them is a plain byte without a range.
                const double range = sub == 0 ? 999999.875 : 100;
                last = server.Space().CreateItemAnalog(record.handle, &record,
                                                       NameItem(sub == 0 ? "RemoteSP" : "RemoteOutput", folder),
                                                       AccessRights::ReadWrite, InitialValue(VarType::R4), -range,
                                                       range);
            }
            if (Failed(last))
                return last;
        }
    }

    PollGroup* totalisers = AddGroup(RegTTLGroup);
    for (std::size_t i = 0; i < RegMaxTTL; ++i) {
        last = CreateItem(server, items[regitem::TTL + i], totalisers, static_cast<std::uint8_t>(i),
                          NameItem(ChannelName("TTL", i)), AccessRights::Read, InitialValue(VarType::R8));
        if (Failed(last))
            return last;
    }

    PollGroup* status = AddGroup(RegStatusGroup);
    if (!named(status, StatusTags, VarType::UI4))
        return last;
    // The recorder's time shares the status group with the four counters but is created apart from
    // them, since it is a date.
    return CreateItem(server, items[regitem::RegTime], status, NoElement, NameItem("RegTime"), AccessRights::Read,
                      InitialValue(VarType::Date));
}

HRESULT CDeviceRegistrator::CreateHDATags(CHDAServer& server)
{
    std::size_t next = 0;
    for (std::uint32_t family = 0; family < std::size(HdaFamilies); ++family) {
        const HdaFamily& f = HdaFamilies[family];
        for (std::uint32_t channel = 0; channel < f.count; ++channel) {
            // The index runs on across the families: AI01 takes record 0, AO01 record 64 and DI01
            // record 80. The last family ends at record 191, which fills the array exactly.
            RecorderHdaItem& record = hdaItems[next++];
            record.device = this;
            record.family = family;
            record.channel = channel;
            record.dataType = f.type;
            if (HRESULT hr = server.AddItem(record, NameItem(rtl::Format(f.format, int(channel + 1))));
                Failed(hr))
                return hr;
        }
    }
    return S_OK;
}

HRESULT CDeviceRegistrator::ReadRaw(RecorderHdaItem& item, FileTime start, FileTime end, bool bounds,
                                    std::uint32_t maxValues, HistItemValues& values)
{
    // Family and channel were put into the item by CreateHDATags; they are all the history store
    // needs to find the data.
    return history.ReadRaw(item.family, item.channel, start, end, bounds, maxValues, values);
}

HRESULT CDeviceRegistrator::ReadAtTime(RecorderHdaItem& item, std::span<const FileTime> times,
                                       HistItemValues& values)
{
    return history.ReadAtTime(item.family, item.channel, times, values);
}

HRESULT CDeviceRegistrator::ReadAndStoreIdentity(std::uint32_t& version, std::uint16_t& quality)
{
    DeviceIdentity identity;
    // A failed read returns before anything is stored, so the identity from an earlier read stays
    // in place.
    if (HRESULT r = ReadIdentity(identity, quality); r != S_OK)
        return r;
    // The version must be parsed before the revision text is moved out below.
    version = ParseVersionText(identity.revision);
    syncobj::SingleLock hold(&lock);
    vendorName = std::move(identity.vendor);
    productCode = std::move(identity.product);
    revision = std::move(identity.revision);
    firmwareVersion = version;
    return S_OK;
}

HRESULT CDeviceRegistrator::Identify(bool& accepted, std::uint16_t& quality)
{
    std::uint32_t version = 0;
    if (HRESULT r = ReadAndStoreIdentity(version, quality); r != S_OK)
        return r;
    syncobj::SingleLock hold(&lock);
    // An unknown recorder still answers S_OK, because the exchange itself worked. accepted is not
    // written on this path, so the caller must pass it in as false.
    if (!KnownRecorder(vendorName, productCode)) {
        quality = 0x04;
        return S_OK;
    }
    // Firmware older than any register map is a configuration error; a newer
    // one is a good recorder whose data this server cannot read.
    quality = version < RecorderVersion(1, 5, 0) ? 0x04 : QualityGoodValue;
    // Quality and acceptance are separate: firmware newer than the supported ranges gets good
    // quality on its identity tags, yet identified stays false and no data group is read.
    identified = SupportedRecorderFirmware(version);
    accepted = identified;
    return S_OK;
}

bool CDeviceRegistrator::ReadIdentGroup(bool onDemand)
{
    bool accepted = false;
    std::uint16_t quality = 0;
    const HRESULT r = Identify(accepted, quality);
    RegUpdate update;
    if (r != S_OK) {
        for (const NamedTag& tag : IdentTags)
            update.Add(items[tag.code], Value(), quality, r);
    } else {
        syncobj::SingleLock hold(&lock);
        // Count() is the number of entries added so far, so it steps through item codes 0, 1 and 2
        // as the texts go in. The texts are shown even when the recorder was not accepted, which
        // lets a client see what is connected.
        for (const std::string* text : {&vendorName, &productCode, &revision})
            update.Add(items[regitem::Vendor + update.Count()], Value::FromString(cp1251_full_to_utf8(*text)),
                       quality, S_OK);
    }
    Publish(update, onDemand);
    return true;
}

HRESULT CDeviceRegistrator::ReadCounts(std::uint32_t firmware, DeviceCounts& c, std::uint16_t& quality)
{
    if (firmware < RecorderVersion(1, 6, 0)) {
        // The first firmware has no count registers: the counts lie in its
        // general and device information records.
        TModbusReadGeneralInfo general;
        HRESULT r = Exchange(address, general);
        quality = QualityFromResult(r, general);
        if (r != S_OK)
            return r;
        TModbusReadDeviceInfo device;
        r = Exchange(address, device);
        quality = QualityFromResult(r, device);
        if (r != S_OK)
            return r;
        const std::string& g = general.GetRecord(0);
        const std::string& d = device.GetRecord(0);
        // Both lengths are checked before any byte is taken, as the helpers below index the
        // records without a check. A short record is reported as a bad reply although both
        // exchanges succeeded.
        if (g.size() < GeneralInfoNeeds || d.size() < DeviceInfoNeeds) {
            quality = QualityFromResult(MB_E_REPLY, device);
            return MB_E_REPLY;
        }
        auto byte = [](const std::string& s, std::size_t at) { return static_cast<std::uint8_t>(s[at]); };
        auto p = [&](std::size_t at) { return reinterpret_cast<const std::uint8_t*>(d.data()) + at; };
        // Clears the AO, TTL and CTL counts, which these records do not supply.
        c = DeviceCounts{};
        c.AICount = byte(g, 181);
        c.AIPhysCount = byte(g, 182);
        c.DICount = byte(g, 184);
        c.DOCount = byte(g, 186);
        c.SoftwareVersion = GetDWordLE(p(4));
        c.Caps = GetWordLE(p(8));
        c.SMCount = byte(d, 18);
        c.CTCount = byte(d, 19);
        // Low byte first: 39 30 00 00 is factory number 12345.
        c.FactoryNo = GetDWordLE(p(20));
        return S_OK;
    }
    const bool wide = firmware >= RecorderVersion(2, 0, 0);
    // Asks for registers 60 to 73, or only to 70 before 2.0.0. The two double words take two
    // registers each, so Caps is at index 4 and the counts start at index 5.
    TModbusCommand4 request(60, wide ? 14 : 11);
    const HRESULT r = Exchange(address, request);
    quality = QualityFromResult(r, request);
    if (r != S_OK)
        return r;
    c.FactoryNo = request.GetDWord(0);
    c.SoftwareVersion = request.GetDWord(2);
    c.Caps = request.GetWord(4);
    c.AICount = request.GetWord(5);
    c.AIPhysCount = request.GetWord(6);
    c.DICount = request.GetWord(7);
    c.DOCount = request.GetWord(8);
    c.SMCount = request.GetWord(9);
    c.CTCount = request.GetWord(10);
    // Indexes 11 to 13 exist only in the longer reply; for older firmware the counts are set to 0
    // without touching it.
    c.AOCount = wide ? request.GetWord(11) : 0;
    c.TTLCount = wide ? request.GetWord(12) : 0;
    c.CTLCount = wide ? request.GetWord(13) : 0;
    return S_OK;
}

bool CDeviceRegistrator::ReadCountsGroup(bool onDemand)
{
    std::uint32_t firmware = 0;
    {
        syncobj::SingleLock hold(&lock);
        // Which registers hold the counts depends on the firmware, so nothing is sent or published
        // until the recorder has been identified.
        if (!identified || firmwareVersion < RecorderVersion(1, 5, 0))
            return false;
        firmware = firmwareVersion;
    }
    DeviceCounts read;
    std::uint16_t quality = 0;
    const HRESULT r = ReadCounts(firmware, read, quality);
    RegUpdate update;
    if (r != S_OK) {
        for (std::size_t i = 0; i < 12; ++i)
            update.Add(items[regitem::DOCount + i], Value(), quality, r);
    } else {
        {
            syncobj::SingleLock hold(&lock);
            // Counts and flag change under one lock, so a snapshot cannot see the flag without its
            // counts. After a failed read both keep their old state, and data reads go on with the
            // earlier counts.
            counts = read;
            countsRead = true;
        }
        // The order is that of the item codes from 3 on, not that of the DeviceCounts fields: the
        // entry at index 8, FactoryNo, goes to code 11. A new count must be added here, in
        // CountTags and in both loops.
        const std::uint32_t values[] = {read.DOCount, read.DICount,  read.AICount,         read.AIPhysCount,
                                        read.SMCount, read.CTCount,  read.Caps,            read.SoftwareVersion,
                                        read.FactoryNo, read.AOCount, read.TTLCount, read.CTLCount};
        for (std::size_t i = 0; i < 12; ++i)
            update.Add(items[regitem::DOCount + i], Value::FromUI4(values[i]), QualityGoodValue, S_OK);
    }
    Publish(update, onDemand);
    return true;
}

CDeviceRegistrator::Snapshot CDeviceRegistrator::TakeSnapshot()
{
    syncobj::SingleLock hold(&lock);
    // Filled by position, so the order must match the members of Snapshot.
    return Snapshot{identified, countsRead, firmwareVersion, counts};
}

void CDeviceRegistrator::Poll()
{
    // pollCount goes up at the end of PollPass, so the first pass tries both reads. Later an
    // unidentified recorder is tried on every fourth pass and missing counts on every eighth.
    const Snapshot s = TakeSnapshot();
    // Until the recorder is identified and its counts are known no data
    // can be read, so these are read with no client watching them.
    if (!s.identified && pollCount % 4 == 0)
        ReadGroup(RegIdentGroup, NoParameter, false);
    // ReadCountsGroup checks the identification afresh, so counts can follow in the very pass that
    // identified the recorder. If that happens on pass 4, they wait until pass 8.
    if (!s.countsRead && pollCount % 8 == 0)
        ReadGroup(RegCountsGroup, NoParameter, false);
    PollPass(rtl::GetTickCount());
}

bool CDeviceRegistrator::ReadGroup(std::uint8_t code, std::uint8_t /*parameter*/, bool onDemand)
{
    if (code == RegIdentGroup)
        return ReadIdentGroup(onDemand);
    if (code == RegCountsGroup)
        return ReadCountsGroup(onDemand);
    const Snapshot s = TakeSnapshot();
    // False tells the caller that no exchange took place. The identity and counts groups are
    // handled above this test, since they are what makes it pass.
    if (!s.identified || !s.countsRead)
        return false;
    switch (code) {
    case RegDOGroup:
    case RegDIGroup: return ReadBits(code, s, onDemand);
    case RegAIGroup: return ReadAnalogInputs(s, onDemand);
    case RegAOGroup: return ReadAnalogOutputs(s, onDemand);
    case RegCTLGroup: return ReadControllers(s, onDemand);
    case RegTTLGroup: return ReadTotalisers(s, onDemand);
    case RegStatusGroup: return ReadStatus(s, onDemand);
    default: return false;
    }
}

bool SetClockRegisters(TBaseModbusMessage& message, rtl::TDateTime localTime)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    try {
        rtl::DecodeDateTime(localTime, year, month, day, hour, minute, second, ms);
    } catch (const std::exception&) {
        return false;
    }
    if (year < 2000 || year > 2039)
        return false;
    auto* write = dynamic_cast<TModbusCommand16WriteRegisters*>(&message);
    if (!write)
        return false;
    // The order is the register order: 14:05:30 on 7 March 2024 is written as 14, 5, 30, 7, 3, 24.
    // Milliseconds are dropped.
    const int values[] = {hour, minute, second, day, month, year - 2000};
    for (std::size_t i = 0; i < std::size(values); ++i)
        write->SetRegister(i, static_cast<std::uint16_t>(values[i]));
    return true;
}

HRESULT CDeviceRegistrator::SetTime(std::uint8_t unit)
{
    TModbusCommand16WriteRegisters request(0x0050, 6);
    // The time is taken when the request leaves, not while it waits for the line.
    request.PreSend = [this](TBaseModbusMessage& message, CBaseModbus&) {
        return SetClockRegisters(message, localTime());
    };
    // Without a line there is nothing to send, and S_FALSE reports that without counting as a
    // failure.
    if (!network || !network->transport)
        return S_FALSE;
    // The request goes to the unit the caller names, which need not be this device's own address.
    return network->transport->Transact(unit, request, timeout, 0);
}

} // namespace opcserver
