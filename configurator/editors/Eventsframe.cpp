/*
 * Shows the events table in a read-only grid backed by FCells. A new configuration or a refresh
 * goes to FCells first and then through ShowRows, which fits the grid to the cells and repaints
 * it.
 */
#include "configurator/editors/Eventsframe.h"

#include "configurator/editors/Uicommonwidgets.h"
#include "ui/EditorGrid.h"

namespace Configurator {

TEventsFrame::TEventsFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EventsFrame"));
    EditorGrid::TOptions options;
    options.Editing = false;
    options.ReadOnly = true;
    // Wide enough for the usual target, action and channel texts and the
    // header captions in the desktop's font.
    FGrid = AddFrameGrid(*this, "EventsGrid", options, FCells, {45, 110, 130, 110, 70, 70, 80, 80});
    FGrid->SetFixed(1, EventsGridFixedRows);
}

// The grid, a child widget, outlives this class's members, so it drops its source here.
TEventsFrame::~TEventsFrame() { FGrid->SetSource(nullptr); }

void TEventsFrame::SetConfig(TRegConfig* config) {
    FCells.SetConfig(config);
    ShowRows();
}

void TEventsFrame::Refresh() {
    FCells.Refresh();
    ShowRows();
}

void TEventsFrame::ShowRows() {
    // Starting from the grid's present layout keeps whatever FCells leaves unchanged.
    rtl::TGridLayout layout = FGrid->Layout();
    FCells.Layout(layout);
    ApplyGridLayout(*FGrid, layout);
    FGrid->InvalidateGrid();
}

void TEventsFrame::EndEdit() { FGrid->EndEdit(); }

void TEventsFrame::RepaintGrids() { FGrid->InvalidateGrid(); }

}  // namespace Configurator
