#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Regexceptions.h"
#include "model/Registratorinfo.h"
#include "support/DeviceBuilder.h"
#include "support/InfoBlockForge.h"

using testsupport::DeviceBuilder;

namespace {


std::unique_ptr<TRegInfo> Raw(const DeviceBuilder& builder) {
    DeviceBuilder b = builder;
    return b.RawOnly().Make();
}

std::string InvalidCode(TRegInfo& info) {
    try {
        info.BuildDerivedTables();
    } catch (const EMervaneInvalid& e) {
        return e.Message();
    }
    return "built";
}

}  // namespace

TEST(DerivedTables, CanOptionNeedsTwoSerialPorts) {
    struct Row {
        std::uint32_t Fw;
        unsigned Ports;
        bool Kept;
    };
    const Row rows[] = {{RegVersion(2, 1, 150), 1, false}, {RegVersion(2, 1, 150), 2, true}, {RegVersion(2, 1, 160, 6), 1, true},
                        {RegVersion(2, 2, 1), 0, false},   {RegVersion(1, 10, 0), 0, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Fw);
        auto info = Raw(DeviceBuilder(r.Fw).Options(1u << 7).SerialPorts(r.Ports));
        info->BuildDerivedTables();
        EXPECT_EQ((info->Options >> 7 & 1u) != 0, r.Kept);
        if (r.Fw >= RegVersion(2, 1, 110) && !IsFirmwareLine22(r.Fw)) {
            EXPECT_EQ(info->AOControlTypeNames.IndexOf("CAN") >= 0, r.Kept);
        }
    }
}

TEST(DerivedTables, ExtraAnalogOutputsAreAdded) {
    auto info = Raw(DeviceBuilder(RegVersion(2, 1, 150)).AO(3));
    info->ExtraAOCount = 2;
    info->BuildDerivedTables();
    ASSERT_EQ(info->AOChannels.size(), 5u);
    EXPECT_EQ(info->AOChannels[2].Kind, 0);
    EXPECT_EQ(info->AOChannels[3].Kind, 1);
    EXPECT_EQ(info->AOChannels[4].Kind, 1);
    EXPECT_EQ(info->AOChannels[4].Name, "ВЕ5");

    auto plain = Raw(DeviceBuilder(RegVersion(2, 1, 150)).AO(3));
    plain->BuildDerivedTables();
    EXPECT_EQ(plain->AOChannels.size(), 3u);
}

TEST(DerivedTables, SignalNames) {
    struct Row {
        std::uint32_t Fw;
        std::uint8_t Type;
        float Top;
        const char* Name;
    };
    const Row rows[] = {
        {RegVersion(2, 1, 29), 1, 20.0f, "20 мА"},   {RegVersion(2, 1, 29), 2, 10.9f, "10 В"},    {RegVersion(2, 1, 29), 3, -0.5f, "0 мВ"},
        {RegVersion(2, 1, 29), 10, 1, "modbus"},     {RegVersion(2, 1, 30), 10, 1, "RS-485"},     {RegVersion(2, 1, 128), 11, 1, "вручную"},
        {RegVersion(2, 1, 129), 11, 1, "внешний"},   {RegVersion(2, 1, 129), 18, 1, "счётчик"},   {RegVersion(2, 1, 129), 0, 1, "нет"},
    };
    for (const Row& r : rows) {
        auto info = Raw(DeviceBuilder(r.Fw).Signals({r.Type}));
        info->Signals[0].SignalMax = r.Top;
        info->BuildDerivedTables();
        EXPECT_EQ(info->Signals[0].Name, r.Name) << r.Fw << " " << int(r.Type);
    }
}

TEST(DerivedTables, SignalNameFailures) {
    auto type19 = Raw(DeviceBuilder(RegVersion(2, 1, 150)).Signals({1, 19}));
    EXPECT_EQ(InvalidCode(*type19), "{2617}");
    auto unfilled = Raw(DeviceBuilder(RegVersion(2, 1, 150)).Signals({1, 2}));
    unfilled->Signals[1].State = 0;
    EXPECT_EQ(InvalidCode(*unfilled), "{422}");

    // A range end that is no number takes the integer of the one before.
    auto nan = Raw(DeviceBuilder(RegVersion(2, 1, 150)).Signals({1, 2, 3}));
    nan->Signals[0].SignalMax = 5.0f;
    nan->Signals[1].SignalMax = std::numeric_limits<float>::quiet_NaN();
    nan->Signals[2].SignalMax = std::numeric_limits<float>::infinity();
    nan->BuildDerivedTables();
    EXPECT_EQ(nan->Signals[1].Name, "5 В");
    EXPECT_EQ(nan->Signals[2].Name, "5 мВ");
    auto first = Raw(DeviceBuilder(RegVersion(2, 1, 150)).Signals({1}));
    first->Signals[0].SignalMax = std::numeric_limits<float>::quiet_NaN();
    first->BuildDerivedTables();
    EXPECT_EQ(first->Signals[0].Name, "0 мА");
}

