#include <gtest/gtest.h>

#include "platform/Format.h"
#include "platform/StringList.h"
#include "tests/compare/CompareSections.h"

using namespace comparetest;
using testsupport::ConfigBuilder;

namespace {

// Pages of 16 slots, a layout of this firmware.
ConfigBuilder Display(unsigned pages, unsigned slots = 16) {
    ConfigBuilder builder(RegVersion(2, 1, 140));
    builder.AI(2).DI(2).Pages(pages, slots);
    return builder;
}

std::unique_ptr<TRegConfig> Loaded(const ConfigBuilder& builder, bool channels = true) {
    auto config = LoadedConfig(builder, channels);
    config->ExtrasLoaded = 1;
    // The colour values a load derives, one per colour name.
    config->Info.TrendColors.clear();
    for (int i = 0; i < config->Info.TrendColorNames.Count(); ++i)
        config->Info.TrendColors.push_back(0x102030u * static_cast<std::uint32_t>(i + 1));
    return config;
}

std::string PageAnchor(unsigned k) { return rtl::Format("id_display_page_%u", k); }

std::vector<HtmlRow> SlotRows(const std::vector<HtmlRow>& rows, unsigned page, unsigned slot) {
    return GroupRows(AnchoredRows(rows, PageAnchor(page)), rtl::Format("Тренд %u", slot + 1));
}

int Groups(const std::vector<HtmlRow>& rows, const std::string& prefix) {
    int n = 0;
    for (const HtmlRow& row : rows) n += row.Group && row.Caption.starts_with(prefix);
    return n;
}

}  // namespace

TEST(CompareDisplayTest, PagesOfOneSideOnly) {
    auto a = Loaded(Display(8)), b = Loaded(Display(10));
    const std::string html = ComparePage(*a, *b);
    const auto rows = ReadHtmlRows(html);
    const auto section = GroupRows(rows, "<a name=\"id_display_page\">Экран</a>");
    EXPECT_EQ(Groups(section, "<a name=\"id_display_page_"), 10);
    for (unsigned k = 8; k < 10; ++k) {
        const auto page = AnchoredRows(rows, PageAnchor(k));
        for (const char* caption : {"Вид", "Тренд", "Направление", "Фон"}) {
            const HtmlRow row = RowOf(page, caption);
            EXPECT_TRUE(!row.HasLeft() && row.HasRight()) << k << caption;
        }
    }
    const SideCounts first = CountSides(AnchoredRows(rows, PageAnchor(0)));
    EXPECT_EQ(first.Equal, first.Rows);
    EXPECT_EQ(RowOf(AnchoredRows(rows, PageAnchor(9)), "Направление").Right, "горизонтально");
    EXPECT_TRUE(DanglingLinks(html).empty());
}

TEST(CompareDisplayTest, CodeBeyondTheDeviceListLeavesThePage) {
    auto a = Loaded(Display(1)), b = Loaded(Display(1));
    b->DisplayPages[0].View = static_cast<std::uint8_t>(b->Info.DisplayPageKindNames.Count());
    std::string html;
    EXPECT_THROW(CompareConfigsToHtml(*a, *b, "1", html, "2"), rtl::EListError);
    // A direction no text is known for shows its number instead.
    b->DisplayPages[0].View = 0;
    b->DisplayPages[0].Direction = 2;
    EXPECT_EQ(RowOf(AnchoredRows(ReadHtmlRows(ComparePage(*a, *b)), PageAnchor(0)), "Направление").Right, "{2}");
}

TEST(CompareDisplayTest, UnreadSideStillGetsEveryGroup) {
    auto a = Loaded(Display(3), false), b = Loaded(Display(3));
    const auto section = GroupRows(ReadHtmlRows(ComparePage(*a, *b)), "Экран");
    EXPECT_EQ(Groups(section, "<a name=\"id_display_page_"), 3);
    EXPECT_EQ(Groups(section, "Тренд "), 3 * 16);
    const SideCounts c = CountSides(section);
    EXPECT_GT(c.Rows, 3 * 16);
    EXPECT_EQ(c.RightOnly, c.Rows);
}

