/*
 * Fetches one sample's bytes through the section's stream, together with the run of whole pages
 * around it, from which TSampleReader serves later reads without a call.
 */
#include "opc/server/SampleCursor.h"

namespace opcserver {

TSampleReader::Fetched TSampleReader::Fetch(const ArchiveSection& s, ChannelFamily family, std::uint32_t channel,
                                            std::uint64_t tick, std::uint32_t n, std::uint8_t* scratch) {
    TTapeStream& stream = *s.stream;
    const std::uint64_t at = s.dataOffset + SampleOffset(s, family, channel, tick);
    const std::uint8_t* bytes = stream.BytesAt(at, n, scratch);
    return {bytes, stream.RunAround(at)};
}

}  // namespace opcserver
