#pragma once
// The samples of one stored tape as a table, computed cell by cell: one
// row per measurement cycle, a time column and one column per chosen
// channel holding its value at the row's time. Window thread only; the
// tape data window shows it through a computing model.

#include <cstdint>
#include <string>
#include <vector>

#include "archive/Database.h"
#include "archivemodel/Exportctx.h"
#include "archivemodel/Regdataset.h"
#include "archivemodel/Regperiod.h"
#include "base/Mbtimestamp.h"

namespace Viewer {


// A channel as the channel picker hands it over.
struct TTapeChannel {
    std::int64_t ID = 0;  // chinfo
    std::int32_t ch_type = 0;
    std::int32_t ch_index = 0;
    std::int32_t s_type = 0;
    std::int32_t s_index = 0;
    std::string ChannelName;  // the short name
    std::string name;         // the description
};

// The column title: the short name, and the description on a second line
// when there is one.
std::string TapeColumnCaption(const TTapeChannel& channel);

class TTapeData {
public:
    // The tape's samples with their channels; tape.tape_id is added for the
    // pieces' tape numbers.
    static const char* const DataSQL;

    TTapeData();
    ~TTapeData();
    TTapeData(const TTapeData&) = delete;
    TTapeData& operator=(const TTapeData&) = delete;

    void SetConnection(Db::TConnection* connection);
    Db::TConnection* GetConnection() const noexcept { return FDataQuery.Connection(); }
    bool Connected() const noexcept { return GetConnection() && GetConnection()->Connected(); }

    RegArchive::TExportCtx ExportSettings;
    RegArchive::TRegPeriod Period;

    // Empties the period and makes an item per analog or discrete channel,
    // in order; other kinds make none.
    void SetChannels(const std::vector<TTapeChannel>& channels);
    const std::vector<TTapeChannel>& Channels() const noexcept { return FChannels; }

    // Reads the range of the tape list's current row ("ID", "tstart",
    // "tstop", "gmc") and its channels' samples. Errors of the queries reach
    // the caller.
    void Load(const RegArchive::TRegDataSet& tapeList);
    // Drops the decoded data and the cache of pieces.
    void Reset();

    std::int32_t RowCount() const noexcept { return Period.Count; }
    // 1 + the channels.
    int ColumnCount() const noexcept { return 1 + static_cast<int>(FChannels.size()); }
    TMbTimeStamp RowTime(std::int64_t row) const;
    // Column 0: date and time; column i: the value of channel i at the
    // row's time, "" where no decoded block covers it.
    std::string CellText(std::int64_t row, int column) const;

private:
    // The piece of item that covers t: TStart <= t < TStop.
    const RegArchive::TRegChannelData* Covering(std::size_t item, RegArchive::ArchiveTime t) const;
    void IndexPieces();

    Db::TQuery FDataQuery;
    std::vector<TTapeChannel> FChannels;
    // Per item, its pieces by start, for a binary search.
    std::vector<std::vector<const RegArchive::TRegChannelData*>> FPieces;
};

}  // namespace Viewer
