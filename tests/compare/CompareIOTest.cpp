/*
 * Builds pairs of configurations that differ in a few chosen fields, renders the comparison page
 * for each pair and checks its analog output and discrete input sections. Outputs and Inputs
 * return a loaded configuration, a test then edits it in memory, and ComparePage turns both sides
 * into HTML that ReadHtmlRows parses into rows. GroupRows and AnchoredRows narrow those rows to a
 * section, a channel or a set point, because captions such as "Тип" can recur in several groups.
 * Anchors count channels from 0 while the names shown count from 1, so id_di_8 belongs to ДВ9.
 */
#include <gtest/gtest.h>

#include "platform/Format.h"
#include "tests/compare/CompareSections.h"

using namespace comparetest;
using testsupport::ConfigBuilder;

namespace {

// Set for the right side alone in ValuesAndOfferedRows, so the CAN Tx row has a value on the right
// and a blank on the left.
constexpr std::uint32_t CanOption = 1u << 7;

// Outputs of the kinds given, position by position.
std::unique_ptr<TRegConfig> Outputs(std::vector<std::uint8_t> kinds, std::uint32_t options = 0) {
    ConfigBuilder builder(RegVersion(2, 1, 140));
    builder.AI(0).AO(static_cast<unsigned>(kinds.size()));
    builder.Device().Options(options);
    auto config = LoadedConfig(builder);
    for (std::size_t p = 0; p < kinds.size(); ++p) {
        // Kind is written before BuildName because the expected name goes with the kind: position
        // 1 reads АЕ2 for kind 0 and ВЕ2 for kind 1.
        auto& info = config->Info.AOChannels[p];
        info.Kind = kinds[p];
        info.BuildName(static_cast<unsigned>(p));
    }
    return config;
}

// The firmware is a parameter because it decides which rows an input has: 2.1.140 offers the
// expression row, 2.1.50 does not.
std::unique_ptr<TRegConfig> Inputs(unsigned count, std::uint32_t firmware = RegVersion(2, 1, 140)) {
    auto config = LoadedConfig(ConfigBuilder(firmware).AI(0).DI(count));
    // The event conditions a load would name.
    for (auto& info : config->Info.DIChannels) {
        info.ConditionNames.AddObject("В", 0);
        info.ConditionNames.AddObject("Н", 1);
    }
    return config;
}

// Channel heads sit at level 1, so deeper groups such as set points are left out. Captions keep
// their anchor tags, which lets one comparison check name, anchor and order together.
std::vector<std::string> ChannelCaptions(const std::vector<HtmlRow>& section) {
    std::vector<std::string> captions;
    for (const HtmlRow& row : section)
        if (row.Group && row.Level == 1) captions.push_back(row.Caption);
    return captions;
}

}  // namespace

TEST(CompareAOTest, KindsListedInTurnAnchoredByPosition) {
    auto a = Outputs({0, 0, 1, 1}), b = Outputs({0, 0, 1, 1});
    const std::string html = ComparePage(*a, *b);
    const auto section = GroupRows(ReadHtmlRows(html), "Аналоговые выходы");
    EXPECT_EQ(ChannelCaptions(section),
              (std::vector<std::string>{"<a name=\"id_ao_ma_0\">АЕ1</a>", "<a name=\"id_ao_ma_1\">АЕ2</a>",
                                        "<a name=\"id_ao_v_2\">ВЕ3</a>", "<a name=\"id_ao_v_3\">ВЕ4</a>"}));
    const SideCounts c = CountSides(section);
    // "Выражение" has no value on either side for outputs without an expression.
    EXPECT_EQ(c.Equal + c.Neither, c.Rows);
    EXPECT_EQ(c.Different, 0);
    for (unsigned p = 0; p < 4; ++p) {
        const auto output = AnchoredRows(section, rtl::Format(p < 2 ? "id_ao_ma_%u" : "id_ao_v_%u", p));
        int setpoints = 0;
        // The bool adds 0 or 1, so this counts the set-point groups. A total of exactly 1 rules
        // out a second group, which FindRow alone would not reveal.
        for (const HtmlRow& row : output) setpoints += row.Group && row.Caption.starts_with("Уставка");
        EXPECT_EQ(setpoints, 1) << p;
        EXPECT_NE(FindRow(output, "Уставка №1"), nullptr) << p;
        const HtmlRow expression = RowOf(output, "Выражение");
        EXPECT_FALSE(expression.HasLeft() || expression.HasRight()) << p;
        EXPECT_EQ(expression.Mark, "") << p;
        EXPECT_EQ(FindRow(output, "Управление через") != nullptr, p >= 2) << p;
    }
    EXPECT_TRUE(DanglingLinks(html).empty());
}

