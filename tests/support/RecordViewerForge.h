#pragma once
// Record files for the record viewers: a tags archive whose fields are
// partly unused and a report whose current table is empty.

#include <cstdint>

#include "support/InfoBlockForge.h"

namespace viewerforge {

using forge::Bytes;

inline constexpr std::uint32_t TagsSerial = 731;
inline constexpr std::uint32_t ReportSerial = 732;

// Five fields "Партия", unused, "Масса", unused, "Сорт" (types 1, 0, 1, 0, 1)
// and two tag records, "P-1" and "P-2".
Bytes TagsFile();
// Two totalisers ("Тепло" in GJ, "flow" in m3); hourly rows of 10:00 and
// 9:00 on 6 May 2024, one daily row of 5 May, no current and no monthly
// row. The second totaliser has no value in the daily row.
Bytes ReportFile();

}  // namespace viewerforge
