/*
 * Offers a controller's measured values and set points as OPC items and exchanges one frame for
 * each value. CreateDATags, ReadGroup and WriteItem share one index rule: the measured value of
 * channel i is item i, and its set point k is element points * i + k, counted from
 * TreskoSetPointItems. Poll hands the timing to PollPass, while ReadGroup gathers the answers of a
 * whole group into one update before publishing it. The subclasses supply only the set point
 * table, which also fixes the stride of that rule.
 */
#include "opc/server/DeviceTresko.h"

#include <algorithm>

#include "opc/server/DAServer.h"
#include "opc/server/ModbusTransport.h"
#include "platform/Format.h"
#include "platform/Sync.h"

namespace opcserver {

namespace {

// The position in the table sets the item's element, so reordering entries moves items. Six
// channels of four points fill items 6 to 29, all that TreskoItemCount allows.
constexpr TreskoSetPoint SetPoints5x2[] = {{2, "SP_HH"}, {3, "SP_H"}, {5, "SP_LL"}, {6, "SP_L"}};
constexpr TreskoSetPoint SetPoints5x4[] = {{2, "SP_PID"}, {9, "SP_H"}, {12, "SP_L"}};

constexpr double EuLow = -999.0;
constexpr double EuHigh = 9999.0;

// The frames carry no Modbus exception, so only the result decides.
std::uint16_t FrameQuality(HRESULT r)
{
    // An empty message stands in for the reply that QualityFromResult expects. It holds no
    // exception to look up, so MB_E_EXCEPTION is settled before the call.
    static const TBaseModbusMessage none;
    return r == MB_E_EXCEPTION ? QualityBad : QualityFromResult(r, none);
}

} // namespace

std::int16_t TreskoItemValue(TControllerValue value)
{
    // One byte 0xFF gives 255, while two bytes 0xFFFF give -1, since only the 16-bit pattern is
    // reinterpreted as signed.
    const std::uint32_t mask = ControllerValueSize(value.Type) == 1 ? 0xFF : 0xFFFF;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value.Data & mask));
}

CDeviceTreskoBase::CDeviceTreskoBase(CDeviceNet* net, std::uint32_t channels)
    : CDeviceBase(net), channelCount(channels)
{
    dataUpdateRate = 200;
    configUpdateRate = 60000;
}

std::span<const TreskoSetPoint> CDeviceTresko5x2::SetPoints() const
{
    return SetPoints5x2;
}

std::span<const TreskoSetPoint> CDeviceTresko5x4::SetPoints() const
{
    return SetPoints5x4;
}

HRESULT CDeviceTreskoBase::CreateDATags(CDAServer& server)
{
    // Without this bound the measured values of further channels would run into the set point
    // items.
    const std::uint32_t n = std::min(channelCount, TreskoMaxChannels);
    if (n == 0)
        return S_OK;
    const auto create = [&](std::size_t at, PollGroup* group, std::size_t element, std::uint32_t channel,
                            const char* part, AccessRights rights) {
        ItemRecord& record = items[at];
        // The record is filled in before the server receives its address. Its element is what
        // WriteItem later splits into channel and set point.
        record.device = this;
        record.group = group;
        record.element = static_cast<std::uint8_t>(element);
        return server.Space().CreateItemAnalog(record.handle, &record,
                                               NameItem(part, rtl::Format("CH%.2d", int(channel + 1))), rights,
                                               Value::FromI2(0), EuLow, EuHigh);
    };
    PollGroup* values = AddGroup(TreskoValueGroup);
    for (std::uint32_t i = 0; i < n; ++i)
        if (HRESULT hr = create(i, values, i, i, "MV", AccessRights::Read); Failed(hr))
            return hr;
    PollGroup* setPoints = AddGroup(TreskoSetPointGroup);
    const auto points = SetPoints();
    for (std::uint32_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < points.size(); ++k) {
            // With four points, SP_LL of channel 2 (k = 2) is element 10 and item 16; WriteItem
            // gets back 10 / 4 = 2 and 10 % 4 = 2, parameter 5.
            const std::size_t element = points.size() * i + k;
            if (HRESULT hr = create(TreskoSetPointItems + element, setPoints, element, i, points[k].name,
                                    AccessRights::ReadWrite);
                Failed(hr))
                return hr;
        }
    return S_OK;
}

HRESULT CDeviceTreskoBase::ReadValue(GroupUpdate& update, std::size_t item, std::uint8_t channel,
                                     std::uint8_t parameter)
{
    TControllerFrame frame;
    frame.BuildRead(address, channel, parameter);
    const HRESULT r = ExchangeControllerFrame(frame);
    update.Add(items[item], r == S_OK ? Value::FromI2(TreskoItemValue(frame.GetValue())) : Value(), FrameQuality(r),
               r);
    return r;
}

bool CDeviceTreskoBase::ReadGroup(std::uint8_t code, std::uint8_t /*parameter*/, bool onDemand)
{
    const std::uint32_t n = std::min(channelCount, TreskoMaxChannels);
    if (n == 0 || (code != TreskoValueGroup && code != TreskoSetPointGroup))
        return false;
    GroupUpdate update;
    HRESULT first = S_OK;
    bool anyRead = false;
    const auto read = [&](std::size_t item, std::uint32_t channel, std::uint8_t parameter) {
        const HRESULT r = ReadValue(update, item, static_cast<std::uint8_t>(channel), parameter);
        // ReadValue adds one entry per call, so the count is 1 only after the first read, whose
        // result is kept for the case that all fail.
        if (update.Count() == 1)
            first = r;
        anyRead = anyRead || r == S_OK;
    };
    if (code == TreskoValueGroup) {
        for (std::uint32_t i = 0; i < n; ++i)
            read(i, i, TreskoMeasuredParameter);
    } else {
        const auto points = SetPoints();
        for (std::uint32_t i = 0; i < n; ++i)
            for (std::size_t k = 0; k < points.size(); ++k)
                read(TreskoSetPointItems + points.size() * i + k, i, points[k].parameter);
    }
    // One good answer is enough for every item to keep its own result; only if none came does the
    // whole group take the first failure.
    if (!anyRead)
        update.Fail(FrameQuality(first), first);
    Publish(update, onDemand);
    return true;
}

void CDeviceTreskoBase::Poll()
{
    PollPass(rtl::GetTickCount());
}

bool CDeviceTreskoBase::WriteItem(std::uint8_t code, std::uint8_t element, Value& value, std::uint32_t locale,
                                  HRESULT& result)
{
    if (code != TreskoSetPointGroup) {
        result = OPC_E_BADRIGHTS;
        return false;
    }
    const auto points = SetPoints();
    const auto channel = static_cast<std::uint8_t>(element / points.size());
    const std::uint8_t parameter = points[element % points.size()].parameter;
    Value number;
    if (HRESULT hr = value.ChangeType(VarType::I2, locale, number); Failed(hr)) {
        result = hr;
        return false;
    }
    // The caller's value becomes the converted number before the exchange, so it is changed even
    // if the write then fails.
    value = number;
    TControllerFrame frame;
    // The cast to unsigned keeps the bit pattern: -5 is sent as 0xFFFB.
    frame.BuildWrite(address, channel, parameter,
                     {TreskoWriteType, static_cast<std::uint16_t>(static_cast<std::int16_t>(number.AsSigned()))});
    // The exchange's own code, so that a failed write never reads as done.
    result = ExchangeControllerFrame(frame);
    return result == S_OK;
}

} // namespace opcserver
