#pragma once
// Editing, client-side order, display texts and several-field locate for
// the archive model's row sets. The rows stay in the row set; an edit is
// made in a buffer, written through the set's own insert, update and delete
// statements and then read back by re-opening the set on the posted key, so
// that the grid always shows what the database holds. With cached updates
// the posts are kept and written later in batches. Window thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "archive/Database.h"
#include "archivemodel/Regdataset.h"

namespace Viewer {

// The statements of an editable row set, each with :name parameters that
// are bound from the edited row by name; ":Old_ID" is the row's key before
// the edit. An insert may return the new key in the output parameter :id
// (SQL Server); on SQLite the connection's last row id is taken. Refresh
// and Lock are kept for completeness of the set's description: a posted
// row is read back by re-opening the set, and rows are never locked.
struct TUpdateStatements {
    std::string Insert;
    std::string Modify;
    std::string Delete;
    std::string Refresh;
    std::string Lock;
};

struct TFieldInfo;

// One row of a row set, read by the place of a field in the Reads of the
// column whose text is being formed.
class TRowRef {
public:
    TRowRef(const RegArchive::TRegDataSet& set, std::size_t row, const TFieldInfo& info,
            const std::vector<int>& reads) noexcept
        : FSet(set), FRow(row), FInfo(info), FReads(reads) {}
    // A field the set lacks raises Db::EDatabaseError.
    Db::TValue Read(std::size_t read) const;
    // Read(read).AsString() without building the value.
    std::string Text(std::size_t read) const;
    const RegArchive::TRegDataSet& Set() const noexcept { return FSet; }
    std::size_t Row() const noexcept { return FRow; }

private:
    const RegArchive::TRegDataSet& FSet;
    std::size_t FRow;
    const TFieldInfo& FInfo;
    const std::vector<int>& FReads;  // column indexes of FInfo.Reads, -1 missing
};

// The display (display = true) or edit text of a field of a row.
using TFieldTextHandler = std::function<std::string(const TRowRef& row, const Db::TValue& field, bool display)>;

struct TFieldInfo {
    std::string Label;  // column title; "a|b" stands for a two-level heading
    TFieldTextHandler Text;
    bool Boolean = false;      // shown as a check box
    bool ReadOnly = false;     // never edited in a grid
    bool LeftAligned = false;  // a number shown at the left
    // The other fields Text reads (TRowRef::Read), looked up once per
    // opening rather than by name for every cell.
    std::vector<std::string> Reads;
};

// A value to locate: NULL, an integer, a float or a text, compared exactly.
using TLocateValue = std::variant<std::monostate, std::int64_t, double, std::string>;
struct TLocateField {
    std::string Field;
    TLocateValue Value;
};

enum class TEditState { Browse, Edit, Insert };

// A value bound to a parameter with its own type; a NULL keeps its type
// (a text NULL when it has none).
void BindFieldValue(Db::TParam& param, const Db::TValue& value);

class TRowSetEditor {
public:
    using TNotify = std::function<void(TRowSetEditor&)>;
    static constexpr std::size_t UpdateBatchSize = 64;
    static constexpr std::size_t ReadAhead = 8;

    // keyField names the key column; a set without statements, or one
    // made read-only, is never written.
    TRowSetEditor(RegArchive::TRegDataSet& set, std::string keyField, TUpdateStatements statements = {},
                  bool readOnly = false);
    TRowSetEditor(const TRowSetEditor&) = delete;
    TRowSetEditor& operator=(const TRowSetEditor&) = delete;

    RegArchive::TRegDataSet& Set() noexcept { return FSet; }
    const RegArchive::TRegDataSet& Set() const noexcept { return FSet; }
    const TUpdateStatements& Statements() const noexcept { return FStatements; }
    const std::string& KeyField() const noexcept { return FKeyField; }
    bool ReadOnly() const noexcept {
        return FReadOnly || (FStatements.Modify.empty() && FStatements.Insert.empty() && FStatements.Delete.empty());
    }

    // --- fields ---
    void SetFieldInfo(const std::string& field, TFieldInfo info);
    // The field's description, or none.
    const TFieldInfo* FieldInfo(std::string_view field) const;
    // The description of a column of the set's rows, or none.
    const TFieldInfo* ColumnInfo(std::size_t column) const;
    // The column title: the label, else the set's own caption.
    std::string ColumnLabel(std::size_t column) const;
    // The same heading by field name, also while the set is closed.
    std::string FieldLabel(std::string_view field) const;
    // The text of a cell through the field's handler; without one the
    // value as text, "" for NULL.
    std::string CellText(std::size_t row, std::size_t column, bool display = true) const;

