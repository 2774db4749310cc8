#pragma once
// An archive with real samples for the measurement table and the cursor:
// one recorder (serial 4660) with two analog inputs and a discrete input,
// one tape of `ticks` 100 ms ticks from `start`, written by the archive
// writer. View 1 "день" holds analog input 2 (vindex 0, 0..100 "°C", 1
// decimal, history_ch id 11), analog input 1 (vindex 1, -5..95.5 without
// units, 2 decimals, id 12) and the discrete input (vindex 2, id 13).

#include <string>

#include "archivemodel/ArchiveFixtures.h"
#include "archivemodel/TrendArchive.h"

namespace viewertest {

inline constexpr std::int64_t SampleAI2Id = 11, SampleAI1Id = 12, SampleDIId = 13;

inline void MakeSampleArchive(const std::string& path, rtl::TDateTime start, std::uint32_t ticks) {
    std::int64_t dev = 0;
    {
        archivemodeltest::TTrendArchiveWriter w(path, archivemodeltest::TrendConfig(2, 0, 1, 0));
        dev = w.AddRecorder(4660);
        if (!w.AddTape(dev, 1, start, ticks)) throw std::runtime_error("the sample tape was not stored");
    }
    const auto chinfo = archivemodeltest::ChinfoOf;
    archivemodeltest::ExecOn(
        path,
        "UPDATE device SET name='Котельная';"
        "INSERT INTO history (id, name, trenddirection, timedirection, trendmode, tagfmt, anaxisfmt, dnaxisfmt)"
        " VALUES (1, 'день', 0, 0, 0, '%t', '%c', '%c');"
        "INSERT INTO history_ch (id, history_id, vindex, chinfo_id, lowvalue, highvalue, prec, units, description)"
        " VALUES (11, 1, 0, " + chinfo(dev, 0, 1) + ", 0, 100, 1, '°C', 'подача'),"
        " (12, 1, 1, " + chinfo(dev, 0, 0) + ", -5, 95.5, 2, '', ''),"
        " (13, 1, 2, " + chinfo(dev, 2, 0) + ", 0, 1, 0, '', '');");
}

}  // namespace viewertest