// Where the kinds at a position differ, the two outputs are not paired: АЕ2 is listed with the
// left values and ВЕ2 with the right ones, under separate anchors. Position 0 has one kind on both
// sides and gets a single entry.
TEST(CompareAOTest, PositionOfAnotherKindIsListedTwice) {
    auto a = Outputs({0, 0}), b = Outputs({0, 1});
    const auto rows = ReadHtmlRows(ComparePage(*a, *b));
    EXPECT_EQ(ChannelCaptions(GroupRows(rows, "Аналоговые выходы")),
              (std::vector<std::string>{"<a name=\"id_ao_ma_0\">АЕ1</a>", "<a name=\"id_ao_ma_1\">АЕ2</a>",
                                        "<a name=\"id_ao_v_1\">ВЕ2</a>"}));
    const SideCounts current = CountSides(AnchoredRows(rows, "id_ao_ma_1"));
    EXPECT_EQ(current.LeftOnly + current.Neither, current.Rows);
    // An empty row list would pass the sum above as 0 + 0 == 0, so this makes sure the output was
    // found and has values on the left.
    EXPECT_GT(current.LeftOnly, 10);
    const auto scaled = AnchoredRows(rows, "id_ao_v_1");
    const SideCounts voltage = CountSides(scaled);
    EXPECT_EQ(voltage.RightOnly + voltage.Neither, voltage.Rows);
    EXPECT_TRUE(RowOf(scaled, "Управление через").HasRight());
    EXPECT_EQ(FindRow(AnchoredRows(rows, "id_ao_ma_1"), "Управление через"), nullptr);
}

TEST(CompareAOTest, ValuesAndOfferedRows) {
    auto a = Outputs({0}), b = Outputs({0}, CanOption);
    // The low four bits hold the type, the next two the log and the top two the acknowledgement.
    // 0x25 gives type 5, log 2, acknowledgement 0; 0xF0 gives 0, 3 and 3.
    a->AO[0].Event.Flags = 0x25;  // type 5 (none known), log "авария"
    b->AO[0].Event.Flags = 0xF0;  // log and acknowledgement 3: "нет"
    b->AO[0].CANTx = true;
    b->AO[0].Label = "Задвижка <1>";
    const auto rows = AnchoredRows(ReadHtmlRows(ComparePage(*a, *b)), "id_ao_ma_0");
    const HtmlRow can = RowOf(rows, "CAN Tx");
    EXPECT_FALSE(can.HasLeft());
    EXPECT_EQ(can.Right, "вкл");
    const auto setpoint = GroupRows(rows, "Уставка №1");
    // A type code without a name is shown as its number in braces, while code 0 on the right has
    // the name "Обрыв".
    EXPECT_EQ(RowOf(setpoint, "Тип").Left, "{5}");
    EXPECT_EQ(RowOf(setpoint, "Тип").Right, "Обрыв");
    EXPECT_EQ(RowOf(setpoint, "Журнал").Left, "авария");
    EXPECT_EQ(RowOf(setpoint, "Журнал").Right, "нет");
    // Codes 0 and 3 both read "нет": the row shows no difference, so it marks none.
    EXPECT_EQ(RowOf(setpoint, "Режим ПТД").Left, "нет");
    EXPECT_EQ(RowOf(setpoint, "Режим ПТД").Right, "нет");
    EXPECT_EQ(RowOf(setpoint, "Режим ПТД").Mark, "=");
    EXPECT_EQ(RowOf(rows, "Описание").Right, "Задвижка &lt;1&gt;");
}

