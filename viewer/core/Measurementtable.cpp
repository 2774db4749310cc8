#include "viewer/core/Measurementtable.h"

#include "operations/Mbtimestampformat.h"
#include "viewer/core/Periodtime.h"

namespace Viewer {

std::string MeasurementTitle(const RegArchive::TRegChannelItem& item) {
    std::string title = item.DevName + "\n" + item.ShortName;
    if (!item.Name.empty()) title += "\n" + item.Name;
    if (!item.Description.empty()) title += "\n" + item.Description;
    return title;
}

TMbTimeStamp TMeasurementTable::RowStamp(std::int64_t row) const {
    const TMbTimeStamp start = FPeriod.Start.Stamp();
    const std::uint64_t key = MbTimeStampToUInt64(start);
    TLastRow& last = FLastRow;
    if (row != last.Row || key != last.Start || FPeriod.SpanMs != last.SpanMs || FPeriod.Count != last.Count)
        last = {row, FPeriod.SpanMs, FPeriod.Count, key, RowTime(start, FPeriod.SpanMs, FPeriod.Count, row)};
    return last.Stamp;
}

std::string TMeasurementTable::TimeText(const TMbTimeStamp& stamp) const {
    const TMbTimeStamp local = MbTimeStampToSummerTime(stamp);
    std::string text;
    AppendMbTimeStamp(text, FTexts.DateFmt, local);
    text += ' ';
    AppendMbTimeStamp(text, FTexts.TimeFmt, local);
    return text;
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
