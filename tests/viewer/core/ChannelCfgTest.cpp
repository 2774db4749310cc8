#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archivemodel/ArchiveFixtures.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "viewer/core/Channelcfg.h"

namespace {

using RegArchive::TRegCfgImp;
using RegArchive::TRegChannelID;

std::string Joined(const Viewer::TChannelCfgItem& item) {
    std::string out = item.Caption;
    for (const std::string& c : item.Columns) out += "|" + c;
    return out + "|img" + std::to_string(item.Image);
}

TEST(ChannelCfg, ColumnsFollowTheGroupAndTheChannelKind) {
    struct TCase {
        std::int32_t Group;
        std::int32_t ChType;
        std::string Shown;
    };
    const TCase cases[] = {
        {0, 0, "|4-20 мА|0|20|мА|0,00|T1|img-1"},
        {1, 1, "|4-20 мА|0|20|мА|0,00|T1|img-1"},
        {2, 2, "|4-20 мА|||||T1|img-1"},
        {3, 3, "|4-20 мА|||||T1|img-1"},
        {4, 4, "|4-20 мА|||мА|0,00|T1|img-1"},
        {5, 5, "|4-20 мА|||мА|0,00|T1|img-1"},
        {6, 4, "|4-20 мА|||мА|0,00|T1|img-1"},
        {7, 0, "|4-20 мА|0|20|мА|0,00|T1|img3"},
        {7, 1, "|4-20 мА|0|20|мА|0,00|T1|img3"},
        {7, 2, "|4-20 мА|||||T1|img3"},
        {7, 4, "|4-20 мА|||||T1|img3"},
        {7, 6, "|img-1"},
        {8, 8, "|img-1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Group) + "/" + std::to_string(c.ChType));
        TRegCfgImp::TChannelGroup g;
        g.Kind = c.Group;
        auto& r = g.Channels.emplace_back(g, TRegChannelID(c.ChType, 0));
        r.Label = c.Group == 8 ? "№7 (M)" : "T1";
        r.Description = "4-20 мА";
        r.LowText = "0";
        r.HighText = "20";
        r.Units = "мА";
        r.Precision = 2;
        r.ColorIndex = 3;
        // The event log shows its text, every channel its short name.
        EXPECT_EQ(Joined(Viewer::ChannelCfgItem(g, r)), (c.Group == 8 ? r.Label : r.ID.Name) + c.Shown);
        EXPECT_FALSE(r.ID.Name.empty());
    }
}

TEST(ChannelCfg, DecimalsReadAsZeroWithThatManyPlaces) {
    EXPECT_EQ(Viewer::DecimalsSample(0), "0");
    EXPECT_EQ(Viewer::DecimalsSample(3), "0,000");
}

TEST(ChannelCfg, CaptionNamesTheConfigurationWhenItHasAName) {
    auto c = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).Make();
    c->Info.FactoryNumber = 1234;
    const std::string model = c->Info.GetModelName();
    ASSERT_FALSE(model.empty());
    EXPECT_EQ(Viewer::ChannelCfgCaption(*c), "Конфигурация №1234, " + model);
    c->DeviceDescription = "Котельная";
    EXPECT_EQ(Viewer::ChannelCfgCaption(*c), "Конфигурация \"Котельная\" (№1234, " + model + ")");
}

TEST(ChannelCfg, TicksAreStoredOnlyForALoadedConfigurationWithOneTicked) {
    archivemodeltest::TScriptedPrompt prompt;
    TRegCfgImp::TChannelGroup g;
    g.Channels.emplace_back(g, TRegChannelID(0, 0));
    g.Channels.emplace_back(g, TRegChannelID(0, 1));
    auto& a = g.Channels[0];
    auto& b = g.Channels[1];
    a.Selected = true;  // a tick left from before must not survive an empty list of ticks
    auto loaded = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).Make();
    auto empty = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).NotLoaded().Make();
    empty->Info.Empty = true;

    EXPECT_FALSE(Viewer::StoreChannelTicks(*empty, {{&a, false}, {&b, true}}));
    EXPECT_TRUE(a.Selected);  // nothing stored
    EXPECT_FALSE(Viewer::StoreChannelTicks(*loaded, {{&a, false}, {&b, false}}));
    EXPECT_FALSE(a.Selected);
    EXPECT_TRUE(Viewer::StoreChannelTicks(*loaded, {{&a, false}, {&b, true}}));
    EXPECT_FALSE(a.Selected);
    EXPECT_TRUE(b.Selected);
    ASSERT_EQ(prompt.Shown.size(), 2u);
    EXPECT_EQ(prompt.Shown[0].second, "Конфигурация не загружена");
    EXPECT_EQ(prompt.Shown[1].second, "Выберите каналы");
}

}  // namespace
