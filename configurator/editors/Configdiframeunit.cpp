/*
 * Makes the input model the source of the inherited grid and translates an event action into the
 * cell to edit.
 */
#include "configurator/editors/Configdiframeunit.h"

#include "configurator/editors/Uicommonwidgets.h"
#include "ui/EditorGrid.h"

namespace Configurator {

TConfigDIFrame::TConfigDIFrame(QWidget* parent) : TChannelFrameWidget(parent, false), FModel(*this) {
    setObjectName(QStringLiteral("ConfigDIFrame"));
    Grid()->setObjectName(QStringLiteral("KGrid10"));
    Grid()->SetSource(&FModel);
    FModel.OnError = [this] { ReportError(); };
}

void TConfigDIFrame::SetConfig(TRegConfig* config) { BindModel(config, FModel); }

bool TConfigDIFrame::Validate() { return ValidateModel(FModel); }

void TConfigDIFrame::FocusEventAction(unsigned channel, unsigned event, unsigned action) {
    // A channel takes two rows, one per event: channel 3 with event 1 gives row FixedRows + 7.
    FocusCellEditor(TDIFrameModel::colAction1 + int(action), TDIFrameModel::FixedRows + 2 * int(channel) + int(event));
}

}  // namespace Configurator
