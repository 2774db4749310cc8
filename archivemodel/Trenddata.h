#pragma once
// The samples of the viewed period from the archive database: the load
// context that turns the rows of the trend data query into channel pieces,
// the decoding of one stored sample blob, and the reading of a tape's
// recorder information and configuration. Window thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archivemodel/Regperiod.h"

namespace Db {
class TConnection;
class TField;
class TParam;
class TQuery;
}  // namespace Db

namespace rtl {
class TStream;
}

class TRegConfig;
struct TRegTapeRef;

namespace RegArchive {

// The trend data query's text: every data row of the view `history_id`
// whose tape touches [tbegin, tend], in no set order, with the columns a
// load context reads and the row's blob (tdata).
extern const char* const TrendDataSQL;
// The same rows without the blob, for a load whose pieces are cached.
extern const char* const TrendRowsSQL;

// Fills the piece's samples from a stored blob (a little-endian length,
// then the compressed stream; length 0: the samples as stored). The piece
// is cleared first and Loaded only on success; false when the stream is
// shorter than the length word or does not decompress to exactly the
// stated length. scratch holds the blob's bytes and keeps its room for
// the next blob. An odd length for analog samples raises as the piece
// does.
bool DecodeTrendData(rtl::TStream& stream, std::vector<std::uint32_t>& scratch, TRegChannelData& data);
// The same over a blob's bytes in memory.
bool DecodeTrendBlob(const std::uint8_t* blob, std::size_t size, TRegChannelData& data);

// Reads the samples of the piece's data row through the blob query
// ("select tdata from data where id=:id") into the piece; false, the piece
// without samples, when the row is missing or its blob does not decode
// (a piece refusing the bytes included). Errors of the query itself reach
// the caller.
bool ReadPieceSamples(Db::TQuery& blobQuery, TRegChannelData& piece);

// Reads the samples of each from its data row's blob, through one prepared
// query that takes a hundred ids at a time.
// A piece whose row is missing or whose blob does not decode stays without
// samples (Loaded false). Errors of the query reach the caller.
void ReadPiecesSamples(Db::TConnection& connection, const std::vector<TRegChannelData*>& pieces);

// The channel item of the current row of a view channel query (history_ch.*
// with chname, ch_type, ch_index, s_type, s_index, devserial and devname),
// its format not yet applied; null for a kind that makes no item.
TRegChannelItemPtr MakeViewChannelItem(const Db::TQuery& row);

// The context of one load over the open trend data query: the columns are
// looked up once here (a missing one raises, except the view index column,
// which may be null or absent), and each row's piece is made on demand.
class TLoadTrendDataCtx final : public TChannelDataRows {
public:
    // Samples from the row's own blobColumn, else through blobQuery; with
    // neither, pieces get their fields but no samples.
    TLoadTrendDataCtx(Db::TQuery& query, Db::TQuery* blobQuery, const char* viewIndexColumn,
                      const char* tapeFileIdColumn, const char* blobColumn = nullptr);
    TLoadTrendDataCtx(const TLoadTrendDataCtx&) = delete;
    TLoadTrendDataCtx& operator=(const TLoadTrendDataCtx&) = delete;

    std::int64_t RowChinfoId() const override;
    std::int64_t RowDataId() const override;
    std::uint32_t RowGmc() const override;
    // Null for a kind that is not analog or discrete, mcnt 0, a tick time
    // below 1, a missing data row or a blob that does not decode. A piece
    // of the spares, when there are some of its kind, is refilled.
    TRegChannelDataPtr CreateChannelData() override;
    // Spares that CreateChannelData takes from; they outlive the context.
    void SetSpares(TSparePieces* spares) { FSpares = spares; }

private:
    TSparePieces* FSpares = nullptr;
    Db::TQuery* FBlobQuery;
    const Db::TField* FBlob;  // may be null
    const Db::TField* FTapeFileId;
    const Db::TField* FChinfoId;
    const Db::TField* FViewIndex;  // may be null
    const Db::TField* FChType;
    const Db::TField* FChIndex;
    const Db::TField* FSubType;
    const Db::TField* FSubIndex;
    const Db::TField* FTStart;
    const Db::TField* FTStop;
    const Db::TField* FGmc;
    const Db::TField* FTickTime;
    const Db::TField* FDataId;
    const Db::TField* FValue0;
    const Db::TField* FValue100;
    const Db::TField* FVMin;
    const Db::TField* FVMax;
    const Db::TField* FVFmt;
    const Db::TField* FMcnt;
};

// Reads the information and configuration blocks of tape row tapeRowId
// into config and sets fileId to its tape number. False, both untouched,
// when there is no such row; errors of the blocks' readers reach the caller.
bool LoadTapeConfig(Db::TConnection& connection, TRegConfig& config, TRegTapeRef& fileId, std::int64_t tapeRowId);

}  // namespace RegArchive
