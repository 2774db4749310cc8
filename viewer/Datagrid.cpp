#include "viewer/Datagrid.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <exception>

#include "platform/RegistryIniFile.h"
#include "platform/Text.h"
#include "ui/Messageboxes.h"
#include "ui/Utilsunit.h"
#include "viewer/Rowsetmodel.h"
#include "viewer/core/Rowsetedit.h"
#include "viewer/core/Viewedit.h"

namespace Viewer {

// The row set's model with the marks as check boxes of the first column
// and the sort markers in the titles.
class TDataGrid::TProxy : public QIdentityProxyModel {
public:
    TProxy(TDataGrid& grid) : QIdentityProxyModel(&grid), FGrid(grid) {}

    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::CheckStateRole && index.column() == 0 && FGrid.FMarksAllowed)
            return FGrid.IsMarked(index.row()) ? Qt::Checked : Qt::Unchecked;
        return QIdentityProxyModel::data(index, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QIdentityProxyModel::flags(index);
        if (index.column() == 0 && FGrid.FMarksAllowed) f |= Qt::ItemIsUserCheckable;
        return f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role == Qt::CheckStateRole && index.column() == 0 && FGrid.FMarksAllowed) {
            if (FGrid.IsMarked(index.row()) != (value.toInt() == Qt::Checked)) FGrid.ToggleMark(index.row());
            return true;
        }
        return QIdentityProxyModel::setData(index, value, role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= static_cast<int>(FGrid.FColumns.size()))
            return QIdentityProxyModel::headerData(section, orientation, role);
        const TDataGridColumn& c = FGrid.FColumns[static_cast<std::size_t>(section)];
        QString title = c.Title.empty() ? QIdentityProxyModel::headerData(section, orientation, role).toString()
                                        : QString::fromStdString(c.Title);
        const auto& m = FGrid.FMarkers;
        for (std::size_t i = 0; i < m.size(); ++i) {
            if (!rtl::SameText(m[i].Field, c.Field)) continue;
            title += m[i].Descending ? QStringLiteral(" ▼") : QStringLiteral(" ▲");
            if (m.size() > 1) title += QString::number(i + 1);
        }
        return title;
    }
    void TitlesChanged() { Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1); }
    void ChecksChanged() {
        if (rowCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    }

private:
    TDataGrid& FGrid;
};

// Keeps the one open cell editor at hand for the navigator's post and cancel.
class TDataGrid::TDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        Open = editor;
        return editor;
    }
    mutable QPointer<QWidget> Open;
};

namespace {

std::vector<std::string> FieldsOf(const std::vector<TDataGridColumn>& columns) {
    std::vector<std::string> fields;
    for (const TDataGridColumn& c : columns) fields.push_back(c.Field);
    return fields;
}

}  // namespace

