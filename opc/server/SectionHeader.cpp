/*
 * Turns the typed blocks at the head of an archive tape into the counts, versions, channel lists
 * and ranges of an ArchiveSection. EnsureHeaderParsed seeks to the header, lets ParseSectionHeader
 * walk the blocks and then has the sample layout computed. Interpret hands a block to the function
 * for its type, which checks count and record size before reading fields through BlockData. Counts
 * from the device block and the version from the configuration block steer how later blocks are
 * read, so Seen tracks what has arrived and a block that comes too early is refused. Mismatches
 * raise ETapeSectionStream with the block type.
 */
#include "opc/server/SectionHeader.h"

#include <cstring>
#include <string>

#include "opc/server/ModbusMessage.h"

namespace opcserver {

namespace {

constexpr std::uint8_t EndBlockType = 48;
constexpr std::array<float, 4> TimeUnits = {1.0f, 1.0f, 60.0f, 3600.0f};
constexpr float RangeHeadroom = 1.15f;

// The data of one record-table block, read in the block's own terms.
class BlockData {
public:
    BlockData(std::uint8_t type, std::uint8_t count, std::uint16_t size, const std::string& bytes)
        : Type(type), Count(count), Size(size), FBytes(bytes) {}

    std::uint8_t U8(std::size_t record, std::size_t at) const { return Byte(record, at); }
    std::uint16_t U16(std::size_t record, std::size_t at) const {
        return static_cast<std::uint16_t>(Byte(record, at) | Byte(record, at + 1) << 8);
    }
    std::uint32_t U32(std::size_t record, std::size_t at) const {
        return std::uint32_t {U16(record, at)} | std::uint32_t {U16(record, at + 2)} << 16;
    }
    float F32(std::size_t record, std::size_t at) const {
        const std::uint32_t bits = U32(record, at);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // Takes the same four bytes as F32 but has pdec_to_float decode them; layout C inputs and the
    // extra analog outputs store their scale this way.
    float Pdec(std::size_t record, std::size_t at) const { return pdec_to_float(U32(record, at)); }

    [[noreturn]] void Malformed() const { throw ETapeSectionStream(Type); }
    // The block's count must be `count`, at most `limit`.
    void ExpectCount(std::uint32_t count, std::uint32_t limit) const {
        if (Count != count || count > limit) Malformed();
    }
    void ExpectSize(std::size_t size) const {
        if (Size != size) Malformed();
    }

    const std::uint8_t Type;
    const std::uint8_t Count;
    const std::uint16_t Size;

private:
    std::uint8_t Byte(std::size_t record, std::size_t at) const {
        // Offset 6 in record 2 of 14-byte records is byte 34. The test of `at` keeps a field from
        // running into the next record; the test of i catches data shorter than count times size.
        const std::size_t i = record * Size + at;
        if (at >= Size || i >= FBytes.size()) Malformed();
        return static_cast<std::uint8_t>(FBytes[i]);
    }
    const std::string& FBytes;
};

// Which of the blocks the others depend on have come by, and the output
// counts the configuration block adds to the device block's.
struct Seen {
    bool device = false, config = false, sensors = false, diModes = false, outputs = false, discrete = false;
    bool extras = false;
    std::uint8_t aoExtra = 0, doExtra = 0;
};

using V = std::uint32_t;
// Parts left out are 0, so Ver(2, 1) is the lower bound of the 2.1 releases in a comparison.
constexpr V Ver(unsigned a, unsigned b, unsigned c = 0, unsigned d = 0) { return RecorderVersion(a, b, c, d); }

void DeviceBlock(ArchiveSection& s, const BlockData& b, V tape) {
    b.ExpectCount(1, 1);
    if (tape < Ver(1, 9)) b.Malformed();
    // The tape version fixes the size (207 bytes for 1.9, 28 from 1.10, 48 from 2.0), and the size
    // then selects the field offsets below.
    const std::size_t size = tape < Ver(1, 10) ? 207 : tape < Ver(2, 0) ? 28 : 48;
    b.ExpectSize(size);
    // The two older layouts leave these alone, so clearing them keeps values of a failed earlier
    // parse out of a retry.
    s.aoBaseCount = s.aoCount = s.aoExtraCount = 0;
    s.aoRangeMax = 0.0f;
    if (size == 207) {
        s.deviceVersion = b.U32(0, 5);
        s.descriptorCount = b.U8(0, 11);
        s.aiCount = b.U8(0, 200);
        s.diCount = b.U8(0, 203);
        s.doCount = b.U8(0, 205);
    } else if (size == 28) {
        s.deviceVersion = b.U32(0, 4);
        s.descriptorCount = b.U8(0, 11);
        s.aiCount = b.U8(0, 20);
        s.diCount = b.U8(0, 23);
        s.doCount = b.U8(0, 25);
    } else {
        s.deviceVersion = b.U32(0, 4);
        s.descriptorCount = b.U8(0, 12);
        s.aiCount = b.U8(0, 40);
        s.aoBaseCount = s.aoCount = b.U8(0, 43);
        s.diCount = b.U8(0, 44);
        s.doCount = b.U8(0, 45);
        s.aoRangeMax = b.F32(0, 28);
    }
}

// Recorders write the configuration block before or after the device
// block; the extra outputs count either way.
void ApplyExtraOutputs(ArchiveSection& s, const Seen& seen) {
    if (!seen.extras) return;
    s.aoExtraCount = seen.aoExtra;
    // With 4 base and 8 extra outputs aoCount becomes 12. It is rebuilt from the base, whereas
    // doCount grows in place and needs the device block's value beneath it.
    s.aoCount = s.aoBaseCount + s.aoExtraCount;
    s.doCount += seen.doExtra;
}

void ConfigBlock(ArchiveSection& s, const BlockData& b, V tape, Seen& seen) {
    b.ExpectCount(1, 1);
    if (tape < Ver(1, 9)) b.Malformed();
    std::size_t size;
    if (tape < Ver(2, 0))
        size = 44;
    else if (tape < Ver(2, 1))
        size = 28;
    else if (tape < Ver(2, 1, 100) || VersionIn(tape, Ver(2, 2, 0), Ver(2, 2, 3, 255)))
        size = 32;
    else
        size = tape < Ver(2, 1, 150) ? 44 : 64;
    b.ExpectSize(size);
    s.configVersion = b.U32(0, 4);
    // Both tests are needed: 2.2.0 to 2.2.3 pass the version test but their 32-byte block ends
    // before offset 34, and the 44-byte block of tapes before 2.0 is ruled out by version.
    if (size != 32 && tape >= Ver(2, 1, 100)) {
        seen.extras = true;
        seen.aoExtra = b.U8(0, 34);
        seen.doExtra = b.U8(0, 35);
    }
}

void DescriptorBlock(ArchiveSection& s, const BlockData& b, V tape) {
    // The block fills at most 16 of the 24 slots. The rest keep their default type 0, which
    // AnalogInputBlock takes as a channel without samples.
    b.ExpectCount(s.descriptorCount, MaxDescriptors);
    if (tape < Ver(1, 8)) b.Malformed();
    if (b.Count > 0) b.ExpectSize(14);
    for (std::size_t i = 0; i < b.Count; ++i) {
        ChannelDescriptor& d = s.descriptors[i];
        d.type = b.U8(i, 0);
        const std::uint8_t nibbles = b.U8(i, 1);
        // Sign-extends the low nibble: 0x2F shifts to 0xF0, which is -16 as a signed byte, and
        // shifting back gives -1. The high nibble stays unsigned, here 2.
        d.nibbleLow = static_cast<std::int32_t>(static_cast<std::int8_t>(nibbles << 4)) >> 4;
        d.nibbleHigh = nibbles >> 4;
        for (std::size_t k = 0; k < 4; ++k) d.param[k] = b.U8(i, 2 + k);
        d.SetRange(b.F32(i, 6), b.F32(i, 10));
        d.loaded = 1;
    }
}

void SensorBlock(ArchiveSection& s, const BlockData& b, V tape) {
    b.ExpectCount(s.aiCount, MaxAnalogInputs);
    const bool wide = tape >= Ver(2, 1, 150);
    if (b.Count > 0) b.ExpectSize(wide ? 6 : 4);
    for (std::size_t i = 0; i < b.Count; ++i) {
        SensorMask& m = s.aiSensorMasks[i];
        m.held[0] = b.U8(i, 0);
        m.held[1] = b.U8(i, 1);
        m.mask = wide ? b.U32(i, 2) : b.U16(i, 2);
    }
    if (s.configVersion < Ver(1, 3)) b.Malformed();
    s.rangeMargin = s.configVersion < Ver(1, 5, 2, 7) ? 0.1f : 0.15f;
    // Channels start afresh with period 0. Bits are listed from low to high, so mask 0xA1 gives
    // descriptors 0, 5 and 7, and a record's selector 1 then means descriptor 5.
    s.aiChannels.assign(s.aiCount, ChannelLayout {});
    for (std::size_t i = 0; i < s.aiCount; ++i)
        for (std::uint8_t bit = 0; bit < 32; ++bit)
            if (s.aiSensorMasks[i].mask >> bit & 1) s.aiChannels[i].selectable.push_back(bit);
}

void ModeBlock(std::uint8_t* modes, std::uint32_t count, std::uint32_t limit, const BlockData& b) {
    b.ExpectCount(count, limit);
    if (b.Count == 0) return;
    b.ExpectSize(1);
    for (std::size_t i = 0; i < b.Count; ++i) modes[i] = b.U8(i, 0);
}

void DiscretePeriodBlock(ArchiveSection& s, const BlockData& b, V tape) {
    b.ExpectCount(1, 1);
    if (tape < Ver(1, 8)) b.Malformed();
    b.ExpectSize(tape < Ver(2, 1) ? 28 : 36);
    // Kept as a code; ComputeSectionLayout turns it into ticks after all blocks are read.
    s.discretePeriodCode = b.U8(0, 0);
    if (s.discretePeriodCode >= PeriodTicks.size()) b.Malformed();
}

// Where the fields of a 248-byte analog input record lie.
enum class Layout { A, B, C };

// The layouts do not follow the version in rising order: 2.1.159 has C, while the later 2.2.0 to
// 2.2.3 have B. Versions below 2.0 would fall through to C, so the caller rejects them first.
Layout AnalogLayout(V config) {
    if (VersionIn(config, Ver(2, 0), Ver(2, 0, 255, 255))) return Layout::A;
    if (VersionIn(config, Ver(2, 1), Ver(2, 1, 158, 255)) || VersionIn(config, Ver(2, 2, 0), Ver(2, 2, 3, 255)))
        return Layout::B;
    return Layout::C;
}

struct AnalogRecord {
    // The selector is a position in the channel's selectable list, not a descriptor number.
    std::uint32_t selector, periodCode;
    bool userScale;
    float lo, hi, factor;
    std::uint32_t timeUnit, t5, t6, t7;
};

AnalogRecord ReadAnalogRecord(const BlockData& b, std::size_t i, Layout layout) {
    AnalogRecord r {};
    switch (layout) {
        case Layout::A:
            r = {b.U8(i, 32), b.U8(i, 34), b.U8(i, 46) != 0, b.F32(i, 184), b.F32(i, 188), 0.0f, 0,
                 b.U8(i, 37), b.U8(i, 38), b.U8(i, 44)};
            break;
        case Layout::B:
            // The top bit of byte 32 is not part of the selector, so 0x85 selects 5. The time unit
            // is the high nibble of byte 47: 0x30 gives 3.
            r = {static_cast<std::uint32_t>(b.U8(i, 32) & 0x7F), b.U8(i, 34), (b.U8(i, 46) & 0x0F) != 0, b.F32(i, 184), b.F32(i, 188),
                 b.F32(i, 48), static_cast<std::uint32_t>(b.U8(i, 47) >> 4), b.U8(i, 37), b.U8(i, 38), b.U8(i, 44)};
            break;
        case Layout::C:
            // The time unit is bits 1 to 3 of byte 31, so 0x06 gives 3. Byte 48 is the table index
            // for both type 5 and type 6.
            r = {b.U8(i, 24), b.U8(i, 25), b.U8(i, 27) != 0, b.Pdec(i, 32), b.Pdec(i, 36), b.Pdec(i, 52),
                 static_cast<std::uint32_t>((b.U8(i, 31) >> 1) & 7), b.U8(i, 48), b.U8(i, 48), b.U8(i, 49)};
            break;
    }
    return r;
}

// The range an analog input's raw codes span, by its sensor and scale.
void AnalogRange(ChannelLayout& ch, const ChannelDescriptor& d, const AnalogRecord& r, Layout layout,
                 const ArchiveSection& s, const BlockData& b) {
    const auto set = [&ch](float lo, float hi) { ch.rangeMin = lo, ch.rangeMax = hi; };
    const auto widened = [&] {
        // A scale of 0 to 100 with margin 0.1 becomes -10 to 110. For a reversed scale, 100 to 0,
        // m is -10 and the second branch gives the same -10 to 110, lower end first.
        const float m = (r.hi - r.lo) * s.rangeMargin;
        if (r.hi > r.lo)
            set(r.lo - m, r.hi + m);
        else
            set(r.hi + m, r.lo - m);
    };
    const auto fixed = [&] { set(d.RangeMin(), d.RangeMax()); };
    const auto table = [&](RangeTable t, std::uint32_t index) {
        float lo, hi;
        // The variant goes by the device's version, not the tape's. An index past the table fails
        // the block, so lo and hi are set before use.
        if (!LookUpRange(t, RangeVariantFor(t, s.deviceVersion), index, lo, hi)) b.Malformed();
        set(lo, hi);
    };
    const std::uint8_t type = d.type;
    if (type >= 1 && type <= 4) {
        r.userScale ? widened() : fixed();
    } else if (type >= 5 && type <= 7) {
        if (r.userScale)
            widened();
        else
            table(type == 5 ? RangeTable::T5 : type == 6 ? RangeTable::T6 : RangeTable::T7,
                  type == 5 ? r.t5 : type == 6 ? r.t6 : r.t7);
    } else if (type >= 8 && type <= 12) {
        widened();
    } else if (type == 13 && layout != Layout::A) {
        r.userScale ? set(d.RangeMin(), r.hi * RangeHeadroom) : fixed();
    } else if (type == 14 && layout != Layout::A) {
        if (r.userScale) {
            // Layout B can hold codes up to 15 and C up to 7, while the table has four entries.
            if (r.timeUnit >= TimeUnits.size()) b.Malformed();
            // With hi 10, factor 2 and unit code 2 the top becomes 10 * 2 * 60 * 1.15 = 1380.
            const float scaled = layout == Layout::B ? r.hi * r.factor : r.factor * r.hi;
            set(d.RangeMin(), scaled * TimeUnits[r.timeUnit] * RangeHeadroom);
        } else {
            set(d.RangeMin(), d.RangeMax() * r.factor);
        }
    } else if (type >= 16 && type <= 18 && layout == Layout::C) {
        if (r.userScale)
            r.lo <= r.hi ? set(r.lo, r.hi) : set(r.hi, r.lo);
        else
            fixed();
    }
    // Other sensors keep the range they had.
}

void AnalogInputBlock(ArchiveSection& s, const BlockData& b) {
    b.ExpectCount(s.aiCount, MaxAnalogInputs);
    if (b.Count == 0) return;
    b.ExpectSize(248);
    if (s.configVersion < Ver(2, 0)) b.Malformed();
    const Layout layout = AnalogLayout(s.configVersion);
    for (std::size_t i = 0; i < b.Count; ++i) {
        const AnalogRecord r = ReadAnalogRecord(b, i, layout);
        ChannelLayout& ch = s.aiChannels[i];
        // The selector's bound must be tested first, as the second test indexes by it. A mask has
        // 32 bits but there are 24 descriptor slots, so a listed number can be too high.
        if (r.selector >= ch.selectable.size() || ch.selectable[r.selector] >= DescriptorSlots) b.Malformed();
        if (r.periodCode >= PeriodTicks.size()) b.Malformed();
        const ChannelDescriptor& d = s.descriptors[ch.selectable[r.selector]];
        if (d.type == 0 || r.periodCode == NotRecordedPeriodCode) {
            // Period 0 takes the channel out of the sample layout, so it adds no bytes to the
            // offsets.
            ch.period = 0;
            ch.rangeMin = ch.rangeMax = 0.0f;
            continue;
        }
        ch.period = PeriodTicks[r.periodCode];
        AnalogRange(ch, d, r, layout, s, b);
    }
}

void AnalogOutputBlock(ArchiveSection& s, const BlockData& b) {
    s.aoChannels.assign(s.aoCount, ChannelLayout {});
    b.ExpectCount(s.aoCount, MaxAnalogOutputs);
    if (b.Count == 0) return;
    const bool wide = s.configVersion >= Ver(2, 1, 110);
    b.ExpectSize(wide ? 248 : 160);
    for (std::size_t i = 0; i < b.Count; ++i) {
        ChannelLayout& ch = s.aoChannels[i];
        const std::uint8_t code = b.U8(i, 26);
        if (code >= PeriodTicks.size()) b.Malformed();
        if (code == NotRecordedPeriodCode) continue;
        ch.period = PeriodTicks[code];
        // Outputs past the base count were added by the configuration block and carry their own
        // range; with 4 base outputs they begin at index 4. The base ones share the device block's
        // maximum.
        if (wide && i >= s.aoBaseCount) {
            ch.rangeMin = b.Pdec(i, 158);
            ch.rangeMax = b.Pdec(i, 162);
        } else {
            ch.rangeMin = 0.0f;
            ch.rangeMax = s.aoRangeMax;
        }
    }
}

void DiscreteBlock(ArchiveSection& s, const BlockData& b, V tape) {
    s.diRecorded.assign(s.diCount, 0);
    s.lastRecordedDi = static_cast<std::int32_t>(s.diCount) - 1;
    b.ExpectCount(s.diCount, MaxDiscreteInputs);
    if (b.Count == 0) return;
    if (tape < Ver(2, 0)) b.Malformed();
    const bool wide = tape >= Ver(2, 1, 51);
    b.ExpectSize(wide ? 172 : 52);
    if (!wide || tape < Ver(2, 1, 124)) {
        s.diRecorded.assign(s.diCount, 1);
        return;
    }
    s.lastRecordedDi = -1;
    for (std::size_t i = 0; i < b.Count; ++i) {
        // The selection names the n-th mode the input's mask allows; mode 0
        // is "not recorded".
        unsigned ordinal = b.U8(i, 24);
        // Modes 0x0B allow 0, 1 and 3, so ordinal 2 picks bit 3 and the input is recorded, while
        // ordinal 0 picks bit 0 and it is not. An ordinal past the set bits matches nothing and
        // leaves the input unrecorded.
        const std::uint8_t modes = s.diModes[i];
        for (unsigned bit = 0; bit < 8; ++bit) {
            if (!(modes >> bit & 1)) continue;
            if (ordinal-- != 0) continue;
            if (bit != 0) {
                s.diRecorded[i] = 1;
                // Inputs are visited in rising order, so the highest recorded one remains;
                // ComputeSectionLayout can end the DI mask there.
                s.lastRecordedDi = static_cast<std::int32_t>(i);
            }
            break;
        }
    }
}

// Must list the same types as the switch in Interpret: one missing here is skipped in the stream,
// one missing there is read and dropped.
bool Interpreted(std::uint8_t type) {
    switch (type) {
        case 16: case 17: case 18: case 19: case 21: case 22: case 32: case 33: case 34: case 35: return true;
        default: return false;
    }
}

void Interpret(ArchiveSection& s, const BlockData& b, V tape, Seen& seen) {
    // Blocks that read what an earlier one set must come after it.
    const auto after = [&b](bool earlier) {
        if (!earlier) b.Malformed();
    };
    switch (b.Type) {
        case 16:
            DeviceBlock(s, b, tape);
            ApplyExtraOutputs(s, seen);
            seen.device = true;
            break;
        case 17:
            ConfigBlock(s, b, tape, seen);
            // If the configuration block came first, its counts wait in seen and the device case
            // adds them; otherwise they are added here.
            if (seen.device) ApplyExtraOutputs(s, seen);
            seen.config = true;
            break;
        case 18: after(seen.device); DescriptorBlock(s, b, tape); break;
        case 19: after(seen.device && seen.config); SensorBlock(s, b, tape); seen.sensors = true; break;
        case 21: after(seen.device); ModeBlock(s.diModes.data(), s.diCount, MaxDiscreteInputs, b); seen.diModes = true; break;
        case 22: after(seen.device); ModeBlock(s.doModes.data(), s.doCount, MaxDiscreteOutputs, b); break;
        case 32: DiscretePeriodBlock(s, b, tape); break;
        case 33: after(seen.sensors || b.Count == 0); AnalogInputBlock(s, b); break;
        case 34: after(seen.device); AnalogOutputBlock(s, b); seen.outputs = true; break;
        case 35: after(seen.device && (seen.diModes || b.Count == 0)); DiscreteBlock(s, b, tape); seen.discrete = true; break;
    }
}

// Blocks whose absence leaves channels without a layout.
void CheckComplete(const ArchiveSection& s, const Seen& seen, V tape) {
    if (!seen.device) throw ETapeSectionStream(16);
    if (s.aiCount > 0 && !seen.sensors) throw ETapeSectionStream(19);
    if (s.aoCount > 0 && !seen.outputs) throw ETapeSectionStream(34);
    if (s.diCount > 0 && tape >= Ver(2, 0) && !seen.discrete) throw ETapeSectionStream(35);
}

}  // namespace

void ParseSectionHeader(ArchiveSection& s, TTapeSectionStream& stream, std::uint32_t tape) {
    Seen seen;
    std::string bytes;
    while (stream.Position() < stream.Size()) {
        const std::uint8_t type = stream.ReadByte();
        if (type == 0) throw ETapeSectionStream(type);
        if (type == EndBlockType) {
            std::uint8_t end[5];
            // Consuming these bytes leaves the stream right behind the header, where
            // EnsureHeaderParsed then sets dataOffset.
            stream.Read(end, sizeof end);
            if (end[0] != 1) throw ETapeSectionStream(type);
            break;
        }
        // Unused blocks must still be skipped whole, or the next type byte would come from inside
        // their data.
        if (type >= 0x80) {
            stream.SkipBlock32(type);
        } else if (!Interpreted(type)) {
            stream.SkipBlock16(type);
        } else {
            std::uint8_t count = 0;
            std::uint16_t size = 0;
            // The buffer is reused from block to block; BlockData only refers to it, and lives no
            // longer than the call.
            stream.ReadBlock16(type, count, size, bytes);
            Interpret(s, BlockData(type, count, size, bytes), tape, seen);
        }
    }
    CheckComplete(s, seen, tape);
}

void EnsureHeaderParsed(ArchiveSection& s) {
    if (s.headerParsed) return;
    if (!s.stream || s.headerOffset >= s.stream->Size()) throw EGenStreamReader(true);
    s.stream->Seek(s.headerOffset, 0);
    ParseSectionHeader(s, *s.stream, s.TapeVersion());
    ComputeSectionLayout(s);
    s.dataOffset = s.stream->Position();
    s.headerParsed = true;
}

}  // namespace opcserver
