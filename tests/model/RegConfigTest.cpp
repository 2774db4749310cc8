#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/Crc16.h"
#include "model/Regconfig.h"
#include "platform/FormatSettings.h"
#include "support/ConfigBuilder.h"

using testsupport::ConfigBuilder;

namespace {

constexpr std::uint32_t V2_1_140 = RegVersion(2, 1, 140);

std::unique_ptr<TRegConfig> FullDevice() {
    return ConfigBuilder(V2_1_140)
        .AI(8)
        .AO(2)
        .DI(4)
        .DO(2)
        .PowerSupplies(2)
        .Totalisers()
        .Regulators()
        .Timers(2)
        .Pages(4, 16)
        .Schedule()
        .Tablo()
        .Schemes()
        .UserTables(2)
        .TagFields(3)
        .Make();
}

}  // namespace

// ---- Construction and defaults ----

TEST(RegConfigTest, NewConfigurationIsEmptyWithConstructionValues) {
    TRegConfig c;
    EXPECT_EQ(c.Empty, 1);
    EXPECT_EQ(c.ChannelsLoaded + c.ExtrasLoaded + c.TTLLoaded + c.TMRLoaded + c.CtlLoaded +
                  c.ScheduleLoaded + c.TagFieldsLoaded + c.CPLoaded + c.KVD2Loaded,
              0);
    EXPECT_TRUE(c.Info.Empty);
    EXPECT_EQ(c.DIOLogSpeed, 2);
    EXPECT_EQ(c.DisplayTimeScale, 1);
    EXPECT_EQ(c.CANAITxPeriod.Value, 0);
    EXPECT_EQ(c.CANDITxPeriod.Value, 0);
    EXPECT_EQ(c.CANRxTimeout.Value, 1);
    EXPECT_TRUE(c.AI.empty());
    EXPECT_TRUE(c.Schedule.empty());
    EXPECT_EQ(c.MS.Info, &c.Info);
}

TEST(RegConfigTest, ResizeOnEmptyInformationDoesNothing) {
    TRegConfig c;
    c.Info.AIChannels.resize(4);  // counts present but the information is still empty
    c.ResizeToDeviceInfo();
    EXPECT_TRUE(c.AI.empty());
}

TEST(RegConfigTest, SetDefaultsChoosesDIOLogSpeedByFirmwareAndKeepsSizes) {
    struct Case {
        std::uint32_t firmware;
        std::uint8_t speed;
    };
    for (const Case& k : {Case{RegVersion(1, 10, 5), 0}, Case{RegVersion(1, 255, 255, 255), 0},
                          Case{RegVersion(2, 0, 0), 2}, Case{V2_1_140, 2}}) {
        auto c = ConfigBuilder(k.firmware).AI(3).Make();
        c->DIOLogSpeed = 7;
        c->DisplayTimeScale = 5;
        c->DeviceDescription = "печь 1";
        c->CANRxTimeout.Value = 50;
        c->AI[1].Label = "T";
        c->ChannelsLoaded = 1;
        c->SetDefaults();
        EXPECT_EQ(c->DIOLogSpeed, k.speed) << std::hex << k.firmware;
        EXPECT_EQ(c->DisplayTimeScale, 1);
        EXPECT_TRUE(c->DeviceDescription.empty());
        EXPECT_EQ(c->CANRxTimeout.Value, 1);
        ASSERT_EQ(c->AI.size(), 3u);
        EXPECT_TRUE(c->AI[1].Label.empty());
        EXPECT_EQ(c->ChannelsLoaded, 1);  // flags are not settings
        EXPECT_EQ(c->Info.FirmwareVersion, k.firmware);
    }
}

