// The period's samples for the current view, and a tape's configuration.

#include "archive/Database.h"
#include "archivemodel/Regarchive.h"
#include "archivemodel/Trenddata.h"
#include "base/Prompt.h"

namespace RegArchive {

void TRegArchive::LoadTapeList() {
    Period.ResetChannelData();
    if (!IsViewUsable() || Period.IsUnset() || !(Period.Start < Period.Stop)) return;
    struct TCloser {
        Db::TQuery& Rows;
        ~TCloser() { Rows.Close(); }
    } closer{FTrendDataQuery};
    try {
        FTrendDataQuery.ParamByName("history_id").SetLargeInt(ViewId());
        FTrendDataQuery.ParamByName("tbegin").SetLargeInt(Period.Start.ColumnValue());
        FTrendDataQuery.ParamByName("tend").SetLargeInt(Period.Stop.ColumnValue());
        FTrendDataQuery.Open();
        if (FTrendDataQuery.Eof()) return;
        // The rows first, then the blobs of the pieces not cached in one query.
        TLoadTrendDataCtx ctx(FTrendDataQuery, nullptr, "history_ch_vindex", "tape_id");
        Period.LoadChannelData(FTrendDataQuery, ctx, [this](const std::vector<TRegChannelData*>& pieces) {
            ReadPiecesSamples(*Connection, pieces);
        });
    } catch (const std::exception& e) {
        Prompt().ShowException(e);
    }
}

bool TRegArchive::ReadTapeConfig(TRegConfig& config, TRegTapeRef& fileId, std::int64_t tapeRowId) {
    if (!IsConnected()) throw ERegArchive("Архив не открыт");
    return LoadTapeConfig(*Connection, config, fileId, tapeRowId);
}

}  // namespace RegArchive
