#pragma once
// The section header of a recorder archive tape: the typed blocks behind
// the tape header that describe the configuration the tape was written
// with, what a tape section keeps of them, the layout of the samples tick
// after tick and the scale range of each analog channel.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "opc/server/Divisor.h"
#include "opc/server/ItemSpace.h"
#include "opc/server/RecorderTime.h"
#include "opc/server/TapeStream.h"

namespace opcserver {

inline constexpr std::size_t DescriptorSlots = 24;
inline constexpr std::size_t MaxDescriptors = 16;
inline constexpr std::size_t MaxAnalogInputs = 64;
inline constexpr std::size_t MaxAnalogOutputs = 32;
inline constexpr std::size_t MaxDiscreteInputs = 64;
inline constexpr std::size_t MaxDiscreteOutputs = 32;

// Sample-record ticks by period code; code 8 marks a channel not recorded.
inline constexpr std::array<std::uint32_t, 9> PeriodTicks = {1, 5, 10, 25, 50, 150, 300, 600, 0};
inline constexpr std::uint8_t NotRecordedPeriodCode = 8;

enum class ChannelFamily : int { AI = 0, AO = 1, DI = 2, DO = 3 };

// One signal descriptor of the device information.
class ChannelDescriptor {
public:
    std::uint32_t loaded = 0;
    std::uint8_t type = 0;
    std::int32_t nibbleLow = 0;
    std::uint32_t nibbleHigh = 0;
    std::uint32_t reserved = 0;
    std::array<std::uint8_t, 4> param = {0x00, 0x00, 0x80, 0x3F};  // 1.0f
    // Both raise EGenStreamReader while the descriptor is not loaded.
    float RangeMin() const;
    float RangeMax() const;
    void SetRange(float lo, float hi) noexcept { FRangeMin = lo, FRangeMax = hi; }

private:
    float FRangeMin = 0.0f;
    float FRangeMax = 1.0f;
};

struct SensorMask {
    std::uint8_t held[2] {};
    std::uint32_t mask = 0;
};

struct ChannelLayout {
    std::vector<std::uint8_t> selectable;  // descriptor numbers the channel may use
    std::uint32_t period = 0;              // ticks; 0: not recorded
    float rangeMin = 0.0f;                 // what raw 1 stands for
    float rangeMax = 0.0f;                 // what raw 0xFFFD stands for
};

// The sample offsets of a section worked out once: its channels grouped by
// period. The records repeat every `cycle` ticks (the least common
// multiple of the periods), so the tables of one cycle make an offset one
// division and two lookups whatever the channels and periods; a walk over
// one channel's ticks needs no division at all (TSampleCursor).
struct SampleLayout {
    struct Group {
        std::uint32_t period = 0;
        std::uint32_t bytes = 0;  // of the group's records on one of its ticks
    };
    std::vector<Group> groups;
    // For each place in a tick's order (AI channels, AO channels, the DI
    // mask, the DO mask), the bytes of each group recorded before it.
    std::vector<std::uint32_t> before;

    // A tick of the cycle: the bytes of the cycle's ticks before it, and
    // where the row of its phase (which groups record on it) starts in
    // `ahead`. Both are read together for every sample.
    struct CycleTick {
        std::uint32_t opening = 0;
        std::uint32_t row = 0;
    };
    // No ticks when the cycle is too long to tabulate: the channel sum
    // serves then.
    TDivisor32 cycle;
    std::uint64_t cycleBytes = 0;  // of the records of one whole cycle
    std::vector<CycleTick> ticks;  // by tick of the cycle
    std::size_t phases = 0;
    // By phase, then place: the bytes recorded on the tick ahead of the
    // place, so that the places of one tick lie together.
    std::vector<std::uint32_t> ahead;
    std::array<std::uint32_t, 4> firstPlace {};  // by channel family
    // The two tables above in one, for reads that jump from channel to
    // channel: by family (from cycle times its first place on), tick of the
    // cycle, then the family's place (one for a discrete mask), the bytes
    // from the cycle's start to the sample. Empty when too long.
    std::vector<std::uint32_t> jumps;
    std::size_t places = 0;
    bool ready = false;

