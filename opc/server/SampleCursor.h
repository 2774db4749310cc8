#pragma once
// A walk over one channel's samples of a tape section, tick after tick of
// its period: its place in the cycle of ticks moves by the period, so that
// a step costs no division, and the bytes come from the stream's whole
// pages without the stream's position.

#include <cstdint>

#include "opc/server/SectionHeader.h"

namespace opcserver {

class TSampleCursor {
public:
    // At the channel's sample of `tick`, a tick on which it records; the
    // section's header is parsed, and the section outlives the cursor.
    TSampleCursor(const ArchiveSection& s, ChannelFamily family, std::uint32_t channel, std::uint64_t tick) noexcept
        : FSection(&s), FFamily(family), FChannel(channel), FTick(tick), FPeriod(ChannelPeriod(s, family, channel)),
          FSampleBytes(SampleBytes(s, family)) {
        const SampleLayout& l = s.sampleLayout;
        const std::size_t place = l.PlaceOf(family, channel);
        FTabulated = l.phases != 0 && place < l.places && FPeriod != 0;
        if (!FTabulated) return;
        FTicks = l.ticks.data();
        FAheadOfPlace = l.ahead.data() + place;
        FCycle = l.cycle.Divisor();
        FCycleBytes = l.cycleBytes;
        // The tables hold for every tick: only SampleOffset's division is
        // of 32 bits, and a walk divides no more.
        const std::uint64_t cycles = tick <= UINT32_MAX ? l.cycle.Quotient(static_cast<std::uint32_t>(tick)) : tick / FCycle;
        FInCycle = static_cast<std::uint32_t>(tick - cycles * FCycle);
        FCycleStart = s.dataOffset + cycles * l.cycleBytes;
    }

    // The bytes of a sample of the channel: 2 of an analog one, the mask of
    // a discrete one.
    static std::uint32_t SampleBytes(const ArchiveSection& s, ChannelFamily family) noexcept {
        switch (family) {
            case ChannelFamily::AI:
            case ChannelFamily::AO: return 2;
            case ChannelFamily::DI: return s.diMaskBytes;
            case ChannelFamily::DO: return s.doMaskBytes;
        }
        return 0;
    }
    std::uint32_t SampleBytes() const noexcept { return FSampleBytes; }

    std::uint64_t Tick() const noexcept { return FTick; }
    // The stream position of the sample, SampleOffset's from dataOffset.
    std::uint64_t Position() const noexcept {
        if (!FTabulated) return FSection->dataOffset + SampleOffset(*FSection, FFamily, FChannel, FTick);
        const SampleLayout::CycleTick& t = FTicks[FInCycle];
        return FCycleStart + t.opening + FAheadOfPlace[t.row];
    }
    // The sample's bytes, SampleBytes() of them (see TTapeStream::BytesAt;
    // `scratch` holds as many). The whole page of the last read is kept, so
    // the samples after it need no lookup.
    const std::uint8_t* Bytes(std::uint8_t* scratch) {
        const std::uint64_t at = Position();
        // Before the page, the difference wraps round and fails too.
        const std::uint64_t within = at - FPageStart;
        if (within < FPageStarts) return FPage + within;
        return BytesOutsidePage(at, scratch);
    }
    // To the channel's next sample, a period on. The period divides the
    // cycle, so one subtraction brings the place back into it.
    void Next() noexcept {
        FTick += FPeriod;
        if (!FTabulated) return;
        FInCycle += FPeriod;
        if (FInCycle >= FCycle) {
            FInCycle -= FCycle;
            FCycleStart += FCycleBytes;
        }
    }

private:
    const std::uint8_t* BytesOutsidePage(std::uint64_t at, std::uint8_t* scratch) {
        TTapeStream& stream = *FSection->stream;
        const std::uint8_t* bytes = stream.BytesAt(at, FSampleBytes, scratch);
        std::uint64_t start = 0, length = 0;
        const std::uint8_t* page = stream.Whole().PageOf(at, start, length);
        if (page && length >= FSampleBytes) {
            FPage = page;
            FPageStart = start;
            FPageStarts = length - FSampleBytes + 1;
        }
        return bytes;
    }