TEST(RegConfigTest, SetDefaultsResetsRecordsButKeepsSlotCountsAndOwners) {
    auto c = FullDevice();
    c->DisplayPages[0].Channels.resize(16);
    c->DisplayPages[0].Channels[3].Channel = {ckAI, 2};
    c->DisplayPages[0].Label = "Котёл";
    c->Tablo.Cells.resize(32);
    c->Tablo.Cells[5].Kind = ckDI;
    c->TagFields[1].Type = 2;
    c->CP.Items.push_back({});
    c->KSX.Program = {1, 2, 3};
    c->SetDefaults();
    EXPECT_EQ(c->DisplayPages[0].Channels.size(), 16u);
    EXPECT_TRUE(c->DisplayPages[0].Channels[3].IsEmpty());
    EXPECT_TRUE(c->DisplayPages[0].Label.empty());
    EXPECT_EQ(c->Tablo.Cells.size(), 32u);
    EXPECT_EQ(c->Tablo.Cells[5].Kind, ckNone);
    EXPECT_EQ(c->TagFields[1].Type, 0);
    EXPECT_TRUE(c->CP.Items.empty());
    EXPECT_TRUE(c->KSX.Program.empty());
    EXPECT_EQ(c->KSX.Header[0], 1);
    for (std::size_t i = 0; i < c->AI.size(); ++i) {
        EXPECT_EQ(c->AI[i].Owner, c.get());
        EXPECT_EQ(c->AI[i].Index, i);
    }
}

// ---- Sizing to the device ----

TEST(RegConfigTest, ResizeFromFourToEightInputsKeepsTheFirstAndBindsAll) {
    auto c = ConfigBuilder(V2_1_140).AI(4).Make();
    for (unsigned i = 0; i < 4; ++i) c->AI[i].Label = "AI" + std::to_string(i);
    c->AI[3].RatePeriod = 99;

    testsupport::DeviceBuilder(V2_1_140).AI(8).Build(c->Info);
    c->ResizeToDeviceInfo();

    ASSERT_EQ(c->AI.size(), 8u);
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(c->AI[i].Label, "AI" + std::to_string(i));
    EXPECT_EQ(c->AI[3].RatePeriod, 99u);
    const TRegAIConfig fresh;
    for (unsigned i = 4; i < 8; ++i) EXPECT_TRUE(c->AI[i] == fresh) << i;
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_EQ(c->AI[i].Owner, c.get());
        EXPECT_EQ(c->AI[i].Index, i);
    }
}

TEST(RegConfigTest, ResizeFollowsEveryCountOfTheDevice) {
    auto c = FullDevice();
    EXPECT_EQ(c->AI.size(), 8u);
    EXPECT_EQ(c->AO.size(), 2u);
    EXPECT_EQ(c->DI.size(), 4u);
    EXPECT_EQ(c->DO.size(), 2u);
    EXPECT_EQ(c->IP.size(), 2u);
    EXPECT_EQ(c->DisplayPages.size(), 4u);
    EXPECT_EQ(c->TTL.size(), 2u);
    EXPECT_EQ(c->TMR.size(), 2u);
    EXPECT_EQ(c->Ctl.size(), 2u);
    EXPECT_EQ(c->TagFields.size(), 3u);
    EXPECT_EQ(c->Schedule.size(), 12u);
    EXPECT_EQ(c->MS.Pages.size(), 4u);  // one scheme page per display page
    EXPECT_EQ(c->UserTables.Tables.size(), 2u);
    for (std::size_t i = 0; i < c->TTL.size(); ++i) {
        EXPECT_EQ(c->TTL[i].Owner, c.get());
        EXPECT_EQ(c->TTL[i].Index, i);
        EXPECT_EQ(c->Ctl[i].Owner, c.get());
        EXPECT_EQ(c->Ctl[i].Index, i);
    }
}

TEST(RegConfigTest, ScheduleIsTwelveItemsWithTheCapabilityAndNoneWithout) {
    for (std::size_t before : {std::size_t{0}, std::size_t{3}, std::size_t{14}}) {
        auto c = ConfigBuilder(V2_1_140).Schedule().Make();
        c->Schedule.assign(before, TRegScheduleItemConfig());
        if (before) c->Schedule[0].Enabled = 1;
        c->ResizeToDeviceInfo();
        ASSERT_EQ(c->Schedule.size(), 12u) << before;
        EXPECT_EQ(c->Schedule[0].Enabled, before ? 1 : 0);  // kept items keep their values
    }
    auto c = ConfigBuilder(V2_1_140).Make();
    c->Schedule.resize(5);
    c->ResizeToDeviceInfo();
    EXPECT_TRUE(c->Schedule.empty());
}

TEST(RegConfigTest, DeviceWithoutSchemesOrUserTablesGetsNone) {
    auto c = ConfigBuilder(V2_1_140).Pages(4, 12).Make();
    EXPECT_TRUE(c->MS.Pages.empty());
    EXPECT_TRUE(c->UserTables.Tables.empty());
}

