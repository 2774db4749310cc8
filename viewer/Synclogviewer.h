#pragma once
// The synchronisation log of one connection: its lines in a list that
// formats only the rows on screen, saved to a text or CSV file in a
// chosen encoding, or cleared.

#include <QAbstractTableModel>
#include <QDialog>

class QAction;
class QStatusBar;
class QTableView;
class QToolBar;

namespace RegSynchronizer {
class TRegSyncHostLog;
}

class TSyncLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TSyncLogModel(QObject* Parent = nullptr) : QAbstractTableModel(Parent) {}
    // Takes the log's line count anew; the lines are read when shown.
    void Reset(const RegSynchronizer::TRegSyncHostLog* Log);
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

private:
    const RegSynchronizer::TRegSyncHostLog* FLog = nullptr;
    int FCount = 0;
};

class TSyncLogViewerForm : public QDialog {
    Q_OBJECT
public:
    explicit TSyncLogViewerForm(QWidget* Owner = nullptr);

    // Set before showing; the log belongs to its connection.
    RegSynchronizer::TRegSyncHostLog* Log = nullptr;

    QToolBar* ToolBar1;
    QTableView* ListView1;
    QStatusBar* StatusBar1;
    QAction* SaveAction;
    QAction* CleanAction;
    QAction* CloseAction;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void SaveActionExecute();
    void CleanActionExecute();
    void UpdateActions();

    TSyncLogModel* FModel;
};
