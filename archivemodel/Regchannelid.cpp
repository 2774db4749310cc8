#include "archivemodel/Regchannelid.h"

#include "archivemodel/Archivetime.h"
#include "model/Regconfig.h"
#include "platform/StringList.h"

namespace RegArchive {

namespace {

constexpr bool IsStoredKind(std::int32_t chType) { return chType >= ckAnalogInput && chType <= ckTimer; }

template <class T>
bool Holds(const std::vector<T>& records, std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < records.size();
}

// The describer's verdict for the channel; false for a channel the
// configuration has no record of, which a stored row may name.
bool Describe(const TRegConfig& config, std::int32_t chType, std::int32_t i, rtl::TStringList& lines) {
    const auto n = static_cast<unsigned>(i);
    switch (chType) {
        case ckAnalogInput: return Holds(config.AI, i) && DescribeAI(config, n, lines, true, true);
        case ckAnalogOutput: return Holds(config.AO, i) && DescribeAO(config, n, lines, true, true);
        case ckDiscreteInput: return Holds(config.DI, i) && DescribeDI(config, n, lines, true, true, true);
        case ckDiscreteOutput: return Holds(config.DO, i) && DescribeDO(config, n, lines, true);
        case ckSummator:
            if (config.Info.SummatorCount != 0) return Holds(config.SM, i) && DescribeSM(config, n, lines);
            if (config.Info.TotaliserCount != 0) return Holds(config.TTL, i) && DescribeTTL(config, n, lines);
            return false;
        case ckCounter: return Holds(config.CT, i) && DescribeCT(config, n, lines);
        default: return false;
    }
}

}  // namespace

TRegChannelID::TRegChannelID(std::int32_t chType, std::int32_t chIndex, std::uint8_t sType, std::int32_t sIndex,
                             std::int32_t data)
    : ch_type(chType),
      ch_index(chIndex),
      s_type(sType),
      s_index(sIndex),
      data(data),
      Name(ChannelShortName(chType, chIndex, sType, sIndex)) {}

TRegChannelID::TRegChannelID(std::int32_t chType, std::int32_t index) : TRegChannelID(chType, index, 0, index, 0) {}

bool TRegChannelID::operator==(const TRegChannelID& other) const noexcept {
    return IsStoredKind(ch_type) && ch_type == other.ch_type && ch_index == other.ch_index &&
           s_type == other.s_type && s_index == other.s_index;
}

std::string ChannelSettingsText(const TRegConfig& config, const TRegChannelID& id) {
    rtl::TStringList lines;
    if (!Describe(config, id.ch_type, id.ch_index, lines)) return std::string();
    return JoinStrings(lines, "; ");
}

}  // namespace RegArchive
