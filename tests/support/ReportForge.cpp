#include "support/ReportForge.h"

#include <cstring>
#include <stdexcept>

namespace forge {

namespace {

constexpr unsigned ListRecords[4] = {1, 72, 8, 4};

}  // namespace

Bytes ReportInfo(std::uint32_t version, unsigned totalisers) {
    Rec r(20);
    r.U32(0, version).U32(4, 4242).U8(8, 1).U8(9, totalisers);
    return r.B;
}

Bytes TotaliserConfig(std::size_t size, unsigned functionCode) {
    Rec r(size);
    for (std::size_t i = 0; i < size; ++i) r.U8(i, 0x40 + i % 50);
    if (size == 248)
        r.U8(3, functionCode);
    else
        r.U8(2, 0xF8 | functionCode);  // the upper bits belong to other settings
    return r.B;
}

ReportBlock::ReportBlock(unsigned totalisers)
    : FTotalisers(totalisers), FBytes(8 + 85 * (4 + 12 * std::size_t {totalisers}), 0) {
    FBytes[0] = 0x5A;
    FBytes.back() = 0xA5;
}

ReportBlock& ReportBlock::Record(unsigned k, unsigned r, std::uint32_t timeWord, const std::vector<ReportItem>& items) {
    if (k > 3 || r >= ListRecords[k] || items.size() > FTotalisers) throw std::invalid_argument("no such report record");
    unsigned index = r;
    for (unsigned j = 0; j < k; ++j) index += ListRecords[j];
    const std::size_t at = 4 + index * (4 + 12 * std::size_t {FTotalisers});
    Rec rec(4 + 12 * std::size_t {FTotalisers});
    rec.U32(0, timeWord);
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, &items[i].raw, sizeof bits);
        rec.U32(4 + 12 * i, items[i].count).U32(8 + 12 * i, static_cast<std::uint32_t>(bits));
        rec.U32(12 + 12 * i, static_cast<std::uint32_t>(bits >> 32));
    }
    std::copy(rec.B.begin(), rec.B.end(), FBytes.begin() + static_cast<std::ptrdiff_t>(at));
    return *this;
}

}  // namespace forge
