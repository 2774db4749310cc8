#pragma once
// The read-only record grid of the archive browser: a row set's texts in
// chosen columns, the set's current row as the grid's, client-side order
// on several columns (a click on a title sorts by it, Ctrl+click adds it),
// marked rows and select-all, the find box (Ctrl+F), incremental search
// where it is switched on, a navigator bar and the column layout in the
// settings store.

#include <QTableView>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "viewer/core/Archivebrowser.h"

class QToolBar;

namespace rtl {
class TCustomIniFile;
}

namespace Viewer {

class TRowSetModel;

class TBrowserGrid : public QTableView {
    Q_OBJECT
public:
    // Sort markers: the field and whether it runs descending, in marking order.
    using TSortMarkers = std::vector<std::pair<std::string, bool>>;

    TBrowserGrid(TRowSetEditor& editor, std::vector<std::string> fields, bool multiSelect, QWidget* parent = nullptr);
    ~TBrowserGrid() override;

    TRowSetEditor& Editor() const noexcept { return FEditor; }
    TRowSetModel& Model() const noexcept { return *FModel; }
    const std::vector<std::string>& Fields() const noexcept { return FFields; }

    const TSortMarkers& SortMarkers() const noexcept { return FSort; }
    void SetSortMarkers(TSortMarkers markers);
    // The markers as the editor's order ("field ASC;field DESC;").
    std::string SortText() const;
    // Clicks on a column title: replace the markers, or add with Ctrl.
    void TitleClick(int column, bool add);

    // How the marked rows were chosen, and the set rows they are.
    TSelectionKind SelectionKind() const;
    std::vector<std::size_t> SelectedSetRows() const;
    void ClearSelection();
    void selectAll() override;

    // Typing in the grid finds the first row whose cell in the current
    // column starts with the typed text.
    bool IncrementalSearch = false;
    void keyboardSearch(const QString& search) override;
    // The next row after the current one (wrapping) with a cell holding
    // the text, in any letter case; false when none does.
    bool FindText(const QString& text);

    void LoadLayout(const rtl::TCustomIniFile& ini, const std::string& section);
    void SaveLayout(rtl::TCustomIniFile& ini, const std::string& section) const;

    // Shows the set's current row (after it moved behind the grid's back).
    void FollowSet();

    // The bar of first, prior, next, last and refresh.
    QToolBar* MakeNavigator(QWidget* parent);

Q_SIGNALS:
    void SortMarkingChanged(TBrowserGrid* grid);

private:
    void AskFind();

    TRowSetEditor& FEditor;
    std::vector<std::string> FFields;
    std::unique_ptr<TRowSetModel> FModel;
    TSortMarkers FSort;
    bool FAllSelected = false;
    bool FSelectingAll = false;
    bool FFollowing = false;
    bool FSized = false;  // the widths came from the settings or the first rows
    QString FLastFind;
};

}  // namespace Viewer
