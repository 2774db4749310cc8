/*
 * Keeps a table view and a row set editor on the same current row, and holds sort markers, marked
 * rows and column layout on top of them. A row change in the view goes to the model through
 * SetCurrentRow; a change on the set's side comes back through FollowSet, with FFollowing set
 * meanwhile so that it isn't sent round again. Title clicks and LoadLayout both end in
 * SetSortMarkers, which stores the markers and emits SortMarkingChanged; the grid itself reorders
 * no rows. Columns are addressed by logical index, the index into FFields, so dragging a title
 * leaves the field mapping intact.
 */
#include "viewer/Browsergrid.h"

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeySequence>
#include <QStyle>
#include <QToolBar>

#include <algorithm>

#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/Text.h"
#include "ui/Messageboxes.h"
#include "viewer/Rowsetmodel.h"
#include "viewer/core/Viewerstartup.h"

namespace Viewer {

namespace {

// Titles carry the sort markers: an arrow, and the place when several
// columns sort.
class TMarkedModel final : public TRowSetModel {
public:
    // The base is initialised first and reads the fields before they are moved into FFields.
    TMarkedModel(TRowSetEditor& editor, std::vector<std::string> fields, const TBrowserGrid& grid)
        : TRowSetModel(editor, fields), FFields(std::move(fields)), FGrid(grid) {}

    // With markers A ascending and B descending the titles read "A ▲1" and "B ▼2"; a lone marker
    // shows its arrow without a number.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        QVariant title = TRowSetModel::headerData(section, orientation, role);
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= static_cast<int>(FFields.size()))
            return title;
        const auto& markers = FGrid.SortMarkers();
        for (std::size_t i = 0; i < markers.size(); ++i) {
            if (!rtl::SameText(markers[i].first, FFields[static_cast<std::size_t>(section)])) continue;
            QString text = title.toString() + (markers[i].second ? QStringLiteral(" ▼") : QStringLiteral(" ▲"));
            if (markers.size() > 1) text += QString::number(i + 1);
            return text;
        }
        return title;
    }

private:
    std::vector<std::string> FFields;
    // The grid owns this model and so outlives it; the markers are read afresh on each call, so no
    // copy can go stale.
    const TBrowserGrid& FGrid;
};

}  // namespace

// The editor is held by reference and must outlive the grid.
TBrowserGrid::TBrowserGrid(TRowSetEditor& editor, std::vector<std::string> fields, bool multiSelect, QWidget* parent)
    : QTableView(parent), FEditor(editor), FFields(std::move(fields)) {
    FModel = std::make_unique<TMarkedModel>(editor, FFields, *this);
    setModel(FModel.get());
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    setAlternatingRowColors(false);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { TitleClick(column, QGuiApplication::keyboardModifiers() & Qt::ControlModifier); });
    // Passes the user's move on to the set. Moves made by FollowSet, and a row the model already
    // has as current, stop here.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& now) {
        if (FFollowing || !now.isValid() || now.row() == FModel->CurrentRow()) return;
        FModel->SetCurrentRow(now.row());
    });
    // Once the marking changes by hand it no longer counts as select-all, even if every row is
    // still marked.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!FSelectingAll) FAllSelected = false;
    });
    // Widths are fitted once, at the first reset that brings rows, so later resets keep what the
    // user has set. A reset also drops the view's current index, hence FollowSet.
    connect(FModel.get(), &QAbstractItemModel::modelReset, this, [this] {
        if (!FSized && FModel->rowCount() > 0) {
            FSized = true;
            resizeColumnsToContents();
        }
        FollowSet();
    });
    connect(FModel.get(), &QAbstractItemModel::dataChanged, this, &TBrowserGrid::FollowSet);

    auto* find = new QAction(QStringLiteral("Найти..."), this);
    find->setShortcut(QKeySequence::Find);
    // The shortcut works while the grid itself has the focus, so several grids in one window can
    // each have their own without ambiguity.
    find->setShortcutContext(Qt::WidgetShortcut);
    connect(find, &QAction::triggered, this, &TBrowserGrid::AskFind);
    addAction(find);
}

TBrowserGrid::~TBrowserGrid() {
    // The model goes before the view lets go of it.
    setModel(nullptr);
}

void TBrowserGrid::FollowSet() {
    const int row = FModel->CurrentRow();
    if (row < 0 || (currentIndex().isValid() && currentIndex().row() == row)) return;
    FFollowing = true;
    // The column stays as it was, or becomes 0 when there was no current index (its column is -1).
    // With multiple selection the current row moves without touching the marked rows; with single
    // selection the highlight goes along.
    selectionModel()->setCurrentIndex(FModel->index(row, std::max(currentIndex().column(), 0)),
                                      selectionMode() == SingleSelection ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                                                         : QItemSelectionModel::NoUpdate);
    FFollowing = false;
}

