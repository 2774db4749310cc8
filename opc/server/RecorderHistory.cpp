#include "opc/server/RecorderHistory.h"

#include "opc/server/DeviceBase.h"
#include "opc/server/DeviceNet.h"
#include "opc/server/SampleCursor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace opcserver {

namespace {

bool IsArchiveFamily(std::uint32_t family) noexcept { return family <= histfamily::DO; }
bool IsReportFamily(std::uint32_t family) noexcept
{
    return family >= histfamily::Hourly && family <= histfamily::Monthly;
}

// The raw reads store at consecutive indexes; the container grows with them.
void Append(HistItemValues& values, std::size_t index)
{
    if (values.Size() <= index)
        values.SetSize(index + 1);
}

// Parses the header once, whoever comes first; true when the channel has
// samples in this section. The parsed state is read only after this.
bool PrepareSection(HistorySection& hs, ChannelFamily family, std::uint32_t channel)
{
    std::lock_guard guard(hs.access);
    EnsureHeaderParsed(hs.section);
    return IsChannelRecorded(hs.section, family, channel) && ChannelPeriod(hs.section, family, channel) > 0;
}

// Reads the channel's sample of `tick`, n bytes that `fetch(scratch)`
// gives, and stores it at index.
template <class Fetch>
void EmitSample(HistorySection& hs, ChannelFamily family, std::uint32_t channel, std::uint64_t tick, std::size_t n,
                Fetch&& fetch, std::size_t index, HistItemValues& values)
{
    const ArchiveSection& s = hs.section;
    std::array<std::uint8_t, 64> scratch{};
    if (n == 0 || n > scratch.size())
        throw EGenStreamReader(true);
    const std::uint8_t* bytes = nullptr;
    {
        // The bytes stay where they are once fetched: only the fetch needs the lock.
        std::lock_guard guard(hs.access);
        bytes = fetch(scratch.data());
    }
    switch (family) {
    case ChannelFamily::AI:
    case ChannelFamily::AO: {
        const auto& layouts = family == ChannelFamily::AI ? s.aiChannels : s.aoChannels;
        const auto raw = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
        EmitAnalogSample(s, layouts.at(channel), raw, tick, index, values);
        break;
    }
    case ChannelFamily::DI:
    case ChannelFamily::DO: EmitDiscreteSample(s, std::span(bytes, n), channel, tick, index, values); break;
    }
}

// The last tick on which the channel records whose time is at or before t,
// correcting the tick estimate from the tick length against exact times.
std::optional<std::uint64_t> TickAtOrBefore(const ArchiveSection& s, ChannelFamily family, std::uint32_t channel,
                                            FileTime t)
{
    const std::uint64_t p = ChannelPeriod(s, family, channel);
    const std::uint64_t last = AlignToPeriod(s, family, channel, s.TickCount());
    std::uint64_t k = std::min<std::uint64_t>(AlignToPeriod(s, family, channel, TickAt(s, t)), last);
    while (TickTime(s, k) > t) {
        if (k < p)
            return std::nullopt;
        k -= p;
    }
    while (k + p <= last && TickTime(s, k + p) <= t)
        k += p;
    return k;
}

bool TakesPart(const ArchiveSection& s, FileTime from, FileTime to) noexcept
{
    const FileTime start = s.startTime, end = s.endTime;
    return (from <= start && start < to) || (from < end && end <= to) || (start <= from && end >= to);
}

// The raw walk over the sections in time order: values strictly ascending,
// OPC_S_MOREDATA only when a value beyond the maximum exists.
class RawWalk {
public:
    RawWalk(ChannelFamily family, std::uint32_t channel, FileTime from, FileTime to, std::uint32_t maxValues,
            HistItemValues& values)
        : family_(family), channel_(channel), from_(from), to_(to), max_(maxValues), values_(values)
    {
    }

    // False once the walk is over.
    bool Section(HistorySection& hs)
    {
        if (!hs.section.stream || !PrepareSection(hs, family_, channel_))
            return true;
        const ArchiveSection& s = hs.section;
        const FileTime a = std::max<FileTime>(from_, s.startTime);
        const FileTime b = std::min<FileTime>(to_, s.endTime);
        const std::uint64_t p = ChannelPeriod(s, family_, channel_);
        const std::uint64_t n = s.TickCount();
        // Start a period early: the tick estimate may be one off, the exact
        // tick times decide.
        std::uint64_t k = AlignToPeriod(s, family_, channel_, std::min<std::uint64_t>(TickAt(s, a), n));
        k = k >= p ? k - p : 0;
        for (TSampleCursor cursor(s, family_, channel_, k); k <= n; k += p, cursor.Next()) {
            const FileTime t = TickTime(s, k);
            if (t > b)
                break;
            if (t < a || (count_ != 0 && t <= last_))
                continue;
            if (max_ != 0 && count_ >= max_) {
                more_ = true;
                return false;
            }
            Append(values_, count_);
            EmitSample(hs, family_, channel_, k, cursor.SampleBytes(),
                       [&](std::uint8_t* scratch) { return cursor.Bytes(scratch); }, count_, values_);
            ++count_;
            last_ = t;
        }
        return true;
    }

