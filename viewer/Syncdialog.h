#pragma once
// The window the archives of the synchronisation list are downloaded from
// into the open archive: the recorders taking part with their status, the
// run's start and stop, date bounds, a link check, each connection's log
// and the list editor. It owns the list and the synchroniser.

#include <QDialog>
#include <QIcon>
#include <memory>

class QAction;
class QCheckBox;
class QDateEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class TActionUpdater;

namespace Db {
class TConnection;
}
namespace RegSynchronizer {
class TRegSynchronizer;
class TSyncList;
}  // namespace RegSynchronizer

// The list's key under the viewer's own.
inline constexpr const char* SyncListKey = "\\SOFTWARE\\Kelvarin\\Tallo\\2.0\\Sync";

class TSyncDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSyncDialog(QWidget* Owner = nullptr);
    // The synchroniser goes first: it waits for every thread that may
    // still touch the list's entries.
    ~TSyncDialog() override;

    void SetConnection(Db::TConnection* Connection);
    RegSynchronizer::TSyncList& List() { return *FList; }
    RegSynchronizer::TRegSynchronizer& Synchronizer() { return *FSync; }

    QTreeWidget* ListView1;
    QPushButton* StartButton;
    QPushButton* StopButton;
    QPushButton* ExitButton;
    QPushButton* SetupButton;
    QCheckBox* LowTimeBoundCheck;
    QCheckBox* HighTimeBoundCheck;
    QDateEdit* DateTimePicker1;
    QDateEdit* DateTimePicker2;
    QTimer* Timer1;
    QAction* SyncStartAction;
    QAction* SyncStopAction;
    QAction* ExitAction;
    QAction* SyncSetupAction;
    QAction* LowTimeBoundAction;
    QAction* HighTimeBoundAction;
    QAction* CheckAction;
    QAction* ViewLogAction;

    void FillList();
    void UpdateStatus();
    // Leaving during a run asks first; No keeps the dialog and the run.
    void reject() override;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void SyncStartActionExecute();
    void SyncStopActionExecute();
    void ExitActionExecute();
    void SyncSetupActionExecute();
    void CheckActionExecute();
    void ViewLogActionExecute();
    void Timer1Timer();
    void SyncFinished();
    void UpdateActions();
    // True when the dialog may go: no run, or the user agreed to cancel it (done here).
    bool LeaveRun();
    void CancelRun();
    int FocusedRow() const;

    std::unique_ptr<RegSynchronizer::TRegSynchronizer> FSync;
    std::unique_ptr<RegSynchronizer::TSyncList> FList;
    TActionUpdater* FActionUpdate;
    // A clear picture of the state icons' size, so a row without a state
    // lines its text up with the rows that have one.
    QIcon FNoStateIcon;
};