TEST(CompareDisplayTest, SlotRowsFollowTheChannelKinds) {
    auto a = Loaded(Display(1)), b = Loaded(Display(1));
    for (TRegConfig* c : {a.get(), b.get()}) {
        auto& slots = c->DisplayPages[0].Channels;
        ASSERT_GE(slots.size(), 4u);
        slots[0].Channel = {ckAI, 1};
        slots[1].Channel = {ckDI, 0};
        slots[2].Channel = {ckNone, 0};
        slots[3].Channel = {ckAI, 0};
    }
    a->DisplayPages[0].Channels[2].Channel = {ckAI, 0};
    // The same index, another colour of the same name.
    b->Info.TrendColors.at(0) ^= 0x00FFFFFF;
    a->AI[1].Function = 1;  // a scaled input shows its own units
    a->AI[1].Units = "°C";
    const std::string html = ComparePage(*a, *b);
    const auto rows = ReadHtmlRows(html);

    const auto analog = SlotRows(rows, 0, 0);
    EXPECT_EQ(Captions(analog), (std::vector<std::string>{"Канал", "Масштаб", "Цвет", "Толщина"}));
    EXPECT_NE(RowOf(analog, "Канал").Left.find("<a href=\"#id_ai_1\">"), std::string::npos);
    EXPECT_EQ(RowOf(analog, "Канал").Mark, "=");
    EXPECT_EQ(RowOf(analog, "Масштаб").Left, "0,0 ... 100,0 °C");
    // The colours themselves count, and then show their values.
    const HtmlRow colour = RowOf(analog, "Цвет");
    EXPECT_EQ(colour.Mark, "&#8800;");
    EXPECT_EQ(colour.Left.rfind(a->Info.TrendColorNames.Strings(0) + " (#", 0), 0u) << colour.Left;
    EXPECT_NE(colour.Left, colour.Right);

    EXPECT_EQ(Captions(SlotRows(rows, 0, 1)), (std::vector<std::string>{"Канал", "Масштаб", "Цвет"}));

    const auto empty = SlotRows(rows, 0, 2);
    EXPECT_EQ(Captions(empty), (std::vector<std::string>{"Канал", "Масштаб", "Цвет", "Толщина"}));
    EXPECT_TRUE(RowOf(empty, "Канал").HasRight());
    EXPECT_EQ(RowOf(empty, "Канал").Mark, "&#8800;");
    for (const char* caption : {"Масштаб", "Цвет", "Толщина"})
        EXPECT_TRUE(RowOf(empty, caption).HasLeft() && !RowOf(empty, caption).HasRight()) << caption;
    EXPECT_TRUE(DanglingLinks(html).empty());

    // Both slots empty: the channel alone.
    a->DisplayPages[0].Channels[2].Channel = {ckNone, 0};
    EXPECT_EQ(Captions(SlotRows(ReadHtmlRows(ComparePage(*a, *b)), 0, 2)), (std::vector<std::string>{"Канал"}));
}

TEST(CompareDisplayTest, SchemesCompareEvenWhenEmpty) {
    ConfigBuilder schemes = Display(2);
    schemes.Schemes();
    auto a = Loaded(schemes), b = Loaded(schemes);
    ASSERT_GE(a->MS.Pages.size(), 2u);
    b->MS.Pages[1].Picture.assign(16, 0x55);
    const auto rows = ReadHtmlRows(ComparePage(*a, *b));
    const HtmlRow empty = RowOf(AnchoredRows(rows, PageAnchor(0)), "Мнемосхема");
    EXPECT_FALSE(empty.HasLeft() || empty.HasRight());
    EXPECT_EQ(empty.Mark, "=");
    const HtmlRow drawn = RowOf(AnchoredRows(rows, PageAnchor(1)), "Мнемосхема");
    EXPECT_FALSE(drawn.HasLeft());
    EXPECT_EQ(drawn.Right.rfind("есть (элементов: 0, CRC ", 0), 0u) << drawn.Right;
    EXPECT_EQ(drawn.Mark, "&#8800;");
    // Two drawn schemes read alike only when they are alike.
    a->MS.Pages[1].Picture = b->MS.Pages[1].Picture;
    EXPECT_EQ(RowOf(AnchoredRows(ReadHtmlRows(ComparePage(*a, *b)), PageAnchor(1)), "Мнемосхема").Mark, "=");
    a->MS.Pages[1].Picture[7] ^= 1;
    const HtmlRow changed = RowOf(AnchoredRows(ReadHtmlRows(ComparePage(*a, *b)), PageAnchor(1)), "Мнемосхема");
    EXPECT_NE(changed.Left, changed.Right);
    EXPECT_EQ(changed.Mark, "&#8800;");
    // A device without schemes has no such row.
    EXPECT_EQ(FindRow(AnchoredRows(ReadHtmlRows(ComparePage(*Loaded(Display(1)), *Loaded(Display(1)))), PageAnchor(0)),
                      "Мнемосхема"),
              nullptr);
}

