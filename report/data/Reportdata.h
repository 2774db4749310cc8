#pragma once
// What a report prints from: typed values, datasets and variables.
//
// A program hands the engine a TReportData: the datasets it may walk and the
// variables it may print, both by name. The engine evaluates nothing: every
// value arrives typed and is printed as given, so a text holding "[", "]" or
// quotes prints those characters and needs no quoting.
//
// Names compare exactly (letter case and blanks count). A field a dataset
// does not have reads as Empty, never as an error.
//
// Three kinds of dataset share one interface (TReportDataset):
// - a cursor dataset (TCursorDataset): the program answers first, next, the
//   end test and the value of a column of its current row;
// - a count dataset (TCountDataset): the program sets a row count, the
//   engine numbers the rows 0..count-1 and asks the value of column and row;
// - a dataset over SQL (TQueryDataset): a Db::TQuery with parameters the
//   program sets; the engine opens it before a run and closes it after.
// A detail dataset is any of them placed under a master in the template: the
// engine asks its first row once per master row, and its handlers read the
// master's current row themselves.
//
// Usage, for a program:
//     Report::TReportData data;
//     auto& ai = data.AddDataset(std::make_unique<Report::TCursorDataset>("AIConfig", "Аналоговые входы",
//         std::vector<std::string>{"Канал", "Сигнал"}));
//     ai.OnFirst = [&] { row = 0; };  ... OnNext, OnEof, OnValue
//     data.Variables().AddCategory("Информация");
//     data.Variables().Add("Информация", "ЗавНомер", Report::TReportValue::Int32(1234));

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Exception.h"

namespace Db {
class TField;
class TValue;
class TQuery;
}

namespace Report {

// A failure of the report engine: a template that cannot be loaded, a run
// that a dataset ended, an export that could not be written.
class EReportError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

enum class TValueKind { Empty, Int32, UInt32, Int64, Double, Single, Bool, Text, DateTime, Duration };

// One value of a field or a variable. Empty is the unassigned value: no
// value at all, as opposed to the empty text, which is a value. A database
// NULL reads as Empty.
class TReportValue {
public:
    TReportValue() = default;  // Empty
    static TReportValue Int32(std::int32_t v) { return {TValueKind::Int32, v, 0, {}}; }
    static TReportValue UInt32(std::uint32_t v) { return {TValueKind::UInt32, v, 0, {}}; }
    static TReportValue Int64(std::int64_t v) { return {TValueKind::Int64, v, 0, {}}; }
    static TReportValue Double(double v) { return {TValueKind::Double, 0, v, {}}; }
    static TReportValue Single(float v) { return {TValueKind::Single, 0, v, {}}; }
    static TReportValue Bool(bool v) { return {TValueKind::Bool, v ? 1 : 0, 0, {}}; }
    static TReportValue Text(std::string v) { return {TValueKind::Text, 0, 0, std::move(v)}; }
    // Days since 1899-12-30 with the time of day in the fraction.
    static TReportValue DateTime(rtl::TDateTime v) { return {TValueKind::DateTime, 0, v, {}}; }
    // A span in days (1.5 is 36 hours).
    static TReportValue Duration(double days) { return {TValueKind::Duration, 0, days, {}}; }

    TValueKind Kind() const noexcept { return FKind; }
    bool IsEmpty() const noexcept { return FKind == TValueKind::Empty; }
    bool IsNumber() const noexcept;
    // Integers and booleans as integers; others 0.
    std::int64_t AsInteger() const noexcept { return FInt; }
    // Numbers, dates and spans as a double (integers converted); others 0.
    double AsDouble() const noexcept;
    bool AsBool() const noexcept;
    const std::string& AsTextValue() const noexcept { return FText; }

    // The printed form. Without a format: integers in decimal, floats in
    // the shortest form that reads back ("%g" with up to 15 or 7 digits),
    // booleans "да" and "нет", a date-time as date and time, a span as
    // hours:minutes:seconds (hours may pass 24), Empty as "". A format
    // beginning with "%" is a number format ("%.7g", "%d"); any other is a
    // date-time picture ("hh:mm"); neither applies to texts and booleans.
    std::string ToText(std::string_view format = {}) const;

    bool operator==(const TReportValue& o) const noexcept = default;

private:
    TReportValue(TValueKind kind, std::int64_t i, double d, std::string text)
        : FKind(kind), FInt(i), FDouble(d), FText(std::move(text)) {}

    TValueKind FKind = TValueKind::Empty;
    std::int64_t FInt = 0;
    double FDouble = 0;
    std::string FText;
};

// The interface the engine walks. Fields are the names a template may use
// and the dictionary shows; they may be declared once or set for each run
// (SetFields) before the engine starts.
class TReportDataset {
public:
    TReportDataset(std::string name, std::string description, std::vector<std::string> fields = {})
        : FName(std::move(name)), FDescription(std::move(description)), FFields(std::move(fields)) {}
    virtual ~TReportDataset() = default;
    TReportDataset(const TReportDataset&) = delete;
    TReportDataset& operator=(const TReportDataset&) = delete;

    const std::string& Name() const noexcept { return FName; }
    const std::string& Description() const noexcept { return FDescription; }
    const std::vector<std::string>& Fields() const noexcept { return FFields; }
    void SetFields(std::vector<std::string> fields) { FFields = std::move(fields); }
    bool HasField(std::string_view name) const;

