#pragma once
// "Просмотр архива": the recorders of the open archive and, for the chosen
// one, its tapes, event log, totaliser records and tags within optional
// date bounds; deletes recorders, tapes, events and tags, and opens a
// tape's configuration or samples. The main window creates it per use:
// SetConnection, ExportSettings.Assign(...), exec.

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

#include "archivemodel/Exportctx.h"
#include "viewer/core/Archivebrowser.h"
#include "viewer/core/Tapedata.h"

class QAction;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;
class TActionUpdater;

namespace Db {
class TConnection;
}

namespace Viewer {

class TDataGrid;

class TArchiveDialog : public QDialog {
    Q_OBJECT
public:
    explicit TArchiveDialog(QWidget* owner = nullptr, TDetailDelay::TClock clock = {});
    ~TArchiveDialog() override;

    void SetConnection(Db::TConnection* connection);
    // The archive may not be written: the deletes stay disabled.
    void SetReadOnly();
    Db::TConnection* GetConnection() const noexcept { return FBrowser.GetConnection(); }

    // The display settings of the tape data window; the caller copies its
    // own in before showing.
    RegArchive::TExportCtx ExportSettings;

    TArchiveBrowser& Browser() noexcept { return FBrowser; }
    // DBGrid1 (recorders) and DBGrid2 to DBGrid5 (the pages).
    TDataGrid* Grid(int index) const { return FGrids[static_cast<std::size_t>(index)]; }
    QTabWidget* Pages() const noexcept { return PageControl1; }
    QCheckBox* BeginBox() const noexcept { return FBeginBox; }
    QCheckBox* EndBox() const noexcept { return FEndBox; }
    QDateTimeEdit* BeginPicker() const noexcept { return DateTimePicker1; }
    QDateTimeEdit* EndPicker() const noexcept { return DateTimePicker2; }
    QPushButton* RefreshButton() const noexcept { return Button3; }
    QMenu* TapeMenu() const noexcept { return FTapeMenu; }
    TActionUpdater& Updater() const noexcept { return *FUpdater; }

    QAction* RefreshAction = nullptr;
    QAction* TapeConfigAction = nullptr;
    QAction* TapeViewDataAction = nullptr;
    QAction* TapeDeleteAction = nullptr;
    QAction* EventDeleteAction = nullptr;
    QAction* TagDeleteAction = nullptr;
    QAction* DeviceDeleteAction = nullptr;

    // The channel picker the tape data window asks (TTapeDataForm::SelectChannels).
    std::function<bool(std::int32_t deviceId, std::vector<TTapeChannel>& channels)> SelectChannels;
    // Runs on every hide, so that the channel picker reads the archive anew
    // next time (TChannelSelectDialog::CloseQueries).
    std::function<void()> CloseChannelQueries;

    // Asks and deletes the grid's chosen rows; false when the user said no.
    // A failure is shown, every row back in place.
    bool DeleteSelectedRows(TDataGrid& grid, int question);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void CreateControls();
    void CreateActions();
    void DateTimePicker1Change();
    void RefreshActionExecute();
    void TapeConfigActionExecute();
    void TapeViewDataActionExecute();
    void SetRefreshBold(bool bold);
    TBrowserRange Range() const;

    TArchiveBrowser FBrowser;
    std::array<TDataGrid*, 5> FGrids{};
    QTabWidget* PageControl1 = nullptr;
    QCheckBox* FBeginBox = nullptr;
    QCheckBox* FEndBox = nullptr;
    QDateTimeEdit* DateTimePicker1 = nullptr;
    QDateTimeEdit* DateTimePicker2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QMenu* FTapeMenu = nullptr;
    TActionUpdater* FUpdater = nullptr;
    QTimer* FFollowTimer = nullptr;
};

}  // namespace Viewer
