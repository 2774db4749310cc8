/*
 * Edits an analog input's table in place and exchanges it with a text file. Only the first Count
 * slots are live, and the editing steps leave old values in the others until ZeroFreeSlots clears
 * them. Import parses into a separate table and assigns it at the end, so a refused file changes
 * nothing.
 */
#include "configurator/core/Tablefunction.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "configurator/core/Textfiles.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/StringList.h"

void TAITable::Open() noexcept {
    if (Count == 0) Count = 1;
}

void TAITable::Add() noexcept {
    // Goes by Rows, not Count: a table with Count 0 already shows one row, so adding makes it 2.
    if (CanAdd()) Count = static_cast<std::uint8_t>(Rows() + 1);
}

void TAITable::Delete(int row) noexcept {
    if (!CanDelete(row)) return;
    // Copying forwards is right for this overlap, as the target lies before the source. Deleting
    // row 1 of 4 moves slots 2 and 3 to 1 and 2.
    std::copy(Points.begin() + row + 1, Points.begin() + Rows(), Points.begin() + row);
    Count = static_cast<std::uint8_t>(Rows() - 1);
}

bool TAITable::InOrder() const noexcept {
    for (unsigned i = 1; i < Count; ++i)
        if (Points[i].X < Points[i - 1].X) return false;
    return true;
}

void TAITable::Sort() {
    std::stable_sort(Points.begin(), Points.begin() + Count,
                     [](const TRegTablePoint32& a, const TRegTablePoint32& b) { return a.X < b.X; });
}

void TAITable::ZeroFreeSlots() noexcept {
    std::fill(Points.begin() + Count, Points.end(), TRegTablePoint32{});
}

std::string TablePointLine(const TRegTablePoint32& point) {
    return rtl::FloatToStrF(point.X, rtl::ffGeneral, 15, 0) + ";" + rtl::FloatToStrF(point.Y, rtl::ffGeneral, 15, 0);
}

void WriteTableText(rtl::TStream& stream, const TAITable& table) {
    rtl::TStringList lines;
    for (unsigned i = 0; i < table.Count && i < TAITable::Limit; ++i) lines.Add(TablePointLine(table.Points[i]));
    WriteTextLines(stream, lines);
}

void ExportTableFile(const TAITable& table, const std::string& fileName) {
    ReplaceFileWith(fileName, [&table](rtl::TStream& stream) { WriteTableText(stream, table); });
}

std::string TTableFileError::Message() const {
    return rtl::Format("Ошибка (строка %u). Некорректный формат файла", Line);
}

namespace {

// A number that a 32-bit point can hold.
bool ParseTableNumber(const std::string& text, float& value) {
    double number = 0;
    // Written as a negated "<=" so that a NaN, which fails every comparison, is refused along with
    // values too large for a float.
    if (!rtl::TryStrToFloat(text, number) || !(std::fabs(number) <= std::numeric_limits<float>::max())) return false;
    value = static_cast<float>(number);
    return true;
}

}  // namespace

std::optional<TTableFileError> ParseTableLines(const rtl::TStringList& lines, TAITable& table) {
    TAITable fresh;
    // Lines past the limit are not even parsed, so bad text there refuses nothing. No lines at all
    // give an empty table.
    for (int i = 0; i < lines.Count() && fresh.Count < TAITable::Limit; ++i) {
        const std::string& line = lines[i];
        const std::size_t semicolon = line.find(';');
        TRegTablePoint32 point;
        if (semicolon == std::string::npos || semicolon == 0 || !ParseTableNumber(line.substr(0, semicolon), point.X) ||
            !ParseTableNumber(line.substr(semicolon + 1), point.Y))
            return TTableFileError{static_cast<unsigned>(i + 1)};
        fresh.Points[fresh.Count++] = point;
    }
    table = fresh;
    return std::nullopt;
}

std::optional<TTableFileError> ImportTableFile(const std::string& fileName, TAITable& table) {
    return ParseTableLines(LoadTextLines(fileName), table);
}
