/*
 * Puts one connection's log on screen through a table model that holds a pointer to the log and a
 * line count taken in Reset. The form hands its Log to the model in showEvent, so the caller must
 * have set it by then; until that moment the table is empty. While painting, the view asks the
 * model for cells and each one is read from the log on the spot. Saving bypasses the model and
 * writes straight from the log, while clearing empties the log first and then resets the model to
 * match.
 */
#include "viewer/Synclogviewer.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "records/Csvtextwriter.h"
#include "sync/Synclist.h"
#include "sync/Synclog.h"
#include "ui/Messageboxes.h"
#include "ui/Savetextdialog.h"
#include "ui/Utilsunit.h"

using RegSynchronizer::TRegSyncHostLog;

namespace {

const char* const ViewerKey = "\\SOFTWARE\\Kelvarin\\Tallo\\2.0";

// One picture per line kind: progress, summary, summary with errors,
// error, (unused), cancelled, end of the run.
QIcon KindIcon(int Kind) {
    QStyle* style = QApplication::style();
    switch (Kind) {
        case 0: return style->standardIcon(QStyle::SP_ArrowRight);
        case 1: return style->standardIcon(QStyle::SP_DialogApplyButton);
        case 2: return style->standardIcon(QStyle::SP_MessageBoxWarning);
        case 3: return style->standardIcon(QStyle::SP_MessageBoxCritical);
        case 5: return style->standardIcon(QStyle::SP_DialogCancelButton);
        case 6: return style->standardIcon(QStyle::SP_MediaStop);
        // A kind with no case of its own, 4 among them, gets a null icon, and the row then shows
        // its text alone.
        default: return {};
    }
}

// "short|long": the short part is the tool tip, the long one the status line.
void SetHint(QAction* Action, const QString& Hint) {
    // Without a bar indexOf gives -1 and both tips take the whole hint. For "ab|cde" bar is 2: the
    // tool tip becomes "ab" and the status line "cde".
    const int bar = Hint.indexOf(QLatin1Char('|'));
    Action->setToolTip(bar < 0 ? Hint : Hint.left(bar));
    Action->setStatusTip(bar < 0 ? Hint : Hint.mid(bar + 1));
}

}  // namespace

// The count is frozen here and rowCount answers from it, so the view never sees the number of rows
// change outside a begin/end reset pair, which Qt's model contract requires. Lines that join the
// log later stay out of the table until the next Reset. A null log gives an empty table.
void TSyncLogModel::Reset(const TRegSyncHostLog* Log) {
    beginResetModel();
    FLog = Log;
    FCount = Log ? Log->Count() : 0;
    endResetModel();
}

// The table is flat: a valid parent is a cell, and cells have no children, so it must answer 0.
int TSyncLogModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : FCount; }

int TSyncLogModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : 3; }

QVariant TSyncLogModel::data(const QModelIndex& Index, int Role) const {
    if (!FLog || !Index.isValid() || Index.row() >= FCount) return {};
    // Besides the text, only the first column answers, with the icon of the line's kind. Other
    // roles get an empty value, which leaves the view to its defaults.
    if (Role != Qt::DisplayRole && !(Role == Qt::DecorationRole && Index.column() == 0)) return {};
    const RegSynchronizer::TRegSyncHostLogItem line = FLog->Item(Index.row());
    if (Role == Qt::DecorationRole) return KindIcon(line.Kind);
    switch (Index.column()) {
        case 0: return QString::fromStdString(rtl::DateTimeToStr(line.Time));
        // A line without a device leaves the address cell blank.
        case 1: return line.Device ? QString::number(line.Device->Address) : QString();
        default: return QString::fromStdString(line.Text);
    }
}

QVariant TSyncLogModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
    switch (Section) {
        case 0: return QStringLiteral("Время");
        case 1: return QStringLiteral("Адрес");
        default: return QString();
    }
}

