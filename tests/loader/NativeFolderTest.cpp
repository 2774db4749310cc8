#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "base/Crc16.h"
#include "loader/Nativefolder.h"
#include "model/Registratorinfo.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"

namespace {

namespace fs = std::filesystem;

TEST(NativeFolder, DeviceFolderNames) {
    const struct {
        std::uint32_t FactoryNumber;
        const char* Name;
    } cases[] = {
        {4711, "00004711"}, {123456789, "123456789"}, {0, "00000000"},
        {99999999, "99999999"}, {0xFFFFFFFFu, "4294967295"},
    };
    for (const auto& c : cases) EXPECT_EQ(DeviceFolderName(c.FactoryNumber), c.Name);
    EXPECT_EQ(DeviceFolderPath("/data/archive", 4711), "/data/archive/00004711");
    EXPECT_EQ(DeviceFolderPath("/data/archive/", 4711), "/data/archive/00004711");
}

TEST(NativeFolder, TapeFileNames) {
    const struct {
        std::uint32_t TapeId;
        const char* Name;
    } cases[] = {
        {0x1A2B, "00001A2B.540"}, {0, "00000000.540"}, {0xDEADBEEF, "DEADBEEF.540"},
        {0xabc, "00000ABC.540"},
    };
    for (const auto& c : cases) EXPECT_EQ(TapeFileName(c.TapeId), c.Name);
}

TEST(NativeFolder, RecordFileNamesFromTheirTime) {
    const rtl::TDateTime time = rtl::EncodeDateTime(2024, 3, 5, 7, 9, 59, 999);
    EXPECT_EQ(RecordFileBaseName(TRecordFileKind::EventLog, time), "03050709");
    EXPECT_EQ(RecordFileBaseName(TRecordFileKind::Tags, time), "03050709");
    EXPECT_EQ(RecordFileBaseName(TRecordFileKind::Report, time), "24030507");
    EXPECT_STREQ(RecordFileExt(TRecordFileKind::EventLog), ".evt");
    EXPECT_STREQ(RecordFileExt(TRecordFileKind::Report), ".rpt");
    EXPECT_STREQ(RecordFileExt(TRecordFileKind::Tags), ".tag");

    // No year in event-log and tags names: the same minute a year earlier
    // names the same file, while reports differ.
    const rtl::TDateTime yearBefore = rtl::EncodeDateTime(2023, 3, 5, 7, 9, 0, 0);
    EXPECT_EQ(RecordFileBaseName(TRecordFileKind::EventLog, yearBefore),
              RecordFileBaseName(TRecordFileKind::EventLog, time));
    EXPECT_NE(RecordFileBaseName(TRecordFileKind::Report, yearBefore),
              RecordFileBaseName(TRecordFileKind::Report, time));

    EXPECT_THROW(RecordFileBaseName(TRecordFileKind::Report, std::nan("")), rtl::EConvertError);
    EXPECT_THROW(RecordFileBaseName(TRecordFileKind::Tags,
                                    std::numeric_limits<double>::infinity()),
                 rtl::EConvertError);
}

TEST(NativeFolder, TapeFileTrailerByFirmware) {
    // The check value of CRC-16/MODBUS over "123456789" is 0x4B37, fed in
    // two chunks as the download receives them.
    const std::string data = "123456789";
    const std::uint16_t crc =
        ModbusMaster::UpdateCRC16(ModbusMaster::UpdateCRC16(0xFFFF, data.data(), 4),
                                  data.data() + 4, data.size() - 4);
    ASSERT_EQ(crc, 0x4B37);

    const struct {
        std::uint32_t Firmware;
        std::vector<std::uint8_t> Bytes;
    } cases[] = {
        {RegVersion(1, 3, 0, 0), {0x37, 0x4B}},
        {RegVersion(1, 7, 0, 0), {0x37, 0x4B}},
        {RegVersion(1, 8, 255, 255), {0x37, 0x4B}},
        {RegVersion(1, 9, 0, 0), {0xFF, 0xFF}},
        {RegVersion(1, 9, 5, 0), {0xFF, 0xFF}},
        {RegVersion(1, 255, 255, 255), {0xFF, 0xFF}},
        {RegVersion(2, 0, 0, 0), {}},
        {RegVersion(2, 1, 0, 0), {}},
        {RegVersion(2, 2, 3, 0), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(VersionToText(c.Firmware));
        const TTapeTrailer t = TapeFileTrailer(c.Firmware, crc);
        EXPECT_EQ(std::vector<std::uint8_t>(t.Bytes.begin(), t.Bytes.begin() + t.Size), c.Bytes);
    }

    // Data and trailer of an old tape check as one frame.
    const TTapeTrailer old = TapeFileTrailer(RegVersion(1, 7, 0, 0), crc);
    std::string file = data;
    file.append(reinterpret_cast<const char*>(old.Bytes.data()), old.Size);
    EXPECT_TRUE(ModbusMaster::CheckFrameCRC16(file.data(), file.size()));
}

class CommitTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "commit-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
    }
    void TearDown() override { fs::remove_all(FDir); }

    std::string PathOf(const char* name) const { return (FDir / name).string(); }
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path FDir;
};

TEST_F(CommitTest, ReplacesAnExistingFile) {
    const std::string temp = PathOf(TapeTempFileName);
    const std::string final = PathOf("00001A2B.540");
    Write(final, "old tape");
    Write(temp, "new tape");
    ASSERT_TRUE(CommitTempFile(temp, final));
    EXPECT_EQ(Read(final), "new tape");
    EXPECT_FALSE(fs::exists(temp));

    const std::string fresh = PathOf("03050709.evt");
    Write(PathOf("03050709.tmp"), "log");
    ASSERT_TRUE(CommitTempFile(PathOf("03050709.tmp"), fresh));
    EXPECT_EQ(Read(fresh), "log");
}

TEST_F(CommitTest, FailedMoveKeepsBothFiles) {
    // A folder in the way of the final name cannot be replaced by a file.
    const std::string temp = PathOf(TapeTempFileName);
    const std::string final = PathOf("00000001.540");
    fs::create_directory(final);
    Write(final + "/inside", "x");
    Write(temp, "complete tape");
    errno = 0;
    EXPECT_FALSE(CommitTempFile(temp, final));
    EXPECT_NE(errno, 0);
    EXPECT_EQ(Read(temp), "complete tape");
    EXPECT_EQ(Read(final + "/inside"), "x");

    EXPECT_FALSE(CommitTempFile(PathOf("missing.tmp"), PathOf("missing.evt")));
    EXPECT_FALSE(fs::exists(PathOf("missing.evt")));
}

}  // namespace