// ---- Clear ----

TEST(RegConfigTest, ClearEmptiesPartsButKeepsMostGeneralSettings) {
    auto c = FullDevice();
    c->ChannelsLoaded = c->KVD2Loaded = 1;
    c->TrendDir = 1;
    c->BurnoutDetect = 1;
    c->DeviceDescription = "линия 2";
    c->MS.Pages[1].Picture = {9, 9};
    c->Clear();
    EXPECT_EQ(c->Empty, 1);
    EXPECT_EQ(c->ChannelsLoaded, 0);
    EXPECT_EQ(c->KVD2Loaded, 0);
    EXPECT_TRUE(c->Info.Empty);
    EXPECT_EQ(c->TrendDir, 0);
    EXPECT_EQ(c->BurnoutDetect, 1);
    EXPECT_EQ(c->DeviceDescription, "линия 2");
    EXPECT_TRUE(c->AI.empty());
    EXPECT_TRUE(c->Schedule.empty());
    EXPECT_TRUE(c->TagFields.empty());
    // The scheme set keeps its page count but every page is emptied.
    ASSERT_EQ(c->MS.Pages.size(), 4u);
    EXPECT_TRUE(c->MS.Pages[1].Picture.empty());
    EXPECT_EQ(c->MS.Header[0], 1);
    EXPECT_EQ(c->MS.Header[1], 12);
}

// ---- Copy ----

TEST(RegConfigTest, CopyBindsRecordsToTheCopyAndIsIndependent) {
    auto original = FullDevice();
    original->AI[2].Label = "давление";
    original->Info.FactoryNumber = 4711;
    original->MS.Pages[0].Widgets.resize(1);

    TRegConfig copy(*original);
    EXPECT_TRUE(copy == *original);
    EXPECT_EQ(copy.Info.FactoryNumber, 4711u);
    EXPECT_EQ(copy.MS.Info, &copy.Info);
    for (std::size_t i = 0; i < copy.AI.size(); ++i) EXPECT_EQ(copy.AI[i].Owner, &copy);
    for (const auto& r : copy.DO) EXPECT_EQ(r.Owner, &copy);
    for (const auto& r : copy.TTL) EXPECT_EQ(r.Owner, &copy);
    for (const auto& r : copy.Ctl) EXPECT_EQ(r.Owner, &copy);

    copy.AI[2].Label = "расход";
    EXPECT_EQ(original->AI[2].Label, "давление");
    EXPECT_FALSE(copy == *original);

    TRegConfig assigned;
    assigned = *original;
    EXPECT_TRUE(assigned == *original);
    EXPECT_EQ(assigned.AI[5].Owner, &assigned);
    assigned = assigned;  // self-assignment keeps everything
    EXPECT_TRUE(assigned == *original);
}

TEST(RegConfigTest, SummatorsAndCountersAreBoundWithoutIndex) {
    auto c = ConfigBuilder(RegVersion(2, 1, 20)).Summators(2).Counters(3).Make();
    ASSERT_EQ(c->SM.size(), 2u);
    ASSERT_EQ(c->CT.size(), 3u);
    TRegConfig copy(*c);
    for (const auto& r : copy.SM) EXPECT_EQ(r.Owner, &copy);
    for (const auto& r : copy.CT) EXPECT_EQ(r.Owner, &copy);
}

// ---- Comparison ----

TEST(RegConfigTest, NewConfigurationsCompareEqual) {
    TRegConfig a, b;
    EXPECT_TRUE(a == b);
}

TEST(RegConfigTest, EmptyConfigurationsStillCompareTheirContent) {
    TRegConfig a, b;
    b.DeviceDescription = "изменено";
    EXPECT_FALSE(a == b);
    auto loaded = ConfigBuilder(V2_1_140).NotLoaded().Make();
    TRegConfig edited(*loaded);
    edited.AI[0].Label = "новое";
    ASSERT_EQ(edited.Empty, 1);
    EXPECT_FALSE(edited == *loaded);
}

TEST(RegConfigTest, EmptyAndLoadedDifferEvenWithSameContent) {
    auto loaded = ConfigBuilder(V2_1_140).Make();
    TRegConfig empty(*loaded);
    empty.Empty = 1;
    EXPECT_FALSE(empty == *loaded);
}

