#include "script/Cipher.h"

namespace ksc {

namespace {

constexpr std::uint32_t NonlinearFunction = 0x3A5C742E;

constexpr std::uint32_t Bit(std::uint64_t x, unsigned n) { return static_cast<std::uint32_t>((x >> n) & 1); }

}  // namespace

std::uint32_t keeloq_encrypt(std::uint32_t block, std::uint64_t key) {
    std::uint32_t x = block;
    for (unsigned round = 0; round < 528; ++round) {
        const unsigned index = Bit(x, 1) | Bit(x, 9) << 1 | Bit(x, 20) << 2 | Bit(x, 26) << 3 | Bit(x, 31) << 4;
        const std::uint32_t feedback = Bit(x, 0) ^ Bit(x, 16) ^ Bit(key, round % 64) ^ Bit(NonlinearFunction, index);
        x = (x >> 1) | (feedback << 31);
    }
    return x;
}

}  // namespace ksc
