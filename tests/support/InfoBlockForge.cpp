#include "support/InfoBlockForge.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace forge {

Rec& Rec::U8(std::size_t at, unsigned v) {
    B.at(at) = static_cast<std::uint8_t>(v);
    return *this;
}
Rec& Rec::U16(std::size_t at, unsigned v) {
    B.at(at) = static_cast<std::uint8_t>(v);
    B.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
    return *this;
}
Rec& Rec::U32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) B.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
    return *this;
}
Rec& Rec::U32BE(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) B.at(at + i) = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    return *this;
}
Rec& Rec::F32(std::size_t at, float v) {
    std::uint32_t w;
    std::memcpy(&w, &v, 4);
    return U32(at, w);
}
Rec& Rec::Resize(std::size_t size) {
    B.resize(size, 0);
    return *this;
}

std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t n) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

Bytes Table(std::uint8_t id, std::size_t count, std::size_t size, const Bytes& items) {
    // Sized once and filled in place: growing a four-byte vector by insert
    // trips GCC 12's array-bounds check at -O3.
    const std::size_t n = items.size();
    Bytes out(4 + n + (n ? 2 : 0));
    out[0] = id;
    out[1] = static_cast<std::uint8_t>(count);
    out[2] = static_cast<std::uint8_t>(size);
    out[3] = static_cast<std::uint8_t>(size >> 8);
    std::copy(items.begin(), items.end(), out.begin() + 4);
    if (n) {
        const std::uint16_t crc = Crc16Modbus(items.data(), n);
        out[4 + n] = static_cast<std::uint8_t>(crc);
        out[5 + n] = static_cast<std::uint8_t>(crc >> 8);
    }
    return out;
}

Bytes Table(std::uint8_t id, const std::vector<Rec>& records) {
    Bytes items;
    const std::size_t size = records.empty() ? 0 : records.front().B.size();
    for (const Rec& r : records) items.insert(items.end(), r.B.begin(), r.B.end());
    return Table(id, records.size(), size, items);
}

