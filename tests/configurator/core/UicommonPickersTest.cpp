// The menu model and the channel, source and action pickers on synthetic
// devices.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "configurator/core/Uicommon.h"
#include "support/ConfigBuilder.h"

using testsupport::ConfigBuilder;

namespace {

// The visible items of one level: separators as "-", submenu heads with ">".
std::vector<std::string> Shown(const TMenuItem& level) {
    std::vector<std::string> out;
    for (const TMenuItem& item : level.Items) {
        if (!item.Visible) continue;
        out.push_back(item.Separator ? "-" : item.Caption + (item.Items.empty() ? "" : ">"));
    }
    return out;
}

std::vector<std::int32_t> Tags(const TMenuItem& level) {
    std::vector<std::int32_t> out;
    for (const TMenuItem& item : level.Items)
        if (item.Visible) out.push_back(item.Tag);
    return out;
}

const TMenuItem* Find(const TMenuItem& level, const std::string& caption) {
    for (const TMenuItem& item : level.Items)
        if (item.Caption == caption) return &item;
    return nullptr;
}

void SetAIKinds(TRegConfig& config, const std::vector<std::uint8_t>& kinds) {
    ASSERT_EQ(config.Info.AIChannels.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        config.Info.AIChannels[i].Kind = kinds[i];
        config.Info.AIChannels[i].Number = static_cast<std::uint8_t>(i);
        config.Info.AIChannels[i].BuildName();
    }
}

// Switches an analog input on with its first signal that is not "off".
void SwitchAIOn(TRegConfig& config, std::size_t i) {
    for (std::uint8_t s = 0; s < config.Info.AIChannels[i].SignalCount; ++s) {
        config.AI[i].Signal = s;
        if (config.AI[i].IsOn()) return;
    }
    FAIL() << "no signal switches input " << i << " on";
}

constexpr std::int32_t Tag(unsigned kind, unsigned index) { return static_cast<std::int32_t>(kind << 16 | index); }

class ScriptedChooser final : public TMenuChooser {
public:
    explicit ScriptedChooser(std::optional<std::int32_t> answer) : FAnswer(answer) {}
    std::optional<std::int32_t> Choose(const TMenuItem& menu) override {
        Seen = menu;
        return FAnswer;
    }
    TMenuItem Seen;

private:
    std::optional<std::int32_t> FAnswer;
};

std::vector<const TMenuItem*> CheckedLeaves(const TMenuItem& item) {
    std::vector<const TMenuItem*> out;
    for (const TMenuItem& child : item.Items) {
        if (child.Checked) out.push_back(&child);
        for (const TMenuItem* c : CheckedLeaves(child)) out.push_back(c);
    }
    return out;
}

}  // namespace

TEST(UicommonMenu, ColumnBreaksEverySixteenItemsSeparatorsCounting) {
    TMenuItem menu;
    std::vector<int> breaks;
    for (int n = 1; n <= 49; ++n) {
        TMenuItem& item = n % 5 == 0 ? AddMenuSeparator(menu) : AddMenuItem(menu, "x", n);
        if (item.Break) breaks.push_back(n);
    }
    EXPECT_EQ(breaks, (std::vector<int>{17, 33, 49}));
}

TEST(UicommonMenu, CheckByTagWalksSubmenusAndNeverChecksHeads) {
    TMenuItem menu;
    AddMenuItem(menu, "a", Tag(1, 0));
    TMenuItem& head = AddMenuItem(menu, "group", Tag(1, 2));
    AddMenuItem(head, "b", Tag(1, 1));
    AddMenuItem(head, "c", Tag(1, 2)).Checked = true;
    CheckMenuItemByTag(menu, Tag(1, 1));
    EXPECT_FALSE(menu.Items[0].Checked);
    EXPECT_FALSE(menu.Items[1].Checked);
    EXPECT_TRUE(menu.Items[1].Items[0].Checked);
    EXPECT_FALSE(menu.Items[1].Items[1].Checked);
}

TEST(UicommonMenu, RethinkLinesHidesLeadingTrailingAndDoubledSeparators) {
    struct Case {
        std::string layout;  // '-' a separator, 'h' a hidden item, any other letter an item
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"-a--b-", {"a", "-", "b"}},
        {"a-h-b", {"a", "-", "b"}},
        {"--", {}},
        {"a-h", {"a"}},
        {"ab", {"a", "b"}},
    };
    for (const Case& c : cases) {
        TMenuItem menu;
        for (char ch : c.layout) {
            if (ch == '-')
                AddMenuSeparator(menu);
            else
                AddMenuItem(menu, std::string(1, ch), 1).Visible = ch != 'h';
        }
        RethinkLines(menu);
        EXPECT_EQ(Shown(menu), c.shown) << c.layout;
    }
}

