// The period's samples for the current view, and a tape's configuration.

#include <algorithm>

#include "archive/Database.h"
#include "archivemodel/Regarchive.h"
#include "archivemodel/Trenddata.h"
#include "base/Prompt.h"

namespace RegArchive {

bool TRegArchive::CachedLastLoad(std::int64_t viewId) const {
    // One look at the cache's removals instead of a lookup of every piece; a
    // piece whose samples a cursor freed meanwhile is read by its id.
    return FLastLoad.ViewId == viewId && FLastLoad.Begin == Period.Start.ColumnValue() &&
           FLastLoad.End == Period.Stop.ColumnValue() && FLastLoad.Pieces > 0 &&
           FLastLoad.Removals == Period.Cache.Removals();
}

void TRegArchive::NoteLastLoad(std::int64_t viewId) {
    FLastLoad = {viewId, Period.Start.ColumnValue(), Period.Stop.ColumnValue(), 0, Period.Cache.Removals()};
    for (const TRegChannelItemPtr& item : Period.AllItems) FLastLoad.Pieces += item->Pieces.size();
}

void TRegArchive::LoadTapeList() {
    // What the items let go of is refilled by this load; the rest is freed at its end.
    TSparePieces spares = Period.ReleaseChannelData();
    if (!IsViewUsable() || Period.IsUnset() || !(Period.Start < Period.Stop)) return;
    const std::int64_t viewId = ViewId();
    // The blobs come with their rows, read once by SQLite; a load whose pieces
    // are all cached would read them for nothing, so it takes the rows alone
    // and any piece missing after all comes through the blob query.
    const bool cached = CachedLastLoad(viewId);
    Db::TQuery& rows = cached ? FTrendRowsQuery : FTrendDataQuery;
    FLastLoad = {};
    struct TCloser {
        Db::TQuery& Rows;
        ~TCloser() { Rows.Close(); }
    } closer{rows};
    try {
        rows.ParamByName("history_id").SetLargeInt(viewId);
        rows.ParamByName("tbegin").SetLargeInt(Period.Start.ColumnValue());
        rows.ParamByName("tend").SetLargeInt(Period.Stop.ColumnValue());
        rows.Open();
        if (rows.Eof()) return;
        if (cached) {
            TLoadTrendDataCtx ctx(rows, nullptr, "history_ch_vindex", "tape_id");
            ctx.SetSpares(&spares);
            Period.LoadChannelData(rows, ctx, [this](const std::vector<TRegChannelData*>& pieces) {
                ReadPiecesSamples(*Connection, pieces);
            });
        } else {
            TLoadTrendDataCtx ctx(rows, nullptr, "history_ch_vindex", "tape_id", "tdata");
            ctx.SetSpares(&spares);
            Period.LoadChannelData(rows, ctx);
        }
        NoteLastLoad(viewId);
    } catch (const std::exception& e) {
        Prompt().ShowException(e);
    }
}

bool TRegArchive::ReadTapeConfig(TRegConfig& config, TRegTapeRef& fileId, std::int64_t tapeRowId) {
    if (!IsConnected()) throw ERegArchive("Архив не открыт");
    return LoadTapeConfig(*Connection, config, fileId, tapeRowId);
}

}  // namespace RegArchive
