#include "viewer/core/Tapedata.h"

#include <algorithm>

#include "archivemodel/Trenddata.h"
#include "viewer/core/Periodtime.h"

namespace Viewer {

using RegArchive::ArchiveTime;

const char* const TTapeData::DataSQL =
    "select\n"
    "  data.id AS data_id, data.chinfo_id, data.vmin, data.vmax, data.v0, data.v100, data.vfmt, data.mcnt,\n"
    "  tape.tstart, tape.tstop, tape.gmc, tape.tstime, tape.swver, tape.info_id, tape.cfg_id, tape.tape_id,\n"
    "  chinfo.ch_type, chinfo.ch_index, chinfo.s_type, chinfo.s_index, chinfo.name as chname\n"
    "from\n"
    "  data join chinfo on data.chinfo_id=chinfo.id\n"
    "       join tape on data.tape_id=tape.id\n"
    "where\n"
    "  data.tape_id=:tape_id\n"
    "ORDER BY tape.tstart DESC";

std::string TapeColumnCaption(const TTapeChannel& channel) {
    return channel.name.empty() ? channel.ChannelName : channel.ChannelName + "\n" + channel.name;
}

TTapeData::TTapeData() {
    FDataQuery.SetSQL(DataSQL);
}

TTapeData::~TTapeData() {
    FDataQuery.Close();
    FDataQuery.Unprepare();
}

void TTapeData::SetConnection(Db::TConnection* connection) {
    FDataQuery.SetConnection(connection);
}

void TTapeData::SetChannels(const std::vector<TTapeChannel>& channels) {
    Period.Clear();
    FChannels.clear();
    FPieces.clear();
    for (const TTapeChannel& c : channels) {
        const auto fill = [&c](RegArchive::TRegChannelItem& item) {
            item.ChinfoId = c.ID;
            item.ChType = c.ch_type;
            item.ChIndex = c.ch_index;
            item.ShortName = c.ChannelName;
            item.Name = c.name;
            item.Description = c.name;
        };
        if (RegArchive::IsAnalogKind(c.ch_type)) {
            auto item = std::make_shared<RegArchive::TRegAnChannelItem>();
            fill(*item);
            item->SubType = static_cast<std::uint8_t>(c.s_type);
            item->SubIndex = c.s_index;
            Period.AddItem(item);
        } else if (RegArchive::IsDiscreteKind(c.ch_type)) {
            auto item = std::make_shared<RegArchive::TRegDnChannelItem>();
            fill(*item);
            item->SubType = static_cast<std::uint8_t>(c.s_type);
            Period.AddItem(item);
        } else {
            continue;
        }
        FChannels.push_back(c);
    }
    FPieces.resize(FChannels.size());
}

void TTapeData::Reset() {
    Period.ResetChannelData();
    Period.ClearCache();
    for (auto& p : FPieces) p.clear();
}

void TTapeData::Load(const RegArchive::TRegDataSet& tapeList) {
    if (!GetConnection()) return;
    for (const RegArchive::TRegChannelItemPtr& item : Period.AllItems) item->ClearData();
    for (auto& p : FPieces) p.clear();
    if (!tapeList.Active() || tapeList.IsEmpty()) {
        Period.SetRange(ArchiveTime(), ArchiveTime(), 0);
        return;
    }
    Period.SetRange(ArchiveTime::FromColumn(tapeList.FieldByName("tstart").AsLargeInt()),
                    ArchiveTime::FromColumn(tapeList.FieldByName("tstop").AsLargeInt()),
                    tapeList.FieldByName("gmc").AsInteger());
    FDataQuery.ParamByName("tape_id").SetLargeInt(tapeList.FieldByName("ID").AsLargeInt());
    if (!FDataQuery.Prepared()) FDataQuery.Prepare();
    FDataQuery.Open();
    try {
        RegArchive::TLoadTrendDataCtx context(FDataQuery, nullptr, nullptr, "tape_id");
        Period.LoadChannelData(FDataQuery, context, [this](const std::vector<RegArchive::TRegChannelData*>& pieces) {
            RegArchive::ReadPiecesSamples(*GetConnection(), pieces);
        });
    } catch (...) {
        FDataQuery.Close();
        throw;
    }
    FDataQuery.Close();
    IndexPieces();
}

void TTapeData::IndexPieces() {
    for (std::size_t i = 0; i < FPieces.size() && i < Period.AllItems.size(); ++i) {
        auto& index = FPieces[i];
        index.clear();
        for (const RegArchive::TRegChannelDataPtr& p : Period.AllItems[i]->Pieces)
            if (p->Loaded) index.push_back(p.get());
        std::stable_sort(index.begin(), index.end(), [](auto* a, auto* b) { return a->TStart < b->TStart; });
    }
}

TMbTimeStamp TTapeData::RowTime(std::int64_t row) const {
    return Viewer::RowTime(Period.Start.Stamp(), Period.SpanMs, Period.Count, row);
}

const RegArchive::TRegChannelData* TTapeData::Covering(std::size_t item, ArchiveTime t) const {
    const auto& index = FPieces[item];
    auto after = std::upper_bound(index.begin(), index.end(), t, [](ArchiveTime v, auto* p) { return v < p->TStart; });
    if (after == index.begin()) return nullptr;
    const RegArchive::TRegChannelData* p = *(after - 1);
    return t < p->TStop ? p : nullptr;
}

std::string TTapeData::CellText(std::int64_t row, int column) const {
    const TMbTimeStamp stamp = RowTime(row);
    if (column == 0) return ExportSettings.FormatDate(stamp) + " " + ExportSettings.FormatTime(stamp);
    const auto item = static_cast<std::size_t>(column - 1);
    if (column < 0 || item >= FPieces.size()) return {};
    const RegArchive::TRegChannelData* piece = Covering(item, ArchiveTime(stamp));
    return piece ? piece->TextAt(ExportSettings, ArchiveTime(stamp)) : std::string();
}

}  // namespace Viewer