TEST(UicommonChannelPicker, GroupsAnalogInputsBySourceKind) {
    struct Case {
        std::vector<std::uint8_t> kinds;
        std::vector<std::string> top;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0}, {" нет", " АВ>"}},
        {{0, 3, 2, 0}, {" нет", " АВ>", " ЧВ>", " МВ>"}},
        {{3, 2}, {" нет", " ЧВ>", " МВ>"}},
        {{1, 4, 9}, {" нет", " АВ>"}},  // kind 9 is listed nowhere
    };
    for (const Case& c : cases) {
        auto config = ConfigBuilder(RegVersion(2, 1, 140)).AI(static_cast<unsigned>(c.kinds.size())).Make();
        SetAIKinds(*config, c.kinds);
        TMenuItem menu;
        BuildChannelMenu(*config, menu, 1u << ckNone | 1u << ckAI);
        EXPECT_EQ(Shown(menu), c.top);
        EXPECT_EQ(menu.Items[0].Tag, 0);
        for (std::size_t g = 1; g < menu.Items.size(); ++g) EXPECT_EQ(menu.Items[g].Tag, ckAI);
    }
    // Each leaf lands in its group, in list order, tagged with its position.
    auto config = ConfigBuilder(RegVersion(2, 1, 140)).AI(4).Make();
    SetAIKinds(*config, {0, 3, 2, 0});
    TMenuItem menu;
    BuildChannelMenu(*config, menu, 1u << ckAI);
    ASSERT_EQ(Shown(menu), (std::vector<std::string>{" АВ>", " ЧВ>", " МВ>"}));
    EXPECT_EQ(Tags(menu.Items[0]), (std::vector<std::int32_t>{Tag(1, 0), Tag(1, 3)}));
    EXPECT_EQ(Shown(menu.Items[0]), (std::vector<std::string>{"АВ1", "АВ4"}));
    EXPECT_EQ(Tags(menu.Items[1]), (std::vector<std::int32_t>{Tag(1, 2)}));
    EXPECT_EQ(Tags(menu.Items[2]), (std::vector<std::int32_t>{Tag(1, 1)}));
}

TEST(UicommonChannelPicker, OtherKindsInOrderOnlyWhenTheDeviceHasThem) {
    auto config = ConfigBuilder(RegVersion(2, 1, 140)).AI(2).AO(2).DI(3).DO(2).Totalisers(2).Regulators(2).Make();
    TMenuItem menu;
    BuildChannelMenu(*config, menu, 0x7F);
    EXPECT_EQ(Shown(menu), (std::vector<std::string>{" нет", " АВ>", " АЕ>", " ДВ>", " Р>", " СМ>", "Регуляторы>"}));
    const std::vector<std::int32_t> heads = Tags(menu);
    EXPECT_EQ(heads, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Tags(menu.Items[3]), (std::vector<std::int32_t>{Tag(3, 0), Tag(3, 1), Tag(3, 2)}));
    EXPECT_EQ(Tags(menu.Items[6]), (std::vector<std::int32_t>{Tag(6, 0), Tag(6, 1)}));

    auto bare = ConfigBuilder(RegVersion(2, 1, 140)).AI(1).Make();
    BuildChannelMenu(*bare, menu, 0x7E);
    EXPECT_EQ(Shown(menu), (std::vector<std::string>{" АВ>"}));
}

TEST(UicommonChannelPicker, SeventeenthLeafOpensASecondColumn) {
    auto config = ConfigBuilder(RegVersion(2, 1, 140)).AI(17).Make();
    TMenuItem menu;
    BuildChannelMenu(*config, menu, 1u << ckAI);
    ASSERT_EQ(menu.Items.size(), 1u);
    const auto& leaves = menu.Items[0].Items;
    ASSERT_EQ(leaves.size(), 17u);
    for (std::size_t i = 0; i < leaves.size(); ++i) EXPECT_EQ(leaves[i].Break, i == 16) << i;
}

