// The tables and the sample layout of a tape section.

#include <cstring>
#include <numeric>

#include "opc/server/SectionHeader.h"

namespace opcserver {

namespace {

struct RangeRow {
    const float* min;
    const float* max;
    std::size_t size;
};

constexpr float T5NMin[] = {400.0f, 600.0f, 900.0f, 1200.0f};
constexpr float T5NMax[] = {1500.0f, 2000.0f, 2000.0f, 2500.0f};
// The W ranges reach a little past the N ranges at both ends: index 0 goes from 400..1500 to
// 380.43..1500.95. Entries pair up by index, so a min and its max must keep the same position.
constexpr float T5WMin[] = {380.43002f, 589.22955f, 895.3728f, 1195.0424f};
constexpr float T5WMax[] = {1500.95f, 2001.3561f, 2003.4553f, 2502.5361f};
constexpr float T6NMin[] = {-50.0f, -50.0f, 0.0f, -200.0f, -200.0f, -200.0f, -200.0f,
                            -200.0f, 0.0f,   0.0f, 0.0f,    -200.0f, -200.0f};
constexpr float T6NMax[] = {1768.0f, 1700.0f, 1820.0f, 1000.0f, 400.0f, 1000.0f, 1300.0f,
                            1300.0f, 2200.0f, 1800.0f, 1800.0f, 800.0f, 100.0f};
constexpr float T6WMin[] = {-56.4f,  -55.2f, -14.900021f, -203.0f,    -203.0f,    -203.0f, -203.0f,
                            -203.0f, -19.300037f, -7.8999953f, -7.8999953f, -203.0f, -203.1f};
constexpr float T6WMax[] = {1772.4f, 1725.0001f, 1830.9001f, 1014.99994f, 406.0f,     1014.99994f, 1321.0f,
                            1321.0f, 2223.2f,    1808.6001f, 1808.6001f,  818.50006f, 115.60003f};
constexpr float T6XMin[] = {-50.0f,  -50.0f, 0.0f, -210.0f, -270.0f, -270.0f, -270.0f,
                            -270.0f, 0.0f,   0.0f, 0.0f,    -200.0f, -200.0f};
constexpr float T6XMax[] = {1768.0f, 1768.1f, 1820.0f, 1200.0f, 400.0f, 1000.0f, 1372.0f,
                            1300.0f, 2500.0f, 1800.0f, 1800.0f, 800.0f, 100.0f};
constexpr float T7NMin[] = {-200.0f, -200.0f, -200.0f, -50.0f, -60.0f};
constexpr float T7NMax[] = {850.0f, 850.0f, 200.0f, 200.0f, 180.0f};
constexpr float T7WMin[] = {-203.0f, -203.0f, -203.0f, -53.0f, -63.0f};
constexpr float T7WMax[] = {863.8f, 863.8f, 203.0f, 205.0f, 191.0f};

// N is deduced from both arrays, so a min and a max table of different lengths do not compile.
template <std::size_t N>
constexpr RangeRow Row(const float (&lo)[N], const float (&hi)[N]) {
    return {lo, hi, N};
}

// Only T6 has an X table; for T5 and T7 that variant falls back to N.
RangeRow RowOf(RangeTable table, RangeVariant variant) {
    switch (table) {
        case RangeTable::T5: return variant == RangeVariant::W ? Row(T5WMin, T5WMax) : Row(T5NMin, T5NMax);
        case RangeTable::T6:
            if (variant == RangeVariant::X) return Row(T6XMin, T6XMax);
            return variant == RangeVariant::W ? Row(T6WMin, T6WMax) : Row(T6NMin, T6NMax);
        case RangeTable::T7: return variant == RangeVariant::W ? Row(T7WMin, T7WMax) : Row(T7NMin, T7NMax);
    }
    return Row(T5NMin, T5NMax);
}

// Ticks are 32-bit on every tape; the narrower division is much the
// cheaper one, and this runs for every channel of every sample read.
std::uint64_t Quotient(std::uint64_t a, std::uint64_t b) {
    // The divisor is narrowed too, which holds because periods are 32-bit. It must not be 0, so
    // callers leave out period 0 first.
    if (a <= UINT32_MAX) return static_cast<std::uint32_t>(a) / static_cast<std::uint32_t>(b);
    return a / b;
}
// (K - 1 + p) / p: the records of a period before tick K; 0 at tick 0.
std::uint64_t RecordsBefore(std::uint64_t k, std::uint64_t p) { return Quotient(k + p - 1, p); }
// K / p + 1: those up to and including tick K.
std::uint64_t RecordsThrough(std::uint64_t k, std::uint64_t p) { return Quotient(k, p) + 1; }

// Sums the bytes that one analog family puts ahead of the wanted sample. With familyBefore the
// whole family precedes it within the tick; with familyWanted only the channels below `wanted` do;
// with neither, just the earlier ticks count.
std::uint64_t AnalogBytes(const std::vector<ChannelLayout>& channels, std::uint32_t wanted, bool familyWanted,
                          bool familyBefore, std::uint64_t k) {
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < channels.size(); ++i) {
        const std::uint64_t p = channels[i].period;
        if (p == 0) continue;
        const bool before = familyBefore || (familyWanted && i < wanted);
        // Samples are 2 bytes. At tick 5 a channel of period 5 that precedes the wanted one has
        // recorded on ticks 0 and 5, giving 4 bytes; one that follows it counts tick 0 alone,
        // giving 2.
        sum += 2 * (before ? RecordsThrough(k, p) : RecordsBefore(k, p));
    }
    return sum;
}

}  // namespace

