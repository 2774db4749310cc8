#include "support/TempFolder.h"
#include "platform/IniFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/StringList.h"
#include "support/StringListLines.h"

namespace {

using namespace rtl;
namespace fs = std::filesystem;
using V = std::vector<std::string>;

using testsupport::Lines;

class IniFile : public testsupport::TempFolderTest {};

TEST_F(IniFile, SectionsAndKeysKeepTheirFirstWritePlace) {
    TIniDocument ini;
    ini.WriteString("Информация", "Номер", "17");
    ini.WriteString("Конфигурация", "Описание", "x");
    ini.WriteInteger("ИНФОРМАЦИЯ", "Табло", 1);
    ini.WriteString("информация", "Табло_N", "2");
    ini.WriteString("Информация", "ТАБЛО", "KVD-2");  // replaces in place
    ini.WriteBool("Конфигурация", "Флаг", true);
    EXPECT_EQ(ini.Text(),
              "[Информация]\r\nНомер=17\r\nТабло=KVD-2\r\nТабло_N=2\r\n\r\n"
              "[Конфигурация]\r\nОписание=x\r\nФлаг=1\r\n\r\n");
    EXPECT_EQ(ini.ReadString("информация", "табло", "?"), "KVD-2");
    EXPECT_EQ(ini.ReadString("Информация", "Нет", "?"), "?");
    EXPECT_EQ(ini.ReadString("Нет", "Номер", "?"), "?");

    TStringList list;
    ini.ReadSections(list);
    EXPECT_EQ(Lines(list), (V{"Информация", "Конфигурация"}));
    ini.ReadSection("ИНФОРМАЦИЯ", list);
    EXPECT_EQ(Lines(list), (V{"Номер", "Табло", "Табло_N"}));
    ini.ReadSectionValues("Конфигурация", list);
    EXPECT_EQ(Lines(list), (V{"Описание=x", "Флаг=1"}));
}

TEST_F(IniFile, SavesUtf16LittleEndianWithMarkAndCrLf) {
    TIniDocument ini;
    ini.WriteString("Я", "a", "ё1");
    ini.SaveUtf16(Name("out.ini"));
    const unsigned char expected[] = {
        0xFF, 0xFE,                                      // mark
        '[', 0, 0x2F, 0x04, ']', 0, '\r', 0, '\n', 0,    // [Я]
        'a', 0, '=', 0, 0x51, 0x04, '1', 0, '\r', 0, '\n', 0,  // a=ё1
        '\r', 0, '\n', 0,                                // empty line
    };
    EXPECT_EQ(Get("out.ini"), std::string(reinterpret_cast<const char*>(expected), sizeof expected));

    // Outside the basic plane a character takes a surrogate pair (after
    // the mark and the seven units of "[s]\r\nk=").
    TIniDocument wide;
    wide.WriteString("s", "k", "\U0001F600");
    wide.SaveUtf16(Name("wide.ini"));
    EXPECT_EQ(Get("wide.ini").substr(2 + 2 * 7, 4), std::string("\x3D\xD8\x00\xDE", 4));

    ini.SaveUtf8(Name("plain.ini"));
    EXPECT_EQ(Get("plain.ini"), "[Я]\r\na=ё1\r\n\r\n");
    ini.SaveUtf8(Name("bom.ini"), true);
    EXPECT_EQ(Get("bom.ini"), "\xEF\xBB\xBF[Я]\r\na=ё1\r\n\r\n");
}

TEST_F(IniFile, LoadsWhatItSavesInEitherEncoding) {
    TIniDocument ini;
    ini.WriteString("Канал 1", "Имя", "Температура, °C");
    ini.WriteInteger("Канал 1", "Номер", -3);
    ini.WriteString("Пусто", "Ключ", "");
    ini.SaveUtf16(Name("a.ini"));
    ini.SaveUtf8(Name("b.ini"), true);
    for (const char* file : {"a.ini", "b.ini"}) {
        TIniDocument back(Name(file));
        EXPECT_EQ(back.Text(), ini.Text()) << file;
        EXPECT_TRUE(back.ValueExists("пусто", "ключ")) << file;
    }
}

TEST_F(IniFile, ParsingTrimsAndDropsWhatIsNoEntry) {
    Put("in.ini",
        "stray=before any section\n"
        "  [ Main ]  \r\n"
        "; a comment\n"
        " key = value with  inner blanks \n"
        "bare line\n"
        "\n"
        "[Other]\n"
        "x=1\n"
        "[main]\n"
        "second=2\n");
    TIniDocument ini;
    ini.Load(Name("in.ini"));
    EXPECT_EQ(ini.ReadString("Main", "key", ""), "value with  inner blanks");
    EXPECT_EQ(ini.ReadString("MAIN", "second", ""), "2");  // the repeated section joined the first
    EXPECT_FALSE(ini.ValueExists("Main", "stray"));
    EXPECT_EQ(ini.Text(), "[Main]\r\nkey=value with  inner blanks\r\nbare line\r\nsecond=2\r\n\r\n"
                          "[Other]\r\nx=1\r\n\r\n");
}

TEST_F(IniFile, IntegersAndBooleans) {
    TIniDocument ini;
    struct Case {
        const char* text;
        std::int32_t value;  // read with the default 99
    } cases[] = {
        {"12", 12},         {"-5", -5},          {"+7", 7},
        {"0x1F", 31},       {"$ff", 255},        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"2147483648", 99}, {"12abc", 99},       {"", 99},
        {"abc", 99},        {"0x", 99},          {"1 ", 99},
    };
    for (const auto& c : cases) {
        ini.WriteString("n", "v", c.text);
        EXPECT_EQ(ini.ReadInteger("n", "v", 99), c.value) << "[" << c.text << "]";
    }
    EXPECT_EQ(ini.ReadInteger("n", "missing", -4), -4);
    ini.WriteInteger("n", "v", INT32_MIN);
    EXPECT_EQ(ini.ReadString("n", "v", ""), "-2147483648");

