/*
 * Checks the regulator section of the comparison page through the page itself. A test builds
 * configurations with Regulators(), sets fields of Ctl on either side, renders the pair and reads
 * the HTML back as rows, then asks for captions, cell texts and marks. As each call of
 * RegulatorRows() renders again, a test may change its configurations and look once more.
 */
#include <gtest/gtest.h>

#include "platform/Format.h"
#include "tests/compare/CompareSections.h"

using namespace comparetest;
using testsupport::ConfigBuilder;

namespace {

// The first firmware with actuator regulators.
constexpr std::uint32_t RegulatorFirmware = RegVersion(2, 1, 151, 40);
// A bit number, not a mask: the case that clears the option shifts 1u by it.
constexpr unsigned RegulatorOptionBit = 25;

// stepMs is the device's time step, the unit the actuator times are stored in: a stored 3 is 300
// ms at the default step and 90 ms at 30. The four inputs are there for setpoint sources to refer
// to.
std::unique_ptr<TRegConfig> Regulators(unsigned count, std::uint32_t stepMs = 100) {
    ConfigBuilder builder(RegulatorFirmware);
    builder.AI(4).Regulators(count).Device().TimeStep(stepMs);
    return LoadedConfig(builder);
}

std::vector<HtmlRow> RegulatorRows(const TRegConfig& a, const TRegConfig& b, unsigned i) {
    return AnchoredRows(ReadHtmlRows(ComparePage(a, b)), "id_ctl_" + std::to_string(i));
}

// The quote right after id_ctl keeps the anchors of single regulators, id_ctl_0 and on, from
// passing for the section heading.
bool HasSection(const TRegConfig& a, const TRegConfig& b) {
    return ComparePage(a, b).find("<a name=\"id_ctl\">Регуляторы</a>") != std::string::npos;
}

}  // namespace

TEST(CompareRegulatorsTest, SectionNeedsAParticipatingSide) {
    struct Case {
        const char* name;
        void (*spoil)(TRegConfig&);
    };
    // Each entry breaks one condition and leaves the others met, so a failure names the condition
    // at fault.
    const Case cases[] = {
        {"channel part not read", [](TRegConfig& c) { c.ChannelsLoaded = 0; }},
        {"no regulator option", [](TRegConfig& c) { c.Info.Options &= ~(1u << RegulatorOptionBit); }},
        {"no regulators declared", [](TRegConfig& c) { c.Info.RegulatorCount = 0; }},
    };
    for (const Case& c : cases) {
        auto a = Regulators(2), b = Regulators(2);
        c.spoil(*a);
        c.spoil(*b);
        EXPECT_FALSE(HasSection(*a, *b)) << c.name;
        // One side that takes part is enough; the other is absent throughout.
        auto good = Regulators(2);
        // Mode 1 brings in the full set of rows with a value in each. In mode 2 the actuator
        // position row is blank on both sides and would spoil the count of right-only rows below.
        good->Ctl[0].Mode = 1;
        EXPECT_TRUE(HasSection(*a, *good)) << c.name;
        const SideCounts counts = CountSides(RegulatorRows(*a, *good, 0));
        EXPECT_EQ(counts.RightOnly, counts.Rows) << c.name;
    }
}

TEST(CompareRegulatorsTest, FourAgainstTwoLeavesTheLastTwoLeftOnly) {
    auto a = Regulators(4), b = Regulators(2);
    a->Ctl[2].Mode = 1;
    a->Ctl[3].Mode = 2;
    const std::string html = ComparePage(*a, *b);
    const auto rows = ReadHtmlRows(html);
    std::vector<std::string> groups;
    for (const HtmlRow& row : GroupRows(rows, "<a name=\"id_ctl\">Регуляторы</a>"))
        if (row.Group && row.Level == 1) groups.push_back(row.Caption);
    EXPECT_EQ(groups, (std::vector<std::string>{"<a name=\"id_ctl_0\">Рег1</a>", "<a name=\"id_ctl_1\">Рег2</a>",
                                                "<a name=\"id_ctl_2\">Рег3</a>", "<a name=\"id_ctl_3\">Рег4</a>"}));
    for (const char* anchor : {"id_ctl_2", "id_ctl_3"}) {
        const SideCounts c = CountSides(AnchoredRows(rows, anchor));
        // The lower bound shows that the anchor was found and its rows read; with no rows the two
        // zero checks below would pass too.
        EXPECT_GT(c.LeftOnly, 20) << anchor;
        EXPECT_EQ(c.Both + c.RightOnly, 0) << anchor;
        EXPECT_EQ(c.Equal + c.Different, 0) << anchor;
    }
    EXPECT_TRUE(DanglingLinks(html).empty());
}

