/*
 * Shows the text panel rows in a grid with actions to add, delete and move them, and runs the
 * dialogs for a panel's connection and brightness. The toolbar, the context menu and the updater
 * share the four row actions, so one enabled state serves them all. Each of the four closes the
 * open edit, changes FModel and passes the row the model returns to Relayout. FConnection keeps
 * the port, speed and address between runs of the setup.
 */
#include "configurator/editors/Configcpframeunit.h"

#include <QAction>
#include <QChildEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "configurator/core/CPMaster.h"
#include "configurator/core/Mainformstartup.h"
#include "configurator/editors/Cpbrightnessdialogunit.h"
#include "configurator/editors/Cpexprdialogunit.h"
#include "configurator/editors/Cpsetupdialogunit.h"
#include "configurator/editors/Uicommonwidgets.h"
#include "ui/Actionupdater.h"
#include "ui/EditorGrid.h"
#include "ui/Editwidgets.h"
#include "ui/Messageboxes.h"

namespace Configurator {

namespace {

// The text button's glyph: the percent sign that opens a value field.
QIcon CPVariableGlyph() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 160));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("%"));
    return QIcon(pixmap);
}

}  // namespace

TConfigCPFrame::TConfigCPFrame(QWidget* parent) : QWidget(parent), FUpdater(new TActionUpdater(this)) {
    setObjectName(QStringLiteral("ConfigCPFrame"));
    CPAddAction = MakeAction("CPAddAction", QStringLiteral("Добавить"));
    CPDeleteAction = MakeAction("CPDeleteAction", QStringLiteral("Удалить"));
    CPUpAction = MakeAction("CPUpAction", QStringLiteral("Вверх"));
    CPDownAction = MakeAction("CPDownAction", QStringLiteral("Вниз"));
    CPSetupAction = MakeAction("CPSetupAction", QStringLiteral("Параметры табло"));
    CPSetupAction->setToolTip(QStringLiteral("Установка яркости и параметров связи табло"));

    auto* bar = new QToolBar(QStringLiteral("Табло"), this);
    bar->setObjectName(QStringLiteral("CPToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(CPAddAction);
    bar->addAction(CPDeleteAction);
    bar->addSeparator();
    bar->addAction(CPUpAction);
    bar->addAction(CPDownAction);
    bar->addSeparator();
    bar->addAction(CPSetupAction);

    EditorGrid::TOptions options;
    options.RowMoving = true;
    KGrid14 = AddFrameGrid(*this, "KGrid14", options, FModel, {26, 58, 80, 86, 153});
    KGrid14->SetFixed(1, 1);
    // AddFrameGrid has already put the grid in the frame's vertical layout; index 0 places the
    // toolbar above it. The cast relies on that layout being a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, bar);
    KGrid14->setContextMenuPolicy(Qt::ActionsContextMenu);
    KGrid14->addActions({CPAddAction, CPDeleteAction, CPUpAction, CPDownAction});
    // Cell editors are created as children of the viewport, so their child events arrive there and
    // not at the grid.
    KGrid14->viewport()->installEventFilter(this);

    FModel.PickText = [this](std::string& text) { return PickText(text); };
    // Reads the row at each call, so the checks follow the selection; the lambdas below hold their
    // own copy of it after the constructor ends.
    const auto row = [this] { return KGrid14->Row(); };
    FUpdater->Add(CPAddAction, [this] { return FModel.CanAdd(); });
    FUpdater->Add(CPDeleteAction, [this, row] { return FModel.CanDelete(row()); });
    FUpdater->Add(CPUpAction, [this, row] { return FModel.CanMoveUp(row()); });
    FUpdater->Add(CPDownAction, [this, row] { return FModel.CanMoveDown(row()); });
    // Each runs on the selected row with the open editor stored first.
    const auto onSelected = [this](QAction* action, int (TCPFrameModel::*step)(int)) {
        connect(action, &QAction::triggered, this, [this, step] {
            KGrid14->EndEdit();
            Relayout((FModel.*step)(KGrid14->Row()));
        });
    };
    onSelected(CPAddAction, &TCPFrameModel::Add);
    onSelected(CPDeleteAction, &TCPFrameModel::Delete);
    onSelected(CPUpAction, &TCPFrameModel::MoveUp);
    onSelected(CPDownAction, &TCPFrameModel::MoveDown);
    connect(CPSetupAction, &QAction::triggered, this, &TConfigCPFrame::SetupExecute);
    connect(KGrid14->selectionModel(), &QItemSelectionModel::currentChanged, FUpdater, &TActionUpdater::Update);
    FUpdater->Update();
}

// The grid is deleted later, as a child of the QWidget base, when the model is already gone.
TConfigCPFrame::~TConfigCPFrame() { KGrid14->SetSource(nullptr); }

QAction* TConfigCPFrame::MakeAction(const char* name, const QString& caption) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

void TConfigCPFrame::SetConfig(TRegConfig* config) {
    // The open edit is closed while FModel still has the old configuration, so the typed value
    // cannot land in the new one.
    KGrid14->EndEdit();
    FConfig = config;
    FModel.SetConfig(config);
    if (config && config->Info.HasRemoteTextPanels()) {
        ApplyGridLayout(*KGrid14, FModel.Layout());
    }
    KGrid14->InvalidateGrid();
    FUpdater->Update();
}

void TConfigCPFrame::Relayout(int selectRow) {
    // The count is set first so that a row just added exists when it is focused. Column 0 is
    // fixed, so the focus goes to column 1 at least: 0 becomes 1, 3 stays 3.
    KGrid14->SetRowCount(FModel.RowCount());
    KGrid14->FocusCell(std::max(KGrid14->Col(), 1), selectRow);
    KGrid14->InvalidateGrid();
    FUpdater->Update();
}

void TConfigCPFrame::EndEdit() { KGrid14->EndEdit(); }

void TConfigCPFrame::RepaintGrids() { KGrid14->InvalidateGrid(); }

bool TConfigCPFrame::Validate() {
    const auto problem = FModel.Validate();
    if (!problem) return true;
    ReportError();
    KGrid14->setFocus();
    ShowErrorBox(this, *problem);
    return false;
}

// ChildPolished comes once the child is fully built; at ChildAdded it may still be under
// construction, and the cast to TButtonEdit would fail. The event is passed on, not consumed.
bool TConfigCPFrame::eventFilter(QObject* watched, QEvent* event) {
    // The text cells' editor carries the picker's glyph on its button.
    if (watched == KGrid14->viewport() && event->type() == QEvent::ChildPolished)
        if (auto* edit = dynamic_cast<TButtonEdit*>(static_cast<QChildEvent*>(event)->child())) {
            edit->Button->setIcon(CPVariableGlyph());
            edit->Button->setToolTip(QStringLiteral("Параметры отображения"));
        }
    return QWidget::eventFilter(watched, event);
}

bool TConfigCPFrame::PickText(std::string& text) {
    TCPExprDialog& dialog = SharedCPExprDialog();
    dialog.Config = FConfig;
    dialog.Text = text;
    if (dialog.exec() != QDialog::Accepted) return false;
    text = dialog.Text;
    return true;
}

void TConfigCPFrame::SetupExecute() {
    KGrid14->EndEdit();
    // Both dialogs work through this one object, so the port settings accepted in the first serve
    // the second. It is declared before them and outlives them.
    CPMaster::TCPMaster master;
    master.PortName = FConnection.PortName;
    master.BaudRate = FConnection.BaudRate;
    TCPSetupDialog setup(this);
    setup.Master = &master;
    setup.Address = FConnection.Address;
    setup.RegKey = ConfiguratorKey;
    // Cancelling here leaves FConnection as it was.
    if (setup.exec() != QDialog::Accepted) return;
    TCPBrightnessDialog panel(this);
    panel.Master = &master;
    panel.Address = unsigned(setup.Address);
    // The result is not looked at: the connection accepted in the setup dialog is kept however
    // this one is closed.
    panel.exec();
    FConnection.PortName = master.PortName;
    FConnection.BaudRate = master.BaudRate;
    FConnection.Address = setup.Address;
}

}  // namespace Configurator
