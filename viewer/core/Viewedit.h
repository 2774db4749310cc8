#pragma once
// The window-free side of the main window's views and channels: the name of
// a view built from a configuration, the transport a configuration is read
// over, the index text of a grid's sort markers and the values and
// statement of a new view on SQL Server.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/Database.h"
#include "archivemodel/Regdataset.h"
#include "operations/Recorderlink.h"
#include "viewer/core/Pickerlogic.h"

class TRegConfig;

namespace ModbusMaster {
class CBaseModbus;
}

namespace Viewer {

class TRowSetEditor;

// The three texts a view gets when nothing is copied.
inline constexpr const char* DefaultTagFormat = "%i %t %d\r\n%e";
inline constexpr const char* DefaultAnAxisFormat = "%r / %c %n, %u %k";
inline constexpr const char* DefaultDnAxisFormat = "%r / %c %n %k";
// The name of a view added while the list is empty or its current view
// has no name.
inline constexpr const char* DefaultViewName = "view";

// The configuration's description, else "№<serial> (<model>)".
std::string BuildViewName(const TRegConfig& config);

// The transport a configuration is read over; the dialog's own time-outs
// are not used for configuration reads.
using ::MakeRecorderLink;
using ::TRecorderLink;
using ::TRecorderSettings;

// A click on the title of `field`'s column: a plain click makes it the
// only marker (turned round when it was marked), an added one (Ctrl)
// appends it or turns it round in its place. An empty field (a column
// without one) changes nothing.
void ClickSortMarker(std::vector<TSortMarker>& markers, const std::string& field, bool add);

// A new view's row.
struct TNewViewValues {
    std::string Name;
    std::int32_t TrendDirection = 0;
    std::int32_t TimeDirection = 0;
    std::int32_t TrendMode = 0;
    std::string TagFormat = DefaultTagFormat;
    std::string AnAxisFormat = DefaultAnAxisFormat;
    std::string DnAxisFormat = DefaultDnAxisFormat;
};

// The current row of `views` copied (modes as stored, a NULL format
// replaced by its default), or the defaults when the set is empty or
// closed; the name is the one given.
TNewViewValues NewViewValues(const RegArchive::TRegDataSet& views, std::string name);

// The name a plain "add" gives: the current view's, else DefaultViewName.
std::string NewViewName(const RegArchive::TRegDataSet& views);

// Binds the values and the output id to an insert of the view statement.
void BindNewView(Db::TQuery& insert, const TNewViewValues& values);

// Inserts the view through the statement on its own; the new id (64-bit
// end to end) from the output parameter on SQL Server, else the
// connection's last row id.
std::int64_t InsertNewView(Db::TConnection& connection, const TNewViewValues& values);

// The insert statement as the connection's provider receives it.
std::string NewViewStatementText(const Db::TConnection& connection);

// Re-reads an open set, keeping the current row by its key where it still
// exists (else the first row in order), and its open followers open; a
// closed set stays closed.
void RefreshKeepingRow(TRowSetEditor& editor);

}  // namespace Viewer