    // Copied out of the section, so that a loop keeps them at hand.
    const ArchiveSection* FSection;
    ChannelFamily FFamily;
    std::uint32_t FChannel;
    std::uint64_t FTick;
    std::uint32_t FPeriod;
    std::uint32_t FSampleBytes;
    bool FTabulated = false;
    const SampleLayout::CycleTick* FTicks = nullptr;
    const std::uint32_t* FAheadOfPlace = nullptr;
    std::uint32_t FCycle = 1;
    std::uint64_t FCycleBytes = 0;
    std::uint32_t FInCycle = 0;
    std::uint64_t FCycleStart = 0;
    const std::uint8_t* FPage = nullptr;
    std::uint64_t FPageStart = 0;
    std::uint64_t FPageStarts = 0;  // where in the page a sample may start: none until a page is kept
};

// Reads of one family's samples of a tape section at any channel and tick,
// one after another in no order. What a read needs lies in the reader, so
// that a loop of reads keeps it in registers: the section's table of jumps,
// and the run of whole pages of the last read outside it, whose bytes lie
// together. A read in the run is a multiplication for the division and one
// lookup, without a call; the others take SampleOffset's and the stream's
// way.
class TSampleReader {
public:
    // The section's header is parsed, and the section and its stream
    // outlive the reader. Inline, so that a loop's reader lives in registers.
    TSampleReader(const ArchiveSection& s, ChannelFamily family) noexcept
        : FSection(&s), FFamily(family), FSampleBytes(TSampleCursor::SampleBytes(s, family)),
          FData(s.stream->Base() + s.dataOffset) {
        const SampleLayout& l = s.sampleLayout;
        const bool analog = family == ChannelFamily::AI || family == ChannelFamily::AO;
        FPlaceMask = analog ? UINT32_MAX : 0;
        if (l.jumps.empty() || FSampleBytes == 0) return;
        const auto f = static_cast<std::size_t>(family) & 3;
        const std::uint32_t first = l.firstPlace[f];
        FPlaces = analog ? l.firstPlace[f + 1] - first : 1;
        FCycle = l.cycle;
        FCycleBytes = l.cycleBytes;
        FJumps = l.jumps.data() + std::size_t {first} * l.cycle.Divisor();
    }

    std::uint32_t SampleBytes() const noexcept { return FSampleBytes; }
    // The bytes of the channel's sample of `tick`, a tick on which it
    // records, as TSampleCursor::Bytes gives them: SampleBytes() of them,
    // `scratch` holding as many. Raises like TTapeStream::BytesAt.
    const std::uint8_t* Bytes(std::uint32_t channel, std::uint64_t tick, std::uint8_t* scratch) {
        const std::uint32_t place = channel & FPlaceMask;
        if (tick <= UINT32_MAX && place < FPlaces) {
            const auto k = static_cast<std::uint32_t>(tick);
            const std::uint64_t cycles = FCycle.Quotient(k);
            const std::uint64_t offset =
                cycles * FCycleBytes + FJumps[(k - cycles * FCycle.Divisor()) * FPlaces + place];
            // Before the run, the difference wraps round and fails too.
            if (offset - FRunFrom < FRunStarts) return FData + offset;
        }
        const ArchiveSection& s = *FSection;
        const Fetched f = Fetch(s, FFamily, channel, tick, FSampleBytes, scratch);
        // Made again rather than kept through the call: the fewer values a
        // loop must keep through it, the more of them stay in registers.
        *this = TSampleReader(s, FFamily);
        FRunFrom = f.run.start - s.dataOffset;
        FRunStarts = f.run.length >= FSampleBytes ? f.run.length - FSampleBytes + 1 : 0;
        return f.bytes;
    }

private:
    struct Fetched {
        const std::uint8_t* bytes;
        TTapeStream::WholeRun run;  // about the sample
    };
    // Static, so that the reader's fields stay out of the call's reach;
    // cold, so that what only it needs waits in memory, not in registers.
    [[gnu::cold]] static Fetched Fetch(const ArchiveSection& s, ChannelFamily family, std::uint32_t channel,
                                       std::uint64_t tick, std::uint32_t n, std::uint8_t* scratch);

    const ArchiveSection* FSection;
    ChannelFamily FFamily;
    std::uint32_t FSampleBytes;
    const std::uint32_t* FJumps = nullptr;
    std::uint32_t FPlaces = 0;  // of the family in the table: none sends every read the long way
    std::uint32_t FPlaceMask = 0;  // a discrete family's channels share the mask's place
    TDivisor32 FCycle;
    std::uint64_t FCycleBytes = 0;
    const std::uint8_t* FData;  // the tape's bytes from dataOffset on
    std::uint64_t FRunFrom = 0;  // from dataOffset, where the run starts
    std::uint64_t FRunStarts = 0;  // where in the run a sample may start
};

}  // namespace opcserver
