#include "support/SectionForge.h"

#include <cmath>

namespace forge {

namespace {

constexpr std::uint32_t Ticks[9] = {1, 5, 10, 25, 50, 150, 300, 600, 0};

bool In(std::uint32_t v, std::uint32_t a, std::uint32_t b) { return v >= a && v <= b; }

std::uint32_t Pdec2(float v) { return PackedDecimal(static_cast<std::int32_t>(std::lround(v * 100.0f)), 2); }

std::size_t DeviceSize(std::uint32_t tape) { return tape < Ver(1, 10, 0) ? 207 : tape < Ver(2, 0, 0) ? 28 : 48; }

std::size_t ConfigSize(std::uint32_t tape) {
    if (tape < Ver(2, 0, 0)) return 44;
    if (tape < Ver(2, 1, 0)) return 28;
    if (tape < Ver(2, 1, 100) || In(tape, Ver(2, 2, 0), Ver(2, 2, 3, 255))) return 32;
    return tape < Ver(2, 1, 150) ? 44 : 64;
}

Bytes DeviceBlock(const SectionShape& s) {
    const std::size_t size = DeviceSize(s.TapeVersion);
    Rec r(size);
    const auto ai = static_cast<unsigned>(s.Inputs.size());
    const auto di = static_cast<unsigned>(s.DiscreteInputs.size());
    const auto descriptors = static_cast<unsigned>(s.Descriptors.size());
    if (size == 207)
        r.U32(5, s.DeviceVersion).U8(11, descriptors).U8(200, ai).U8(203, di).U8(205, s.DiscreteOutputs);
    else if (size == 28)
        r.U32(4, s.DeviceVersion).U8(11, descriptors).U8(20, ai).U8(23, di).U8(25, s.DiscreteOutputs);
    else
        r.U32(4, s.DeviceVersion).U8(12, descriptors).U8(40, ai).U8(43, s.BaseOutputs).U8(44, di)
            .U8(45, s.DiscreteOutputs).F32(28, s.OutputRangeMax);
    return Table(16, {r});
}

Bytes ConfigBlock(const SectionShape& s) {
    const std::size_t size = ConfigSize(s.TapeVersion);
    Rec r(size);
    r.U32(4, s.ConfigVersion);
    if (size != 32 && s.TapeVersion >= Ver(2, 1, 100))
        r.U8(34, static_cast<unsigned>(s.Outputs.size()) - s.BaseOutputs).U8(35, s.ExtraDiscreteOutputs);
    return Table(17, {r});
}

Bytes DescriptorBlock(const SectionShape& s) {
    std::vector<Rec> records;
    for (const auto& d : s.Descriptors) {
        Rec r(14);
        r.U8(0, d.Type).U8(1, 0x2F).F32(2, 1.0f).F32(6, d.RangeMin).F32(10, d.RangeMax);
        records.push_back(r);
    }
    return Table(18, records);
}

Bytes MaskBlock(const SectionShape& s) {
    const bool wide = s.TapeVersion >= Ver(2, 1, 150);
    std::vector<Rec> records;
    for (std::size_t i = 0; i < s.Inputs.size(); ++i) {
        Rec r(wide ? 6 : 4);
        r.U8(0, 1).U8(1, static_cast<unsigned>(i));
        if (wide)
            r.U32(2, s.Inputs[i].Mask);
        else
            r.U16(2, s.Inputs[i].Mask);
        records.push_back(r);
    }
    return Table(19, records);
}

Bytes ModeBlock(std::uint8_t type, const std::vector<std::uint8_t>& modes) {
    std::vector<Rec> records;
    for (const auto m : modes) records.push_back(Rec(1).U8(0, m));
    return Table(type, records);
}

// The 248-byte input record in the layout of the configuration version.
Rec InputRecord(const SectionShape& s, const SectionInput& in) {
    Rec r(248);
    const std::uint32_t cv = s.ConfigVersion;
    if (In(cv, Ver(2, 0, 0), Ver(2, 0, 255, 255))) {
        r.U8(32, in.Selector).U8(34, in.PeriodCode).U8(46, in.UserScale ? 3 : 0).F32(184, in.Lo).F32(188, in.Hi)
            .U8(37, in.Index).U8(38, in.Index).U8(44, in.T7Index);
    } else if (In(cv, Ver(2, 1, 0), Ver(2, 1, 158, 255)) || In(cv, Ver(2, 2, 0), Ver(2, 2, 3, 255))) {
        // Bit 7 of the selector and the high half of the flag byte mean other things.
        r.U8(32, 0x80 | in.Selector).U8(34, in.PeriodCode).U8(46, (in.UserScale ? 1 : 0) | 0x50)
            .U8(47, in.TimeUnit << 4 | 0x0A).F32(48, in.Factor).F32(184, in.Lo).F32(188, in.Hi)
            .U8(37, in.Index).U8(38, in.Index).U8(44, in.T7Index);
    } else {
        r.U8(24, in.Selector).U8(25, in.PeriodCode).U8(27, in.UserScale ? 1 : 0).U8(31, in.TimeUnit << 1 | 0x81)
            .U32(32, Pdec2(in.Lo)).U32(36, Pdec2(in.Hi)).U32(52, Pdec2(in.Factor)).U8(48, in.Index).U8(49, in.T7Index);
    }
    return r;
}

Bytes InputBlock(const SectionShape& s) {
    std::vector<Rec> records;
    for (const auto& in : s.Inputs) records.push_back(InputRecord(s, in));
    return Table(33, records);
}

Bytes OutputBlock(const SectionShape& s) {
    const bool wide = s.ConfigVersion >= Ver(2, 1, 110);
    std::vector<Rec> records;
    for (std::size_t i = 0; i < s.Outputs.size(); ++i) {
        Rec r(wide ? 248 : 160);
        r.U8(26, s.Outputs[i].PeriodCode);
        if (wide) r.U32(158, Pdec2(s.Outputs[i].Lo)).U32(162, Pdec2(s.Outputs[i].Hi));
        records.push_back(r);
    }
    return Table(34, records);
}

Bytes DiscreteBlock(const SectionShape& s) {
    const bool wide = s.TapeVersion >= Ver(2, 1, 51);
    std::vector<Rec> records;
    for (const auto& d : s.DiscreteInputs) records.push_back(Rec(wide ? 172 : 52).U8(24, d.Selection));
    return Table(35, records);
}

// Whether the recorder writes input i's discrete bit.
bool DiscreteRecorded(const SectionShape& s, std::size_t i) {
    if (s.TapeVersion < Ver(2, 1, 124)) return true;
    unsigned n = s.DiscreteInputs[i].Selection;
    for (unsigned bit = 0; bit < 8; ++bit)
        if (s.DiscreteInputs[i].Modes >> bit & 1 && n-- == 0) return bit != 0;
    return false;
}

}  // namespace

Bytes SectionHeaderBlocks(const SectionShape& s) {
    Bytes out;
    if (s.ConfigFirst) Append(out, ConfigBlock(s));
    Append(out, DeviceBlock(s));
    if (!s.ConfigFirst) Append(out, ConfigBlock(s));
    if (s.SkippedBlocks) {
        Append(out, Table(0x25, {Rec(7).U8(0, 9)}));
        Append(out, {0x81, 2, 3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0xDE, 0xAD, 0xBE, 0xEF});
    }
    Append(out, DescriptorBlock(s));
    Append(out, MaskBlock(s));
    std::vector<std::uint8_t> modes;
    for (const auto& d : s.DiscreteInputs) modes.push_back(d.Modes);
    Append(out, ModeBlock(21, modes));
    Append(out, ModeBlock(22, std::vector<std::uint8_t>(s.DiscreteOutputs + s.ExtraDiscreteOutputs, 0x03)));
    Append(out, Table(32, {Rec(s.TapeVersion < Ver(2, 1, 0) ? 28 : 36).U8(0, s.DiscretePeriodCode)}));
    if (s.ConfigVersion >= Ver(2, 0, 0)) Append(out, InputBlock(s));
    if (s.TapeVersion >= Ver(2, 0, 0)) {
        Append(out, OutputBlock(s));
        Append(out, DiscreteBlock(s));
    }
    if (s.EndBlock) Append(out, {48, 1, 0, 0, 0, 0});
    return out;
}

TapeLayout SectionSampleLayout(const SectionShape& s) {
    TapeLayout layout;
    const bool records = s.ConfigVersion >= Ver(2, 0, 0);
    for (const auto& in : s.Inputs) {
        unsigned number = 0, seen = 0;
        for (unsigned bit = 0; bit < 32; ++bit)
            if (in.Mask >> bit & 1 && seen++ == in.Selector) number = bit;
        const bool typed = number < s.Descriptors.size() && s.Descriptors[number].Type != 0;
        layout.AIDividers.push_back(records && typed ? Ticks[in.PeriodCode] : 0);
    }
    for (const auto& o : s.Outputs) layout.AODividers.push_back(Ticks[o.PeriodCode]);
    const std::size_t di = s.DiscreteInputs.size();
    const unsigned outputs = s.DiscreteOutputs + s.ExtraDiscreteOutputs;
    if (di + outputs == 0) return layout;
    std::uint32_t period = Ticks[s.DiscretePeriodCode];
    const std::uint32_t cv = s.ConfigVersion;
    if (In(cv, Ver(1, 10, 6), Ver(1, 10, 13, 255)) || In(cv, Ver(2, 1, 101, 18), Ver(2, 1, 121, 255))) period &= 0xFF;
    layout.DiscreteDivider = period;
    unsigned channels = static_cast<unsigned>(di);
    if (cv >= Ver(2, 1, 124)) {
        channels = 0;
        for (std::size_t i = 0; i < di; ++i)
            if (DiscreteRecorded(s, i)) channels = static_cast<unsigned>(i + 1);
    }
    const auto bytes = [cv](unsigned c) { return cv < Ver(1, 9, 0) ? 2 * ((c + 7) / 8) : 2 * ((c + 15) / 16); };
    if (period) {
        layout.DIBytes = bytes(channels);
        layout.DOBytes = bytes(outputs);
    }
    return layout;
}

Bytes SectionTape(const SectionShape& s, std::uint32_t ticks, const Stamp& start, const Stamp& stop) {
    Bytes tape = TapeHeaderV2(s.TapeVersion, 0, 4242, 0x1A00, ticks, start, stop);
    Append(tape, SectionHeaderBlocks(s));
    Append(tape, SampleRecords(SectionSampleLayout(s), ticks));
    return tape;
}

}  // namespace forge
