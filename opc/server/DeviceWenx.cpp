/*
 * Reads a Modbus device into read-only OPC items, in groups for identity, outputs, measurements
 * and the analog output. The identity must be read first: ReadIdentGroup stores the configuration
 * word and sets identified, and ReadRegisters refuses the other groups until then. Poll asks for
 * the identity itself as long as it is unknown, then leaves the regular work to PollPass. The lock
 * guards these shared fields and is not held during an exchange. Each read gathers its items in a
 * GroupUpdate and publishes them together.
 */
#include "opc/server/DeviceWenx.h"

#include <cmath>

#include "platform/Sync.h"

namespace opcserver {

namespace {

// First index of each group in both Items and items; the order of the table below must agree with
// these numbers.
constexpr std::size_t IdentItems = 0;
constexpr std::size_t OutputItems = 3;
constexpr std::size_t MeasureItems = 6;
constexpr std::size_t AnalogOutItem = 9;

// Sensor and device failure flags of the status; bit 0x02 is a range warning.
constexpr std::uint8_t StatusFailures = 0x1D;
constexpr std::uint8_t StatusOutOfRange = 0x02;
constexpr std::uint16_t QualityDeviceFailure = 0x0C;
constexpr std::uint16_t QualityConfigError = 0x04;

struct ItemDef {
    const char* name;
    std::uint8_t group;
    std::uint8_t element;
    Value initial;
};

// Entries of one group must stay adjacent, because CreateDATags adds a group whenever the code
// differs from that of the entry before.
const ItemDef Items[WenxItemCount] = {
    {"DeviceID", WenxIdentGroup, NoElement, Value::FromUI2(0)},
    {"DeviceCFG", WenxIdentGroup, NoElement, Value::FromUI2(0)},
    {"SerialN", WenxIdentGroup, NoElement, Value::FromUI4(0)},
    {"Alarm", WenxOutputsGroup, 0, Value::FromBool(false)},
    {"Out1", WenxOutputsGroup, 1, Value::FromBool(false)},
    {"Out2", WenxOutputsGroup, 2, Value::FromBool(false)},
    {"PV", WenxMeasureGroup, 0, Value::FromR4(0)},
    {"Tcj", WenxMeasureGroup, 1, Value::FromR4(0)},
    {"ErrF", WenxMeasureGroup, 2, Value::FromUI1(0)},
    {"AoPC", WenxAnalogOutGroup, 0, Value::FromR4(0)},
};

std::uint16_t ReadingQuality(float v)
{
    return std::isnan(v) ? QualityBad : QualityGoodValue;
}

} // namespace

WenxQualities WenxMeasureQualities(std::uint8_t status, float pv, float tcj)
{
    // Failures outrank the range warning: status 0x03 marks all three items as device failure.
    // With 0x02 alone only pv is marked, tcj is judged by its own number and the status stays
    // good.
    if (status & StatusFailures)
        return {QualityDeviceFailure, QualityDeviceFailure, QualityDeviceFailure};
    return {(status & StatusOutOfRange) ? QualitySensorFailure : ReadingQuality(pv), ReadingQuality(tcj),
            QualityGoodValue};
}

HRESULT CDeviceWenx::CreateDATags(CDAServer& server)
{
    PollGroup* group = nullptr;
    for (std::size_t i = 0; i < WenxItemCount; ++i) {
        const ItemDef& def = Items[i];
        if (!group || group->code != def.group)
            group = AddGroup(def.group);
        if (HRESULT hr = CreateItem(server, items[i], group, def.element, NameItem(def.name), AccessRights::Read,
                                    def.initial);
            Failed(hr))
            return hr;
    }
    return S_OK;
}

bool CDeviceWenx::ReadIdentGroup(bool onDemand)
{
    // Word 0 is the id, word 1 the configuration, words 2 and 3 the serial number.
    TModbusCommand3 request(0, 4);
    const HRESULT r = Exchange(address, request);
    GroupUpdate update;
    if (r != S_OK) {
        for (std::size_t i = 0; i < 3; ++i)
            update.Add(items[IdentItems + i], Value(), QualityFromResult(r, request), r);
    } else {
        const std::uint16_t id = request.GetWord(0);
        const std::uint16_t cfg = request.GetWord(1);
        const std::uint32_t serial = request.GetDWord(2);
        // An answer with a zero id or serial number is still published, but as a configuration
        // error, and it does not set identified.
        std::uint16_t quality = QualityConfigError;
        {
            // The fields change under one lock, so ReadRegisters never sees identified set without
            // the configuration that came with it.
            syncobj::SingleLock hold(&lock);
            deviceId = id;
            deviceCfg = cfg;
            serialNo = serial;
            if (id > 0 && serial > 0) {
                identified = true;
                quality = QualityGoodValue;
            }
        }
        update.Add(items[IdentItems], Value::FromUI2(id), quality, S_OK);
        update.Add(items[IdentItems + 1], Value::FromUI2(cfg), quality, S_OK);
        update.Add(items[IdentItems + 2], Value::FromUInt(serial), quality, S_OK);
    }
    Publish(update, onDemand);
    return true;
}

bool CDeviceWenx::ReadRegisters(std::uint8_t code, std::uint32_t need, std::uint16_t start, std::uint16_t count,
                                bool onDemand)
{
    {
        syncobj::SingleLock hold(&lock);
        // A need of 0 marks a group that depends on no option; otherwise at least one of its bits
        // must be set in deviceCfg. A refusal costs no exchange and publishes nothing.
        if (!identified || (need != 0 && (deviceCfg & need) == 0))
            return false;
    }
    TModbusCommand3 request(start, count);
    const HRESULT r = Exchange(address, request);
    GroupUpdate update;
    switch (code) {
    case WenxMeasureGroup: {
        // The six registers from 91 give pv in words 0 and 1, tcj in words 3 and 4 and the status
        // in the low byte of word 5.
        const float pv = request.GetFloat(0);
        const float tcj = request.GetFloat(3);
        const auto status = static_cast<std::uint8_t>(request.GetWord(5));
        const WenxQualities q = WenxMeasureQualities(status, pv, tcj);
        update.Add(items[MeasureItems], Value::FromR4(pv), q.pv, S_OK);
        update.Add(items[MeasureItems + 1], Value::FromR4(tcj), q.tcj, S_OK);
        update.Add(items[MeasureItems + 2], Value::FromUI1(status), q.errF, S_OK);
        break;
    }
    case WenxAnalogOutGroup: {
        const float out = request.GetFloat(0);
        update.Add(items[AnalogOutItem], Value::FromR4(out), ReadingQuality(out), S_OK);
        break;
    }
    default: {
        const std::uint16_t w = request.GetWord(0);
        // The count grows with each Add and so picks the next item: Alarm takes bit 2, Out1 bit 0
        // and Out2 bit 1. For w = 5 Alarm and Out1 are true and Out2 is false.
        for (unsigned bit : {2u, 0u, 1u})
            update.Add(items[OutputItems + update.Count()], Value::FromBool((w >> bit) & 1), QualityGoodValue, S_OK);
        break;
    }
    }
    // The failure is applied to the whole update here, so the cases above add their items without
    // looking at r.
    if (r != S_OK)
        update.Fail(QualityFromResult(r, request), r);
    Publish(update, onDemand);
    return true;
}

bool CDeviceWenx::ReadGroup(std::uint8_t code, std::uint8_t /*parameter*/, bool onDemand)
{
    switch (code) {
    case WenxIdentGroup: return ReadIdentGroup(onDemand);
    case WenxMeasureGroup: return ReadRegisters(code, 0, 91, 6, onDemand);
    case WenxAnalogOutGroup: return ReadRegisters(code, WenxCfgAnalogOut, 101, 2, onDemand);
    case WenxOutputsGroup: return ReadRegisters(code, WenxCfgOutputs, 98, 1, onDemand);
    default: return false;
    }
}

void CDeviceWenx::Poll()
{
    bool known = false;
    {
        // Only the flag is copied under the lock, since ReadIdentGroup takes the same lock to
        // store its answer.
        syncobj::SingleLock hold(&lock);
        known = identified;
    }
    // Identified with no client watching its identity: until then nothing else can be read.
    if (!known && pollCount % 4 == 0)
        ReadGroup(WenxIdentGroup, NoParameter, false);
    PollPass(rtl::GetTickCount());
}

bool CDeviceWenx::WriteItem(std::uint8_t, std::uint8_t, Value&, std::uint32_t, HRESULT& result)
{
    // CreateDATags gives the items read access only, so each write is refused without an exchange.
    result = OPC_E_BADRIGHTS;
    return false;
}

} // namespace opcserver
