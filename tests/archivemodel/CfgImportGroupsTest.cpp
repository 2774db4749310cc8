/*
 * Checks which channel groups the import builds from a recorder's configuration, in which order,
 * and what each record in them holds. BuildGroups needs no database, so the importer gets a null
 * connection throughout. Most configurations go through a .cfg file first; the others come
 * straight from the builder, so that load flags and bad references can be set by hand. Groups are
 * told apart by Kind: 0 to 5 for channel kinds, 6 for totalisers, 7 for a display page and 8 for
 * the event log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CfgImportFixtures.h"
#include "archivemodel/Regcfgimp.h"

namespace {

using namespace archivemodeltest;
using RegArchive::TRegCfgImp;

std::vector<int> Kinds(const TRegCfgImp& imp) {
    std::vector<int> kinds;
    for (const auto& g : imp.Groups) kinds.push_back(g->Kind);
    return kinds;
}

std::vector<std::string> Names(const TRegCfgImp& imp) {
    std::vector<std::string> names;
    for (const auto& g : imp.Groups) names.push_back(g->Name);
    return names;
}

// "ch_type.ch_index" of each record.
std::string Keys(const TRegCfgImp::TChannelGroup& g) {
    // A group without records gives an empty text, so an empty group still shows up in a list of
    // keys, unlike a group that was not built.
    std::string out;
    for (const auto& r : g.Channels) out += (out.empty() ? "" : " ") + std::to_string(r.ID.ch_type) + "." +
                                            std::to_string(r.ID.ch_index);
    return out;
}

// A 2.x recorder with every kind; the second input switched off; page 1
// holding a slot of every reference kind, page 2 left empty.
std::unique_ptr<TRegConfig> Full2x() {
    return ThroughFile(Recorder(Firmware2x).AI(3).AO(2).DI(2).DO(2).Summators(2).Counters(1).Timers(1).Make(),
                       [](TRegConfig& c) {
                           // ThroughFile turns every input on before it calls this function, so
                           // switching one off has to happen here. Position 0 of the signal list
                           // is the "off" type.
                           c.AI[1].Signal = 0;
                           // Only the first discrete input gets an active mode. The second stays
                           // listed in its own group, but its page slot gives no record.
                           c.DI[0].ModeIndex = ActiveMode(c, 0);
                           c.DisplayPages[0].Label = "Котёл";
                           // These two scale ends have more digits than the text form keeps, and
                           // the second is large enough to need an exponent.
                           SetSlot(c, 0, 0, ckAI, 0, 1, 0.12345678f, 12345678.0f);
                           SetSlot(c, 0, 1, ckAI, 1, 2);   // switched off
                           SetSlot(c, 0, 2, ckAO, 1, 3, -5, 5);
                           SetSlot(c, 0, 3, ckDI, 0, 4);
                           SetSlot(c, 0, 4, ckDI, 1, 4);   // its mode code is 0
                           SetSlot(c, 0, 5, ckDO, 1, 5);
                           SetSlot(c, 0, 6, ckCtl, 0, 6);  // a regulator has no record
                           SetSlot(c, 0, 8, ckTTL, 0, 8);  // the device has no totalisers
                       });
}

TEST(CfgImportGroups, EveryKindInOrderWithItsChannels) {
    auto c = Full2x();
    TRegCfgImp imp(nullptr);
    imp.BuildGroups(*c);
    EXPECT_EQ(imp.Name, "Котельная 2");
    // Kind 6 is missing because this firmware has summators and counters instead. The timer gets
    // no group, and neither does the second page, on which no slot is set.
    EXPECT_EQ(Kinds(imp), (std::vector<int>{0, 1, 2, 3, 4, 5, 7, 8}));
    EXPECT_EQ(Names(imp), (std::vector<std::string>{"Аналоговые входы", "Аналоговые выходы", "Дискретные входы",
                                                    "Дискретные выходы", "Сумматоры", "Счетчики", "Страница 1",
                                                    "Журнал событий"}));
    const auto& g = imp.Groups;
    EXPECT_EQ(Keys(*g[0]), "0.0 0.2");  // the switched-off input is left out
    EXPECT_EQ(Keys(*g[1]), "1.0 1.1");
    EXPECT_EQ(Keys(*g[2]), "2.0 2.1");
    EXPECT_EQ(Keys(*g[3]), "3.0 3.1");
    EXPECT_EQ(Keys(*g[4]), "4.0 4.1");
    EXPECT_EQ(Keys(*g[5]), "5.0");
    // Of the eight slots set on the page, 0, 2, 3 and 5 give records. The switched-off input, the
    // discrete input without a mode, the regulator and the totaliser are passed over without an
    // error.
    EXPECT_EQ(Keys(*g[6]), "0.0 1.1 2.0 3.1");
    for (const auto& group : g) {
        SCOPED_TRACE(group->Name);
        EXPECT_EQ(group->Caption, group->Kind == 7 ? "Котёл" : "");
        // The value is 0 for the first page and also for groups that are not pages, so PageIndex
        // alone does not tell whether a group is a page; Kind does.
        EXPECT_EQ(group->PageIndex, 0);
        for (const auto& r : group->Channels) {
            EXPECT_EQ(r.Group, group.get());
            EXPECT_FALSE(r.Selected);
        }
    }

    // Position 1 in the group is the recorder's input 2, since input 1 is switched off. A record's
    // place in its group is therefore not its channel index.
    const auto& ai = g[0]->Channels[1];
    const auto& entry = c->Info.AIChannels[2];
    EXPECT_EQ(ai.ID.s_type, entry.Kind);
    EXPECT_EQ(ai.ID.s_index, entry.Number);
    EXPECT_EQ(ai.ID.data, static_cast<std::int32_t>(entry.SignalMask));
    EXPECT_EQ(ai.Label, "T3");
    EXPECT_EQ(ai.Units, "мА");
    EXPECT_EQ(ai.ColorIndex, -1);
    EXPECT_EQ(ai.LowText, "0");
    EXPECT_EQ(ai.HighText, "20");
    EXPECT_EQ(ai.HighValue, 20);
    EXPECT_EQ(ai.Precision, 1);
    EXPECT_EQ(ai.Description, RegArchive::ChannelSettingsText(*c, ai.ID));
    EXPECT_FALSE(ai.Description.empty());

    const auto& ao = g[1]->Channels[0];  // a current output: the device's range
    EXPECT_EQ(ao.Label, "Out1");
    EXPECT_EQ(ao.Units, "мА");
    EXPECT_EQ(ao.LowValue, 4);
    EXPECT_EQ(ao.HighValue, 20);
    EXPECT_EQ(ao.Precision, 2);
    EXPECT_EQ(ao.LowText, "4");

    const auto& di = g[2]->Channels[1];
    EXPECT_EQ(di.ID.data, c->Info.DIChannels[1].RawModeByte);
    EXPECT_EQ(di.Label, "Door2");
    EXPECT_EQ(di.LowText, "");
    EXPECT_EQ(di.Units, "");
    const auto& sm = g[4]->Channels[1];
    EXPECT_EQ(sm.Label, "Sum2");
    EXPECT_EQ(sm.Units, "m3");
    EXPECT_EQ(sm.Precision, 3);
    EXPECT_EQ(sm.ID.s_index, 1);
    EXPECT_EQ(g[5]->Channels[0].Units, "pcs");

    // Page records keep the slot's scale and colour; a page's input has the
    // input's identity, its discrete input the short one.
    const auto& page = g[6]->Channels;
    EXPECT_EQ(page[0].ID.s_type, c->Info.AIChannels[0].Kind);
    // The slot keeps a float, so the expected value is the float widened to double; the plain
    // double 0.12345678 would not compare equal.
    EXPECT_EQ(page[0].LowValue, double(0.12345678f));
    // Scale texts use a decimal comma and seven significant digits: 0.12345678 becomes 0,1234568
    // and 12345678 becomes 1,234568E7.
    EXPECT_EQ(page[0].LowText, "0,1234568");
    EXPECT_EQ(page[0].HighText, "1,234568E7");
    EXPECT_EQ(page[0].Units, "мА");
    EXPECT_EQ(page[1].LowText, "-5");
    EXPECT_EQ(page[1].HighText, "5");
    // The same input in the group of discrete inputs carries its raw mode byte here, so the two
    // records of one channel differ in ID.data.
    EXPECT_EQ(page[2].ID.data, 0);
    std::vector<int> colors;
    for (const auto& r : page) colors.push_back(r.ColorIndex);
    EXPECT_EQ(colors, (std::vector<int>{1, 3, 4, 5}));

    const auto& log = g[7]->Channels;
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].ID.ch_type, 8);
    EXPECT_EQ(log[0].Label, "№4711 (" + c->Info.GetModelName() + ")");
    EXPECT_EQ(log[0].Description, "");
}

TEST(CfgImportGroups, GroupsOfEachFirmwareLine) {
    // Each configuration lists the expected kinds and, in the same order, the keys of each group.
    // Totalisers share ch_type 4 with summators and differ from them only in the group's kind, 6
    // against 4. Slot 15 is the last of the 16 that a page has on the totaliser firmware.
    const struct {
        const char* Name;
        std::unique_ptr<TRegConfig> Config;
        std::vector<int> Kinds;
        std::vector<std::string> Keys;  // of every group in order
    } cases[] = {
        {"1.x", ThroughFile(Recorder(Firmware1x).AI(2).DI(1).DO(1).Summators(1).Counters(2).Make(),
                            [](TRegConfig& c) { SetSlot(c, 1, 3, ckDO, 0, 2); }),
         {0, 2, 3, 4, 5, 7, 8},
         {"0.0 0.1", "2.0", "3.0", "4.0", "5.0 5.1", "3.0", "8.0"}},
        {"totalisers", ThroughFile(Recorder(FirmwareTotalisers).AI(1).Totalisers(2).Make(),
                                   [](TRegConfig& c) { SetSlot(c, 0, 15, ckTTL, 1, 2); }),
         {0, 6, 7, 8},
         {"0.0", "4.0 4.1", "4.1", "8.0"}},
        {"an empty page group", ThroughFile(Recorder(Firmware2x).AI(1).Make(), [](TRegConfig& c) {
             // With its only input off, the input group is still built, but empty. The same goes
             // for the page: a slot is assigned, so the page gets its group although the slot
             // gives no record.
             c.AI[0].Signal = 0;
             SetSlot(c, 1, 0, ckAI, 0, 0);
             c.Info.DeviceWord = 0;  // no event log
         }),
         {0, 7},
         {"", ""}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        TRegCfgImp imp(nullptr);
        imp.BuildGroups(*k.Config);
        EXPECT_EQ(Kinds(imp), k.Kinds);
        std::vector<std::string> keys;
        for (const auto& g : imp.Groups) keys.push_back(Keys(*g));
        EXPECT_EQ(keys, k.Keys);
    }
}

TEST(CfgImportGroups, TotaliserGroupAndPageRecordsHaveTheTotalisersValues) {
    auto c = ThroughFile(Recorder(FirmwareTotalisers).AI(1).Totalisers(2).Make(),
                         [](TRegConfig& c) { SetSlot(c, 1, 0, ckTTL, 1, 2); });
    TRegCfgImp imp(nullptr);
    imp.BuildGroups(*c);
    ASSERT_EQ(Kinds(imp), (std::vector<int>{0, 6, 7, 8}));
    EXPECT_EQ(imp.Groups[1]->Name, "Сумматоры");
    // The totaliser is read once from its own group and once from the page, and both records must
    // agree. LowText is empty in both, although SetSlot gave the slot a scale of 0 to 100.
    for (const auto* r : {&imp.Groups[1]->Channels[1], &imp.Groups[2]->Channels[0]}) {
        EXPECT_EQ(r->Label, "Total2");
        EXPECT_EQ(r->Units, "GJ");
        EXPECT_EQ(r->Precision, 2);
        EXPECT_EQ(r->LowText, "");
        EXPECT_NE(r->Description.find("функция: "), std::string::npos);
    }
    EXPECT_EQ(imp.Groups[2]->Name, "Страница 2");
    // The page index counts from 0 while the page's name counts from 1.
    EXPECT_EQ(imp.Groups[2]->PageIndex, 1);
    EXPECT_EQ(imp.Groups[2]->Channels[0].ColorIndex, 2);
}

TEST(CfgImportGroups, SlotsBeyondTheDevicesChannelsGiveNoRecord) {
    auto c = Recorder(Firmware2x).AI(2).AO(1).DI(1).DO(1).Make();
    // This configuration does not pass through a file, so the flags that mark its tables as loaded
    // are set by hand.
    c->ChannelsLoaded = 1;
    c->TTLLoaded = 1;
    for (std::size_t i = 0; i < c->AI.size(); ++i) c->AI[i].Signal = 1;
    // Each of the first four slots points one past the end: index 2 of two inputs, index 1 of a
    // single output or discrete channel. The totaliser slot points into an empty table. They must
    // be skipped, not raise.
    SetSlot(*c, 0, 0, ckAI, 2, 0);
    SetSlot(*c, 0, 1, ckAO, 1, 1);
    SetSlot(*c, 0, 2, ckDI, 1, 2);
    SetSlot(*c, 0, 3, ckDO, 1, 3);
    SetSlot(*c, 0, 4, ckTTL, 0, 4);
    SetSlot(*c, 0, 5, ckAI, 1, 5);  // the one slot that resolves
    TRegCfgImp imp(nullptr);
    imp.BuildGroups(*c);
    ASSERT_EQ(Kinds(imp), (std::vector<int>{0, 1, 2, 3, 7}));
    EXPECT_EQ(Keys(*imp.Groups[4]), "0.1");
    EXPECT_EQ(imp.Groups[4]->Channels[0].ColorIndex, 5);
}

TEST(CfgImportGroups, WithoutChannelTablesOnlyTheBlocksAndTheEventLog) {
    // ChannelsLoaded is 0 in all cases, which holds back the input, output and page groups. Extras
    // then decides on summators and counters, TTL on totalisers, and a nonzero EventWord on the
    // event log. A flag for a table the firmware does not have changes nothing, as TTL in the
    // second case shows.
    const struct {
        const char* Name;
        bool Totalisers;
        std::uint8_t Extras, TTL;
        std::uint32_t EventWord;
        std::vector<int> Kinds;
    } cases[] = {
        {"summators and counters", false, 1, 0, 1, {4, 5, 8}},
        {"extra tables not loaded", false, 0, 1, 1, {8}},
        {"totalisers", true, 1, 1, 1, {6, 8}},
        {"totaliser table not loaded", true, 1, 0, 1, {8}},
        {"nothing", true, 0, 0, 0, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        auto b = Recorder(k.Totalisers ? FirmwareTotalisers : Firmware2x).AI(2).DI(2).DO(1);
        if (k.Totalisers)
            b.Totalisers(2);
        else
            b.Summators(1).Counters(1);
        auto c = b.Make();
        c->ChannelsLoaded = 0;
        c->ExtrasLoaded = k.Extras;
        c->TTLLoaded = k.TTL;
        c->Info.DeviceWord = k.EventWord;
        // The slot names an existing input, yet no page group may appear while the channel tables
        // count as not loaded.
        SetSlot(*c, 0, 0, ckAI, 0, 0);
        TRegCfgImp imp(nullptr);
        imp.BuildGroups(*c);
        EXPECT_EQ(Kinds(imp), k.Kinds);
    }
}

TEST(CfgImportGroups, SignalPositionOutsideTheInputsListIsRefused) {
    auto c = Recorder(Firmware2x).AI(2).Make();
    c->ChannelsLoaded = 1;
    // Recorder offers seven signals, so position 30 lies outside the list. Unlike a page slot that
    // leads nowhere, this stops the build with an exception.
    c->AI[1].Signal = 30;
    TRegCfgImp imp(nullptr);
    EXPECT_THROW(imp.BuildGroups(*c), EMervaneInvalid);
}

TEST(CfgImportGroups, EachBuildStartsFromEmpty) {
    TRegCfgImp imp(nullptr);
    imp.BuildGroups(*Full2x());
    auto small = ThroughFile(Recorder(Firmware2x).AI(1).Make());
    // ThroughFile always sets a description, so it is cleared afterwards; a name left over from
    // the first build would then show up in imp.Name.
    small->DeviceDescription.clear();
    imp.BuildGroups(*small);
    EXPECT_EQ(imp.Name, "");
    EXPECT_EQ(Kinds(imp), (std::vector<int>{0, 8}));
    imp.Clear();
    EXPECT_TRUE(imp.Groups.empty());
}

}  // namespace
