/*
 * Lists the user tables in a grid and edits the selected one in a dialog, opened from the toolbar
 * or the grid's context menu by one shared action. That action follows the current cell and the
 * configuration, so it is enabled only on a row that holds a table. Grid row 0 is the heading,
 * which makes table i stand in row i + 1 throughout. An accepted dialog writes straight into the
 * configuration.
 */
#include "configurator/editors/Configusertablesframe.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

#include "configurator/editors/Uicommonwidgets.h"
#include "configurator/editors/Usertabledialog.h"
#include "ui/EditorGrid.h"
#include "ui/Messageboxes.h"
#include "ui/Qtext.h"

namespace Configurator {

TConfigUserTablesFrame::TConfigUserTablesFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ConfigUserTablesFrame"));
    FEdit = new QAction(QStringLiteral("Правка"), this);
    FEdit->setObjectName("UserTableEditAction");
    connect(FEdit, &QAction::triggered, this, &TConfigUserTablesFrame::EditSelectedTable);
    auto* bar = new QToolBar(QStringLiteral("Таблица"), this);
    bar->addAction(FEdit);

    EditorGrid::TOptions options;
    options.RowMoving = true;
    FGrid = AddFrameGrid(*this, "UserTablesGrid", options, FCells, {70, 70, 70, 70, 70, 140});
    FGrid->SetFixed(1, 1);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, bar);
    FGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    FGrid->addAction(FEdit);
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateEditAction(); });
    // Sets the first state, since no change of the current cell has been signalled yet.
    UpdateEditAction();
}

// The grid is deleted by the QWidget base, after FCells is gone, so it is detached from the cells
// first.
TConfigUserTablesFrame::~TConfigUserTablesFrame() { FGrid->SetSource(nullptr); }

void TConfigUserTablesFrame::SetConfig(TRegConfig* config) {
    FConfig = config;
    FCells.SetConfig(config);
    rtl::TGridLayout layout = FGrid->Layout();
    if (FCells.Layout(layout)) ApplyGridLayout(*FGrid, layout);
    FGrid->InvalidateGrid();
    UpdateEditAction();
}

void TConfigUserTablesFrame::EndEdit() { FGrid->EndEdit(); }

void TConfigUserTablesFrame::RepaintGrids() { FGrid->InvalidateGrid(); }

void TConfigUserTablesFrame::UpdateEditAction() {
    const int row = FGrid->Row();
    // With 3 tables, rows 1 to 3 enable the action. Testing row >= 1 first keeps a row of 0 or -1
    // from wrapping to a huge unsigned number.
    FEdit->setEnabled(FConfig && !FConfig->Empty && row >= 1 && static_cast<unsigned>(row - 1) < FCells.TableCount());
}

void TConfigUserTablesFrame::EditSelectedTable() {
    const int row = FGrid->Row();
    if (!FConfig || row < 1 || static_cast<unsigned>(row - 1) >= FCells.TableCount()) return;
    // Closes an open cell editor first, so the dialog starts from the table as last typed in the
    // grid.
    FGrid->EndEdit();
    const unsigned i = static_cast<unsigned>(row - 1);
    // A reference into the configuration, held while the dialog runs; the configuration must
    // outlive the dialog.
    TRegUserTable& table = FConfig->UserTables.Tables[i];
    TUserTableDialog dialog(this);
    dialog.MaxPoints = TRegUserTableConfig::MaxTablePoints;
    dialog.SetTable(table);
    dialog.setWindowTitle(Q(UserTableCaption(table, i)));
    if (OnEditorShown) OnEditorShown(dialog);
    if (dialog.exec() != QDialog::Accepted) return;
    table = dialog.Table;
    FGrid->InvalidateRow(row);
}

bool TConfigUserTablesFrame::Validate() {
    if (!FConfig) return true;
    const auto refusal = ValidateUserTables(*FConfig);
    if (!refusal) return true;
    ReportError();
    // Table 0 is focused in row 1; a negative number means the refusal belongs to no single table,
    // and only the message is shown.
    if (refusal->Table >= 0) FGrid->FocusCell(2, refusal->Table + 1);
    ShowErrorBox(this, refusal->Message);
    return false;
}

}  // namespace Configurator
