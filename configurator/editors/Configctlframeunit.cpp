/*
 * Connects the regulator model to the inherited grid, with the grid options and default column
 * width set before the model becomes its source.
 */
#include "configurator/editors/Configctlframeunit.h"

#include "configurator/editors/Uicommonwidgets.h"
#include "ui/EditorGrid.h"

namespace Configurator {

TConfigCtlFrame::TConfigCtlFrame(QWidget* parent) : TChannelFrameWidget(parent, false), FModel(*this) {
    setObjectName(QStringLiteral("ConfigCtlFrame"));
    Grid()->setObjectName(QStringLiteral("Grid1"));
    EditorGrid::TOptions options;
    options.ColMoving = true;
    options.EnterMovesDown = true;
    options.TabWraps = true;
    Grid()->SetOptions(options);
    Grid()->SetDefaultColWidth(TCtlFrameModel::DefaultColWidth);
    Grid()->SetSource(&FModel);
    // The callback captures the frame; the model is a member of it, so the frame outlives every
    // call.
    FModel.OnError = [this] { ReportError(); };
}

void TConfigCtlFrame::SetConfig(TRegConfig* config) { BindModel(config, FModel); }

bool TConfigCtlFrame::Validate() { return ValidateModel(FModel); }

}  // namespace Configurator
