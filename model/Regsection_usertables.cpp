// User tables: piecewise functions of the math expressions, carried as
// record table 47, with their text import and export.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/Regexceptions.h"
#include "base/cp1251.h"
#include "model/Regconfig.h"
#include "model/Regfloattext.h"
#include "model/Regrecordbytes.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/Stream.h"
#include "platform/StringList.h"
#include "platform/Text.h"

using namespace RegProgramsIO;

namespace {

constexpr std::uint32_t V2_1_127 = RegVersion(2, 1, 127, 0);
constexpr std::size_t HeadSize = 8;
constexpr std::size_t TableHeaderSize = 28;

constexpr std::uint32_t TooManySlots = 14805;
constexpr std::uint32_t TotalOverBlockLimit = 14807;
constexpr std::uint32_t TableOverBlockLimit = 14809;
constexpr std::uint32_t TotalOverDevice = 14813;
constexpr std::uint32_t TableOverDevice = 14815;
constexpr std::uint32_t TableOverLimit = 14843;
constexpr std::uint32_t SumOverLimit = 14849;
constexpr std::uint32_t SwapFirst = 14939;
constexpr std::uint32_t SwapSecond = 14941;

bool HasNoBlock(std::uint32_t version) noexcept { return version < V2_1_127 || IsFirmwareLine22(version); }

void ReadPoints(rtl::TStream& stream, std::size_t count, std::vector<TRegTablePoint32>& points) {
    points.resize(count);
    for (auto& p : points) {
        std::uint8_t b[8];
        stream.ReadBuffer(b, 8);
        std::memcpy(&p.X, b, 4);
        std::memcpy(&p.Y, b + 4, 4);
    }
}

}  // namespace

std::string FloatToText(float x) { return rtl::FloatToStrF(x, rtl::ffGeneral, 7, 0); }
void AppendFloatText(std::string& out, float x) { rtl::AppendFloatToStrF(out, x, rtl::ffGeneral, 7, 0); }

// ---- One table ----

std::uint16_t TRegUserTable::PointCount() const noexcept { return LoadU16(Header.data()); }

void TRegUserTable::SyncCount() noexcept { StoreU16(Header.data(), static_cast<std::uint16_t>(Points.size())); }

std::string TRegUserTable::GetName() const {
    std::string name;
    FixedCharsToString(Header.data() + 4, static_cast<int>(NameLength), name);
    return name;
}

void TRegUserTable::SetName(const std::string& text) {
    std::fill(Header.begin() + 4, Header.end(), std::uint8_t{0});
    StringToFixedChars(text, Header.data() + 4, static_cast<int>(NameLength));
}

void TRegUserTable::AddPoint() {
    Points.push_back(TRegTablePoint32{});
    SyncCount();
}

void TRegUserTable::DeletePoint(std::size_t i) {
    if (i >= Points.size()) return;
    Points.erase(Points.begin() + static_cast<std::ptrdiff_t>(i));
    SyncCount();
}

void TRegUserTable::Reset() {
    Points.clear();
    SyncCount();
}

bool TRegUserTable::IsSorted() const noexcept {
    for (std::size_t k = 1; k < Points.size(); ++k)
        if (Points[k].X < Points[k - 1].X) return false;
    return true;
}

bool TRegUserTable::HasDuplicateX(std::size_t& i, std::size_t& j) const noexcept {
    for (std::size_t k = 1; k < Points.size(); ++k) {
        const float a = Points[k - 1].X, b = Points[k].X;
        const float tolerance = std::max(0.0001f * std::min(std::fabs(a), std::fabs(b)), 0.0001f);
        if (std::fabs(a - b) <= tolerance) {
            i = k - 1;
            j = k;
            return true;
        }
    }
    return false;
}

void TRegUserTable::SortPoints() {
    std::stable_sort(Points.begin(), Points.end(),
                     [](const TRegTablePoint32& a, const TRegTablePoint32& b) { return a.X < b.X; });
}

float TRegUserTable::RoundValue(double x) noexcept { return static_cast<float>(std::round(x * 1e7) / 1e7); }

namespace {

// A point's value in the fewest significant digits, seven or more, that
// read back to the same float (nine always do): an exported table imports
// to the points it had.
std::string ExactFloatText(float x) {
    std::string text;
    for (int digits = 7; digits <= 9; ++digits) {
        text = rtl::FloatToStrF(x, rtl::ffGeneral, digits, 0);
        double back = 0;
        if (rtl::TryStrToFloat(text, back, rtl::FormatSettings()) && static_cast<float>(back) == x) break;
    }
    return text;
}

}  // namespace

void TRegUserTable::ExportToText(rtl::TStringList& lines) const {
    for (const auto& p : Points) lines.Add(ExactFloatText(p.X) + ";" + ExactFloatText(p.Y));
}

void TRegUserTable::ImportFromText(const std::string& text, unsigned maxLines) {
    std::string_view rest(text);
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    std::vector<TRegTablePoint32> points;
    for (unsigned number = 1; number <= maxLines && !rest.empty(); ++number) {
        const std::size_t end = rest.find('\n');
        const std::string line = rtl::Trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty()) break;
        const std::size_t separator = line.find(';');
        if (separator == std::string::npos || separator == 0) throw EMervaneUsrTableException(1527, number);
        double x = 0, y = 0;
        const rtl::TFormatSettings& settings = rtl::FormatSettings();
        // A number a point's float cannot hold is no number of the table:
        // it would reach the recorder as infinity.
        const auto fits = [](double v) { return std::fabs(v) <= std::numeric_limits<float>::max(); };
        if (!rtl::TryStrToFloat(line.substr(0, separator), x, settings) ||
            !rtl::TryStrToFloat(line.substr(separator + 1), y, settings) || !fits(x) || !fits(y))
            throw EMervaneUsrTableException(1528, number);
        points.push_back(TRegTablePoint32{static_cast<float>(x), static_cast<float>(y)});
    }
    Points = std::move(points);
    SyncCount();
}