TEST(CompareDITest, InputsOfOneSideAndInputsNotInUse) {
    auto a = Inputs(16), b = Inputs(8);
    for (unsigned i = 0; i < 16; ++i) a->DI[i].ModeIndex = 1;
    for (unsigned i = 0; i < 7; ++i) b->DI[i].ModeIndex = 1;  // input 8 unused on the right
    const std::string html = ComparePage(*a, *b);
    const auto rows = ReadHtmlRows(html);
    const auto section = GroupRows(rows, "<a name=\"id_di\">Дискретные входы</a>");
    ASSERT_EQ(ChannelCaptions(section).size(), 16u);
    for (unsigned i = 8; i < 16; ++i) {
        EXPECT_EQ(ChannelCaptions(section)[i], rtl::Format("<a name=\"id_di_%u\">ДВ%u</a>", i, i + 1));
        const SideCounts c = CountSides(AnchoredRows(rows, rtl::Format("id_di_%u", i)));
        EXPECT_EQ(c.LeftOnly, c.Rows) << i;
        // An input not in use shows two rows, signal and description, so more than 2 means these
        // inputs are listed in full.
        EXPECT_GT(c.Rows, 2) << i;
    }
    // In use on the left only: both set-point groups, their types on both sides.
    const auto mixed = AnchoredRows(rows, "id_di_7");
    for (const char* group : {"Уставка №1", "Уставка №2"}) {
        const HtmlRow type = RowOf(GroupRows(mixed, group), "Тип");
        EXPECT_TRUE(type.HasLeft() && type.HasRight()) << group;
    }
    EXPECT_EQ(RowOf(mixed, "Сигнал").Mark, "&#8800;");
    // Not in use on either side: the signal and the description.
    b->DI[0].ModeIndex = 0;
    // With both sides now at 0 the page must be rendered again, since the rows read earlier still
    // describe input 1 as in use.
    a->DI[0].ModeIndex = 0;
    EXPECT_EQ(Captions(AnchoredRows(ReadHtmlRows(ComparePage(*a, *b)), "id_di_0")),
              (std::vector<std::string>{"Сигнал", "Описание"}));
    EXPECT_TRUE(DanglingLinks(html).empty());
}

TEST(CompareDITest, ModeNamesExpressionsAndCodes) {
    auto a = Inputs(1), b = Inputs(1);
    a->DI[0].ModeIndex = b->DI[0].ModeIndex = 1;
    // 0x0E holds type 14, while Inputs names codes 0 and 1. Unlike an analog output, which shows
    // {5} for an unknown type, a discrete input gives an empty text, still marked different from
    // "В".
    a->DI[0].Events[0].Flags = 0x0E;  // a mode the input does not list
    a->DI[0].Expression = "DI1";
    const auto rows = AnchoredRows(ReadHtmlRows(ComparePage(*a, *b)), "id_di_0");
    const HtmlRow type = RowOf(GroupRows(rows, "Уставка №1"), "Тип");
    EXPECT_EQ(type.Left, "");
    EXPECT_EQ(type.Mark, "&#8800;");
    EXPECT_EQ(type.Right, "В");  // mode code 0
    const HtmlRow expression = RowOf(rows, "Выражение");
    EXPECT_EQ(expression.Left, "DI1");
    EXPECT_EQ(expression.Mark, "&#8800;");
    // Before expressions on discrete inputs there is no such row.
    auto old1 = Inputs(1, RegVersion(2, 1, 50)), old2 = Inputs(1, RegVersion(2, 1, 50));
    // The old inputs are put in use as well. Finding "Уставка №2" below proves they are listed in
    // full, so the absent expression row is due to the firmware.
    old1->DI[0].ModeIndex = old2->DI[0].ModeIndex = 1;
    const auto oldRows = AnchoredRows(ReadHtmlRows(ComparePage(*old1, *old2)), "id_di_0");
    EXPECT_EQ(FindRow(oldRows, "Выражение"), nullptr);
    EXPECT_NE(FindRow(oldRows, "Уставка №2"), nullptr);
}
