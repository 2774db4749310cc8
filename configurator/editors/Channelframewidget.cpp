/*
 * Gives the channel pages a common grid and answers their models' requests for menus, dialogs and
 * repaints. A derived frame attaches its model to the grid, and BindModel then stores the
 * configuration pointer that the dialog calls read. The dialogs run modally, so the model learns
 * the outcome from the return value: a cancelled one gives false or nullopt.
 */
#include "configurator/editors/Channelframewidget.h"

#include <QVBoxLayout>

#include "configurator/core/Aooutputforms.h"
#include "configurator/editors/Aocontrolextdialogunit.h"
#include "configurator/editors/Aosignaldialogunit.h"
#include "configurator/editors/Copyconfigdialogunit.h"
#include "configurator/editors/Disignaldialogunit.h"
#include "configurator/editors/Dodialogsunit.h"
#include "configurator/editors/Exprdialogunit.h"
#include "configurator/editors/Uicommonwidgets.h"
#include "model/Regconfig.h"
#include "ui/EditorGrid.h"

namespace Configurator {

// The base is built before the derived frame's members, so there is no model yet to feed the grid;
// the derived constructor sets the source.
TChannelFrameWidget::TChannelFrameWidget(QWidget* parent, bool rowMoving)
    : QWidget(parent), FGrid(new EditorGrid(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FGrid);
    EditorGrid::TOptions options;
    options.RowMoving = rowMoving;
    FGrid->SetOptions(options);
    SetupGridLook(*FGrid);
}

void TChannelFrameWidget::EndEdit() { FGrid->EndEdit(); }

void TChannelFrameWidget::ApplyModelLayout(const rtl::TGridLayout& layout) {
    ApplyGridLayout(*FGrid, layout);
    ApplyGridRowHeights(*FGrid, layout);
    FGrid->InvalidateGrid();
}

bool TChannelFrameWidget::RunGridCheck(const std::function<bool(TEditorFocus&, TPrompt&)>& check) {
    TGridFocus focus(*FGrid);
    return check(focus, Prompt());
}

void TChannelFrameWidget::FocusCellEditor(int col, int row) {
    // The order matters: the editor opens on the focused cell, and focusing the grid after that
    // would take the keyboard away from the editor.
    FGrid->setFocus();
    FGrid->FocusCell(col, row);
    FGrid->SetEditorMode(true);
}

std::optional<std::int32_t> TChannelFrameWidget::ChooseMenu(const TMenuItem& menu) {
    // Null when no cell is being edited; the menu then drops from the grid itself.
    QWidget* under = FGrid->Editor();
    return PopupMenuBelow(under ? under : FGrid, menu, window());
}

void TChannelFrameWidget::RepaintRow(int row) { FGrid->InvalidateRow(row); }

void TChannelFrameWidget::RepaintCol(int col) {
    for (int row = 0; row < FGrid->RowCount(); ++row) FGrid->InvalidateCell(col, row);
}

std::optional<std::vector<int>> TChannelFrameWidget::ChooseCopyTargets(const std::string& source,
                                                                       const std::vector<TCopyRow>& rows) {
    TCopyConfigDialog& dialog = SharedCopyConfigDialog();
    dialog.SetSource(source);
    // The dialog is shared between calls, so the rows of its last use go before the new ones are
    // added.
    dialog.ClearRows();
    for (const TCopyRow& row : rows) dialog.AddRow(row.Channel, row.Settings, row.Index);
    dialog.FocusFirstRow();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.CheckedIndices();
}

bool TChannelFrameWidget::EditExpression(int kind, const std::string& channelName, std::string& text) {
    // The text goes in unconverted, so it must already be in CP1251, the encoding TConfigAIFrame
    // converts to before the same call.
    return ExecuteExprDialog(FConfig, kind, channelName, text, 0) == QDialog::Accepted;
}

bool TChannelFrameWidget::EditAOSignal(unsigned channel, TAOSignalChoice& choice) {
    TAOSignalDialog dialog(this);
    dialog.Config = FConfig;
    dialog.Channel = int(channel);
    dialog.TypeIndex = choice.TypeIndex;
    dialog.SerialProtocol = choice.SerialProtocol;
    dialog.EthProtocol = choice.EthProtocol;
    if (dialog.exec() != QDialog::Accepted) return false;
    // Reached only on OK, so a cancelled dialog leaves the caller's three fields as they were.
    choice = {dialog.TypeIndex, dialog.SerialProtocol, dialog.EthProtocol};
    return true;
}

bool TChannelFrameWidget::EditAOExternalTarget(unsigned channel) {
    TAOControlExtDialog dialog(this, FConfig->AO.at(channel));
    return dialog.exec() == QDialog::Accepted;
}

bool TChannelFrameWidget::EditDISignal(unsigned channel, int signalPos, std::uint8_t protocol,
                                       std::uint8_t ethProtocol) {
    TDISignalDialog dialog(this);
    dialog.Config = FConfig;
    dialog.Channel = int(channel);
    dialog.SignalPos = signalPos;
    dialog.ModbusProtocol = protocol;
    dialog.EthProtocol = ethProtocol;
    return dialog.exec() == QDialog::Accepted;
}

bool TChannelFrameWidget::EditDOSignal(unsigned channel) {
    TDOSignalDialog dialog(this);
    dialog.Config = FConfig;
    dialog.Channel = int(channel);
    // The starting position comes from the channel's stored settings, not from the caller.
    dialog.ControlIndex = int(FConfig->DO.at(channel).ControlTypeIndex);
    return dialog.exec() == QDialog::Accepted;
}

bool TChannelFrameWidget::EditDOExternalTarget(unsigned channel) {
    TDOControlExtDialog dialog(this, FConfig->DO.at(channel));
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace Configurator
