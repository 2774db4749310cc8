// Configuration files of the record-table layout with every check word
// made right before the read, so mutations reach the section readers
// behind the block checks instead of stopping at the first check word.
// The input is an ordinary file; its check words are rewritten in place.

#include <cstring>
#include <vector>

#include "base/Crc16.h"
#include "base/Registratorutils.h"
#include "base/crc32.h"
#include "fuzz/FuzzConfig.h"

namespace {

std::uint32_t LE(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint32_t(p[i]) << (8 * i);
    return v;
}

void PutLE(std::uint8_t* p, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Walks the blocks after the magic and stores each one's check word.
void FixCheckWords(std::vector<std::uint8_t>& b) {
    std::size_t pos = 4;
    while (pos + 4 <= b.size()) {
        const std::uint8_t type = b[pos];
        const int kind = TableHeadKind(type);
        if (kind == 0) return;
        const std::size_t head = kind == 2 ? 6 : 4;
        if (pos + head > b.size()) return;
        const std::uint64_t n = std::uint64_t(b[pos + 1]) * LE(&b[pos + 2], kind == 2 ? 4 : 2);
        const std::size_t crc = kind == 2 ? 4 : 2;
        if (pos + head + n + (n ? crc : 0) > b.size()) return;
        std::uint8_t* items = &b[pos + head];
        if (n) {
            if (kind == 2)
                PutLE(items + n, crc32_of(items, static_cast<std::size_t>(n)), 4);
            else
                PutLE(items + n, ModbusMaster::CalcCRC16(items, static_cast<std::size_t>(n)), 2);
        }
        pos += head + static_cast<std::size_t>(n) + (n ? crc : 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || std::memcmp(data, "RCF2", 4) != 0) return 0;
    std::vector<std::uint8_t> file(data, data + size);
    FixCheckWords(file);

    fuzz::LoadConfigFile(file.data(), file.size());
    return 0;
}
