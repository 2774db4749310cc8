/*
 * Shows the timer cells in the shared section grid with movable rows; checking is left to the
 * cells, which get a focus helper, a prompt and an error callback.
 */
#include "configurator/editors/Configtmrframe.h"

#include "configurator/editors/Uicommonwidgets.h"

namespace Configurator {

TConfigTMRFrame::TConfigTMRFrame(QWidget* parent)
    : TSectionGridFrame(parent, QStringLiteral("ConfigTMRFrame"), MovingOptions(true, false),
                        DesignedOf<TConfigTMRGrid>()) {}

void TConfigTMRFrame::SetConfig(TRegConfig* config) { BindCells(FCells, config); }

bool TConfigTMRFrame::Validate() {
    TGridFocus focus(Grid());
    return FCells.Validate(focus, Prompt(), [this] { ReportError(); });
}

void TConfigTMRFrame::FocusEventAction(unsigned timer, unsigned event, unsigned action) {
    (void)event;
    rtl::TGridCell cell;
    // With no cell for this timer and action the focus stays where it was.
    if (FCells.ActionCell(timer, action, cell)) FocusGridCell(cell);
}

}  // namespace Configurator
