#pragma once
// The values of the view's channels under the trend cursor, one record per
// channel of the period in the period's order, and their texts in the
// channel list, found by the view channel's id so that the list's own
// order (or a sort of it) cannot show one channel's value on another's row.

#include <cstdint>
#include <string>
#include <vector>

#include "archivemodel/Exportctx.h"
#include "archivemodel/Regperiod.h"

namespace Viewer {

class TCursorValues {
public:
    // Empties the records while the period is unset; else one per channel,
    // each the sample at t, or no data when hidden or no sample covers t.
    void Update(const RegArchive::TRegPeriod& period, bool shown, RegArchive::ArchiveTime t);
    void Clear() { FValues.clear(); }

    std::size_t Size() const noexcept { return FValues.size(); }
    const RegArchive::ValueState& At(std::size_t i) const { return FValues.at(i); }
    // The channel list's "значение" text of the view channel (history_ch
    // id), with units; "" when the period holds no such channel.
    std::string TextOf(const RegArchive::TRegPeriod& period, const RegArchive::TExportCtx& texts,
                       std::int64_t viewChannelId) const;

private:
    std::vector<RegArchive::ValueState> FValues;
};

// The status bar's cursor text: the time in summer time, a blank and the
// date, in the display settings' formats.
std::string CursorTimeText(const RegArchive::TExportCtx& texts, RegArchive::ArchiveTime t);

}  // namespace Viewer
