#pragma once
// Hand assembly of the recorder's totaliser report blocks from their byte
// layout: the 20-byte information block, the configuration record of each
// totaliser and the report data block of 85 period records.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/InfoBlockForge.h"

namespace forge {

// Packed time word: minutes, hours, day, month, low byte of the full year.
constexpr std::uint32_t ReportTimeWord(unsigned year, unsigned month, unsigned day, unsigned hour,
                                       unsigned minute) {
    return (std::uint32_t(year) & 0xFF) << 20 | std::uint32_t(month) << 16 | std::uint32_t(day) << 11 |
           std::uint32_t(hour) << 6 | minute;
}

Bytes ReportInfo(std::uint32_t version, unsigned totalisers);
// A configuration record of `size` bytes (80, 200 or 248) with its
// function code where that layout keeps it.
Bytes TotaliserConfig(std::size_t size, unsigned functionCode);

struct ReportItem {
    std::uint32_t count = 0;
    double raw = 0;
};

// The data block of `totalisers` items per record (4, 8 or 16): all
// records empty until set.
class ReportBlock {
public:
    explicit ReportBlock(unsigned totalisers);
    // Record r of list k (0 current, 1 hourly, 2 daily, 3 monthly).
    ReportBlock& Record(unsigned k, unsigned r, std::uint32_t timeWord, const std::vector<ReportItem>& items);
    const Bytes& B() const { return FBytes; }

private:
    unsigned FTotalisers;
    Bytes FBytes;
};

}  // namespace forge
