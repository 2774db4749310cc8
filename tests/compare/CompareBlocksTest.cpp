#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Format.h"
#include "tests/compare/CompareSections.h"

using namespace comparetest;
using testsupport::ConfigBuilder;

namespace {

constexpr std::uint32_t ScheduleBit = 1u << 0, SummatorBit = 1u << 1, CounterBit = 1u << 2, TimerBit = 1u << 3;

// Every block of the device with its part read.
std::unique_ptr<TRegConfig> Blocks(std::uint32_t firmware, unsigned count = 2) {
    ConfigBuilder builder(firmware);
    builder.AI(4).Summators(count).Counters(count).Timers(count).Totalisers(count).Schedule(count);
    builder.Device().Options(SummatorBit | CounterBit | TimerBit | ScheduleBit);
    auto config = LoadedConfig(builder);
    config->ExtrasLoaded = config->TTLLoaded = config->TMRLoaded = config->ScheduleLoaded = 1;
    return config;
}

constexpr std::uint32_t Firmware = RegVersion(2, 1, 140);

std::vector<std::string> Level1Groups(const std::vector<HtmlRow>& section) {
    std::vector<std::string> groups;
    for (const HtmlRow& row : section)
        if (row.Group && row.Level == 1) groups.push_back(row.Caption);
    return groups;
}

}  // namespace

TEST(CompareSummatorsTest, ASideWithoutTheExtraPartIsAbsent) {
    auto a = Blocks(Firmware), b = Blocks(Firmware, 4);
    b->ExtrasLoaded = 0;
    const std::string html = ComparePage(*a, *b);
    const auto rows = ReadHtmlRows(html);
    for (const char* section : {"<a name=\"id_sm\">Сумматоры</a>", "<a name=\"id_ct\">Счетчики</a>"}) {
        const auto inside = GroupRows(rows, section);
        // The channel count is the right device's, though it takes no part.
        EXPECT_EQ(Level1Groups(inside).size(), 4u) << section;
        const SideCounts c = CountSides(inside);
        EXPECT_EQ(c.LeftOnly + c.Neither, c.Rows) << section;
        EXPECT_GT(c.LeftOnly, 0) << section;
    }
    const SideCounts third = CountSides(AnchoredRows(rows, "id_sm_2"));
    EXPECT_EQ(third.Neither, third.Rows);
    EXPECT_EQ(Captions(AnchoredRows(rows, "id_sm_0")),
              (std::vector<std::string>{"Канал", "Работа", "Период", "Значение", "Ед. изм.", "Описание",
                                        "Уставка №1", "Тип", "Значение", "Действие №1", "Действие №2",
                                        "Уставка №2", "Тип", "Значение", "Действие №1", "Действие №2"}));
    EXPECT_TRUE(DanglingLinks(html).empty());

    a->ExtrasLoaded = 0;
    EXPECT_EQ(ComparePage(*a, *b).find("id_sm"), std::string::npos);
}

TEST(CompareSummatorsTest, ValuesTextsAndLinks) {
    auto a = Blocks(Firmware), b = Blocks(Firmware);
    a->SM[0].Value = b->SM[0].Value = 1.5f;
    a->SM[0].Digits = 1;
    b->SM[0].Digits = 3;
    a->SM[0].Source = 2;
    a->SM[0].Period = 7;
    a->SM[0].Events[0].EventType = 1;
    b->SM[0].Events[0].EventType = 4;
    a->CT[1].Step = 2.0f;
    const auto rows = ReadHtmlRows(ComparePage(*a, *b));
    const auto sm = AnchoredRows(rows, "id_sm_0");
    // The digits only shape the text: the stored values decide.
    const HtmlRow value = RowOf(sm, "Значение");
    EXPECT_EQ(value.Left, "1,5");
    EXPECT_EQ(value.Right, "1,500");
    EXPECT_EQ(value.Mark, "=");
    const HtmlRow channel = RowOf(sm, "Канал");
    EXPECT_NE(channel.Left.find("<a href=\"#id_ai_2\">"), std::string::npos) << channel.Left;
    EXPECT_EQ(channel.Mark, "&#8800;");
    EXPECT_EQ(RowOf(sm, "Период").Left, "{7}");
    EXPECT_EQ(RowOf(sm, "Период").Right, "1 сек");
    EXPECT_EQ(RowOf(sm, "Тип").Left, "Н");
    EXPECT_EQ(RowOf(sm, "Тип").Right, "{4}");
    EXPECT_EQ(RowOf(AnchoredRows(rows, "id_ct_1"), "Шаг").Mark, "&#8800;");
    EXPECT_EQ(RowOf(AnchoredRows(rows, "id_ct_0"), "Шаг").Mark, "=");
}