TEST(RegConfigTest, InformationAndLoadedFlagsTakeNoPart) {
    auto a = FullDevice();
    TRegConfig b(*a);
    b.Info.FactoryNumber = 99;
    b.Info.ModelCode = 77;
    b.ChannelsLoaded = 1;
    b.KVD2Loaded = 1;
    EXPECT_TRUE(*a == b);
}

TEST(RegConfigTest, EveryPartTakesPartInTheComparison) {
    const std::vector<std::pair<const char*, std::function<void(TRegConfig&)>>> edits = {
        {"DIOLogSpeed", [](TRegConfig& c) { c.DIOLogSpeed = 0; }},
        {"DisplayTimeScale", [](TRegConfig& c) { c.DisplayTimeScale = 3; }},
        {"VisualAlarmMode", [](TRegConfig& c) { c.VisualAlarmMode = 1; }},
        {"TrendDir", [](TRegConfig& c) { c.TrendDir = 1; }},
        {"BurnoutDetect", [](TRegConfig& c) { c.BurnoutDetect = 1; }},
        {"DeviceDescription case", [](TRegConfig& c) { c.DeviceDescription = "A"; }},
        {"CANAITxPeriod", [](TRegConfig& c) { c.CANAITxPeriod.Value = 5; }},
        {"CANDITxPeriod", [](TRegConfig& c) { c.CANDITxPeriod.Value = 5; }},
        {"CANRxTimeout", [](TRegConfig& c) { c.CANRxTimeout.Value = 5; }},
        {"AI", [](TRegConfig& c) { c.AI[7].Units = "кПа"; }},
        {"AO", [](TRegConfig& c) { c.AO[1].ErrorMode = 1; }},
        {"DI", [](TRegConfig& c) { c.DI[3].SensorType = 1; }},
        {"DO", [](TRegConfig& c) { c.DO[0].Period = 20; }},
        {"IP", [](TRegConfig& c) { c.IP[1].Event.OnDelay = 3; }},
        {"DisplayPages", [](TRegConfig& c) { c.DisplayPages[2].Divisions = 10; }},
        {"Tablo", [](TRegConfig& c) { c.Tablo.Background = 1; }},
        {"TTL", [](TRegConfig& c) { c.TTL[1].Step = 2.0f; }},
        {"TMR", [](TRegConfig& c) { c.TMR[0].Time = 60; }},
        {"Ctl", [](TRegConfig& c) { c.Ctl[1].Mode = 1; }},
        {"Schedule", [](TRegConfig& c) { c.Schedule[11].Jobs[1] = MakeJob(jtDOOn, 1); }},
        {"TagFields", [](TRegConfig& c) { c.TagFields[2].Type = 1; }},
        {"CP", [](TRegConfig& c) { c.CP.Items.push_back({}); }},
        {"KVD2v1", [](TRegConfig& c) { c.KVD2v1.Devices[{1, 0}]; }},
        {"KVD2v2", [](TRegConfig& c) { c.KVD2v2.Devices[{1, 0}]; }},
        {"MS", [](TRegConfig& c) { c.MS.Pages[3].Picture.push_back(1); }},
        {"KSX", [](TRegConfig& c) { c.KSX.Program.push_back(0); }},
        {"UserTables", [](TRegConfig& c) { c.UserTables.Tables[0].Points.push_back({}); }},
        {"vector size", [](TRegConfig& c) { c.AI.pop_back(); }},
    };
    auto base = FullDevice();
    base->DeviceDescription = "a";
    for (const auto& [name, edit] : edits) {
        TRegConfig changed(*base);
        edit(changed);
        EXPECT_FALSE(changed == *base) << name;
        EXPECT_FALSE(*base == changed) << name;
    }
}

// ---- Channel names ----

