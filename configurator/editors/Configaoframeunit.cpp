/*
 * Puts the analog output model on the shared grid frame with row moving switched on, leaving
 * binding, layout and checks to the base's templates. The base constructor has created the grid by
 * the time the source is set.
 */
#include "configurator/editors/Configaoframeunit.h"

#include "configurator/editors/Uicommonwidgets.h"
#include "ui/EditorGrid.h"

namespace Configurator {

TConfigAOFrame::TConfigAOFrame(QWidget* parent) : TChannelFrameWidget(parent, true), FModel(*this) {
    setObjectName(QStringLiteral("ConfigAOFrame"));
    Grid()->setObjectName(QStringLiteral("KGrid9"));
    Grid()->SetSource(&FModel);
    FModel.OnError = [this] { ReportError(); };
}

void TConfigAOFrame::SetConfig(TRegConfig* config) { BindModel(config, FModel); }

bool TConfigAOFrame::Validate() { return ValidateModel(FModel); }

void TConfigAOFrame::FocusEventAction(unsigned channel, unsigned event, unsigned action) {
    FocusCellEditor(TAOFrameModel::colAction1 + int(action), TAOFrameModel::FixedRows + int(channel + event));
}

}  // namespace Configurator
