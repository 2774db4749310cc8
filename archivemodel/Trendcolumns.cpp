// Reduction of channel pieces to one entry per trend column.

#include <algorithm>
#include <limits>

#include "archivemodel/Channelitems.h"
#include "platform/DateTime.h"

namespace RegArchive {

namespace {

constexpr std::uint16_t PositionBottom = 1;
constexpr std::uint16_t PositionTop = 0xFFFE;

// Sample of a time offset (milliseconds) within a piece; the product is
// taken in 128 bits where ticks times milliseconds can exceed 64, which
// only offsets and tapes beyond 24 days do.
std::int64_t SampleOfOffset(const TRegChannelData& p, std::int64_t ms) {
    constexpr std::int64_t Within64 = std::int64_t{1} << 31;
    if (ms >= 0 && ms < Within64 && p.SpanMs < Within64)
        return std::int64_t{p.Gmc} * ms / (p.SpanMs * std::int64_t{p.Mcnt});
    return static_cast<std::int64_t>(static_cast<__int128>(p.Gmc) * ms /
                                     (static_cast<__int128>(p.SpanMs) * p.Mcnt));
}

bool CanRender(const TRegChannelData& p, std::int32_t msPerColumn) {
    return p.SpanMs > 0 && p.Mcnt > 0 && msPerColumn > 0;
}

// Columns c0 .. c1 - 1 clipped to a storage of `size` columns.
void ClipColumns(std::int32_t& c0, std::int32_t& c1, std::size_t size) {
    c0 = std::max(c0, 0);
    c1 = static_cast<std::int32_t>(std::min<std::int64_t>(c1, static_cast<std::int64_t>(size)));
}

std::int32_t ToColumn(std::int64_t c) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(c, 0, std::numeric_limits<std::int32_t>::max()));
}

// Calls f(column, first sample, last sample) for columns c0 to c1 - 1, each
// beginning with its predecessor's last sample; a column whose first sample
// lies past `last` (the last decoded one) is left alone.
template <class F>
void ForEachColumn(const TRegChannelData& p, std::int32_t c0, std::int32_t s, std::int64_t offset, std::int32_t c1,
                   std::int64_t last, F&& f) {
    std::int64_t i = SampleOfOffset(p, offset);
    for (std::int32_t a = c0; a < c1; ++a) {
        offset += s;
        const std::int64_t j = std::min(SampleOfOffset(p, offset), last);
        if (i > j) continue;
        f(static_cast<std::size_t>(a), i, j);
        i = j;
    }
}

// True when a bit of words from bit `first` to bit `last` (inclusive) is set.
bool AnyBitSet(const std::vector<std::uint32_t>& words, std::size_t first, std::size_t last) {
    std::size_t w = first / 32;
    const std::size_t lastWord = last / 32;
    std::uint32_t mask = ~std::uint32_t{0} << (first % 32);
    for (; w < lastWord; ++w, mask = ~std::uint32_t{0})
        if (words[w] & mask) return true;
    mask &= ~std::uint32_t{0} >> (31 - last % 32);
    return (words[w] & mask) != 0;
}

}  // namespace

std::uint16_t TAnAxis::PositionCode(double v) const {
    const double bottom = Low - LowerOffset;
    const double top = High + UpperOffset;
    if (bottom < top) {
        if (v < bottom) return PositionBottom;
        if (v > top) return PositionTop;
    } else {
        if (v < top) return PositionTop;
        if (v > bottom) return PositionBottom;
        if (bottom == top) return FlatAxisCode;
    }
    const double c = (v - bottom) * 65534.0 / (top - bottom) + 1.0;
    if (!(c < 65534.0)) return PositionTop;  // NaN included
    return c < 1.0 ? PositionBottom : static_cast<std::uint16_t>(c);
}

void TRegChannelItem::RenderColumns(double start, double stop, std::int32_t n, std::int32_t msPerColumn) {
    SetColumnCount(n);
    if (msPerColumn > 0) {
        for (const TRegChannelDataPtr& piece : Pieces) {
            const double from = std::max(piece->StartTime, start);
            const double to = std::min(piece->StopTime, stop);
            if (!(to > from)) continue;
            const std::int64_t offset = rtl::MilliSecondsBetween(from, piece->StartTime);
            const std::int64_t c0 = rtl::MilliSecondsBetween(from, start) / msPerColumn;
            const std::int64_t c1 = rtl::MilliSecondsBetween(to, start) / msPerColumn;
            RenderPiece(*piece, ToColumn(c0), msPerColumn, offset, ToColumn(c1));
        }
    }
    Rendered = true;
}

