#pragma once
// The copy from another archive database into the open one: the source
// (an archive file or a database on SQL Server) with its views and
// devices in two lists whose rows the user ticks, the kinds of data to
// copy, and the run behind a progress window of its own.

#include <QDialog>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "archive/Database.h"
#include "archivemodel/Regdataset.h"
#include "viewer/core/Importthread.h"
#include "viewer/core/Rowsetedit.h"

class QAction;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QStatusBar;
class QTabWidget;
class QTableView;
class QToolBar;
class TActionUpdater;
class TProgressDialog;

namespace Viewer {

class TRowSetModel;
class TTickModel;

class TImportArchiveForm : public QDialog {
    Q_OBJECT
public:
    // thread: the copy's worker; tests hand in their own.
    explicit TImportArchiveForm(QWidget* owner = nullptr, std::unique_ptr<TImportThread> thread = {});
    // Closes the source, ends the worker, then saves the settings.
    ~TImportArchiveForm() override;

    // The open archive, set by the caller before the window shows; the
    // copy writes through a connection of its own made like it.
    Db::TConnection* FTargetConnection = nullptr;

    // Where the archive file to open is asked for; given the current one,
    // "" for none. Tests put their answer here.
    std::function<std::string(const std::string& current)> AskFileName;

    // True when the source is open and listed.
    bool OpenSource();

    // The ids of the ticked rows of a list.
    const std::set<std::int64_t>& TickedViews() const;
    const std::set<std::int64_t>& TickedDevices() const;
    void SetTicked(QTableView* grid, std::int64_t id, bool ticked);

    TImportThread& ImportThread() noexcept { return *FImportThread; }
    TProgressDialog& ProgressDialog() noexcept { return *FProgressDialog; }

    Db::TConnection Connection1;
    RegArchive::TRegDataSet ViewQuery{"ViewQuery"};
    RegArchive::TRegDataSet DevQuery{"DevQuery"};

    QToolBar* TBToolbar1;
    QAction* OpenFileAction;
    QAction* ConnectAction;
    QAction* CloseAction;
    QAction* ImportStartAction;
    QAction* ExitAction;
    QTabWidget* PageControl1;
    QTableView* DBGrid1;
    QTableView* DBGrid2;
    QToolBar* DBNavigator1;
    QToolBar* DBNavigator2;
    QGroupBox* GroupBox1;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QGroupBox* GroupBox2;
    QCheckBox* Date1Check;
    QCheckBox* Date2Check;
    QDateEdit* DateTimePicker1;
    QDateEdit* DateTimePicker2;
    QStatusBar* StatusBar1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* MakeListPage(QTableView*& grid, QToolBar*& navigator, const char* gridName, const char* navigatorName,
                          TRowSetEditor& list, std::unique_ptr<TRowSetModel>& model, TTickModel*& ticks,
                          const std::vector<std::string>& fields);
    // First, prior, next, last and refresh over the grid's list.
    QToolBar* MakeNavigator(QWidget* page, const char* name, QTableView* grid, TRowSetEditor& list);
    QWidget* MakeOptionsPage();
    void LoadSettings();
    void SaveSettings();

    void OpenFileActionExecute();
    void ConnectActionExecute();
    void CloseActionExecute();
    void ImportStartActionExecute();
    void ExitActionExecute();
    // Orders the grid's set by the grid's sort marker.
    void DBGrid1SortMarkingChanged(QTableView* grid);

    void ThreadMessage(const std::string& text);
    void ImportDone();
    void ProgressCancel();

    TRowSetEditor FViewList{ViewQuery, "id", {}, true};
    TRowSetEditor FDevList{DevQuery, "id", {}, true};
    std::unique_ptr<TRowSetModel> FViewModel;
    std::unique_ptr<TRowSetModel> FDevModel;
    TTickModel* FViewTicks = nullptr;
    TTickModel* FDevTicks = nullptr;
    Db::TConnection FTargetWorker;
    std::unique_ptr<TImportThread> FImportThread;
    std::unique_ptr<TProgressDialog> FProgressDialog;
    TActionUpdater* FUpdater;
};

}  // namespace Viewer