TEST(RegConfigTest, ChannelNamesLabelsAndFullNames) {
    auto c = ConfigBuilder(V2_1_140).AI(4).DO(2).Totalisers(1).Make();
    c->AI[1].Label = "температура";
    c->DO[0].Label = "насос";

    const std::string ai1 = c->Info.AIChannels[1].Name;
    ASSERT_FALSE(ai1.empty());
    EXPECT_EQ(c->GetChannelName({ckAI, 1}), ai1);
    EXPECT_EQ(c->GetChannelLabel({ckAI, 1}), "температура");
    EXPECT_EQ(c->GetChannelFullName({ckAI, 1}), ai1 + " (температура)");
    EXPECT_EQ(c->GetChannelFullNameOf(ckDO, 0), c->Info.DOChannels[0].Name + " (насос)");
    EXPECT_EQ(c->GetChannelFullName({ckAI, 0}), c->Info.AIChannels[0].Name);  // no label

    // Beyond the device: no label and the numbered fallback name.
    EXPECT_EQ(c->GetChannelLabel({ckAI, 5}), "");
    EXPECT_EQ(c->GetChannelFullName({ckAI, 5}), "AI[5]");
    EXPECT_EQ(c->GetChannelName({ckCtl, 0}), "CTL[0]");
    // No channel reads as the absent operand, with its leading blank.
    EXPECT_EQ(c->GetChannelName({ckNone, 3}), " нет");
    EXPECT_EQ(c->GetChannelFullName({ckNone, 0}), " нет");
    EXPECT_EQ(c->GetChannelName({7, 3}), "<7>[3]");
    EXPECT_EQ(c->GetChannelLabel({7, 0}), "");

    TRegDisplayPageChannelConfig slot;
    slot.Channel = {ckAI, 1};
    EXPECT_EQ(c->GetPageChannelFullName(slot), ai1 + " (температура)");
    TRegDisplayPageTabloChannelConfig cell;
    cell.Kind = ckAI;
    cell.Index = 1;
    EXPECT_EQ(c->GetTabloChannelName(cell), ai1);
}

TEST(RegConfigTest, LabelOfARecordTheConfigurationLacksIsEmpty) {
    auto c = ConfigBuilder(V2_1_140).AI(4).Make();
    c->AI.resize(2);  // records lag behind the device
    EXPECT_EQ(c->GetChannelLabel({ckAI, 3}), "");
}

TEST(RegConfigTest, AIChannelTypeFollowsTheSelectedSignal) {
    auto c = ConfigBuilder(V2_1_140).AI(2).Make();
    c->AI[1].Signal = 3;  // the builder's fourth signal type is 4
    EXPECT_EQ(c->GetAIChannelType(1), 4);
    EXPECT_EQ(c->GetAIChannelType(1), c->AI[1].GetSignalType());
    EXPECT_EQ(c->GetAIChannelType(0), 1);
    EXPECT_EQ(c->GetAIChannelType(9), 0);
    c->AI[1].Signal = 200;  // outside the input's list
    EXPECT_EQ(c->GetAIChannelType(1), 0);
}

TEST(RegConfigTest, CanTextsAreSecondsWithOffForNoPeriod) {
    rtl::ScopedFormatSettings pinned;
    pinned.Settings().DecimalSeparator = '.';
    auto c = ConfigBuilder(V2_1_140).Make();  // 100 ms steps
    struct Case {
        int AI, DI, Rx;
        const char *AIText, *DIText, *RxText;
    } cases[] = {
        {0, 0, 1, "выкл.", "выкл.", "0.1"},
        {25, 250, 250, "2.5", "25.0", "25.0"},
        {1, 0, 0, "0.1", "выкл.", "0.0"},  // a time-out of 0 is no "выкл."
    };
    for (const Case& k : cases) {
        c->CANAITxPeriod.Value = k.AI;
        c->CANDITxPeriod.Value = k.DI;
        c->CANRxTimeout.Value = k.Rx;
        EXPECT_EQ(c->CanAIPeriodText(), k.AIText);
        EXPECT_EQ(c->CanDIPeriodText(), k.DIText);
        EXPECT_EQ(c->CanRxTimeoutText(), k.RxText);
    }
}