void RenderChannelItem(TRegChannelItem& item, double start, double stop, std::int32_t n, std::int32_t msPerColumn) {
    item.RenderColumns(start, stop, n, msPerColumn);
}

// ---- analog ----

void TRegAnChannelItem::SetColumnCount(std::int32_t n) {
    Columns.assign(static_cast<std::size_t>(std::max(n, 0)), ColumnEmpty);
    Rendered = false;
}

void TRegAnChannelItem::ClearColumns() {
    std::vector<std::uint32_t>().swap(Columns);
    Rendered = false;
}

void TRegAnChannelItem::RenderPiece(const TRegChannelData& piece, std::int32_t c0, std::int32_t s,
                                    std::int64_t offset, std::int32_t c1) {
    const auto* p = dynamic_cast<const TRegAnChannelData*>(&piece);
    if (!p || !CanRender(*p, s) || p->Codes.empty()) return;
    ClipColumns(c0, c1, Columns.size());
    const std::uint16_t* codes = p->Codes.data();
    const std::int64_t last = static_cast<std::int64_t>(p->Codes.size()) - 1;
    const double vmin = p->VMin;
    const double range = p->VMax - p->VMin;
    // Overloads stand at the tape's range limits; the value, and so the
    // position, only grows or only falls with the code, so the column's
    // extreme positions are those of its extreme codes.
    const auto position = [&](std::uint16_t code) {
        const double v = code == CodeNegOverload    ? vmin
                         : code == CodePosOverload ? p->VMax
                                                   : vmin + (code - 1) * range / CodeSteps;
        return Axis.PositionCode(v);
    };
    ForEachColumn(*p, c0, s, offset, c1, last, [&](std::size_t a, std::int64_t i, std::int64_t j) {
        std::uint16_t lo = codes[i], hi = codes[i];
        for (std::int64_t k = i + 1; k <= j; ++k) {
            lo = std::min(lo, codes[k]);
            hi = std::max(hi, codes[k]);
        }
        if (hi == CodeBreak) {
            Columns[a] = ColumnBreak;
        } else {
            const std::uint16_t pl = position(lo), ph = position(hi);
            Columns[a] = std::uint32_t{std::min(pl, ph)} | std::uint32_t{std::max(pl, ph)} << 16;
        }
    });
}

// ---- discrete ----

void TRegDnChannelItem::SetColumnCount(std::int32_t n) {
    const auto size = static_cast<std::size_t>(std::max(n, 0));
    ColumnHasData.assign(size, false);
    ColumnValue.assign(size, false);
    Rendered = false;
}

void TRegDnChannelItem::ClearColumns() {
    std::vector<bool>().swap(ColumnHasData);
    std::vector<bool>().swap(ColumnValue);
    Rendered = false;
}

// A column covers its samples from the previous column's last one to its
// own last one, both included, as analog columns do: a pulse at a column
// boundary shows in both columns rather than in neither, and a column
// narrower than a sample repeats that sample.
void TRegDnChannelItem::RenderPiece(const TRegChannelData& piece, std::int32_t c0, std::int32_t s,
                                    std::int64_t offset, std::int32_t c1) {
    const auto* p = dynamic_cast<const TRegDnChannelData*>(&piece);
    if (!p || !CanRender(*p, s) || p->Words.empty()) return;
    ClipColumns(c0, c1, ColumnHasData.size());
    const std::int64_t last = static_cast<std::int64_t>(p->SampleCount()) - 1;
    ForEachColumn(*p, c0, s, offset, c1, last, [&](std::size_t a, std::int64_t i, std::int64_t j) {
        ColumnHasData[a] = true;
        ColumnValue[a] = AnyBitSet(p->Words, static_cast<std::size_t>(i), static_cast<std::size_t>(j));
    });
}

}  // namespace RegArchive
