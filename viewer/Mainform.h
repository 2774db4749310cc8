#pragma once
// The viewer's main window: the archive model and the trend control, the
// action list every menu item and tool button runs on, the archive files
// with the recently-used list, the SQL Server connection, the database
// maintenance and the settings of the whole window.

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archivemodel/Exportctx.h"
#include "archivemodel/Regarchive.h"
#include "viewer/core/Viewerstartup.h"

class QAction;
class QCalendarWidget;
class QComboBox;
class QLabel;
class QMenu;
class QTabWidget;
class QTableView;
class QToolBar;
class TActionUpdater;

namespace TrendView {
class TTrendView;
}

namespace Viewer {

class TDataModule1;
class TRowSetModel;

// Seconds of the reply time-out of the Modbus connections the viewer reads
// configurations over; 0 while the command line set none.
extern std::int32_t CmdLineReplyTimeout;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // Raises rtl::Exception "lzo_init() FAILED" when the compression
    // library cannot start.
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    void LoadViewerSettings();
    void SaveViewerSettings();
    // Hands the data module the archive model and the archive the data
    // module's connection and sets; switches the connection to SQLite.
    void BindArchive(TDataModule1& dataModule);
    // The start-up request: the command line's time-out and file, or the
    // reconnection of the last SQL Server database.
    void OpenInitial(const std::vector<std::string>& args);

    bool OpenSQLiteDatabase(const std::string& file, bool create);
    bool ConnectSQLServer(bool create);
    void OnArchiveOpened();
    void OnArchiveClosed();
    void UpdateCaption();

    QAction* Action(const std::string& name) const;
    const TRecentFiles& RecentFiles() const noexcept { return FRecent; }
    QMenu* DBServiceMenu() const noexcept { return FDBServiceMenu; }
    QComboBox* ScaleBox() const noexcept { return ComboBox1; }
    QLabel* StatusPanel(int index) const { return FStatusPanels[index]; }
    RegArchive::TRegArchive& Archive() noexcept { return *FArchive; }
    TActionUpdater& Updater() const noexcept { return *FUpdater; }

    // Where a file name is asked for; tests put their answer here. The
    // arguments: the dialog's caption and whether it saves.
    std::function<std::string(const std::string& caption, bool save)> AskFileName;
    // The password the start-up reconnection found, or nothing; tests and
    // the later keyring store put theirs here.
    std::function<std::string(const std::string& server, const std::string& database, const std::string& user)>
        StoredPassword;

    // Settings the exports, reports and imports of the window share.
    std::string FImportPath;
    std::string FLastReportFile;
    bool FReportSplit = false;
    std::int32_t FReportSplitPeriod = 60;
    TTTLReportPeriods FTTLReportPeriods = AllTTLReportPeriods;
    RegArchive::TViewerExportSettings FExport;
    std::int32_t FExportFormatIndex = 1;
    std::int32_t FExportEncodingIndex = 0;
    std::int32_t FPictureFormatIndex = 2;

    TrendView::TTrendView* FTrendView = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateLayout();
    void SetUpdateHandlers();
    void SetUpEditActions();
    QAction* Handle(const std::string& name, void (TMainForm::*handler)());
    QAction* On(const std::string& name, std::function<void()> handler);
    std::string AskName(const std::string& caption, bool save);
    void RebuildRecentMenu();
    void ShowHelp(int context);

    void FileNewActionExecute();
    void FileOpenActionExecute();
    void FileSaveAsActionExecute();
    void FileCloseActionExecute();
    void FilePropertiesActionExecute();
    void RecentFileClick(const std::string& file);
    void ConnectActionExecute();
    void DisconnectActionExecute();
    void ReconnectAtStartup();
    void HelpAboutActionExecute();
    void actFileDBVacuumExecute();
    void actFileDBInegrityCheckExecute();
    // Runs the job on a worker connection with the archive's settings
    // behind the progress dialog; the job's text, or nothing on failure
    // (already shown as "Database Error: %s").
    bool RunMaintenance(const std::string& title, const std::function<std::string(Db::TConnection&)>& job,
                        std::string& result);

    // Imports: a native archive folder and another archive database.
    void SetUpImportActions();
    void ImportActionExecute();
    void ImportDataActionExecute();
    // What an import may have added to the period and the views is shown.
    void RefreshAfterImport(bool views);

    std::unique_ptr<RegArchive::TRegArchive> FArchive;
    TDataModule1* FDataModule = nullptr;
    TRecentFiles FRecent;
    std::map<std::string, QAction*> FActions;
    std::set<QAction*> FHandled;
    TActionUpdater* FUpdater = nullptr;
    QMenu* FDBServiceMenu = nullptr;
    QAction* FDBServiceMenuAction = nullptr;
    QMenu* FFileMenu = nullptr;
    QAction* FRecentSeparator = nullptr;
    std::vector<QAction*> FRecentActions;
    QToolBar* FToolsBar = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QCalendarWidget* MonthCalendar1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QTabWidget* PageControl2 = nullptr;
    std::vector<QTableView*> FGrids;  // DBGrid1..DBGrid6
    std::vector<std::unique_ptr<TRowSetModel>> FGridModels;
    QLabel* FStatusPanels[2] = {};
    std::string FHelpFolder;
};

}  // namespace Viewer