TEST(DerivedTables, NominalsFromTheMask) {
    auto all = Raw(DeviceBuilder(RegVersion(2, 1, 150)).Masks(0, 0, 0, 0, 0xFF, 0));
    all->BuildDerivedTables();
    EXPECT_EQ(all->Nominals, (std::vector<unsigned>{10, 50, 53, 100, 200, 500, 1000}));
    auto some = Raw(DeviceBuilder(RegVersion(2, 1, 150)).Masks(0, 0, 0, 0, 0x88, 0));
    some->BuildDerivedTables();
    EXPECT_EQ(some->Nominals, (std::vector<unsigned>{100}));
}

TEST(DerivedTables, CounterModules) {
    auto info = Raw(DeviceBuilder(RegVersion(2, 1, 150)).DI(16, 0x03));
    info->ModuleSlots = {4, 0, 21, 0, 0, 0};
    info->BuildDerivedTables();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(info->DIChannels[i].CounterKind, 2) << i;
        EXPECT_EQ(info->DIChannels[i].CounterNumber, i);
        EXPECT_EQ(info->DIChannels[i].ConditionNames.Count(), 8);
    }
    for (int i = 8; i < 12; ++i) {
        EXPECT_EQ(info->DIChannels[i].CounterKind, 1) << i;
        EXPECT_EQ(info->DIChannels[i].CounterNumber, i);
    }
    EXPECT_EQ(info->DIChannels[12].CounterKind, 0);
    EXPECT_EQ(info->DIChannels[12].ConditionNames.Count(), 6);
    EXPECT_EQ(info->DIChannels[0].GetModeName(7), "обрыв|замык.");
    EXPECT_EQ(info->DIChannels[12].GetModeName(5), "обрыв");
    EXPECT_EQ(info->DIChannels[12].GetModeName(4), "Н<->В");

    // Running the build again gives the same marks.
    const std::string once = forge::Describe(*info);
    info->BuildDerivedTables();
    EXPECT_EQ(forge::Describe(*info), once);
}

TEST(DerivedTables, CounterModuleRefusals) {
    struct Row {
        std::uint8_t Code;
        std::string Message;
    };
    for (const Row& r : {Row{3, "{2700}"}, Row{4, "{2720}"}, Row{21, "{2710}"}}) {
        auto info = Raw(DeviceBuilder(RegVersion(2, 1, 150)).DI(8, 0x01));
        info->ModuleSlots = {r.Code, 0, 0, 0, 0, 0};
        EXPECT_EQ(InvalidCode(*info), r.Message);
    }
    // Modules calling for more inputs than the device lists.
    auto few = Raw(DeviceBuilder(RegVersion(2, 1, 150)).DI(10, 0x03));
    few->ModuleSlots = {3, 3, 0, 0, 0, 0};
    EXPECT_EQ(InvalidCode(*few), "{" + std::to_string(ErrModuleInputsBeyondList) + "}");
}

TEST(DerivedTables, CounterInputsOfFirmware1) {
    auto info = Raw(DeviceBuilder(RegVersion(1, 8, 0)).DI(3));
    const std::uint8_t bytes[3] = {2, 1, 4};
    for (int i = 0; i < 3; ++i) info->DIChannels[i].ModeFlags = bytes[i];
    info->BuildDerivedTables();
    EXPECT_EQ(info->DIChannels[0].CounterKind, 1);
    EXPECT_EQ(info->DIChannels[0].CounterNumber, 0);
    EXPECT_EQ(info->DIChannels[1].CounterKind, 0);
    EXPECT_EQ(info->DIChannels[2].CounterKind, 1);
    EXPECT_EQ(info->DIChannels[2].CounterNumber, 1);
    EXPECT_EQ(info->DIChannels[0].ConditionNames.Count(), 5);

    auto other = Raw(DeviceBuilder(RegVersion(1, 10, 0)).DI(3));
    for (int i = 0; i < 3; ++i) other->DIChannels[i].ModeFlags = bytes[i];
    other->BuildDerivedTables();
    EXPECT_EQ(other->DIChannels[0].CounterKind, 1);
    EXPECT_EQ(other->DIChannels[1].CounterKind, 1);
    EXPECT_EQ(other->DIChannels[2].CounterKind, 0);
}

