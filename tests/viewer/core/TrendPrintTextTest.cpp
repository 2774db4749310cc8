/*
 * Checks the text side of trend printing: title and tag formats, fonts written as text, and
 * settings stored in an ini document. FormatTitle and FormatTagText expand percent placeholders
 * from a context or a tag, but treat line breaks differently: a title keeps its empty lines, tag
 * text drops them. Font text and ini sections may be incomplete, and whatever they leave out keeps
 * its former value.
 */
#include <gtest/gtest.h>

#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "viewer/core/Trendprintsettings.h"

using namespace TrendView;
using RegArchive::ArchiveTime;

namespace {

TTitleContext Context() {
    TTitleContext c;
    c.ViewName = "Котельная";
    c.RangeStart = rtl::EncodeDate(2024, 3, 5) + rtl::EncodeTime(8, 0, 0, 0);
    c.RangeEnd = rtl::EncodeDate(2024, 3, 6) + rtl::EncodeTime(9, 30, 15, 0);
    c.PrintTime = rtl::EncodeDate(2024, 4, 1) + rtl::EncodeTime(17, 45, 5, 0);
    // The index counts from zero while the printed number counts from one, so "%p" gives 3.
    c.PageIndex = 2;
    return c;
}

TEST(TrendPrintTitle, ExpandsEachPlaceholder) {
    // Date and time texts depend on global format settings. They are replaced for this scope so
    // that the machine's locale cannot change the results.
    rtl::ScopedFormatSettings russian{rtl::TFormatSettings()};
    const struct {
        const char* format;
        const char* expected;
    } cases[] = {
        {"%v\n%t %d - %T %D", "Котельная\n8:00:00 05.03.2024 - 9:30:15 06.03.2024"},
        {"%s %S", "17:45:05 01.04.2024"},
        {"стр. %p", "стр. 3"},
        {"100%%", "100%"},
        {"%x%Я", "x\xD0\xAF"},  // a byte that is no placeholder is copied
        {"итог %", "итог "},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatTitle(c.format, Context()), c.expected) << c.format;
}

TEST(TrendPrintTitle, CountsLines) {
    EXPECT_EQ(TitleLineCount(""), 0);
    EXPECT_EQ(TitleLineCount("%v"), 1);
    // The empty line in the middle counts, since it takes up height in the title.
    EXPECT_EQ(TitleLineCount("a\n\nb"), 3);
}

RegArchive::TRegLabelItem Tag() {
    RegArchive::TRegLabelItem t;
    // Printed as 7, because "%i" adds one to the stored number.
    t.TagId = 6;
    t.Type = 2;
    t.Time = ArchiveTime(MbTimeStampFromDateTime(rtl::EncodeDate(2024, 1, 10) + rtl::EncodeTime(14, 5, 0, 0)));
    t.UserName = "Оператор";
    // The semicolon separates items numbered from 1, and "=" splits an item into field and value:
    // "%2f" gives b and "%2v" gives 2.
    t.Description = "a=1;b=2";
    t.DevSerial = 1234;
    t.DevName = "Котёл 1";
    t.ChannelKind = "АВх";
    t.ChannelName = "Давление";
    return t;
}

TEST(TrendPrintTags, ExpandsItemsAndFields) {
    rtl::ScopedFormatSettings russian{rtl::TFormatSettings()};
    const struct {
        const char* format;
        std::vector<std::string> lines;
    } cases[] = {
        {"%2v", {"2"}},
        {"%2f", {"b"}},
        {"%3v", {}},
        {"%v", {}},
        {"%f", {}},
        {"%1f=%1v", {"a=1"}},
        {"%i %p", {"7 Предупреждение"}},
        {"%s|%r|%c|%n|%u", {"1234|Котёл 1|АВх|Давление|Оператор"}},
        {"%d %t", {"10.01.2024 14:05:00"}},
        {"%i\r\n%3v\n%e", {"7", "a=1;b=2"}},  // the empty middle line is dropped
        {"%%%q", {"%q"}},
        {"конец %", {"конец "}},
        {"конец %2", {"конец "}},
    };
    // An item number that is missing or too high expands to nothing, and a line left empty is
    // removed, so "%3v" alone gives no lines at all, not one empty line.
    for (const auto& c : cases) EXPECT_EQ(FormatTagText(c.format, Tag()), c.lines) << c.format;
}

TEST(TrendPrintTags, QuotedItemKeepsItsSemicolonAndMissingNumbersGiveNothing) {
    auto t = Tag();
    t.Description = "\"x=1;2\";y";
    t.TagId = -1;
    t.DevSerial = -1;
    t.Type = 0;
    // The quotes hide the first semicolon, so item 1 is x=1;2 and its value 1;2. Item 2 has no
    // "=", so the whole of it is the value and its field is empty. The negative numbers and type 0
    // print nothing, which leaves just the final dot.
    EXPECT_EQ(FormatTagText("%1v|%2v|%2f|%i%s%p.", t), (std::vector<std::string>{"1;2|y||."}));
}

TEST(TrendPrintFonts, TextRoundTripsAndPartialTextChangesOnlyWhatItNames) {
    TPrintFont f{"Times New Roman", -14, 0x00FF00, 204, fsBold | fsItalic};
    const std::string text = FontToText(f);
    // The style list contains a comma and is therefore quoted. Without the quotes, reading it back
    // would take fsItalic for a separate field. The colour is decimal: 0x00FF00 is 65280.
    EXPECT_EQ(text, "\"Times New Roman\",-14,65280,204,\"fsBold,fsItalic\"");
    TPrintFont back;
    ApplyFontText(text, back);
    EXPECT_EQ(back, f);

    TPrintFont onlyName = f;
    ApplyFontText("Courier", onlyName);
    TPrintFont expected = f;
    expected.Name = "Courier";
    EXPECT_EQ(onlyName, expected);

    TPrintFont untouched = f;
    ApplyFontText("", untouched);
    EXPECT_EQ(untouched, f);

    TPrintFont plain = f;
    // The trailing comma makes a difference: an empty style field clears the style, while a field
    // left out, as in "Courier" above, keeps it.
    ApplyFontText("Arial,10,0,1,", plain);
    EXPECT_EQ(plain.Style, 0u);
    EXPECT_THROW(ApplyFontText("Arial,большой", plain), rtl::EConvertError);
}

TEST(TrendPrintSettings, SaveThenLoadGivesBackEveryField) {
    // A new setting needs a value here that differs from its default, or a key forgotten in Save
    // or Load would go unnoticed.
    TTrendPrintSettings s;
    s.TitleFmt = "%v\n%p";
    s.ShowTags = false;
    s.TagsAreaSize = 41;
    s.ScaleMode = 1;
    s.ScaleValue = 7;
    s.ScaleUnits = 0;
    s.PreviewDetail = 3;
    s.PreviewTrendWidth = 25;
    s.LegendPosition = 2;
    s.PreviewGrayScale = true;
    s.MarginsLeft = 1000;
    s.MarginsTop = 1100;
    s.MarginsRight = 1200;
    s.MarginsBottom = 1300;
    s.TagColorInfo = 0x123456;
    s.TagColorWarning = 0x654321;
    s.TagColorError = 0x0000AA;
    s.TitleFont = {"Verdana", 16, 0xFF, 204, fsBold};
    s.ChannelNameFont = {"Tahoma", -9, 1, 0, fsItalic};
    // The comma and the space in the name test quoting inside a stored font.
    s.SignalAxisLabelFont = {"A, B", -10, 2, 1, fsUnderline};
    s.TimeAxisLabelFont = {"Mono", -11, 3, 2, fsStrikeOut};
    s.LegendFont = {"Sans", -12, 4, 3, fsBold | fsUnderline};
    s.TagsFont = {"Serif", -13, 5, 4, 0};
    rtl::TIniDocument ini;
    s.Save(ini, "PrintPreview");
    TTrendPrintSettings loaded;
    loaded.Load(ini, "PrintPreview");
    EXPECT_EQ(loaded, s);
    // Colours are stored in decimal: 0x654321 is 6636321.
    EXPECT_EQ(ini.ReadString("PrintPreview", "TagColorWarning", ""), "6636321");
}

TEST(TrendPrintSettings, MissingKeysKeepDefaults) {
    rtl::TIniDocument ini;
    ini.WriteString("PrintPreview", "ScaleValue", "4");
    TTrendPrintSettings loaded;
    loaded.Load(ini, "PrintPreview");
    TTrendPrintSettings expected;
    expected.ScaleValue = 4;
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(expected.TagColorWarning, 0xffff);
    EXPECT_EQ(expected.TitleFont.Size, -12);
}

}  // namespace