    HRESULT Status() const noexcept { return more_ ? OPC_S_MOREDATA : count_ ? S_OK : OPC_S_NODATA; }

private:
    ChannelFamily family_;
    std::uint32_t channel_;
    FileTime from_, to_;
    std::uint32_t max_;
    HistItemValues& values_;
    std::size_t count_ = 0;
    FileTime last_ = 0; // stamp of the last value stored, once count_ > 0
    bool more_ = false;
};

std::size_t ReportList(std::uint32_t family) noexcept { return family - histfamily::Hourly + 1; }

} // namespace

CBaseModbus* DeviceTapeLink::Transport()
{
    return FDevice.network ? FDevice.network->transport.get() : nullptr;
}

std::uint32_t DeviceTapeLink::ReplyTimeout() const { return FDevice.timeout; }
std::uint32_t DeviceTapeLink::RetryCount() const { return FDevice.retryCount; }

FileTime TickTime(const ArchiveSection& s, std::uint64_t tick) noexcept
{
    const std::uint32_t n = s.TickCount();
    if (n == 0)
        return s.startTime;
    // k × duration overflows 64 bits for tapes of a few days at 100-ms ticks.
    const __int128 offset = static_cast<__int128>(tick) * s.duration / n;
    return static_cast<FileTime>(static_cast<__int128>(s.startTime) + offset);
}

std::uint32_t TickAt(const ArchiveSection& s, FileTime t) noexcept
{
    if (t <= s.startTime || !(s.msPerTick > 0))
        return 0;
    const double tick = static_cast<double>(t - s.startTime) / 10000.0 / s.msPerTick;
    if (!(tick < 4294967295.0))
        return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(tick);
}

void EmitAnalogSample(const ArchiveSection& s, const ChannelLayout& layout, std::uint16_t raw, std::uint64_t tick,
                      std::size_t index, HistItemValues& values)
{
    float v;
    std::uint32_t quality = HdaQualityGood;
    if (raw == 0xFFFF) {
        v = std::numeric_limits<float>::quiet_NaN();
        quality = HdaQualitySensorFailure;
    } else if (raw == 0) {
        v = layout.rangeMin - 1.0f;
        quality = HdaQualityLow;
    } else if (raw == 0xFFFE) {
        v = layout.rangeMax + 1.0f;
        quality = HdaQualityHigh;
    } else {
        v = layout.rangeMin +
            (static_cast<float>(raw - 1) * (layout.rangeMax - layout.rangeMin)) / static_cast<float>(65532.0);
    }
    values.SetValue(index, Value::FromR4(v), quality, TickTime(s, tick));
}

void EmitDiscreteSample(const ArchiveSection& s, std::span<const std::uint8_t> mask, std::uint32_t channel,
                        std::uint64_t tick, std::size_t index, HistItemValues& values)
{
    const bool set = channel / 8 < mask.size() && (mask[channel / 8] >> (channel % 8) & 1) != 0;
    values.SetValue(index, Value::FromBool(set), HdaQualityGood, TickTime(s, tick));
}

HRESULT RecorderHistory::ReadAtTime(std::uint32_t family, std::uint32_t channel, std::span<const FileTime> times,
                                    HistItemValues& values)
{
    if (times.empty())
        return E_INVALIDARG;
    values.SetSize(times.size());
    for (std::size_t i = 0; i < times.size(); ++i)
        values.SetValue(i, Value(), HdaQualityNoData, times[i]);
    if (IsArchiveFamily(family))
        return ReadArchiveAtTime(family, channel, times, values);
    if (IsReportFamily(family))
        return ReadReportAtTime(family, channel, times, values);
    return E_INVALIDARG;
}

