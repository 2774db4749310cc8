#pragma once
// The table function of an analog input as its dialog edits it: up to 14
// points (x, f(x)), the add and delete rules, the order test with its
// stable sort, and the ";"-separated exchange file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "model/Regsection_ai.h"

namespace rtl {
class TStream;
class TStringList;
}  // namespace rtl

// The channel's block: the count and all slots, free ones included.
struct TAITable {
    static constexpr unsigned Limit = TRegAIConfig::TablePointLimit;
    std::uint8_t Count = 0;
    std::array<TRegTablePoint32, Limit> Points{};

    // The rows the grid shows: at least one.
    int Rows() const noexcept { return Count == 0 ? 1 : Count; }
    // An empty table shows slot 0 as its one point.
    void Open() noexcept;
    bool CanAdd() const noexcept { return Rows() < static_cast<int>(Limit); }
    // Exposes the next slot with whatever it holds.
    void Add() noexcept;
    bool CanDelete(int row) const noexcept { return Rows() >= 2 && row >= 0 && row < Rows(); }
    // The points after it move up; the last point's slot keeps its contents.
    void Delete(int row) noexcept;
    // Each x not less than the one before.
    bool InOrder() const noexcept;
    // By x, equal ones keeping their order.
    void Sort();
    void ZeroFreeSlots() noexcept;
};

inline constexpr const char* TableFileFilter = "CSV (разделители - точка с запятой) (*.csv)|*.csv";

// "x;y" of the 32-bit values with 15 significant digits and the regional
// separator.
std::string TablePointLine(const TRegTablePoint32& point);
// The byte-order mark and one line per point.
void WriteTableText(rtl::TStream& stream, const TAITable& table);
void ExportTableFile(const TAITable& table, const std::string& fileName);

// Where a file was refused, counting lines from 1.
struct TTableFileError {
    unsigned Line = 0;
    std::string Message() const;
};
// The points of the lines, at most Limit of them; the first bad line refuses all.
std::optional<TTableFileError> ParseTableLines(const rtl::TStringList& lines, TAITable& table);
// Replaces table only when the whole file reads. A file that cannot be
// opened raises the file error.
std::optional<TTableFileError> ImportTableFile(const std::string& fileName, TAITable& table);
