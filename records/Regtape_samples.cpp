// The channel table of a tape and the two decoders of its sample area.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/Regexceptions.h"
#include "base/Registratortime.h"
#include "model/Registratorinfo.h"
#include "platform/Stream.h"
#include "records/Regtape.h"

namespace {

constexpr std::uint32_t V13 = RegVersion(1, 3, 0, 0);
constexpr std::uint32_t V19 = RegVersion(1, 9, 0, 0);
constexpr std::uint32_t V20 = RegVersion(2, 0, 0, 0);
constexpr std::uint32_t V21124 = RegVersion(2, 1, 124, 0);
constexpr std::uint8_t SampleAreaMark = 0x30;
constexpr std::size_t SampleAreaHeadSize = 6;
// An archive period of this value leaves the channel's divider at 0, which the decoders take as no
// samples in the stream.
constexpr std::uint8_t RateNotRecorded = 8;
// Block packs a discrete block into one 64-bit value, so eight bytes is the most it can hold.
constexpr std::size_t MaxDiscreteBlock = 8;

// ---- What the channel table reads of the configuration ----


// Lengths of the device's sensor range tables, by sensor kind.
constexpr std::size_t ThermocoupleTypes = 13;
constexpr std::size_t RTDTypes = 5;
constexpr std::size_t PyrometerTypes = 4;

struct TRange {
    float Low = 0.0f;
    float High = 0.0f;
};

TRange Range(std::pair<float, float> range) { return {range.first, range.second}; }

// A missing table or a type beyond its end gives the range 0..0 instead of a read outside the
// table.
TRange SensorRange(const float* low, const float* high, std::size_t length, std::size_t type) {
    if (!low || !high || type >= length) return {};
    return {low[type], high[type]};
}

// The range in which the channel's values are shown, by its signal type
// and function.
TRange AIDisplayRange(const TRegConfig& config, std::size_t i) {
    const TRegInfo& info = config.Info;
    const TRegAIConfig& ai = config.AI[i];
    const std::uint8_t type = ai.GetSignalType();
    if (type == 0) return {};
    const auto& channel = info.AIChannels[i];
    const auto& s = info.Signals[channel.SignalList[ai.Signal]];
    const long double weight = ai.PulseWeight.AsDouble();
    // With a function set, the upper limit comes from the channel's configured scale and no longer
    // from the signal's own range.
    if (ai.Function != 0) {
        switch (type) {
        case 13:
            // The upper end gets 15 % headroom: a ScaleHigh of 100 gives 115.
            return {s.GetRangeMin(), static_cast<float>(ai.ScaleHigh.AsDouble() * 1.15L)};
        case 14: {
            // TimeUnit selects the factor, and values above 3 count as 1. A ScaleHigh of 10, a
            // weight of 2 and TimeUnit 2 give 10 * 2 * 60 * 1.15 = 1380.
            static constexpr long double perUnit[4] = {1, 1, 60, 3600};
            const long double k = ai.TimeUnit < 4 ? perUnit[ai.TimeUnit] : 1;
            return {s.GetRangeMin(), static_cast<float>(ai.ScaleHigh.AsDouble() * weight * k * 1.15L)};
        }
        case 16:
        case 17:
        case 18:
            return Range(config.GetAIScaleRange(std::uint32_t(i)));
        default:
            return Range(config.GetAIScaleRangeWithMargin(std::uint32_t(i)));
        }
    }
    switch (type) {
    case 1: case 2: case 3: case 4: case 13: case 16: case 17: case 18:
        return {s.GetRangeMin(), s.GetRangeMax()};
    case 5:
        return SensorRange(info.PyrometerDisplayLow, info.PyrometerDisplayHigh, PyrometerTypes, ai.PyrometerType);
    case 6:
        return SensorRange(info.TCDisplayLow, info.TCDisplayHigh, ThermocoupleTypes, ai.TCType);
    case 7:
        return SensorRange(info.RTDDisplayLow, info.RTDDisplayHigh, RTDTypes, ai.RTDType);
    case 8: case 9: case 10: case 11: case 12: case 15:
        return Range(config.GetAIScaleRangeWithMargin(std::uint32_t(i)));
    case 14:
        // Without a function only the pulse weight scales the signal's upper limit; TimeUnit and
        // the 15 % headroom play no part.
        return {s.GetRangeMin(), static_cast<float>(weight * s.GetRangeMax())};
    default:
        return {};
    }
}

// The output's limits: its own scale, which a current output's record
// also carries as the device's range.
TRange AORange(const TRegAOConfig& ao) {
    return {static_cast<float>(ao.ScaleLow.AsDouble()), static_cast<float>(ao.ScaleHigh.AsDouble())};
}

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// The first byte is the lowest, so bit k of the result is bit k mod 8 of byte k / 8: bytes 01 80
// (hex) give 0x8001, with bits 0 and 15 set. n must not exceed 8, or the shift would leave the 64
// bits.
std::uint64_t Block(const std::uint8_t* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < n; ++k) v |= static_cast<std::uint64_t>(p[k]) << (8 * k);
    return v;
}

