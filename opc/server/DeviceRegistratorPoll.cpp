// The recorder's data groups and writes: register maps by firmware.

#include <algorithm>
#include <bit>

#include "opc/server/DAValues.h"
#include "opc/server/DeviceRegistrator.h"

namespace opcserver {

namespace {

// The double of four registers, the lowest-numbered holding the least significant bits.
double GetDouble(const TModbusCommandReadRegisters& reply, std::size_t i)
{
    std::uint64_t bits = 0;
    // Each word is widened to 64 bits before the shift, because 16 * k reaches 48, too far for a
    // plain int. For 1.0 (0x3FF0000000000000) words i to i + 2 are 0 and word i + 3 is 0x3FF0.
    for (std::size_t k = 0; k < 4; ++k)
        bits |= std::uint64_t{reply.GetWord(i + k)} << (16 * k);
    return std::bit_cast<double>(bits);
}

// Where the totaliser values lie for a software version: 0 for none.
enum class TotaliserMap { None, Floats, Doubles };

// The tests run upwards, so each sees only what the earlier ones let through. Doubles start at
// 1.10.13, are absent again from 2.0.0 to 2.1.24 and return with 2.1.25.
TotaliserMap TotalisersOf(std::uint32_t s)
{
    if (s < RecorderVersion(1, 6, 0))
        return TotaliserMap::None;
    if (s < RecorderVersion(1, 9, 0))
        return TotaliserMap::Floats;
    if (s < RecorderVersion(1, 10, 13) || (s >= RecorderVersion(2, 0, 0) && s < RecorderVersion(2, 1, 25)))
        return TotaliserMap::None;
    return TotaliserMap::Doubles;
}

// The counts come from the device, so the readers bound them before using them as item indices.
// The result never exceeds count, so the cast loses nothing.
std::uint16_t Clamp(std::uint16_t count, std::size_t limit)
{
    return static_cast<std::uint16_t>(std::min<std::size_t>(count, limit));
}

} // namespace

// As in the other readers, false means there was nothing to ask and nothing was published; a
// failed exchange still publishes its quality and returns true.
bool CDeviceRegistrator::ReadBits(std::uint8_t code, const Snapshot& s, bool onDemand)
{
    const bool outputs = code == RegDOGroup;
    const std::uint16_t n = outputs ? Clamp(s.counts.DOCount, RegMaxDO) : Clamp(s.counts.DICount, RegMaxDI);
    if (n == 0)
        return false;
    const std::size_t first = outputs ? regitem::DO : regitem::DI;
    // Modbus function 1 reads coils, function 2 discrete inputs. Both start at address 0, so point
    // i belongs to item first + i.
    TModbusCommandReadDiscreteRegisters request(outputs ? 1 : 2, 0, n);
    const HRESULT r = Exchange(address, request);
    const std::uint16_t quality = QualityFromResult(r, request);
    // The reply opens with a byte count; the points follow, lowest bit first, so point 10 is bit 2
    // of the second packed byte. They are read only after S_OK.
    const std::uint8_t* bits = request.Reply.Data() + 1;
    RegUpdate update;
    for (std::size_t i = 0; i < n; ++i)
        update.Add(items[first + i], r == S_OK ? Value::FromBool((bits[i / 8] >> (i % 8)) & 1) : Value(), quality,
                   r);
    Publish(update, onDemand);
    return true;
}

bool CDeviceRegistrator::ReadAnalogInputs(const Snapshot& s, bool onDemand)
{
    const std::uint16_t n = Clamp(s.counts.AICount, RegMaxAI);
    if (n == 0)
        return false;
    RegUpdate update;
    // Reads channels [from, from + count) at a register and adds their items;
    // a failure gives only those items its result.
    auto chunk = [&](std::size_t from, std::size_t count, std::uint16_t start) {
        TModbusCommand4 request(start, static_cast<std::uint16_t>(2 * count));
        const HRESULT r = Exchange(address, request);
        AddFloats(update, request, r, std::span(items).subspan(regitem::AI + from, count));
        return r;
    };
    if (s.firmware < RecorderVersion(2, 0, 0)) {
        chunk(0, n, 0);
    } else if (s.firmware < RecorderVersion(2, 1, 28)) {
        // Channels 0 to 21 lie in registers 0 to 43 and channels 22 to 31 in 120 to 139. With n =
        // 25 the second request asks for three channels, six registers from 120.
        const std::size_t k = std::min<std::size_t>(n, 22);
        chunk(0, k, 0);
        if (n > 22)
            chunk(22, std::min<std::size_t>(n - 22, 10), 120);
        // This firmware keeps 32 channels in its registers; what lies beyond
        // is published as absent rather than left without a word.
        for (std::size_t i = 32; i < n; ++i)
            update.Add(items[regitem::AI + i], Value(), 0x04, MB_E_CHANNEL);
    } else {
        // 61 channels take 122 registers, within the 125 that one Modbus read may ask for. The
        // second request carries on at 318 + 122 = 440.
        const std::size_t k = std::min<std::size_t>(n, 61);
        // n is at least 1 here, so the first chunk has added an entry whose quality the remaining
        // channels can take over without a second exchange.
        if (const HRESULT r = chunk(0, k, 318); r != S_OK) {
            // The group stands or falls with its first chunk.
            const std::uint16_t quality = update.Entries()[0].quality;
            for (std::size_t i = k; i < n; ++i)
                update.Add(items[regitem::AI + i], Value(), quality, r);
        } else if (n > 61) {
            chunk(61, n - 61, 440);
        }
    }
    Publish(update, onDemand);
    return true;
}

bool CDeviceRegistrator::ReadAnalogOutputs(const Snapshot& s, bool onDemand)
{
    const std::uint16_t n = Clamp(s.counts.AOCount, RegMaxAO);
    if (n == 0)
        return false;
    // WriteItem addresses output i at the same registers, 2 * i and 2 * i + 1, so both places must
    // change together.
    TModbusCommand3 request(0, static_cast<std::uint16_t>(2 * n));
    const HRESULT r = Exchange(address, request);
    RegUpdate update;
    AddFloats(update, request, r, std::span(items).subspan(regitem::AO, n));
    Publish(update, onDemand);
    return true;
}

bool CDeviceRegistrator::ReadControllers(const Snapshot& s, bool onDemand)
{
    const std::uint16_t n = Clamp(s.counts.CTLCount, RegMaxCTL);
    if (n == 0)
        return false;
    // Five registers per controller: the float sp at +0, a word at +2 of which the low byte is
    // kept, and the float out at +3. Controller 2 has registers 610 to 614 and items 6 to 8 of its
    // range; WriteItem relies on the same layout.
    TModbusCommand3 request(600, static_cast<std::uint16_t>(5 * n));
    const HRESULT r = Exchange(address, request);
    const NanReplacement replacement = Replacement();
    const std::uint16_t failed = QualityFromResult(r, request);
    RegUpdate update;
    for (std::size_t k = 0; k < n; ++k) {
        ItemRecord* channel = &items[regitem::CTL + 3 * k];
        if (r != S_OK) {
            for (std::size_t sub = 0; sub < 3; ++sub)
                update.Add(channel[sub], Value(), failed, r);
            continue;
        }
        Value sp, out;
        std::uint16_t spQuality = QualityGoodValue, outQuality = QualityGoodValue;
        SetFloatValue(replacement, request.GetFloat(5 * k), sp, spQuality);
        SetFloatValue(replacement, request.GetFloat(5 * k + 3), out, outQuality);
        update.Add(channel[0], std::move(sp), spQuality, S_OK);
        update.Add(channel[1], Value::FromUI1(static_cast<std::uint8_t>(request.GetWord(5 * k + 2))),
                   QualityGoodValue, S_OK);
        update.Add(channel[2], std::move(out), outQuality, S_OK);
    }
    Publish(update, onDemand);
    return true;
}

bool CDeviceRegistrator::ReadTotalisers(const Snapshot& s, bool onDemand)
{
    const TotaliserMap map = TotalisersOf(s.counts.SoftwareVersion);
    if (map == TotaliserMap::None)
        return false;
    const bool floats = map == TotaliserMap::Floats;
    const std::uint16_t n = Clamp(floats ? s.counts.SMCount : s.counts.TTLCount, RegMaxTTL);
    if (n == 0)
        return false;
    // A float takes two registers from 32, a double four from 140: three totalisers fill 32 to 37
    // or 140 to 151.
    const std::size_t width = floats ? 2 : 4;
    TModbusCommand4 request(floats ? 32 : 140, static_cast<std::uint16_t>(width * n));
    const HRESULT r = Exchange(address, request);
    const NanReplacement replacement = Replacement();
    RegUpdate update;
    for (std::size_t i = 0; i < n; ++i) {
        Value v;
        std::uint16_t quality = QualityFromResult(r, request);
        // Floats are widened to double so that both maps share one conversion. On failure v stays
        // empty and keeps the quality of the exchange.
        if (r == S_OK)
            SetDoubleValue(replacement, floats ? double(request.GetFloat(2 * i)) : GetDouble(request, 4 * i), v,
                           quality);
        update.Add(items[regitem::TTL + i], std::move(v), quality, r);
    }
    Publish(update, onDemand);
    return true;
}

bool CDeviceRegistrator::ReadStatus(const Snapshot& s, bool onDemand)
{
    const std::uint32_t version = s.counts.SoftwareVersion;
    if (version < RecorderVersion(1, 6, 0))
        return false;
    // Before 2.0.0 the block is six registers from 48, without a clock. Later it is 32 registers,
    // 54 to 85, and the clock makes the fifth item, hence the two values of n.
    const bool early = version < RecorderVersion(2, 0, 0);
    TModbusCommand4 request(early ? 48 : 54, early ? 6 : 32);
    const HRESULT r = Exchange(address, request);
    const std::size_t n = early ? 4 : 5;
    RegUpdate update;
    if (r != S_OK) {
        const std::uint16_t quality = QualityFromResult(r, request);
        for (std::size_t i = 0; i < n; ++i)
            update.Add(items[regitem::Status + i], Value(), quality, r);
    } else if (early) {
        const std::uint32_t values[] = {request.GetWord(0), request.GetWord(1), request.GetDWord(2),
                                        request.GetDWord(4)};
        for (std::size_t i = 0; i < n; ++i)
            update.Add(items[regitem::Status + i], Value::FromUI4(values[i]), QualityGoodValue, S_OK);
    } else {
        // From register 54: the clock lies in 80..85.
        const std::uint32_t values[] = {request.GetWord(0), request.GetWord(1), 0, request.GetDWord(2)};
        // The third value is a constant 0 in this map, so its item is still published; the fourth
        // comes from registers 56 and 57.
        for (std::size_t i = 0; i < 4; ++i)
            update.Add(items[regitem::Status + i], Value::FromUI4(values[i]), QualityGoodValue, S_OK);
        rtl::TDateTime clock = 0;
        // Takes the device's own register number, so 85 is word 31, the last one read. Year, month
        // and day run down from 85 to 83; hour, minute and second run up from 80 to 82.
        auto reg = [&](std::size_t address) { return int(request.GetWord(address - 54)); };
        // The device's wall clock as it stands, without any time-zone change.
        const bool valid = rtl::TryEncodeDateTime(reg(85), reg(84), reg(83), reg(80), reg(81), reg(82), 0, clock);
        // An impossible date is published as 0 with bad quality, yet with S_OK, because the
        // exchange itself succeeded.
        update.Add(items[regitem::RegTime], Value::FromDate(valid ? clock : 0), valid ? QualityGoodValue : 0,
                   S_OK);
    }
    Publish(update, onDemand);
    return true;
}

bool CDeviceRegistrator::WriteItem(std::uint8_t code, std::uint8_t element, Value& value, std::uint32_t locale,
                                   HRESULT& result)
{
    // This stays the answer when a controller is written before the counts are known.
    result = S_FALSE;
    // Converts the value in place; false with the conversion's result.
    auto convert = [&](VarType type) {
        // The separate output leaves the caller's value untouched if the conversion fails; on
        // success the caller gets back the converted value that is sent.
        Value out;
        if (HRESULT hr = value.ChangeType(type, locale, out); Failed(hr)) {
            result = hr;
            return false;
        }
        value = out;
        return true;
    };
    auto floatWrite = [&](std::uint16_t start) {
        // The low word goes first, as in GetDouble: 1.0f is 0x3F800000, so start gets 0 and start
        // + 1 gets 0x3F80. One request carries both halves.
        const auto bits = std::bit_cast<std::uint32_t>(value.AsFloat());
        TModbusCommand16WriteRegisters request(start, 2);
        request.SetRegister(0, static_cast<std::uint16_t>(bits));
        request.SetRegister(1, static_cast<std::uint16_t>(bits >> 16));
        return Exchange(address, request);
    };
    auto coilWrite = [&](std::uint16_t coil) {
        TModbusCommand5WriteCoil request(coil);
        request.SetValue(value.AsBool());
        return Exchange(address, request);
    };

    HRESULT r = S_OK;
    switch (code) {
    case RegDOGroup:
    case RegDIGroup:
        if (!convert(VarType::Bool))
            return false;
        // Modbus has no command to write an input, so a write to input 3 goes to coil 1003, not to
        // the address it is read from.
        r = coilWrite(static_cast<std::uint16_t>(code == RegDOGroup ? element : 1000 + element));
        break;
    case RegAIGroup:
    case RegAOGroup:
        if (!convert(VarType::R4))
            return false;
        // Analog inputs are shifted in the same way: input 5 is written at register 1010, output 5
        // at 10.
        r = floatWrite(static_cast<std::uint16_t>((code == RegAIGroup ? 1000 : 0) + 2 * element));
        break;
    case RegCTLGroup: {
        const Snapshot s = TakeSnapshot();
        if (!s.identified || !s.countsRead)
            return false;
        // Undoes the item order of ReadControllers: element 7 is controller 2, sub 1, written to
        // register 612.
        const unsigned k = element / 3, sub = element % 3;
        if (k >= s.counts.CTLCount) {
            result = OPC_E_BADRIGHTS;
            return false;
        }
        const auto base = static_cast<std::uint16_t>(600 + 5 * k);
        if (sub == 1) {
            if (!convert(VarType::UI1))
                return false;
            TModbusCommand16WriteRegisters request(static_cast<std::uint16_t>(base + 2), 1);
            request.SetRegister(0, static_cast<std::uint16_t>(value.AsUnsigned() & 0xFF));
            r = Exchange(address, request);
        } else {
            if (!convert(VarType::R4))
                return false;
            r = floatWrite(static_cast<std::uint16_t>(sub == 0 ? base : base + 3));
        }
        break;
    }
    default: result = OPC_E_BADRIGHTS; return false;
    }
    result = r;
    return r == S_OK;
}

} // namespace opcserver
