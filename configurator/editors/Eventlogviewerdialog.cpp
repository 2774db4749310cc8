/*
 * Shows a borrowed event log in a grid and exports it as CSV. The grid reads through a source
 * object owned by the dialog: the constructor attaches it and sizes the grid from its row count,
 * and the destructor detaches it. Window placement is loaded on show and saved on hide. An export
 * passes the replaceable RunSaveDialog hook and ends in ExportTo.
 */
#include "configurator/editors/Eventlogviewerdialog.h"


#include <QAction>
#include <QFileDialog>
#include <QHideEvent>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "configurator/core/Eventlogview.h"
#include "configurator/core/Mainformstartup.h"
#include "configurator/editors/Recordviewerparts.h"
#include "configurator/editors/Uicommonwidgets.h"
#include "ui/EditorGrid.h"
#include "ui/Utilsunit.h"

namespace Configurator {

TEventLogViewerDialog::TEventLogViewerDialog(const TRegEventLog& log, std::string sourceName, QWidget* owner)
    : QDialog(owner), FLog(log), FSourceName(std::move(sourceName)),
      FSource(std::make_unique<TEventLogGridSource>(log)) {
    setObjectName(QStringLiteral("EventLogViewerDialog"));
    setWindowTitle(QStringLiteral("Журнал событий"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    resize(1000, 560);

    const TRecordViewerBar bar = MakeRecordViewerBar(*this, "Экспорт в файл", "Экспорт в файл");
    FExport = bar.Export;
    FExit = bar.Exit;
    // The dialog never changes its log, so the state holds for its life.
    FExport->setEnabled(!FLog.Empty && !FLog.Items.empty());

    Grid1 = MakeRecordViewerGrid(*this, false);
    Grid1->SetSource(FSource.get());
    LayoutGrid();

    FStatus = new QStatusBar(this);
    FStatus->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar.Bar);
    layout->addWidget(Grid1, 1);
    layout->addWidget(FStatus);

    RunSaveDialog = [](QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    connect(FExport, &QAction::triggered, this, &TEventLogViewerDialog::ExportActionExecute);
}

TEventLogViewerDialog::~TEventLogViewerDialog() {
    // The grid is a child widget, deleted by the base class only after FSource is gone, so it must
    // let go of the source first.
    Grid1->SetSource(nullptr);
}

void TEventLogViewerDialog::LayoutGrid() {
    Grid1->BeginUpdate();
    Grid1->SetSize(EventLogColCount, FSource->RowCount());
    Grid1->SetFixed(1, EventLogHeaderRows);
    Grid1->ClearSpans();
    // These columns have one caption two rows high. Column 5's caption instead spans columns 5 and
    // 6 in the first row, leaving each its own cell in the second.
    for (int col : {0, 1, 2, 3, 4, 7, 8}) Grid1->SetCellSpan(col, 0, 1, 2);
    Grid1->SetCellSpan(5, 0, 2, 1);
    Grid1->SetColWidth(0, 50);
    Grid1->SetColWidth(1, 100);
    Grid1->SetColWidth(2, 100);
    Grid1->SetColWidth(5, 130);
    Grid1->SetColWidth(6, 130);
    Grid1->SetColWidth(7, 90);
    Grid1->SetColWidth(8, 80);
    Grid1->EndUpdate();
}

bool TEventLogViewerDialog::event(QEvent* event) {
    // The status bar gets the first look at each event; QDialog handles only those that
    // ShowStatusTip does not report as taken.
    return ShowStatusTip(event, FStatus) || QDialog::event(event);
}

void TEventLogViewerDialog::showEvent(QShowEvent* event) {
    // Restoring a minimised window also sends a show event, but a spontaneous one. Skipping it
    // keeps the window from jumping back to its saved place.
    if (!event->spontaneous()) {
        LoadFormPlacementByNameFromRegistry(this, ConfiguratorKey);
        setWindowTitle(QString::fromStdString(EventLogCaption(FLog, FSourceName)));
    }
    QDialog::showEvent(event);
}

void TEventLogViewerDialog::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) SaveFormPlacementByNameToRegistry(this, ConfiguratorKey);
    QDialog::hideEvent(event);
}

void TEventLogViewerDialog::ExportTo(const std::string& target) const { ExportEventLogFile(FLog, target); }

void TEventLogViewerDialog::ExportActionExecute() {
    // Repeats the test that disables the action, because this method is public and can be called
    // without it.
    if (FLog.Empty || FLog.Items.empty()) return;
    RunCsvExport(*this, EventLogExportFileName(FLog), RunSaveDialog,
                 [this](const std::string& target) { ExportTo(target); });
}

}  // namespace Configurator