TEST(RegConfigTest, ScaleRangesAndOverloadMargin) {
    struct Case {
        std::uint32_t Firmware;
        double Margin;
    } margins[] = {
        {RegVersion(1, 3, 0), 0.1f},
        {RegVersion(1, 5, 2, 6), 0.1f},
        {RegVersion(1, 5, 2, 7), 0.15f},
        {V2_1_140, 0.15f},
    };
    for (const Case& m : margins) {
        auto c = ConfigBuilder(m.Firmware).AI(2).Make();
        EXPECT_EQ(c->GetOverloadMargin(), m.Margin) << std::hex << m.Firmware;
        c->AI[0].ScaleLow.SetDouble(-10);
        c->AI[0].ScaleHigh.SetDouble(30);
        c->AI[1].ScaleLow.SetDouble(30);  // reversed scale
        c->AI[1].ScaleHigh.SetDouble(-10);
        const float e = float(40 * m.Margin);
        for (std::uint32_t i : {0u, 1u}) {
            EXPECT_EQ(c->GetAIScaleRange(i), std::make_pair(-10.0f, 30.0f));
            const auto wide = c->GetAIScaleRangeWithMargin(i);
            EXPECT_FLOAT_EQ(wide.first, -10 - e);
            EXPECT_FLOAT_EQ(wide.second, 30 + e);
        }
        EXPECT_THROW(c->GetAIScaleRange(2), std::out_of_range);
    }
    auto old = ConfigBuilder(RegVersion(1, 2, 255, 255)).AI(1).Make();
    EXPECT_THROW(old->GetOverloadMargin(), EMervaneUnsupportedOldVer);
    EXPECT_THROW(old->GetAIScaleRangeWithMargin(0), EMervaneUnsupportedOldVer);
    EXPECT_NO_THROW(old->GetAIScaleRange(0));
}

TEST(RegConfigTest, ArchiveDividersOfTheRateLists) {
    struct Case {
        std::uint32_t Firmware;
        std::uint8_t Index;
        std::uint32_t Analog, Discrete;
    } cases[] = {
        {V2_1_140, 0, 1, 1},
        {V2_1_140, 6, 300, 300},
        {V2_1_140, 7, 600, 600},
        {V2_1_140, 8, 0, 0},  // the entry of channels not recorded
        {V2_1_140, 9, 0, 0},  // beyond both lists
        {V2_1_140, 0x81, 0, 0},  // a negative setting
        {RegVersion(1, 8, 0), 2, 10, 10},
        {RegVersion(1, 8, 0), 3, 25, 0},  // the discrete list has three rates
        {RegVersion(1, 9, 0), 2, 10, 0},
    };
    for (const Case& k : cases) {
        auto c = ConfigBuilder(k.Firmware).Make();
        EXPECT_EQ(c->Info.GetAIArchiveDivider(k.Index), k.Analog) << std::hex << k.Firmware << " " << int(k.Index);
        EXPECT_EQ(c->Info.GetDIArchiveDivider(k.Index), k.Discrete) << std::hex << k.Firmware << " " << int(k.Index);
    }
}

TEST(RegConfigTest, LastActiveDIFromFirmware2_1_124) {
    struct Case {
        std::uint32_t Firmware;
        std::vector<bool> On;
        int Last;
    } cases[] = {
        {RegVersion(2, 1, 124), {true, false, true, false}, 2},
        {RegVersion(2, 1, 124), {false, false, false, false}, -1},
        {RegVersion(2, 1, 124), {false, false, false, true}, 3},
        {RegVersion(2, 1, 123, 255), {false, true, false, false}, 4},  // the count before
        {RegVersion(2, 2, 0), {false, true, false, false}, 4},         // and on the 2.2 line
    };
    for (const Case& k : cases) {
        auto c = ConfigBuilder(k.Firmware).DI(4).Make();
        for (std::size_t i = 0; i < 4; ++i) {
            c->Info.DIChannels[i].ModeCodes = {0, 1};
            c->DI[i].ModeIndex = k.On[i] ? 1 : 0;
        }
        EXPECT_EQ(c->GetLastActiveDI(), k.Last) << std::hex << k.Firmware;
    }
}

TEST(RegConfigTest, SecondsToTimeStepsIsLimitedToAByte) {
    auto c = ConfigBuilder(V2_1_140).Make();  // 100 ms steps
    EXPECT_EQ(c->SecondsToTimeSteps(30.0), 255);  // 300 steps
    EXPECT_EQ(c->SecondsToTimeSteps(-1.0), 0);
    EXPECT_EQ(c->SecondsToTimeSteps(2.5), 25);
    EXPECT_DOUBLE_EQ(c->TimeStepsToSeconds(25), 2.5);
}

// ---- Unit routines ----

