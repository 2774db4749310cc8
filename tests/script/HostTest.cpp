#include "script/Host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "script/FileHost.h"
#include "script/FormatC.h"
#include "script/MemoryHost.h"
#include "script/State.h"
#include "support/TempFolder.h"

using ksc::SourceFile;
using ksc::TCompilerMsg;

namespace {

std::vector<std::string> ReadLines(SourceFile& file, int size) {
    std::vector<std::string> lines;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    while (file.ReadLine(buffer.data(), size) != nullptr) lines.emplace_back(buffer.data());
    return lines;
}

}  // namespace

TEST(SourceFile, LineEndsOfEverySystemBecomeOneLineFeed) {
    SourceFile file("x.p", "a\r\nb\rc\nd", false);
    EXPECT_EQ(ReadLines(file, 64), (std::vector<std::string>{"a\n", "b\n", "c\n", "d"}));
    EXPECT_TRUE(file.AtEnd());
}

TEST(SourceFile, ReadsLikeFgets) {
    // A full buffer stops short of the line end; the rest comes next time.
    SourceFile file("x.p", "abcdef\r\ng\n", false);
    EXPECT_EQ(ReadLines(file, 4), (std::vector<std::string>{"abc", "def", "\n", "g\n"}));

    // The end flag is set only by a read that reached the end.
    SourceFile two("y.p", "a\n", false);
    char line[8];
    ASSERT_NE(two.ReadLine(line, sizeof line), nullptr);
    EXPECT_FALSE(two.AtEnd());
    EXPECT_EQ(two.ReadLine(line, sizeof line), nullptr);
    EXPECT_TRUE(two.AtEnd());
    two.Seek({0, false});
    EXPECT_FALSE(two.AtEnd());
    EXPECT_STREQ(two.ReadLine(line, sizeof line), "a\n");
}

TEST(KscHost, TenSavedPositionsAndTheEleventhRefused) {
    ksc::MemoryHost host;
    SourceFile file("x.p", "one\ntwo\nthree\n", false);
    char line[16];
    std::vector<ksc::SourcePos*> slots;
    for (int i = 0; i < 10; ++i) {
        ksc::SourcePos* slot = host.ksc_srcgetpos(file, nullptr);
        ASSERT_NE(slot, nullptr) << i;
        slots.push_back(slot);
    }
    EXPECT_EQ(host.ksc_srcgetpos(file, nullptr), nullptr);

    // A held slot is reused when given; the position returns to it.
    host.ksc_srcread(file, line, sizeof line);
    host.ksc_srcgetpos(file, slots[3]);
    host.ksc_srcread(file, line, sizeof line);
    EXPECT_STREQ(line, "two\n");
    host.ksc_srcsetpos(file, *slots[3]);
    host.ksc_srcread(file, line, sizeof line);
    EXPECT_STREQ(line, "two\n");

    host.ksc_srcposreset();
    EXPECT_NE(host.ksc_srcgetpos(file, nullptr), nullptr);
}

TEST(KscHost, AssemblerTextReadsBackLineByLine) {
    ksc::MemoryHost host;
    ksc::ListHandle list = host.ksc_listopen("x.asm");
    ASSERT_TRUE(list);
    char line[8];
    EXPECT_EQ(host.ksc_listread(*list, line, sizeof line), nullptr);  // nothing written yet
    host.ksc_listwrite(*list, "\tproc\n\tconst.pri 00000001\n");
    host.ksc_listwrite(*list, "\tretn");
    host.ksc_listrewind(*list);
    std::vector<std::string> lines;
    while (host.ksc_listread(*list, line, sizeof line) != nullptr) lines.emplace_back(line);
    // A line longer than the buffer comes in pieces of size - 1.
    EXPECT_EQ(lines, (std::vector<std::string>{"\tproc\n", "\tconst.", "pri 000", "00001\n", "\tretn"}));

    host.ksc_listclose(std::move(list), false);
    EXPECT_EQ(host.File("x.asm"), "\tproc\n\tconst.pri 00000001\n\tretn");
    host.ksc_listclose(host.ksc_listopen("y.asm"), true);
    EXPECT_FALSE(host.File("y.asm"));
}

