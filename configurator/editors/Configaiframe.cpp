#include "configurator/editors/Configaiframe.h"

#include <QVBoxLayout>

#include "configurator/editors/Uicommonwidgets.h"
#include "model/Regconfig.h"
#include "ui/EditorGrid.h"

namespace Configurator {

TConfigAIFrame::TConfigAIFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ConfigAIFrame"));
    FGrid = new EditorGrid(this);
    FGrid->setObjectName(QStringLiteral("AIGrid"));
    EditorGrid::TOptions options;
    options.ColSizing = true;
    FGrid->SetOptions(options);
    FGrid->SetDefaultColWidth(70);
    FGrid->SetDefaultRowHeight(21);
    FGrid->SetMinColWidth(25);
    // The empty page before a configuration arrives.
    FGrid->SetSize(6, 2);
    FGrid->SetFixed(1, 1);
    const int widths[] = {45, 76, 94, 70, 70, 70};
    for (int c = 0; c < 6; ++c) FGrid->SetColWidth(c, widths[c]);
    SetupGridLook(*FGrid);
    FGrid->SetSource(&FCells);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(FGrid);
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
