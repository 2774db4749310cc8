#include "configurator/editors/Configaiframe.h"

#include "configurator/editors/Uicommonwidgets.h"
#include "model/Regconfig.h"
#include "ui/EditorGrid.h"

namespace Configurator {

TConfigAIFrame::TConfigAIFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ConfigAIFrame"));
    // The empty page before a configuration arrives.
    FGrid = AddFrameGrid(*this, "AIGrid", EditorGrid::TOptions{}, FCells, {45, 76, 94, 70, 70, 70});
    FGrid->SetFixed(1, 1);
}

TConfigAIFrame::~TConfigAIFrame() { FGrid->SetSource(nullptr); }

void TConfigAIFrame::SetConfig(TRegConfig* config) {
    FConfig = config;
    FCells.SetConfig(config);
    rtl::TGridLayout layout = FGrid->Layout();
    if (config && LayoutAIGrid(config->Info, layout)) ApplyGridLayout(*FGrid, layout);
    FGrid->InvalidateGrid();
}

void TConfigAIFrame::EndEdit() { FGrid->EndEdit(); }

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

}  // namespace Configurator