TEST(KscHost, MessagesSplitIntoLines) {
    struct Case {
        std::string Text;
        std::vector<std::string> Lines;
    };
    const Case cases[] = {
        {"\nCompilation aborted.", {"", "Compilation aborted."}},
        {"x.p: no such symbol\n", {"x.p: no such symbol"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        ksc::MemoryHost host;
        EXPECT_EQ(host.ksc_hostprint(c.Text), static_cast<int>(c.Text.size()));
        EXPECT_EQ(host.ksc_hostmessage(17, c.Text, "x.p", 10, 12), 0);
        std::vector<std::string> printed;
        std::vector<std::string> messages;
        for (const TCompilerMsg& m : host.Messages()) {
            if (m.Number == -1) {
                printed.push_back(m.Text);
            } else {
                EXPECT_EQ(m, (TCompilerMsg{17, "x.p", 10, 12, m.Text}));
                messages.push_back(m.Text);
            }
        }
        EXPECT_EQ(printed, c.Lines) << c.Text;
        EXPECT_EQ(messages, c.Lines) << c.Text;
    }
}

TEST(KscHost, PrintsAreCutAt1023BytesBetweenCharacters) {
    ksc::MemoryHost host;
    EXPECT_EQ(host.ksc_hostprint(std::string(2000, 'a')), 1023);
    EXPECT_EQ(host.Messages().at(0).Text.size(), 1023u);
    // 511 two-byte letters and one more: the cut leaves no half letter.
    std::string cyrillic;
    for (int i = 0; i < 512; ++i) cyrillic += "ж";
    host.ClearMessages();
    EXPECT_EQ(host.ksc_hostprint(cyrillic), 1022);
}

TEST(KscHost, ImageIsEmptiedWhenTheCompilationFailed) {
    ksc::MemoryHost host;
    const int image = host.ksc_imageopen("x.ksx");
    EXPECT_EQ(image, 1);
    host.ksc_imagewrite(image, "\x01\x02\x03\x04", 4);
    host.ksc_imageseek(image, 1);
    host.ksc_imagewrite(image, "\xAA", 1);
    EXPECT_EQ(host.Image(), (std::vector<std::uint8_t>{1, 0xAA, 3, 4}));
    host.ksc_imageclose(image, false);
    EXPECT_EQ(host.Image().size(), 4u);
    host.ksc_imageclose(image, true);
    EXPECT_TRUE(host.Image().empty());
    host.ksc_imagewrite(host.ksc_imageopen("y.ksx"), "\x05", 1);
    EXPECT_EQ(host.Image(), (std::vector<std::uint8_t>{5}));
}

TEST(DecodeUtf8, Table) {
    struct Case {
        std::string Bytes;
        long Value;
        std::size_t Length;
    };
    const Case cases[] = {
        {"A", 0x41, 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xD0\x96", 0x416, 2},
        {"\xEF\xBB\xBF", 0xFEFF, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF8\x88\x80\x80\x80", 0x200000, 5},
        {"\xFC\x84\x80\x80\x80\x80", 0x4000000, 6},
        {"\xC0\x80", -1, 0},                  // overlong NUL
        {"\xC1\xBF", -1, 0},                  // overlong 7F
        {"\xE0\x9F\xBF", -1, 0},              // overlong 7FF
        {"\xF0\x8F\xBF\xBF", -1, 0},          // overlong FFFF
        {"\xF8\x87\xBF\xBF\xBF", -1, 0},      // overlong in five bytes
        {"\xFC\x83\xBF\xBF\xBF\xBF", -1, 0},  // overlong in six bytes
        {"\xED\xA0\x80", -1, 0},              // D800
        {"\xED\xBF\xBF", -1, 0},              // DFFF
        {"\xEF\xBF\xBE", -1, 0},              // FFFE
        {"\xEF\xBF\xBF", -1, 0},              // FFFF
        {"\xEF\xBF\xBD", 0xFFFD, 3},
        {"\xFE\x80", -1, 0},                  // no such lead byte
        {"\xFF", -1, 0},
        {"\x80", -1, 0},                      // a continuation alone
        {"\xC3", -1, 0},                      // continuation missing at the end
        {"\xE2\x82" "A", -1, 0},              // continuation missing mid-text
    };
    for (const Case& c : cases) {
        const char* next = nullptr;
        EXPECT_EQ(ksc::decode_utf8(c.Bytes.c_str(), &next), c.Value) << testing::PrintToString(c.Bytes);
        if (c.Value >= 0) {
            EXPECT_EQ(next, c.Bytes.c_str() + c.Length);
        }
    }
}

class EncodingCheck : public scripttest::OpenCompilation {};

TEST_F(EncodingCheck, ByteOrderMarkDecidesWhatIsReported) {
    struct Case {
        std::string Bytes;
        bool Valid;
        std::string FirstLine;  // read after the check
        bool Error77;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBFmain()\n{ \"\xD0\x96\" }\n", true, "main()\n", false},
        {"\xEF\xBB\xBFmain()\n{ \"\xD0\" }\n", false, "main()\n", true},
        {"main()\n{ \"\xD0\x96\" }\n", true, "main()\n", false},
        {"main() \xE9\n", false, "main() \xE9\n", false},  // code page 1251 text, taken as it is
    };
    for (const Case& c : cases) {
        Host.ClearMessages();
        ksc::state().Messages = {};
        SourceFile file("x.p", c.Bytes, false);
        EXPECT_EQ(ksc::check_source_encoding(Host, file, "x.p"), c.Valid) << c.Bytes;
        char line[64];
        ASSERT_NE(Host.ksc_srcread(file, line, sizeof line), nullptr);
        EXPECT_EQ(line, c.FirstLine);
        EXPECT_EQ(Numbers() == std::vector<int>{77}, c.Error77) << c.Bytes;
        if (c.Error77) {
            EXPECT_NE(Host.Messages()[0].Text.find("x.p"), std::string::npos);
        }
    }
}

TEST_F(EncodingCheck, NoFreePositionStopsTheCompilation) {
    SourceFile file("x.p", "main()\n", false);
    while (Host.ksc_srcgetpos(file, nullptr) != nullptr) {
    }
    EXPECT_TRUE(Abandons([&] { ksc::check_source_encoding(Host, file, "x.p"); }));
    ASSERT_FALSE(Host.Messages().empty());
    EXPECT_EQ(Host.Messages()[0].Number, 102);
}

TEST(FormatC, Table) {
    struct Case {
        std::string Expected;
        std::string Actual;
    };
    const Case cases[] = {
        {"0x5c", ksc::FormatCArgs("0x%02x", 92)},
        {"x.p(12) : error 017: ", ksc::FormatCArgs("%s(%d) : %s %03d: ", "x.p", 12, "error", 17)},
        {"Header size:             60 bytes", ksc::FormatCArgs("Header size:       %8lu bytes", 60u)},
        {"S:1f 0:main", ksc::FormatCArgs("S:%I64x %x:%s", std::int64_t{31}, 0, "main")},
        {"fffffff0 fffffffffffffff0", ksc::FormatCArgs("%x %I64x", -16, std::int64_t{-16})},
        {"[ab   ] [  abc] 100%", ksc::FormatCArgs("[%-5.2s] [%*s] 100%%", "abc", 5, "abc")},
        {"a= b=", ksc::FormatCArgs("a=%s b=%d")},  // missing arguments print nothing
        {"7 8", ksc::FormatCArgs("%s %d", 7, 8)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.Actual, c.Expected);
}

class FileHostTest : public testsupport::TempFolderTest {};

TEST_F(FileHostTest, SourcesTemporaryFilesAndStoredText) {
    ksc::FileHost host;
    Put("x.p", "main()\r\n{}\r\n");
    ksc::SourceHandle source = host.ksc_srcopen(Name("x.p"));
    ASSERT_TRUE(source);
    char line[64];
    EXPECT_STREQ(host.ksc_srcread(*source, line, sizeof line), "main()\n");
    EXPECT_FALSE(host.ksc_srcopen(Name("missing.p")));
    EXPECT_FALSE(host.ksc_srcopen(dir_.string()));  // a folder is no source

    ksc::SourceHandle temp = host.ksc_srctemp("ksc");
    ASSERT_TRUE(temp);
    const std::string tempName = temp->Name();
    EXPECT_EQ(std::filesystem::path(tempName).filename().string().rfind("ksc", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(tempName));
    host.ksc_srcwrite(*temp, "#line 0\n");
    EXPECT_TRUE(host.ksc_srcclose(std::move(temp)));
    EXPECT_EQ(host.ksc_srcopen(tempName)->Bytes(), "#line 0\n");
    host.ksc_srcremove(tempName);
    EXPECT_FALSE(std::filesystem::exists(tempName));

    ksc::ListHandle list = host.ksc_listopen(Name("x.asm"));
    host.ksc_listwrite(*list, "\thalt 0\n");
    host.ksc_listclose(std::move(list), false);
    EXPECT_EQ(Get("x.asm"), "\thalt 0\n");
    EXPECT_FALSE(host.ksc_srccreate(Name("no/such/folder/x.p")));
}
