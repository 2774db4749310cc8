#include "support/TempFolder.h"
#include "platform/StringList.h"
#include "support/StringListLines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Text.h"

namespace {

using namespace rtl;
namespace fs = std::filesystem;

using testsupport::Lines;

TStringList ListOf(const std::vector<std::string>& entries) {
    TStringList list;
    for (const auto& e : entries) list.Add(e);
    return list;
}

using V = std::vector<std::string>;

TEST(StringListDelimited, QuotesOnlyWhatWouldNotReadBack) {
    struct Case {
        V entries;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"", ""}, ","},
        {{"a", "", "b"}, "a,,b"},
        {{"АВх1", "АВх2"}, "АВх1,АВх2"},
        {{"Вход 1"}, "\"Вход 1\""},
        {{"a,b"}, "\"a,b\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"tab\there", "x"}, "\"tab\there\",x"},
        {{"line\nbreak"}, "\"line\nbreak\""},
    };
    for (const auto& c : cases) {
        const TStringList list = ListOf(c.entries);
        EXPECT_EQ(list.CommaText(), c.text);
        EXPECT_EQ(list.DelimitedText(), c.text);
        TStringList back;
        back.SetCommaText(c.text);
        EXPECT_EQ(Lines(back), c.entries) << c.text;
    }
}

TEST(StringListDelimited, ParsingFollowsTheLibraryRules) {
    struct Case {
        std::string text;
        bool strict;
        V entries;
    } cases[] = {
        {"  a , b ,c  ", false, {"a", "b", "c"}},
        {"a b", false, {"a", "b"}},  // blanks separate unless strict
        {"a b,c", true, {"a b", "c"}},
        {" a ,b", true, {" a ", "b"}},
        {"a,", false, {"a", ""}},
        {",a", false, {"", "a"}},
        {"\"x\"\"y\",z", false, {"x\"y", "z"}},
        {"\"unclosed, to the end", false, {"unclosed, to the end"}},
        {"\"ab\"cd,e", false, {"ab", "cd", "e"}},
        {"", false, {}},
        {"   ", false, {}},
    };
    for (const auto& c : cases) {
        TStringList list;
        list.SetStrictDelimiter(c.strict);
        list.SetDelimitedText(c.text);
        EXPECT_EQ(Lines(list), c.entries) << "[" << c.text << "] strict=" << c.strict;
    }
}

TEST(StringListDelimited, OwnDelimiterAndQuoteButCommaTextKeepsItsOwn) {
    TStringList list = ListOf({"a;b", "it's", "c,d"});
    list.SetDelimiter(';');
    list.SetQuoteChar('\'');
    EXPECT_EQ(list.DelimitedText(), "'a;b';'it''s';c,d");
    EXPECT_EQ(list.CommaText(), "a;b,it's,\"c,d\"");

    list.SetDelimitedText("x;'y;z'");
    EXPECT_EQ(Lines(list), (V{"x", "y;z"}));
    list.SetCommaText("p,\"q r\"");
    EXPECT_EQ(Lines(list), (V{"p", "q r"}));
    EXPECT_EQ(list.Delimiter(), ';');  // untouched by the comma form
    EXPECT_EQ(list.QuoteChar(), '\'');
}

TEST(StringListSorted, DuplicatesPolicy) {
    struct Case {
        TDuplicates policy;
        V entries;  // after adding b, a, B
        bool raises;
    } cases[] = {
        {dupIgnore, {"a", "b"}, false},
        {dupAccept, {"a", "B", "b"}, false},
        {dupError, {"a", "b"}, true},
    };
    for (const auto& c : cases) {
        TStringList list;
        list.SetSorted(true);
        list.SetDuplicates(c.policy);
        list.Add("b");
        list.Add("a");
        if (c.raises) {
            EXPECT_THROW(list.Add("B"), EStringListError);
        } else {
            const int index = list.Add("B");
            EXPECT_EQ(index, 1);
            EXPECT_TRUE(AnsiSameText(list[index], "b"));
        }
        EXPECT_EQ(Lines(list), c.entries) << c.policy;
    }
}

TEST(StringListSorted, CyrillicOrderAndLookUpIgnoreCase) {
    TStringList list;
    list.AddObject("яблоко", 4);
    list.AddObject("Апельсин", 1);
    list.AddObject("банан", 2);
    list.AddObject("Ёж", 3);
    list.SetSorted(true);
    EXPECT_EQ(Lines(list), (V{"Апельсин", "банан", "Ёж", "яблоко"}));
    // Objects travel with their entries.
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Objects(i), i + 1);
    EXPECT_EQ(list.IndexOf("ЯБЛОКО"), 3);
    EXPECT_EQ(list.IndexOf("груша"), -1);
    int at = -1;
    EXPECT_FALSE(list.Find("вишня", at));
    EXPECT_EQ(at, 2);  // where it would go
    EXPECT_EQ(list.Add("вишня"), 2);

    EXPECT_THROW(list.Put(0, "x"), EStringListError);
    EXPECT_THROW(list.Insert(0, "x"), EStringListError);

    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("ЯБЛОКО"), -1);
}