    std::size_t PlaceOf(ChannelFamily family, std::uint32_t channel) const noexcept {
        return firstPlace[static_cast<std::size_t>(family) & 3] +
               (family == ChannelFamily::AI || family == ChannelFamily::AO ? std::size_t {channel} : 0);
    }
};

// One archive tape of a recorder.
struct ArchiveSection {
    // Known from the tape directory and the tape header.
    std::uint32_t tapeId = 0;
    std::uint32_t tapeSize = 0;
    bool timesValid = false;
    std::shared_ptr<TTapeSectionStream> stream;
    FileTime startTime = 0;
    FileTime endTime = 0;
    std::int64_t duration = 0;
    std::array<std::uint8_t, 4> magic {};
    TTapeHeader tapeHeader;
    std::uint32_t headerOffset = 0;

    std::uint32_t TapeVersion() const noexcept { return tapeHeader.version; }
    std::uint32_t TickCount() const noexcept { return tapeHeader.sampleCount; }

    // From the section header.
    bool headerParsed = false;
    std::uint32_t dataOffset = 0;
    std::uint32_t deviceVersion = 0;
    std::uint32_t configVersion = 0;
    std::uint32_t descriptorCount = 0, aiCount = 0, aoBaseCount = 0, aoExtraCount = 0, aoCount = 0;
    std::uint32_t diCount = 0, doCount = 0;
    float aoRangeMax = 0.0f;
    std::array<ChannelDescriptor, DescriptorSlots> descriptors {};
    std::array<SensorMask, MaxAnalogInputs> aiSensorMasks {};
    std::array<std::uint8_t, MaxDiscreteInputs> diModes {};
    std::array<std::uint8_t, MaxDiscreteOutputs> doModes {};
    std::uint32_t discretePeriodCode = 0;
    std::uint32_t discretePeriod = 0;
    std::uint32_t diMaskChannels = 0, doMaskChannels = 0, diMaskBytes = 0, doMaskBytes = 0;
    std::int32_t lastRecordedDi = -1;
    double msPerTick = 0;
    float rangeMargin = 0.0f;
    std::vector<ChannelLayout> aiChannels;
    std::vector<ChannelLayout> aoChannels;
    std::vector<std::uint8_t> diRecorded;
    SampleLayout sampleLayout;  // made by ComputeSectionLayout
};

// Parses the section header once; a failure leaves it unparsed, so the
// next call starts again. Raises EGenStreamReader or ETapeSectionStream.
void EnsureHeaderParsed(ArchiveSection& section);
// Reads the typed blocks from the stream's position up to the end block
// or the end of the stream.
void ParseSectionHeader(ArchiveSection& section, TTapeSectionStream& stream, std::uint32_t tapeVersion);
// The tick length and the layout of the discrete masks.
void ComputeSectionLayout(ArchiveSection& section);

bool IsChannelRecorded(const ArchiveSection& s, ChannelFamily family, std::uint32_t channel) noexcept;
std::uint32_t ChannelPeriod(const ArchiveSection& s, ChannelFamily family, std::uint32_t channel) noexcept;
// The last tick at or before `tick` on which the channel records.
std::uint64_t AlignToPeriod(const ArchiveSection& s, ChannelFamily family, std::uint32_t channel,
                            std::uint64_t tick) noexcept;
// The same worked out channel by channel, for a section without tables.
std::uint64_t SampleOffsetByChannels(const ArchiveSection& s, ChannelFamily family, std::uint32_t channel,
                                     std::uint64_t tick) noexcept;
// Bytes from dataOffset to the channel's sample (or mask) of tick K, for a
// tick on which the channel records. Inline: every sample read asks.
inline std::uint64_t SampleOffset(const ArchiveSection& s, ChannelFamily family, std::uint32_t channel,
                                  std::uint64_t tick) noexcept {
    const SampleLayout& l = s.sampleLayout;
    const std::size_t place = l.PlaceOf(family, channel);
    if (l.phases == 0 || tick > UINT32_MAX || place >= l.places)
        return SampleOffsetByChannels(s, family, channel, tick);
    const auto k = static_cast<std::uint32_t>(tick);
    const std::uint32_t cycles = l.cycle.Quotient(k);
    const SampleLayout::CycleTick& t = l.ticks[k - cycles * l.cycle.Divisor()];
    return cycles * l.cycleBytes + t.opening + l.ahead[t.row + place];
}

// The scale ranges the devices assume for thermocouple and resistance
// sensors, by the range index of a channel record: the variant tables of
// the firmware generations.
enum class RangeTable { T5, T6, T7 };
enum class RangeVariant { N, W, X };
RangeVariant RangeVariantFor(RangeTable table, std::uint32_t deviceVersion) noexcept;
// False for an index beyond the table.
bool LookUpRange(RangeTable table, RangeVariant variant, std::uint32_t index, float& lo, float& hi) noexcept;

}  // namespace opcserver