float ChannelDescriptor::RangeMin() const {
    if (!loaded) throw EGenStreamReader(true);
    return FRangeMin;
}

float ChannelDescriptor::RangeMax() const {
    if (!loaded) throw EGenStreamReader(true);
    return FRangeMax;
}

// X covers two spans of releases and applies to T6 alone; T5 and T7 get N there. The last test
// leaves 2.2.0 to 2.2.3 out of W although they are numerically above 2.1.125.
RangeVariant RangeVariantFor(RangeTable table, std::uint32_t v) noexcept {
    if (table == RangeTable::T6 && (VersionIn(v, RecorderVersion(1, 10, 6), RecorderVersion(1, 10, 9, 255)) ||
                                    VersionIn(v, RecorderVersion(2, 1, 101, 20), RecorderVersion(2, 1, 111, 255))))
        return RangeVariant::X;
    if (VersionIn(v, RecorderVersion(1, 10, 15), RecorderVersion(1, 255, 255, 255)) ||
        (v >= RecorderVersion(2, 1, 125) && !VersionIn(v, RecorderVersion(2, 2, 0), RecorderVersion(2, 2, 3, 255))))
        return RangeVariant::W;
    return RangeVariant::N;
}

bool LookUpRange(RangeTable table, RangeVariant variant, std::uint32_t index, float& lo, float& hi) noexcept {
    const RangeRow row = RowOf(table, variant);
    if (index >= row.size) return false;
    lo = row.min[index];
    hi = row.max[index];
    return true;
}

