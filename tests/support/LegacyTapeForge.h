#pragma once
// Hand assembly of what a recorder of the 1.5 line sends for a tape: no
// header (the downloader writes that and the device information), its
// channel block in the old configuration layout, then the samples of every
// channel on every tick. Laid out from the byte layouts alone; nothing here
// asks the library's configuration writer or tape reader.

#include <cstdint>
#include <string>

#include "support/InfoBlockForge.h"

namespace forge {

// The channel counts the recorder's device information reports; the block
// carries one record per input and per display page of them.
struct LegacyChannels {
    std::uint32_t Version = 0;  // firmware version word, 1.5.x
    unsigned AI = 0, DI = 0, DO = 0, Pages = 0;
};

// The channel block as 1.5 recorders keep it: the 12-byte head (length,
// channel block word, version), the 4-byte general record with the discrete
// archive rate at index 0 (divider 1), the analog input records of 187
// bytes (label "AIn", signal 1, archive rate index 0: every tick, range and
// scale 0 to 100 with one decimal), the discrete input records of 39 bytes,
// the display page records of 83 bytes (page k shows the inputs from 6k),
// padded with zeros to a multiple of 4.
Bytes ChannelBlockV15(const LegacyChannels& channels);

// The analog input label of ChannelBlockV15.
std::string LegacyAILabel(unsigned input);

// The bytes a 1.5 recorder sends for a tape whose last tick is
// `sampleCount`: ChannelBlockV15, then from tick 0 to sampleCount every
// analog input's code and the discrete input and output blocks, each
// ((bits + 7) / 8) * 2 bytes (see SampleRecords).
Bytes TapeDataV15(const LegacyChannels& channels, std::uint32_t sampleCount);

}  // namespace forge
