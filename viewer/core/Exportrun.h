#pragma once
// The main window's four text exports without the window: what the export
// dialogs list, how the dialog's and the save dialog's choices become the
// export settings, and the runner that writes the file on a worker thread
// with a cancel flag and a progress value while the window shows its
// progress.
//
// The runner reads the archive on a connection of its own made like the
// window's (the window's connection belongs to the window thread).

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/Database.h"
#include "archivemodel/Exportctx.h"
#include "archivemodel/Exportfile.h"
#include "base/Workthreadunit.h"
#include "platform/DateTime.h"
#include "platform/Sync.h"

namespace RegArchive {
class TRegArchive;
}

namespace Viewer {

class TRowSetEditor;

// One row of an export dialog's channel or recorder list.
struct TExportListItem {
    std::int64_t Id = 0;  // chinfo_id or device_id
    bool Checked = true;
    std::string Device;   // "Регистратор"
    std::string Channel;  // "Канал"
    std::string Comment;  // "Комментарий"
};

// Which channels of the view an export lists.
enum class TExportChannels {
    Measurements,  // ch_type 0 to 3
    Totalisers,    // ch_type 4 and 5
    AnalogInputs,  // ch_type 0: the printed report's
};

// The view's channels of that kind in the grid's order, each ticked as its
// trend flag, the recorder as its cell shows it, the channel as
// "<short name> (<name>)" (the short name alone without a name).
std::vector<TExportListItem> ExportChannelItems(const TRowSetEditor& channels, const RegArchive::TRegArchive& archive,
                                                TExportChannels which);
// The distinct recorders of the view's event log, always ticked.
std::vector<TExportListItem> ExportDeviceItems(Db::TConnection& connection, std::int64_t historyId);

// The save dialog's filter index (1 "*.txt", 2 "*.csv") as the separator
// kind; -1 for any other.
int ExportSeparatorKind(int filterIndex);
// The save dialog's encoding entry: 0 code page 1251, 1 UTF-16, 2 UTF-8;
// no entry (-1) is UTF-8 too, so the export still writes; any other index
// null.
const TCsvEncoding* ExportEncodingOfIndex(int index);
// The file name the save dialog proposes for a view.
std::string ExportProposedName(const std::string& viewName);
// The pickers' start and end as the archive holds times: without the
// summer-time hour.
void SetExportRange(RegArchive::TExportCtx& settings, rtl::TDateTime start, rtl::TDateTime end);

// An export routine of the archive model.
using TExportRoutine = std::function<void(Db::TConnection&, const RegArchive::TExportCtx&,
                                          RegArchive::TExportProgress&, const RegArchive::TExportCancel&)>;

enum class TExportState { Idle, Running, Done, Error, Cancelled };

class TExportRunner : public TWorkThread {
public:
    TExportRunner();
    ~TExportRunner() override;

    // Main thread, while idle: one run of the routine over the settings on
    // a connection made like `like`. `staged` (a routine that writes its
    // file in place) writes into the target's ".tmp" and puts it onto the
    // target only when complete. The settings must stay untouched until
    // the run has ended. False while a run is going on.
    bool Start(TExportRoutine routine, const Db::TConnection& like, RegArchive::TExportCtx& settings,
               bool staged = false);
    // Main thread: the routine stops at its next check.
    void RequestCancel();
    // Main thread, after a successful Start: returns once the run's end
    // has been handled (OnFinished included), serving the steps workers
    // hand the main thread meanwhile.
    void WaitFinished();

    TExportState State() const noexcept { return FState.load(); }
    std::int32_t Progress() const noexcept { return FProgress.load(); }
    // The message of the error that ended the last run.
    const std::string& Error() const noexcept { return LastError(); }

    // Main thread, once a run has ended (any state).
    std::function<void(TExportRunner& runner)> OnFinished;

protected:
    void DoWork() override;

private:
    void Write();
    // The ".tmp" files a failed or cancelled run made in the target's
    // folder go; the target stays as it was.
    void RemoveLeftovers() const;

    TExportRoutine FRoutine;
    Db::TConnection FConnection;
    RegArchive::TExportCtx* FSettings = nullptr;
    std::string FTarget;
    bool FStaged = false;
    std::vector<std::string> FTmpBefore;
    RegArchive::TExportProgress FProgress{0};
    RegArchive::TExportCancel FCancel{false};
    std::atomic<TExportState> FState{TExportState::Idle};
    rtl::TEvent FFinished{true, false};
};

}  // namespace Viewer
