#include "support/TapeForge.h"

#include <cmath>
#include <stdexcept>

#include "model/Regconfig.h"
#include "platform/Stream.h"
#include "records/Regtape.h"

namespace forge {

namespace {

void Put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Put16(Bytes& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutReversedHalves(Bytes& out, const Bytes& stamp) {
    for (int half = 0; half < 2; ++half)
        for (int i = 3; i >= 0; --i) out.push_back(stamp[4 * half + i]);
}

}  // namespace

Bytes Stamp::B() const {
    return {static_cast<std::uint8_t>(Weekday),
            static_cast<std::uint8_t>(Day),
            static_cast<std::uint8_t>(Month),
            static_cast<std::uint8_t>(Year - 2000),
            static_cast<std::uint8_t>(Hundredths),
            static_cast<std::uint8_t>(Seconds),
            static_cast<std::uint8_t>(Minutes),
            static_cast<std::uint8_t>(Hours)};
}

Stamp StampOf(rtl::TDateTime t) {
    int y, mo, d, h, mi, s, ms;
    rtl::DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    Stamp st;
    st.Year = static_cast<unsigned>(y);
    st.Month = static_cast<unsigned>(mo);
    st.Day = static_cast<unsigned>(d);
    st.Hours = static_cast<unsigned>(h);
    st.Minutes = static_cast<unsigned>(mi);
    st.Seconds = static_cast<unsigned>(s);
    st.Hundredths = static_cast<unsigned>(ms / 10);
    return st;
}

Bytes TapeHeaderV2(std::uint32_t version, std::uint8_t vendor, std::uint32_t serial, std::uint32_t tapeId,
                   std::uint32_t sampleCount, const Stamp& start, const Stamp& stop) {
    Rec r(32);
    r.U32(0, version).U32(4, std::uint32_t(vendor) << 24 | (serial & 0xFFFFFF)).U32(8, tapeId).U32(12, sampleCount);
    const Bytes a = start.B(), b = stop.B();
    for (std::size_t i = 0; i < 8; ++i) {
        r.U8(16 + i, a[i]);
        r.U8(24 + i, b[i]);
    }
    Bytes out{'R', 'T', 'F', '2'};
    Append(out, Table(1, {r}));
    return out;
}

Bytes TapeHeaderLegacy40(std::uint32_t version, std::uint32_t serial, std::uint32_t tapeId,
                         std::uint32_t sampleCount, const Stamp& start, const Stamp& stop) {
    Bytes out{'R', 'L', 'T', 'F'};
    Put32(out, 40);
    Put32(out, version);
    Put32(out, serial);
    Put32(out, tapeId);
    Put32(out, sampleCount);
    Append(out, start.B());
    Append(out, stop.B());
    return out;
}

Bytes TapeHeaderLegacy36(std::uint32_t serial, std::uint32_t tapeId, std::uint32_t sampleCount,
                         const Stamp& start, const Stamp& stop) {
    Bytes out{'R', 'L', 'T', 'F'};
    Put32(out, 36);
    Put32(out, serial);
    Put32(out, tapeId);
    Put32(out, sampleCount);
    PutReversedHalves(out, start.B());
    PutReversedHalves(out, stop.B());
    return out;
}

Bytes EventBlock(unsigned count, unsigned endWord) {
    Bytes out;
    Put16(out, 14);
    Put16(out, count);
    Put32(out, count * 14);
    for (unsigned i = 0; i < count * 14; ++i) out.push_back(static_cast<std::uint8_t>(0xA0 + i % 7));
    Put16(out, endWord);
    return out;
}

Bytes SampleHead(std::uint8_t first) { return {first, 1, 2, 3, 4, 5}; }

Bytes SampleRecords(const TapeLayout& layout, std::uint32_t sampleCount) {
    const SampleSource predicted{nullptr, [](std::uint64_t tick, bool, unsigned k) { return PredictedBit(tick, k); }};
    return SampleRecords(layout, sampleCount, predicted);
}

std::uint16_t AnalogCode(double value, float low, float high) {
    if (!(high > low)) return 1;
    const double at = (value - low) / (double(high) - low) * 65532.0;
    const double clamped = at < 0 ? 0 : at > 65532 ? 65532 : at;
    return static_cast<std::uint16_t>(1 + std::lround(clamped));
}

Bytes SampleRecords(const TapeLayout& layout, std::uint32_t sampleCount, const SampleSource& source) {
    Bytes out;
    if (sampleCount == 0) return out;
    for (std::uint64_t tick = 0; tick <= sampleCount; ++tick) {
        for (std::size_t i = 0; i < layout.AIDividers.size(); ++i) {
            const std::uint32_t d = layout.AIDividers[i];
            if (d == 0 || tick % d != 0) continue;
            const auto ch = static_cast<unsigned>(i);
            if (source.Analog) {
                const auto [low, high] = i < layout.AIRanges.size() ? layout.AIRanges[i] : std::pair{0.0f, 0.0f};
                Put16(out, AnalogCode(source.Analog(tick, ch), low, high));
            } else {
                Put16(out, PredictedCode(tick, ch));
            }
        }
        for (std::size_t i = 0; i < layout.AODividers.size(); ++i) {
            const std::uint32_t d = layout.AODividers[i];
            if (d != 0 && tick % d == 0)
                Put16(out, PredictedCode(tick, OutputChannelBase + static_cast<unsigned>(i)));
        }
        if (layout.DiscreteDivider == 0 || tick % layout.DiscreteDivider != 0) continue;
        for (const bool output : {false, true})
            for (unsigned b = 0, bytes = output ? layout.DOBytes : layout.DIBytes; b < bytes; ++b) {
                std::uint8_t v = 0;
                for (unsigned k = 0; k < 8; ++k)
                    if (source.Discrete(tick, output, 8 * b + k)) v |= static_cast<std::uint8_t>(1u << k);
                out.push_back(v);
            }
    }
    return out;
}

namespace {

// Whether a table of the configuration file belongs to the optional part
// that follows the channel tables, which a tape does not carry: summators,
// counters and schemes always; timers and totalisers below 2.1.132, the
// schedule, tag fields, control panel and the second module table below
// 2.1.157; the 2.2 line keeps all of these optional.
bool IsOptionalTable(std::uint8_t id, std::uint32_t firmware) {
    const bool line22 = (firmware >> 16) == 0x0202;
    const bool fixedFirst = !line22 && firmware >= Ver(2, 1, 132);
    const bool fixedSecond = !line22 && firmware >= Ver(2, 1, 157);
    switch (id) {
    case 39: case 40: case 129: return true;
    case 41: case 44: return !fixedFirst;
    case 42: case 45: case 46: case 80: return !fixedSecond;
    default: return false;
    }
}

}  // namespace

Bytes ConfigBlocksV2(const TRegConfig& config) {
    rtl::TMemoryStream file;
    config.SaveToStream(file);
    // "RCF2", then table 4: head, the 8-byte identity record, its CRC.
    constexpr std::size_t identity = 4 + 4 + 8 + 2;
    const auto* p = static_cast<const std::uint8_t*>(file.Memory());
    const auto size = static_cast<std::size_t>(file.Size());
    if (size < identity || p[4] != 4) throw std::runtime_error("configuration file without its identity table");
    // Tables: id, count, item size (16 bits; 32 from id 128), the items and
    // their check word (16 bits; 32 from id 128) when there are any.
    std::size_t at = identity;
    while (at < size && !IsOptionalTable(p[at], config.Info.FirmwareVersion)) {
        const bool large = p[at] >= 128;
        const std::size_t head = large ? 6 : 4;
        if (size - at < head) throw std::runtime_error("configuration file cut inside a table head");
        std::uint64_t itemSize = p[at + 2] | std::uint32_t(p[at + 3]) << 8;
        if (large) itemSize |= std::uint64_t(p[at + 4]) << 16 | std::uint64_t(p[at + 5]) << 24;
        const std::uint64_t items = itemSize * p[at + 1];
        at += head + (items ? items + (large ? 4 : 2) : 0);
    }
    if (at > size) throw std::runtime_error("configuration file cut inside a table");
    return Bytes(p + identity, p + at);
}

}  // namespace forge

namespace forge {

Bytes ConfigBlocksV13(const TRegConfig& config) {
    rtl::TMemoryStream file;
    config.SaveToStream(file);
    // "RLCF", the 12-byte header (its first word 26), the 10-byte block header.
    constexpr std::size_t head = 4 + 12 + 10;
    const auto* p = static_cast<const std::uint8_t*>(file.Memory());
    const auto size = static_cast<std::size_t>(file.Size());
    if (size < head || p[4] != 26) throw std::runtime_error("not a configuration file of firmware 1.3 or 1.4");
    return Bytes(p + head, p + size);
}

}  // namespace forge

namespace forge {

Bytes WholeTapeV2(const TRegConfig& config, std::uint32_t version, std::uint8_t vendor, std::uint32_t serial,
                  std::uint32_t tapeId, std::uint32_t sampleCount, const Stamp& start, const Stamp& stop) {
    const SampleSource predicted{nullptr, [](std::uint64_t tick, bool, unsigned k) { return PredictedBit(tick, k); }};
    return WholeTapeV2(config, version, vendor, serial, tapeId, sampleCount, start, stop, predicted);
}

Bytes WholeTapeV2(const TRegConfig& config, std::uint32_t version, std::uint8_t vendor, std::uint32_t serial,
                  std::uint32_t tapeId, std::uint32_t sampleCount, const Stamp& start, const Stamp& stop,
                  const SampleSource& source) {
    Bytes file = TapeHeaderV2(version, vendor, serial, tapeId, sampleCount, start, stop);
    Append(file, ConfigBlocksV2(config));
    Append(file, SampleHead());
    TRegViewTape probe;
    rtl::TMemoryStream head;
    head.WriteBuffer(file.data(), static_cast<std::int32_t>(file.size()));
    head.SetPosition(0);
    probe.ReadHeader(head);
    probe.Config.LoadInfoBlock(head, probe.Config.Info.FirmwareVersion);
    probe.Config.LoadChannelBlock(head);
    probe.ReadEventItems(head);
    probe.ReadChannelTable(head);
    TapeLayout layout;
    for (const auto& ch : probe.AIData) {
        layout.AIDividers.push_back(ch.Divider);
        layout.AIRanges.emplace_back(ch.Low, ch.High);
    }
    for (const auto& ch : probe.AOData) layout.AODividers.push_back(ch.Divider);
    layout.DiscreteDivider = probe.DiscreteDivider > 0 ? std::uint32_t(probe.DiscreteDivider) : 0;
    layout.DIBytes = probe.DIBytes;
    layout.DOBytes = probe.DOBytes;
    Append(file, SampleRecords(layout, sampleCount, source));
    return file;
}

}  // namespace forge
