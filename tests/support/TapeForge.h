#pragma once
// Hand assembly of recorder tapes for tests, from the file layout alone:
// headers of both magics, the old firmware's event block, the sample-area
// head and sample records filled with codes and bits a test can predict.
// The pieces share no code with the tape reader; only WholeTapeV2 asks the
// reader which channels a configuration records, so its samples line up.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/DateTime.h"
#include "support/InfoBlockForge.h"

class TRegConfig;

namespace forge {

// An 8-byte recorder stamp: date word (weekday, day, month, year - 2000),
// then time word (hundredths, seconds, minutes, hours).
struct Stamp {
    unsigned Day = 1, Month = 1, Year = 2020;
    unsigned Hours = 0, Minutes = 0, Seconds = 0, Hundredths = 0;
    unsigned Weekday = 0;
    Bytes B() const;
};
// The stamp of a date-time, to the hundredth.
Stamp StampOf(rtl::TDateTime t);

// The code of analog channel `ch` on tick `tick`: never a break or an
// overload. Analog outputs use ch = OutputChannelBase + index.
inline constexpr unsigned OutputChannelBase = 100;
inline std::uint16_t PredictedCode(std::uint64_t tick, unsigned ch) {
    return static_cast<std::uint16_t>(1 + (7 * tick + ch) % 65533);
}
// State of discrete bit k on tick `tick`.
inline bool PredictedBit(std::uint64_t tick, unsigned k) { return (tick >> (k % 64)) & 1; }

// "RTF2", then table 1 with the 32-byte header record and its CRC.
Bytes TapeHeaderV2(std::uint32_t version, std::uint8_t vendor, std::uint32_t serial, std::uint32_t tapeId,
                   std::uint32_t sampleCount, const Stamp& start, const Stamp& stop);
// "RLTF" with header size 40.
Bytes TapeHeaderLegacy40(std::uint32_t version, std::uint32_t serial, std::uint32_t tapeId,
                         std::uint32_t sampleCount, const Stamp& start, const Stamp& stop);
// "RLTF" with header size 36: each half of a stamp stored byte-reversed.
Bytes TapeHeaderLegacy36(std::uint32_t serial, std::uint32_t tapeId, std::uint32_t sampleCount,
                         const Stamp& start, const Stamp& stop);
// Event block of `count` 14-byte items and its end word.
Bytes EventBlock(unsigned count, unsigned endWord = 0xFFFF);
// The 6-byte head of the sample area of firmware 1.9 and later.
Bytes SampleHead(std::uint8_t first = 0x30);

// Which channels the sample records carry, and how often.
struct TapeLayout {
    std::vector<std::uint32_t> AIDividers;  // 0: not recorded
    std::vector<std::uint32_t> AODividers;
    std::uint32_t DiscreteDivider = 0;      // 0: no discrete records
    unsigned DIBytes = 0;
    unsigned DOBytes = 0;
    // The range the reader scales each input's codes to (WholeTapeV2 fills it).
    std::vector<std::pair<float, float>> AIRanges = {};
};

// One group of records per tick 0..sampleCount (none for a count of 0):
// analog inputs, analog outputs, discrete-input block, discrete-output
// block, with PredictedCode and PredictedBit (bit k of a block is input or
// output k).
Bytes SampleRecords(const TapeLayout& layout, std::uint32_t sampleCount);

// Samples of a signal the caller makes up: the value of analog input `ch`
// on a tick (coded within its range of the layout, as the recorder codes
// it), and the state of bit k of the discrete-input (`output` false) or
// discrete-output block. Analog outputs keep PredictedCode.
struct SampleSource {
    std::function<double(std::uint64_t tick, unsigned ch)> Analog;
    std::function<bool(std::uint64_t tick, bool output, unsigned bit)> Discrete;
};
Bytes SampleRecords(const TapeLayout& layout, std::uint32_t sampleCount, const SampleSource& source);
// The code the recorder stores for a value within [low, high]: 1 to 65533.
std::uint16_t AnalogCode(double value, float low, float high);

// The device information and channel tables of a configuration of firmware
// 1.9 or later, as the configuration writer lays them out after a file's
// identity table: what a tape carries, without the optional tables that
// follow them in a file.
Bytes ConfigBlocksV2(const TRegConfig& config);
// The same for firmware 1.3 and 1.4: the information and channel blocks
// after the old layout's header and block header.
Bytes ConfigBlocksV13(const TRegConfig& config);

// A whole tape file of firmware 2.1.157 and later: the header, the
// configuration blocks of `config`, the sample head and `sampleCount` ticks
// of SampleRecords, laid out as the tape reader sees that configuration.
Bytes WholeTapeV2(const TRegConfig& config, std::uint32_t version, std::uint8_t vendor, std::uint32_t serial,
                  std::uint32_t tapeId, std::uint32_t sampleCount, const Stamp& start, const Stamp& stop);
// The same with the samples of `source`.
Bytes WholeTapeV2(const TRegConfig& config, std::uint32_t version, std::uint8_t vendor, std::uint32_t serial,
                  std::uint32_t tapeId, std::uint32_t sampleCount, const Stamp& start, const Stamp& stop,
                  const SampleSource& source);

}  // namespace forge