    // --- order ---
    // "name [ASC|DESC];..." of the set's own columns, compared as stored
    // (an unknown name raises Db::EDatabaseError while the set is open;
    // rows that lack it show as fetched); "" keeps the fetch order. The
    // order is kept across re-opens.
    void SetIndexFieldNames(std::string_view text);
    const std::string& IndexFieldNames() const noexcept { return FIndexText; }
    std::size_t RowCount() const noexcept { return FSet.RecordCount(); }
    // The set's row at a place of the order.
    std::size_t RowAt(std::size_t position) const;
    // The place of the current row; -1 for an empty set.
    std::ptrdiff_t Position() const;
    void GotoPosition(std::size_t position);
    // To the neighbour in the order; false (not moved) when there is none.
    bool MoveBy(int delta);

    // The first row (in order) whose fields all equal the values becomes
    // current; false leaves the current row. An unknown field raises.
    bool Locate(std::initializer_list<TLocateField> fields);
    bool Locate(const std::vector<TLocateField>& fields);

    // --- editing ---
    TEditState State() const noexcept { return FState; }
    // The current row into the edit buffer; an empty set or a read-only
    // one raises.
    void Edit();
    // A buffer of NULLs (a detail's history_id the master's id), then
    // OnNewRecord.
    void Insert();
    // A field of the buffer; outside an edit raises.
    Db::TField& FieldByName(std::string_view name);
    // Writes the buffer; on failure the error reaches the caller and the
    // edit stays open (the caller cancels). An update or delete that finds
    // no row raises: the row was changed or removed by someone else. An
    // edited row is then read again alone where the set can do that, the
    // whole set otherwise.
    void Post();
    void Cancel() noexcept;
    void Delete();
    // The key of the row last posted (the new key after an insert); 0
    // while unknown.
    std::int64_t LastKey() const noexcept { return FLastKey; }

    // --- cached updates ---
    bool CachedUpdates = false;
    std::size_t UpdatesPending() const noexcept { return FPending.size(); }
    // Writes the kept posts in order, UpdateBatchSize at a time; a failing
    // row raises with that batch's earlier rows written and the rest still
    // kept (the caller rolls back and cancels). The set is not re-read.
    void ApplyUpdates();
    void CancelUpdates() noexcept { FPending.clear(); }

    // Sets that follow this one's current row: re-reading this set after a
    // post closes them, so those that were open are opened again.
    std::vector<RegArchive::TRegDataSet*> Followers;

    // Runs before a new buffer is handed to the caller.
    TNotify OnNewRecord;
    // After the rows, their order or the current row changed.
    TNotify OnChange;
    // After each written batch, with its size.
    std::function<void(std::size_t)> AfterApplyBatch;

private:
    struct TPending {
        TEditState Kind;
        std::int64_t OldKey;
        std::vector<Db::TField> Values;
    };
    struct TOrderTerm {
        std::size_t Column;
        bool Descending;
    };
    void RequireEditing() const;
    void Write(TPending& row);
    void BindParams(Db::TQuery& q, const TPending& row, bool insert) const;
    void Reload(std::int64_t key, std::size_t fallbackPosition, bool newest);
    void DataChanged();
    std::vector<TOrderTerm> OrderTerms() const;
    bool Before(const std::vector<TOrderTerm>& terms, std::size_t a, std::size_t b) const;
    void Sort();
    // The row back where the order puts it after its values changed.
    void Reorder(std::size_t row);
    // The current row, just posted with this key, read again alone.
    bool RereadPosted(std::int64_t key);
    bool Matches(std::size_t row, const std::vector<std::pair<int, const TLocateValue*>>& terms) const;

    RegArchive::TRegDataSet& FSet;
    std::string FKeyField;
    TUpdateStatements FStatements;
    bool FReadOnly;
    std::map<std::string, TFieldInfo, std::less<>> FInfo;  // keys lower-case
    struct TColumnText {
        const TFieldInfo* Info;
        std::vector<int> Reads;  // of Info->Reads
    };
    const TColumnText& ColumnText(std::size_t column) const;
    mutable std::vector<TColumnText> FColumnInfo;
    std::string FIndexText;
    std::vector<std::pair<std::string, bool>> FIndexTerms;
    std::vector<std::size_t> FOrder;  // empty: fetch order
    TEditState FState = TEditState::Browse;
    std::int64_t FOldKey = 0;
    std::vector<Db::TField> FBuffer;
    std::vector<TPending> FPending;
    std::int64_t FLastKey = 0;
};

}  // namespace Viewer