// Hands out whole records from the stream through a buffer, reading no
// byte beyond `total`.
class TRecordReader {
public:
    // The buffer is never smaller than the largest record, so a request of up to that size fits
    // once the unread rest has moved to the front.
    TRecordReader(rtl::TStream& stream, std::uint64_t total, std::size_t largestRecord)
        : FStream(stream), FLeft(total), FBuffer(std::max<std::size_t>(largestRecord, 1u << 16)) {}

    // The returned pointer is good only until the next call, which may move or refill the buffer.
    // The sizes requested must not add up to more than `total`, since nothing here tests for that.
    const std::uint8_t* Take(std::size_t n) {
        if (FEnd - FPos < n) {
            std::memmove(FBuffer.data(), FBuffer.data() + FPos, FEnd - FPos);
            FEnd -= FPos;
            FPos = 0;
            const std::size_t room = FBuffer.size() - FEnd;
            // Capping the read at FLeft leaves the stream directly behind the sample area once
            // everything is taken, even though the buffer reads ahead.
            const auto more = static_cast<std::size_t>(std::min<std::uint64_t>(room, FLeft));
            FStream.ReadBuffer(FBuffer.data() + FEnd, static_cast<std::int64_t>(more));
            FEnd += more;
            FLeft -= more;
        }
        const std::uint8_t* p = FBuffer.data() + FPos;
        FPos += n;
        return p;
    }

private:
    rtl::TStream& FStream;
    std::uint64_t FLeft;
    std::vector<std::uint8_t> FBuffer;
    std::size_t FPos = 0;
    std::size_t FEnd = 0;
};

// A position past the end counts as nothing left, instead of wrapping to a huge unsigned number.
std::uint64_t BytesLeft(rtl::TStream& stream) {
    const std::int64_t left = stream.Size() - stream.Position();
    return left > 0 ? static_cast<std::uint64_t>(left) : 0;
}

// The read that runs into the end of the stream, so the caller gets the
// stream's own error.
[[noreturn]] void FailShortArea(rtl::TStream& stream, std::size_t need) {
    // `need` has to exceed what the stream still holds for the read to raise. The throw after it
    // keeps the function from returning if the read succeeds after all.
    std::vector<std::uint8_t> scratch(need);
    stream.ReadBuffer(scratch.data(), static_cast<std::int64_t>(need));
    throw rtl::EReadError("Stream read error");
}

}  // namespace

// Codes 1 to 65533 spread evenly from low to high; for 0..100, code 1 gives 0, 32767 gives 50 and
// 65533 gives 100. The codes outside that span become marks: one unit below the range, one unit
// above it, or NaN, which callers must expect among the values.
float ScaleAnalogCode(std::uint16_t code, float low, float high) {
    switch (code) {
    case 0xFFFF:
        return std::numeric_limits<float>::quiet_NaN();
    case 0xFFFE:
        return high + 1;
    case 0:
        return low - 1;
    default:
        return static_cast<float>(low + static_cast<long double>(high - low) * (code - 1) * (1.0L / 65532));
    }
}

