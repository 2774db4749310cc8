#pragma once
// A small read-only dataset over the archive connection: a statement with
// :name parameters whose rows are read into memory, a current row whose
// moves raise an after-scroll notice, calculated columns filled once per
// row by a callback, locate by column, bookmarks, and a master-detail link
// that re-runs a detail with "history_id = :ID" of the master's current
// row. The viewer's windows show these through models of their own.
// Window thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/Database.h"

namespace RegArchive {

class TRegDataSet;

// The row being fetched, as a calculated column's callback reads it.
class TRegRecord {
public:
    TRegRecord(const TRegDataSet& set, const std::vector<Db::TField>& row) : FSet(set), FRow(row) {}
    const Db::TField& FieldByName(std::string_view name) const;

private:
    const TRegDataSet& FSet;
    const std::vector<Db::TField>& FRow;
};

class TRegDataSet {
public:
    using TNotify = std::function<void(TRegDataSet&)>;
    using TCalcHandler = std::function<void(const TRegRecord&, Db::TField&)>;

    explicit TRegDataSet(std::string name) : FName(std::move(name)) {}
    ~TRegDataSet();
    TRegDataSet(const TRegDataSet&) = delete;
    TRegDataSet& operator=(const TRegDataSet&) = delete;

    const std::string& Name() const noexcept { return FName; }
    Db::TConnection* Connection() const noexcept { return FQuery.Connection(); }
    // Closes the set first.
    void SetConnection(Db::TConnection* connection);
    const std::string& SQL() const noexcept { return FSQL; }
    void SetSQL(std::string sql);
    // The statement as it runs: with the detail condition when linked.
    std::string StatementText() const;
    Db::TParam& ParamByName(std::string_view name) { return FQuery.ParamByName(name); }

    // Links this set as a detail of master: its rows are those whose
    // detailField equals the master's current masterField, bound as :ID.
    void SetMaster(TRegDataSet* master, std::string masterField = "id", std::string detailField = "history_id");
    TRegDataSet* Master() const noexcept { return FMaster; }

    // A column computed by handler when a row is fetched; a NULL of type
    // until the handler sets it. The caption is the column's heading.
    void AddCalcColumn(std::string name, Db::TFieldType type, TCalcHandler handler, std::string caption = {});
    // The heading of a column: its caption, else its name.
    std::string ColumnCaption(std::size_t column) const;
    // The caption of a calculated column by its name, closed or open; empty
    // for any other name.
    std::string CalcCaption(std::string_view name) const;

    // Runs the statement and reads every row; the first becomes current and
    // the after-scroll notice runs. A detail of a closed or empty master
    // opens empty. The statement's error reaches the caller, the set closed.
    void Open();
    void Close() noexcept;
    // Open again, or open.
    void Refresh();
    // Reads the one row whose key column holds `key` again through the
    // set's own statement, in place of row `row`, its calculated columns
    // anew; the other rows, the current row and the details stay. False,
    // nothing changed, where that cannot be done: a provider other than
    // SQLite, a key column that is calculated or named twice, or no single
    // row of the statement with that key (a row the edit took out of it).
    bool RereadRow(std::size_t row, std::string_view keyColumn, std::int64_t key);
    bool Active() const noexcept { return FActive; }
    bool IsEmpty() const noexcept { return FRows.empty(); }
    std::size_t RecordCount() const noexcept { return FRows.size(); }

    // Moves; Eof after Next on the last row, Bof after Prior on the first.
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const noexcept { return FEof; }
    bool Bof() const noexcept { return FBof; }
    // The index of the current row; -1 when there is none.
    std::ptrdiff_t RecNo() const noexcept { return FRows.empty() ? -1 : static_cast<std::ptrdiff_t>(FCurrent); }
    using TBookmark = std::size_t;
    TBookmark GetBookmark() const noexcept { return FCurrent; }
    // A bookmark past the rows goes to the last.
    void GotoBookmark(TBookmark mark);
    // The first row whose column equals value exactly (as a 64-bit
    // integer) becomes current; false leaves the current row.
    bool Locate(std::string_view column, std::int64_t value);

    // While disabled, moves do not re-run the details; the last Enable
    // re-runs them when the current row moved.
    void DisableControls() noexcept { ++FDisabled; }
    void EnableControls();

    // The column's index, -1 when missing; names compare without case. A
    // name that stands twice in the result is the second time "<name>_1".
    int FieldIndex(std::string_view name) const;
    const std::vector<std::string>& ColumnNames() const noexcept { return FColumns; }
    // Of the current row; a missing column raises Db::EDatabaseError, an
    // empty set answers a NULL.
    const Db::TField& FieldByName(std::string_view name) const;
    const Db::TField* FindField(std::string_view name) const;
    const Db::TField& Value(std::size_t row, std::size_t column) const { return FRows.at(row).at(column); }

    TNotify AfterScroll;
    // After the rows changed (open, close, refresh).
    TNotify OnDataChange;

private:
    friend class TRegRecord;
    void Scrolled(bool moved);
    void MasterChanged();
    void ReadRows();

    std::string FName;
    std::string FSQL;
    Db::TQuery FQuery;
    TRegDataSet* FMaster = nullptr;
    std::string FMasterField;
    std::string FDetailField;
    std::vector<TRegDataSet*> FDetails;
    struct TCalc {
        std::string Name;
        Db::TFieldType Type;
        TCalcHandler Handler;
        std::string Caption;
    };
    std::vector<TCalc> FCalcs;
    std::vector<std::string> FColumns;
    std::vector<std::vector<Db::TField>> FRows;
    Db::TField FNullField{""};
    std::size_t FCurrent = 0;
    bool FActive = false;
    bool FEof = true;
    bool FBof = true;
    int FDisabled = 0;
    bool FMovedWhileDisabled = false;
};

// Inserts "(condition)" into a SELECT: after a top-level WHERE clause with
// AND, else as a WHERE before a top-level ORDER BY (or at the end).
std::string AddWhereCondition(std::string_view select, std::string_view condition);

}  // namespace RegArchive