    // Before and after a run; Close must not throw.
    virtual void Open() {}
    virtual void Close() noexcept {}
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() = 0;
    // The named column of the current row; Empty for a name it does not know.
    virtual TReportValue Value(std::string_view field) = 0;

private:
    std::string FName;
    std::string FDescription;
    std::vector<std::string> FFields;
};

// Rows counted by the program through its handlers. A missing OnEof means
// no rows; a missing OnValue means Empty everywhere.
class TCursorDataset : public TReportDataset {
public:
    using TReportDataset::TReportDataset;
    std::function<void()> OnFirst;
    std::function<void()> OnNext;
    std::function<bool()> OnEof;
    std::function<TReportValue(std::string_view field)> OnValue;

    void First() override;
    void Next() override;
    bool Eof() override;
    TReportValue Value(std::string_view field) override;
};

// Rows numbered by the engine from 0 to Count()-1; the value handler gets
// the current row number (RecNo), which the program may also read.
class TCountDataset : public TReportDataset {
public:
    using TReportDataset::TReportDataset;
    std::function<TReportValue(std::int64_t row, std::string_view field)> OnValue;

    void SetCount(std::int64_t count) noexcept { FCount = count < 0 ? 0 : count; }
    std::int64_t Count() const noexcept { return FCount; }
    std::int64_t RecNo() const noexcept { return FRow; }

    void First() override { FRow = 0; }
    void Next() override { ++FRow; }
    bool Eof() override { return FRow >= FCount; }
    TReportValue Value(std::string_view field) override;

private:
    std::int64_t FCount = 0;
    std::int64_t FRow = 0;
};

// The rows of a query. Aliases, one a column: "column=alias" shows the
// column under the alias, "-column" hides it (it is neither in the fields
// nor readable), a column not listed keeps its own name. The query's
// connection and parameters are the program's; Open runs it, Close closes
// it. The fields are the query's columns as the last Open found them, or
// the visible names of the alias list before the first run.
// A database field's value: NULL and blobs Empty, numbers by their type,
// anything else as text.
TReportValue FieldValue(const Db::TValue& field);

// One entry of an alias list: "column=alias", "-column" (Name empty:
// hidden) or "column".
struct TFieldAlias {
    std::string Column;
    std::string Name;
};
std::vector<TFieldAlias> ParseFieldAliases(const std::vector<std::string>& aliases);

class TQueryDataset : public TReportDataset {
public:
    TQueryDataset(std::string name, std::string description, Db::TQuery& query, std::vector<std::string> aliases);

    Db::TQuery& Query() noexcept { return FQuery; }

    void Open() override;
    void Close() noexcept override;
    void First() override;
    void Next() override;
    bool Eof() override;
    TReportValue Value(std::string_view field) override;

private:
    using TAlias = TFieldAlias;
    const TAlias* FindAlias(std::string_view column) const;
    void BuildColumns();

    Db::TQuery& FQuery;
    std::vector<TAlias> FAliases;
    std::vector<int> FColumnOf;  // per field: the query's column index
    bool FFresh = false;          // opened and still on its first row
};

// Report variables in ordered categories. A boolean variable can bind a
// band's visibility in a template. What other engines keep apart as script
// variables (flags such as "PageTablo" or "CAN_If") are variables here too,
// in a category of the program's choice; names are unique over all
// categories.
class TReportVariables {
public:
    struct TVariable {
        std::string Name;
        TReportValue Value;
    };
    struct TCategory {
        std::string Name;
        std::vector<TVariable> Variables;
    };

    void Clear() noexcept { FCategories.clear(); }
    // Adding an existing category does nothing.
    void AddCategory(std::string name);
    // Adds or replaces a variable; the category is made when missing. A
    // name already present in another category is moved here.
    void Add(std::string_view category, std::string name, TReportValue value);
    const TVariable* Find(std::string_view name) const noexcept;
    const std::vector<TCategory>& Categories() const noexcept { return FCategories; }

private:
    std::vector<TCategory> FCategories;
};

// Everything one run reads: the datasets in the order the program added
// them, and the variables.
class TReportData {
public:
    TReportData();
    ~TReportData();
    TReportData(const TReportData&) = delete;
    TReportData& operator=(const TReportData&) = delete;

    // The report owns its datasets; the reference stays valid until
    // ClearDatasets. A second dataset of one name raises EReportError.
    template <class D>
    D& AddDataset(std::unique_ptr<D> dataset) {
        D& ref = *dataset;
        Adopt(std::move(dataset));
        return ref;
    }
    void ClearDatasets() noexcept { FDatasets.clear(); }
    TReportDataset* FindDataset(std::string_view name) const noexcept;
    const std::vector<std::unique_ptr<TReportDataset>>& Datasets() const noexcept { return FDatasets; }

    TReportVariables& Variables() noexcept { return FVariables; }
    const TReportVariables& Variables() const noexcept { return FVariables; }

    void Clear() noexcept {
        ClearDatasets();
        FVariables.Clear();
    }

private:
    void Adopt(std::unique_ptr<TReportDataset> dataset);

    std::vector<std::unique_ptr<TReportDataset>> FDatasets;
    TReportVariables FVariables;
};

}  // namespace Report
