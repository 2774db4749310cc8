/*
 * Builds device configurations in memory and checks the section tree derived from them: which
 * nodes appear, in what order and under which keys. A configuration comes from ConfigBuilder, may
 * get extra option bits, and goes through BuildSectionNodes, whose flat list is compared as text
 * or searched by kind. The later tests cover what hangs on those keys: packing them into one
 * number, finding a selection again after the tree changes, and choosing how a section's edits are
 * committed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configurator/core/Mainformtree.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"

using namespace Configurator;
using testsupport::ConfigBuilder;

namespace {

// The notes behind these masks read byte.bit, with the option word starting at byte 112. Bit 10 is
// bit 2 of the word's second byte, hence 113.2.
constexpr std::uint32_t BitTextPanels = 1u << 10;   // 113.2
constexpr std::uint32_t BitScript = 1u << 15;       // 113.7
constexpr std::uint32_t BitIndicators = 1u << 24;   // 115.0
constexpr std::uint32_t BitIndicators2 = 1u << 27;  // 115.3

// "kind:index caption" per node, children indented by two spaces.
std::vector<std::string> Outline(const TRegConfig& config) {
    std::vector<std::string> lines;
    // The list is flat and parents come before their children, so the Root flag alone decides the
    // indent; there are just two levels.
    for (const TSectionNode& n : BuildSectionNodes(config))
        lines.push_back(std::string(n.Root ? "" : "  ") + std::to_string(n.Key.Kind) + ":" +
                        std::to_string(n.Key.Index) + " " + n.Caption);
    return lines;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(SectionTree, EmptyConfigurationShowsOnlyTheNotLoadedNode) {
    TRegConfig empty;
    EXPECT_EQ(Outline(empty), (Lines{"1:0 конфигурация не загружена"}));
}

TEST(SectionTree, FullDeviceInTreeOrder) {
    auto c = ConfigBuilder(RegVersion(2, 1, 140))
                 .AI(4).AO(2).DI(3).DO(2).PowerSupplies(2)
                 .Summators(1).Counters(1).Totalisers(2).Timers(2).Schedule().Regulators(1).TagFields(2)
                 .UserTables(2).Pages(2, 6).Tablo()
                 .Make();
    // The bits are or-ed in because the builder has already set capability bits of its own, such
    // as the totalisers' bit 9; a plain assignment would drop those sections.
    c->Info.Options |= BitTextPanels | BitIndicators | BitIndicators2 | BitScript;
    c->Info.FactoryNumber = 1234;
    // The order is the tree's own and not numeric: 18 stands between 13 and 14. Captions repeat (9
    // and 11, or 15 to 17), so only the key tells such nodes apart. Page indexes count from 0
    // while their captions count from 1.
    const Lines expected{
        "1:0 Регистратор №1234",
        "2:0 Каналы",
        "  3:0 Аналоговые входы",
        "  4:0 Аналоговые выходы",
        "  5:0 Дискретные входы",
        "  6:0 Дискретные выходы",
        "  7:0 Источники питания",
        "8:0 Доп. функции",
        "  9:0 Сумматоры (СМ)",
        "  10:0 Счетчики (СЧ)",
        "  11:0 Сумматоры (СМ)",
        "  12:0 Таймеры (Т)",
        "  13:0 Расписание",
        "  18:0 Регуляторы",
        "  14:0 Метки",
        "  15:0 Табло",
        "  16:0 Табло",
        "  17:0 Табло",
        "  19:0 Программа",
        "  20:0 Таблицы",
        "21:0 Отображение",
        "  22:0 Страница 1",
        "  22:1 Страница 2",
        "  23:0 Страница \"Табло\"",
        "24:0 Общие настройки",
        "25:0 Активные события",
    };
    EXPECT_EQ(Outline(*c), expected);
}

TEST(SectionTree, DevicesWithoutSectionsShowOnlyTheRoots) {
    // With no inputs, no pages and no functions, the group roots still appear, just without
    // children.
    auto c = ConfigBuilder(RegVersion(2, 1, 140)).AI(0).Pages(0, 6).Make();
    c->Info.FactoryNumber = 7;
    EXPECT_EQ(Outline(*c), (Lines{"1:0 Регистратор №7", "2:0 Каналы", "8:0 Доп. функции", "21:0 Отображение",
                                  "24:0 Общие настройки", "25:0 Активные события"}));
}

// Which child kinds appear, by firmware and capability.
TEST(SectionTree, SectionsFollowFirmwareGates) {
    // Each row sets up one gate and looks for one kind. The gate for discrete outputs is not a
    // plain minimum version: 2.1.54 has them, yet the higher 2.2.1 does not, and 1.10.6 does.
    struct Case {
        const char* what;
        ConfigBuilder builder;
        std::uint16_t kind;
        bool shown;
    } cases[] = {
        {"2.2.1 has no configurable discrete outputs", ConfigBuilder(RegVersion(2, 2, 1)).DO(2), skDO, false},
        {"2.1.54 has them", ConfigBuilder(RegVersion(2, 1, 54)).DO(2), skDO, true},
        {"2.1.53 has not", ConfigBuilder(RegVersion(2, 1, 53)).DO(2), skDO, false},
        {"1.10.6 has them", ConfigBuilder(RegVersion(1, 10, 6)).DO(1), skDO, true},
        {"outputs gated but none on the device", ConfigBuilder(RegVersion(2, 1, 140)).DO(0), skDO, false},
        {"1.5.x has no schedule page", ConfigBuilder(RegVersion(1, 5, 9)).Schedule(), skSchedule, false},
        {"1.6.0 has one", ConfigBuilder(RegVersion(1, 6, 0)).Schedule(), skSchedule, true},
        {"no schedule items, no page", ConfigBuilder(RegVersion(2, 1, 140)), skSchedule, false},
        {"no tablo bit, no tablo page", ConfigBuilder(RegVersion(2, 1, 140)), skTablo, false},
        {"no regulator bit, no regulators", ConfigBuilder(RegVersion(2, 1, 140)), skCtl, false},
    };
    for (auto& c : cases) {
        const auto config = c.builder.Make();
        bool found = false;
        for (const auto& n : BuildSectionNodes(*config)) found |= n.Key.Kind == c.kind;
        EXPECT_EQ(found, c.shown) << c.what;
    }
}

TEST(SectionTree, PanelsAndFirstGenerationIndicatorsAreTwoNodes) {
    auto c = ConfigBuilder(RegVersion(2, 1, 140)).Make();
    // BitIndicators2 is left out, so the third node with this caption, seen in the full device,
    // must not appear.
    c->Info.Options |= BitTextPanels | BitIndicators;
    std::vector<TNodeKey> tablo;
    for (const auto& n : BuildSectionNodes(*c))
        if (n.Caption == "Табло") tablo.push_back(n.Key);
    // A wrong count has to stop the test here, since the next lines index the vector unchecked.
    ASSERT_EQ(tablo.size(), 2u);
    EXPECT_EQ(tablo[0], (TNodeKey{skCP, 0}));
    EXPECT_EQ(tablo[1], (TNodeKey{skKVD2, 0}));
}

TEST(SectionTree, NodeKeysPackKindLowAndIndexHigh) {
    const TNodeKey page{skDisplayPage, 3};
    // The kind fills the low 16 bits and the index the high 16. A display page is kind 22, or
    // 0x16, so index 3 gives 3 * 65536 + 22 = 0x00030016.
    EXPECT_EQ(page.Packed(), 0x00030016u);
    EXPECT_EQ(TNodeKey::FromPacked(0x00030016u), page);
    EXPECT_NE((TNodeKey{skDisplayPage, 0}), page);
}

TEST(SectionTree, RestoreSelectionFallsBackInItsOrder) {
    auto nodes = [](std::initializer_list<TNodeKey> keys) {
        std::vector<TSectionNode> v;
        // Caption and root flag are the same in every node, so the expected results rest on the
        // keys alone.
        for (TNodeKey k : keys) v.push_back({k, "", false});
        return v;
    };
    const TNodeKey recorder{skRecorder, 0}, ai{skAI, 0}, ao{skAO, 0}, di{skDI, 0}, page0{skDisplayPage, 0},
        page1{skDisplayPage, 1}, general{skGeneral, 0};
    // The wanted key wins if the tree still has it. Otherwise the search goes by kind, not by
    // place in the tree: analog inputs, analog outputs, discrete inputs, display page 0, and last
    // the recorder node. In the second row ao stands before ai, yet ai is chosen.
    struct Case {
        std::vector<TSectionNode> tree;
        TNodeKey wanted, expected;
    } cases[] = {
        {nodes({recorder, ai, ao, general}), general, general},  // still there
        {nodes({recorder, ao, ai, general}), page1, ai},          // inputs before outputs
        {nodes({recorder, ao, di, page0}), page1, ao},
        {nodes({recorder, di, page0}), {skTags, 0}, di},
        {nodes({recorder, page0, page1, general}), {skAI, 0}, page0},
        {nodes({recorder, page1, general}), {skAI, 0}, recorder},  // only page 0 counts
        {nodes({recorder}), {}, recorder},
    };
    for (const auto& c : cases) EXPECT_EQ(RestoreSelectionKey(c.tree, c.wanted), c.expected) << c.wanted.Packed();
}

TEST(SectionTree, CommitCallsByKind) {
    auto withPages = ConfigBuilder(RegVersion(2, 1, 140)).Pages(2, 6).Make();
    auto noPages = ConfigBuilder(RegVersion(2, 1, 140)).Pages(0, 6).Make();
    // The kinds are listed by hand, so a new kind must be added to one of these three lists; the
    // loops cannot notice that it is absent.
    for (TSectionKind k : {skAI, skAO, skDI, skDO, skIP, skSM, skCT, skTTL, skTMR, skSchedule, skTags, skCP,
                           skKVD2, skKVD2v2, skCtl, skKSX, skUserTables})
        EXPECT_EQ(CommitCallOf(k, withPages->Info), TCommitCall::EndEdit) << k;
    for (TSectionKind k : {skDisplay, skDisplayPage, skTablo, skGeneral})
        EXPECT_EQ(CommitCallOf(k, withPages->Info), TCommitCall::Apply) << k;
    for (TSectionKind k : {skNone, skRecorder, skChannels, skFunctions, skEvents})
        EXPECT_EQ(CommitCallOf(k, withPages->Info), TCommitCall::Nothing) << k;
    // The call depends on the device as well as the kind: the same page kind that is applied above
    // has nothing to commit when the device has no pages.
    EXPECT_EQ(CommitCallOf(skDisplayPage, noPages->Info), TCommitCall::Nothing);
}

TEST(SectionTree, CallOrdersNameEveryFrameOnce) {
    // Every kind with a frame is bound; all but the script frame end editing
    // by EndEdit (the script frame's stand-in follows the list).
    std::vector<int> bound(SectionKindCount), ended(SectionKindCount);
    for (auto k : SetConfigOrder) ++bound[k];
    for (auto k : EndEditOrder) ++ended[k];
    for (unsigned k = 0; k < SectionKindCount; ++k) {
        EXPECT_EQ(bound[k], HasFrame(TSectionKind(k)) ? 1 : 0) << k;
        // The conditional operator binds last, so this reads as (has a frame and is not skKSX) ? 1
        // : 0.
        EXPECT_EQ(ended[k], HasFrame(TSectionKind(k)) && k != skKSX ? 1 : 0) << k;
    }
}

// Totalisers go by their capability bit with their count, as the file does.
TEST(SectionTree, TotalisersCountedWithoutTheirBitHaveNoPage) {
    const auto shown = [](const TRegConfig& c) {
        for (const auto& n : BuildSectionNodes(c))
            if (n.Key.Kind == skTTL) return true;
        return false;
    };
    auto c = ConfigBuilder(RegVersion(2, 1, 160)).Totalisers(16).Make();
    EXPECT_TRUE(shown(*c));
    // Only the bit is cleared and the count of 16 stays, which shows that the count alone does not
    // bring up the page.
    c->Info.Options &= ~(1u << 9);  // 113.1
    EXPECT_FALSE(shown(*c));
}