TEST(StringList, IndexErrorsAndObjects) {
    TStringList list;
    int payload = 7;
    list.AddObject("p", &payload);
    list.Add("plain");
    EXPECT_EQ(list.ObjectPointer<int>(0), &payload);
    EXPECT_EQ(list.Objects(1), 0);
    EXPECT_EQ(list.IndexOfObject(reinterpret_cast<std::intptr_t>(&payload)), 0);
    list.Exchange(0, 1);
    EXPECT_EQ(Lines(list), (V{"plain", "p"}));
    EXPECT_EQ(list.ObjectPointer<int>(1), &payload);
    list.Insert(2, "end");  // inserting at Count appends
    EXPECT_EQ(list[2], "end");
    try {
        (void)list.Strings(3);
        FAIL() << "no index error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (3)");
    }
    EXPECT_THROW(list.Delete(-1), EStringListError);
    EXPECT_THROW(list.Insert(4, "x"), EStringListError);
    EXPECT_THROW(list.PutObject(5, 1), EStringListError);
}

TEST(StringListNames, NameValuePairs) {
    TStringList list = ListOf({"Port=COM1", "Baud=9600=fast", "no separator", "=empty name"});
    EXPECT_EQ(list.Names(0), "Port");
    EXPECT_EQ(list.ValueFromIndex(1), "9600=fast");
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.ValueFromIndex(2), "");
    EXPECT_EQ(list.Names(3), "");
    EXPECT_EQ(list.ValueFromIndex(3), "empty name");
    EXPECT_EQ(list.Values("baud"), "9600=fast");
    EXPECT_EQ(list.Values("missing"), "");
    EXPECT_EQ(list.IndexOfName("PORT"), 0);

    list.SetValue("port", "COM2");  // in place, with the caller's spelling
    EXPECT_EQ(list[0], "port=COM2");
    list.SetValue("Parity", "none");
    EXPECT_EQ(list[4], "Parity=none");
    list.SetValue("Baud", "");
    EXPECT_EQ(list.IndexOfName("Baud"), -1);
    EXPECT_EQ(list.Count(), 4);

    TStringList sorted = ListOf({"b=2", "a=1"});
    sorted.SetSorted(true);
    sorted.SetValue("b", "0");  // re-placed, not refused
    sorted.SetValue("0", "first");
    EXPECT_EQ(Lines(sorted), (V{"0=first", "a=1", "b=0"}));
}

TEST(StringListText, LineBreaksBothWays) {
    struct Case {
        std::string text;
        V entries;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\n", {"one"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\n\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        TStringList list;
        list.SetText(c.text);
        EXPECT_EQ(Lines(list), c.entries);
    }
    TStringList list = ListOf({"x", "", "y"});
    EXPECT_EQ(list.Text(), "x\r\n\r\ny\r\n");
    list.SetLineBreak("\n");
    EXPECT_EQ(list.Text(), "x\n\ny\n");
}

class StringListFile : public testsupport::TempFolderTest {};

TEST_F(StringListFile, SavesUtf8WithOrWithoutMark) {
    TStringList list = ListOf({"Канал", "2"});
    list.SaveToFile(Name("plain.txt"));
    EXPECT_EQ(Get("plain.txt"), "Канал\r\n2\r\n");
    list.SetWriteBOM(true);
    list.SaveToFile(Name("bom.txt"));
    EXPECT_EQ(Get("bom.txt"), "\xEF\xBB\xBF" "Канал\r\n2\r\n");
}

TEST_F(StringListFile, LoadsEveryMarkedEncoding) {
    struct Case {
        std::string bytes;
    } cases[] = {
        {"Я\r\nb"},
        {"\xEF\xBB\xBFЯ\nb\n"},
        {std::string("\xFF\xFE\x2F\x04\n\0b\0", 8)},  // UTF-16LE
        {std::string("\xFE\xFF\x04\x2F\0\r\0\n\0b", 10)},  // UTF-16BE
    };
    for (const auto& c : cases) {
        Put("in.txt", c.bytes);
        TStringList list;
        list.LoadFromFile(Name("in.txt"));
        EXPECT_EQ(Lines(list), (V{"Я", "b"}));
    }
    // A UTF-16 file cut in the middle of a unit marks the loss.
    Put("cut.txt", std::string("\xFF\xFE" "a\0b", 5));
    TStringList list;
    list.LoadFromFile(Name("cut.txt"));
    EXPECT_EQ(Lines(list), (V{"a\xEF\xBF\xBD"}));
    EXPECT_THROW(list.LoadFromFile(Name("missing.txt")), EFOpenError);
}

}  // namespace
