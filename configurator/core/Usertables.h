#pragma once
// User tables: the page listing every table with its point count and name,
// the check of the point limits, and the point editor of one table (its
// grid, the order of the OK checks, the text files it exports and imports).

#include <cstddef>
#include <optional>
#include <string>

#include "model/Regconfig.h"
#include "platform/Grid.h"

namespace Configurator {

inline constexpr int UserTablesGridCols = 3;

class TConfigUserTablesGrid : public rtl::TGridSource {
public:
    void SetConfig(TRegConfig* config) noexcept { FConfig = config; }
    unsigned TableCount() const;
    // False, the layout untouched, when the device has no user tables.
    bool Layout(rtl::TGridLayout& layout) const;

    void DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) override;
    bool CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) override;
    // A name the recorder's code page cannot hold is refused with a message.
    void StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) override;
    void ExchangeRows(int Row1, int Row2) override;

private:
    TRegConfig* FConfig = nullptr;
};

// The first table over its limit, then the total over all tables; none
// when the device has no user tables or the points fit. Table is the
// offending table, -1 for the total.
struct TUserTablesRefusal {
    std::string Message;
    int Table = -1;
};
std::optional<TUserTablesRefusal> ValidateUserTables(const TRegConfig& config);

// "Табличная функция tb1(x)", with " [name]" when the table has one.
std::string UserTableCaption(const TRegUserTable& table, unsigned index);
// "Загружено 3 точки" and the like.
std::string UserTableImportedText(std::size_t count);

// Points as UTF-8 lines "x;y" without a byte-order mark. The file is
// written beside the target and replaces it only when complete.
void ExportUserTable(const TRegUserTable& table, const std::string& path);
// Up to maxPoints lines of a UTF-8 file, with or without a byte-order
// mark; a bad line raises with its number and leaves the table unchanged.
void ImportUserTable(TRegUserTable& table, const std::string& path, unsigned maxPoints);

// The point editor's grid over its working copy: number, x, f(x); always at
// least one data row.
class TUserTableGrid : public rtl::TGridSource {
public:
    explicit TUserTableGrid(TRegUserTable& table) : FTable(table) {}
    int RowCount() const;
    bool CanAdd(unsigned maxPoints) const;
    // The point of a data row, none for the empty row of an empty table.
    std::optional<std::size_t> PointOfRow(int row) const;

    void DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) override;
    bool CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) override;
    void StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) override;

private:
    TRegUserTable& FTable;
};

// What OK does with the points, in the order of its checks.
struct TUserTableOkCheck {
    enum TStep { Unsorted, DuplicateX, Accept } Step = Accept;
    std::string Message;
    std::size_t Point = 0;  // DuplicateX: the first of the two points
};
TUserTableOkCheck CheckUserTableOk(const TRegUserTable& table);

}  // namespace Configurator
