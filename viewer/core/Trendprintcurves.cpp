/*
 * Turns stored samples into page coordinates for the print. SampleSpanOnPage finds which samples
 * of a piece fall on the page and where the first and last of them lie; AnalogRuns and
 * DiscreteSegments both start from it. Analog codes become values, then positions, then thinned
 * polylines split at breaks, while discrete bits become stretches of equal state. Instants are in
 * days and spans in seconds or milliseconds, hence the factors 86400 and 1000.
 */
#include <algorithm>
#include <cmath>
#include "platform/DateTime.h"
#include "viewer/core/Trendprintpage.h"

namespace TrendView {

using RegArchive::TRegAnChannelData;
using RegArchive::TRegChannelData;
using RegArchive::TRegDnChannelData;

TSampleSpan SampleSpanOnPage(const TRegChannelData& data, const TTimeAxis& axis) {
    TSampleSpan span;
    const std::size_t stored = data.SampleCount();
    // An object without duration or a page without span has no time scale.
    if (data.SpanMs <= 0 || axis.SpanSeconds <= 0 || stored == 0) return span;
    // Sign is -1 on a page running backward, so its data ends at an earlier instant than it
    // starts; lo and hi put the two in time order.
    const double dataEnd = axis.PageStart + static_cast<double>(axis.Sign * axis.DataSeconds) / 86400.0;
    const double lo = std::min(axis.PageStart, dataEnd), hi = std::max(axis.PageStart, dataEnd);
    const double t0 = data.StartTime, t1 = data.StopTime;
    if (!(t0 < hi && t1 > lo)) return span;
    const std::int64_t v = data.Mcnt ? data.Mcnt : 1;
    // p / v is Gmc / v rounded up, and sample indices come from p * ms / dv. With Gmc 10, Mcnt 4
    // and SpanMs 1000, a page that begins 500 ms into the piece starts at sample 13 * 500 / 4000 =
    // 1.
    const std::int64_t p = std::int64_t{data.Gmc} + v - 1;
    const std::int64_t dv = data.SpanMs * v;
    double tFirst = t0, tLast = hi;
    span.First = 0;
    if (t0 < lo) {
        span.First = p * rtl::MilliSecondsBetween(t0, lo) / dv;
        tFirst = lo;
    }
    if (t1 < hi) {
        span.Last = p / v;
        tLast = t1;
    } else {
        span.Last = p * rtl::MilliSecondsBetween(t0, hi) / dv;
    }
    // Callers index the samples up to Last, so it must not pass the stored count, whatever the
    // duration implies.
    span.Last = std::min<std::int64_t>(span.Last, static_cast<std::int64_t>(stored) - 1);
    if (span.First > span.Last) return span;
    // Measured from the page start, so a short last page running backward
    // still ends where its data ends.
    const std::int64_t scale = 1000 * axis.SpanSeconds;
    // Scaled by the full page span, not by the data on it: with Length 20000 and a span of 3600 s,
    // an instant 900 s in lies at 5000.
    span.PosFirst = axis.Length * rtl::MilliSecondsBetween(axis.PageStart, tFirst) / scale;
    span.PosLast = axis.Length * rtl::MilliSecondsBetween(axis.PageStart, tLast) / scale;
    span.Empty = false;
    return span;
}

// Maps the axis range, widened by its offsets, onto e..d, where d may be the smaller. With the
// range 0 to 100, no offsets, e 1000 and d 200, the value 25 gives 800. Values outside land on the
// nearer edge; a range of zero width returns false and leaves position untouched.
bool ValuePosition(const RegArchive::TAnAxis& axis, double value, int e, int d, int& position) {
    const double lo = axis.Low - axis.LowerOffset, hi = axis.High + axis.UpperOffset;
    if (hi == lo) return false;
    const double f = (value - lo) / (hi - lo);
    position = f <= 0 ? e : f >= 1 ? d : static_cast<int>(std::trunc(e + (d - e) * f));
    return true;
}

namespace {

// Keeps of each page-unit column along time its first, lowest, highest and
// last point: what a printer can show of it.
class ColumnReducer {
public:
    // Holds a reference to out, which must outlive the reducer. The last column reaches out only
    // through a closing Flush.
    explicit ColumnReducer(std::vector<TPagePoint>& out, int direction) : FOut(out), FDirection(direction) {}
    void Add(int t, int v) {
        if (!FOpen || t != FT) {
            Flush();
            FOpen = true;
            FT = t;
            FFirst = FLast = FMin = FMax = v;
            FMinAt = FMaxAt = 0;
            FCount = 0;
        }
        // The indices remember which extreme came first. Values 5, 9, 2, 6 in one column come out
        // in that order, not with 2 ahead of 9.
        if (v < FMin) FMin = v, FMinAt = FCount;
        if (v > FMax) FMax = v, FMaxAt = FCount;
        FLast = v;
        ++FCount;
    }
    void Flush() {
        if (!FOpen) return;
        Emit(FFirst);
        if (FMinAt <= FMaxAt) Emit(FMin), Emit(FMax);
        else Emit(FMax), Emit(FMin);
        Emit(FLast);
        FOpen = false;
    }

private:
    void Emit(int v) {
        const TPagePoint p = FDirection == 0 ? TPagePoint{FT, v} : TPagePoint{v, FT};
        // Dropping repeats shrinks a flat column to one point.
        if (FOut.empty() || !(FOut.back() == p)) FOut.push_back(p);
    }
    std::vector<TPagePoint>& FOut;
    int FDirection;
    bool FOpen = false;
    int FT = 0, FFirst = 0, FLast = 0, FMin = 0, FMax = 0, FMinAt = 0, FMaxAt = 0, FCount = 0;
};

// Break codes must be caught by the caller. Overload codes are pinned to the ends of the range;
// code 1 is VMin and code CodeSteps + 1 is VMax.
double CodeToValue(const TRegAnChannelData& data, std::uint16_t code) {
    if (code == RegArchive::CodeNegOverload) return data.VMin;
    if (code == RegArchive::CodePosOverload) return data.VMax;
    return data.VMin + (code - 1) * (data.VMax - data.VMin) / RegArchive::CodeSteps;
}

}  // namespace

std::vector<std::vector<TPagePoint>> AnalogRuns(const TRegAnChannelData& data, const TTimeAxis& axis,
                                                 const RegArchive::TAnAxis& valueAxis, int e, int d, int direction) {
    std::vector<std::vector<TPagePoint>> runs;
    const TSampleSpan span = SampleSpanOnPage(data, axis);
    int probe = 0;
    // The result depends on the axis alone, so one probe here lets the loop ignore it.
    if (span.Empty || !ValuePosition(valueAxis, 0, e, d, probe)) return runs;
    std::vector<TPagePoint> run;
    auto endRun = [&](ColumnReducer& r) {
        r.Flush();
        if (!run.empty()) runs.push_back(std::move(run));
        run.clear();
    };
    auto reducer = std::make_unique<ColumnReducer>(run, direction);
    for (std::int64_t i = span.First; i <= span.Last; ++i) {
        const std::uint16_t code = data.Codes[static_cast<std::size_t>(i)];
        if (code == RegArchive::CodeBreak) {
            endRun(*reducer);
            reducer = std::make_unique<ColumnReducer>(run, direction);
            continue;
        }
        int v = 0;
        ValuePosition(valueAxis, CodeToValue(data, code), e, d, v);
        reducer->Add(static_cast<int>(axis.Origin + span.Position(i)), v);
    }
    endRun(*reducer);
    return runs;
}

std::vector<TStateSegment> DiscreteSegments(const TRegDnChannelData& data, const TTimeAxis& axis) {
    std::vector<TStateSegment> out;
    const TSampleSpan span = SampleSpanOnPage(data, axis);
    if (span.Empty || span.Last <= span.First) return out;
    bool s = data.Bit(static_cast<std::size_t>(span.First));
    std::int64_t from = span.First;
    // Bits 0 0 1 1 0 give two segments, off from sample 0 to 2 and on from 2 to 4. The last sample
    // marks just the end, so its bit is not read.
    for (std::int64_t i = span.First + 1; i < span.Last; ++i) {
        if (data.Bit(static_cast<std::size_t>(i)) == s) continue;
        out.push_back({axis.Origin + span.Position(from), axis.Origin + span.Position(i), s});
        from = i;
        s = !s;
    }
    out.push_back({axis.Origin + span.Position(from), axis.Origin + span.Position(span.Last), s});
    return out;
}

}  // namespace TrendView
