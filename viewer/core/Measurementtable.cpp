#include "viewer/core/Measurementtable.h"

#include "viewer/core/Periodtime.h"

namespace Viewer {

std::string MeasurementTitle(const RegArchive::TRegChannelItem& item) {
    std::string title = item.DevName + "\n" + item.ShortName;
    if (!item.Name.empty()) title += "\n" + item.Name;
    if (!item.Description.empty()) title += "\n" + item.Description;
    return title;
}

TMbTimeStamp TMeasurementTable::RowStamp(std::int64_t row) const {
    return RowTime(FPeriod.Start.Stamp(), FPeriod.SpanMs, FPeriod.Count, row);
}

std::string TMeasurementTable::TimeText(const TMbTimeStamp& stamp) const {
    const TMbTimeStamp local = MbTimeStampToSummerTime(stamp);
    return FTexts.FormatDate(local) + " " + FTexts.FormatTime(local);
}

std::string TMeasurementTable::CellText(std::int64_t row, std::int32_t column) const {
    if (column < 0 || column >= ColumnCount()) return {};
    const TMbTimeStamp t = RowStamp(row);
    if (column == 0) return TimeText(t);
    // The view channel's decimals, as in the channel list, without units.
    const RegArchive::TRegChannelItem& item = *FPeriod.GridItems[static_cast<std::size_t>(column - 1)];
    RegArchive::ValueState state;
    if (!item.StateAt(RegArchive::ArchiveTime(t), state)) return FTexts.NoDataStr;
    return item.StateText(FTexts, state, false);
}

}  // namespace Viewer
