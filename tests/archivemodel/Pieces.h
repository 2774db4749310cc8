#pragma once
// Archive times and channel pieces for the archive model's tests.

#include <cstdint>
#include <memory>
#include <vector>

#include "archivemodel/Archivetime.h"
#include "archivemodel/Channeldata.h"

namespace archivemodeltest {

using RegArchive::ArchiveTime;

inline ArchiveTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                      int hundredths = 0) {
    return ArchiveTime(TMbTimeStamp{static_cast<std::uint8_t>(hundredths), static_cast<std::uint8_t>(second),
                                    static_cast<std::uint8_t>(minute), static_cast<std::uint8_t>(hour),
                                    static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month),
                                    static_cast<std::uint16_t>(year)});
}

inline ArchiveTime Plus(ArchiveTime t, std::int32_t tenths) { return RegArchive::ArchiveTimeAddTenths(t, tenths); }

// Where the tests' tapes begin.
inline const ArchiveTime Start = At(2024, 3, 5, 10, 0, 0);

// A prepared, loaded piece of `seconds` from `start`, gmc ticks, a sample
// every mcnt ticks.
inline std::shared_ptr<RegArchive::TRegAnChannelData> Analog(ArchiveTime start, std::int32_t seconds,
                                                             std::uint32_t gmc, std::uint32_t mcnt,
                                                             std::vector<std::uint16_t> codes, double vmin = 0,
                                                             double vmax = 100) {
    auto p = std::make_shared<RegArchive::TRegAnChannelData>();
    p->TStart = start;
    p->TStop = Plus(start, seconds * 10);
    p->Gmc = gmc;
    p->Mcnt = mcnt;
    p->VMin = vmin;
    p->VMax = vmax;
    p->Prepare();
    p->Codes.assign(codes.begin(), codes.end());
    p->Loaded = true;
    return p;
}

inline std::shared_ptr<RegArchive::TRegDnChannelData> Discrete(ArchiveTime start, std::int32_t seconds,
                                                               std::uint32_t gmc, std::uint32_t mcnt,
                                                               std::vector<std::uint32_t> words) {
    auto p = std::make_shared<RegArchive::TRegDnChannelData>();
    p->ChType = RegArchive::ckDiscreteInput;
    p->TStart = start;
    p->TStop = Plus(start, seconds * 10);
    p->Gmc = gmc;
    p->Mcnt = mcnt;
    p->Prepare();
    p->Words = std::move(words);
    p->Loaded = true;
    return p;
}

}  // namespace archivemodeltest