void Append(Bytes& out, const Bytes& piece) { out.insert(out.end(), piece.begin(), piece.end()); }
void AppendWord(Bytes& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

Rec LongGeneral(std::size_t size, std::uint32_t measuringFw, unsigned physicalAI, unsigned aiEntries,
                unsigned di, unsigned dos) {
    const bool short188 = size == 188;
    const unsigned n = short188 ? 9 : 10;
    Rec r(size);
    r.U8(0, 0x01).U32(1, 0x11223344).U32(5, measuringFw).U16(9, 100).U8(11, n);
    for (unsigned i = 0; i < n; ++i) {
        const std::size_t d = 12 + 18 * i;
        r.F32(d, 0.0f).F32(d + 4, 20.0f).F32(d + 8, 0.0f).F32(d + 12, 100.0f).U8(d + 16, 0).U8(d + 17, 1);
    }
    if (short188) {
        r.U8(174, 0x03).U16(175, 0x0041).U8(177, 0x03).U8(178, 0x01).U8(179, 0x08);
        r.U8(180, 40).U8(181, aiEntries).U8(182, physicalAI).U8(183, 10).U8(184, di).U8(185, 1);
        r.U8(186, dos).U8(187, 1);
    } else {
        r.U8(192, 0x03).U16(193, 0x0041).U8(195, 0x03).U8(196, 0x01).U8(197, 0x08).U8(198, 0x01);
        r.U8(199, 40).U8(200, aiEntries).U8(201, physicalAI).U8(202, 10).U8(203, di).U8(204, 1);
        r.U8(205, dos).U8(206, 1);
    }
    return r;
}

Rec ShortGeneral(bool v18, std::uint32_t measuringFw, unsigned model, unsigned descriptors,
                 unsigned physicalAI, unsigned aiEntries, unsigned di, unsigned dos) {
    Rec r(28);
    r.U32(0, 0x11223344).U32(4, measuringFw).U8(8, model).U8(9, 0x01).U8(10, 100).U8(11, descriptors);
    r.U8(12, 0x03).U8(13, 0x03).U16(14, 0x0041).U8(16, 0x01).U8(17, 0x08).U8(18, 0x01).U8(19, 40);
    r.U8(20, aiEntries).U8(21, physicalAI).U8(23, di).U8(25, dos);
    if (v18)
        r.U8(22, 12).U8(24, 1).U8(26, 1);
    else
        r.U8(27, 7);
    return r;
}

Rec General2x(std::uint32_t measuringFw, unsigned model, unsigned descriptors, unsigned physicalAI,
              unsigned aiEntries, unsigned ao, unsigned di, unsigned dos, unsigned powerSupplies,
              std::initializer_list<unsigned> slots) {
    Rec r(48);
    r.U32(0, 0x11223344).U32(4, measuringFw).U8(8, model).U8(9, 0x01).U8(10, 100).U8(11, 5);
    r.U8(12, descriptors).U8(13, 0x03).U16(14, 0x0041).U8(16, 0x03).U8(17, 0x01).U16(18, 0x01);
    r.U8(20, 0x08).U8(22, 40).F32(24, 20.0f).F32(28, 23.0f);
    std::size_t at = 32;
    for (unsigned s : slots) r.U8(at++, s);
    r.U8(38, physicalAI).U8(39, di).U8(40, aiEntries).U8(41, 0).U8(42, 2).U8(43, ao).U8(44, di);
    r.U8(45, dos).U8(46, powerSupplies);
    return r;
}

namespace {
Rec DeviceHead(std::size_t size, std::uint32_t fw, std::uint32_t options) {
    Rec r(size);
    r.U32(0, Ver(3, 0, 0)).U32(4, fw).U32(8, options);
    return r;
}
}  // namespace

Rec DeviceA(std::uint32_t fw, std::uint32_t options) {
    Rec r = DeviceHead(34, fw, options);
    r.U8(12, 4).U8(13, 6).U32(14, 1234);
    for (unsigned i = 0; i < 4; ++i) r.U32BE(18 + 4 * i, 0x01020304u + i);
    return r;
}

Rec DeviceB(std::uint32_t fw, std::uint32_t options) {
    Rec r = DeviceHead(40, fw, options);
    r.U32(12, 0xABCD).U8(16, 4).U8(17, 6).U8(18, 2).U8(19, 3).U32(20, 1234);
    for (unsigned i = 0; i < 4; ++i) r.U32(24 + 4 * i, 0x01020304u + i);
    return r;
}

Rec DeviceC(std::uint32_t fw, std::uint32_t options) {
    Rec r = DeviceHead(44, fw, options);
    r.U32(12, 0xABCD).U8(16, 4).U8(17, 6).U8(18, 2).U8(19, 3).U8(20, 5).U32(24, 1234);
    if (fw >= Ver(1, 8, 0)) r.U8(21, 1);
    for (unsigned i = 0; i < 4; ++i) r.U32(28 + 4 * i, 0x01020304u + i);
    return r;
}

Rec DeviceD(std::uint32_t fw, std::uint32_t options, unsigned model) {
    Rec r = DeviceHead(44, fw, options);
    r.U32(12, 0xABCD).U8(16, 4).U8(17, 6).U8(18, 2).U8(19, 3).U8(20, 5).U8(21, 12).U8(22, model);
    r.U8(23, 4).U32(24, 1234);
    for (unsigned i = 0; i < 4; ++i) r.U32(28 + 4 * i, 0x01020304u + i);
    return r;
}

Rec Device2x(std::size_t size, std::uint32_t fw, std::uint32_t options, unsigned model) {
    Rec r = DeviceHead(size, fw, options);
    r.U32(12, 0xABCD).U8(16, 8).U8(17, 6).U8(18, 2).U8(19, 3).U8(20, 5).U8(21, 2).U8(22, 10);
    r.U8(23, 1).U32(24, 1234);
    if (size >= 32) {
        r.U8(28, 8);
        if (fw >= Ver(2, 1, 53) && (options & 0x2000)) r.U8(29, 4).U16(30, 0x0102);
    }
    if (size >= 44) {
        r.U8(32, model).U8(33, 1);
        if (fw >= Ver(2, 1, 110)) r.U8(34, 2).U8(35, 4);
        if (fw >= Ver(2, 1, 127) && (options & 0x80000)) r.U16(36, 512).U16(38, 64).U8(40, 8);
        if (options & 0x4000) r.U8(41, 100);
        r.U16(42, 0x0304);
    }
    if (size >= 64) {
        if (options & 0x2000000) r.U8(44, 6);
        // The scheme size the model's screen has.
        if (model == 51)
            r.U16(46, 600).U16(48, 768);
        else
            r.U16(46, 800).U16(48, 568);
        r.U8(50, 0x0E);
    }
    return r;
}

Rec Descriptor14(unsigned type, unsigned decimals, float top, float rangeMin, float rangeMax) {
    Rec r(14);
    r.U8(0, type).U8(1, decimals << 4).F32(2, top).F32(6, rangeMin).F32(10, rangeMax);
    return r;
}

Rec AIList10(std::initializer_list<unsigned> signals) {
    Rec r(10);
    r.U8(0, static_cast<unsigned>(signals.size()));
    std::size_t at = 1;
    for (unsigned s : signals) r.U8(at++, s);
    return r;
}

Rec AIList12(unsigned kind, unsigned number, std::initializer_list<unsigned> signals) {
    Rec r(12);
    r.U8(0, kind).U8(1, number).U8(2, static_cast<unsigned>(signals.size()));
    std::size_t at = 3;
    for (unsigned s : signals) r.U8(at++, s);
    return r;
}

Rec AIMask(std::size_t size, unsigned kind, unsigned number, std::uint32_t mask) {
    Rec r(size);
    r.U8(0, kind).U8(1, number).U16(2, mask & 0xFFFF);
    if (size == 6) r.U16(4, mask >> 16);
    return r;
}

std::vector<Rec> Repeat(const Rec& record, std::size_t n) { return std::vector<Rec>(n, record); }

namespace {
void List(std::ostringstream& o, const char* name, const rtl::TStringList& list) {
    o << name << ":";
    for (int i = 0; i < list.Count(); ++i) o << " [" << list.Strings(i) << "=" << list.Objects(i) << "]";
    o << "\n";
}
}  // namespace

std::string Describe(const TRegInfo& d) {
    std::ostringstream o;
    o << "measuring " << unsigned(d.MeasuringFlags) << " " << d.MeasuringModelCode << " " << d.MeasuringWord
      << " " << d.MeasuringFirmwareVersion << " step " << d.TimeStepMs << "\n";
    o << "masks " << unsigned(d.WiringMask) << " " << d.ThermocoupleMask << " " << unsigned(d.ColdJunctionMask)
      << " " << unsigned(d.RTDTypeMask) << " " << unsigned(d.RTDNominalMask) << " " << unsigned(d.PyrometerMask)
      << " expr " << unsigned(d.MaxExpressionLength) << "\n";
    o << "counts ai " << d.PhysicalAICount << " di " << unsigned(d.DICount) << " ao " << unsigned(d.AOCount)
      << " do " << unsigned(d.DOCount) << " ps " << d.PowerSupplyCount << " legacy "
      << unsigned(d.LegacyAIRecordSize) << " " << unsigned(d.LegacyDIRecordSize) << " "
      << unsigned(d.LegacyDORecordSize) << "\n";
    o << "general " << unsigned(d.GeneralByte11) << " " << d.GeneralValue24 << " " << d.GeneralValue28 << " "
      << unsigned(d.GeneralByte41) << " " << unsigned(d.GeneralByte42) << " slots";
    for (auto s : d.ModuleSlots) o << " " << unsigned(s);
    o << "\n";
    o << "device " << d.Options << " " << d.HardwareVersion << " " << d.FirmwareVersion << " pages "
      << d.DisplayPageCount << " " << d.TrendsPerPage << " limit " << d.FirmwareLimit << " word "
      << d.DeviceWord << " blocks " << d.SummatorCount << " " << d.CounterCount << " " << d.TotaliserCount
      << " " << d.TimerCount << " " << d.RegulatorCount << " schedule " << d.ScheduleItemCount << " ports "
      << d.SerialPortCount << " filter " << d.MaxFilterSeconds << " brand " << unsigned(d.Brand) << "\n";
    o << "tags " << d.TagCount << " " << d.TagWord << " model " << d.ModelCode << " " << d.ModelVariant
      << " extra " << d.ExtraAOCount << " " << d.ExtraDOCount << " tables " << d.UserTableCount << " "
      << d.UserTablePointTotal << " " << d.UserTablePointsPerTable << " scheme " << d.MaxSchemeElements
      << " " << d.SchemeWord << " " << d.SchemeWidth << "x" << d.SchemeHeight << " if "
      << unsigned(d.InterfaceMask) << " factory " << d.FactoryNumber;
    for (auto w : d.IdWords) o << " " << w;
    o << " empty " << d.Empty << " decimals " << d.MinDecimals << "-" << d.MaxDecimals << "\n";
    for (const auto& s : d.Signals)
        o << "signal " << s.State << " " << unsigned(s.Type) << " " << s.Aux << " " << s.Decimals << " "
          << s.SignalMin << " " << s.SignalMax << " " << s.RangeMin << " " << s.RangeMax << " " << s.Name
          << "\n";
    for (const auto& a : d.AIChannels) {
        o << "ai " << unsigned(a.Kind) << " " << unsigned(a.Number) << " " << unsigned(a.SignalCount) << " "
          << a.SignalMask << " " << a.Name << " :";
        for (unsigned k = 0; k < a.SignalCount && k < a.SignalList.size(); ++k) o << " " << unsigned(a.SignalList[k]);
        o << "\n";
    }
    for (const auto& a : d.AOChannels) o << "ao " << unsigned(a.Kind) << " " << a.Name << "\n";
    for (const auto& x : d.DIChannels) {
        o << "di " << unsigned(x.ModeFlags) << " " << unsigned(x.ModeFlags2) << " " << unsigned(x.RawModeByte)
          << " " << x.Name << " counter " << unsigned(x.CounterKind) << " " << x.CounterNumber;
        List(o, " conditions", x.ConditionNames);
    }
    for (const auto& x : d.DOChannels) o << "do " << unsigned(x.Kind) << " " << x.Name << "\n";
    for (const auto& x : d.PowerSupplyChannels) o << "ps " << x.Name << "\n";
    o << "formats";
    for (const auto& f : d.SignalFormats) o << " " << f;
    o << " nominals";
    for (auto n : d.Nominals) o << " " << n;
    o << " limits";
    for (const auto& [k, v] : d.FilterLimits) o << " " << unsigned(k) << ":" << v;
    o << " periods";
    for (auto p : d.FilterPeriods) o << " " << p;
    o << " colours";
    for (auto c : d.TrendColors) o << " " << c;
    o << " display " << unsigned(d.DisplayPageKindCount) << " " << unsigned(d.TrendColorCount) << " "
      << unsigned(d.TrendNumberCount) << " " << unsigned(d.TrendLayoutCount) << " thermo "
      << d.HasThermoSignals << "\n";
    List(o, "ports", d.SerialPortNames);
    List(o, "interfaces", d.InterfaceNames);
    List(o, "ao control", d.AOControlTypeNames);
    List(o, "do control", d.DOControlTypeNames);
    List(o, "thermocouples", d.ThermocoupleNames);
    List(o, "cold junction", d.ColdJunctionNames);
    List(o, "filters", d.FilterTypeNames);
    List(o, "totalisers", d.TotaliserNames);
    List(o, "timers", d.TimerNames);
    List(o, "regulators", d.RegulatorNames);
    List(o, "colours", d.TrendColorNames);
    return o.str();
}

}  // namespace forge
