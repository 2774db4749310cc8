#include "viewer/core/Measurementtable.h"

#include "operations/Mbtimestampformat.h"
#include "viewer/core/Periodtime.h"

#include <algorithm>
#include <optional>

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

std::int32_t TMeasurementTable::RowAt(RegArchive::ArchiveTime t) const {
    const std::int32_t count = RowCount();
    if (count <= 0 || FPeriod.SpanMs <= 0) return -1;
    const std::int64_t ms = std::max<std::int64_t>(0, RegArchive::ArchiveTimeDiffTenths(t, FPeriod.Start)) * 100;
    // The row of that time by proportion, then moved onto the first one not before it.
    std::int64_t row = std::min<std::int64_t>(count, ms * count / FPeriod.SpanMs);
    const auto before = [&](std::int64_t r) { return RegArchive::ArchiveTime(RowStamp(r)) < t; };
    while (row > 0 && !before(row - 1)) --row;
    while (row < count && before(row)) ++row;
    return row < count ? static_cast<std::int32_t>(row) : -1;
}

std::int32_t TMeasurementTable::FirstValueRow() const {
    if (RowCount() <= 0) return -1;
    std::optional<RegArchive::ArchiveTime> first;
    for (const auto& item : FPeriod.GridItems)
        for (const auto& piece : item->Pieces) {
            if (piece->TStop < FPeriod.Start || piece->TStart >= FPeriod.Stop) continue;
            const RegArchive::ArchiveTime from = std::max(piece->TStart, FPeriod.Start);
            if (!first || from < *first) first = from;
        }
    return first ? RowAt(*first) : -1;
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
