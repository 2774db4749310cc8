#include "viewer/core/Periodtime.h"

#include <cmath>

#include "base/Registratortime.h"
#include "platform/Exception.h"

namespace Viewer {

TMbTimeStamp RowTime(const TMbTimeStamp& start, std::int64_t spanMs, std::int64_t count, std::int64_t row) {
    TMbTimeStamp t = start;
    if (count <= 0 || row <= 0 || spanMs <= 0) return t;
    // row × span would overflow for long periods; split the span so every
    // product stays below count².
    const std::int64_t whole = spanMs / count;
    const std::int64_t rest = spanMs % count;
    MbTimeStampAddMilliseconds(t, row * whole + row * rest / count);
    return t;
}

TRecorderPeriod CalendarPeriod(double firstDay, double lastDay) {
    return {PrevPagerReference(firstDay), NextPagerReference(lastDay)};
}

double PrevPagerReference(double firstDay) { return RemoveDaylightSaving(std::floor(firstDay)); }

double NextPagerReference(double lastDay) { return RemoveDaylightSaving(std::floor(lastDay) + 1); }

std::int64_t LabelTimeFromPickers(double date, double time) {
    const double local = std::floor(date) + (time - std::floor(time));
    TMbTimeStamp stamp = MbTimeStampFromDateTime(RemoveDaylightSaving(local));
    stamp.Hundredths = 0;
    if (!MbTimeStampIsValid(stamp))
        throw rtl::EConvertError("Дата метки вне допустимого диапазона (1900-2099)");
    return static_cast<std::int64_t>(MbTimeStampToUInt64(stamp));
}

double LabelTimeToPickers(std::int64_t rtime) {
    return AddDaylightSaving(MbTimeStampToDateTime(MbTimeStampFromUInt64(static_cast<std::uint64_t>(rtime))));
}

}  // namespace Viewer
