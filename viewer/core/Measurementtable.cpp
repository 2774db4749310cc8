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
    const std::string text = FPeriod.GridItems[static_cast<std::size_t>(column - 1)]->TextAt(FTexts, RegArchive::ArchiveTime(t));
    return text.empty() ? FTexts.NoDataStr : text;
}

}  // namespace Viewer
