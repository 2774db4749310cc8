#pragma once
// The trend chart's reduction of one tape's analog codes to pixel columns,
// as a program of its own would write it: the bare side of the trend
// benchmarks. Each column takes the samples from the last one of the
// column before to its own last one, so that a line drawn through the
// columns joins them; their lowest and highest code is mapped to the
// chart's 1 .. 0xFFFE positions on the view's axis and packed
// low | high << 16 as the chart reads them (a column holding a break reads
// 0xFFFFFFFF).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace benchbare {

struct TBareTape {
    double Bottom = 0, Top = 0;  // the view's axis
    double VMin = 0, VMax = 0;   // the tape's range of the channel
    std::int64_t StartMs = 0;    // the tape's start after the first column's
    std::int64_t Gmc = 0, Mcnt = 1;
};

inline std::uint16_t BarePosition(const TBareTape& t, std::uint16_t code) {
    const double v = code == 0 ? t.VMin : code == 0xFFFE ? t.VMax : t.VMin + (code - 1) * (t.VMax - t.VMin) / 65532.0;
    if (v < t.Bottom) return 1;
    if (v > t.Top) return 0xFFFE;
    const double c = (v - t.Bottom) * 65534.0 / (t.Top - t.Bottom) + 1.0;
    if (!(c < 65534.0)) return 0xFFFE;
    return c < 1.0 ? 1 : static_cast<std::uint16_t>(c);
}

// The tape's `count` codes (a tick a tenth of a second) into the columns
// of msPerColumn it covers.
inline void BareReduce(const TBareTape& t, const std::uint16_t* codes, std::size_t count, std::int32_t msPerColumn,
                       std::vector<std::uint32_t>& columns) {
    const std::int64_t spanMs = t.Gmc * 100;
    const auto sampleAt = [&](std::int64_t ms) { return t.Gmc * ms / (spanMs * t.Mcnt); };
    const auto last = static_cast<std::int64_t>(count) - 1;
    const std::int64_t from = std::max<std::int64_t>(t.StartMs, 0);
    const std::int64_t to =
        std::min<std::int64_t>(t.StartMs + spanMs, std::int64_t{msPerColumn} * static_cast<std::int64_t>(columns.size()));
    if (to <= from) return;
    std::int64_t offset = from - t.StartMs;
    const std::int64_t c1 = to / msPerColumn;
    std::int64_t i = sampleAt(offset);
    for (std::int64_t a = from / msPerColumn; a < c1; ++a) {
        offset += msPerColumn;
        const std::int64_t j = std::min(sampleAt(offset), last);
        if (i > j) continue;
        std::uint16_t lo = codes[i], hi = lo;
        for (std::int64_t k = i + 1; k <= j; ++k) {
            lo = std::min(lo, codes[k]);
            hi = std::max(hi, codes[k]);
        }
        if (hi == 0xFFFF) {
            columns[static_cast<std::size_t>(a)] = 0xFFFFFFFFu;
        } else {
            const std::uint16_t pl = BarePosition(t, lo), ph = BarePosition(t, hi);
            columns[static_cast<std::size_t>(a)] = std::uint32_t{std::min(pl, ph)} | std::uint32_t{std::max(pl, ph)} << 16;
        }
        i = j;
    }
}

}  // namespace benchbare
