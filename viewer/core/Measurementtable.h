#pragma once
// The measurement table over the period: one row per tenth of a second,
// nothing stored per row. The first column shows the row's time in local
// (summer) time, the others the table channels' values at the recorder
// time of the row, with the view channel's decimals and without units.

#include <cstdint>
#include <string>

#include "archivemodel/Exportctx.h"
#include "archivemodel/Regperiod.h"

namespace Viewer {

// The column title of a channel: recorder, designation, then the channel
// name and the view comment when they are not empty, one per line.
std::string MeasurementTitle(const RegArchive::TRegChannelItem& item);

class TMeasurementTable {
public:
    TMeasurementTable(const RegArchive::TRegPeriod& period, const RegArchive::TExportCtx& texts)
        : FPeriod(period), FTexts(texts) {}

    const RegArchive::TRegPeriod& Period() const noexcept { return FPeriod; }
    std::int32_t RowCount() const { return FPeriod.IsUnset() ? 0 : FPeriod.Count; }
    // The time column and one per table channel.
    std::int32_t ColumnCount() const { return 1 + static_cast<std::int32_t>(FPeriod.GridItems.size()); }
    // The recorder time of a row.
    TMbTimeStamp RowStamp(std::int64_t row) const;
    // "" for a column past the table channels.
    std::string CellText(std::int64_t row, std::int32_t column) const;
    // The first row at or after the earliest sample of the table channels
    // within the period; -1 when none holds one.
    std::int32_t FirstValueRow() const;
    // The first row at or after the recorder time; -1 past the last row.
    std::int32_t RowAt(RegArchive::ArchiveTime t) const;
    // The date, a blank and the time of a recorder stamp, in summer time.
    std::string TimeText(const TMbTimeStamp& stamp) const;

private:
    const RegArchive::TRegPeriod& FPeriod;
    const RegArchive::TExportCtx& FTexts;
    // The stamp of the row last asked for, with the period it was of: the
    // view asks a row's cells one after another.
    struct TLastRow {
        std::int64_t Row = -1, SpanMs = 0, Count = 0;
        std::uint64_t Start = 0;
        TMbTimeStamp Stamp{};
    };
    mutable TLastRow FLastRow;
};

}  // namespace Viewer