TEST(CompareTotalisersTest, EventsOfBothDevices) {
    // Four events a totaliser before 2.1.128.50, two after.
    auto a = Blocks(RegVersion(2, 1, 128, 49)), b = Blocks(Firmware);
    ASSERT_EQ(a->Info.GetTTLEventCount(), 4u);
    ASSERT_EQ(b->Info.GetTTLEventCount(), 2u);
    const auto rows = ReadHtmlRows(ComparePage(*a, *b));
    EXPECT_FALSE(GroupRows(rows, "<a name=\"id_ttl\">Сумматоры</a>").empty());
    const auto ttl = AnchoredRows(rows, "id_ttl_0");
    EXPECT_EQ(CountSides(NamedGroupRows(ttl, "Событие №2")).Both, 6);
    for (const char* event : {"Событие №3", "Событие №4"}) {
        const SideCounts c = CountSides(NamedGroupRows(ttl, event));
        EXPECT_EQ(c.Rows, 6) << event;
        EXPECT_EQ(c.LeftOnly, c.Rows) << event;
    }
    EXPECT_EQ(Captions(NamedGroupRows(ttl, "Событие №1")),
              (std::vector<std::string>{"Тип", "Значение", "Журнал", "Режим ПТД", "Действие №1", "Действие №2"}));
}

TEST(CompareTotalisersTest, ADeviceCountingTotalisersWithoutTheirBitHasNone) {
    constexpr std::uint32_t TotaliserBit = 1u << 9;  // 113.1
    auto a = Blocks(Firmware), b = Blocks(Firmware);
    for (TRegConfig* c : {a.get(), b.get()}) c->Info.Options &= ~TotaliserBit;
    ASSERT_NE(a->Info.TotaliserCount, 0u);
    // Neither side keeps totaliser records: no section, and the pair matches.
    const std::string html = ComparePage(*a, *b);
    EXPECT_EQ(html.find("id_ttl"), std::string::npos);
    EXPECT_NE(html.find("Конфигурации</TD><TD class=restxt1 COLSPAN=3>совпадают<"), std::string::npos);
    // Where one side keeps them, they are on that side only, and the pair
    // does not match although no row is marked.
    b->Info.Options |= TotaliserBit;
    const std::string one = ComparePage(*a, *b);
    const SideCounts c = CountSides(AnchoredRows(ReadHtmlRows(one), "id_ttl_0"));
    EXPECT_GT(c.RightOnly, 0);
    EXPECT_EQ(c.Both, 0);
    EXPECT_NE(one.find("Конфигурации</TD><TD class=restxt1 COLSPAN=3><nobr><b>не совпадают</b></nobr><"),
              std::string::npos);
}

TEST(CompareTotalisersTest, OptionRowsWhereOneDeviceHasThem) {
    // Time units from 2.1.101, event log options from 2.1.80.
    struct Case {
        std::uint32_t left, right;
        const char* caption;
        const char* group;
    };
    const Case cases[] = {
        {RegVersion(2, 1, 100), RegVersion(2, 1, 101), "Ед. изм. времени", nullptr},
        {RegVersion(2, 1, 79), RegVersion(2, 1, 80), "Журнал", "Событие №1"},
        {RegVersion(2, 1, 79), RegVersion(2, 1, 80), "Режим ПТД", "Событие №1"},
    };
    for (const Case& c : cases) {
        auto a = Blocks(c.left), b = Blocks(c.right);
        const auto ttl = AnchoredRows(ReadHtmlRows(ComparePage(*a, *b)), "id_ttl_0");
        const auto rows = c.group ? NamedGroupRows(ttl, c.group) : ttl;
        const HtmlRow row = RowOf(rows, c.caption);
        EXPECT_FALSE(row.HasLeft()) << c.caption;
        EXPECT_TRUE(row.HasRight()) << c.caption;
        // Neither device: no row.
        auto old = Blocks(c.left);
        const auto none = AnchoredRows(ReadHtmlRows(ComparePage(*old, *a)), "id_ttl_0");
        EXPECT_EQ(FindRow(c.group ? NamedGroupRows(none, c.group) : none, c.caption), nullptr) << c.caption;
    }
}

TEST(CompareTimersTest, TextsAndTheLogRow) {
    auto a = Blocks(RegVersion(2, 1, 79)), b = Blocks(Firmware);
    a->TMR[0].Repeat = 1;
    b->TMR[0].Repeat = 2;
    a->TMR[0].Time = b->TMR[0].Time = 90061;
    const auto rows = ReadHtmlRows(ComparePage(*a, *b));
    const auto timer = AnchoredRows(rows, "id_tmr_0");
    EXPECT_EQ(RowOf(timer, "Повтор").Left, "авто");
    EXPECT_EQ(RowOf(timer, "Повтор").Right, "{2}");
    EXPECT_EQ(RowOf(timer, "Время (ч:м:с)").Left, "25:01:01");
    EXPECT_EQ(RowOf(timer, "Время (ч:м:с)").Mark, "=");
    const HtmlRow log = RowOf(timer, "Журнал");
    EXPECT_FALSE(log.HasLeft());
    EXPECT_EQ(log.Right, "нет");
    EXPECT_EQ(Captions(timer), (std::vector<std::string>{"Повтор", "Время (ч:м:с)", "Описание", "Журнал",
                                                         "Действие №1", "Действие №2", "Действие №3",
                                                         "Действие №4"}));
    EXPECT_NE(FindRow(rows, "<a name=\"id_tmr_1\">Т2</a>"), nullptr);
}

