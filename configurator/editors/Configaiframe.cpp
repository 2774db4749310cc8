/*
 * Ties the analog input cell model to its grid and answers the model's calls for menus, dialogs
 * and repaints. SetConfig hands the configuration to the page and to FCells, then sizes and
 * repaints the grid. When a cell asks for an edit, the page runs a dialog on a copy of the value
 * and writes it back only on OK, returning true; cancelling returns false and leaves the value
 * alone.
 */
#include "configurator/editors/Configaiframe.h"

#include "base/cp1251.h"
#include "configurator/core/Tablefunction.h"
#include "configurator/editors/Copyconfigdialogunit.h"
#include "configurator/editors/Exprdialogunit.h"
#include "configurator/editors/Massflowdialogunit.h"
#include "configurator/editors/Tabledialogunit.h"
#include "configurator/editors/Uicommonwidgets.h"
#include "model/Regconfig.h"
#include "ui/EditorGrid.h"

namespace Configurator {

TConfigAIFrame::TConfigAIFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ConfigAIFrame"));
    // The empty page before a configuration arrives.
    FGrid = AddFrameGrid(*this, "AIGrid", EditorGrid::TOptions{}, FCells, {45, 76, 94, 70, 70, 70});
    FGrid->SetFixed(1, 1);
    FCells.SetHost(this);
}

TConfigAIFrame::~TConfigAIFrame() {
    FCells.SetHost(nullptr);
    // The grid is a child widget, deleted by the QWidget base after FCells is already gone, so it
    // must let go of the cells here.
    FGrid->SetSource(nullptr);
}

void TConfigAIFrame::SetConfig(TRegConfig* config) {
    FConfig = config;
    FCells.SetConfig(config);
    // LayoutAIGrid works on a copy of the current layout, so the grid keeps its own when the call
    // returns false.
    rtl::TGridLayout layout = FGrid->Layout();
    if (config && LayoutAIGrid(config->Info, layout)) ApplyGridLayout(*FGrid, layout);
    FGrid->InvalidateGrid();
}

void TConfigAIFrame::EndEdit() { FGrid->EndEdit(); }

bool TConfigAIFrame::Validate() {
    if (!FConfig) return true;
    TGridFocus focus(*FGrid);
    return ValidateAIChannels(*FConfig, focus, Prompt(), [this] { ReportError(); });
}

void TConfigAIFrame::FocusEventAction(unsigned channel, unsigned event, unsigned action) {
    if (!FConfig || action > 1 || event >= TRegAIConfig::EventCount ||
        channel >= FConfig->Info.AIChannels.size())
        return;
    FGrid->setFocus();
    FGrid->FocusCell(aicAction1 + static_cast<int>(action),
                     AIGridRow(static_cast<int>(channel), static_cast<int>(event)));
    FGrid->SetEditorMode(true);
}

void TConfigAIFrame::RepaintGrids() { FGrid->InvalidateGrid(); }

std::optional<std::int32_t> TConfigAIFrame::ChooseMenu(const TMenuItem& menu) {
    QWidget* control = FGrid->Editor();
    return PopupMenuBelow(control ? control : FGrid, menu, this);
}

bool TConfigAIFrame::EditFlow(unsigned channel, TRegAIFlowParams& params) {
    TMassFlowDilaog dialog(this, channel, *FConfig);
    dialog.Params = params;
    if (dialog.exec() != QDialog::Accepted) return false;
    params = dialog.Params;
    return true;
}

bool TConfigAIFrame::EditTable(TAITable& table) {
    TTableDialog dialog(this);
    dialog.Table = table;
    if (dialog.exec() != QDialog::Accepted) return false;
    table = dialog.Table;
    return true;
}

bool TConfigAIFrame::EditExpression(unsigned channel, std::string& text) {
    const auto& names = FConfig->Info.AINames;
    // A channel past the end of the name list gets an empty name rather than an invalid index.
    const std::string name = static_cast<int>(channel) < names.Count() ? names.Strings(static_cast<int>(channel))
                                                                      : std::string();
    // The dialog works on CP1251 bytes while the caller's text is UTF-8, so it is converted on the
    // way in and back after OK.
    std::string bytes = utf8_to_cp1251(text);
    if (ExecuteExprDialog(FConfig, 0, name, bytes, 0) != QDialog::Accepted) return false;
    text = cp1251_full_to_utf8(bytes);
    return true;
}

std::optional<std::vector<unsigned>> TConfigAIFrame::PickCopyTargets(
    const std::string& source, const std::vector<TAICopyCandidate>& candidates) {
    TCopyConfigDialog& dialog = SharedCopyConfigDialog();
    dialog.SetSource(source);
    dialog.ClearRows();
    for (const TAICopyCandidate& c : candidates)
        dialog.AddRow(c.Caption, c.Settings, static_cast<int>(c.Channel));
    dialog.FocusFirstRow();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    std::vector<unsigned> chosen;
    // The numbers are the channels given to AddRow; a negative one would turn into a huge channel
    // when cast to unsigned.
    for (const int i : dialog.CheckedIndices())
        if (i >= 0) chosen.push_back(static_cast<unsigned>(i));
    return chosen;
}

void TConfigAIFrame::RepaintRows(int firstRow, int count) {
    // Row firstRow + count is not included: 5 and 4 repaint rows 5 to 8, and a count of zero
    // repaints nothing.
    for (int r = firstRow; r < firstRow + count; ++r) FGrid->InvalidateRow(r);
}

}  // namespace Configurator
