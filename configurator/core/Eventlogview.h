#pragma once
// What the event-log viewer shows, free of widgets: the caption, the grid
// cells with their colours, and the CSV export of the whole log.

#include <string>

#include "platform/Grid.h"

class TRegEventLog;

namespace Configurator {

inline constexpr int EventLogColCount = 9;
inline constexpr int EventLogHeaderRows = 2;

// "Журнал событий регистратора №<n> от <time>", then " [<source>]" when a
// source name is given.
std::string EventLogCaption(const TRegEventLog& log, const std::string& sourceName);
// The file name the export offers, without its extension.
std::string EventLogExportFileName(const TRegEventLog& log);
// The log's CSV in code page 1251 through a temporary file beside the
// target, which then replaces it; a previous file is kept as ".bak". A
// failure leaves the target as it was and raises.
void ExportEventLogFile(const TRegEventLog& log, const std::string& target);

// The viewer grid's cells: two header rows, then one row per event in the
// log's order. Invalid dates, times, types and values are shown marked,
// never hidden.
class TEventLogGridSource : public rtl::TGridSource {
public:
    explicit TEventLogGridSource(const TRegEventLog& log) : FLog(log) {}

    int RowCount() const;
    void DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) override;

private:
    void DescribeEvent(int Col, int Index, rtl::TGridCellLook& Look) const;

    const TRegEventLog& FLog;
};

}  // namespace Configurator
