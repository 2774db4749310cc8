#pragma once
// The identity of a channel as the archive stores it in `chinfo`, and the
// settings text of a channel of a configuration, which the import into the
// archive and the channel descriptions both show.

#include <cstdint>
#include <string>

class TRegConfig;

namespace RegArchive {

struct TRegChannelID {
    std::int32_t ch_type;
    std::int32_t ch_index;
    std::uint8_t s_type;
    std::int32_t s_index;
    // The chinfo `data` column; an analog input's signal mask keeps its 32
    // bits here and is stored unsigned.
    std::int32_t data;
    // ChannelShortName of the four keys, made at construction.
    std::string Name;

    TRegChannelID(std::int32_t chType, std::int32_t chIndex, std::uint8_t sType, std::int32_t sIndex,
                  std::int32_t data);
    // ch_index = s_index = index, s_type = data = 0.
    TRegChannelID(std::int32_t chType, std::int32_t index);

    // The four keys; data and Name take no part. A kind outside 0 to 7
    // equals nothing, itself included.
    bool operator==(const TRegChannelID& other) const noexcept;
};

// The description lines of the channel's settings joined by "; ", empty
// for a kind without a describer or a channel the configuration lacks.
std::string ChannelSettingsText(const TRegConfig& config, const TRegChannelID& id);

}  // namespace RegArchive