TDataGrid::TDataGrid(TRowSetEditor& editor, std::vector<TDataGridColumn> columns, QWidget* parent)
    : QTableView(parent), FEditor(editor), FColumns(std::move(columns)) {
    FModel = std::make_unique<TRowSetModel>(FEditor, FieldsOf(FColumns));
    FProxy = new TProxy(*this);
    FProxy->setSourceModel(FModel.get());
    setModel(FProxy);
    FDelegate = new TDelegate(this);
    setItemDelegate(FDelegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    setAlternatingRowColors(false);
    setTabKeyNavigation(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    for (std::size_t i = 0; i < FColumns.size(); ++i) setColumnWidth(static_cast<int>(i), FColumns[i].Width);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        ClickTitle(section, QApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
    });
    connect(FModel.get(), &QAbstractItemModel::modelReset, this, [this] { RowsChanged(true); });
    connect(FModel.get(), &QAbstractItemModel::dataChanged, this, [this] { RowsChanged(false); });
    connect(FModel.get(), &TRowSetModel::EditFailed, this, [this](const QString& m) { EditFailed(m); });
    AskFindText = [this](QString& text) {
        bool ok = false;
        text = QInputDialog::getText(this, QStringLiteral("Поиск"), QStringLiteral("Найти:"), QLineEdit::Normal, text, &ok);
        return ok && !text.isEmpty();
    };
}

TDataGrid::~TDataGrid() {
    setModel(nullptr);
    delete FProxy;
    FProxy = nullptr;
    FModel.reset();
}

int TDataGrid::FieldColumn(const std::string& field) const {
    for (std::size_t i = 0; i < FColumns.size(); ++i)
        if (rtl::SameText(FColumns[i].Field, field)) return static_cast<int>(i);
    return -1;
}

// --- sort markers -------------------------------------------------------------

void TDataGrid::SetSortMarkers(std::vector<TSortMarker> markers) {
    FMarkers = std::move(markers);
    UpdateTitles();
    ApplySort();
}

void TDataGrid::ClickTitle(int column, bool add) {
    if (column < 0 || column >= static_cast<int>(FColumns.size())) return;
    ClickSortMarker(FMarkers, FColumns[static_cast<std::size_t>(column)].Field, add);
    UpdateTitles();
    ApplySort();
    Q_EMIT SortMarkingChanged();
}

void TDataGrid::ApplySort() {
    if (!FEditor.Set().Active()) return;
    try {
        SortDataSetByGrid(FMarkers, FEditor);
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
    SyncCurrent();
}

void TDataGrid::UpdateTitles() { FProxy->TitlesChanged(); }

// --- marks --------------------------------------------------------------------

std::int64_t TDataGrid::KeyOf(int row) const {
    const int key = FEditor.Set().FieldIndex(FEditor.KeyField());
    if (key < 0 || row < 0 || row >= static_cast<int>(FEditor.RowCount())) return -1;
    return FEditor.Set().Value(FEditor.RowAt(static_cast<std::size_t>(row)), static_cast<std::size_t>(key)).AsLargeInt();
}

void TDataGrid::SetMarksAllowed(bool on) {
    FMarksAllowed = on;
    ClearMarks();
    FProxy->ChecksChanged();
}

bool TDataGrid::IsMarked(int row) const {
    if (FAllSelected) return true;
    const std::int64_t key = KeyOf(row);
    return std::find(FMarks.begin(), FMarks.end(), key) != FMarks.end();
}

void TDataGrid::ToggleMark(int row) {
    if (!FMarksAllowed || row < 0 || row >= static_cast<int>(FEditor.RowCount())) return;
    if (FAllSelected) {
        // Unmarking one of all keeps the others, in the order shown.
        FAllSelected = false;
        FMarks.clear();
        for (int r = 0; r < static_cast<int>(FEditor.RowCount()); ++r)
            if (r != row) FMarks.push_back(KeyOf(r));
    } else {
        const std::int64_t key = KeyOf(row);
        const auto it = std::find(FMarks.begin(), FMarks.end(), key);
        if (it == FMarks.end())
            FMarks.push_back(key);
        else
            FMarks.erase(it);
    }
    FProxy->ChecksChanged();
}

void TDataGrid::SelectAllRows() {
    if (!FMarksAllowed) return;
    FAllSelected = true;
    FMarks.clear();
    FProxy->ChecksChanged();
}

void TDataGrid::ClearMarks() {
    FAllSelected = false;
    FMarks.clear();
    FProxy->ChecksChanged();
}

TDataGrid::TSelectionKind TDataGrid::SelectionKind() const {
    if (FMarksAllowed && FAllSelected) return TSelectionKind::All;
    if (FMarksAllowed && !FMarks.empty()) return TSelectionKind::Marked;
    return TSelectionKind::Current;
}

void TDataGrid::RowsChanged(bool reset) {
    // Marks name keys: those the new rows lack (another recorder's
    // channels) go; select-all covers the rows read now only when they are
    // the same rows.
    if (reset) FAllSelected = false;
    std::vector<std::int64_t> present;
    for (int r = 0; r < static_cast<int>(FEditor.RowCount()); ++r) present.push_back(KeyOf(r));
    std::erase_if(FMarks, [&](std::int64_t k) { return std::find(present.begin(), present.end(), k) == present.end(); });
    SyncCurrent();
}

// --- cursor, search -----------------------------------------------------------

void TDataGrid::SyncCurrent() {
    const int row = FModel->CurrentRow();
    if (row < 0 || row == currentIndex().row()) return;
    FSyncing = true;
    const int column = std::max(0, currentIndex().column());
    setCurrentIndex(FProxy->index(row, column));
    FSyncing = false;
}

void TDataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (current.row() != previous.row() && !FSearching) FSearch.clear();
    if (FSyncing || !current.isValid() || current.row() == FModel->CurrentRow()) return;
    try {
        FModel->SetCurrentRow(current.row());
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
}

bool TDataGrid::IncrementalSearch(const QString& text) {
    const int column = std::max(0, currentIndex().column());
    const int start = std::max(0, currentIndex().row());
    const int rows = FProxy->rowCount();
    for (int r = start; r < rows; ++r) {
        if (FProxy->index(r, column).data().toString().startsWith(text, Qt::CaseInsensitive)) {
            FSearching = true;
            setCurrentIndex(FProxy->index(r, column));
            FSearching = false;
            return true;
        }
    }
    return false;
}

bool TDataGrid::FindNext(const QString& text) {
    const int column = std::max(0, currentIndex().column());
    const int rows = FProxy->rowCount();
    const int here = std::max(0, currentIndex().row());
    for (int i = 1; i <= rows; ++i) {
        const int r = (here + i) % rows;
        if (FProxy->index(r, column).data().toString().contains(text, Qt::CaseInsensitive)) {
            setCurrentIndex(FProxy->index(r, column));
            return true;
        }
    }
    return false;
}

void TDataGrid::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll) && FMarksAllowed) {
        SelectAllRows();
        return;
    }
    if (event->matches(QKeySequence::Find)) {
        QString text = FSearch;
        if (AskFindText && AskFindText(text)) FindNext(text);
        return;
    }
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && FMarksAllowed && !Editing()) {
        ToggleMark(currentIndex().row());
        return;
    }
    const QString typed = event->text();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && !Editing() && !typed.isEmpty() && typed.at(0).isPrint() && event->key() != Qt::Key_Space) {
        if (IncrementalSearch(FSearch + typed)) {
            FSearch += typed;
        } else {
            QApplication::beep();
        }
        return;
    }
    if (event->key() == Qt::Key_Backspace && !Editing() && !FSearch.isEmpty()) {
        FSearch.chop(1);
        return;
    }
    QTableView::keyPressEvent(event);
}

