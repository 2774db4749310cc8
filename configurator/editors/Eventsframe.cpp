#include "configurator/editors/Eventsframe.h"

#include <QVBoxLayout>

#include "configurator/editors/Uicommonwidgets.h"
#include "ui/EditorGrid.h"

namespace Configurator {

TEventsFrame::TEventsFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EventsFrame"));
    FGrid = new EditorGrid(this);
    FGrid->setObjectName(QStringLiteral("EventsGrid"));
    EditorGrid::TOptions options;
    options.Editing = false;
    options.ReadOnly = true;
    FGrid->SetOptions(options);
    FGrid->SetDefaultColWidth(70);
    // Wide enough for the usual target, action and channel texts and the
    // header captions in the desktop's font.
    FGrid->SetSize(EventsGridCols, EventsGridFixedRows);
    FGrid->SetFixed(1, EventsGridFixedRows);
    const int widths[EventsGridCols] = {45, 110, 130, 110, 70, 70, 80, 80};
    for (int c = 0; c < EventsGridCols; ++c) FGrid->SetColWidth(c, widths[c]);
    SetupGridLook(*FGrid);
    FGrid->SetSource(&FCells);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(FGrid);
}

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
    rtl::TGridLayout layout = FGrid->Layout();
    FCells.Layout(layout);
    ApplyGridLayout(*FGrid, layout);
    FGrid->InvalidateGrid();
}

void TEventsFrame::EndEdit() { FGrid->EndEdit(); }

void TEventsFrame::RepaintGrids() { FGrid->InvalidateGrid(); }

}  // namespace Configurator
