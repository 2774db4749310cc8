/*
 * Ties the counter cells to the inherited section grid and turns a counter, event and action into
 * a focused cell, leaving both jobs to base class helpers.
 */
#include "configurator/editors/Configctframe.h"

namespace Configurator {

TConfigCTFrame::TConfigCTFrame(QWidget* parent)
    : TSectionGridFrame(parent, QStringLiteral("ConfigCTFrame"), MovingOptions(false, true),
                        DesignedOf<TConfigCTGrid>()) {}

void TConfigCTFrame::SetConfig(TRegConfig* config) { BindCells(FCells, config); }

void TConfigCTFrame::FocusEventAction(unsigned counter, unsigned event, unsigned action) {
    FocusActionCell(FCells, counter, event, action);
}

}  // namespace Configurator
