/*
 * Checks a list of text screens that is packed into one record of 250 bytes, and the editing of
 * that list. Record assembles the bytes without the class, so reading and writing are each
 * measured against an independent layout. ReadRecords empties the list first and then adds screens
 * one at a time, so a corrupt screen ends the reading with the earlier ones still there. CheckSize
 * reports problems with the number of the row, while WriteRecords has its own refusal when the
 * list does not fit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "platform/Exception.h"
#include "support/RecordChecks.h"

using testsupport::ThrownText;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint32_t V1_4 = RegVersion(1, 4, 0);
constexpr std::uint32_t V1_5_9 = RegVersion(1, 5, 9);
constexpr std::uint32_t V1_6 = RegVersion(1, 6, 0);
constexpr std::uint32_t V2_1_100 = RegVersion(2, 1, 100);
constexpr std::uint32_t V2_1_160_255 = RegVersion(2, 1, 160, 255);
constexpr std::uint32_t V2_1_161 = RegVersion(2, 1, 161);
constexpr std::uint32_t V2_2_3_255 = RegVersion(2, 2, 3, 255);

struct Screen {
    std::uint8_t address, time, align;
    std::string text;
};

// Format, 0, count, 0, then each screen as address, time, alignment,
// length, the text and a zero; zero-filled to 250 bytes.
Bytes Record(std::uint8_t format, const std::vector<Screen>& screens) {
    Bytes r(250, 0);
    r[0] = format;
    r[2] = std::uint8_t(screens.size());
    std::size_t at = 4;
    for (const Screen& s : screens) {
        r[at] = s.address;
        r[at + 1] = s.time;
        r[at + 2] = s.align;
        r[at + 3] = std::uint8_t(s.text.size());
        for (std::size_t k = 0; k < s.text.size(); ++k) r[at + 4 + k] = std::uint8_t(s.text[k]);
        // Four leading bytes and the closing zero make 5, so a screen with a text of 17 takes 22
        // bytes. The screens together must not exceed the 246 bytes after the header, which is not
        // checked here.
        at += s.text.size() + 5;
    }
    return r;
}

TRegCPConfigItem Item(const std::string& text, std::int32_t address = 1) {
    TRegCPConfigItem item;
    item.Address = address;
    item.Text = text;
    return item;
}

std::string Message(int id) { return rtl::LoadStr(id); }

}  // namespace

TEST(TextPanelTest, RecordReadsAndWritesBackByteIdentical) {
    const std::vector<Screen> screens = {{3, 10, 1, "T=%5.1a1"}, {7, 2, 2, "\\1Hi\\n%d2"}, {1, 255, 0, "x"}};
    const Bytes record = Record(1, screens);
    for (const std::uint32_t version : {V1_6, V2_1_100, V2_1_160_255, V2_2_3_255}) {
        SCOPED_TRACE(VersionToText(version));
        TRegCPConfig cp;
        // A screen left from earlier shows that reading replaces the list and does not add to it.
        cp.Items.push_back(Item("old"));
        cp.ReadRecords(version, record.data(), record.size());
        EXPECT_EQ(cp.Format, 1);
        ASSERT_EQ(cp.Items.size(), screens.size());
        for (std::size_t k = 0; k < screens.size(); ++k) {
            EXPECT_EQ(cp.Items[k].Address, screens[k].address);
            EXPECT_EQ(cp.Items[k].Time, screens[k].time);
            EXPECT_EQ(cp.Items[k].Align, screens[k].align);
            EXPECT_EQ(cp.Items[k].Text, screens[k].text);
        }
        // Loading is not an edit, so the flag must still be clear.
        EXPECT_FALSE(cp.Modified);
        Bytes out;
        EXPECT_EQ(cp.WriteRecords(version, out), 250u);
        EXPECT_EQ(out, record);
    }
}

TEST(TextPanelTest, VersionsAndShortRecords) {
    const Bytes record = Record(1, {{1, 1, 0, "A"}});
    TRegCPConfig cp;
    cp.Items.push_back(Item("old"));
    // Panels arrived with 1.6: older records are not read, only cleared.
    cp.ReadRecords(V1_5_9, record.data(), record.size());
    EXPECT_TRUE(cp.Items.empty());

    Bytes out;
    // 1.5.9 can be written but has no such record, hence 0 bytes; 1.4 below is refused outright.
    EXPECT_EQ(cp.WriteRecords(V1_5_9, out), 0u);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(ThrownText<EMervaneUnsupportedOldVer>([&] { cp.WriteRecords(V1_4, out); }),
              EMervaneUnsupportedOldVer(V1_4).Message());
    const std::string newer = EMervaneUnsupportedNewVer(V2_1_161, MaxVersion2x).Message();
    EXPECT_EQ(ThrownText<EMervaneUnsupportedNewVer>([&] { cp.WriteRecords(V2_1_161, out); }), newer);
    EXPECT_EQ(ThrownText<EMervaneUnsupportedNewVer>([&] { cp.ReadRecords(V2_1_161, record.data(), record.size()); }),
              newer);
    // Three bytes cannot even hold the four-byte header.
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { cp.ReadRecords(V2_1_100, record.data(), 3); }),
              EMervaneInvalid(12255u).Message());
    EXPECT_TRUE(out.empty());
}

TEST(TextPanelTest, UnknownFormatLoadsAsFormatOneWithoutScreens) {
    const Bytes record = Record(2, {{1, 1, 0, "A"}});
    TRegCPConfig cp;
    // Neither the 2 in the record nor the expected 1, so the result must have been set by the
    // reader.
    cp.Format = 5;
    cp.ReadRecords(V2_1_100, record.data(), record.size());
    EXPECT_EQ(cp.Format, 1);
    EXPECT_TRUE(cp.Items.empty());
}

TEST(TextPanelTest, CorruptScreensAreRefusedKeepingThoseBefore) {
    const std::string invalid = Message(1711);
    ASSERT_EQ(invalid, "Invalid configuration");
    Bytes badAlign = Record(1, {{1, 1, 0, "ok"}, {1, 1, 3, "B"}});
    Bytes notClosed = Record(1, {{1, 1, 0, "ok"}, {1, 1, 0, "B"}});
    // The offset is the header (4), the first screen (2 + 5 = 7), the four leading bytes of the
    // second and its one character. That is 16, the place of the closing zero.
    notClosed[4 + 7 + 4 + 1] = 'x';
    // Eleven screens of 17 characters fill 242 bytes; a twelfth says it has
    // 3 characters, which the area cannot hold.
    std::vector<Screen> eleven(11, Screen{1, 1, 0, std::string(17, 'a')});
    Bytes overflow = Record(1, eleven);
    overflow[2] = 12;
    // The twelfth screen starts at 246, so its four leading bytes just fit and its length is byte
    // 249, the last one. No room is left for a text.
    overflow[4 + 242 + 3] = 3;
    // A record cut short: the second screen reaches past its end.
    Bytes cut = Record(1, {{1, 1, 0, "ok"}, {1, 1, 0, "long text"}});
    // The second screen starts at 11 and its text at 15, so its length of 9 is still readable but
    // only one character remains.
    cut.resize(16);
    const struct {
        const char* name;
        const Bytes* record;
        std::size_t kept;
    } cases[] = {{"alignment 3", &badAlign, 1}, {"no zero after the text", &notClosed, 1},
                 {"past the screen area", &overflow, 11}, {"past the record", &cut, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRegCPConfig cp;
        EXPECT_EQ(ThrownText<rtl::Exception>([&] { cp.ReadRecords(V2_1_100, c.record->data(), c.record->size()); }),
                  invalid);
        // The screens before the corrupt one stay in the list, so a caller that catches the
        // exception finds it partly filled.
        EXPECT_EQ(cp.Items.size(), c.kept);
        EXPECT_EQ(cp.Items.at(0).Text, c.kept == 11 ? std::string(17, 'a') : "ok");
    }
}

TEST(TextPanelTest, SizeCheckAndWriterLimit) {
    TRegCPConfig cp;
    for (int k = 0; k < 11; ++k) cp.Items.push_back(Item(std::string(17, 'a' + k)));
    EXPECT_TRUE(cp.CheckSize());
    Bytes out;
    EXPECT_EQ(cp.WriteRecords(V2_1_100, out), 250u);

    // One more character costs 6 bytes: 242 + 6 = 248, over the 246 available.
    cp.Items.push_back(Item("z"));
    EXPECT_EQ(ThrownText<rtl::Exception>([&] { cp.CheckSize(); }), "Превышен допустимый размер конфигурации табло");
    out.clear();
    EXPECT_EQ(ThrownText<rtl::Exception>([&] { cp.WriteRecords(V2_1_100, out); }), Message(1711));
    // The size is settled before anything is stored, so a refused list leaves no partial record.
    EXPECT_TRUE(out.empty());

    TRegCPConfig bad;
    bad.Items = {Item("fine"), Item("")};
    EXPECT_EQ(ThrownText<rtl::Exception>([&] { bad.CheckSize(); }), "Строка 2: Не задан текст");
    // Rows and positions in the messages count from 1: item 1 is row 2, and the byte after "caf"
    // is position 4.
    bad.Items[1].Text = "caf\xE9";
    EXPECT_EQ(ThrownText<rtl::Exception>([&] { bad.CheckSize(); }), "Строка 2: Недопустимый символ в позиции 4");
}

TEST(TextPanelTest, TextCheck) {
    // The limits are tried from both sides: 64 characters pass and 65 do not, while space and "~"
    // pass and their neighbours 0x1F and 0x7F do not. Bytes from 0x80 up are refused too, so
    // Cyrillic text fails at its first byte.
    const struct {
        std::string text;
        std::string message;  // empty: accepted
    } cases[] = {
        {std::string(64, '~'), ""},
        {" %-3.1a2\\0", ""},
        {std::string(65, 'a'), "Текст слишком длинный (макс. 64 символа)"},
        {"", "Не задан текст"},
        {"ab\x7F", "Недопустимый символ в позиции 3"},
        {"a\x80z", "Недопустимый символ в позиции 2"},
        {"\x1F", "Недопустимый символ в позиции 1"},
        {"Привет", "Недопустимый символ в позиции 1"},
    };
    for (const auto& c : cases) {
        const std::string got = ThrownText<rtl::Exception>([&] { TRegCPConfigItem::CheckText(c.text); });
        // ThrownText returns "no exception" when the call succeeds, so an empty message in the
        // table is turned into that text.
        EXPECT_EQ(got, c.message.empty() ? "no exception" : c.message) << c.text;
    }
}

TEST(TextPanelTest, ListOperations) {
    TRegCPConfig cp;
    cp.Insert(Item("b"), 5);  // past the end: appended
    EXPECT_TRUE(cp.Modified);
    cp.Insert(Item("a"), 0);
    // Position 2 equals the size of the list at this point, which also means appending.
    cp.Insert(Item("c"), 2);
    ASSERT_EQ(cp.Items.size(), 3u);
    EXPECT_EQ(cp.Items[0].Text, "a");
    EXPECT_EQ(cp.Items[1].Text, "b");
    EXPECT_EQ(cp.Items[2].Text, "c");

    // Cleared so that the next checks see the effect of Exchange alone and not that of the
    // inserts.
    cp.Modified = false;
    const TRegCPConfig before = cp;
    // Exchanging a screen with itself changes nothing and must not mark the configuration as
    // modified.
    cp.Exchange(1, 1);
    EXPECT_TRUE(cp == before);
    EXPECT_FALSE(cp.Modified);
    cp.Exchange(0, 2);
    EXPECT_EQ(cp.Items[0].Text, "c");
    EXPECT_EQ(cp.Items[2].Text, "a");

    cp.Delete(1);
    EXPECT_TRUE(cp.Modified);
    ASSERT_EQ(cp.Items.size(), 2u);
    EXPECT_EQ(cp.Items[1].Text, "a");
    // Two screens remain, so 2 is the first index out of range. Both calls must throw before
    // touching the list.
    EXPECT_THROW(cp.Delete(2), rtl::ERangeError);
    EXPECT_THROW(cp.Exchange(0, 2), rtl::ERangeError);
    EXPECT_EQ(cp.Items.size(), 2u);

    // Assignment carries the flag, comparison ignores it.
    TRegCPConfig copy;
    copy = cp;
    EXPECT_TRUE(copy.Modified);
    // cp still has the flag set from Delete, so the two objects differ in the flag alone when they
    // are compared next.
    copy.Modified = false;
    EXPECT_TRUE(copy == cp);
    copy.Items[0].Time = 9;
    EXPECT_FALSE(copy == cp);
}