TEST(DerivedTables, FormatsAndFilterLimits) {
    auto info = Raw(DeviceBuilder(RegVersion(2, 1, 159)).Signals({1, 2}).TimeStep(100));
    info->Signals[0].Decimals = 3;
    info->Signals[1].Decimals = 0;
    info->MaxFilterSeconds = 10;
    info->BuildDerivedTables();
    EXPECT_EQ(info->SignalFormats, (std::vector<std::string>{"0.000", "0."}));
    EXPECT_EQ(info->ValueFormats[0], "0.0#####");
    const std::map<TRegAIFilterType, unsigned> expected{
        {aiftNone, 0}, {aiftMedian, 25}, {aiftExponential, 9999}, {aiftMovingAverage, 100}, {aiftAverage, 9999}};
    EXPECT_EQ(info->FilterLimits, expected);
    EXPECT_TRUE(info->FilterPeriods.empty());
    EXPECT_EQ(info->FilterWindowRange.MaxVal, 65535);
    EXPECT_EQ(info->FilterWindowRange.MaxPrec, 3);
    EXPECT_EQ(info->FilterValueRange.MinVal, -9999999);

    auto old = Raw(DeviceBuilder(RegVersion(2, 1, 150)));
    old->MaxFilterSeconds = 13;
    old->BuildDerivedTables();
    EXPECT_EQ(old->FilterLimits.at(aiftMedian), 12u);
    EXPECT_EQ(old->FilterLimits.size(), 2u);
    EXPECT_EQ(old->FilterPeriods, (std::vector<unsigned>{0, 12}));
    EXPECT_EQ(old->FilterWindowRange.MaxVal, 9999999);

    // No filter time: no wrap to the largest unsigned number.
    auto none = Raw(DeviceBuilder(RegVersion(1, 4, 0)));
    none->MaxFilterSeconds = 0;
    none->BuildDerivedTables();
    EXPECT_EQ(none->FilterLimits.at(aiftMedian), 0u);
}

TEST(DerivedTables, DisplayCountsAndColours) {
    struct Row {
        std::uint32_t Fw;
        unsigned Trends;
        std::uint32_t Options;
        unsigned Kinds, Colours, Numbers, Layouts;
    };
    const Row rows[] = {
        {RegVersion(1, 10, 3), 6, 0, 4, 6, 1, 1},       {RegVersion(1, 10, 4), 6, 0, 4, 6, 4, 1},
        {RegVersion(2, 0, 2, 1), 6, 0, 4, 8, 3, 1},     {RegVersion(2, 0, 2, 2), 6, 0, 4, 8, 3, 2},
        {RegVersion(2, 1, 49), 6, 1u << 14, 4, 12, 5, 2}, {RegVersion(2, 1, 50), 6, 0, 5, 12, 5, 2},
        {RegVersion(2, 1, 150), 16, 1u << 14, 6, 16, 5, 2}, {RegVersion(2, 1, 150), 24, 0, 5, 20, 5, 2},
        {RegVersion(2, 2, 1), 16, 0, 5, 12, 5, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Fw);
        auto info = Raw(DeviceBuilder(r.Fw).Display(4, r.Trends).Options(r.Options));
        info->BuildDerivedTables();
        EXPECT_EQ(info->DisplayPageKindCount, r.Kinds);
        EXPECT_EQ(info->TrendColorCount, r.Colours);
        EXPECT_EQ(info->TrendNumberCount, r.Numbers);
        EXPECT_EQ(info->TrendLayoutCount, r.Layouts);
        EXPECT_EQ(info->TrendColors.size(), r.Colours);
        EXPECT_EQ(info->DisplayPageKindNames.Count(), int(r.Kinds));
    }
    auto info = Raw(DeviceBuilder(RegVersion(2, 1, 150)).Display(4, 20));
    info->BuildDerivedTables();
    EXPECT_EQ(info->TrendColors[0], 0xFF0000u);  // blue, red in the low byte
    EXPECT_EQ(info->TrendColors[6], 42u | 165u << 8 | 42u << 16);
    EXPECT_EQ(info->TrendColors[19], 160u | 96u << 8);
}

TEST(DerivedTables, ThermoFlagAndEmpty) {
    auto thermo = Raw(DeviceBuilder(RegVersion(2, 1, 150)).Signals({1, 5}));
    EXPECT_TRUE(thermo->Empty);
    thermo->BuildDerivedTables();
    EXPECT_TRUE(thermo->HasThermoSignals);
    EXPECT_FALSE(thermo->Empty);
    auto plain = Raw(DeviceBuilder(RegVersion(2, 1, 150)).Signals({1, 2}));
    plain->BuildDerivedTables();
    EXPECT_FALSE(plain->HasThermoSignals);
}

TEST(DerivedTables, AgreesWithTheTestDeviceBuilder) {
    // The builder assembles the same lists step by step; the one build
    // must name channels and lists as it does.
    DeviceBuilder b = DeviceBuilder(RegVersion(2, 1, 150)).AI(4, 2).AO(2).DI(8).DO(8).PowerSupplies(2)
                          .Blocks(2, 2, 4, 3, 2).Masks(3, 0x41, 0x07, 1, 0x08, 1);
    auto built = b.Make();
    auto derived = Raw(b);
    derived->BuildDerivedTables();
    EXPECT_EQ(derived->AINames.Text(), built->AINames.Text());
    EXPECT_EQ(derived->DONames.Text(), built->DONames.Text());
    EXPECT_EQ(derived->ColdJunctionNames.Text(), built->ColdJunctionNames.Text());
    EXPECT_EQ(derived->TotaliserNames.Text(), built->TotaliserNames.Text());
    EXPECT_EQ(derived->Nominals, built->Nominals);
}
