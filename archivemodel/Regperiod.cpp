#include "archivemodel/Regperiod.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "archive/Database.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"

namespace RegArchive {

namespace {

double DateTimeOf(ArchiveTime t) { return t.IsZero() ? 0.0 : ArchiveTimeToDateTime(t); }

std::int32_t ClampToInt32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void TRegPeriod::SetEnds(ArchiveTime start, ArchiveTime stop) {
    const double startTime = DateTimeOf(start);
    const double stopTime = DateTimeOf(stop);
    Start = start;
    Stop = stop;
    StartTime = startTime;
    StopTime = stopTime;
    SpanMs = rtl::MilliSecondsBetween(StartTime, StopTime);
    SpanTenths = ArchiveTimeDiffTenths(Stop, Start);
}

void TRegPeriod::UpdateColumnCount() { ColumnCount = ClampToInt32(SpanTenths / ColumnTenths()); }

void TRegPeriod::SetRangeStep(ArchiveTime start, ArchiveTime stop, double stepMs) {
    SetEnds(start, stop);
    const double count = stepMs > 0 ? std::trunc(static_cast<double>(SpanMs) / stepMs) : 0.0;
    Count = count < std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(count)
                                                             : std::numeric_limits<std::int32_t>::max();
    UpdateColumnCount();
}

void TRegPeriod::SetRange(ArchiveTime start, ArchiveTime stop, std::int32_t count) {
    SetEnds(start, stop);
    Count = count;
    UpdateColumnCount();
}

void TRegPeriod::SetScale(std::int32_t index) {
    ScaleIndex = std::clamp(index, 0, static_cast<std::int32_t>(ScaleTable.size()) - 1);
    UpdateColumnCount();
}

void TRegPeriod::AddItem(const TRegAnChannelItemPtr& item) {
    AllItems.push_back(item);
    AnalogItems.push_back(item);
}

void TRegPeriod::AddItem(const TRegDnChannelItemPtr& item) {
    AllItems.push_back(item);
    DiscreteItems.push_back(item);
}

void TRegPeriod::ResetChannelData() {
    for (const TRegChannelItemPtr& item : AllItems) item->ClearData();
}

TSparePieces TRegPeriod::ReleaseChannelData() {
    TSparePieces spares;
    for (const TRegChannelItemPtr& item : AllItems) {
        for (TRegChannelDataPtr& piece : item->Pieces) {
            if (piece.use_count() != 1) continue;
            if (auto an = std::dynamic_pointer_cast<TRegAnChannelData>(piece)) spares.Analog.push_back(std::move(an));
            else if (auto dn = std::dynamic_pointer_cast<TRegDnChannelData>(piece)) spares.Discrete.push_back(std::move(dn));
        }
        item->ClearData();
    }
    return spares;
}

void TRegPeriod::Clear() {
    ResetChannelData();
    ClearLists();
}

void TRegPeriod::ClearLists() {
    Axes.clear();
    TrendAnalog.clear();
    TrendDiscrete.clear();
    GridItems.clear();
    AnalogItems.clear();
    DiscreteItems.clear();
    AllItems.clear();
}

void TRegPeriod::RebuildTrendLists() {
    Axes.clear();
    TrendAnalog.clear();
    TrendDiscrete.clear();
    for (const TRegAnChannelItemPtr& item : AnalogItems)
        if (item->ShowOnTrend) TrendAnalog.push_back(item);
    for (const TRegAnChannelItemPtr& item : TrendAnalog)
        if (std::none_of(Axes.begin(), Axes.end(), [&](const TAnAxis* a) { return *a == item->Axis; }))
            Axes.push_back(&item->Axis);
    for (const TRegDnChannelItemPtr& item : DiscreteItems)
        if (item->ShowOnTrend) TrendDiscrete.push_back(item);
    GridItems.clear();
    for (const TRegChannelItemPtr& item : AllItems)
        if (item->ShowInGrid) GridItems.push_back(item);
}

// The pieces one load made, in the order made, and the latest of each key,
// which later rows of the key share as they would share a cached one.
struct TRegPeriod::TNewPieces {
    std::vector<std::pair<std::uint32_t, TRegChannelDataPtr>> Made;
    std::unordered_map<std::uint32_t, std::size_t> Latest;
};

TRegChannelDataPtr TRegPeriod::RowPiece(TChannelDataRows& rows, std::uint32_t key, TNewPieces* fresh) {
    if (fresh) {
        const auto it = fresh->Latest.find(key);
        if (it != fresh->Latest.end() && fresh->Made[it->second].second->Gmc == rows.RowGmc())
            return fresh->Made[it->second].second;
    }
    if (TRegChannelDataPtr cached = Cache.Find(key)) {
        if (cached->Gmc == rows.RowGmc()) return cached;
        Cache.RemoveKey(key);
    }
    TRegChannelDataPtr piece = rows.CreateChannelData();
    if (!piece) return nullptr;
    if (fresh) {
        fresh->Latest[key] = fresh->Made.size();
        fresh->Made.emplace_back(key, piece);
    } else {
        Cache.Add(key, piece);
    }
    return piece;
}

void TRegPeriod::SettleNewPieces(TNewPieces& fresh) {
    std::vector<const TRegChannelData*> failed;
    for (auto& [key, piece] : fresh.Made) {
        if (piece->Loaded)
            Cache.Add(key, piece);
        else
            failed.push_back(piece.get());
    }
    if (failed.empty()) return;
    std::sort(failed.begin(), failed.end());
    for (const TRegChannelItemPtr& item : AllItems)
        std::erase_if(item->Pieces, [&](const TRegChannelDataPtr& p) {
            return std::binary_search(failed.begin(), failed.end(), p.get());
        });
}

void TRegPeriod::LoadChannelData(Db::TQuery& query, TChannelDataRows& rows, const TSamplesReader& readSamples) {
    TNewPieces fresh;
    TNewPieces* const deferred = readSamples ? &fresh : nullptr;
    for (; !query.Eof(); query.Next()) {
        const std::int64_t chinfoId = rows.RowChinfoId();
        const auto key = static_cast<std::uint32_t>(rows.RowDataId());
        for (const TRegChannelItemPtr& item : AllItems) {
            if (item->ChinfoId != chinfoId) continue;
            try {
                if (TRegChannelDataPtr piece = RowPiece(rows, key, deferred)) item->Pieces.push_back(std::move(piece));
            } catch (const rtl::Exception&) {
                // A row that cannot be decoded leaves this tape out of the item.
            }
        }
    }
    if (!deferred || fresh.Made.empty()) return;
    std::vector<TRegChannelData*> pieces;
    pieces.reserve(fresh.Made.size());
    for (const auto& made : fresh.Made) pieces.push_back(made.second.get());
    try {
        readSamples(pieces);
    } catch (...) {
        SettleNewPieces(fresh);
        throw;
    }
    SettleNewPieces(fresh);
}

}  // namespace RegArchive