TEST(CompareRegulatorsTest, RowsFollowTheModes) {
    auto a = Regulators(2), b = Regulators(2);
    // With the mode as built, a regulator is down to its description and mode.
    EXPECT_EQ(Captions(RegulatorRows(*a, *b, 0)), (std::vector<std::string>{"Описание", "Режим"}));

    a->Ctl[0].Mode = b->Ctl[0].Mode = 2;
    const auto actuator = RegulatorRows(*a, *b, 0);
    // Captions() keeps group headings, so the list pins the order of headings and rows together.
    EXPECT_EQ(Captions(actuator),
              (std::vector<std::string>{"Описание", "Режим", "Уставка", "источник уставки", "значение уставки",
                                        "SP мин.", "SP макс.", "ограничение скорости", "Выражение",
                                        "Обратная связь", "Положение исп-го устр-ва", "Параметры объекта", "Pb",
                                        "Ti", "FF gain", "Параметры МЭО",
                                        "Период следования управляющих импульсов", "Время полного хода задвижки",
                                        "Миним-е время между перекл-ми", "Время выборки люфта",
                                        "Сигнал положения исп. ус-ва OPEN", "Сигнал положения исп. ус-ва CLOSE",
                                        "Выход регулятора", "смещение, %", "Ограничение скорости, %/сек", "CPb",
                                        "При Аварии", "Оперативный интерфейс", "управление", "ручной режим",
                                        "уставка", "Pb, Ti, Td"}));
    // The position row stays in the list although mode 2 gives it no value; in the mixed pair
    // below the mode 1 side fills it.
    const HtmlRow position = RowOf(actuator, "Положение исп-го устр-ва");
    EXPECT_FALSE(position.HasLeft());
    EXPECT_FALSE(position.HasRight());

    // PID against actuator: every group, the mode-only rows on their side.
    a->Ctl[0].Mode = 1;
    const auto mixed = RegulatorRows(*a, *b, 0);
    // Lower-case "режим" is the anti-windup row, distinct from "Режим", the regulator's own mode
    // checked further down.
    for (const char* caption : {"Td", "Kc", "фильтр Td", "режим", "НП, %", "ВП, %", "Положение исп-го устр-ва"}) {
        EXPECT_TRUE(RowOf(mixed, caption).HasLeft()) << caption;
        EXPECT_FALSE(RowOf(mixed, caption).HasRight()) << caption;
    }
    for (const char* caption : {"Период следования управляющих импульсов", "Сигнал положения исп. ус-ва CLOSE"}) {
        EXPECT_FALSE(RowOf(mixed, caption).HasLeft()) << caption;
        EXPECT_TRUE(RowOf(mixed, caption).HasRight()) << caption;
    }
    for (const char* caption : {"Pb", "Ti", "FF gain", "Pb, Ti, Td"})
        EXPECT_EQ(RowOf(mixed, caption).Mark, "=") << caption;
    EXPECT_EQ(RowOf(mixed, "Режим").Left, "ПИД (ШИМ/ЦАП)");
    EXPECT_EQ(RowOf(mixed, "Режим").Right, "ПДД (МЭО)");
    EXPECT_EQ(RowOf(mixed, "Режим").Mark, "&#8800;");
}

TEST(CompareRegulatorsTest, SetpointRows) {
    auto a = Regulators(1), b = Regulators(1);
    a->Ctl[0].Mode = b->Ctl[0].Mode = 1;
    // Source channels hide the fixed values, whose difference still counts
    // and then shows.
    a->Ctl[0].SetpointSource = b->Ctl[0].SetpointSource = TRegChannelRef{ckAI, 1};
    a->Ctl[0].SetpointValue.SetRaw(10, 0);
    b->Ctl[0].SetpointValue.SetRaw(20, 0);
    // 15 with one decimal and 150 with two are both 1,5, so the minimum has to compare by value
    // and not by stored digits.
    a->Ctl[0].SetpointMin.SetRaw(15, 1);
    b->Ctl[0].SetpointMin.SetRaw(150, 2);
    a->Ctl[0].Expression = "ai1+1";
    b->Ctl[0].Expression = "AI1+1";
    const auto rows = RegulatorRows(*a, *b, 0);
    const HtmlRow source = RowOf(rows, "источник уставки");
    EXPECT_NE(source.Left.find("<a href=\"#id_ai_1\">"), std::string::npos) << source.Left;
    EXPECT_EQ(source.Mark, "=");
    const HtmlRow value = RowOf(rows, "значение уставки");
    EXPECT_EQ(value.Left, "10");
    EXPECT_EQ(value.Right, "20");
    EXPECT_EQ(value.Mark, "&#8800;");
    const HtmlRow minimum = RowOf(rows, "SP мин.");
    EXPECT_EQ(minimum.Left, minimum.Right);
    EXPECT_EQ(minimum.Mark, "=");
    EXPECT_EQ(RowOf(rows, "Выражение").Mark, "&#8800;");

    // A fixed value on one side only: shown there, and a difference.
    b->Ctl[0].SetpointSource = TRegChannelRef{};
    // Both sides now store 10. The left still takes its setpoint from a channel, so its fixed
    // value stays hidden and the row differs by what is shown, not by what is stored.
    b->Ctl[0].SetpointValue.SetRaw(10, 0);
    const HtmlRow shown = RowOf(RegulatorRows(*a, *b, 0), "значение уставки");
    EXPECT_EQ(shown.Left, "");
    EXPECT_EQ(shown.Right, "10");
    EXPECT_EQ(shown.Mark, "&#8800;");
}