TEST(RegConfigTest, FixedCharFieldsStopAtNulOrLength) {
    std::uint8_t field[32];
    std::memset(field, 0xAA, sizeof field);
    const std::string text(30, 'x');
    StringToFixedChars(text, field, 23);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 23), std::string(23, 'x'));
    EXPECT_EQ(field[23], 0);
    EXPECT_EQ(field[24], 0xAA);  // not touched

    StringToFixedChars("Пар", field, 23);  // one byte per letter in code page 1251
    EXPECT_EQ(field[3], 0);
    std::string back = "unchanged";
    FixedCharsToString(field, 23, back);
    EXPECT_EQ(back, "Пар");
    FixedCharsToString(field, 2, back);
    EXPECT_EQ(back, "Па");
    FixedCharsToString(field, 0, back);
    EXPECT_EQ(back, "Па");

    std::uint8_t ansi[6];
    std::memset(ansi, 0xAA, sizeof ansi);
    AnsiToFixedChars("abc", ansi, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ansi), 5), std::string("abc\0\0", 5));
    EXPECT_EQ(ansi[5], 0xAA);
    AnsiToFixedChars("abcdefg", ansi, 5);  // full field, no terminator
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ansi), 5), "abcde");
    std::string raw;
    FixedCharsToAnsi(ansi, 5, raw);
    EXPECT_EQ(raw, "abcde");
}

TEST(RegConfigTest, ByteLimits) {
    struct Case {
        std::uint8_t value, limit, clamp, zero, fallback;
    };
    for (const Case& k : {Case{200, 3, 2, 0, 9}, Case{1, 3, 1, 1, 1}, Case{3, 3, 2, 0, 9},
                          Case{255, 255, 254, 0, 9}, Case{5, 0, 0, 0, 9}}) {
        EXPECT_EQ(ClampToCount(k.value, k.limit), k.clamp) << int(k.value) << "/" << int(k.limit);
        EXPECT_EQ(ZeroIfOutOfRange(k.value, k.limit), k.zero);
        EXPECT_EQ(ValueOrDefault(k.value, k.limit, 9), k.fallback);
    }
}

TEST(RegConfigTest, ReferencesInTheDevice) {
    auto c = ConfigBuilder(V2_1_140).AI(4).AO(1).DI(2).DO(3).Totalisers(2).Regulators(1).Schedule(12).Make();
    const TRegInfo& info = c->Info;
    EXPECT_TRUE(IsChannelRefInDevice(info, ckAI, 3));
    EXPECT_FALSE(IsChannelRefInDevice(info, ckAI, 4));
    EXPECT_TRUE(IsChannelRefInDevice(info, ckTTL, 1));
    EXPECT_FALSE(IsChannelRefInDevice(info, ckCtl, 0));  // regulators are not channels here
    EXPECT_FALSE(IsChannelRefInDevice(info, ckNone, 0));

    struct Case {
        std::uint8_t kind;
        std::uint32_t index;
        bool in;
    };
    for (const Case& k : {Case{okAI, 3, true}, Case{okAI, 4, false}, Case{okDI, 1, true},
                          Case{okSM, 1, true}, Case{okSM, 2, false}, Case{okCT, 0, false},
                          Case{okSchedule, 11, true}, Case{okSchedule, 12, false}, Case{okTMR, 0, false},
                          Case{okAO, 0, true}, Case{okIP, 0, false}, Case{okSystem, 0, true},
                          Case{okSystem, 1, false}, Case{9, 0, false}}) {
        EXPECT_EQ(IsKVD2ChannelInDevice(info, k.kind, k.index), k.in) << int(k.kind) << "/" << k.index;
    }
    // Without totalisers the summators are the objects of kind 2.
    auto old = ConfigBuilder(RegVersion(2, 1, 20)).Summators(3).Make();
    EXPECT_TRUE(IsKVD2ChannelInDevice(old->Info, okSM, 2));
    EXPECT_FALSE(IsKVD2ChannelInDevice(old->Info, okSM, 3));
}