namespace {

// Longest cycle of ticks whose tables are made. The usual periods all
// divide 600; the mangled discrete periods of a few releases (44, 88) make
// it 13 200 at most, some 66 KB of tables.
constexpr std::uint64_t MaxTabulatedCycle = 1u << 16;
// Entries of the table by tick and place, which jumps from channel to
// channel read: the usual periods take 600 ticks of 98 places at most.
constexpr std::uint64_t MaxJumpEntries = 1u << 16;

// The tables of one cycle of ticks, or none when the cycle is too long.
void TabulateCycle(SampleLayout& l, std::size_t places) {
    // Periods 10 and 25 give a cycle of 50. With no groups it stays 1, a single tick without
    // bytes.
    std::uint64_t cycle = 1;
    for (const auto& g : l.groups) {
        cycle = std::lcm(cycle, std::uint64_t {g.period});
        // Giving up here leaves phases at 0, which sends SampleOffset to SampleOffsetByChannels.
        // Testing inside the loop also keeps the next multiple within 64 bits.
        if (cycle > MaxTabulatedCycle) return;
    }
    const std::size_t G = l.groups.size();
    std::vector<std::uint32_t> masks;  // by phase: bit g when group g records
    std::vector<SampleLayout::CycleTick> ticks(cycle);
    std::uint64_t bytes = 0;
    for (std::uint32_t r = 0; r < cycle; ++r) {
        ticks[r].opening = static_cast<std::uint32_t>(bytes);
        std::uint32_t mask = 0;
        for (std::size_t g = 0; g < G; ++g)
            if (r % l.groups[g].period == 0) {
                mask |= 1u << g;
                bytes += l.groups[g].bytes;
            }
        // Ticks on which the same groups record share one phase. Periods 1 and 5 make two: tick 0
        // with both groups, ticks 1 to 4 with the first alone.
        std::size_t m = 0;
        while (m < masks.size() && masks[m] != mask) ++m;
        if (m == masks.size()) {
            if (m > UINT8_MAX) return;
            masks.push_back(mask);
        }
        // Already multiplied by the number of places, so a lookup just adds the place.
        ticks[r].row = static_cast<std::uint32_t>(m * places);
    }
    l.ahead.assign(places * masks.size(), 0);
    // Adds up, for each place, the bytes ahead of it from the groups that record in this phase.
    for (std::size_t m = 0; m < masks.size(); ++m)
        for (std::size_t place = 0; place < places; ++place)
            for (std::size_t g = 0; g < G; ++g)
                if (masks[m] >> g & 1) l.ahead[m * places + place] += l.before[place * G + g];
    l.cycle = TDivisor32(static_cast<std::uint32_t>(cycle));
    l.cycleBytes = bytes;
    l.ticks = std::move(ticks);
    l.phases = masks.size();
    // The jump table is optional, since `ticks` and `ahead` already suffice for SampleOffset. Its
    // 32-bit entries hold opening plus ahead, which cannot exceed cycleBytes.
    if (cycle * places > MaxJumpEntries || l.cycleBytes > UINT32_MAX) return;
    l.jumps.resize(cycle * places);
    for (std::size_t f = 0; f < l.firstPlace.size(); ++f) {
        const std::size_t first = l.firstPlace[f];
        const std::size_t count = (f + 1 < l.firstPlace.size() ? l.firstPlace[f + 1] : places) - first;
        // A family's block starts at cycle times its first place. With a cycle of 50 and 3 AI
        // channels, the AO block starts at entry 150.
        std::uint32_t* block = l.jumps.data() + cycle * first;
        for (std::uint32_t r = 0; r < cycle; ++r)
            for (std::size_t i = 0; i < count; ++i)
                block[r * count + i] = l.ticks[r].opening + l.ahead[l.ticks[r].row + first + i];
    }
}

// The bytes each place of a tick's order follows, group by group.
void ComputeSampleLayout(ArchiveSection& s) {
    SampleLayout& l = s.sampleLayout;
    l = {};
    // In a tick's order: the AI channels, the AO channels, the DI mask, the DO mask.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> places;  // period, bytes
    for (const auto& ch : s.aiChannels) places.emplace_back(ch.period, 2);
    for (const auto& ch : s.aoChannels) places.emplace_back(ch.period, 2);
    // Both masks get a place even when they have no bytes, so there are always two more places
    // than analog channels.
    places.emplace_back(s.discretePeriod, s.diMaskBytes);
    places.emplace_back(s.discretePeriod, s.doMaskBytes);
    std::vector<std::size_t> groupOf;
    for (const auto& [period, bytes] : places) {
        std::size_t g = 0;
        while (g < l.groups.size() && l.groups[g].period != period) ++g;
        // No group has period 0, so the search runs to the end for it and this test keeps one from
        // being made; a zero period would break the division in TabulateCycle.
        if (g == l.groups.size() && period != 0) {
            SampleLayout::Group group;
            group.period = period;
            l.groups.push_back(group);
        }
        groupOf.push_back(period == 0 ? SIZE_MAX : g);
    }
    std::vector<std::uint32_t> sums(l.groups.size(), 0);
    for (std::size_t i = 0; i < places.size(); ++i) {
        // The running sums are copied before the place adds its own bytes. AI periods 1, 5, 1 form
        // two groups and give the rows 0 0, 2 0, 2 2; the place after them gets 4 2.
        l.before.insert(l.before.end(), sums.begin(), sums.end());
        if (groupOf[i] != SIZE_MAX) sums[groupOf[i]] += places[i].second;
    }
    for (std::size_t g = 0; g < l.groups.size(); ++g) l.groups[g].bytes = sums[g];
    const auto ai = static_cast<std::uint32_t>(s.aiChannels.size()), ao = static_cast<std::uint32_t>(s.aoChannels.size());
    // With 3 AI and 2 AO channels this is 0, 3, 5, 6.
    l.firstPlace = {0, ai, ai + ao, ai + ao + 1};
    l.places = places.size();
    // TabulateCycle keeps one bit per group in a 32-bit mask, hence the limit.
    if (l.groups.size() <= 32) TabulateCycle(l, places.size());
    l.ready = true;
}

}  // namespace

