#include "configurator/editors/Eventlogviewerdialog.h"

#include <algorithm>

#include <QAction>
#include <QFontMetrics>
#include <QFileDialog>
#include <QHideEvent>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "configurator/core/Eventlogview.h"
#include "configurator/core/Mainformstartup.h"
#include "configurator/editors/Uicommonwidgets.h"
#include "ui/EditorGrid.h"
#include "ui/Messageboxes.h"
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

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FExport = bar->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Экспорт"));
    FExport->setObjectName(QStringLiteral("ExportAction"));
    FExport->setToolTip(QStringLiteral("Экспорт в файл"));
    bar->addSeparator();
    FExit = bar->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Выход"));
    FExit->setObjectName(QStringLiteral("ExitAction"));
    FExit->setToolTip(QStringLiteral("Выход"));
    FExit->setShortcut(QKeySequence(Qt::Key_Escape));
    for (QAction* a : {FExport, FExit}) {
        a->setShortcutContext(Qt::WindowShortcut);
        a->setStatusTip(a->toolTip());
    }
    // The dialog never changes its log, so the state holds for its life.
    FExport->setEnabled(!FLog.Empty && !FLog.Items.empty());

    Grid1 = new EditorGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    EditorGrid::TOptions options;
    options.Editing = false;
    options.ReadOnly = true;
    options.ColSizing = true;
    Grid1->SetOptions(options);
    SetupGridLook(*Grid1);
    Grid1->SetSource(FSource.get());
    LayoutGrid();

    FStatus = new QStatusBar(this);
    FStatus->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(Grid1, 1);
    layout->addWidget(FStatus);

    RunSaveDialog = [](QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    connect(FExport, &QAction::triggered, this, &TEventLogViewerDialog::ExportActionExecute);
    connect(FExit, &QAction::triggered, this, &QDialog::accept);
}

TEventLogViewerDialog::~TEventLogViewerDialog() {
    Grid1->SetSource(nullptr);
}

void TEventLogViewerDialog::LayoutGrid() {
    Grid1->BeginUpdate();
    Grid1->SetSize(EventLogColCount, FSource->RowCount());
    Grid1->SetFixed(1, EventLogHeaderRows);
    Grid1->ClearSpans();
    for (int col : {0, 1, 2, 3, 4, 7, 8}) Grid1->SetCellSpan(col, 0, 1, 2);
    Grid1->SetCellSpan(5, 0, 2, 1);
    // The widths are those of the dialog's usual font; a wider font gets
    // what its texts need, so no date loses its hundredths.
    const QFontMetrics metrics = Grid1->fontMetrics();
    auto fit = [&metrics](int width, const char* sample) {
        return std::max(width, metrics.horizontalAdvance(QString::fromUtf8(sample)) + 12);
    };
    Grid1->SetColWidth(0, fit(50, "00000"));
    Grid1->SetColWidth(1, fit(100, "Подтверждение"));
    Grid1->SetColWidth(2, 100);
    Grid1->SetColWidth(5, fit(130, "00.00.0000 00:00:00,00"));
    Grid1->SetColWidth(6, fit(130, "00.00.0000 00:00:00,00"));
    Grid1->SetColWidth(7, fit(90, "-0000000,000"));
    Grid1->SetColWidth(8, fit(80, "00000000"));
    Grid1->EndUpdate();
}

bool TEventLogViewerDialog::event(QEvent* event) {
    return ShowStatusTip(event, FStatus) || QDialog::event(event);
}

void TEventLogViewerDialog::showEvent(QShowEvent* event) {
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
    if (FLog.Empty || FLog.Items.empty()) return;
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Файлы CSV (*.csv)"));
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // The old file is kept as ".bak": no question before replacing it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    try {
        dialog.selectFile(QString::fromStdString(EventLogExportFileName(FLog)));
        if (!RunSaveDialog || !RunSaveDialog(dialog) || dialog.selectedFiles().isEmpty()) return;
        ExportTo(dialog.selectedFiles().front().toStdString());
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
}

}  // namespace Configurator
