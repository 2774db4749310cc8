// Section headers of archive tapes: the first four input bytes are the tape
// version, the next four the tick count, the rest the tape from the header
// on, served in blocks whose size the ninth byte picks. An accepted header
// must describe channels the sample layout can place.

#include "fuzz/FuzzInput.h"
#include "opc/server/SectionHeader.h"
#include "tests/opc/server/MemoryTape.h"

using namespace opcserver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    ArchiveSection s;
    s.tapeHeader.version = in.Word32();
    s.tapeHeader.sampleCount = in.Word32();
    const std::uint32_t blockSize = 1 + in.Byte() % 250;
    if (in.Size() == 0) return 0;
    s.stream = opctest::MemoryTapeStream(in.Data(), in.Size(), blockSize);
    s.endTime = 1000;
    try {
        EnsureHeaderParsed(s);
    } catch (const EGenStreamReader&) {
        if (s.headerParsed) fuzz::Fail("a failed parse left the header parsed");
        return 0;
    }
    fuzz::Require(s.dataOffset <= s.stream->Size(), "samples start beyond the tape");
    fuzz::Require(s.aiChannels.size() <= MaxAnalogInputs && s.aoChannels.size() <= MaxAnalogOutputs,
                  "more channels than a recorder has");
    for (const auto& ch : s.aiChannels)
        for (const auto d : ch.selectable) fuzz::Require(d < 32, "a selectable descriptor beyond the mask");
    for (const ChannelFamily f : {ChannelFamily::AI, ChannelFamily::AO, ChannelFamily::DI, ChannelFamily::DO})
        for (std::uint32_t c = 0; c < 64; ++c) {
            if (!IsChannelRecorded(s, f, c)) continue;
            const std::uint32_t p = ChannelPeriod(s, f, c);
            fuzz::Require(p > 0, "a recorded channel without a period");
            // A later record of the same channel lies further on.
            fuzz::Require(SampleOffset(s, f, c, p) > SampleOffset(s, f, c, 0), "samples out of order");
            fuzz::TouchValue(AlignToPeriod(s, f, c, 12345));
        }
    for (const auto& ch : s.aiChannels) {
        fuzz::TouchValue(ch.rangeMin);
        fuzz::TouchValue(ch.rangeMax);
    }
    return 0;
}
