#pragma once
// The view editor: the view row's name, trend choices and formats, and its
// four lists of analog, discrete and totaliser channels and event-log
// recorders. The caller opens a transaction and puts the data module's
// view row into edit state before Execute, and afterwards posts or cancels
// the row and commits or rolls back; every list change is posted at once
// in between.

#include <QDialog>

#include <memory>

#include "viewer/core/Historyconfig.h"

class QAction;
class QButtonGroup;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TActionUpdater;

namespace Viewer {

class TChannelSelectDialog;
class TDataModule1;
class TListGrid;
class TListModel;

class THistoryConfigDialog : public QDialog {
    Q_OBJECT
public:
    // pickers: the channel and device pickers and the display dialogs the
    // lists open (not owned); null: the program's own.
    explicit THistoryConfigDialog(TDataModule1& module, THistoryConfigWindows* pickers = nullptr,
                                  QWidget* owner = nullptr);
    ~THistoryConfigDialog() override;

    // Shows the dialog modally on page 0..6 (else the page shown last);
    // true on OK.
    bool Execute(int page = -1);

    // The bulk add of the three add-from actions.
    void AddConfigChannels(const TRegConfig& config);
    // The delete of the four lists.
    void DeleteSelectedRows(TListGrid* grid, TViewList list);

    THistoryConfig& Flows() noexcept { return FFlows; }
    // The program-wide channel picker; while none is set the dialog makes
    // its own on first use.
    TChannelSelectDialog* ChannelSelectDialog = nullptr;
    TListGrid* Grid(TViewList list) const;

    QTabWidget* PageControl1 = nullptr;
    QLineEdit* Edit1 = nullptr;  // name
    QButtonGroup* RadioGroup1 = nullptr;  // trenddirection
    QButtonGroup* RadioGroup2 = nullptr;  // trendmode
    QButtonGroup* RadioGroup3 = nullptr;  // timedirection
    QPlainTextEdit* Memo1 = nullptr;      // tagfmt
    QLineEdit* Edit2 = nullptr;           // anaxisfmt
    QLineEdit* Edit3 = nullptr;           // dnaxisfmt
    TListGrid* DBGrid1 = nullptr;         // analog
    TListGrid* DBGrid2 = nullptr;         // discrete
    TListGrid* DBGrid3 = nullptr;         // totalisers
    TListGrid* DBGrid4 = nullptr;         // event log
    QPushButton* Button1 = nullptr;       // OK
    QPushButton* Button2 = nullptr;       // Cancel
    QAction* AddFromCfgAction = nullptr;
    QAction* AddFromRegAction = nullptr;
    QAction* AddFromTapeAction = nullptr;
    // By list: Add, Edit, Delete, Up, Down.
    QAction* ListAction(TViewList list, int which) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct TListPage;
    void CreatePages();
    QWidget* CreateParamsPage();
    QWidget* CreateListPage(TViewList list);
    QWidget* CreateTagsPage();
    QWidget* CreateCaptionsPage();
    void BindViewControls();
    void LoadViewControls();
    void SetViewField(const char* field, const std::string& value);
    void SetViewField(const char* field, int value);
    void Button1Click();
    void RunListAction(TViewList list, int which);
    void DBGrid1Exit(TViewList list);
    void AddFrom(bool (*load)(TRegConfig&));
    void LoadLayout();
    void SaveLayout();

    class TWindows;
    TDataModule1& FModule;
    std::unique_ptr<TWindows> FWindows;
    THistoryConfig FFlows;
    std::vector<std::unique_ptr<TListModel>> FModels;
    TListGrid* FGrids[4] = {};
    QAction* FListActions[4][5] = {};
    TActionUpdater* FUpdater = nullptr;
    bool FLoading = false;
};

}  // namespace Viewer
