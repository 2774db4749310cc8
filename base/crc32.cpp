#include "base/crc32.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define RS_CRC32_FOLDING 1
#endif

namespace {

constexpr std::uint32_t kPoly = 0xEDB88320u;

using Table = std::array<std::uint32_t, 256>;

// Sixteen bytes per step: table k gives a byte's effect with k zero bytes
// after it, so the sixteen lookups of a step are independent of each other.
constexpr int kSlices = 16;

constexpr std::array<Table, kSlices> MakeTables() {
    std::array<Table, kSlices> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPoly : c >> 1;
        t[0][i] = c;
    }
    for (int k = 1; k < kSlices; ++k)
        for (std::uint32_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr std::array<std::uint32_t, 16> MakeNibbleTable() {
    std::array<std::uint32_t, 16> t{};
    for (std::uint32_t i = 0; i < 16; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 4; ++k) c = (c & 1) ? (c >> 1) ^ kPoly : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr auto kTables = MakeTables();
constexpr auto kNibble = MakeNibbleTable();

inline std::uint32_t LoadLE32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

inline std::uint32_t Byte(std::uint32_t crc, unsigned char b) {
    return (crc >> 8) ^ kTables[0][(crc ^ b) & 0xFF];
}

// The four bytes of w, the first of them `first` bytes before the end of
// the step.
inline std::uint32_t Word(std::uint32_t w, int first) {
    return kTables[first][w & 0xFF] ^ kTables[first - 1][(w >> 8) & 0xFF] ^
           kTables[first - 2][(w >> 16) & 0xFF] ^ kTables[first - 3][w >> 24];
}

#ifdef RS_CRC32_FOLDING

// x^n modulo the polynomial, in the usual (unreflected) order.
constexpr std::uint32_t XPowMod(int n) {
    std::uint64_t r = 1;
    for (int i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x100000000u) r ^= 0x104C11DB7u;
    }
    return static_cast<std::uint32_t>(r);
}

// A remainder as the multiplier of a carry-less product on reflected
// lanes: bit j stands for x^(63-j).
constexpr std::uint64_t Lane(std::uint32_t r) {
    std::uint64_t v = 0;
    for (int d = 0; d < 32; ++d)
        if (r >> d & 1u) v |= std::uint64_t{1} << (63 - d);
    return v;
}

// Moving a 128-bit remainder d bits on: its first half is worth
// x^(64+d), its second x^d; each product comes out one bit short,
// hence the exponents one lower.
struct FoldKeys {
    std::uint64_t High, Low;
};
constexpr FoldKeys Keys(int d) { return {Lane(XPowMod(d + 63)), Lane(XPowMod(d - 1))}; }

// Eight lanes of 16 bytes: enough to hide the products' latency.
constexpr std::size_t kLanes = 8;
constexpr std::size_t kFoldingFrom = 16 * kLanes;
constexpr FoldKeys kByStep = Keys(kLanes * 128);
constexpr FoldKeys kBy128 = Keys(128);

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i keys) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, keys, 0x00), _mm_clmulepi64_si128(x, keys, 0x11));
}

// Folding with carry-less products: the lanes move kFoldingFrom bytes at a
// time, then join; the 16-byte steps left and the tail go through the
// tables. Only for kFoldingFrom bytes or more.
__attribute__((target("pclmul,sse2"))) std::uint32_t FoldingUpdate(std::uint32_t crc, const unsigned char* p,
                                                                  std::size_t length) {
    const __m128i byStep = _mm_set_epi64x(static_cast<long long>(kByStep.Low), static_cast<long long>(kByStep.High));
    const __m128i by128 = _mm_set_epi64x(static_cast<long long>(kBy128.Low), static_cast<long long>(kBy128.High));
    auto load = [](const unsigned char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    __m128i x[kLanes];
    for (std::size_t i = 0; i < kLanes; ++i) x[i] = load(p + 16 * i);
    // The register in the first four bytes: the same as starting from zero.
    x[0] = _mm_xor_si128(x[0], _mm_cvtsi32_si128(static_cast<int>(crc)));
    p += kFoldingFrom;
    length -= kFoldingFrom;
    for (; length >= kFoldingFrom; p += kFoldingFrom, length -= kFoldingFrom)
        for (std::size_t i = 0; i < kLanes; ++i) x[i] = _mm_xor_si128(Fold(x[i], byStep), load(p + 16 * i));
    __m128i r = x[0];
    for (std::size_t i = 1; i < kLanes; ++i) r = _mm_xor_si128(Fold(r, by128), x[i]);
    for (; length >= 16; p += 16, length -= 16) r = _mm_xor_si128(Fold(r, by128), load(p));
    // The folded remainder stands for every byte so far: its CRC from zero,
    // then the tail.
    alignas(16) unsigned char rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), r);
    return crc32_update_table(crc32_update_table(0, rest, 16), p, length);
}

bool HasCarrylessProduct() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    return has;
}

#endif

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::size_t length) {
#ifdef RS_CRC32_FOLDING
    if (length >= kFoldingFrom && HasCarrylessProduct())
        return FoldingUpdate(crc, static_cast<const unsigned char*>(data), length);
#endif
    return crc32_update_table(crc, data, length);
}

std::uint32_t crc32_update_table(std::uint32_t crc, const void* data, std::size_t length) {
    auto p = static_cast<const unsigned char*>(data);
    for (; length >= kSlices; p += kSlices, length -= kSlices)
        crc = Word(crc ^ LoadLE32(p), 15) ^ Word(LoadLE32(p + 4), 11) ^ Word(LoadLE32(p + 8), 7) ^
              Word(LoadLE32(p + 12), 3);
    while (length-- > 0) crc = Byte(crc, *p++);
    return crc;
}

std::uint32_t crc32_of(const void* data, std::size_t length) {
    return crc32_update(0, data, length);
}

std::uint32_t crc32_update_bitwise(std::uint32_t crc, const void* data, std::size_t length) {
    auto p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ kPoly : crc >> 1;
    }
    return crc;
}

std::uint32_t crc32_update_nibble(std::uint32_t crc, const void* data, std::size_t length) {
    auto p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= p[i];
        crc = (crc >> 4) ^ kNibble[crc & 0x0F];
        crc = (crc >> 4) ^ kNibble[crc & 0x0F];
    }
    return crc;
}