void TBrowserGrid::SetSortMarkers(TSortMarkers markers) {
    FSort = std::move(markers);
    // Markers for fields this grid has no column for are dropped, for example from a caller's
    // wider list; names compare without regard to case.
    std::erase_if(FSort, [this](const auto& m) {
        return std::none_of(FFields.begin(), FFields.end(), [&](const std::string& f) { return rtl::SameText(f, m.first); });
    });
    Q_EMIT FModel->headerDataChanged(Qt::Horizontal, 0, FModel->columnCount() - 1);
    Q_EMIT SortMarkingChanged(this);
}

std::string TBrowserGrid::SortText() const {
    std::string text;
    for (const auto& [field, descending] : FSort) text += field + (descending ? " DESC;" : " ASC;");
    return text;
}

// A plain click leaves one marker: A ascending, then descending on the next click, then ascending
// again. If A and B were both marked, a plain click on A gives A ascending alone. With Ctrl, a
// marked column flips its direction and keeps its place, and a new one joins at the end,
// ascending.
void TBrowserGrid::TitleClick(int column, bool add) {
    if (column < 0 || column >= static_cast<int>(FFields.size())) return;
    const std::string& field = FFields[static_cast<std::size_t>(column)];
    TSortMarkers markers = FSort;
    auto it = std::find_if(markers.begin(), markers.end(), [&](const auto& m) { return rtl::SameText(m.first, field); });
    if (add) {
        if (it != markers.end())
            it->second = !it->second;
        else
            markers.emplace_back(field, false);
    } else {
        const bool descending = it != markers.end() && markers.size() == 1 && !it->second;
        markers = {{field, descending}};
    }
    SetSortMarkers(std::move(markers));
}

// A single-selection grid reports None even with a row highlighted, since that highlight is just
// the current row.
TSelectionKind TBrowserGrid::SelectionKind() const {
    if (FAllSelected && FModel->rowCount() > 0) return TSelectionKind::All;
    return selectionMode() != SingleSelection && selectionModel()->hasSelection() ? TSelectionKind::Rows
                                                                                  : TSelectionKind::None;
}

// Translates view positions to set rows through RowAt. Marked rows come back in ascending set
// order, whatever order they were marked in: positions 0 and 2 holding set rows 7 and 3 give 3, 7.
// Select-all lists the rows in the editor's order instead.
std::vector<std::size_t> TBrowserGrid::SelectedSetRows() const {
    std::vector<std::size_t> rows;
    if (SelectionKind() == TSelectionKind::All) {
        for (std::size_t p = 0; p < FEditor.RowCount(); ++p) rows.push_back(FEditor.RowAt(p));
        return rows;
    }
    for (const QModelIndex& i : selectionModel()->selectedRows())
        rows.push_back(FEditor.RowAt(static_cast<std::size_t>(i.row())));
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TBrowserGrid::ClearSelection() {
    clearSelection();
    // Clearing an already empty selection sends no selectionChanged, so the flag has to be dropped
    // here too.
    FAllSelected = false;
}

void TBrowserGrid::selectAll() {
    if (selectionMode() == SingleSelection) return;
    // Marking the rows fires selectionChanged, whose handler would clear FAllSelected; the guard
    // holds it off, and the flag is set afterwards.
    FSelectingAll = true;
    QTableView::selectAll();
    FSelectingAll = false;
    FAllSelected = true;
}

void TBrowserGrid::keyboardSearch(const QString& search) {
    if (IncrementalSearch) QTableView::keyboardSearch(search);
}

bool TBrowserGrid::FindText(const QString& text) {
    const int rows = FModel->rowCount(), columns = FModel->columnCount();
    if (text.isEmpty() || rows == 0) return false;
    const int from = currentIndex().isValid() ? currentIndex().row() : -1;
    // With 5 rows and row 3 current the order is 4, 0, 1, 2, 3: the current row comes last, so a
    // lone match there is still found. Without a current row, from is -1 and the search starts at
    // row 0.
    for (int step = 1; step <= rows; ++step) {
        const int row = (from + step) % rows;
        for (int c = 0; c < columns; ++c)
            if (FModel->index(row, c).data().toString().contains(text, Qt::CaseInsensitive)) {
                setCurrentIndex(FModel->index(row, c));
                return true;
            }
    }
    return false;
}

void TBrowserGrid::AskFind() {
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("Поиск"), QStringLiteral("Найти:"),
                                               QLineEdit::Normal, FLastFind, &ok);
    if (!ok || text.isEmpty()) return;
    // Kept even when nothing is found, so the next prompt offers the same text for correction.
    FLastFind = text;
    if (!FindText(text))
        MessageBox(this, rtl::Format("Текст \"%s\" не найден", text.toStdString()), ViewerTitle, TMsgButtons::Ok,
                   TMsgIcon::Information);
}

