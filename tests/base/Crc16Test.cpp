#include "base/Crc16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace ModbusMaster;

namespace {

std::vector<std::uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<std::uint8_t> v;
    for (int b : list) v.push_back(static_cast<std::uint8_t>(b));
    return v;
}

// The register bit by bit, as the polynomial defines it.
std::uint16_t Crc16BitByBit(std::uint16_t crc, const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u)
                                          : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

}  // namespace

TEST(Crc16, KnownValues) {
    const std::string digits = "123456789";
    EXPECT_EQ(CalcCRC16(digits.data(), digits.size()), 0x4B37);
    EXPECT_EQ(CalcCRC16(nullptr, 0), 0xFFFF);
    // Read holding registers 0..9 of unit 1, as every Modbus RTU primer shows it: ... C5 CD.
    const auto frame = Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A});
    EXPECT_EQ(CalcCRC16(frame.data(), frame.size()), 0xCDC5);
}

TEST(Crc16, UpdateChainsAtEverySplit) {
    const std::string text = "The quick brown fox jumps over the lazy dog";
    const std::uint16_t whole = CalcCRC16(text.data(), text.size());
    for (std::size_t split = 0; split <= text.size(); ++split) {
        const std::uint16_t head = UpdateCRC16(0xFFFF, text.data(), split);
        EXPECT_EQ(UpdateCRC16(head, text.data() + split, text.size() - split), whole) << split;
    }
}

// Every length up to 4 KB at a random start and from a random register:
// the eight-byte steps, the tail of each length and every alignment.
TEST(Crc16, MatchesBitByBitAtEveryLength) {
    std::mt19937 rng(1601);
    std::vector<std::uint8_t> data(4096 + 16);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    for (std::size_t len = 0; len <= 4096; ++len) {
        const std::size_t start = rng() % 16;
        const auto reg = static_cast<std::uint16_t>(rng());
        const std::uint8_t* p = data.data() + start;
        ASSERT_EQ(UpdateCRC16(reg, p, len), Crc16BitByBit(reg, p, len)) << "len " << len << " start " << start;
    }
}

TEST(Crc16, CheckFrame) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> frame;
        bool ok;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"one byte", Bytes({0xFF}), false},
        {"CRC of nothing", Bytes({0xFF, 0xFF}), true},
        {"good frame", Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}), true},
        {"CRC high byte first", Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xCD, 0xC5}), false},
        {"one data bit flipped", Bytes({0x01, 0x03, 0x00, 0x01, 0x00, 0x0A, 0xC5, 0xCD}), false},
        {"two zero bytes", Bytes({0x00, 0x00}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckFrameCRC16(c.frame.data(), c.frame.size()), c.ok) << c.name;
}
