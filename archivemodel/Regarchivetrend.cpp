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
        Db::TQuery& Blob;
        ~TCloser() {
            Rows.Close();
            Blob.Close();
        }
    } closer{FTrendDataQuery, FBlobQuery};
    try {
        FTrendDataQuery.ParamByName("history_id").SetLargeInt(ViewId());
        FTrendDataQuery.ParamByName("tbegin").SetLargeInt(Period.Start.ColumnValue());
        FTrendDataQuery.ParamByName("tend").SetLargeInt(Period.Stop.ColumnValue());
        FTrendDataQuery.Open();
        if (FTrendDataQuery.Eof()) return;
        TLoadTrendDataCtx ctx(FTrendDataQuery, &FBlobQuery, "history_ch_vindex", "tape_id");
        Period.LoadChannelData(FTrendDataQuery, ctx);
    } catch (const std::exception& e) {
        Prompt().ShowException(e);
    }
}

bool TRegArchive::ReadTapeConfig(TRegConfig& config, TRegTapeRef& fileId, std::int64_t tapeRowId) {
    if (!IsConnected()) throw ERegArchive("Архив не открыт");
    return LoadTapeConfig(*Connection, config, fileId, tapeRowId);
}

}  // namespace RegArchive