// One value per column, "<grid>.<field>": visual place, width, shown, and
// the sort marker's place (0: none) and direction.
void TBrowserGrid::LoadLayout(const rtl::TCustomIniFile& ini, const std::string& section) {
    QHeaderView* header = horizontalHeader();
    std::vector<std::pair<int, std::pair<std::string, bool>>> sort;
    std::vector<std::pair<int, int>> places;
    bool any = false;
    for (std::size_t c = 0; c < FFields.size(); ++c) {
        const std::string text = ini.ReadString(section, objectName().toStdString() + "." + FFields[c], "");
        const QStringList parts = QString::fromStdString(text).split(QLatin1Char(','));
        // A column with no stored value, or one that isn't five whole numbers, keeps its present
        // state. "2,120,1,1,1" means place 2, 120 wide, shown, first in the sort, descending.
        if (parts.size() != 5) continue;
        bool ok[5] = {};
        int v[5];
        for (int i = 0; i < 5; ++i) v[i] = parts[i].toInt(&ok[i]);
        if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; })) continue;
        any = true;
        places.emplace_back(v[0], static_cast<int>(c));
        // A hidden column is saved with width 0, because the header reports that size for it;
        // skipping 0 leaves a usable width for when it is shown again.
        if (v[1] > 0) header->resizeSection(static_cast<int>(c), v[1]);
        setColumnHidden(static_cast<int>(c), v[2] == 0);
        if (v[3] > 0) sort.push_back({v[3], {FFields[c], v[4] != 0}});
    }
    if (!any) return;
    // Stops the first filled reset from fitting the columns over the loaded widths.
    FSized = true;
    // Places are filled from left to right so that a later move doesn't shift a column already
    // placed. For A, B, C with places 2, 0, 1: B goes to 0 (B A C), then C to 1 (B C A), and A is
    // already at 2.
    std::sort(places.begin(), places.end());
    for (const auto& [place, column] : places) {
        const int to = std::clamp(place, 0, header->count() - 1);
        header->moveSection(header->visualIndex(column), to);
    }
    std::sort(sort.begin(), sort.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    TSortMarkers markers;
    for (auto& s : sort) markers.push_back(std::move(s.second));
    SetSortMarkers(std::move(markers));
}

// Keys are built from objectName(), so the grid needs the same object name here as in LoadLayout,
// and a different one from other grids sharing the section.
void TBrowserGrid::SaveLayout(rtl::TCustomIniFile& ini, const std::string& section) const {
    const QHeaderView* header = horizontalHeader();
    for (std::size_t c = 0; c < FFields.size(); ++c) {
        const int column = static_cast<int>(c);
        int sortPlace = 0;
        bool descending = false;
        for (std::size_t i = 0; i < FSort.size(); ++i)
            if (rtl::SameText(FSort[i].first, FFields[c])) sortPlace = static_cast<int>(i) + 1, descending = FSort[i].second;
        ini.WriteString(section, objectName().toStdString() + "." + FFields[c],
                        rtl::Format("%d,%d,%d,%d,%d", header->visualIndex(column), header->sectionSize(column),
                                    isColumnHidden(column) ? 0 : 1, sortPlace, descending ? 1 : 0));
    }
}

QToolBar* TBrowserGrid::MakeNavigator(QWidget* parent) {
    auto* bar = new QToolBar(parent);
    bar->setIconSize(QSize(16, 16));
    const auto add = [&](QStyle::StandardPixmap icon, const char* hint, auto run) {
        QAction* a = bar->addAction(style()->standardIcon(icon), QString());
        a->setToolTip(QString::fromUtf8(hint));
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    // Wraps a move of the editor. An empty set is left alone, as position 0 and RowCount() - 1
    // name no row there; FollowSet then brings the view to the new row.
    const auto go = [this](auto move) {
        return [this, move] {
            if (FEditor.RowCount() == 0) return;
            move();
            FollowSet();
        };
    };
    add(QStyle::SP_MediaSkipBackward, "Первая запись", go([this] { FEditor.GotoPosition(0); }));
    add(QStyle::SP_MediaSeekBackward, "Предыдущая запись", go([this] { FEditor.MoveBy(-1); }));
    add(QStyle::SP_MediaSeekForward, "Следующая запись", go([this] { FEditor.MoveBy(1); }));
    add(QStyle::SP_MediaSkipForward, "Последняя запись", go([this] { FEditor.GotoPosition(FEditor.RowCount() - 1); }));
    // Not wrapped in go, so an open set without rows can still be refreshed.
    add(QStyle::SP_BrowserReload, "Обновить данные", [this] {
        if (FEditor.Set().Active()) FEditor.Set().Refresh();
    });
    return bar;
}

}  // namespace Viewer
