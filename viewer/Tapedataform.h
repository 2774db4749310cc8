#pragma once
// "Просмотр данных": the samples of one stored tape, one row per
// measurement cycle, a column per chosen channel, computed cell by cell
// (a tape of a day at 100 ms is 864 000 rows). Steps through the opener's
// tape list, reloads, and shows the tape's configuration.

#include <QAbstractTableModel>
#include <QDialog>

#include <cstdint>
#include <functional>
#include <vector>

#include "viewer/core/Tapedata.h"

class QAction;
class QTableView;
class TActionUpdater;

namespace Viewer {

class TChannelSelectDialog;
class TRowSetEditor;

// Asks the program's channel picker for analog and discrete channels of
// the device, several at once; false when cancelled. What the tape data
// window's SelectChannels runs in the program.
bool PickTapeChannels(TChannelSelectDialog& picker, std::int32_t deviceId, std::vector<TTapeChannel>& channels);

// The cells of the tape as the grid asks for them.
class TTapeDataModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TTapeDataModel(TTapeData& data, QObject* parent = nullptr) : QAbstractTableModel(parent), FData(data) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Shows `rows` rows, keeping the columns and their widths.
    void SetRowCount(int rows);
    // Columns to match the data's channels: kept ones stay, surplus ones go.
    void SyncColumns();
    void Repaint();

private:
    TTapeData& FData;
    int FRows = 0;
    int FColumns = 1;
};

class TTapeDataForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int TimeColumnWidth = 150;
    // A new channel column's width, unless its caption needs more.
    static constexpr int ChannelColumnWidth = 64;

    explicit TTapeDataForm(QWidget* owner = nullptr);
    ~TTapeDataForm() override;

    void SetConnection(Db::TConnection* connection) { FData.SetConnection(connection); }
    Db::TConnection* GetConnection() const noexcept { return FData.GetConnection(); }

    // Set by the opener before showing.
    std::int32_t DeviceId = 0;
    // The opener's tape list, positioned on the tape to show; the window
    // steps through it in the list's order.
    TRowSetEditor* TapeList = nullptr;
    RegArchive::TExportCtx& ExportSettings() noexcept { return FData.ExportSettings; }

    // Asks for the channels of the device (analog and discrete, several at
    // once); false when cancelled. Set by the main window to its channel
    // picker; tests answer here.
    std::function<bool(std::int32_t deviceId, std::vector<TTapeChannel>& channels)> SelectChannels;

    TTapeData& Data() noexcept { return FData; }
    QTableView* Grid() const noexcept { return FGrid; }
    TActionUpdater& Updater() const noexcept { return *FUpdater; }

    QAction* RefreshAction = nullptr;
    QAction* PrevTapeAction = nullptr;
    QAction* NextTapeAction = nullptr;
    QAction* ConfigAction = nullptr;
    QAction* SelectChannelsAction = nullptr;
    QAction* ExitAction = nullptr;

    void Load();
    // Sets the channels, reloads and shows one row per cycle.
    void ChooseChannels(const std::vector<TTapeChannel>& channels);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void CreateActions();
    void StepTape(int delta);
    void ShowTapeConfig();
    bool TapeListUsable() const;

    TTapeData FData;
    TTapeDataModel* FModel = nullptr;
    QTableView* FGrid = nullptr;
    TActionUpdater* FUpdater = nullptr;
};

}  // namespace Viewer
