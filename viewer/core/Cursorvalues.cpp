#include "viewer/core/Cursorvalues.h"

#include "operations/Mbtimestampformat.h"

namespace Viewer {

void TCursorValues::Update(const RegArchive::TRegPeriod& period, bool shown, RegArchive::ArchiveTime t) {
    if (period.IsUnset()) {
        FValues.clear();
        return;
    }
    FValues.assign(period.AllItems.size(), RegArchive::ValueState{});
    if (!shown) return;
    for (std::size_t i = 0; i < FValues.size(); ++i)
        if (!period.AllItems[i]->StateAt(t, FValues[i])) FValues[i] = RegArchive::ValueState{};
}

std::string TCursorValues::TextOf(const RegArchive::TRegPeriod& period, const RegArchive::TExportCtx& texts,
                                  std::int64_t viewChannelId) const {
    const std::size_t n = std::min(FValues.size(), period.AllItems.size());
    for (std::size_t i = 0; i < n; ++i)
        if (period.AllItems[i]->Id == viewChannelId) return period.AllItems[i]->StateText(texts, FValues[i], true);
    return {};
}

std::string CursorTimeText(const RegArchive::TExportCtx& texts, RegArchive::ArchiveTime t) {
    return FormatMbTimeStamp(texts.TimeFmt + " " + texts.DateFmt, MbTimeStampToSummerTime(t.Stamp()));
}

}  // namespace Viewer
