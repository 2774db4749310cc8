#pragma once
// The archive browser's data: the recorder list and, for its current
// recorder, the four pages of stored records (tapes, event log, totaliser
// records, tags) with their texts, the date bounds as bound parameters,
// the client-side order and the deletion of chosen rows in one
// transaction. Window thread only; the dialog shows and forwards.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/Database.h"
#include "archivemodel/Regdataset.h"
#include "viewer/core/Detaildelay.h"
#include "viewer/core/Rowsetedit.h"

namespace Viewer {

enum class TBrowserPage { Tapes = 0, Events = 1, Totalisers = 2, Tags = 3 };
inline constexpr int BrowserPageCount = 4;

// The ticked date bounds as date-times (days since 1899-12-30).
struct TBrowserRange {
    std::optional<double> Begin;  // "не раньше"
    std::optional<double> End;    // "не позже"
};

// The page's statement with its date condition (none when no bound is
// ticked); the recorder condition is added on top.
std::string BrowserPageSQL(TBrowserPage page, bool begin, bool end);

// How the rows to delete were chosen in the grid.
enum class TSelectionKind { None, Rows, All };

// The question before deleting: message `first` (the current row's text),
// first + 1 (the count) or first + 2 (all), by the selection.
std::string DeleteQuestion(int first, TSelectionKind kind, std::size_t selected, const std::string& currentText);

class TArchiveBrowser {
public:
    static constexpr std::chrono::milliseconds FollowDelay{300};
    // Message numbers of the delete questions.
    static constexpr int DeviceQuestion = 1030;
    static constexpr int TapeQuestion = 1039;
    static constexpr int EventQuestion = 1042;
    static constexpr int TagQuestion = 1045;

    explicit TArchiveBrowser(TDetailDelay::TClock clock = {});
    TArchiveBrowser(const TArchiveBrowser&) = delete;
    TArchiveBrowser& operator=(const TArchiveBrowser&) = delete;

    void SetConnection(Db::TConnection* connection);
    Db::TConnection* GetConnection() const noexcept { return DeviceQuery.Connection(); }

    RegArchive::TRegDataSet DeviceQuery{"DeviceQuery"};
    RegArchive::TRegDataSet TapeQuery{"TapeQuery"};
    RegArchive::TRegDataSet EventLogQuery{"EventLogQuery"};
    RegArchive::TRegDataSet ReportQuery{"ReportQuery"};
    RegArchive::TRegDataSet TagsQuery{"TagsQuery"};

    TRowSetEditor dsDevice;
    TRowSetEditor dsTape;
    TRowSetEditor dsEventLog;
    TRowSetEditor dsReport;
    TRowSetEditor dsTags;

    // The page's set and its editor.
    RegArchive::TRegDataSet& PageQuery(TBrowserPage page);
    TRowSetEditor& PageEditor(TBrowserPage page);
    // The grid columns by field, in the dialog's order.
    static const std::vector<std::string>& DeviceFields();
    static const std::vector<std::string>& PageFields(TBrowserPage page);

    // Opens the recorder list (sorted by the device editor's order).
    void OpenDevices();
    // Closes the pages, then re-reads them for the current recorder within
    // the range, in the order tapes, events, totalisers, tags; each keeps
    // its editor's order.
    void Refresh(const TBrowserRange& range);
    // Closes every set, the pages first.
    void CloseAll() noexcept;

    // The pages follow the recorder list once the delay has passed; the
    // window's timer calls it.
    bool PollDetails() { return FFollow.Poll(); }
    TDetailDelay& Follow() noexcept { return FFollow; }

    // The current row's text for the delete question of the set.
    std::string CurrentRowText(const TRowSetEditor& editor) const;
    // Deletes the rows (set rows, not grid places) of the editor in one
    // transaction and re-reads the set. A recorder takes along its tags and
    // the views' entries that name it or its channels. On a failure the
    // transaction is rolled back, the set re-read with every row in place,
    // and the error raised.
    void DeleteRows(TRowSetEditor& editor, const std::vector<std::size_t>& rows);

private:
    void SetUpFields();
    void DeleteDevice(std::int64_t id);

    TDetailDelay FFollow;
};

}  // namespace Viewer