TEST(CompareDisplayTest, TabloPage) {
    ConfigBuilder tablo = Display(2);
    tablo.Tablo();
    auto a = Loaded(tablo), b = Loaded(Display(2));
    a->Tablo.Cells.resize(TRegDisplayPageTabloConfig::CellCount);
    a->Tablo.Cells[1 * 4 + 2].Kind = ckAI;  // column 3, row 2
    a->Tablo.Cells[1 * 4 + 2].Index = 1;
    a->Tablo.Label = "Щит <1>";
    const std::string html = ComparePage(*a, *b);
    const auto rows = ReadHtmlRows(html);
    const auto page = AnchoredRows(rows, "id_display_tablo_0");
    ASSERT_EQ(page.size(), 34u);
    EXPECT_NE(html.find("<a name=\"id_display_tablo_0\">Страница \"Табло\"</a>"), std::string::npos);
    EXPECT_EQ(page[0].Caption, "Описание");
    EXPECT_EQ(page[0].Left, "Щит &lt;1&gt;");
    EXPECT_EQ(page[1].Caption, "Фон");
    EXPECT_EQ(page[2].Caption, "Канал [1, 1]");
    EXPECT_EQ(page[3].Caption, "Канал [2, 1]");
    EXPECT_EQ(page[33].Caption, "Канал [4, 8]");
    EXPECT_EQ(RowOf(page, "Канал [3, 2]").Left.find("<a href=\"#id_ai_1\">"), 0u);
    EXPECT_EQ(CountSides(page).LeftOnly, 34);
    EXPECT_TRUE(DanglingLinks(html).empty());

    // Without pages the section holds the tablo page alone.
    ConfigBuilder bare(RegVersion(2, 1, 140));
    bare.AI(0).Pages(0, 0).Tablo();
    const auto only = GroupRows(ReadHtmlRows(ComparePage(*Loaded(bare), *Loaded(bare))), "Экран");
    ASSERT_FALSE(only.empty());
    EXPECT_EQ(only[0].Caption, "<a name=\"id_display_tablo_0\">Страница \"Табло\"</a>");
    EXPECT_EQ(Groups(only, "<a name"), 1);
    EXPECT_EQ(CountSides(only).Equal, 34);
}

TEST(CompareProgramTest, EmptyAgainstLoadedProgram) {
    ConfigBuilder builder(RegVersion(2, 1, 140));
    builder.AI(0).Pages(0, 0).Device().Options(1u << 15);
    auto a = Loaded(builder), b = Loaded(builder);
    std::vector<std::uint8_t> image(64, 0);
    image[0] = 0x34;  // code size 0x1234
    image[1] = 0x12;
    image[20] = 0x10;  // heap start
    image[24] = 0x90;  // stack top
    image[40] = 0xAB;
    b->KSX.Program = image;
    std::uint32_t code = 0, memory = 0, checksum = 0;
    ASSERT_TRUE(b->KSX.GetInfo(code, memory, checksum));
    const auto rows = GroupRows(ReadHtmlRows(ComparePage(*a, *b)), "<a name=\"id_prog\">Программа</a>");
    ASSERT_EQ(Captions(rows), (std::vector<std::string>{"Code", "RAM", "CRC"}));
    EXPECT_EQ(rows[0].Left, "0");
    EXPECT_EQ(rows[0].Right, "4660");
    EXPECT_EQ(rows[1].Right, "128");
    EXPECT_EQ(rows[2].Left, "00000000");
    EXPECT_EQ(rows[2].Right, rtl::Format("%.8X", checksum));
    EXPECT_EQ(rows[2].Right.size(), 8u);
    EXPECT_EQ(rows[2].Right.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    for (const HtmlRow& row : rows) EXPECT_EQ(row.Mark, "&#8800;") << row.Caption;
    // A device without a program slot has no section.
    EXPECT_EQ(ComparePage(*LoadedConfig(ConfigBuilder(RegVersion(2, 1, 140))), *LoadedConfig(ConfigBuilder(RegVersion(2, 1, 140))))
                  .find("id_prog"),
              std::string::npos);
}