TEST(RegConfigTest, TextHelpers) {
    const char* const names[] = {"a", "b"};
    EXPECT_EQ(SafeStringAt(names, 2, 1), "b");
    EXPECT_EQ(SafeStringAt(names, 2, 2), "");
    EXPECT_EQ(SafeStringAt(names, 2, -1), "");
    EXPECT_EQ(JoinNameAndLabel("АВ1", ""), "АВ1");
    EXPECT_EQ(JoinNameAndLabel("АВ1", "t"), "АВ1 (t)");
    EXPECT_EQ(FormatJobChannelText("вкл.", "Р1", true, "насос"), "вкл. Р1 (насос)");
    EXPECT_EQ(FormatJobChannelText("вкл.", "Р1", false, "насос"), "вкл. Р1");
    EXPECT_EQ(FormatJobText("вкл.", "Р1", true, ""), "вкл. Р1");
    EXPECT_EQ(FormatNameWithLabel("Р1", true, "насос"), "Р1 (насос)");
    EXPECT_EQ(FormatNameWithLabel("Р1", false, "насос"), "Р1");
    EXPECT_EQ(FormatPrefixNumber("DO", 0), "DO1");
    EXPECT_EQ(DefaultNominalValue().Value, 10000);
}

TEST(RegConfigTest, ValidateListValueFallsBackToTheFirstValue) {
    TEnumStringList<TRegPIDMode> modes;
    EXPECT_EQ(ValidateListValue(pidActuator, modes), pidOff);  // empty list
    modes.AddValue("ПИД (ШИМ/ЦАП)", pidPWM);
    modes.AddValue("ПДД (МЭО)", pidActuator);
    EXPECT_EQ(ValidateListValue(pidActuator, modes), pidActuator);
    EXPECT_EQ(ValidateListValue(pidOff, modes), pidPWM);
}

TEST(RegConfigTest, PaletteIndexOfColours) {
    struct Case {
        std::uint32_t rgb;
        unsigned index;
    };
    for (const Case& k : {Case{0x000000, 120}, Case{0xFFFFFF, 135}, Case{0x888888, 128},
                          Case{0x0000FF, 5},      // red
                          Case{0x00FFFF, 35},     // yellow
                          Case{0xFF0000, 220},    // blue: 180 lies above 107
                          Case{0x990099, 151},    // purple
                          Case{0x003300, 6}, Case{0x660000, 72}}) {
        EXPECT_EQ(PaletteIndexOfRGB(k.rgb), k.index) << std::hex << k.rgb;
    }
}

namespace {
// A record of three bytes: the low byte of the version and its own tag.
struct FakeRecord {
    std::uint8_t Tag;
    std::size_t WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const {
        out.insert(out.end(), {static_cast<std::uint8_t>(version), Tag, 0xEE});
        return 3;
    }
};
}  // namespace

TEST(RegConfigTest, SectionTableFramesTheRecordsOfTheVersion) {
    const std::vector<FakeRecord> records = {{1}, {2}, {3}};
    std::vector<std::uint8_t> out = {0x55};
    WriteSectionTable(out, 33, records, 0x02018C07, 3);
    const std::vector<std::uint8_t> body = {7, 1, 0xEE, 7, 2, 0xEE, 7, 3, 0xEE};
    ASSERT_EQ(out.size(), 1u + 4 + body.size() + 2);
    EXPECT_EQ(out[0], 0x55);  // appended after what was there
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 1, out.begin() + 5),
              (std::vector<std::uint8_t>{33, 3, 3, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 5, out.end() - 2), body);
    const std::uint16_t crc = ModbusMaster::CalcCRC16(body.data(), body.size());
    EXPECT_EQ(out[out.size() - 2], crc & 0xFF);
    EXPECT_EQ(out[out.size() - 1], crc >> 8);

    std::vector<std::uint8_t> limited;
    WriteSectionTable(limited, 36, records, 0x0201, 3, 1);
    EXPECT_EQ(limited[1], 1);  // count
    EXPECT_EQ(limited.size(), 4u + 3 + 2);

    std::vector<std::uint8_t> empty;
    WriteSectionTable(empty, 40, std::vector<FakeRecord>{}, 0x0201, 3);
    EXPECT_EQ(empty, (std::vector<std::uint8_t>{40, 0, 3, 0}));
}

TEST(RegConfigTest, SectionTableOfMoreThan255RecordsIsRefused) {
    const std::vector<FakeRecord> records(256, FakeRecord{0});
    std::vector<std::uint8_t> out;
    EXPECT_THROW(WriteSectionTable(out, 33, records, 0, 3), EMervaneInvalid);
    EXPECT_TRUE(out.empty());
    WriteSectionTable(out, 33, records, 0, 3, 255);
    EXPECT_EQ(out[1], 255);
}
