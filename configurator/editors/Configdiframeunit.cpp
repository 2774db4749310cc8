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

void TConfigDIFrame::SetConfig(TRegConfig* config) {
    Grid()->EndEdit();
    FConfig = config;
    FModel.SetConfig(config);
    ApplyGridLayout(*Grid(), FModel.Layout());
    Grid()->InvalidateGrid();
}

bool TConfigDIFrame::Validate() {
    TGridFocus focus(*Grid());
    return FModel.Validate(focus, Prompt());
}

void TConfigDIFrame::FocusEventAction(unsigned channel, unsigned event, unsigned action) {
    FocusCellEditor(TDIFrameModel::colAction1 + int(action), TDIFrameModel::FixedRows + 2 * int(channel) + int(event));
}

}  // namespace Configurator