// Gcd(0, d) is d, which lets ReadSamples start its step at 0 and fold in one divider after
// another: 4 and then 6 give 4 and then 2.
std::uint32_t Gcd(std::uint32_t a, std::uint32_t b) {
    while (b != 0) {
        const std::uint32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// Derives the layout of the sample area from Config, so LoadHeader must have run. The stream is
// touched only from version 1.9 on, to read the short head in front of the samples; ReadSamples
// and TicksThatFit then depend on the dividers and block sizes set here.
void TRegViewTape::ReadChannelTable(rtl::TStream& stream) {
    const TRegInfo& info = Config.Info;
    const std::uint32_t v = info.FirmwareVersion;
    if (v < V13) throw EMervaneUnsupportedOldVer(v);
    if (v >= V19) {
        const bool supported = v <= MaxVersion1x || (v >= V20 && v <= MaxVersion2x) || IsFirmwareLine22(v);
        if (!supported) throw EMervaneUnsupportedNewVer(v);
        std::uint8_t head[SampleAreaHeadSize];
        stream.ReadBuffer(head, sizeof head);
        // Only the first byte is tested; the other five are read to move the stream to the first
        // sample.
        if (head[0] != SampleAreaMark) throw ERTapeException(TapeErrDamaged);
    }

    // Assigning fresh entries drops what an earlier call left. A channel without a configuration
    // entry keeps divider 0 and so counts as not recorded.
    AIData.assign(info.AIChannels.size(), TANChannelData{});
    for (std::size_t i = 0; i < AIData.size() && i < Config.AI.size(); ++i) {
        TANChannelData& ch = AIData[i];
        const TRegAIConfig& ai = Config.AI[i];
        ch.SignalType = ai.GetSignalType();
        // The signal type is already stored at this point, so a channel that is used but not
        // archived still shows its type.
        if (ch.SignalType == 0 || ai.ArchivePeriod == RateNotRecorded) continue;
        ch.Divider = info.GetAIArchiveDivider(ai.ArchivePeriod);
        const TRange r = AIDisplayRange(Config, i);
        ch.Low = r.Low;
        ch.High = r.High;
    }

    // Extra outputs follow the regular ones in the same list. Outputs are judged by their archive
    // period alone, and their SignalType stays 0.
    AOData.assign(std::size_t(info.AOCount) + info.ExtraAOCount, TANChannelData{});
    for (std::size_t i = 0; i < AOData.size() && i < Config.AO.size(); ++i) {
        const TRegAOConfig& ao = Config.AO[i];
        if (ao.ArchivePeriod == RateNotRecorded) continue;
        TANChannelData& ch = AOData[i];
        ch.Divider = info.GetAIArchiveDivider(ao.ArchivePeriod);
        const TRange r = AORange(ao);
        ch.Low = r.Low;
        ch.High = r.High;
    }

    // In the versions masked below, a divider of 300 becomes 44, and 256 becomes 0, which switches
    // the discrete records off.
    std::uint32_t divider = info.GetDIArchiveDivider(Config.DIOLogSpeed);
    // These firmware lines keep the discrete divider in one byte.
    if ((v >= RegVersion(1, 10, 6, 0) && v < RegVersion(1, 10, 14, 0)) ||
        (v >= RegVersion(2, 1, 101, 18) && v < RegVersion(2, 1, 122, 0)))
        divider &= 0xFF;
    // A divider of 0x80000000 or more turns negative here and counts as not recorded, like 0.
    DiscreteDivider = static_cast<std::int32_t>(divider);
    const std::uint32_t recorded = DiscreteDivider > 0 ? divider : 0;

    const std::size_t diCount = info.DIChannels.size();
    // These versions have a bit for every discrete input, and all inputs share the same divider.
    if (v < V21124 || IsFirmwareLine22(v)) {
        DIBitCount = static_cast<std::uint32_t>(diCount);
        DIDividers.assign(diCount, recorded);
    } else {
        DIDividers.assign(diCount, 0);
        for (std::size_t i = 0; i < diCount && i < Config.DI.size(); ++i)
            if (Config.DI[i].GetSignalType() != 0) DIDividers[i] = recorded;
        // The block reaches up to the last active input. Unused inputs below it still occupy their
        // bit, and their divider of 0 tells ReadSamples to skip it.
        DIBitCount = static_cast<std::uint32_t>(Config.GetLastActiveDI() + 1);
    }
    DOBitCount = static_cast<std::uint32_t>(std::size_t(info.DOCount) + info.ExtraDOCount);

    if (DiscreteDivider <= 0) {
        DIBytes = DOBytes = 0;
        return;
    }
    // Before 1.9 the bits are rounded up to whole bytes and the size is doubled; later they are
    // rounded up to 16-bit words. Twenty bits take 3 * 2 = 6 bytes in the old form and 2 * 2 = 4
    // in the new. The 64-bit sum keeps a huge count from wrapping to a small size.
    const auto blockBytes = [v](std::uint32_t bits) -> std::uint64_t {
        return v < V19 ? (std::uint64_t(bits) + 7) / 8 * 2 : (std::uint64_t(bits) + 15) / 16 * 2;
    };
    const std::uint64_t di = blockBytes(DIBitCount);
    // The limit allows up to 32 inputs before version 1.9 and up to 64 from then on; it is tested
    // before the size is narrowed to 32 bits.
    if (di > MaxDiscreteBlock) throw ERTapeException(TapeErrDamaged);
    const std::uint64_t dout = blockBytes(DOBitCount);
    if (dout > MaxDiscreteBlock) throw ERTapeException(TapeErrDamaged);
    DIBytes = static_cast<std::uint32_t>(di);
    DOBytes = static_cast<std::uint32_t>(dout);
}

// Finds by bisection how much of a possibly cut off sample area can be decoded, without walking
// the ticks. Both decoders size their arrays by the result, and a result below SampleCount + 1
// tells them that the area is short.
std::uint64_t TRegViewTape::TicksThatFit(std::uint64_t bytesLeft) const {
    // Bytes of the records of ticks 0..last; it grows with last.
    const auto bytesUpTo = [this](std::uint64_t last) {
        // A divider d samples ticks 0, d, 2d and so on, so up to tick 9 a divider of 4 gives 9 / 4
        // + 1 = 3 samples, or 6 bytes.
        std::uint64_t n = 0;
        for (const auto* list : {&AIData, &AOData})
            for (const TANChannelData& ch : *list)
                if (ch.Divider > 0) n += (last / ch.Divider + 1) * 2;
        if (DiscreteDivider > 0) n += (last / std::uint32_t(DiscreteDivider) + 1) * (DIBytes + DOBytes);
        return n;
    };
    // This also covers a tape that records nothing: it needs 0 bytes, so all its ticks fit.
    if (bytesUpTo(SampleCount) <= bytesLeft) return std::uint64_t(SampleCount) + 1;
    if (bytesUpTo(0) > bytesLeft) return 0;
    std::uint64_t lo = 0, hi = SampleCount;  // bytesUpTo(lo) fits, bytesUpTo(hi) does not
    while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        (bytesUpTo(mid) <= bytesLeft ? lo : hi) = mid;
    }
    // lo is the last tick that fits, so the count is one more. That count is also the number of
    // the first tick whose record is cut off.
    return lo + 1;
}

// Decodes the sample area into raw arrays: it sizes them from the ticks that fit, sets a write
// cursor on each recorded channel and then walks the ticks in common steps. Within a tick the
// stream holds analog inputs, analog outputs, the discrete input block and the discrete output
// block, and the reads must keep that order.
void TRegViewTape::ReadSamples(rtl::TStream& stream, TRegTapeData& data) const {
    // A damaged count cannot make the arrays larger than the stream could fill.
    const std::uint64_t ticks = SampleCount == 0 ? 0 : TicksThatFit(BytesLeft(stream));
    const bool complete = ticks == std::uint64_t(SampleCount) + 1;
    // Ten ticks with divider 4 give 9 / 4 + 1 = 3 samples, at ticks 0, 4 and 8. Without the test
    // for 0, ticks - 1 would wrap to a huge number.
    const auto samplesOf = [ticks](std::uint32_t d) -> std::size_t {
        return ticks == 0 ? 0 : static_cast<std::size_t>((ticks - 1) / d + 1);
    };

    // Each cursor's next sampled tick: the ticks run in steps of the
    // dividers' common divisor, so they meet every multiple of a divider,
    // which a count up finds without a division a tick and channel.
    struct TAnalogCursor {
        std::uint32_t Divider;
        std::uint16_t* Next;
        std::uint64_t Due = 0;
    };
    std::vector<TAnalogCursor> analog;
    std::uint32_t step = 0;
    std::size_t largest = 0;
    const auto sizeAnalog = [&](const std::vector<TANChannelData>& channels,
                                std::vector<std::vector<std::uint16_t>>& arrays) {
        arrays.resize(channels.size());
        for (std::size_t i = 0; i < channels.size(); ++i) {
            const std::uint32_t d = channels[i].Divider;
            if (d == 0 || ticks == 0) {
                arrays[i].clear();
                continue;
            }
            arrays[i].assign(samplesOf(d), 0);
            // The cursor points into the channel's array, which must not be resized from here
            // until the loop has filled it.
            analog.push_back({d, arrays[i].data(), 0});
            // Dividers 4 and 6 give a step of 2, so the loop visits 0, 2, 4, 6 and misses no
            // sample.
            step = Gcd(step, d);
            largest += 2;
        }
    };
    sizeAnalog(AIData, data.AICodes);
    sizeAnalog(AOData, data.AOCodes);

    const auto discrete = DiscreteDivider > 0 ? static_cast<std::uint32_t>(DiscreteDivider) : 0u;
    const std::size_t records = discrete > 0 ? samplesOf(discrete) : 0;
    // Rounded up to whole words: 33 records need two.
    const std::size_t words = (records + 31) / 32;
    if (discrete > 0) step = Gcd(step, discrete);
    largest += DIBytes + DOBytes;

    // An input that is not recorded keeps a null Word, so its divider has to be tested before Put
    // is called.
    std::vector<TRegTapeData::TDnSampleIterator> diCursor(DIDividers.size());
    data.DIBits.resize(DIDividers.size());
    for (std::size_t i = 0; i < DIDividers.size(); ++i) {
        if (DIDividers[i] == 0 || words == 0) {
            data.DIBits[i].clear();
            continue;
        }
        data.DIBits[i].assign(words, 0);
        diCursor[i].Word = data.DIBits[i].data();
    }
    std::vector<TRegTapeData::TDnSampleIterator> doCursor(DOBitCount);
    data.DOBits.resize(DOBitCount);
    for (std::size_t i = 0; i < DOBitCount; ++i) {
        data.DOBits[i].assign(words, 0);
        doCursor[i].Word = data.DOBits[i].data();
    }

    if (step == 0 || ticks == 0) {
        if (SampleCount != 0 && !complete && largest != 0) FailShortArea(stream, largest);
        return;
    }

    const auto recordBytes = [&](std::uint64_t j) {
        std::size_t n = 0;
        for (const TAnalogCursor& c : analog)
            if (j % c.Divider == 0) n += 2;
        if (discrete > 0 && j % discrete == 0) n += DIBytes + DOBytes;
        return n;
    };
    // The exact size of all records to be decoded; it keeps the buffered reader from taking bytes
    // that belong to what follows the samples.
    std::uint64_t total = 0;
    for (const auto* list : {&AIData, &AOData})
        for (const TANChannelData& ch : *list)
            if (ch.Divider > 0) total += samplesOf(ch.Divider) * 2;
    total += records * std::uint64_t(DIBytes + DOBytes);

    // The block may hold fewer bits than there are inputs; the smaller number keeps the index
    // inside both the block and the cursors.
    const std::size_t diBits = std::min<std::size_t>(DIBitCount, DIDividers.size());
    TRecordReader reader(stream, total, largest);
    std::uint64_t discreteDue = 0;
    for (std::uint64_t j = 0; j < ticks; j += step) {
        for (TAnalogCursor& c : analog)
            if (j == c.Due) {
                *c.Next++ = U16(reader.Take(2));
                c.Due += c.Divider;
            }
        if (discrete == 0 || j != discreteDue) continue;
        // Moved on before the blocks are read, so the next match is one divider later even if a
        // block has no bytes.
        discreteDue += discrete;
        if (DIBytes > 0) {
            const std::uint64_t bits = Block(reader.Take(DIBytes), DIBytes);
            for (std::size_t k = 0; k < diBits; ++k)
                if (DIDividers[k] != 0) diCursor[k].Put((bits >> k) & 1);
        }
        if (DOBytes > 0) {
            const std::uint64_t bits = Block(reader.Take(DOBytes), DOBytes);
            for (std::size_t k = 0; k < DOBitCount; ++k) doCursor[k].Put((bits >> k) & 1);
        }
    }
    // With dividers 4 and 6 and 6 ticks that fit, j is 7 / 2 * 2 = 6. Tick 6 needs a 2-byte sample
    // that the stream no longer holds in full, so the read fails there.
    if (!complete) {
        // The first tick after the last one read, where the area runs out.
        std::uint64_t j = (ticks + step - 1) / step * step;
        while (recordBytes(j) == 0) j += step;
        FailShortArea(stream, recordBytes(j));
    }
}

// Each reader starts where the one before it stopped, so the order of the calls is fixed. Clear
// resets Loaded first, and it becomes true only after the last sample, so a load that raises
// leaves it false.
void TRegViewTape::LoadFromStream(rtl::TStream& stream) {
    Clear();
    LoadHeader(stream);
    ReadEventItems(stream);
    ReadChannelTable(stream);

    const std::uint64_t ticks = SampleCount == 0 ? 0 : TicksThatFit(BytesLeft(stream));
    const auto samplesOf = [ticks](std::uint32_t d) -> std::size_t {
        return ticks == 0 ? 0 : static_cast<std::size_t>((ticks - 1) / d + 1);
    };
    std::size_t largest = 0;
    std::uint64_t total = 0;
    for (auto* list : {&AIData, &AOData})
        for (TANChannelData& ch : *list)
            if (ch.Divider > 0) {
                ch.Values.reserve(samplesOf(ch.Divider));
                largest += 2;
                total += samplesOf(ch.Divider) * 2;
            }
    const auto discrete = DiscreteDivider > 0 ? static_cast<std::uint32_t>(DiscreteDivider) : 0u;
    if (discrete > 0) {
        const std::size_t records = samplesOf(discrete);
        if (DIBytes > 0) DISamples.reserve(records);
        if (DOBytes > 0) DOSamples.reserve(records);
        largest += DIBytes + DOBytes;
        total += records * std::uint64_t(DIBytes + DOBytes);
    }
    // A tape without samples ends here as a normal result, with Loaded still false and empty
    // sample arrays.
    if (SampleCount == 0) return;

    // The order within a tick is the same as in ReadSamples; here the ticks are walked one by one
    // and each divider is tested by its remainder.
    TRecordReader reader(stream, total, largest);
    for (std::uint64_t j = 0; j < ticks; ++j) {
        for (auto* list : {&AIData, &AOData})
            for (TANChannelData& ch : *list)
                if (ch.Divider > 0 && j % ch.Divider == 0)
                    ch.Values.push_back(ScaleAnalogCode(U16(reader.Take(2)), ch.Low, ch.High));
        if (discrete == 0 || j % discrete != 0) continue;
        if (DIBytes > 0) DISamples.push_back(Block(reader.Take(DIBytes), DIBytes));
        if (DOBytes > 0) DOSamples.push_back(Block(reader.Take(DOBytes), DOBytes));
    }
    // What fitted has been decoded by now, but the load still raises. `largest` is at least the
    // size of the record that was cut off, so the read must hit the end.
    if (ticks != std::uint64_t(SampleCount) + 1) FailShortArea(stream, std::max<std::size_t>(largest, 1));
    Loaded = true;
}

rtl::TDateTime TRegViewTape::SampleTime(std::uint32_t tick) const {
    // Part milliseconds are dropped: tick 3 at 333.4 ms gives 1000. Daylight saving is applied to
    // the sum and not to the start, so a sample is judged by its own time.
    const auto ms = static_cast<std::int64_t>(std::trunc(tick * Period));
    return AddDaylightSaving(rtl::IncMilliSecond(StartTime, ms));
}

float TRegViewTape::AIValue(std::size_t channel, std::uint32_t tick) const {
    const TANChannelData& ch = AIData[channel];
    // Integer division finds the sample still in force: with divider 4, tick 7 reads index 1,
    // taken at tick 4. The channel must be a recorded one, since a divider of 0 would divide by
    // zero.
    return ch.Values[tick / ch.Divider];
}

float TRegViewTape::AOValue(std::size_t channel, std::uint32_t tick) const {
    const TANChannelData& ch = AOData[channel];
    return ch.Values[tick / ch.Divider];
}

int TRegViewTape::DIState(unsigned bit, std::uint32_t tick) const {
    // One block holds all inputs of a record, so the tick selects the block and `bit` the input:
    // with divider 10, tick 25 reads block 2. DiscreteDivider must be positive and `bit` below 64.
    return static_cast<int>((DISamples[tick / std::uint32_t(DiscreteDivider)] >> bit) & 1);
}

int TRegViewTape::DOState(unsigned bit, std::uint32_t tick) const {
    return static_cast<int>((DOSamples[tick / std::uint32_t(DiscreteDivider)] >> bit) & 1);
}