void ComputeSectionLayout(ArchiveSection& s) {
    s.sampleLayout = {};
    // Dividing by 10000 turns 100-nanosecond units into milliseconds: a span of 600000000 units
    // over 600 ticks gives 100 ms per tick.
    s.msPerTick = (static_cast<double>(static_cast<std::int64_t>(s.endTime - s.startTime)) / 10000.0) /
                  static_cast<double>(s.TickCount());
    s.discretePeriod = s.diMaskChannels = s.doMaskChannels = s.diMaskBytes = s.doMaskBytes = 0;
    // Analog channels need the layout even without discrete ones. ComputeSampleLayout reads the
    // discrete period and mask sizes, so it comes last on each path.
    if (s.diCount + s.doCount == 0) return ComputeSampleLayout(s);
    s.discretePeriod = s.discretePeriodCode < PeriodTicks.size() ? PeriodTicks[s.discretePeriodCode] : 0;
    // These releases kept the period in a byte: 300 became 44, 600 88.
    const std::uint32_t cv = s.configVersion;
    if (VersionIn(cv, RecorderVersion(1, 10, 6), RecorderVersion(1, 10, 13, 255)) ||
        VersionIn(cv, RecorderVersion(2, 1, 101, 18), RecorderVersion(2, 1, 121, 255)))
        s.discretePeriod &= 0xFF;
    // From 2.1.124 the mask ends at the last recorded input: 9 gives 10 channels, and -1 gives
    // none.
    s.diMaskChannels =
        cv >= RecorderVersion(2, 1, 124) ? static_cast<std::uint32_t>(s.lastRecordedDi + 1) : s.diCount;
    s.doMaskChannels = s.doCount;
    if (s.discretePeriod == 0) return ComputeSampleLayout(s);
    const auto maskBytes = [&](std::uint32_t c) {
        // Rounds up to whole groups of 8 channels before 1.9.0 and of 16 from then on, with 2
        // bytes for each group. Ten channels take 4 bytes in the older form and 2 in the newer;
        // none take 0.
        return cv < RecorderVersion(1, 9, 0) ? 2 * ((c + 7) / 8) : 2 * ((c + 15) / 16);
    };
    s.diMaskBytes = maskBytes(s.diMaskChannels);
    s.doMaskBytes = maskBytes(s.doMaskChannels);
    ComputeSampleLayout(s);
}

bool IsChannelRecorded(const ArchiveSection& s, ChannelFamily family, std::uint32_t c) noexcept {
    switch (family) {
        case ChannelFamily::AI: return c < s.aiCount && c < s.aiChannels.size() && s.aiChannels[c].period > 0;
        case ChannelFamily::AO: return c < s.aoCount && c < s.aoChannels.size() && s.aoChannels[c].period > 0;
        case ChannelFamily::DI:
            return c < s.diCount && c < s.diRecorded.size() && s.diRecorded[c] != 0 && s.discretePeriod > 0;
        // Outputs have no flags of their own, so they are recorded together or not at all.
        case ChannelFamily::DO: return c < s.doCount && s.discretePeriod > 0;
    }
    return false;
}

std::uint32_t ChannelPeriod(const ArchiveSection& s, ChannelFamily family, std::uint32_t c) noexcept {
    switch (family) {
        case ChannelFamily::AI: return c < s.aiChannels.size() ? s.aiChannels[c].period : 0;
        case ChannelFamily::AO: return c < s.aoChannels.size() ? s.aoChannels[c].period : 0;
        case ChannelFamily::DI:
        case ChannelFamily::DO: return s.discretePeriod;
    }
    return 0;
}

std::uint64_t AlignToPeriod(const ArchiveSection& s, ChannelFamily family, std::uint32_t c,
                            std::uint64_t tick) noexcept {
    const std::uint32_t p = ChannelPeriod(s, family, c);
    // Tick 23 with period 10 gives 20. An unrecorded channel has period 0 and gets its tick back
    // unchanged, which also avoids a modulo by 0.
    return p ? tick - tick % p : tick;
}

std::uint64_t SampleOffsetByChannels(const ArchiveSection& s, ChannelFamily family, std::uint32_t c,
                                     std::uint64_t k) noexcept {
    const int f = static_cast<int>(family);
    // The family numbers follow the order within a tick, so f >= 1 means that the AI samples of
    // this tick lie ahead, and f >= 2 the same for AO.
    std::uint64_t sum = AnalogBytes(s.aiChannels, c, f == 0, f >= 1, k);
    sum += AnalogBytes(s.aoChannels, c, f == 1, f >= 2, k);
    const std::uint64_t p = s.discretePeriod;
    if (p > 0) {
        sum += std::uint64_t {s.diMaskBytes} * (f == 3 ? RecordsThrough(k, p) : RecordsBefore(k, p));
        // The DO mask closes a tick, so it counts for earlier ticks alone.
        sum += std::uint64_t {s.doMaskBytes} * RecordsBefore(k, p);
    }
    return sum;
}

}  // namespace opcserver
