#pragma once
// The viewer's data-aware grid: one of the data module's row sets in a
// table, sorted by the columns whose titles were clicked (Ctrl adds a
// column, in marking order) through the set's own order, so the set walks
// in the order shown. With marks on, rows are marked with the check box of
// the first column or Space, and Ctrl+A marks them all. Typing searches the
// current column incrementally; Ctrl+F asks for a text to find. F2 or a
// double click edits an editable cell; a refused post is shown in the
// error box and the cell's editor opens again on the typed text.
//
// TDataNavigator is the tool bar under such a grid: first, prior, next,
// last, edit, post, cancel and refresh.

#include <QIdentityProxyModel>
#include <QTableView>
#include <QToolBar>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/StringTable.h"
#include "viewer/core/Pickerlogic.h"

namespace Viewer {

inline const rtl::StringTable DataGridTexts({
    {1050,
     "Первая запись\nПредыдущая запись\nСледующая запись\nПоследняя запись\nДобавить\nУдалить\nПравка\n"
     "Применить изменения\nОтменить изменения\nОбновить\nПрименить изменения\nОтменить изменения"},
});

class TRowSetEditor;
class TRowSetModel;

struct TDataGridColumn {
    std::string Field;
    std::string Title;  // empty: the set's label of the field
    int Width = 100;
};

class TDataGrid : public QTableView {
    Q_OBJECT
public:
    TDataGrid(TRowSetEditor& editor, std::vector<TDataGridColumn> columns, QWidget* parent = nullptr);
    ~TDataGrid() override;

    TRowSetEditor& Editor() noexcept { return FEditor; }
    TRowSetModel& RowModel() noexcept { return *FModel; }

    // --- sort markers ---
    const std::vector<TSortMarker>& SortMarkers() const noexcept { return FMarkers; }
    // Marks the columns (ascending unless said) and orders the set.
    void SetSortMarkers(std::vector<TSortMarker> markers);
    // A click on a column title; with add the column joins the markers.
    void ClickTitle(int column, bool add);
    // Orders the set by the markers (SortDataSetByGrid).
    void ApplySort();

    // --- marks ---
    enum class TSelectionKind { Current, Marked, All };
    // Off: no marks, no select-all, marks cleared.
    void SetMarksAllowed(bool on);
    bool MarksAllowed() const noexcept { return FMarksAllowed; }
    void ToggleMark(int row);
    void SelectAllRows();
    void ClearMarks();
    TSelectionKind SelectionKind() const;
    // Keys of the marked rows in marking order.
    const std::vector<std::int64_t>& MarkedKeys() const noexcept { return FMarks; }
    bool IsMarked(int row) const;

    // --- cursor, search, layout ---
    // Shows the set's current row.
    void SyncCurrent();
    // The first row from the current one on whose current column's text
    // starts with the text (case ignored) becomes current; false when none.
    bool IncrementalSearch(const QString& text);
    // The next row after the current one whose current column contains the
    // text, wrapping; false when none.
    bool FindNext(const QString& text);
    const QString& SearchText() const noexcept { return FSearch; }
    std::function<bool(QString& text)> AskFindText;

    std::vector<TGridColumnState> ColumnStates() const;
    void ApplyColumnStates(const std::vector<TGridColumnState>& states);
    // Opens the editor on the current row's first editable column.
    void EditCurrent();
    // Stores (post) or drops (cancel) an open cell editor.
    void PostEdit();
    void CancelEdit();
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    // The open cell editor, or null.
    QWidget* OpenEditor() const;
    // Re-reads the set, staying on the current key.
    void RefreshRows();

    int FieldColumn(const std::string& field) const;
    const std::vector<TDataGridColumn>& Columns() const noexcept { return FColumns; }

Q_SIGNALS:
    void SortMarkingChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    class TProxy;
    class TDelegate;
    std::int64_t KeyOf(int row) const;
    void RowsChanged(bool reset);
    void EditFailed(const QString& message);
    void UpdateTitles();

    TRowSetEditor& FEditor;
    std::vector<TDataGridColumn> FColumns;
    std::unique_ptr<TRowSetModel> FModel;
    TProxy* FProxy = nullptr;
    TDelegate* FDelegate = nullptr;
    std::vector<TSortMarker> FMarkers;
    bool FMarksAllowed = false;
    bool FAllSelected = false;
    std::vector<std::int64_t> FMarks;
    bool FSyncing = false;
    bool FSearching = false;  // the search's own move keeps its text
    QString FSearch;
    QModelIndex FFailedIndex;
    QString FFailedText;
};

class TDataNavigator : public QToolBar {
    Q_OBJECT
public:
    TDataNavigator(TDataGrid& grid, QWidget* parent = nullptr);
    QAction* First = nullptr;
    QAction* Prior = nullptr;
    QAction* Next = nullptr;
    QAction* Last = nullptr;
    QAction* EditAction = nullptr;
    QAction* Post = nullptr;
    QAction* CancelAction = nullptr;
    QAction* Refresh = nullptr;
    // Enables the buttons as the grid's state allows.
    void UpdateButtons();

protected:
    void changeEvent(QEvent* event) override;

private:
    TDataGrid& FGrid;
};

// The viewer's settings key, where the dialogs keep placements and layouts.
inline constexpr const char* ViewerSettingsKey = "\\SOFTWARE\\Kelvarin\\Tallo\\2.0";
// Restores (save false) or saves each grid's layout, by the grid's object
// name, under the window's section for the screen size; a settings store
// failure is ignored.
void LoadGridLayouts(const std::string& formName, const std::vector<TDataGrid*>& grids);
void SaveGridLayouts(const std::string& formName, const std::vector<TDataGrid*>& grids);

}  // namespace Viewer
