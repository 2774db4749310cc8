/*
 * Checks the comparison page's sections for indicators, text panels and tag fields, and the text
 * that describes a totaliser's source. The section tests start from two bare devices made by
 * Device(), fill in one kind of data by hand, render the pair and narrow the rows from section to
 * device, screen and element before reading marks. The last test needs no page: it calls
 * TTLSourceText() on configurations whose fields it changes between calls.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "compare/Comparedevices.h"
#include "platform/Format.h"
#include "tests/compare/CompareSections.h"

using namespace comparetest;
using testsupport::ConfigBuilder;

namespace {

constexpr std::uint32_t PanelOption = 1u << 10;
constexpr std::uint32_t TagFieldOption = 1u << 13;
// The two indicator generations have an option, a device list and a page section each: KVD2v1
// under id_kvd2, KVD2v2 under id_kvd2v2.
constexpr std::uint32_t IndicatorOption = 1u << 24;
constexpr std::uint32_t SecondIndicatorOption = 1u << 27;

using TTextElement = TRegKVD2v1Config::TRegKVD2ConfigElementText;
using TAnalogElement = TRegKVD2v1Config::TRegKVD2ConfigElementAnalog;
using TScreen1 = TRegKVD2v1Config::TRegKVD2v1DisplayItem;
using TScreen2 = TRegKVD2v2Config::TRegKVD2v2DisplayItem;

// A device with nothing but the parts these sections read.
std::unique_ptr<TRegConfig> Device(std::uint32_t options, unsigned tags = 0) {
    ConfigBuilder builder(RegVersion(2, 1, 140));
    builder.AI(0).Pages(0, 0).TagFields(tags).Device().Options(options);
    auto config = LoadedConfig(builder);
    // LoadedConfig() sets the channel flag only, so the parts under test are marked here. A test
    // may clear a flag again to take its side out, as is done with KVD2Loaded.
    config->CPLoaded = config->KVD2Loaded = config->TagFieldsLoaded = 1;
    // Kept at 0 so that the tag fields are compared with no schedule part to lean on.
    config->ScheduleLoaded = 0;
    return config;
}

TScreen1 TextScreen(std::uint32_t time, const std::string& text) {
    TScreen1 screen;
    screen.DisplayTime = time;
    auto element = std::make_unique<TTextElement>();
    element->Text = text;
    screen.Elements.push_back(std::move(element));
    return screen;
}

// Replaces the whole screen list of the address. The second number of the key stays 0 and picks
// the serial port name: with the names replaced by a single one, that name is shown as the
// interface.
void AddIndicator(TRegConfig& config, std::uint32_t address, std::vector<TScreen1> screens) {
    config.KVD2v1.Devices[TRegKVD2DeviceAddress{address, 0}].Displays = std::move(screens);
}

// Cuts the result cell of the configurations row out of the raw page. The search starts with a
// capital letter, so the row "Параметры конфигурации" cannot match, and a page without the row
// gives an empty string, which equals no expected verdict.
std::string Verdict(const std::string& html) {
    const std::string head = "Конфигурации</TD><TD class=restxt1 COLSPAN=3>";
    const std::size_t at = html.find(head);
    return at == std::string::npos ? "" : html.substr(at + head.size(), html.find("</TD>", at + head.size()) - at - head.size());
}

std::vector<std::string> SubGroups(const std::vector<HtmlRow>& rows, int level) {
    std::vector<std::string> captions;
    for (const HtmlRow& row : rows)
        if (row.Group && row.Level == level) captions.push_back(row.Caption);
    return captions;
}

}  // namespace

TEST(CompareIndicatorsTest, DevicesAreMatchedByAddress) {
    auto a = Device(IndicatorOption), b = Device(IndicatorOption);
    // Address 1 exists on the left only. Pairing by position would set 1 against 2 and 2 against 3
    // and leave 3 over; by address, 2 and 3 meet their equals.
    for (std::uint32_t address : {1u, 2u, 3u}) AddIndicator(*a, address, {TextScreen(5, "A"), TextScreen(6, "B")});
    for (std::uint32_t address : {2u, 3u}) AddIndicator(*b, address, {TextScreen(5, "A"), TextScreen(6, "B")});
    const std::string html = ComparePage(*a, *b);
    const auto section = GroupRows(ReadHtmlRows(html), "<a name=\"id_kvd2\">Табло</a>");
    EXPECT_EQ(SubGroups(section, 1), (std::vector<std::string>{"№1", "№2", "№3"}));

    // The caption has to match in full, since "№1" is also part of "Экран №1".
    const auto first = NamedGroupRows(section, "№1");
    EXPECT_EQ(RowOf(first, "Адрес").Left, "1");
    const SideCounts one = CountSides(first);
    EXPECT_EQ(one.LeftOnly, one.Rows);
    EXPECT_EQ(one.Rows, 2 + 2 * 3);  // address, interface; per screen time, type, text
    EXPECT_EQ(SubGroups(first, 2), (std::vector<std::string>{"Экран №1", "Экран №2"}));
    for (const char* device : {"№2", "№3"}) {
        const SideCounts c = CountSides(NamedGroupRows(section, device));
        EXPECT_EQ(c.Equal, c.Rows) << device;
    }
    // The one-sided device is one difference, its rows none.
    EXPECT_EQ(Verdict(html), "<nobr><b>не совпадают</b></nobr>, <nobr><mark>1</mark> различие</nobr>");
}

TEST(CompareIndicatorsTest, ScreensElementsAndInterfaces) {
    auto a = Device(IndicatorOption), b = Device(IndicatorOption);
    // A new name at index 0 changes the interface text while the device key stays the same, so the
    // devices still pair up and the interface row differs.
    b->Info.SerialPortNames.Clear();
    b->Info.SerialPortNames.Add("другой порт");
    TScreen1 analog;
    analog.DisplayTime = 5;
    auto element = std::make_unique<TAnalogElement>();
    element->Channel = {ckAI, 0};
    analog.Elements.push_back(std::move(element));
    AddIndicator(*a, 7, {TextScreen(5, "\xD2\xE5\xEC\xEF"), TextScreen(1, "x"), TextScreen(2, "y")});  // "Темп"
    AddIndicator(*b, 7, {std::move(analog), TextScreen(1, "X")});
    const auto device = GroupRows(ReadHtmlRows(ComparePage(*a, *b)), "<a name=\"id_kvd2\">Табло</a>");

    EXPECT_EQ(RowOf(device, "Адрес").Mark, "=");
    EXPECT_EQ(RowOf(device, "Интерфейс").Mark, "&#8800;");
    EXPECT_EQ(RowOf(device, "Интерфейс").Right, "другой порт");

    // A text element against an analog one gives the rows of both kinds: the text filled on the
    // left, channel and formats on the right, the type on both.
    const auto element1 = GroupRows(GroupRows(device, "Экран №1"), "Элемент №1");
    EXPECT_EQ(Captions(element1), (std::vector<std::string>{"Тип", "Текст", "Канал", "Знаков до зпт",
                                                            "Знаков после зпт", "Перегруз", "Обрыв"}));
    EXPECT_EQ(RowOf(element1, "Тип").Mark, "&#8800;");
    EXPECT_EQ(RowOf(element1, "Текст").Left, "Темп");
    EXPECT_FALSE(RowOf(element1, "Текст").HasRight());
    for (std::size_t r = 2; r < element1.size(); ++r)
        EXPECT_TRUE(!element1[r].HasLeft() && element1[r].HasRight()) << element1[r].Caption;

    // Letter case counts in texts; a third screen on one side only.
    EXPECT_EQ(RowOf(GroupRows(device, "Экран №2"), "Текст").Mark, "&#8800;");
    const SideCounts third = CountSides(GroupRows(device, "Экран №3"));
    EXPECT_EQ(third.LeftOnly, third.Rows);
}

TEST(CompareIndicatorsTest, SecondGenerationAndSidesNotTakingPart) {
    auto a = Device(SecondIndicatorOption), b = Device(SecondIndicatorOption);
    TScreen2 s1, s2;
    s1.DisplayTime = s2.DisplayTime = 3;
    s1.Text = "T1<a>";
    s2.Text = "t1<a>";
    a->KVD2v2.Devices[{4, 1}].Displays = {s1};
    // Screens pair by position, not by content: the right's s2 comes first and meets the left's
    // s1, so the text differs, though an equal s1 follows as screen 2 and is counted as
    // right-only.
    b->KVD2v2.Devices[{4, 1}].Displays = {s2, s1};
    const std::string html = ComparePage(*a, *b);
    const auto device = GroupRows(ReadHtmlRows(html), "<a name=\"id_kvd2v2\">Табло</a>");
    const auto screen = GroupRows(device, "Экран №1");
    EXPECT_EQ(RowOf(screen, "Время").Mark, "=");
    EXPECT_EQ(RowOf(screen, "Текст").Left, "T1&lt;a&gt;");
    EXPECT_EQ(RowOf(screen, "Текст").Mark, "&#8800;");
    EXPECT_EQ(CountSides(GroupRows(device, "Экран №2")).RightOnly, 2);
    // The closing quote keeps id_kvd2v2 from matching: the first-generation section must be
    // missing.
    EXPECT_EQ(html.find("id_kvd2\""), std::string::npos);

    // Without the indicator part loaded a side takes no part.
    b->KVD2Loaded = 0;
    const auto one = GroupRows(ReadHtmlRows(ComparePage(*a, *b)), "<a name=\"id_kvd2v2\">Табло</a>");
    EXPECT_EQ(CountSides(one).LeftOnly, CountSides(one).Rows);
    a->KVD2Loaded = 0;
    EXPECT_EQ(ComparePage(*a, *b).find("id_kvd2v2"), std::string::npos);
}

TEST(CompareTextPanelsTest, ScreensAlignmentsAndTexts) {
    auto a = Device(PanelOption), b = Device(PanelOption);
    // The third field is the alignment: 0 reads as left, 1 as centred, and the third screen gets
    // 3, a code with no text, to bring out the question mark.
    for (int i = 0; i < 3; ++i) a->CP.Items.push_back(TRegCPConfigItem{i + 1, 5, i == 2 ? 3 : i, "Pressure"});
    b->CP.Items.push_back(TRegCPConfigItem{1, 5, 0, "PRESSURE"});
    const auto rows = GroupRows(ReadHtmlRows(ComparePage(*a, *b)), "<a name=\"id_cp\">Табло</a>");
    EXPECT_EQ(SubGroups(rows, 1), (std::vector<std::string>{"Экран №1", "Экран №2", "Экран №3"}));
    const auto first = GroupRows(rows, "Экран №1");
    EXPECT_EQ(Captions(first), (std::vector<std::string>{"Адрес", "Время, сек", "Выравнивание", "Текст"}));
    EXPECT_EQ(RowOf(first, "Выравнивание").Left, "влево");
    EXPECT_EQ(RowOf(first, "Текст").Mark, "&#8800;");
    EXPECT_EQ(RowOf(first, "Адрес").Mark, "=");
    EXPECT_EQ(RowOf(GroupRows(rows, "Экран №2"), "Выравнивание").Left, "по центру");
    EXPECT_EQ(RowOf(GroupRows(rows, "Экран №3"), "Выравнивание").Left, "?");
    for (const char* screen : {"Экран №2", "Экран №3"}) {
        const SideCounts c = CountSides(GroupRows(rows, screen));
        EXPECT_EQ(c.LeftOnly, c.Rows) << screen;
    }
    // A side that takes part with no screens: the heading alone.
    a->CP.Items.clear();
    b->CP.Items.clear();
    const std::string html = ComparePage(*a, *b);
    EXPECT_NE(html.find("<a name=\"id_cp\">Табло</a>"), std::string::npos);
    EXPECT_TRUE(GroupRows(ReadHtmlRows(html), "<a name=\"id_cp\">Табло</a>").empty());
}

TEST(CompareTagFieldsTest, FieldsWithoutScheduleStillCompared) {
    auto a = Device(TagFieldOption, 3), b = Device(TagFieldOption, 2);
    ASSERT_EQ(a->TagFields.size(), 3u);
    // Clears the field first, so nothing of an earlier name is left behind a shorter one and zeros
    // end the text. The name must fit into f.Name.
    const auto setName = [](TRegTagFieldConfig& f, const char* name) {
        std::fill(f.Name.begin(), f.Name.end(), 0);
        std::memcpy(f.Name.data(), name, std::strlen(name));
    };
    setName(a->TagFields[0], "Smena");
    setName(b->TagFields[0], "SMENA");
    std::memcpy(a->TagFields[1].Params.data(), "abc", 3);  // type 0: the parameters do not count
    a->TagFields[2].Type = 9;
    const std::string html = ComparePage(*a, *b);
    const auto rows = ReadHtmlRows(html);
    ASSERT_FALSE(GroupRows(rows, "<a name=\"id_tagfield\">Метки</a>").empty());
    const auto first = AnchoredRows(rows, "id_tagfield_0");
    EXPECT_EQ(Captions(first), (std::vector<std::string>{"Название", "Тип", "Параметры"}));
    EXPECT_EQ(RowOf(first, "Название").Left, "Smena");
    EXPECT_EQ(RowOf(first, "Название").Mark, "&#8800;");
    EXPECT_EQ(RowOf(first, "Тип").Left, "нет");
    const HtmlRow params = RowOf(AnchoredRows(rows, "id_tagfield_1"), "Параметры");
    EXPECT_EQ(params.Mark, "=");
    const auto third = AnchoredRows(rows, "id_tagfield_2");
    EXPECT_EQ(RowOf(third, "Тип").Left, "{9}");
    EXPECT_EQ(CountSides(third).LeftOnly, 3);
    EXPECT_TRUE(DanglingLinks(html).empty());
}

TEST(TTLSourceTextTest, TextsBySourceKind) {
    ConfigBuilder builder(RegVersion(2, 1, 140));
    builder.AI(2).Totalisers(1);
    auto config = LoadedConfig(builder);
    TRegTTLConfig& ttl = config->TTL[0];
    ttl.SourceType = 3;
    ttl.MbInterface = 0;
    ttl.MbProtocol = 0;
    // Interface and device address are stored from zero and shown from one: 0 becomes №1, 5
    // becomes 6. The register number is shown as stored.
    ttl.MbAddress = 5;
    ttl.MbRegisterType = 1;
    ttl.MbRegister = 100;
    EXPECT_EQ(TTLSourceText(*config, ttl),
              "RS-485<BR>Интерфейс №1<BR>Протокол: Modbus RTU<BR>Адрес устройства: 6<BR>Тип регистра: Holding "
              "register<BR>Адрес регистра: 100<BR>Тип значения: Kremix sum");
    // For a protocol it does not know, the text stops after the number in braces; the address and
    // register set above are left out.
    ttl.MbProtocol = 2;
    EXPECT_EQ(TTLSourceText(*config, ttl), "RS-485<BR>Интерфейс №1<BR>Протокол: {2}");
    ttl.SourceType = 2;
    ttl.Expression = "AI1<2";
    EXPECT_EQ(TTLSourceText(*config, ttl), "мат. выражение: &quot;AI1&lt;2&quot;");
    ttl.SourceType = 0;
    EXPECT_EQ(TTLSourceText(*config, ttl), "счетчик");
    // An unknown source kind gives an empty text, with no number in braces.
    ttl.SourceType = 7;
    EXPECT_EQ(TTLSourceText(*config, ttl), "");

    // Without source kinds: the channel, or "нет" and the expression.
    ConfigBuilder older(RegVersion(2, 1, 100));
    older.AI(2).Totalisers(1);
    auto old = LoadedConfig(older);
    TRegTTLConfig& plain = old->TTL[0];
    plain.SourceChannel = 0;
    plain.Expression = "AI1*2";
    EXPECT_EQ(TTLSourceText(*old, plain), "Канал: нет<BR>Мат. выражение: &quot;AI1*2&quot;");
    // Here the channel is stored from one, 0 meaning none: 2 names the input with index 1. With a
    // channel set, the expression still stored is not shown.
    plain.SourceChannel = 2;
    EXPECT_EQ(TTLSourceText(*old, plain), "Канал: " + old->Info.GetOperandName({ckAI, 1}));
}
