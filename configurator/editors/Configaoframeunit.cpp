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

void TConfigAOFrame::SetConfig(TRegConfig* config) {
    Grid()->EndEdit();
    FConfig = config;
    FModel.SetConfig(config);
    ApplyGridLayout(*Grid(), FModel.Layout());
    Grid()->InvalidateGrid();
}

bool TConfigAOFrame::Validate() {
    TGridFocus focus(*Grid());
    return FModel.Validate(focus, Prompt());
}

void TConfigAOFrame::FocusEventAction(unsigned channel, unsigned event, unsigned action) {
    FocusCellEditor(TAOFrameModel::colAction1 + int(action), TAOFrameModel::FixedRows + int(channel + event));
}

}  // namespace Configurator