TEST(CompareRegulatorsTest, AntiWindupGain) {
    auto a = Regulators(1), b = Regulators(1);
    a->Ctl[0].Mode = b->Ctl[0].Mode = 1;
    a->Ctl[0].AntiWindup = b->Ctl[0].AntiWindup = 0;
    const auto none = RegulatorRows(*a, *b, 0);
    EXPECT_EQ(FindRow(none, "Kb"), nullptr);
    EXPECT_EQ(RowOf(none, "режим").Left, "нет");

    a->Ctl[0].AntiWindup = 1;
    // 5 is no known mode: its number is shown in braces, and it brings no gain row, so Kb is left
    // with a value on the left only.
    b->Ctl[0].AntiWindup = 5;
    const auto one = RegulatorRows(*a, *b, 0);
    const HtmlRow kb = RowOf(one, "Kb");
    EXPECT_TRUE(kb.HasLeft());
    EXPECT_FALSE(kb.HasRight());
    EXPECT_EQ(RowOf(one, "режим").Left, "обратн. интегр-е");
    EXPECT_EQ(RowOf(one, "режим").Right, "{5}");
}

TEST(CompareRegulatorsTest, ActuatorTimesCompareInMilliseconds) {
    // 100 ms steps on the left, 30 ms on the right.
    auto a = Regulators(1, 100), b = Regulators(1, 30);
    a->Ctl[0].Mode = b->Ctl[0].Mode = 2;
    // left and right are counts of each device's own step. 3 steps of 100 ms and 10 of 30 ms are
    // both 300 ms, hence equal; 3 against 14 is 300 to 420 ms, which one decimal already tells
    // apart as 0,3 and 0,4, so no second one is added.
    struct Case {
        std::int32_t left, right;
        bool equal;
        const char *leftText, *rightText;
    };
    // 300 ms and 330 ms both read "0,3" at the usual decimal: shown to the
    // hundredth where they differ.
    for (const Case c : {Case{3, 10, true, "0,3", "0,3"}, Case{30, 100, true, "3,0", "3,0"},
                         Case{3, 11, false, "0,30", "0,33"}, Case{3, 14, false, "0,3", "0,4"},
                         Case{0, 0, true, "0,0", "0,0"}}) {
        a->Ctl[0].MeoBacklashTime.Value = c.left;
        b->Ctl[0].MeoBacklashTime.Value = c.right;
        const HtmlRow row = RowOf(RegulatorRows(*a, *b, 0), "Время выборки люфта");
        EXPECT_EQ(row.Mark, c.equal ? "=" : "&#8800;") << c.left << " against " << c.right;
        EXPECT_EQ(row.Left, c.leftText) << c.left;
        EXPECT_EQ(row.Right, c.rightText) << c.right;
    }
}

TEST(CompareRegulatorsTest, CaptionsSpeltRight) {
    auto a = Regulators(1), b = Regulators(1);
    // One side in each mode, as the anti-windup heading comes with mode 1 and the OPEN signal with
    // mode 2.
    a->Ctl[0].Mode = 1;
    b->Ctl[0].Mode = 2;
    const std::string html = ComparePage(*a, *b);
    EXPECT_NE(html.find(">Интегральное насыщение<"), std::string::npos);
    // Spelt in Cyrillic throughout, so that a search of the page finds it.
    EXPECT_NE(html.find(">Сигнал положения исп. ус-ва OPEN<"), std::string::npos);
    EXPECT_NE(html.find(">При Аварии<"), std::string::npos);
    EXPECT_EQ(html.find(">При аварии<"), std::string::npos);
}
