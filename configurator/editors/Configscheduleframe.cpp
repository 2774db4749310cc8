/*
 * Shows the schedule cells in the shared section grid, with dragging of rows switched on, and
 * turns an item, event and action into the cell to focus.
 */
#include "configurator/editors/Configscheduleframe.h"

namespace Configurator {

TConfigScheduleFrame::TConfigScheduleFrame(QWidget* parent)
    : TSectionGridFrame(parent, QStringLiteral("ConfigScheduleFrame"), MovingOptions(true, false),
                        DesignedOf<TConfigScheduleGrid>()) {}

void TConfigScheduleFrame::SetConfig(TRegConfig* config) { BindCells(FCells, config); }

void TConfigScheduleFrame::FocusEventAction(unsigned item, unsigned event, unsigned action) {
    FocusActionCell(FCells, item, event, action);
}

}  // namespace Configurator
