#include "configurator/editors/Configdoframeunit.h"

#include "configurator/editors/Uicommonwidgets.h"
#include "ui/EditorGrid.h"

namespace Configurator {

TConfigDOFrame::TConfigDOFrame(QWidget* parent) : TChannelFrameWidget(parent, true), FModel(*this) {
    setObjectName(QStringLiteral("ConfigDOFrame"));
    Grid()->setObjectName(QStringLiteral("KGrid16"));
    Grid()->SetSource(&FModel);
    FModel.OnError = [this] { ReportError(); };
}

void TConfigDOFrame::SetConfig(TRegConfig* config) {
    Grid()->EndEdit();
    FConfig = config;
    FModel.SetConfig(config);
    ApplyGridLayout(*Grid(), FModel.Layout());
    ApplyGridRowHeights(*Grid(), FModel.Layout());
    Grid()->InvalidateGrid();
}

bool TConfigDOFrame::Validate() {
    TGridFocus focus(*Grid());
    return FModel.Validate(focus, Prompt());
}

void TConfigDOFrame::FocusChannel(unsigned output) {
    try {
        FocusCellEditor(TDOFrameModel::colControl, TDOFrameModel::FixedRows + int(output));
    } catch (...) {
    }
}

}  // namespace Configurator
