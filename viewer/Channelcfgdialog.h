#pragma once
// The channels of one recorder configuration, grouped as the recorder
// keeps them, with a tick per channel: the middle step of turning a
// configuration into view contents. The caller builds the groups in its
// import object, shows the dialog and, on OK, reads the ticks from the
// entries and the configuration from Config(). Another configuration may
// be loaded from a file or a recorder from the toolbar. Nothing is
// written to the archive here.

#include <QDialog>

#include "model/Regconfig.h"

class QAction;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace RegArchive {
class TRegCfgImp;
}

namespace Viewer {

class TChannelCfgDialog : public QDialog {
    Q_OBJECT
public:
    explicit TChannelCfgDialog(QWidget* owner = nullptr);
    ~TChannelCfgDialog() override;

    // Owned by the caller; must outlive the dialog.
    void SetImporter(RegArchive::TRegCfgImp* importer) noexcept { FImporter = importer; }
    RegArchive::TRegCfgImp* Importer() const noexcept { return FImporter; }
    // The configuration the groups were built from (a copy).
    void SetConfig(const TRegConfig& config) { FConfig = config; }
    const TRegConfig& Config() const noexcept { return FConfig; }

    // The list again from the import object's groups.
    void FillList();
    // Rebuilds the groups from another configuration, keeps a copy of it
    // and refills; a failure is shown and leaves the list empty.
    void LoadConfig(const TRegConfig& config);

    QToolBar* ToolBar1 = nullptr;
    QAction* OpenCfgAction = nullptr;
    QAction* ReadFromRegAction = nullptr;
    QAction* AddAction = nullptr;
    QAction* ExitAction = nullptr;
    QTreeWidget* ListView1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenCfgActionExecute();
    void ReadFromRegActionExecute();
    void AddActionExecute();
    void ExitActionExecute();
    // Space: the focused item's tick to the whole selection.
    void ListView1KeyPress();

    RegArchive::TRegCfgImp* FImporter = nullptr;
    TRegConfig FConfig;
};

// The dialog over the import object and a configuration (the main
// window's new-view actions): true on OK, with the ticks in the entries
// and `config` replaced by the dialog's configuration.
bool ExecuteChannelCfgDialog(QWidget* owner, RegArchive::TRegCfgImp& importer, TRegConfig& config);

}  // namespace Viewer
