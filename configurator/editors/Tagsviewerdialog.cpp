#include "configurator/editors/Tagsviewerdialog.h"

#include <QAction>
#include <QFileDialog>
#include <QHideEvent>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "records/Regtags.h"
#include "configurator/core/Mainformstartup.h"
#include "configurator/core/Recordviewers.h"
#include "configurator/editors/Recordviewerparts.h"
#include "configurator/editors/Uicommonwidgets.h"
#include "ui/EditorGrid.h"
#include "ui/Utilsunit.h"

namespace Configurator {

TTagsViewerDialog::TTagsViewerDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("TagsViewerDialog"));
    setWindowTitle(QStringLiteral("Архив меток"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    resize(760, 480);

    const TRecordViewerBar bar = MakeRecordViewerBar(*this, "Экспорт в файл", "Экспорт в файл");
    FExport = bar.Export;
    FExit = bar.Exit;
    Grid1 = MakeRecordViewerGrid(*this, false);
    FStatus = new QStatusBar(this);
    FStatus->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar.Bar);
    layout->addWidget(Grid1, 1);
    layout->addWidget(FStatus);

    RunSaveDialog = [](QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    connect(FExport, &QAction::triggered, this, &TTagsViewerDialog::ExportActionExecute);
}

TTagsViewerDialog::~TTagsViewerDialog() { Grid1->SetSource(nullptr); }

bool TTagsViewerDialog::Exportable() const { return Tags && TagsExportable(*Tags); }

void TTagsViewerDialog::LayoutGrid() {
    Grid1->SetSource(nullptr);
    FSource.reset();
    if (!Tags) return;
    FSource = std::make_unique<TTagsGridSource>(*Tags);
    Grid1->BeginUpdate();
    Grid1->SetSource(FSource.get());
    Grid1->SetSize(FSource->ColCount(), FSource->RowCount());
    Grid1->SetFixed(TagsFixedCols, 1);
    for (int col = 1; col < FSource->ColCount(); ++col) Grid1->SetColWidth(col, FSource->ColWidth(col));
    Grid1->EndUpdate();
}

bool TTagsViewerDialog::event(QEvent* event) { return ShowStatusTip(event, FStatus) || QDialog::event(event); }

void TTagsViewerDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        LoadFormPlacementByNameFromRegistry(this, ConfiguratorKey);
        if (Tags) setWindowTitle(QString::fromStdString(TagsViewerCaption(*Tags, FileName)));
        LayoutGrid();
        FExport->setEnabled(Exportable());
    }
    QDialog::showEvent(event);
}

void TTagsViewerDialog::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) SaveFormPlacementByNameToRegistry(this, ConfiguratorKey);
    QDialog::hideEvent(event);
}

void TTagsViewerDialog::ExportTo(const std::string& target) const {
    if (Tags) ExportTagsFile(*Tags, target);
}

void TTagsViewerDialog::ExportActionExecute() {
    if (!Exportable()) return;
    RunCsvExport(*this, TagsExportFileName(*Tags), RunSaveDialog,
                 [this](const std::string& target) { ExportTo(target); });
}

}  // namespace Configurator
