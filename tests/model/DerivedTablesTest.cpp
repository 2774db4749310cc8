/*
 * Makes test devices with DeviceBuilder, mostly in raw form, runs BuildDerivedTables over them and
 * checks the lists, names, counts and limits it works out, or the code it refuses a device with.
 * The usual path is Raw, then direct edits to the device's fields, then the build, then the
 * checks; the edits have to come before the build, which reads them. Later tests start from
 * finished devices and compare whole sets of tables as one text, to show that a copied and a moved
 * device offer the same.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <sstream>
#include <utility>
#include <vector>

#include "base/Regexceptions.h"
#include "model/Registratorinfo.h"
#include "platform/Format.h"
#include "support/DeviceBuilder.h"
#include "support/InfoBlockForge.h"

using testsupport::DeviceBuilder;

namespace {


// The builder is copied so that RawOnly acts on the copy; the caller's own can still Make a
// finished device with the same settings, as AgreesWithTheTestDeviceBuilder needs.
std::unique_ptr<TRegInfo> Raw(const DeviceBuilder& builder) {
    DeviceBuilder b = builder;
    return b.RawOnly().Make();
}

// Turns the outcome into a text that can be compared: the code in braces, such as "{2617}", on a
// refusal, or "built". Exceptions of other types pass through and fail the test.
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
    // Three listed outputs and two extra make five. The last listed one has kind 0, the added ones
    // get kind 1, and the numbering runs on, so index 4 becomes number 5. The second device sets
    // no extra count and stays at three.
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
    // Type 10 changes its name between 2.1.29 and 2.1.30, type 11 between 2.1.128 and 2.1.129. A
    // range end is cut towards zero, not rounded: 10.9 gives "10 В" and -0.5 gives "0 мВ", where
    // rounding down would give -1.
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
    // The 5 is carried over two entries in a row, past the NaN and on to the infinity. With no
    // entry before it a NaN counts as 0, as the device with one descriptor shows below.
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
    // Bits 0 to 6 stand for the seven nominals in rising order and bit 7 adds nothing. So 0xFF
    // gives all seven, and 0x88, which is bits 3 and 7, gives only the fourth, 100.
    auto all = Raw(DeviceBuilder(RegVersion(2, 1, 150)).Masks(0, 0, 0, 0, 0xFF, 0));
    all->BuildDerivedTables();
    EXPECT_EQ(all->Nominals, (std::vector<unsigned>{10, 50, 53, 100, 200, 500, 1000}));
    auto some = Raw(DeviceBuilder(RegVersion(2, 1, 150)).Masks(0, 0, 0, 0, 0x88, 0));
    some->BuildDerivedTables();
    EXPECT_EQ(some->Nominals, (std::vector<unsigned>{100}));
}

TEST(DerivedTables, CounterModules) {
    auto info = Raw(DeviceBuilder(RegVersion(2, 1, 150)).DI(16, 0x03));
    // Code 4 in slot 0 takes inputs 0 to 7 and code 21 in slot 2 takes the next four, 8 to 11; the
    // empty slot between them uses up no inputs. Input 12 is the first that counts nothing.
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
    // Were marks or list entries added to those already there instead of replacing them, the
    // second build would change the text.
    info->BuildDerivedTables();
    EXPECT_EQ(forge::Describe(*info), once);
}

TEST(DerivedTables, CounterModuleRefusals) {
    struct Row {
        std::uint8_t Code;
        std::string Message;
    };
    // The second DI argument is 0x01 here, where the accepted device of CounterModules has 0x03,
    // and each module code is turned down with a refusal code of its own.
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
    // The same three bytes are read differently by version. On 1.8.0 the bytes 2 and 4 mark
    // counters and 1 does not; on 1.10.0 the bytes 2 and 1 do and 4 does not.
    const std::uint8_t bytes[3] = {2, 1, 4};
    for (int i = 0; i < 3; ++i) info->DIChannels[i].ModeFlags = bytes[i];
    info->BuildDerivedTables();
    EXPECT_EQ(info->DIChannels[0].CounterKind, 1);
    EXPECT_EQ(info->DIChannels[0].CounterNumber, 0);
    EXPECT_EQ(info->DIChannels[1].CounterKind, 0);
    EXPECT_EQ(info->DIChannels[2].CounterKind, 1);
    // Counters are numbered among themselves here: input 1 counts nothing, so input 2 becomes
    // counter 1. In CounterModules the number equals the input's index.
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
    // On this older version 13 seconds give a limit of 12, one less, and the same 12 ends the list
    // of periods. For 0 seconds the limit has to stay 0, as tested below on 1.4.0. On 2.1.159
    // there are limits for five filter types and the list of periods is empty.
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
    // Neighbouring rows stand on the two sides of a change: trend numbers go from 1 to 4 at
    // 1.10.4, layouts from 1 to 2 at 2.0.2.2. Option bit 14 adds a page kind on 2.1.150 but not on
    // 2.1.49. Colours stop at 20 for 24 trends, and for the same 16 trends 2.2.1 has 12 where
    // 2.1.150 has 16.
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
    // Red is unshifted, green is shifted by 8 and blue by 16. This device asks for 20 trends
    // because index 19 is read below, and a device with 16 trends has just 16 colours.
    EXPECT_EQ(info->TrendColors[6], 42u | 165u << 8 | 42u << 16);
    EXPECT_EQ(info->TrendColors[19], 160u | 96u << 8);
}

TEST(DerivedTables, ThermoFlagAndEmpty) {
    // Signal type 5 raises the flag; a device with types 1 and 2 leaves it down. Empty is still
    // true on a raw device and false once the derived tables are built.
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

namespace {

// Every derived table of a device, objects and expression symbols too, as
// one text: two devices with the same text offer the editors the same.
std::string WholeDerivedTables(const TRegInfo& d) {
    std::ostringstream o;
    o << forge::Describe(d);
    // The move test sees a table only if Describe, this list or one of the loops below writes it
    // out, so a new table of TRegInfo needs an entry too.
    const std::pair<const char*, const rtl::TStringList*> lists[] = {
        {"mb", &d.AIMBValueTypes},      {"do modes", &d.DOModes},         {"wiring", &d.WiringNames},
        {"rtd", &d.RTDTypeNames},       {"nominal", &d.RTDNominalNames},  {"pyro", &d.PyrometerNames},
        {"cycles", &d.CycleCountNames}, {"cycles b", &d.CycleCountNamesB}, {"cycles c", &d.CycleCountNamesC},
        {"state", &d.StateControlNames}, {"media", &d.MediumNames},       {"periods", &d.PeriodNames},
        {"kinds", &d.DisplayPageKindNames}, {"layouts", &d.TrendLayoutNames}, {"numbers", &d.TrendNumberNames},
        {"ai", &d.AINames},             {"ao", &d.AONames},               {"di", &d.DINames},
        {"do", &d.DONames},             {"ps", &d.PowerSupplyNames},      {"summators", &d.SummatorNames},
        {"counters", &d.CounterNames},  {"ttl sources", &d.TTLSourceNames}, {"pid", &d.PIDModes},
    };
    for (const auto& [name, list] : lists) {
        o << name << ":";
        for (int i = 0; i < list->Count(); ++i) o << " " << list->Strings(i) << "=" << list->Objects(i);
        o << "\n";
    }
    for (const auto& a : d.AIChannels) o << "ai expr " << a.ExprName << " " << a.ExprName2 << "\n";
    for (const auto& x : d.AOChannels) o << "ao expr " << x.ExprName << "\n";
    for (const auto& x : d.DOChannels) o << "do expr " << x.ExprName << "\n";
    for (const auto& x : d.PowerSupplyChannels) o << "ps expr " << x.ExprName << "\n";
    for (const auto& x : d.DIChannels) {
        o << "di expr " << x.ExprName << " modes";
        for (std::size_t k = 0; k < x.ModeCodes.size(); ++k) o << " " << unsigned(x.ModeCodes[k]) << "=" << x.ModeNames[k];
        o << "\n";
    }
    for (const auto& f : d.ValueFormats) o << "value format " << f << "\n";
    for (const auto& v : d.ExprVariables()) {
        o << "variable " << v.Name;
        for (const auto& m : v.Members) o << " ." << m;
        o << "\n";
    }
    // The descriptor's own name is not written, so this text cannot tell whether it belongs to
    // another device's key; TakenByMoveEqualsTheCopy checks that separately.
    for (const auto& [key, f] : d.ExprFunctions())
        o << "function " << key << " " << unsigned(f.kind) << " " << unsigned(f.min_args) << "-" << unsigned(f.max_args) << " " << f.level
          << "\n";
    return o.str();
}

// Asks for channels of each kind, two serial ports and all option bits, so that the tables
// compared have something in them. Each call gives a new device with equal tables, which lets one
// be used up by a move while another supplies the expected text.
DeviceBuilder RichDevice() {
    return DeviceBuilder(RegVersion(2, 1, 160)).AI(6, 2).AO(2, 2).DI(8).DO(6, 2).PowerSupplies(2)
        .Blocks(0, 0, 4, 3, 2).Masks(3, 0x41, 0x07, 1, 0x08, 1).SerialPorts(2, 0x0F).Options(0xFFFFFFFFu);
}

}  // namespace

// The load hands its scratch device over by taking its tables: what the
// taker ends up with is what a copy would have, over a device that held
// others before, and its function descriptors name its own keys.
TEST(DerivedTables, TakenByMoveEqualsTheCopy) {
    auto source = RichDevice().Make();
    const std::string expected = WholeDerivedTables(*source);
    ASSERT_NE(source->ExprFunctions().size(), 0u);
    ASSERT_NE(source->ExprVariables().size(), 0u);

    auto copied = DeviceBuilder(RegVersion(2, 1, 140)).AI(2).DI(2).Make();
    copied->Assign(*source);
    EXPECT_EQ(WholeDerivedTables(*copied), expected);

    auto scratch = RichDevice().Make();
    auto taker = DeviceBuilder(RegVersion(2, 1, 140)).AI(2).DI(2).Make();
    taker->Assign(std::move(*scratch));
    EXPECT_EQ(WholeDerivedTables(*taker), expected);
    for (const auto& [key, f] : taker->ExprFunctions()) EXPECT_EQ(f.name, key.c_str()) << key;
    // The source is destroyed before the expressions are checked, so a lookup that still reached
    // into it would not find it alive.
    scratch.reset();
    // The check looks its symbols up in the taken tables.
    taker->MaxExpressionLength = 40;
    EXPECT_EQ(taker->CheckExpression("a1+d1*2", 0).Type, 0);
    EXPECT_NE(taker->CheckExpression("nosuchname+1", 0).Type, 0);
}

// The numbered names and condition lists the build puts together without
// a format: the same texts as the format gives, for every channel kind.
TEST(DerivedTables, NumberedNamesAsTheFormatGivesThem) {
    auto info = RichDevice().Make();
    for (std::size_t i = 0; i < info->DIChannels.size(); ++i) {
        EXPECT_EQ(info->DIChannels[i].Name, rtl::Format("ДВ%u", unsigned(i + 1)));
        EXPECT_EQ(info->DIChannels[i].ExprName, rtl::Format("d%u", unsigned(i + 1)));
    }
    for (std::size_t i = 0; i < info->AOChannels.size(); ++i) {
        // The device has two listed and two added outputs: the prefix changes at index 2 while the
        // number runs on, so the third is "ВЕ3". The expression names keep one prefix throughout.
        EXPECT_EQ(info->AOChannels[i].Name, rtl::Format(i < 2 ? "АЕ%u" : "ВЕ%u", unsigned(i + 1)));
        EXPECT_EQ(info->AOChannels[i].ExprName, rtl::Format("e%u", unsigned(i + 1)));
    }
    for (std::size_t i = 0; i < info->DOChannels.size(); ++i)
        EXPECT_EQ(info->DOChannels[i].ExprName, rtl::Format("r%u", unsigned(i + 1)));
    for (std::size_t i = 0; i < info->PowerSupplyChannels.size(); ++i) {
        EXPECT_EQ(info->PowerSupplyChannels[i].Name, rtl::Format("ИП%u", unsigned(i + 1)));
        EXPECT_EQ(info->PowerSupplyChannels[i].ExprName, rtl::Format("ip%u", unsigned(i + 1)));
    }
    ASSERT_EQ(info->TotaliserNames.Count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(info->TotaliserNames.Strings(i), rtl::Format("СМ%u", unsigned(i + 1)));
    ASSERT_EQ(info->TimerNames.Count(), 3);
    EXPECT_EQ(info->TimerNames.Strings(2), "Т3");
    ASSERT_EQ(info->RegulatorNames.Count(), 2);
    EXPECT_EQ(info->RegulatorNames.Strings(1), "Рег2");

    // Condition names by counter kind: module 4 counts with kind 2, module
    // 21 with kind 1, the inputs after them count nothing; 1.x inputs have
    // no break or short.
    auto counted = Raw(DeviceBuilder(RegVersion(2, 1, 150)).DI(14, 0x03));
    counted->ModuleSlots = {4, 0, 21, 0, 0, 0};
    counted->BuildDerivedTables();
    auto old = Raw(DeviceBuilder(RegVersion(1, 10, 0)).DI(2));
    old->BuildDerivedTables();
    // Writes a list as name=code pairs in their order, so a comparison catches a wrong code or a
    // changed order as well as a wrong name.
    const auto names = [](const TRegInfo::TRegDIChannelInfo& di) {
        std::string text;
        const rtl::TStringList& list = di.ConditionNames;
        for (int i = 0; i < list.Count(); ++i)
            text += (i ? " " : "") + list.Strings(i) + "=" + std::to_string(list.Objects(i));
        return text;
    };
    // Codes 0 to 4 are common to all the inputs compared. Kind 2 adds 5, 6 and 7, kind 1 and the
    // input that counts nothing add 5 alone, and the 1.10.0 input adds none, which makes eight,
    // six and five names.
    const std::string states = "В=0 Н=1 Н->В=2 В->Н=3 Н<->В=4";
    EXPECT_EQ(names(counted->DIChannels[0]), states + " обрыв=5 замыкание=6 обрыв|замык.=7");
    EXPECT_EQ(names(counted->DIChannels[8]), states + " обрыв=5");
    EXPECT_EQ(counted->DIChannels[13].CounterKind, 0);
    EXPECT_EQ(names(counted->DIChannels[13]), states + " обрыв=5");
    EXPECT_EQ(names(old->DIChannels[1]), states);
    // Each input holds a list of its own.
    counted->DIChannels[0].ConditionNames.Add("x");
    EXPECT_EQ(counted->DIChannels[1].ConditionNames.Count(), 8);
}
