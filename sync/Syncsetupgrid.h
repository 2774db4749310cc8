#pragma once
// What the synchronisation list editor shows and decides, without a
// window: the grid's cells and editors over the list's entries, the checks
// of what is typed, the column widths as stored, and the .ncf files.

#include <array>
#include <string>

#include "platform/Grid.h"

namespace RegSynchronizer {

class TSyncList;

inline constexpr int SetupGridCols = 11;
inline constexpr int SetupGridFixedRows = 2;
inline constexpr std::array<int, SetupGridCols> SetupGridWidths{19, 64, 80, 112, 52, 53, 48, 51, 54, 51, 64};

// Raised for a typed value the list cannot keep (text 1605 with the bounds).
class ESyncSetupValue : public std::exception {
public:
    explicit ESyncSetupValue(std::string Text) : FText(std::move(Text)) {}
    const char* what() const noexcept override { return FText.c_str(); }

private:
    std::string FText;
};

class TSyncSetupGrid : public rtl::TGridSource {
public:
    explicit TSyncSetupGrid(TSyncList& List) : FList(List) {}

    // Two header rows and one row per entry, at least one.
    int RowCount() const;
    // The entry of a grid row, -1 for a header or the empty row.
    int EntryOf(int Row) const;

    void DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) override;
    bool CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) override;
    // Refuses an address outside 1..247 or a time-out outside 1..200 s
    // (ESyncSetupValue); the entry then keeps its value.
    void StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) override;
    void ResizeEditor(int Col, int Row, rtl::TGridRect& Rect) override;
    bool CanMoveRow(int From, int To) override;
    void ExchangeRows(int Row1, int Row2) override;

private:
    TSyncList& FList;
};

// The widths of "ColSize" applied in order until the first part that is no
// number or lies below the minimum; the others keep theirs.
void ApplyColumnWidths(const std::string& Stored, std::array<int, SetupGridCols>& Widths, int MinWidth);
std::string ColumnWidthsText(const std::array<int, SetupGridCols>& Widths);

// The list replaced by the file's entries; a file that cannot be read
// raises and leaves the list as it was. Sets Modified.
void ImportSyncList(TSyncList& List, const std::string& FileName);
// UTF-16LE with FF FE and CR LF; Modified untouched.
void ExportSyncList(const TSyncList& List, const std::string& FileName);

}  // namespace RegSynchronizer
