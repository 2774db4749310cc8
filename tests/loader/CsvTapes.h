#pragma once
// Small tapes of the newest layout for the data.csv tests: four analog and
// discrete channels, a sample every 100 ms from 3 April 2023 10:00.

#include <cstdint>
#include <memory>

#include "model/Regconfig.h"
#include "platform/Stream.h"
#include "support/ConfigBuilder.h"
#include "support/TapeForge.h"

namespace csvtapes {

using forge::Bytes;

inline std::unique_ptr<TRegConfig> Device() {
    testsupport::ConfigBuilder b(RegVersion(2, 1, 158));
    b.AI(2).DI(2).Device().TimeStep(100).Display(4, 16);
    return b.Make();
}

// Its id lets a test tell tapes apart; a tape still being recorded is the
// same id with more samples.
inline Bytes TapeFile(std::uint32_t tapeId, std::uint32_t samples = 4) {
    const auto cfg = Device();
    const forge::Stamp start{3, 4, 2023, 10, 0, 0, 0};
    const std::uint32_t hundredths = samples * 10;  // a sample each 100 ms
    const forge::Stamp stop{3, 4, 2023, 10, hundredths / 6000,
                            hundredths / 100 % 60, hundredths % 100};
    Bytes file = forge::TapeHeaderV2(cfg->Info.FirmwareVersion, 2, 4660, tapeId, samples, start, stop);
    forge::Append(file, forge::ConfigBlocksV2(*cfg));
    forge::Append(file, forge::SampleHead());
    forge::Append(file, forge::SampleRecords({{1, 1}, {}, 0, 0, 0}, samples));
    return file;
}

struct MemoryTape {
    explicit MemoryTape(const Bytes& b) {
        S.Write(b.data(), static_cast<std::int32_t>(b.size()));
        // The writer must rewind it itself.
    }
    rtl::TMemoryStream S;
};

}  // namespace csvtapes
