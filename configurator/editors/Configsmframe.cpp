/*
 * Shows the summator cells in the shared section grid, here with columns movable instead of rows,
 * and focuses the cell of a given summator's action.
 */
#include "configurator/editors/Configsmframe.h"

namespace Configurator {

TConfigSMFrame::TConfigSMFrame(QWidget* parent)
    : TSectionGridFrame(parent, QStringLiteral("ConfigSMFrame"), MovingOptions(false, true),
                        DesignedOf<TConfigSMGrid>()) {}

void TConfigSMFrame::SetConfig(TRegConfig* config) { BindCells(FCells, config); }

void TConfigSMFrame::FocusEventAction(unsigned summator, unsigned event, unsigned action) {
    FocusActionCell(FCells, summator, event, action);
}

}  // namespace Configurator