TEST(UicommonChannelPicker, UpdateChecksCurrentAndDisablesOwnAndUnusableChannels) {
    auto config = ConfigBuilder(RegVersion(2, 1, 140)).AI(4).DO(2).Make();
    for (std::size_t i = 0; i < 4; ++i) SwitchAIOn(*config, i);
    config->AI[1].Signal = config->Info.AIChannels[1].SignalCount;  // no signal: off
    ASSERT_FALSE(config->AI[1].IsOn());
    config->AI[3].Label = "печь";
    TMenuItem menu;
    BuildChannelMenu(*config, menu, 1u << ckNone | 1u << ckAI | 1u << ckDO);

    struct Case {
        std::int32_t current;
        TRegChannelRef own;
        std::vector<bool> aiEnabled, aiChecked, doEnabled;
        bool noneChecked;
    };
    const std::vector<Case> cases = {
        {Tag(1, 0), {ckAI, 2}, {true, false, false, true}, {true, false, false, false}, {true, true}, false},
        {Tag(4, 1), {ckDO, 1}, {true, false, true, true}, {false, false, false, false}, {true, false}, false},
        {0, {ckNone, 0}, {true, false, true, true}, {false, false, false, false}, {true, true}, true},
    };
    for (const Case& c : cases) {
        UpdateChannelMenu(*config, menu, c.current, c.own);
        EXPECT_EQ(menu.Items[0].Checked, c.noneChecked);
        const TMenuItem& ai = menu.Items[1];
        const TMenuItem& dout = menu.Items[2];
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(ai.Items[i].Enabled, c.aiEnabled[i]) << "AI " << i << " current " << c.current;
            EXPECT_EQ(ai.Items[i].Checked, c.aiChecked[i]) << "AI " << i;
        }
        for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(dout.Items[i].Enabled, c.doEnabled[i]) << "DO " << i;
        EXPECT_EQ(dout.Items[1].Checked, c.current == Tag(4, 1));
    }
    EXPECT_EQ(menu.Items[1].Items[3].Caption, config->GetChannelFullNameOf(ckAI, 3));
    EXPECT_NE(menu.Items[1].Items[3].Caption.find("печь"), std::string::npos);
}

TEST(UicommonSourcePicker, DiscreteInputGroupFromFirmwareTwoOneSixtySixTwo) {
    struct Case {
        std::uint32_t version;
        bool hasDI;
    };
    const std::vector<Case> cases = {
        {RegVersion(2, 1, 66, 1), false},
        {RegVersion(2, 2, 1, 0), false},
        {RegVersion(2, 1, 66, 2), true},
        {RegVersion(2, 1, 140), true},
    };
    for (const Case& c : cases) {
        auto config = ConfigBuilder(c.version).AI(2).DI(2).Make();
        TMenuItem menu;
        BuildSourceMenu(*config, menu, 0x1FF);
        const TMenuItem* di = Find(menu, " ДВ");
        EXPECT_EQ(di != nullptr, c.hasDI) << VersionToText(c.version);
        if (di) { EXPECT_EQ(Tags(*di), (std::vector<std::int32_t>{Tag(1, 0), Tag(1, 1)})); }
    }
}

TEST(UicommonSourcePicker, OrderOfGroupsAndTheRecorderLeaf) {
    auto config = ConfigBuilder(RegVersion(2, 1, 140)).AI(2).AO(1).DI(1).Summators(1).Totalisers(1)
                      .Counters(2).Timers(1).Schedule(3).Make();
    config->Info.PowerSupplyChannels.resize(1);
    config->Info.PowerSupplyChannels[0].Name = "ИП1";
    TMenuItem menu;
    BuildSourceMenu(*config, menu, 0x1FF);
    EXPECT_EQ(Shown(menu), (std::vector<std::string>{" АВ>", " АЕ>", " ДВ>", " ИП>", " СМ>", " СМ>", " СЧ>", " Т>",
                                                      "Расписание>", "Регистратор"}));
    EXPECT_EQ(Tags(menu), (std::vector<std::int32_t>{0, 6, 1, 7, 2, 2, 3, 5, 4, Tag(8, 0)}));
    EXPECT_EQ(Shown(*Find(menu, "Расписание")), (std::vector<std::string>{"№1", "№2", "№3"}));
    EXPECT_EQ(Tags(*Find(menu, " Т")), (std::vector<std::int32_t>{Tag(5, 0)}));
}

