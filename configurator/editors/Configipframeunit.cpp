/*
 * Makes the power-supply model the source of the inherited grid and finds the cell of an event
 * action.
 */
#include "configurator/editors/Configipframeunit.h"

#include "configurator/editors/Uicommonwidgets.h"
#include "ui/EditorGrid.h"

namespace Configurator {

TConfigIPFrame::TConfigIPFrame(QWidget* parent) : TChannelFrameWidget(parent, true), FModel(*this) {
    setObjectName(QStringLiteral("ConfigIPFrame"));
    Grid()->setObjectName(QStringLiteral("KGrid2"));
    Grid()->SetSource(&FModel);
}

void TConfigIPFrame::SetConfig(TRegConfig* config) { BindModel(config, FModel); }

void TConfigIPFrame::FocusEventAction(unsigned source, unsigned event, unsigned action) {
    // Each event has seven action columns: event 1 with action 2 is colAction1 + 9, and source 3
    // is row 4.
    FocusCellEditor(TIPFrameModel::colAction1 + int(event * 7 + action), 1 + int(source));
}

}  // namespace Configurator
