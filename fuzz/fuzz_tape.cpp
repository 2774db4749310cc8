// Tape files of both magics: the whole-file load with the value look-ups a
// viewer makes after it, and the raw sample read the archive uses.

#include "fuzz/FuzzInput.h"
#include "records/Regtape.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const bool raw = in.Byte() & 1;
    fuzz::TInputStream stream(in.Data(), in.Size());
    TRegViewTape tape;
    try {
        if (raw) {
            tape.LoadHeader(stream);
            tape.ReadChannelTable(stream);
            TRegTapeData samples;
            tape.ReadSamples(stream, samples);
            for (const auto& a : samples.AICodes) fuzz::Touch(a.data(), a.size() * 2);
            for (const auto& d : samples.DIBits) fuzz::Touch(d.data(), d.size() * 4);
            return 0;
        }
        tape.LoadFromStream(stream);
    } catch (const rtl::Exception&) {
        // A refused file must not pass for a loaded tape.
        if (tape.Loaded) fuzz::Fail("refused file left the tape marked loaded");
        return 0;
    }
    // Every tick the tape claims must be readable for every channel.
    if (tape.SampleCount == 0) return 0;
    for (std::uint32_t tick : {0u, tape.SampleCount / 2, tape.SampleCount}) {
        fuzz::TouchValue(tape.SampleTime(tick));
        for (std::size_t c = 0; c < tape.AIData.size(); ++c)
            if (tape.AIData[c].Divider) fuzz::TouchValue(tape.AIValue(c, tick));
        for (std::size_t c = 0; c < tape.AOData.size(); ++c)
            if (tape.AOData[c].Divider) fuzz::TouchValue(tape.AOValue(c, tick));
        if (tape.DiscreteDivider) {
            for (unsigned b = 0; b < tape.DIBitCount; ++b) fuzz::TouchValue(tape.DIState(b, tick));
            for (unsigned b = 0; b < tape.DOBitCount; ++b) fuzz::TouchValue(tape.DOState(b, tick));
        }
    }
    return 0;
}