TEST(UicommonSourcePicker, ChosenRecorderIsCheckedWhenThePickerOpensAgain) {
    auto config = ConfigBuilder(RegVersion(2, 1, 140)).AI(2).Counters(1).Schedule(2).Make();
    TMenuItem menu;
    BuildSourceMenu(*config, menu, 1u << okAI | 1u << okCT | 1u << okSchedule | 1u << okSystem);
    const TMenuItem* recorder = Find(menu, "Регистратор");
    ASSERT_NE(recorder, nullptr);
    const std::int32_t chosen = recorder->Tag;
    EXPECT_EQ(chosen >> 16, okSystem);
    EXPECT_EQ(TagToIndex(chosen), 0);

    UpdateSourceMenu(*config, menu, chosen);
    const auto checked = CheckedLeaves(menu);
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0]->Caption, "Регистратор");

    // Another source moves the check and names the leaves by their objects.
    UpdateSourceMenu(*config, menu, Tag(okSchedule, 1));
    const TMenuItem* schedule = Find(menu, "Расписание");
    ASSERT_NE(schedule, nullptr);
    EXPECT_TRUE(schedule->Items[1].Checked);
    EXPECT_FALSE(Find(menu, "Регистратор")->Checked);
    EXPECT_EQ(schedule->Items[1].Caption, config->GetObjectName(okSchedule, 1));
    EXPECT_EQ(Find(menu, " СЧ")->Items[0].Caption, config->GetObjectName(okCT, 0));
}

TEST(UicommonActionPicker, EntriesByFirmwareAndEventKind) {
    struct Case {
        std::uint32_t version;
        unsigned eventKind;
        std::vector<std::string> top;
    };
    const std::vector<Case> cases = {
        {RegVersion(2, 1, 5), eakChannel,
         {"нет", "-", "авария ПТД", "событие", "запись", "-", "активировать Реле>", "включить Реле>",
          "выключить Реле>", "-", "уст. СМ>", "активировать СМ>", "включить СМ>", "выключить СМ>", "-",
          "активировать Таймер>", "включить Таймер>", "выключить Таймер>", "-", "Показать страницу>"}},
        {RegVersion(2, 1, 30), eakChannel,
         {"нет", "-", "авария>", "событие", "ПТД все", "запись", "-", "активировать Реле>", "включить Реле>",
          "выключить Реле>", "-", "уст. СМ>", "активировать СМ>", "включить СМ>", "выключить СМ>", "-",
          "активировать Таймер>", "включить Таймер>", "выключить Таймер>", "-", "Показать страницу>"}},
        {RegVersion(2, 1, 90), eakChannel,
         {"нет", "-", "ПТД все", "запись", "-", "включить Реле>", "выключить Реле>", "-", "уст. СМ>",
          "включить СМ>", "выключить СМ>", "-", "включить Таймер>", "выключить Таймер>", "-", "Показать страницу>",
          "выкл. уставки", "вкл. уставки"}},
        {RegVersion(2, 1, 30), eakTimer,
         {"нет", "-", "авария>", "событие", "ПТД все", "-", "включить Реле>", "выключить Реле>", "-", "уст. СМ>",
          "включить СМ>", "выключить СМ>", "-", "включить Таймер>", "выключить Таймер>", "-",
          "Показать страницу>"}},
        {RegVersion(2, 1, 30), eakSchedule,
         {"нет", "-", "запись", "-", "активировать Реле>", "включить Реле>", "выключить Реле>", "-", "уст. СМ>",
          "активировать СМ>", "включить СМ>", "выключить СМ>", "-", "активировать Таймер>", "включить Таймер>",
          "выключить Таймер>", "-", "вкл ЖКИ", "-", "Показать страницу>"}},
    };
    for (const Case& c : cases) {
        auto config = ConfigBuilder(c.version).AI(1).DO(2).Summators(1).Timers(1).Make();
        TMenuItem menu;
        BuildEventActionMenu(*config, menu, c.eventKind);
        EXPECT_EQ(Shown(menu), c.top) << VersionToText(c.version) << " kind " << c.eventKind;
        if (const TMenuItem* alarm = Find(menu, "авария")) {
            const std::vector<std::int32_t> expected =
                c.eventKind == eakChannel ? std::vector<std::int32_t>{Tag(1, 0), Tag(1, 1)}
                                          : std::vector<std::int32_t>{Tag(1, 0)};
            EXPECT_EQ(Tags(*alarm), expected);
            EXPECT_EQ(alarm->Items[0].Caption, "авария ПТД");
        }
    }
}