TEST(CompareScheduleTest, StartTextsAndTheirEquality) {
    auto a = Blocks(Firmware), b = Blocks(Firmware);
    TRegScheduleItemConfig& x = a->Schedule[0];
    TRegScheduleItemConfig& y = b->Schedule[0];
    struct Case {
        std::uint8_t repeat;
        std::uint32_t weekday1, weekday2, day1, day2;
        bool equal;
    };
    const Case cases[] = {
        {0, 1, 2, 3, 4, true},   // hourly: the day fields do not count
        {1, 1, 2, 3, 4, true},   // daily
        {2, 1, 2, 3, 3, false},  // weekly on other days
        {2, 1, 1, 3, 4, true},
        {3, 1, 1, 3, 4, false},  // monthly
    };
    for (const Case& c : cases) {
        x.Repeat = y.Repeat = c.repeat;
        x.StartHour = y.StartHour = 7;
        x.StartMinute = y.StartMinute = 5;
        x.Weekday = c.weekday1;
        y.Weekday = c.weekday2;
        x.Day = c.day1;
        y.Day = c.day2;
        const HtmlRow start = RowOf(NamedGroupRows(ReadHtmlRows(ComparePage(*a, *b)), "№1"), "Запуск");
        EXPECT_EQ(start.Mark, c.equal ? "=" : "&#8800;") << int(c.repeat);
        EXPECT_EQ(start.Left == start.Right, c.equal) << start.Left << " / " << start.Right;
    }
    x.Repeat = 4;
    x.Day = 15;
    x.Month = 3;
    y.Repeat = 9;
    x.DurationHour = 1;
    const auto item = NamedGroupRows(ReadHtmlRows(ComparePage(*a, *b)), "№1");
    EXPECT_EQ(RowOf(item, "Запуск").Left, "07:05 (15 мар)");
    EXPECT_EQ(RowOf(item, "Повтор").Left, "год");
    EXPECT_EQ(RowOf(item, "Повтор").Right, "{9}");
    EXPECT_EQ(RowOf(item, "Продолжительность").Left, "01:00");
    EXPECT_EQ(RowOf(item, "Продолжительность").Mark, "&#8800;");
    EXPECT_EQ(Captions(item), (std::vector<std::string>{"Работа", "Повтор", "Запуск", "Продолжительность",
                                                        "Действие №1", "Действие №2"}));
}

TEST(CompareScheduleTest, OnlyFromFirmware16) {
    auto a = Blocks(RegVersion(1, 5, 9)), b = Blocks(RegVersion(1, 5, 9));
    EXPECT_EQ(ComparePage(*a, *b).find("id_sch"), std::string::npos);
    auto c = Blocks(RegVersion(1, 6, 0));
    const auto section = GroupRows(ReadHtmlRows(ComparePage(*a, *c)), "<a name=\"id_sch\">Расписание</a>");
    const SideCounts counts = CountSides(section);
    EXPECT_GT(counts.Rows, 0);
    EXPECT_EQ(counts.RightOnly, counts.Rows);
}

TEST(ComparePageTest, EveryLinkFindsItsAnchorOnAFullPair) {
    const auto full = [](std::uint32_t firmware) {
        ConfigBuilder builder(firmware);
        builder.AI(6).AO(2).DI(4).DO(4).PowerSupplies(2).Summators(2).Counters(2).Timers(2).Totalisers(2)
            .Regulators(2).Pages(2, 4).Schedule(4).Tablo().Schemes().UserTables(2).TagFields(2);
        builder.Device().Options(SummatorBit | CounterBit | TimerBit | ScheduleBit);
        auto config = LoadedConfig(builder);
        config->ExtrasLoaded = config->TTLLoaded = config->TMRLoaded = config->CtlLoaded = 1;
        config->ScheduleLoaded = config->TagFieldsLoaded = config->CPLoaded = 1;
        for (auto& ctl : config->Ctl) ctl.Mode = 1;
        config->Ctl[1].Mode = 2;
        config->Ctl[0].SetpointSource = TRegChannelRef{ckAI, 3};
        config->SM[1].Source = 5;
        return config;
    };
    auto a = full(RegVersion(2, 1, 151)), b = full(RegVersion(2, 1, 140));
    const std::string html = ComparePage(*a, *b);
    for (const char* anchor : {"id_ai", "id_do", "id_ctl", "id_sm", "id_ct", "id_ttl", "id_tmr", "id_sch"})
        EXPECT_NE(html.find(std::string("<a name=\"") + anchor + "\">"), std::string::npos) << anchor;
    EXPECT_TRUE(DanglingLinks(html).empty());
    const auto rows = ReadHtmlRows(html);
    int deepest = 0;
    for (const HtmlRow& row : rows) deepest = std::max(deepest, row.Level);
    EXPECT_LE(deepest, 4);
    EXPECT_GE(deepest, 3);
}