    ini.WriteString("b", "zero", "0");
    ini.WriteString("b", "two", "2");
    ini.WriteString("b", "junk", "yes");
    EXPECT_FALSE(ini.ReadBool("b", "zero", true));
    EXPECT_TRUE(ini.ReadBool("b", "two", false));
    EXPECT_TRUE(ini.ReadBool("b", "junk", true));
    EXPECT_FALSE(ini.ReadBool("b", "junk", false));
    EXPECT_TRUE(ini.ReadBool("b", "missing", true));
    ini.WriteBool("b", "zero", true);
    EXPECT_EQ(ini.ReadString("b", "zero", ""), "1");
}

TEST_F(IniFile, ErasingSectionsAndKeys) {
    TIniDocument ini;
    ini.WriteString("A", "k1", "1");
    ini.WriteString("B", "k", "2");
    ini.WriteString("A", "k2", "3");
    ini.WriteString("C", "k", "4");
    ini.EraseSection("b");
    EXPECT_FALSE(ini.SectionExists("B"));
    EXPECT_TRUE(ini.SectionExists("c"));
    EXPECT_EQ(ini.ReadString("C", "k", ""), "4");  // found after the erase
    ini.DeleteKey("a", "K1");
    EXPECT_FALSE(ini.ValueExists("A", "k1"));
    EXPECT_EQ(ini.ReadString("A", "k2", ""), "3");
    ini.DeleteKey("A", "missing");
    ini.EraseSection("missing");
    ini.WriteString("B", "new", "5");  // a new section goes to the end
    EXPECT_EQ(ini.Text(), "[A]\r\nk2=3\r\n\r\n[C]\r\nk=4\r\n\r\n[B]\r\nnew=5\r\n\r\n");
}

TEST_F(IniFile, MissingFiles) {
    TIniDocument fresh(Name("none.ini"));  // an export over no file starts empty
    EXPECT_EQ(fresh.Text(), "");
    TIniDocument ini;
    EXPECT_THROW(ini.Load(Name("none.ini")), EFOpenError);
    EXPECT_THROW(ini.SaveUtf16(Name("no/folder.ini")), EFCreateError);
}

}  // namespace