TEST(UicommonActionPicker, LeavesCarryTypeAndTargetWithTheTargetsLabel) {
    auto config = ConfigBuilder(RegVersion(2, 1, 140)).AI(1).DO(3).Counters(2).Totalisers(1).Make();
    config->CT[1].Label = "вода";
    TMenuItem menu;
    BuildEventActionMenu(*config, menu, eakChannel);
    EXPECT_EQ(Tags(*Find(menu, "включить Реле")), (std::vector<std::int32_t>{Tag(5, 0), Tag(5, 1), Tag(5, 2)}));
    const TMenuItem& plus = Find(menu, "+ СЧ")->Items[1];
    EXPECT_EQ(plus.Tag, Tag(12, 1));
    EXPECT_EQ(plus.Caption, config->GetEventJobText(12, 1, true));
    EXPECT_NE(plus.Caption.find("вода"), std::string::npos);
    EXPECT_EQ(Tags(*Find(menu, "-шаг СМ")), (std::vector<std::int32_t>{Tag(25, 0)}));
    EXPECT_EQ(Find(menu, "вкл. отчет СМ"), nullptr);

    config->Info.Options |= 1u << 31;  // totaliser report actions
    BuildEventActionMenu(*config, menu, eakChannel);
    EXPECT_EQ(Tags(*Find(menu, "уст. нуля СМ")), (std::vector<std::int32_t>{Tag(30, 0)}));
}

TEST(UicommonActionPicker, PageActionsWithTabloAndNeighbours) {
    struct Case {
        bool tablo;
        std::vector<std::int32_t> tags;  // 0 for a separator
    };
    std::vector<std::int32_t> pages;
    for (unsigned p = 0; p < 8; ++p) pages.push_back(Tag(18, p));
    auto with = [&pages](std::vector<std::int32_t> tail) {
        std::vector<std::int32_t> all = pages;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const std::vector<Case> cases = {
        {true, with({0, Tag(18, 8), 0, Tag(18, 9), Tag(18, 10)})},
        {false, with({0, Tag(18, 8), Tag(18, 9)})},
    };
    for (const Case& c : cases) {
        ConfigBuilder builder(RegVersion(2, 1, 140));
        builder.AI(1).Pages(8, 4);
        if (c.tablo) builder.Tablo();
        auto config = builder.Make();
        TMenuItem menu;
        BuildEventActionMenu(*config, menu, eakChannel);
        const TMenuItem* show = Find(menu, "Показать страницу");
        ASSERT_NE(show, nullptr);
        EXPECT_EQ(Tags(*show), c.tags) << "tablo " << c.tablo;
        EXPECT_EQ(show->Items[0].Caption, config->GetEventJobText(18, 0, true));
    }
    // Before the tablo link the submenu holds the pages alone.
    auto old = ConfigBuilder(RegVersion(2, 1, 100)).AI(1).Pages(8, 4).Tablo().Make();
    TMenuItem menu;
    BuildEventActionMenu(*old, menu, eakChannel);
    EXPECT_EQ(Tags(*Find(menu, "Показать страницу")), pages);
}

TEST(UicommonActionPicker, PickStoresTheChoiceAndACancelKeepsTheCode) {
    auto config = ConfigBuilder(RegVersion(2, 1, 140)).AI(1).DO(3).Make();
    struct Case {
        TRegJob code;
        std::optional<std::int32_t> answer;
        bool picked;
        TRegJob after;
        std::vector<std::int32_t> checkedTags;  // what the chooser was shown checked
    };
    const std::vector<Case> cases = {
        {MakeJob(5, 1), Tag(6, 2), true, MakeJob(6, 2), {Tag(5, 1)}},
        {MakeJob(5, 1), std::nullopt, false, MakeJob(5, 1), {Tag(5, 1)}},
        {MakeJob(0, 0), Tag(3, 0), true, MakeJob(3, 0), {Tag(0, 0)}},
        // A type above 30 or a target beyond the lists checks nothing and stays.
        {MakeJob(31, 0), std::nullopt, false, MakeJob(31, 0), {}},
        {MakeJob(5, 9), std::nullopt, false, MakeJob(5, 9), {}},
    };
    for (const Case& c : cases) {
        ScriptedChooser chooser(c.answer);
        TRegJob code = c.code;
        EXPECT_EQ(PickEventAction(chooser, *config, eakChannel, code), c.picked);
        EXPECT_EQ(code, c.after);
        std::vector<std::int32_t> checked;
        for (const TMenuItem* item : CheckedLeaves(chooser.Seen)) checked.push_back(item->Tag);
        EXPECT_EQ(checked, c.checkedTags) << "code " << c.code;
    }
    EXPECT_EQ(config->GetEventJobTextPacked(MakeJob(31, 0), false), "31");
}