// ---- The set ----

void TRegUserTableConfig::SwapTables(std::size_t a, std::size_t b) {
    if (a >= Tables.size()) throw EMervaneInvalid(SwapFirst);
    if (b >= Tables.size()) throw EMervaneInvalid(SwapSecond);
    if (a != b) std::swap(Tables[a], Tables[b]);
}

std::string TRegUserTableConfig::GetTableName(unsigned i) { return "tb" + std::to_string(i + 1); }

std::string TRegUserTableConfig::GetFunctionName(unsigned i) { return GetTableName(i) + "(x)"; }

std::string TRegUserTableConfig::GetFunctionText(unsigned k) {
    if (k < Slots) return GetTableName(k);
    if (k < 2 * Slots) return GetFunctionName(k - Slots);
    return std::string();
}

void TRegUserTableConfig::Load(const TRegInfo& info, std::uint32_t version, rtl::TStream& stream) {
    Clear();
    if (HasNoBlock(version)) return;
    if (version > MaxVersion2x) throw EMervaneUnsupportedNewVer(version, MaxVersion2x);
    std::uint8_t head[HeadSize];
    stream.ReadBuffer(head, HeadSize);
    const unsigned slots = head[0];
    const unsigned total = LoadU16(head + 2);
    const unsigned perTable = LoadU16(head + 4);
    if (slots > Slots) throw EMervaneInvalid(TooManySlots);
    if (total > MaxTotalPoints) throw EMervaneInvalid(TotalOverBlockLimit);
    if (perTable > MaxTablePoints) throw EMervaneInvalid(TableOverBlockLimit);
    if (total > info.UserTablePointTotal) throw EMervaneInvalid(TotalOverDevice);
    if (perTable > info.UserTablePointsPerTable) throw EMervaneInvalid(TableOverDevice);
    Resize(info.UserTableCount);
    if (slots != Slots) return;
    const std::size_t n = std::min<std::size_t>(Slots, info.UserTableCount);
    const unsigned totalLimit = std::min<unsigned>(total, info.UserTablePointTotal);
    const unsigned tableLimit = std::min<unsigned>(perTable, info.UserTablePointsPerTable);
    std::array<std::array<std::uint8_t, TableHeaderSize>, Slots> headers{};
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        stream.ReadBuffer(headers[i].data(), TableHeaderSize);
        const unsigned count = LoadU16(headers[i].data());
        if (count > tableLimit) throw EMervaneInvalid(TableOverLimit);
        sum += count;
        if (sum > totalLimit) throw EMervaneInvalid(SumOverLimit);
    }
    std::uint8_t skipped[TableHeaderSize];
    for (std::size_t i = n; i < Slots; ++i) stream.ReadBuffer(skipped, TableHeaderSize);
    // A table takes its header only with its points, so the count always
    // matches the points held, whatever fails.
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<TRegTablePoint32> points;
        ReadPoints(stream, LoadU16(headers[i].data()), points);
        Tables[i].Header = headers[i];
        Tables[i].Points = std::move(points);
    }
}

void TRegUserTableConfig::Save(const TRegInfo& info, std::uint32_t version, rtl::TStream& stream) const {
    if (HasNoBlock(version)) throw EMervaneUnsupportedOldVer(version);
    if (version > MaxVersion2x) throw EMervaneUnsupportedNewVer(version, MaxVersion2x);
    if (Tables.size() > std::min<std::size_t>(Slots, info.UserTableCount)) throw EMervaneInvalid(TooManySlots);
    if (info.UserTablePointsPerTable > MaxTablePoints) throw EMervaneInvalid(TableOverBlockLimit);
    const std::size_t tableLimit = info.UserTablePointsPerTable;
    const std::size_t totalLimit = std::min<std::size_t>(MaxTotalPoints, info.UserTablePointTotal);
    std::size_t total = 0;
    for (const auto& t : Tables) {
        if (t.Points.size() > tableLimit) throw EMervaneInvalid(TableOverLimit);
        total += t.Points.size();
        if (total > totalLimit) throw EMervaneInvalid(SumOverLimit);
    }
    std::vector<std::uint8_t> bytes(HeadSize + Slots * TableHeaderSize + total * 8);
    bytes[0] = Slots;
    StoreU16(&bytes[2], static_cast<std::uint16_t>(total));
    StoreU16(&bytes[4], static_cast<std::uint16_t>(info.UserTablePointsPerTable));
    StoreU16(&bytes[6], MaxTotalPoints);
    std::size_t at = HeadSize;
    for (const auto& t : Tables) {
        std::memcpy(&bytes[at], t.Header.data(), TableHeaderSize);
        StoreU16(&bytes[at], static_cast<std::uint16_t>(t.Points.size()));
        at += TableHeaderSize;
    }
    at = HeadSize + Slots * TableHeaderSize;
    for (const auto& t : Tables)
        for (const auto& p : t.Points) {
            std::memcpy(&bytes[at], &p.X, 4);
            std::memcpy(&bytes[at + 4], &p.Y, 4);
            at += 8;
        }
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}
