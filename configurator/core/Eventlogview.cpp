// The event-log viewer's texts, cells and CSV export.
#include "configurator/core/Eventlogview.h"
#include "configurator/core/Recordviewers.h"

#include "base/Registratortime.h"
#include "base/Vystream.h"
#include "platform/DateTime.h"
#include "platform/Format.h"
#include "records/Csvtextwriter.h"
#include "records/Regcsvexport.h"
#include "records/Regeventlog.h"

namespace Configurator {

namespace {

using rtl::TGridBackground;
using rtl::TGridHAlign;

// Types 0 to 19 are shown by name; DescribeEvent prints others as numbers on red.
constexpr int EventLogLastNamedType = 19;

// Column 6 has no head of its own because the time head in column 5 stands for both the start and
// the end column.
const char* const EventLogHeads[EventLogColCount] = {"№",    "Подтверждение", "Источник", "Тип",    "Авария",
                                                     "Время", "",             "Значение", "Лента №"};

std::string EventStampText(const rdt_stamp& stamp) {
    return RegDateWordToText(stamp.date) + " " + RegTimeWordToText(stamp.time);
}

// The text is set even for a bad stamp, so the user sees what was stored. One invalid half, date
// or time, is enough to turn the cell red.
void DescribeEventStamp(const rdt_stamp& stamp, rtl::TGridCellLook& look) {
    look.Text = EventStampText(stamp);
    if (!rdt_date_is_valid(stamp.date) || !rdt_time_is_valid(stamp.time)) look.Background = TGridBackground::Red;
}

constexpr const char* EventLogCheckMark = "\u2713";

}  // namespace

std::string EventLogCaption(const TRegEventLog& log, const std::string& sourceName) {
    std::string caption = rtl::Format("Журнал событий регистратора №%u", log.Serial) + " от " +
                          rtl::FormatDateTime("ddddd tt", log.DateTime);
    if (!sourceName.empty()) caption += " [" + sourceName + "]";
    return caption;
}

std::string EventLogExportFileName(const TRegEventLog& log) {
    // A fixed pattern with underscores is used here, unlike the caption's locale format, because
    // Windows does not allow colons in file names.
    return rtl::Format("Журнал событий регистратора №%u от %s", log.Serial,
                       rtl::FormatDateTime("yyyy-mm-dd hh_nn_ss", log.DateTime));
}

void ExportEventLogFile(const TRegEventLog& log, const std::string& target) {
    // The export is passed as a callback that writes line by line, which leaves opening and
    // replacing the file to the helper.
    WriteAnsiCsvKeepingBackup([&](const TCsvLineOutput& out) { ExportEventLogToCSV(log, out); }, target, "evt");
}

// An empty log still has its two header rows.
int TEventLogGridSource::RowCount() const { return EventLogHeaderRows + static_cast<int>(FLog.Items.size()); }

void TEventLogGridSource::DescribeCell(int Col, int Row, bool, rtl::TGridCellLook& Look) {
    if (Col < 0 || Col >= EventLogColCount || Row < 0) return;
    if (Row < EventLogHeaderRows) {
        Look.HAlign = TGridHAlign::Center;
        // Only the two time columns differ in the second header row. The other columns give the
        // same head in both rows.
        if (Row == 1 && (Col == 5 || Col == 6))
            Look.Text = Col == 5 ? "начало" : "окончание";
        else
            Look.Text = EventLogHeads[Col];
        return;
    }
    // Grid row 2 is event 0. Rows past the last event are left blank.
    const int index = Row - EventLogHeaderRows;
    if (index < static_cast<int>(FLog.Items.size())) DescribeEvent(Col, index, Look);
}

// Index must already be within the log's items, as DescribeCell checks before calling.
void TEventLogGridSource::DescribeEvent(int Col, int Index, rtl::TGridCellLook& Look) const {
    const TRegEventLog::TRegEventItem& item = FLog.Items[static_cast<std::size_t>(Index)];
    switch (Col) {
    case 0:
        Look.HAlign = TGridHAlign::Right;
        Look.Text = std::to_string(item.EventId);
        break;
    case 1:
        Look.HAlign = TGridHAlign::Center;
        if (item.Ack) Look.Text = EventLogCheckMark;
        break;
    case 2:
        Look.HAlign = TGridHAlign::Center;
        Look.Text = FLog.GetEventSourceText(item);
        break;
    case 3: {
        Look.HAlign = TGridHAlign::Center;
        const int type = item.Type;
        if (type >= 0 && type <= EventLogLastNamedType) {
            Look.Text = EventTypeText(type);
        } else {
            // The number is shown as an unsigned byte, so a stored -1 reads 255.
            Look.Text = std::to_string(static_cast<unsigned>(static_cast<std::uint8_t>(item.Type)));
            Look.Background = TGridBackground::Red;
        }
        break;
    }
    case 4:
        Look.HAlign = TGridHAlign::Center;
        if (item.Alarm) {
            Look.Text = EventLogCheckMark;
            Look.Background = TGridBackground::Red;
        }
        break;
    case 5: DescribeEventStamp(item.Begin, Look); break;
    case 6:
        // An event without an end leaves the cell empty and unmarked; only a stamp that is present
        // can turn red.
        if (item.HasEnd()) DescribeEventStamp(item.End, Look);
        break;
    case 7:
        Look.HAlign = TGridHAlign::Right;
        if (item.HasValue()) {
            // GetValueText fills the cell text and returns a class for the colour: 1 and 2 give
            // yellow, 3 gives red, and other classes keep the background.
            const int valueClass = item.GetValueText(Look.Text);
            if (valueClass == 1 || valueClass == 2) Look.Background = TGridBackground::Yellow;
            if (valueClass == 3) Look.Background = TGridBackground::Red;
        }
        break;
    case 8:
        Look.HAlign = TGridHAlign::Right;
        // The tape number is padded to eight hex digits, so 255 reads 000000FF.
        if (item.HasTape()) Look.Text = rtl::Format("%.8X", item.Tape);
        break;
    default: break;
    }
}

}  // namespace Configurator