HRESULT RecorderHistory::ReadRaw(std::uint32_t family, std::uint32_t channel, FileTime start, FileTime end,
                                 bool bounds, std::uint32_t maxValues, HistItemValues& values)
{
    if (end == 0)
        end = HistoryNoEnd;
    if (start > end)
        std::swap(start, end);
    if (IsArchiveFamily(family))
        return ReadArchiveRaw(family, channel, start, end, maxValues, values);
    if (IsReportFamily(family))
        return ReadReportRaw(family, channel, start, end, bounds, maxValues, values);
    return E_INVALIDARG;
}

HRESULT RecorderHistory::ReadArchiveAtTime(std::uint32_t family, std::uint32_t channel,
                                           std::span<const FileTime> times, HistItemValues& values)
{
    if (!IsArchiveFamily(family))
        return E_INVALIDARG;
    const auto f = static_cast<ChannelFamily>(family);
    for (std::size_t i = 0; i < times.size(); ++i) {
        const FileTime t = times[i];
        SharedHold hold(archiveLock);
        const auto it = std::find_if(archiveSections.begin(), archiveSections.end(), [t](const auto& hs) {
            const ArchiveSection& s = hs->section;
            return s.timesValid && s.startTime <= t && t <= s.endTime;
        });
        if (it == archiveSections.end() || !(*it)->section.stream)
            continue;
        HistorySection& hs = **it;
        try {
            if (!PrepareSection(hs, f, channel))
                continue;
            if (const auto k = TickAtOrBefore(hs.section, f, channel, t)) {
                TSampleReader reader(hs.section, f);
                EmitSample(hs, f, channel, *k, reader.SampleBytes(),
                           [&](std::uint8_t* scratch) { return reader.Bytes(channel, *k, scratch); }, i, values);
            }
        } catch (...) {
            // This time keeps its no-data slot; the others are still read.
        }
    }
    return S_OK;
}

HRESULT RecorderHistory::ReadArchiveRaw(std::uint32_t family, std::uint32_t channel, FileTime start, FileTime end,
                                        std::uint32_t maxValues, HistItemValues& values)
{
    if (!IsArchiveFamily(family))
        return E_INVALIDARG;
    SharedHold hold(archiveLock);
    std::vector<HistorySection*> taking;
    for (const auto& hs : archiveSections)
        if (hs->section.timesValid && TakesPart(hs->section, start, end))
            taking.push_back(hs.get());
    // A grown tape comes back at the end of the list; values go by time.
    std::stable_sort(taking.begin(), taking.end(), [](const HistorySection* x, const HistorySection* y) {
        return x->section.startTime < y->section.startTime;
    });
    RawWalk walk(static_cast<ChannelFamily>(family), channel, start, end, maxValues, values);
    for (HistorySection* hs : taking) {
        try {
            if (!walk.Section(*hs))
                break;
        } catch (...) {
            // The rest of this tape is lost to the read; what it gave stays.
        }
    }
    return walk.Status();
}

HRESULT RecorderHistory::ReadReportAtTime(std::uint32_t family, std::uint32_t channel,
                                          std::span<const FileTime> times, HistItemValues& values)
{
    if (!IsReportFamily(family))
        return E_INVALIDARG;
    const std::size_t list = ReportList(family);
    for (std::size_t i = 0; i < times.size(); ++i) {
        SharedHold hold(reportLock);
        if (!report.ReportsBuilt() || channel >= MaxTotalisers)
            continue;
        for (const TReportRecord& r : report.List(list))
            if (r.utcTime == times[i] && r.raw[channel].sampleCount != 0)
                values.SetValue(i, Value::FromR8(r.values[channel]), HdaQualityGood, r.utcTime);
    }
    return S_OK;
}

HRESULT RecorderHistory::ReadReportRaw(std::uint32_t family, std::uint32_t channel, FileTime start, FileTime end,
                                       bool bounds, std::uint32_t maxValues, HistItemValues& values)
{
    if (!IsReportFamily(family))
        return E_INVALIDARG;
    SharedHold hold(reportLock);
    if (!report.ReportsBuilt() || channel >= report.GetTotaliserCount() || channel >= MaxTotalisers)
        return OPC_S_NODATA;
    std::size_t n = 0;
    for (const TReportRecord& r : report.List(ReportList(family))) {
        const FileTime t = r.utcTime;
        const bool inside = bounds ? start <= t && t <= end : start < t && t < end;
        if (!inside || r.raw[channel].sampleCount == 0)
            continue;
        // Only a value beyond the maximum makes it "more".
        if (maxValues != 0 && n >= maxValues)
            return OPC_S_MOREDATA;
        Append(values, n);
        values.SetValue(n++, Value::FromR8(r.values[channel]), HdaQualityGood, t);
    }
    return n ? S_OK : OPC_S_NODATA;
}

} // namespace opcserver
