/*
 * Makes the output model the source of the inherited grid and brings an output's control cell into
 * editing on request.
 */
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

void TConfigDOFrame::SetConfig(TRegConfig* config) { BindModel(config, FModel); }

bool TConfigDOFrame::Validate() { return ValidateModel(FModel); }

// Output 4 is row FixedRows + 4. An exception on the way ends here, and the caller sees an
// ordinary return.
void TConfigDOFrame::FocusChannel(unsigned output) {
    try {
        FocusCellEditor(TDOFrameModel::colControl, TDOFrameModel::FixedRows + int(output));
    } catch (...) {
    }
}

}  // namespace Configurator
