#include "configurator/editors/Configtmrframe.h"

#include "configurator/editors/Uicommonwidgets.h"

namespace Configurator {

namespace {

EditorGrid::TOptions TMRGridOptions() {
    EditorGrid::TOptions options;
    options.RowMoving = true;
    return options;
}

rtl::TGridLayout TMRDesigned() {
    rtl::TGridLayout layout;
    TConfigTMRGrid::DesignedLayout(layout);
    return layout;
}

}  // namespace

TConfigTMRFrame::TConfigTMRFrame(QWidget* parent)
    : TSectionGridFrame(parent, QStringLiteral("ConfigTMRFrame"), TMRGridOptions(), TMRDesigned()) {}

void TConfigTMRFrame::SetConfig(TRegConfig* config) {
    FCells.SetConfig(config);
    Bind(FCells, [this](rtl::TGridLayout& layout) { return FCells.Layout(layout); });
}

bool TConfigTMRFrame::Validate() {
    TGridFocus focus(Grid());
    return FCells.Validate(focus, Prompt(), [this] { ReportError(); });
}

void TConfigTMRFrame::FocusEventAction(unsigned timer, unsigned event, unsigned action) {
    (void)event;
    rtl::TGridCell cell;
    if (FCells.ActionCell(timer, action, cell)) FocusGridCell(cell);
}

}  // namespace Configurator
