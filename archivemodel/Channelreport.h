#pragma once
// The data of the channel part of the viewer's printed report: for the
// analog channels the user chose, over a range cut into periods of whole
// minutes, the sum, mean, extremes, counts and times of the samples with a
// value, in overload and in break, gathered tick by tick from the archive,
// and the recorders of the view. Window thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Db {
class TConnection;
}

namespace RegArchive {

class TRegAnChannelData;

// Statistics of one channel over one period; times are date-times in the
// archive's time base (standard time), durations milliseconds.
struct TRegReportPeriod {
    double Begin = 0;
    double End = 0;
    double Sum = 0;
    double SumComp = 0;
    double Min = 0;  // valid when Count > 0
    double Max = 0;
    std::int64_t Count = 0;  // ticks with a value
    std::int64_t OverloadCount = 0;
    std::int64_t BreakCount = 0;
    double ValueTime = 0;
    double ValueTimeComp = 0;
    double OverloadTime = 0;
    double OverloadTimeComp = 0;
    double BreakTime = 0;
    double BreakTimeComp = 0;

    TRegReportPeriod() = default;
    TRegReportPeriod(double begin, double end) : Begin(begin), End(end) {}
    // Counts ticks t0 to t1 - 1 of the piece (a tick past its samples has
    // none), each at its tick time, summing with compensation.
    void AddTicks(const TRegAnChannelData& piece, std::uint64_t t0, std::uint64_t t1);
};

struct TRegReportChannel {
    std::int64_t ChinfoId = 0;
    std::int32_t ChType = 8;  // 8 until the first data row fills the texts
    std::int32_t ChIndex = 0;
    std::string DevName;
    std::string ShortName;
    std::string Name;
    std::string Description;
    std::int32_t Prec = 0;  // 0 to 6
    std::string Units;
    std::string ZeroText;
    std::vector<TRegReportPeriod> Periods;
    // The recorder's serial number, and the name the report's fields use:
    // the short name, or for a short name an earlier channel has already,
    // the short name, "-" and the serial (field names end at their "_").
    std::int64_t DevSerial = 0;
    std::string Key;

    explicit TRegReportChannel(std::int64_t chinfoId) : ChinfoId(chinfoId) {}
};

class TRegReport {
public:
    double Begin = 0;
    double End = 0;
    std::int32_t PeriodCount = 0;
    // One line per recorder of the view, in the same order.
    std::vector<std::string> Models;
    std::vector<std::string> Serials;
    std::vector<std::string> DeviceNames;
    std::vector<TRegReportChannel> Channels;

    // Removes the channels; the rest stays.
    void Clear() { Channels.clear(); }
    // Range and periods: stepMinutes 0 (or less) one period; else whole
    // steps from begin and, when the range does not end on one, a shorter
    // last period ending exactly at end. Every channel gets fresh periods.
    void SetPeriods(double begin, double end, std::int32_t stepMinutes);
    // Fills the recorder lists, the channels' texts and keys and adds the
    // samples of the view's analog data rows to the periods. Nothing on a
    // closed connection; ERegArchive when begin is not before end; database
    // errors reach the caller.
    void Load(Db::TConnection& connection, double begin, double end, std::int64_t viewId);
    // The channel whose key is the text; null when none.
    const TRegReportChannel* FindChannel(std::string_view key) const;

private:
    void AssignKeys();
};

}  // namespace RegArchive