void TDataGrid::focusOutEvent(QFocusEvent* event) {
    FSearch.clear();
    QTableView::focusOutEvent(event);
}

// --- editing ------------------------------------------------------------------

void TDataGrid::EditCurrent() {
    const int row = std::max(0, currentIndex().row());
    if (row >= FProxy->rowCount()) return;
    for (int c = 0; c < FProxy->columnCount(); ++c) {
        const QModelIndex index = FProxy->index(row, c);
        if (FProxy->flags(index) & Qt::ItemIsEditable) {
            setCurrentIndex(index);
            edit(index);
            return;
        }
    }
}

QWidget* TDataGrid::OpenEditor() const { return Editing() ? FDelegate->Open.data() : nullptr; }

void TDataGrid::PostEdit() {
    if (QWidget* editor = OpenEditor()) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TDataGrid::CancelEdit() {
    if (QWidget* editor = OpenEditor()) closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void TDataGrid::EditFailed(const QString& message) {
    FFailedIndex = currentIndex();
    if (auto* line = qobject_cast<QLineEdit*>(OpenEditor())) FFailedText = line->text();
    // After the editor is gone: the box, then the typed text back in a new
    // editor, so the edit is still the user's to mend or drop.
    QTimer::singleShot(0, this, [this, message] {
        ShowErrorBox(this, message.toStdString());
        if (!FFailedIndex.isValid()) return;
        setCurrentIndex(FFailedIndex);
        edit(FFailedIndex);
        if (auto* line = qobject_cast<QLineEdit*>(OpenEditor())) line->setText(FFailedText);
    });
}

void TDataGrid::RefreshRows() {
    const int row = currentIndex().row();
    const std::int64_t key = KeyOf(row);
    try {
        FEditor.Set().Refresh();
        if (key >= 0) FEditor.Locate({{FEditor.KeyField(), TLocateValue(key)}});
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
    SyncCurrent();
}

// --- layout -------------------------------------------------------------------

std::vector<TGridColumnState> TDataGrid::ColumnStates() const {
    std::vector<TGridColumnState> states;
    const QHeaderView* header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || logical >= static_cast<int>(FColumns.size())) continue;
        TGridColumnState s;
        s.Field = FColumns[static_cast<std::size_t>(logical)].Field;
        s.Width = header->isSectionHidden(logical) ? FColumns[static_cast<std::size_t>(logical)].Width
                                                   : header->sectionSize(logical);
        s.Visible = !header->isSectionHidden(logical);
        for (std::size_t i = 0; i < FMarkers.size(); ++i)
            if (rtl::SameText(FMarkers[i].Field, s.Field)) {
                s.SortRank = static_cast<int>(i) + 1;
                s.Descending = FMarkers[i].Descending;
            }
        states.push_back(std::move(s));
    }
    return states;
}

void TDataGrid::ApplyColumnStates(const std::vector<TGridColumnState>& states) {
    QHeaderView* header = horizontalHeader();
    for (std::size_t visual = 0; visual < states.size(); ++visual) {
        const int logical = FieldColumn(states[visual].Field);
        if (logical < 0) continue;
        header->moveSection(header->visualIndex(logical), static_cast<int>(visual));
        if (states[visual].Width > 0) header->resizeSection(logical, states[visual].Width);
        header->setSectionHidden(logical, !states[visual].Visible);
    }
    FMarkers = SortMarkersOf(states);
    UpdateTitles();
}

void LoadGridLayouts(const std::string& formName, const std::vector<TDataGrid*>& grids) {
    try {
        rtl::TRegistryIniFile ini(ViewerSettingsKey, rtl::KEY_READ);
        const std::string section = ScreenSectionName(formName);
        for (TDataGrid* g : grids) {
            const std::string text = ini.ReadString(section, g->objectName().toStdString(), "");
            if (!text.empty()) g->ApplyColumnStates(MergeGridLayout(g->ColumnStates(), text));
        }
    } catch (const std::exception&) {
    }
}

void SaveGridLayouts(const std::string& formName, const std::vector<TDataGrid*>& grids) {
    try {
        rtl::TRegistryIniFile ini(ViewerSettingsKey, rtl::KEY_WRITE);
        const std::string section = ScreenSectionName(formName);
        for (TDataGrid* g : grids) ini.WriteString(section, g->objectName().toStdString(), GridLayoutText(g->ColumnStates()));
    } catch (const std::exception&) {
    }
}

// --- navigator ----------------------------------------------------------------

TDataNavigator::TDataNavigator(TDataGrid& grid, QWidget* parent) : QToolBar(parent), FGrid(grid) {
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    const QStringList hints = QString::fromStdString(rtl::LoadStr(1050)).split(QLatin1Char('\n'));
    const auto hint = [&](int i) { return i < hints.size() ? hints[i] : QString(); };
    const auto add = [this](QStyle::StandardPixmap icon, const QString& text, std::function<void()> run) {
        QAction* a = addAction(style()->standardIcon(icon), text);
        a->setToolTip(text);
        connect(a, &QAction::triggered, this, [this, run] {
            run();
            UpdateButtons();
        });
        return a;
    };
    const auto move = [this](int to) {
        auto& e = FGrid.Editor();
        if (e.RowCount() == 0) return;
        const std::ptrdiff_t here = std::max<std::ptrdiff_t>(e.Position(), 0);
        const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(e.RowCount()) - 1;
        const std::ptrdiff_t target = to == -2 ? 0 : to == 2 ? last : std::clamp<std::ptrdiff_t>(here + to, 0, last);
        FGrid.setCurrentIndex(FGrid.model()->index(static_cast<int>(target), std::max(0, FGrid.currentIndex().column())));
    };
    First = add(QStyle::SP_MediaSkipBackward, hint(0), [move] { move(-2); });
    Prior = add(QStyle::SP_ArrowLeft, hint(1), [move] { move(-1); });
    Next = add(QStyle::SP_ArrowRight, hint(2), [move] { move(1); });
    Last = add(QStyle::SP_MediaSkipForward, hint(3), [move] { move(2); });
    EditAction = add(QStyle::SP_FileDialogDetailedView, hint(6), [this] { FGrid.EditCurrent(); });
    Post = add(QStyle::SP_DialogApplyButton, hint(7), [this] { FGrid.PostEdit(); });
    CancelAction = add(QStyle::SP_DialogCancelButton, hint(8), [this] { FGrid.CancelEdit(); });
    Refresh = add(QStyle::SP_BrowserReload, hint(9), [this] { FGrid.RefreshRows(); });
    UpdateButtons();
    connect(FGrid.selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { UpdateButtons(); });
    auto* timer = new QTimer(this);
    timer->setInterval(200);
    connect(timer, &QTimer::timeout, this, [this] { UpdateButtons(); });
    timer->start();
}

void TDataNavigator::UpdateButtons() {
    const auto& e = FGrid.Editor();
    const bool on = isEnabled() && e.Set().Active();
    const std::ptrdiff_t here = e.Position();
    const std::ptrdiff_t rows = static_cast<std::ptrdiff_t>(e.RowCount());
    const bool editing = FGrid.Editing();
    First->setEnabled(on && here > 0);
    Prior->setEnabled(on && here > 0);
    Next->setEnabled(on && here >= 0 && here + 1 < rows);
    Last->setEnabled(on && here >= 0 && here + 1 < rows);
    EditAction->setEnabled(on && rows > 0 && !e.ReadOnly() && !editing);
    Post->setEnabled(on && editing);
    CancelAction->setEnabled(on && editing);
    Refresh->setEnabled(on && !editing);
}

void TDataNavigator::changeEvent(QEvent* event) {
    QToolBar::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) UpdateButtons();
}

}  // namespace Viewer
