#pragma once
// The folder import: a native archive folder (copied from a recorder or a
// USB flash drive) loaded into the open archive by the dialog's own
// worker, with every message of the loader, the bar, the elapsed and
// remaining time, a stop and the deletion of what was loaded.

#include <QDialog>
#include <memory>
#include <string>

#include "archive/Database.h"
#include "viewer/core/Importfolder.h"

class QAction;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TActionUpdater;

namespace RegSync {
class TRegSyncDB;
}

namespace Viewer {

class TImportDialog : public QDialog {
    Q_OBJECT
public:
    // loader: the folder loader the worker runs; tests hand in a wrapper.
    explicit TImportDialog(QWidget* owner = nullptr, TFolderLoader loader = RegSync::ImportArchiveDirectory);
    // Saves the settings, then stops a running import and waits for it.
    ~TImportDialog() override;

    // The archive to load into; the import writes through a connection of
    // its own made like this one.
    void SetConnection(Db::TConnection* connection);

    // Preset by the opener, replaced by the folder chosen at start.
    std::string FFolder;

    TImportFromDirThread& Thread() noexcept { return *FThread; }
    void ImportProgress(TImportFromDirThread* sender, const std::string& text, std::int64_t total, std::int64_t done);

    QProgressBar* ProgressBar1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QPlainTextEdit* Memo1;
    QCheckBox* CheckBox1;
    QAction* StartAction;
    QAction* StopAction;
    QAction* ExitAction;
    QAction* SelectFolderAction;
    QPushButton* StartButton;
    QPushButton* StopButton;
    QPushButton* ExitButton;

private:
    void LoadSettings();
    void SaveSettings();
    void StartActionExecute();
    void StopActionExecute();
    void ExitActionExecute();
    void CheckBox1Click();

    Db::TConnection FConnection;
    std::unique_ptr<RegSync::TRegSyncDB> FDB;
    std::unique_ptr<TImportFromDirThread> FThread;
    TImportProgressMeter FMeter;
    TActionUpdater* FUpdater;
    bool FStopping = false;
};

}  // namespace Viewer
