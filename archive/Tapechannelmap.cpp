#include "archive/Tapechannelmap.h"

#include <utility>

#include "archive/Database.h"
#include "platform/Stream.h"

namespace RegSync {

void TChannelMap::Add(std::int32_t chType, std::uint8_t chIndex, std::int64_t id, std::uint8_t sType,
                      std::uint8_t sIndex) {
    FRecords.push_back({id, chType, chIndex, sType, sIndex});
}

std::int64_t TChannelMap::FindId(std::int32_t chType, std::uint8_t chIndex) const noexcept {
    for (const TChannelRec& r : FRecords)
        if (r.ChType == chType && r.ChIndex == chIndex) return r.Id;
    return -1;
}

std::int64_t TChannelMap::FindIdBySource(std::uint8_t sType, std::uint8_t sIndex) const noexcept {
    for (const TChannelRec& r : FRecords)
        if (r.SType == sType && r.SIndex == sIndex) return r.Id;
    return -1;
}

bool TChannelMap::Contains(std::int32_t chType, std::uint8_t chIndex, std::uint8_t sType,
                           std::uint8_t sIndex) const noexcept {
    for (const TChannelRec& r : FRecords)
        if (r.ChType == chType && r.ChIndex == chIndex && r.SType == sType && r.SIndex == sIndex) return true;
    return false;
}

bool TChannelMap::LoadFromDataSet(Db::TQuery& dataSet) {
    FRecords.clear();
    const Db::TField& id = dataSet.FieldByName("ID");
    const Db::TField& chType = dataSet.FieldByName("ch_type");
    const Db::TField& chIndex = dataSet.FieldByName("ch_index");
    const Db::TField& sType = dataSet.FieldByName("s_type");
    const Db::TField& sIndex = dataSet.FieldByName("s_index");
    std::int64_t rows = 0;
    const auto low8 = [](const Db::TField& f) { return static_cast<std::uint8_t>(f.AsLargeInt() & 0xFF); };
    while (!dataSet.Eof()) {
        ++rows;
        Add(chType.AsInteger(), low8(chIndex), id.AsLargeInt(), low8(sType), low8(sIndex));
        dataSet.Next();
    }
    return rows != Count();
}

TRegTape::TRegTape(const Registrator::TTapeRec& rec, const TChannelMap& map, bool owns, rtl::TStream* stream,
                   std::int64_t deviceId)
    : DeviceId(deviceId), ChannelMap(map), Rec(rec), FStream(stream), FOwnsStream(owns) {}

TRegTape::TRegTape(TRegTape& source)
    : DeviceId(source.DeviceId),
      ChannelMap(source.ChannelMap),
      Rec(source.Rec),
      FStream(std::exchange(source.FStream, nullptr)),
      FOwnsStream(std::exchange(source.FOwnsStream, false)) {}

TRegTape::TRegTape(TRegTape&& source) noexcept
    : DeviceId(source.DeviceId),
      ChannelMap(std::move(source.ChannelMap)),
      Rec(std::move(source.Rec)),
      FStream(std::exchange(source.FStream, nullptr)),
      FOwnsStream(std::exchange(source.FOwnsStream, false)) {}

TRegTape::~TRegTape() {
    if (FOwnsStream) delete FStream;
}

}  // namespace RegSync
