#pragma once
// A recorder's identity on its way to the archive writer: the map from its
// channels to their `chinfo` rows, and one downloaded tape with its device
// row, that device's map, its directory entry and the stream of its bytes.

#include <cstdint>
#include <memory>
#include <vector>

#include "records/Tapedirectory.h"

namespace Db {
class TQuery;
}

namespace rtl {
class TStream;
}

namespace RegSync {

struct TChannelRec {
    std::int64_t Id = -1;  // the chinfo row
    std::int32_t ChType = 0;
    std::uint8_t ChIndex = 0;
    std::uint8_t SType = 0;
    std::uint8_t SIndex = 0;
};

class TChannelMap {
public:
    // The device row whose channels the list holds; -1 until the owner sets it.
    std::int64_t DeviceId = -1;

    // Empties the list; the device id stays.
    void Clear() noexcept { FRecords.clear(); }
    int Count() const noexcept { return static_cast<int>(FRecords.size()); }
    const TChannelRec& Items(int index) const { return FRecords.at(static_cast<std::size_t>(index)); }

    // The byte fields keep the low 8 bits of what they are given.
    void Add(std::int32_t chType, std::uint8_t chIndex, std::int64_t id, std::uint8_t sType,
             std::uint8_t sIndex);
    // The first match's chinfo id, -1 without one.
    std::int64_t FindId(std::int32_t chType, std::uint8_t chIndex) const noexcept;
    std::int64_t FindIdBySource(std::uint8_t sType, std::uint8_t sIndex) const noexcept;
    bool Contains(std::int32_t chType, std::uint8_t chIndex, std::uint8_t sType, std::uint8_t sIndex) const noexcept;

    // Replaces the list by the rows of an open query over `chinfo` (columns
    // ID, ch_type, ch_index, s_type, s_index); true when the query's row
    // count differs from the list's count afterwards. A missing column
    // raises the query's error and leaves the list empty.
    bool LoadFromDataSet(Db::TQuery& dataSet);

private:
    std::vector<TChannelRec> FRecords;
};

class TRegTape {
public:
    std::int64_t DeviceId = -1;
    TChannelMap ChannelMap;
    Registrator::TTapeRec Rec;

    // `owns`: the tape deletes the stream when it goes.
    TRegTape(const Registrator::TTapeRec& rec, const TChannelMap& map, bool owns, rtl::TStream* stream, std::int64_t deviceId);
    // Takes the stream over together with its ownership: afterwards the
    // source has no stream. This is how a tape moves into a queue without
    // copying its bytes.
    TRegTape(TRegTape& source);
    TRegTape(TRegTape&& source) noexcept;
    TRegTape& operator=(const TRegTape&) = delete;
    TRegTape& operator=(TRegTape&&) = delete;
    ~TRegTape();

    rtl::TStream* Stream() const noexcept { return FStream; }
    bool OwnsStream() const noexcept { return FOwnsStream; }

private:
    rtl::TStream* FStream = nullptr;
    bool FOwnsStream = false;
};

}  // namespace RegSync
