#pragma once
// Hand assembly of recorder archive tapes as the recorder writes them:
// "RTF2" and the header block, then a section header of typed blocks
// (device, configuration, descriptors, sensor masks, discrete modes and
// period, analog input and output records, discrete recording, blocks a
// reader skips), the end block and the samples tick after tick. Built from
// the byte layouts alone, apart from the server's section reader.

#include <cstdint>
#include <vector>

#include "support/TapeForge.h"

namespace forge {

struct SectionDescriptor {
    unsigned Type = 1;
    float RangeMin = 0.0f;
    float RangeMax = 100.0f;
};

struct SectionInput {
    std::uint32_t Mask = 1;     // descriptors the input may use
    unsigned Selector = 0;      // position in the mask's set bits
    unsigned PeriodCode = 0;    // 0..7, 8 not recorded
    bool UserScale = false;
    float Lo = 0.0f, Hi = 100.0f, Factor = 1.0f;
    unsigned TimeUnit = 0;      // 0..3
    unsigned Index = 0;         // range table index (T5 and T6)
    unsigned T7Index = 0;
};

struct SectionOutput {
    unsigned PeriodCode = 0;
    float Lo = 0.0f, Hi = 0.0f;  // for the extra outputs of the 248-byte form
};

struct SectionDiscrete {
    std::uint8_t Modes = 0b110;  // mode mask: bit 0 "not recorded"
    unsigned Selection = 0;      // ordinal among the set mode bits
};

struct SectionShape {
    std::uint32_t TapeVersion = Ver(2, 1, 159);
    std::uint32_t DeviceVersion = Ver(2, 1, 159);
    std::uint32_t ConfigVersion = Ver(2, 1, 159);
    std::vector<SectionDescriptor> Descriptors {SectionDescriptor {}};
    std::vector<SectionInput> Inputs;
    unsigned BaseOutputs = 0;  // outputs beyond them come from the configuration block
    std::vector<SectionOutput> Outputs;
    float OutputRangeMax = 20.0f;
    std::vector<SectionDiscrete> DiscreteInputs;
    unsigned DiscreteOutputs = 0;
    unsigned ExtraDiscreteOutputs = 0;  // counted by the longer configuration block
    unsigned DiscretePeriodCode = 1;
    bool SkippedBlocks = true;  // a foreign 16-bit and a 32-bit block among them
    bool EndBlock = true;
    bool ConfigFirst = false;  // the configuration block ahead of the device block
};

// A pdec word of m with d decimals.
constexpr std::uint32_t PackedDecimal(std::int32_t m, unsigned d) {
    return (d & 7) << 28 | (static_cast<std::uint32_t>(m) & 0x0FFFFFFF);
}

// The typed blocks of the section header, the end block last.
Bytes SectionHeaderBlocks(const SectionShape& shape);
// What the recorder records of that configuration, tick after tick.
TapeLayout SectionSampleLayout(const SectionShape& shape);
// The whole tape: header block, section header, `ticks` + 1 ticks of
// SampleRecords.
Bytes SectionTape(const SectionShape& shape, std::uint32_t ticks, const Stamp& start, const Stamp& stop);

}  // namespace forge
