#include "report/data/Reportdata.h"

#include <algorithm>
#include <cmath>
#include <charconv>

#include "archive/Database.h"
#include "platform/Format.h"

namespace Report {

// --- TReportValue ------------------------------------------------------------

bool TReportValue::IsNumber() const noexcept {
    switch (FKind) {
    case TValueKind::Int32:
    case TValueKind::UInt32:
    case TValueKind::Int64:
    case TValueKind::Double:
    case TValueKind::Single:
        return true;
    default:
        return false;
    }
}

double TReportValue::AsDouble() const noexcept {
    switch (FKind) {
    case TValueKind::Int32:
    case TValueKind::Int64:
    case TValueKind::Bool:
        return static_cast<double>(FInt);
    case TValueKind::UInt32:
        return static_cast<double>(static_cast<std::uint32_t>(FInt));
    case TValueKind::Double:
    case TValueKind::Single:
    case TValueKind::DateTime:
    case TValueKind::Duration:
        return FDouble;
    default:
        return 0;
    }
}

bool TReportValue::AsBool() const noexcept {
    if (FKind == TValueKind::Text) return !FText.empty();
    return IsNumber() || FKind == TValueKind::Bool ? AsDouble() != 0 : false;
}

namespace {

// The shortest "%g" form that reads back as the same value.
std::string ShortestFloat(double v, int maxDigits) {
    if (!std::isfinite(v)) return std::isnan(v) ? "NAN" : (v < 0 ? "-INF" : "INF");
    for (int digits = 1; digits < maxDigits; ++digits) {
        char probe[64];
        const auto end = std::to_chars(probe, probe + sizeof probe, v, std::chars_format::general, digits).ptr;
        double back = 0;
        std::from_chars(probe, end, back);
        if (maxDigits <= 7 ? static_cast<float>(back) == static_cast<float>(v) : back == v)
            return rtl::Format(rtl::Format("%%.%dg", digits), v);
    }
    return rtl::Format(rtl::Format("%%.%dg", maxDigits), v);
}

std::string SpanText(double days) {
    const bool negative = days < 0;
    const auto total = static_cast<std::int64_t>(std::llround(std::fabs(days) * rtl::SecsPerDay));
    return rtl::Format("%s%d:%.2d:%.2d", negative ? "-" : "", total / 3600, total / 60 % 60, total % 60);
}

bool IsIntegerLetter(char c) { return c == 'd' || c == 'D' || c == 'u' || c == 'U' || c == 'x' || c == 'X'; }

// A number through a "%" format: integer letters get an integer, the
// others a double, so "%d" of 2.7 and "%.7g" of 5 both work.
std::string NumberFormat(std::string_view format, const TReportValue& v) {
    char letter = 0;
    for (std::size_t i = format.find('%'); i != std::string_view::npos && i + 1 < format.size();
         i = format.find('%', i + 2)) {
        if (format[i + 1] == '%') continue;
        const std::size_t end = format.find_first_not_of("0123456789.-:*", i + 1);
        if (end != std::string_view::npos) letter = format[end];
        break;
    }
    if (IsIntegerLetter(letter)) {
        if (v.Kind() == TValueKind::UInt32) return rtl::Format(format, static_cast<std::uint32_t>(v.AsInteger()));
        const bool integral = v.Kind() == TValueKind::Int32 || v.Kind() == TValueKind::Int64 ||
                              v.Kind() == TValueKind::Bool;
        return rtl::Format(format, integral ? v.AsInteger() : static_cast<std::int64_t>(std::trunc(v.AsDouble())));
    }
    return rtl::Format(format, v.AsDouble());
}

}  // namespace

std::string TReportValue::ToText(std::string_view format) const {
    switch (FKind) {
    case TValueKind::Empty:
        return {};
    case TValueKind::Text:
        return FText;
    case TValueKind::Bool:
        return FInt ? "да" : "нет";
    default:
        break;
    }
    if (!format.empty()) {
        if (format.front() == '%') return NumberFormat(format, *this);
        return rtl::FormatDateTime(format, AsDouble());
    }
    switch (FKind) {
    case TValueKind::Int32:
    case TValueKind::Int64:
        return std::to_string(FInt);
    case TValueKind::UInt32:
        return std::to_string(static_cast<std::uint32_t>(FInt));
    case TValueKind::Double:
        return ShortestFloat(FDouble, 15);
    case TValueKind::Single:
        return ShortestFloat(FDouble, 7);
    case TValueKind::DateTime:
        return rtl::DateTimeToStr(FDouble);
    case TValueKind::Duration:
        return SpanText(FDouble);
    default:
        return {};
    }
}

// --- datasets -----------------------------------------------------------------

bool TReportDataset::HasField(std::string_view name) const {
    return std::find(FFields.begin(), FFields.end(), name) != FFields.end();
}

void TCursorDataset::First() {
    if (OnFirst) OnFirst();
}

void TCursorDataset::Next() {
    if (OnNext) OnNext();
}

bool TCursorDataset::Eof() { return OnEof ? OnEof() : true; }

TReportValue TCursorDataset::Value(std::string_view field) { return OnValue ? OnValue(field) : TReportValue{}; }

TReportValue TCountDataset::Value(std::string_view field) {
    if (!OnValue || FRow >= FCount) return {};
    return OnValue(FRow, field);
}

std::vector<TFieldAlias> ParseFieldAliases(const std::vector<std::string>& aliases) {
    std::vector<TFieldAlias> parsed;
    for (const std::string& a : aliases) {
        if (a.empty()) continue;
        if (a.front() == '-') {
            parsed.push_back({a.substr(1), {}});
            continue;
        }
        const std::size_t eq = a.find('=');
        if (eq == std::string::npos)
            parsed.push_back({a, a});
        else
            parsed.push_back({a.substr(0, eq), a.substr(eq + 1)});
    }
    return parsed;
}

TReportValue FieldValue(const Db::TValue& f) {
    if (f.IsNull()) return {};
    switch (f.DataType()) {
    case Db::TFieldType::Integer:
        return TReportValue::Int32(f.AsInteger());
    case Db::TFieldType::LargeInt:
        return TReportValue::Int64(f.AsLargeInt());
    case Db::TFieldType::Float:
        return TReportValue::Double(f.AsFloat());
    case Db::TFieldType::Boolean:
        return TReportValue::Bool(f.AsBoolean());
    case Db::TFieldType::Blob:
        return {};
    default:
        return TReportValue::Text(f.AsString());
    }
}

TQueryDataset::TQueryDataset(std::string name, std::string description, Db::TQuery& query,
                             std::vector<std::string> aliases)
    : TReportDataset(std::move(name), std::move(description)), FQuery(query), FAliases(ParseFieldAliases(aliases)) {
    std::vector<std::string> visible;
    for (const TAlias& a : FAliases)
        if (!a.Name.empty()) visible.push_back(a.Name);
    SetFields(std::move(visible));
}

const TQueryDataset::TAlias* TQueryDataset::FindAlias(std::string_view column) const {
    for (const TAlias& a : FAliases)
        if (a.Column == column) return &a;
    return nullptr;
}

void TQueryDataset::BuildColumns() {
    std::vector<std::string> fields;
    FColumnOf.clear();
    for (std::size_t i = 0; i < FQuery.FieldCount(); ++i) {
        const std::string& column = FQuery.Fields(i).Name();
        const TAlias* alias = FindAlias(column);
        if (alias && alias->Name.empty()) continue;
        fields.push_back(alias ? alias->Name : column);
        FColumnOf.push_back(static_cast<int>(i));
    }
    SetFields(std::move(fields));
}

void TQueryDataset::Open() {
    FQuery.Open();
    BuildColumns();
    FFresh = true;
}

void TQueryDataset::Close() noexcept {
    FQuery.Close();
    FFresh = false;
}

void TQueryDataset::First() {
    // Forward-only rows: a second walk runs the query again.
    if (!FFresh) {
        FQuery.Open();
        BuildColumns();
    }
    FFresh = false;
}

void TQueryDataset::Next() {
    FFresh = false;
    FQuery.Next();
}

bool TQueryDataset::Eof() { return !FQuery.Active() || FQuery.Eof(); }

TReportValue TQueryDataset::Value(std::string_view field) {
    if (!FQuery.Active() || FQuery.Eof()) return {};
    const auto& fields = Fields();
    const auto at = std::find(fields.begin(), fields.end(), field);
    if (at == fields.end()) return {};
    return FieldValue(FQuery.Fields(static_cast<std::size_t>(FColumnOf[static_cast<std::size_t>(at - fields.begin())])));
}

// --- variables and data ----------------------------------------------------------

void TReportVariables::AddCategory(std::string name) {
    for (const TCategory& c : FCategories)
        if (c.Name == name) return;
    FCategories.push_back({std::move(name), {}});
}

void TReportVariables::Add(std::string_view category, std::string name, TReportValue value) {
    for (TCategory& c : FCategories) {
        if (c.Name == category) continue;
        std::erase_if(c.Variables, [&](const TVariable& v) { return v.Name == name; });
    }
    AddCategory(std::string(category));
    for (TCategory& c : FCategories) {
        if (c.Name != category) continue;
        for (TVariable& v : c.Variables) {
            if (v.Name == name) {
                v.Value = std::move(value);
                return;
            }
        }
        c.Variables.push_back({std::move(name), std::move(value)});
        return;
    }
}

const TReportVariables::TVariable* TReportVariables::Find(std::string_view name) const noexcept {
    for (const TCategory& c : FCategories)
        for (const TVariable& v : c.Variables)
            if (v.Name == name) return &v;
    return nullptr;
}

TReportData::TReportData() = default;
TReportData::~TReportData() = default;

TReportDataset* TReportData::FindDataset(std::string_view name) const noexcept {
    for (const auto& d : FDatasets)
        if (d->Name() == name) return d.get();
    return nullptr;
}

void TReportData::Adopt(std::unique_ptr<TReportDataset> dataset) {
    if (FindDataset(dataset->Name())) throw EReportError("Набор данных \"" + dataset->Name() + "\" уже есть в отчете");
    FDatasets.push_back(std::move(dataset));
}

}  // namespace Report
