#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/crc32.h"

namespace {

using Update = std::uint32_t (*)(std::uint32_t, const void*, std::size_t);

struct Variant {
    const char* Name;
    Update Fn;
};

const Variant kVariants[] = {
    {"dispatch", crc32_update},
    {"table", crc32_update_table},
    {"bitwise", crc32_update_bitwise},
    {"nibble", crc32_update_nibble},
};

TEST(Crc32, CheckValuesOfEveryVariant) {
    struct Case {
        std::string Data;
        std::uint32_t Crc;
    };
    const Case cases[] = {
        {"", 0x00000000u},
        {"123456789", 0x2DFD2D88u},
        // One byte from a zero register is the table entry itself.
        {std::string(1, '\x01'), 0x77073096u},
        {std::string(1, '\x80'), 0xEDB88320u},
        // Zero bytes leave a zero register at zero (no inversion anywhere).
        {std::string(16, '\0'), 0x00000000u},
    };
    for (const Case& c : cases) {
        for (const Variant& v : kVariants)
            EXPECT_EQ(v.Fn(0, c.Data.data(), c.Data.size()), c.Crc)
                << v.Name << " of " << c.Data.size() << " bytes";
        EXPECT_EQ(crc32_of(c.Data.data(), c.Data.size()), c.Crc);
    }
}

TEST(Crc32, EverySplitAndAlignmentAgrees) {
    const char digits[] = "123456789";
    for (std::size_t offset = 0; offset < 8; ++offset) {
        alignas(8) unsigned char buffer[32] = {};
        std::memcpy(buffer + offset, digits, 9);
        const unsigned char* p = buffer + offset;
        for (std::size_t split = 0; split <= 9; ++split) {
            for (const Variant& v : kVariants) {
                const std::uint32_t first = v.Fn(0, p, split);
                EXPECT_EQ(v.Fn(first, p + split, 9 - split), 0x2DFD2D88u)
                    << v.Name << " offset " << offset << " split " << split;
            }
        }
    }
}

TEST(Crc32, VariantsAgreeOnRandomBuffersAndRegisters) {
    std::mt19937 rng(20240601);
    std::vector<unsigned char> data(300);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    // Lengths around the 8-byte step, every start alignment, and a register
    // that does not start at zero.
    for (std::size_t start = 0; start < 8; ++start) {
        for (std::size_t len : {0u, 1u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 64u, 255u, 291u}) {
            const std::uint32_t reg = static_cast<std::uint32_t>(rng());
            const std::uint32_t expected = crc32_update_bitwise(reg, data.data() + start, len);
            EXPECT_EQ(crc32_update(reg, data.data() + start, len), expected)
                << "start " << start << " len " << len;
            EXPECT_EQ(crc32_update_nibble(reg, data.data() + start, len), expected);
        }
    }
}

// Every length a block can have up to 4 KB, each at a random start and from
// a random register, against the bit-by-bit form: the 16-byte steps, the
// tail of up to 15 bytes and every start alignment all meet here.
TEST(Crc32, TableAgreesWithBitwiseOnEveryLengthTo4096) {
    std::mt19937 rng(4096);
    std::vector<unsigned char> data(4096 + 16);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    for (std::size_t len = 0; len <= 4096; ++len) {
        const std::size_t start = rng() % 16;
        const std::uint32_t reg = static_cast<std::uint32_t>(rng());
        const unsigned char* p = data.data() + start;
        ASSERT_EQ(crc32_update(reg, p, len), crc32_update_bitwise(reg, p, len))
            << "start " << start << " len " << len;
        ASSERT_EQ(crc32_of(p, len), crc32_update_bitwise(0, p, len)) << "len " << len;
    }
}

// Blocks far longer than the bitwise check reaches, as whole configuration
// blobs are: the folded form against the tables, from a random register at
// a random start, whole and split at a random point.
TEST(Crc32, FoldedAgreesWithTablesOnLargeBlocks) {
    std::mt19937 rng(560);
    std::vector<unsigned char> data(600 * 1024);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    for (std::size_t len : {4097u, 4111u, 65536u, 65537u, 100000u, 262159u, 573455u}) {
        const std::size_t start = rng() % 16;
        const std::uint32_t reg = static_cast<std::uint32_t>(rng());
        const unsigned char* p = data.data() + start;
        const std::uint32_t expected = crc32_update_table(reg, p, len);
        EXPECT_EQ(crc32_update(reg, p, len), expected) << "len " << len;
        const std::size_t split = rng() % len;
        EXPECT_EQ(crc32_update(crc32_update(reg, p, split), p + split, len - split), expected)
            << "len " << len << " split " << split;
    }
}

}  // namespace
