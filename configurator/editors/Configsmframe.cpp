#include "configurator/editors/Configsmframe.h"

namespace Configurator {

namespace {

EditorGrid::TOptions SMGridOptions() {
    EditorGrid::TOptions options;
    options.ColMoving = true;
    return options;
}

rtl::TGridLayout SMDesigned() {
    rtl::TGridLayout layout;
    TConfigSMGrid::DesignedLayout(layout);
    return layout;
}

}  // namespace

TConfigSMFrame::TConfigSMFrame(QWidget* parent)
    : TSectionGridFrame(parent, QStringLiteral("ConfigSMFrame"), SMGridOptions(), SMDesigned()) {}

void TConfigSMFrame::SetConfig(TRegConfig* config) {
    FCells.SetConfig(config);
    Bind(FCells, [this](rtl::TGridLayout& layout) { return FCells.Layout(layout); });
}

void TConfigSMFrame::FocusEventAction(unsigned summator, unsigned event, unsigned action) {
    rtl::TGridCell cell;
    if (FCells.ActionCell(summator, event, action, cell)) FocusGridCell(cell);
}

}  // namespace Configurator