TSyncLogViewerForm::TSyncLogViewerForm(QWidget* Owner) : QDialog(Owner), FModel(new TSyncLogModel(this)) {
    setObjectName("SyncLogViewerForm");
    setWindowTitle(QStringLiteral("Журнал синхронизации"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(560, 360);

    QStyle* s = style();
    SaveAction = new QAction(s->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Сохранить"), this);
    SaveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    SetHint(SaveAction, QStringLiteral("Сохранить в файл"));
    CleanAction = new QAction(s->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Очистить"), this);
    CleanAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    SetHint(CleanAction, QStringLiteral("Очистить журнал синхронизации|Удалить все события из журнала синхронизации"));
    CloseAction = new QAction(s->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Выход"), this);
    CloseAction->setShortcut(QKeySequence(Qt::Key_Escape));

    ToolBar1 = new QToolBar(this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A shortcut works only while its action belongs to a widget, so adding the actions to the bar
    // also brings Ctrl+S, Ctrl+N and Escape to life.
    ToolBar1->addAction(SaveAction);
    ToolBar1->addSeparator();
    ToolBar1->addAction(CleanAction);
    ToolBar1->addSeparator();
    ToolBar1->addAction(CloseAction);

    ListView1 = new QTableView(this);
    ListView1->setObjectName("ListView1");
    ListView1->setModel(FModel);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->verticalHeader()->hide();
    // One fixed height for all rows, taken from the font: a font 16 pixels high gives rows of 22.
    ListView1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    ListView1->horizontalHeader()->setSectionsClickable(false);
    ListView1->horizontalHeader()->setStretchLastSection(true);
    ListView1->setColumnWidth(0, 180);
    ListView1->setColumnWidth(1, 60);
    ListView1->setWordWrap(false);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(ListView1, 1);
    layout->addWidget(StatusBar1);
    // The dialog has no main window to show the long hints; the status bar takes them.
    for (QAction* a : {SaveAction, CleanAction, CloseAction})
        connect(a, &QAction::hovered, this, [this, a] { StatusBar1->showMessage(a->statusTip()); });

    connect(SaveAction, &QAction::triggered, this, [this] { SaveActionExecute(); });
    connect(CleanAction, &QAction::triggered, this, [this] { CleanActionExecute(); });
    connect(CloseAction, &QAction::triggered, this, &QDialog::accept);
}

void TSyncLogViewerForm::showEvent(QShowEvent* Event) {
    LoadFormPlacementByNameFromRegistry(this, ViewerKey);
    // The constructor runs before the caller can set Log, so the model gets it here, and each new
    // show takes the line count afresh.
    FModel->Reset(Log);
    UpdateActions();
    QDialog::showEvent(Event);
}

void TSyncLogViewerForm::hideEvent(QHideEvent* Event) {
    SaveFormPlacementByNameToRegistry(this, ViewerKey);
    QDialog::hideEvent(Event);
}

// Called on show and after a clear, the two moments the table is reset, so the button agrees with
// the rows on screen unless the log changes in between.
void TSyncLogViewerForm::UpdateActions() { CleanAction->setEnabled(Log && Log->Count() > 0); }

void TSyncLogViewerForm::SaveActionExecute() {
    if (!Log) return;
    TSaveTextFileDialog dialog;
    dialog.Filter = QStringLiteral("Текстовый файл (*.txt)|*.txt|Файл CSV (*.csv)|*.csv");
    dialog.DefaultExt = QStringLiteral("txt");
    // The window title serves as the suggested name, once made valid as a file name.
    dialog.FileName = QString::fromStdString(rtl::MakeValidFileName(windowTitle().toStdString()));
    if (!dialog.Execute(this)) return;
    try {
        TCsvTextWriter writer(dialog.FileName.toStdString(), false, dialog.Encoding(), 10240);
        // The log produces the lines and the writer puts them in the chosen encoding; the filter
        // picked in the dialog goes along to tell the log which of the two formats is wanted.
        Log->SaveToText([&](const std::string& line) { writer.WriteLine(line); }, dialog.FilterIndex);
        // Closed inside the try, so an exception thrown while finishing the file reaches the
        // message box too.
        writer.Close();
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
}

void TSyncLogViewerForm::CleanActionExecute() {
    if (!Log) return;
    Log->Clear();
    // Must follow Clear at once: the model still holds the old count, and a repaint would ask the
    // log for lines that are gone.
    FModel->Reset(Log);
    UpdateActions();
}
