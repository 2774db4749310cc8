// The example configurations shipped beside the programs: the check words
// of their bytes by every form of the CRCs, and each file read from disk
// and saved again to its own bytes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "base/Crc16.h"
#include "base/crc32.h"
#include "model/Regconfig.h"
#include "platform/Stream.h"

namespace {

std::filesystem::path ExamplesFolder() {
    const char* root = std::getenv("RS_SOURCE_DIR");
    if (root != nullptr && *root != '\0') return std::filesystem::path(root) / "examples";
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples";
}

std::vector<std::filesystem::path> ExampleFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(ExamplesFolder()))
        if (entry.path().extension() == ".cfg") files.push_back(entry.path());
    return files;
}

// The record tables' CRC-16 by its definition, one bit a step.
std::uint16_t Crc16OneBitAtATime(const char* p, std::size_t n) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n * 8; ++i) {
        if (i % 8 == 0) crc ^= static_cast<std::uint8_t>(p[i / 8]);
        crc = static_cast<std::uint16_t>(crc & 1u ? (crc >> 1) ^ 0xA001u : crc >> 1);
    }
    return crc;
}

// The folded CRCs agree with the table and bitwise forms over every file,
// whole and from each of its first 64 starts (so each form's head,
// lanes and tail meet real file bytes), and over random splits.
TEST(ExampleFiles, CheckWordsAgreeInEveryForm) {
    const auto files = ExampleFiles();
    ASSERT_GE(files.size(), 4u) << ExamplesFolder();
    std::mt19937 rng(142);
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const std::string bytes = rtl::ReadFileBytes(path.string());
        ASSERT_GT(bytes.size(), 1024u);
        for (std::size_t from = 0; from < 64; ++from) {
            const char* p = bytes.data() + from;
            const std::size_t n = bytes.size() - from;
            ASSERT_EQ(crc32_of(p, n), crc32_update_bitwise(0, p, n)) << "from " << from;
            ASSERT_EQ(crc32_update(0, p, n), crc32_update_table(0, p, n)) << "from " << from;
            ASSERT_EQ(ModbusMaster::CalcCRC16(p, n), Crc16OneBitAtATime(p, n)) << "from " << from;
        }
        for (int k = 0; k < 50; ++k) {
            const std::size_t split = rng() % bytes.size();
            const std::uint32_t first = crc32_update(0, bytes.data(), split);
            EXPECT_EQ(crc32_update(first, bytes.data() + split, bytes.size() - split),
                      crc32_update_table(0, bytes.data(), bytes.size()))
                << "split " << split;
        }
    }
}

TEST(ExampleFiles, EachLoadsFromDiskAndSavesBackItsOwnBytes) {
    for (const auto& path : ExampleFiles()) {
        SCOPED_TRACE(path.filename().string());
        const std::string bytes = rtl::ReadFileBytes(path.string());
        TRegConfig c;
        ASSERT_NO_THROW(c.LoadFromFile(path.string()));
        rtl::TMemoryStream saved;
        ASSERT_NO_THROW(c.SaveToStream(saved));
        ASSERT_EQ(static_cast<std::size_t>(saved.Size()), bytes.size());
        EXPECT_EQ(std::string(static_cast<const char*>(saved.Memory()), bytes.size()), bytes);
    }
}

}  // namespace
