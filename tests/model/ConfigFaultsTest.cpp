#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/Regexceptions.h"
#include "model/Configfaults.h"
#include "model/Regconfig.h"
#include "platform/Stream.h"
#include "support/ConfigBuilder.h"
#include "support/TempDir.h"

namespace {

TEST(ConfigFileFault, AFileCheckIsNamedBeforeItsCode) {
    const struct {
        std::exception_ptr Error;
        std::string Shown;
    } cases[] = {
        {std::make_exception_ptr(EMervaneInvalid(18610u)), "в файле не указан заводской номер регистратора {18610}"},
        {std::make_exception_ptr(EMervaneInvalid(18617u)),
         "заводской номер в сведениях о регистраторе не совпадает с номером, указанным в файле {18617}"},
        {std::make_exception_ptr(EMervaneInvalid(17859u)),
         "длина блока конфигурации меньше данных, прочитанных из него: файл повреждён {17859}"},
        // A record's check says nothing a user can act on: the code alone.
        {std::make_exception_ptr(EMervaneInvalid(499u)), "{499}"},
        {std::make_exception_ptr(rtl::Exception("{18610} and more")), "{18610} and more"},
        {std::make_exception_ptr(rtl::Exception("{}")), "{}"},
        {std::make_exception_ptr(rtl::Exception("Stream read error")), "Stream read error"},
    };
    for (const auto& c : cases) {
        try {
            std::rethrow_exception(c.Error);
        } catch (const std::exception& e) {
            EXPECT_EQ(ConfigFileFault(e), c.Shown);
        }
    }
}

// A configuration whose device has no factory number writes a file that
// the reader refuses for it; the refusal reads as such.
TEST(ConfigFileFault, AFileWithoutAFactoryNumberIsRefusedByName) {
    auto config = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).AI(2).Make();
    config->Info.FactoryNumber = 0;
    rtl::TMemoryStream file;
    config->SaveToStream(file);
    file.SetPosition(0);
    TRegConfig back;
    try {
        back.LoadFromStream(file);
        FAIL() << "a file without a factory number was read";
    } catch (const EMervaneInvalid& e) {
        EXPECT_EQ(ConfigFileFault(e), "в файле не указан заводской номер регистратора {18610}");
    }
}

// A record table whose check word fails raises without a text; the user
// reads that the file is damaged, not an empty message.
TEST(ConfigFileFault, ATableThatFailsItsCheckSaysTheFileIsDamaged) {
    testsupport::TempDir dir;
    auto config = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).AI(2).Make();
    config->Info.FactoryNumber = 4711;
    const std::string file = dir.File("plant.cfg");
    config->SaveToFile(file);
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 100u);
    // The magic word, the identity table's head and its eight bytes, then its CRC.
    ASSERT_EQ(bytes.substr(0, 4), "RCF2");
    bytes[4 + 4 + 8] ^= 0x01;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    TRegConfig back;
    try {
        back.LoadFromFile(file);
        FAIL() << "a table with a wrong CRC was read";
    } catch (const EMervaneReadError& e) {
        EXPECT_EQ(ConfigFileFault(e), DamagedTableText);
        EXPECT_NE(std::string(DamagedTableText).find("повреждён"), std::string::npos);
    }
}

// Larger than any recorder's configuration: refused before a byte is read.
TEST(ConfigFileFault, AFileTooLargeForAConfigurationIsRefusedUnread) {
    testsupport::TempDir dir;
    const std::string file = dir.File("huge.cfg");
    std::ofstream(file, std::ios::binary) << "RCF2";
    std::filesystem::resize_file(file, (std::uintmax_t{64} << 20) + 1);
    TRegConfig back;
    try {
        back.LoadFromFile(file);
        FAIL() << "a file of 64 MiB and a byte was read as a configuration";
    } catch (const rtl::EReadError& e) {
        EXPECT_EQ(ConfigFileFault(e), "файл больше 64 МиБ, а файл конфигурации регистратора не бывает так велик");
    }
}

TEST(ConfigFileFault, AnEmptyFileIsRefusedAsEmpty) {
    testsupport::TempDir dir;
    const std::string file = dir.File("empty.cfg");
    std::ofstream(file, std::ios::binary).flush();
    TRegConfig back;
    try {
        back.LoadFromFile(file);
        FAIL() << "an empty file was read";
    } catch (const rtl::EReadError& e) {
        EXPECT_EQ(ConfigFileFault(e), "файл пуст");
    }
}

}  // namespace
