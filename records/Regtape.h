#pragma once
// One recorder tape: the header with its identity and time span, the device
// information and configuration it was recorded under, the channel table
// that follows from them and the samples, decoded either scaled into the
// view itself or raw per channel into a TRegTapeData.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Legacytapeheader.h"
#include "base/rdt.h"
#include "model/Regconfig.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/StringTable.h"

namespace rtl {
class TStream;
}

inline const rtl::StringTable RegTapeTexts{{
    {1525, "Формат файла не поддерживается (возможно файл поврежден)"},
    {1526, "Файл поврежден"},
}};

class ERTapeException : public rtl::Exception {
public:
    explicit ERTapeException(int messageNumber) : rtl::Exception(rtl::ResString{messageNumber}) {}
};

inline constexpr int TapeErrUnsupported = 1525;
inline constexpr int TapeErrDamaged = 1526;

// The text of a head the reader refused, for a line that shows it: a failed
// block check carries no text of its own, and means a damaged file.
std::string TapeHeadFailureText(const rtl::Exception& e);

inline constexpr std::uint32_t TapeMagicLegacy = LegacyTapeMagic;
inline constexpr std::uint32_t TapeMagicV2 = 0x32465452;      // "RTF2"

// The raw samples of one tape per channel, as the archive stores them: one
// array of 16-bit codes per analog input and output, one bit array in
// 32-bit words per discrete input and output (record i in bit i mod 32 of
// word i / 32). An empty array is a channel the tape does not record.
class TRegTapeData {
public:
    // Write cursor over one bit array.
    struct TDnSampleIterator {
        std::uint32_t* Word = nullptr;
        unsigned Bit = 0;

        void Put(bool on) noexcept {
            if (on) *Word |= 1u << Bit;
            if (++Bit == 32) {
                Bit = 0;
                ++Word;
            }
        }
    };

    std::vector<std::vector<std::uint16_t>> AICodes;
    std::vector<std::vector<std::uint16_t>> AOCodes;
    std::vector<std::vector<std::uint32_t>> DIBits;
    std::vector<std::vector<std::uint32_t>> DOBits;
};

class TRegViewTape {
public:
    // One analog channel of the tape.
    struct TANChannelData {
        std::uint32_t Divider = 0;  // 0: not recorded
        std::uint8_t SignalType = 0;
        float Low = 0.0f;
        float High = 0.0f;
        std::vector<float> Values;  // LoadFromStream only
    };

    std::uint8_t Vendor = 0;
    std::uint32_t SerialNumber = 0;
    std::uint32_t TapeId = 0;
    // Number of the last tick: N > 0 means ticks 0..N; 0 means no samples.
    std::uint32_t SampleCount = 0;
    rdt_stamp Start{};
    rdt_stamp Stop{};
    double Period = 0.0;  // ms per tick
    bool Loaded = false;
    rtl::TDateTime StartTime = 0.0;
    rtl::TDateTime StopTime = 0.0;
    rtl::TDateTime StartTimeDst = 0.0;
    rtl::TDateTime StopTimeDst = 0.0;
    TRegConfig Config;
    std::uint32_t DIBitCount = 0;
    std::uint32_t DOBitCount = 0;
    std::vector<TANChannelData> AIData;
    std::vector<TANChannelData> AOData;
    std::int32_t DiscreteDivider = 0;
    std::uint32_t DIBytes = 0;
    std::uint32_t DOBytes = 0;
    std::vector<std::uint32_t> DIDividers;
    std::vector<std::uint64_t> DISamples;
    std::vector<std::uint64_t> DOSamples;

    TRegViewTape() = default;

    // Forgets the decoded samples; header, configuration and channel table stay.
    void Clear();

    // Every reader starts at its part of the stream and leaves the stream
    // behind it; a stream that ends early raises its read error.
    void ReadHeader(rtl::TStream& stream);
    void ReadLegacyHeader(rtl::TStream& stream);
    void ReadHeaderV2(rtl::TStream& stream);
    // The header, the device information, the configuration and the check
    // of the sample period against the device's base period.
    void LoadHeader(rtl::TStream& stream);
    void ReadEventItems(rtl::TStream& stream);
    void ReadChannelTable(rtl::TStream& stream);
    // The sample records into `data`, after ReadChannelTable.
    void ReadSamples(rtl::TStream& stream, TRegTapeData& data) const;
    // The whole tape, samples scaled into AIData / AOData and the raw
    // discrete blocks into DISamples / DOSamples.
    void LoadFromStream(rtl::TStream& stream);

    // After LoadFromStream; a channel holds its last sample until its next
    // one. No bounds are tested.
    rtl::TDateTime SampleTime(std::uint32_t tick) const;
    float AIValue(std::size_t channel, std::uint32_t tick) const;
    float AOValue(std::size_t channel, std::uint32_t tick) const;
    int DIState(unsigned bit, std::uint32_t tick) const;
    int DOState(unsigned bit, std::uint32_t tick) const;

private:
    void ConvertTimes();
    // Ticks 0..n-1 whose records fit in `bytesLeft`; at most SampleCount + 1.
    std::uint64_t TicksThatFit(std::uint64_t bytesLeft) const;
};

float ScaleAnalogCode(std::uint16_t code, float low, float high);
std::uint32_t Gcd(std::uint32_t a, std::uint32_t b);
