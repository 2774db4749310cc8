/*
 * Checks the defaults, resets, copies and equality of the configuration section records, one group
 * of tests per kind of record. Most equality tests apply one small edit to a copy and state
 * whether == must notice it; the helper templates at the top run lists of such edits, and the
 * selector variant first sets the field that decides which other fields count. Records that depend
 * on a device are taken from a configuration made by ConfigBuilder, while records declared on
 * their own show the behaviour without an owner. Each test builds its own records, so the tests
 * share no state and need no order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"

using testsupport::ConfigBuilder;

namespace {
// The tests here that need a device use this version, except the summator test, which builds for
// 2.1.20.
constexpr std::uint32_t V2_1_140 = RegVersion(2, 1, 140);

template <class T>
using Edit = std::pair<const char*, std::function<void(T&)>>;

// Each edit must make a copy differ from the original, both ways round.
template <class T>
void ExpectEachEditDiffers(const T& base, const std::vector<Edit<T>>& edits) {
    // Every edit starts from a fresh copy, so edits never add up and a failure points to the one
    // field named in its message.
    for (const auto& [name, edit] : edits) {
        T changed = base;
        edit(changed);
        // Both orders are tried because a comparison that took a count or a selector from its left
        // side alone could give different answers.
        EXPECT_FALSE(changed == base) << name;
        EXPECT_FALSE(base == changed) << name;
    }
}

// Each edit must leave the comparison equal.
template <class T>
void ExpectEachEditIgnored(const T& base, const std::vector<Edit<T>>& edits) {
    for (const auto& [name, edit] : edits) {
        T changed = base;
        edit(changed);
        EXPECT_TRUE(changed == base) << name;
    }
}

// An edit on a record whose selector (medium, source type) is set first;
// `counts` says whether the comparison must see it.
template <class T, class Selector>
struct SelectedEdit {
    // Written to both records before the edit, so the two sides never differ in the selector
    // itself.
    Selector selector;
    const char* field;
    std::function<void(T&)> edit;
    bool counts;
};

// The record and selector types are deduced from the member pointer, as a braced list of cases
// gives the compiler nothing to deduce them from.
template <class T, class Selector>
void ExpectEditsCountBySelector(Selector T::*selector, const std::vector<SelectedEdit<T, Selector>>& cases) {
    for (const auto& k : cases) {
        T a;
        a.*selector = k.selector;
        // The copy is taken after the selector is set, so the edit is the sole difference between
        // a and b.
        T b = a;
        k.edit(b);
        // An edit that counts must make == false, hence the negation. The selector is cast to int
        // because a byte-wide one would be printed as a character.
        EXPECT_EQ(a == b, !k.counts) << int(k.selector) << " " << k.field;
    }
}
}  // namespace

// ---- Analog inputs ----

// What a new channel shows on its page, in the page's own texts.
TEST(SectionsTest, AnalogInputDefaults) {
    auto c = ConfigBuilder(V2_1_140).AI(1).Make();
    const TRegAIConfig& ai = c->AI[0];
    // The nominal is held in hundredths of an ohm: a stored 10000 reads as 100,00.
    EXPECT_EQ(ai.GetR0OhmText(), "100,00 Ом");
    EXPECT_EQ(ai.RangeLowText(), "0");
    EXPECT_EQ(ai.RangeHighText(), "10");
    EXPECT_EQ(ai.GetScaleLowText(), "0,0");
    EXPECT_EQ(ai.GetScaleHighText(), "100,0");
    EXPECT_EQ(ai.GetFunctionText(), "нет");
    EXPECT_EQ(ai.GetRatePeriodText(), "0,1");
    EXPECT_EQ(ai.GetFilterText(), "нет");
    EXPECT_EQ(ai.FilterTypeText(), "нет");
    // The four events start with different types, so the order of this list matters. The type code
    // is not the event's position: after a reset the first event holds 2.
    const char* const events[4] = {"ВВ", "В", "Н", "НН"};
    for (unsigned e = 0; e < 4; ++e) {
        EXPECT_EQ(AIEventTypeText(ai.Events[e].Type), events[e]) << e;
        EXPECT_EQ(ai.Events[e].GetSetpointText(), "0") << e;
        EXPECT_EQ(ai.Events[e].GetHysteresisText(), "0") << e;
    }
}

TEST(SectionsTest, AnalogInputNominalComesFromTheDeviceList) {
    // The list is in ohms, the setting in hundredths of an ohm.
    auto c = ConfigBuilder(V2_1_140).AI(2).RTDNominals(0x0A).Make();  // {50, 100}
    // The mask 0x0A has bits 1 and 3 set, for 50 and 100 ohms. The first entry wins, and 50 ohms
    // become 50 * 100 = 5000 in the setting's unit.
    EXPECT_EQ(c->AI[1].Nominal.Value, 5000);
    EXPECT_EQ(c->AI[1].GetR0Text(), "50,00");
    // The first the setting can hold: 500 and 1000 ohms lie above its range.
    EXPECT_EQ(ConfigBuilder(V2_1_140).AI(1).RTDNominals(0x60).Make()->AI[0].Nominal.Value, 10000);  // {500, 1000}
    // With 200 in the list there is an entry that fits, so the result is 200 * 100 = 20000. In the
    // case before, no entry fits and the value is 10000, the same as for a device without a list.
    EXPECT_EQ(ConfigBuilder(V2_1_140).AI(1).RTDNominals(0x70).Make()->AI[0].Nominal.Value, 20000);  // {200, 500, 1000}
    // With no owner there is no device list to consult, so the reset falls back to 10000. The 777
    // is there to show that the reset really writes the field.
    TRegAIConfig loose;
    loose.Nominal.Value = 777;
    loose.SetDefaults();
    EXPECT_EQ(loose.Nominal.Value, 10000);
    auto noList = ConfigBuilder(V2_1_140).AI(1).Make();
    EXPECT_EQ(noList->AI[0].Nominal.Value, 10000);
}

TEST(SectionsTest, AnalogInputSetDefaultsKeepsBindingAndEventLimits) {
    auto c = ConfigBuilder(V2_1_140).AI(3).Make();
    TRegAIConfig& ai = c->AI[2];
    // The last two arguments are the limits, which belong to the binding and must survive the
    // reset. Only the value and its number of decimals go back to a default.
    ai.Events[0].Setpoint = fixed::TFloatPrecEx<int>(500, 1, 0, 3, -1000, 1000);
    ai.Events[1].Hysteresis = fixed::TFloatPrecEx<int>(7, 2, 1, 3, 5, 900);
    ai.Label = "x";
    ai.TablePointCount = 3;
    // The third point is filled so that the test can see the storage itself being zeroed, not just
    // the count.
    ai.TablePoints[2] = {1.0f, 2.0f};
    ai.SetDefaults();
    EXPECT_EQ(ai.Owner, c.get());
    EXPECT_EQ(ai.Index, 2u);
    EXPECT_TRUE(ai.Label.empty());
    EXPECT_EQ(ai.TablePointCount, 0);
    EXPECT_FLOAT_EQ(ai.TablePoints[2].Y, 0.0f);
    EXPECT_EQ(ai.Events[0].Setpoint.Value, 0);  // limits straddle zero
    EXPECT_EQ(ai.Events[0].Setpoint.MaxVal, 1000);
    // Zero lies outside 5..900, so the reset takes the nearest allowed value, 5. The decimals drop
    // from 2 to 1, the fewest this set-point type was given.
    EXPECT_EQ(ai.Events[1].Hysteresis.Value, 5);  // the lower limit
    EXPECT_EQ(ai.Events[1].Hysteresis.Prec, 1);
    EXPECT_EQ(ai.Events[1].Hysteresis.MaxVal, 900);
    EXPECT_EQ(ai.Events[0].Type, 2);
}

TEST(SectionsTest, AnalogInputAssignKeepsTheTargetsBinding) {
    auto c = ConfigBuilder(V2_1_140).AI(3).Make();
    c->AI[0].Label = "источник";
    c->AI[0].Events[3].Jobs[0] = MakeJob(jtDOOn, 2);
    // Assign takes the contents but leaves the target's Owner and Index, which tie it to its own
    // slot. The equality check at the end can hold because the index takes no part in the
    // comparison.
    c->AI[2].Assign(c->AI[0]);
    EXPECT_EQ(c->AI[2].Index, 2u);
    EXPECT_EQ(c->AI[2].Owner, c.get());
    EXPECT_EQ(c->AI[2].Label, "источник");
    EXPECT_TRUE(c->AI[2] == c->AI[0]);
}

TEST(SectionsTest, AnalogInputComparison) {
    TRegAIConfig base;
    // Two reasons make an edit invisible: the number is the same at another precision, as 1000
    // with three decimals is 1.000, or the field is not in use, as a table point past
    // TablePointCount or a flow field of a medium that is not selected.
    ExpectEachEditIgnored<TRegAIConfig>(base, {
        {"range 100.0 as 100", [](TRegAIConfig& a) { a.RangeHigh = TRegValue7(10, 0); }},
        {"pulse weight 1.0 as 1.000", [](TRegAIConfig& a) { a.PulseWeight.SetRaw(1000, 3); }},
        {"owner and index", [](TRegAIConfig& a) { a.Index = 5; }},
        {"table beyond the count", [](TRegAIConfig& a) { a.TablePoints[3].X = 4.0f; }},
        {"flow field of another medium", [](TRegAIConfig& a) { a.FlowParams.Dryness = 0.8f; }},
    });
    // No selector is set before these edits, so each field must count in a record with default
    // settings. A field that is added to the comparison belongs in this list too.
    ExpectEachEditDiffers<TRegAIConfig>(base, {
        {"Label", [](TRegAIConfig& a) { a.Label = "T"; }},
        {"RangeHigh", [](TRegAIConfig& a) { a.RangeHigh = TRegValue7(1001, 1); }},
        {"Wiring of another signal", [](TRegAIConfig& a) { a.Wiring = 1; }},
        {"CJTemperature raw", [](TRegAIConfig& a) { a.CJTemperature.Value = 1; }},
        {"Units", [](TRegAIConfig& a) { a.Units = "°C"; }},
        {"Expression", [](TRegAIConfig& a) { a.Expression = "a1"; }},
        {"FunctionChannel", [](TRegAIConfig& a) { a.FunctionChannel = {ckAI, 1}; }},
        {"RNetParam", [](TRegAIConfig& a) { a.RNetParam = 3; }},
        {"CANParam", [](TRegAIConfig& a) { a.CANParam = 3; }},
        {"OwenHash", [](TRegAIConfig& a) { a.OwenHash = -1; }},
        {"RmsPeriod", [](TRegAIConfig& a) { a.RmsPeriod = 10; }},
        {"TableChannel", [](TRegAIConfig& a) { a.TableChannel = 1; }},
        {"used table point", [](TRegAIConfig& a) {
             // Index 2 is the third point, so it is in use only from a count of 3.
             a.TablePointCount = 3;
             a.TablePoints[2].X = 1.0f;
         }},
        {"point count", [](TRegAIConfig& a) { a.TablePointCount = 1; }},
        {"event job index", [](TRegAIConfig& a) { a.Events[1].Jobs[0] = MakeJob(0, 1); }},
        {"flow medium", [](TRegAIConfig& a) { a.FlowParams.Medium = 3; }},
    });
}

TEST(SectionsTest, TablePointsCompareBytewise) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Ordinary float comparison would give the opposite result in both cases: NaN never equals
    // itself, and 0.0 equals -0.0. Comparing bytes lets a table that holds NaN equal its copy,
    // while the sign bit tells the two zeros apart. The outer parentheses keep the commas in the
    // braces from splitting the macro's arguments.
    EXPECT_TRUE((TRegTablePoint32{nan, 1.0f} == TRegTablePoint32{nan, 1.0f}));
    EXPECT_FALSE((TRegTablePoint32{0.0f, 1.0f} == TRegTablePoint32{-0.0f, 1.0f}));
}

TEST(SectionsTest, AnalogInputEvents) {
    // An event built on its own is all zeros, even its upper limit. The type 2 of a channel's
    // first event is therefore not the event's own default but is given by the channel.
    TRegAIEvent fresh;
    EXPECT_EQ(fresh.Setpoint.Value, 0);
    EXPECT_EQ(fresh.Setpoint.Prec, 0);
    EXPECT_EQ(fresh.Setpoint.MaxVal, 0);
    EXPECT_EQ(fresh.Type, 0);
    EXPECT_EQ(fresh.Jobs[0], 0);

    TRegAIEvent a, b;
    // 10 with no decimals and 1000 with two are the same number, 10.00. Raising the raw value to
    // 1001 makes it 10.01, which must be seen.
    a.Setpoint = fixed::TFloatPrecEx<int>(10, 0, 0, 4, -99999, 99999);
    b.Setpoint = fixed::TFloatPrecEx<int>(1000, 2, 0, 4, -9, 9);  // limits take no part
    EXPECT_TRUE(a == b);
    b.Setpoint.Value = 1001;
    EXPECT_FALSE(a == b);
    // Copying a again undoes the previous change, so each check rests on one difference.
    b = a;
    b.OffDelay = 1;
    EXPECT_FALSE(a == b);
    b = a;
    // The job type stays 0 and only the index is set, yet the events differ: a job is compared
    // whole, even when its type is zero.
    b.Jobs[1] = MakeJob(0, 3);
    EXPECT_FALSE(a == b);
}

TEST(SectionsTest, FlowParamsCompareTheFieldsOfTheirMedium) {
    // Density and the N2 channel belong to medium 0, dryness to medium 3 and the fraction table to
    // medium 5. For media 1 and 2 the fields tried are ones that count without belonging to a
    // special set, so the pairs with false guard against comparing leftovers of another medium.
    ExpectEditsCountBySelector(&TRegAIFlowParams::Medium, {
        {0, "StdDensity", [](TRegAIFlowParams& f) { f.StdDensity = 0.7f; }, true},
        {0, "N2Channel", [](TRegAIFlowParams& f) { f.N2Channel = 2; }, true},
        {0, "Dryness", [](TRegAIFlowParams& f) { f.Dryness = 0.9f; }, false},
        {3, "Dryness", [](TRegAIFlowParams& f) { f.Dryness = 0.9f; }, true},
        {3, "DrynessChannel", [](TRegAIFlowParams& f) { f.DrynessChannel = 1; }, true},
        {3, "StdDensity", [](TRegAIFlowParams& f) { f.StdDensity = 0.7f; }, false},
        {5, "Fractions", [](TRegAIFlowParams& f) { f.Fractions[17] = 1; }, true},
        {5, "CO2Fraction", [](TRegAIFlowParams& f) { f.CO2Fraction = 0.2f; }, false},
        {1, "Fractions", [](TRegAIFlowParams& f) { f.Fractions[0] = 1; }, false},
        {1, "PipeExpansion", [](TRegAIFlowParams& f) { f.PipeExpansion[1] = 0.0f; }, true},
        {2, "DPCutoff", [](TRegAIFlowParams& f) { f.DPCutoff = 1.0f; }, true},
    });
}

TEST(SectionsTest, SignalTypeWithoutOwnerIsOff) {
    TRegAIConfig ai;
    // A nonzero Signal proves that the 0 below comes from the missing owner and not from the
    // field's default.
    ai.Signal = 1;
    EXPECT_EQ(ai.GetSignalType(), 0);
}

// ---- Outputs, inputs and power supplies ----

TEST(SectionsTest, AnalogOutputDefaultsAndBinding) {
    auto cfg = ConfigBuilder(V2_1_140).Make();
    TRegAOConfig ao;
    EXPECT_EQ(ao.ArchiveSample, 2);
    EXPECT_EQ(ao.PIDLow.Value, -1000);
    EXPECT_EQ(ao.PIDHigh.Value, 1000);
    EXPECT_EQ(ao.OutputHigh.Value, 200);
    EXPECT_EQ(ao.ScaleHigh.Value, 10);
    EXPECT_EQ(ao.Digits.Value, 1);
    EXPECT_EQ(ao.EthIPAddress, 0xC0A80101u);
    // The kind is looked up through the owner, so an output without one has none and reports -1.
    EXPECT_EQ(ao.ChannelKind(), -1);
    ao.Label = "x";
    ao.Event.Spare = 3;
    // The binding is made before the reset, so the checks below prove that SetDefaults leaves
    // Owner and Index alone.
    ao.SetOwner(cfg.get(), 4);
    ao.SetDefaults();
    EXPECT_TRUE(ao.Label.empty());
    // The spare byte is cleared here, unlike in TRegIPConfig, whose reset leaves it as it was.
    EXPECT_EQ(ao.Event.Spare, 0);
    EXPECT_EQ(ao.Owner, cfg.get());
    EXPECT_EQ(ao.Index, 4u);
}

TEST(SectionsTest, AnalogOutputScaleCountsOnlyOnAScaledOutput) {
    // One current output (kind 0) and one scaled output (kind 1).
    auto c = ConfigBuilder(V2_1_140).Make();
    // The device description changes after the configuration was made, so the sections must be
    // resized to it before AO can be indexed. The asserts stop the test if that did not give two
    // outputs of the expected kinds.
    testsupport::DeviceBuilder(V2_1_140).AO(1, 1).Build(c->Info);
    c->ResizeToDeviceInfo();
    ASSERT_EQ(c->AO.size(), 2u);
    ASSERT_EQ(c->AO[0].ChannelKind(), 0);
    ASSERT_EQ(c->AO[1].ChannelKind(), 1);
    const auto unitsOnly = [](TRegAOConfig& a) { a.Units = "%"; };

    // A copy keeps Owner and Index, so it has the same kind as its source and the units can be
    // judged by that kind.
    TRegAOConfig current = c->AO[0];
    unitsOnly(current);
    EXPECT_TRUE(current == c->AO[0]);
    TRegAOConfig scaled = c->AO[1];
    unitsOnly(scaled);
    EXPECT_FALSE(scaled == c->AO[1]);
    // A current output never equals a scaled one.
    TRegAOConfig moved = c->AO[1];
    // Moving the copy to slot 0 changes nothing but the kind found through Index: the same data is
    // now read as a current output.
    moved.Index = 0;
    EXPECT_FALSE(moved == c->AO[1]);

    ExpectEachEditDiffers<TRegAOConfig>(c->AO[0], {
        {"ErrorValue", [](TRegAOConfig& a) { a.ErrorValue = TRegValue7(1, 1); }},
        {"RegulatorDeviceType", [](TRegAOConfig& a) { a.RegulatorDeviceType = 1; }},
        {"PIDLow raw", [](TRegAOConfig& a) { a.PIDLow.Value = -999; }},
        {"CANTx", [](TRegAOConfig& a) { a.CANTx = true; }},
        {"event spare byte", [](TRegAOConfig& a) { a.Event.Spare = 1; }},
        {"ExtReservedWord", [](TRegAOConfig& a) { a.ExtReservedWord = 1; }},
    });
    // The default is a raw 200 with one decimal, which is 20.0; 2000 with two decimals is the same
    // number.
    ExpectEachEditIgnored<TRegAOConfig>(c->AO[0], {
        {"OutputHigh 20.0 as 20.00", [](TRegAOConfig& a) { a.OutputHigh = TRegValue7(2000, 2); }},
    });
}

TEST(SectionsTest, ExternalTargetsCompareTheFieldsOfTheirInterface) {
    // An edit for each output type, as both records follow the same rule. A null dout means that
    // the case is tried on analog outputs alone.
    struct Case {
        std::uint8_t iface;
        std::function<void(TRegAOConfig&)> ao;
        std::function<void(TRegDOConfig&)> dout;
        bool counts;
    };
    // Interfaces 1 and 2 use the serial fields, 3 the Ethernet ones and 4 the CAN channel; with 0
    // the CAN channel is ignored too. The false rows change a field of an interface that is not
    // selected.
    const std::vector<Case> cases = {
        {1, [](TRegAOConfig& a) { a.ExtSerialValueType = 1; }, nullptr, true},
        {2, [](TRegAOConfig& a) { a.ExtSerialRegisterAddress = 9; },
         [](TRegDOConfig& d) { d.ExtSerialRegisterAddress = 9; }, true},
        {1, [](TRegAOConfig& a) { a.ExtEthIPAddress = 1; }, [](TRegDOConfig& d) { d.ExtEthIPAddress = 1; }, false},
        {3, [](TRegAOConfig& a) { a.ExtEthDeviceAddress = 1; }, nullptr, true},
        {3, [](TRegAOConfig& a) { a.ExtEthIPAddress = 1; }, [](TRegDOConfig& d) { d.ExtEthIPAddress = 1; }, true},
        {3, [](TRegAOConfig& a) { a.ExtCANChannel = 1; }, [](TRegDOConfig& d) { d.ExtCANChannel = 1; }, false},
        {4, [](TRegAOConfig& a) { a.ExtCANChannel = 1; }, [](TRegDOConfig& d) { d.ExtCANChannel = 1; }, true},
        {0, [](TRegAOConfig& a) { a.ExtCANChannel = 1; }, [](TRegDOConfig& d) { d.ExtCANChannel = 1; }, false},
    };
    for (const Case& k : cases) {
        TRegAOConfig a;
        a.ExtInterface = k.iface;
        TRegAOConfig b = a;
        k.ao(b);
        // ExternalTargetEquals is called directly, so these records need no owner or channel kind.
        // The full comparison looks at the target only for external outputs, as the next test
        // shows.
        EXPECT_EQ(a.ExternalTargetEquals(b), !k.counts) << int(k.iface);
        if (!k.dout) continue;
        TRegDOConfig d;
        d.ExtInterface = k.iface;
        TRegDOConfig e = d;
        k.dout(e);
        EXPECT_EQ(d.ExternalTargetEquals(e), !k.counts) << int(k.iface);
    }
}

TEST(SectionsTest, DiscreteOutputComparesTheTargetOnlyWhenBothAreExternal) {
    auto c = ConfigBuilder(V2_1_140).Make();
    // Whether an output is external depends on the device, so the description is filled and the
    // sections resized before DO[0] is used.
    testsupport::DeviceBuilder(V2_1_140).DO(2, 0, 2).Build(c->Info);  // kind 2: over an interface
    c->ResizeToDeviceInfo();
    ASSERT_TRUE(c->DO[0].IsExternal());
    TRegDOConfig other = c->DO[0];
    other.ExtInterface = 3;
    EXPECT_FALSE(other == c->DO[0]);

    TRegDOConfig loose = c->DO[0];
    // Without an owner the output no longer counts as external, so the same change of ExtInterface
    // that mattered above must now go unseen.
    loose.Owner = nullptr;
    TRegDOConfig looseOther = loose;
    looseOther.ExtInterface = 3;
    EXPECT_TRUE(loose == looseOther);

    TRegDOConfig d;
    EXPECT_EQ(d.Period, 10);
    EXPECT_EQ(d.MinPulse, 1);
    ExpectEachEditDiffers<TRegDOConfig>(d, {
        {"Expression", [](TRegDOConfig& x) { x.Expression = "d1"; }},
        {"AlarmDuty", [](TRegDOConfig& x) { x.AlarmDuty.Value = 50; }},
        {"RegulatorIndex", [](TRegDOConfig& x) { x.RegulatorIndex = 1; }},
    });
}

TEST(SectionsTest, DiscreteInputComparison) {
    TRegDIConfig d;
    EXPECT_EQ(d.EthIPAddress, 0xC0A80101u);
    // ModeIndex is left alone while RNetParam and EthBit are edited, so these count in a default
    // input without any mode being chosen first.
    ExpectEachEditDiffers<TRegDIConfig>(d, {
        {"ModeIndex", [](TRegDIConfig& x) { x.ModeIndex = 1; }},
        {"FilterOff", [](TRegDIConfig& x) { x.FilterOff.Value = 5; }},
        {"RNetParam", [](TRegDIConfig& x) { x.RNetParam = 1; }},
        {"EthBit", [](TRegDIConfig& x) { x.EthBit = 2; }},
        {"second event", [](TRegDIConfig& x) { x.Events[1].OffDelay = 4; }},
        {"Expression", [](TRegDIConfig& x) { x.Expression = "1"; }},
    });
    ExpectEachEditIgnored<TRegDIConfig>(d, {{"Index", [](TRegDIConfig& x) { x.Index = 3; }}});
}

TEST(SectionsTest, PowerSupplyResetKeepsTheSpareByte) {
    TRegIPConfig ip;
    // Flags and Spare, the first and fourth values, both start nonzero, so the test can tell the
    // one that is reset from the one that is kept.
    ip.Event = {0x25, 1, 2, 7, {MakeJob(jtDOOn, 0), MakeJob(jtEvent, 0)}};
    ip.SetDefaults();
    EXPECT_EQ(ip.Event.Flags, 0);
    EXPECT_EQ(ip.Event.Jobs[0], 0);
    // Because Spare survives, two supplies that were both reset can still hold different spare
    // bytes.
    EXPECT_EQ(ip.Event.Spare, 7);
    TRegIPConfig other = ip;
    other.Label = "ИП цех";
    EXPECT_FALSE(other == ip);
}

// ---- Display pages and the tablo ----

TEST(SectionsTest, DisplayPageResetKeepsItsSlots) {
    TRegDisplayPageConfig page;
    EXPECT_EQ(page.Divisions, 5);
    // The number of slots is set from outside the page. A reset must put each slot back to its
    // defaults but keep all 12, or indexes into the page would stop being valid.
    page.Channels.resize(12);
    page.Channels[4] = {{ckAO, 1}, 3, 2, -5.0f, 2, 5.0f, 2};
    page.View = 3;
    page.SetDefaults();
    EXPECT_EQ(page.View, 0);
    ASSERT_EQ(page.Channels.size(), 12u);
    EXPECT_TRUE(page.Channels[4] == TRegDisplayPageChannelConfig());
    EXPECT_FLOAT_EQ(page.Channels[4].ScaleHigh, 100.0f);

    TRegDisplayPageConfig other = page;
    // Pages with 11 and 12 slots differ even though the slots they share are equal.
    other.Channels.pop_back();
    EXPECT_FALSE(other == page);
    other = page;
    other.Channels[0].ScaleHighDigits = 2;
    EXPECT_FALSE(other == page);
}

TEST(SectionsTest, TabloResetKeepsItsCells) {
    TRegDisplayPageTabloConfig tablo;
    EXPECT_TRUE(tablo.Cells.empty());
    // A new tablo has no cells; like a page's slots, their number comes from outside and has to
    // survive a reset.
    tablo.Cells.resize(32);
    tablo.Cells[7].Kind = ckDI;
    tablo.Cells[7].Index = 3;
    TRegDisplayPageTabloConfig copy;
    copy.Assign(tablo);
    EXPECT_TRUE(copy == tablo);
    // If the two shared their cells, this change would show in both and they would still be equal.
    // The inequality proves that Assign made a copy.
    copy.Cells[7].Index = 4;
    EXPECT_FALSE(copy == tablo);
    tablo.Label = "Табло";
    tablo.SetDefaults();
    EXPECT_EQ(tablo.Cells.size(), 32u);
    EXPECT_EQ(tablo.Cells[7].Kind, ckNone);
    EXPECT_TRUE(tablo.Label.empty());
}

// ---- Summators, counters, totalisers, timers ----

TEST(SectionsTest, SummatorsAndCounters) {
    TRegSMConfig sm;
    EXPECT_EQ(sm.Digits, 1);
    EXPECT_EQ(sm.Events[1].Digits, 3);
    // Fields inside the two events count as well, so one edit goes to each of them.
    ExpectEachEditDiffers<TRegSMConfig>(sm, {
        {"Value", [](TRegSMConfig& x) { x.Value = 1.5f; }},
        {"event set-point", [](TRegSMConfig& x) { x.Events[1].Setpoint = 2.0f; }},
        {"event job", [](TRegSMConfig& x) { x.Events[0].Jobs[1] = MakeJob(jtDOOn, 0); }},
    });
    TRegCTConfig ct;
    EXPECT_FLOAT_EQ(ct.Step, 1.0f);
    ExpectEachEditDiffers<TRegCTConfig>(ct, {
        {"Step", [](TRegCTConfig& x) { x.Step = 2.0f; }},
        {"Source", [](TRegCTConfig& x) { x.Source = 1; }},
    });
    auto c = ConfigBuilder(RegVersion(2, 1, 20)).Summators(2).Make();
    c->SM[0].Label = "m";
    // The target keeps its owner, and the two slots compare equal although their indexes differ.
    c->SM[1].Assign(c->SM[0]);
    EXPECT_EQ(c->SM[1].Owner, c.get());
    EXPECT_TRUE(c->SM[1] == c->SM[0]);
}

TEST(SectionsTest, TotaliserComparesTheSourceOfItsType) {
    // Source types 1, 2 and 3 read a channel, an expression and the Mb fields in turn, and a
    // source field counts only under its own type. Step, events and label are compared apart from
    // the source, so they are tried with types that have nothing to do with them.
    ExpectEditsCountBySelector(&TRegTTLConfig::SourceType, {
        {0, "SourceChannel", [](TRegTTLConfig& t) { t.SourceChannel = 2; }, false},
        {1, "SourceChannel", [](TRegTTLConfig& t) { t.SourceChannel = 2; }, true},
        {1, "Expression", [](TRegTTLConfig& t) { t.Expression = "a1"; }, false},
        {2, "Expression", [](TRegTTLConfig& t) { t.Expression = "a1"; }, true},
        {2, "MbAddress", [](TRegTTLConfig& t) { t.MbAddress = 5; }, false},
        {3, "MbAddress", [](TRegTTLConfig& t) { t.MbAddress = 5; }, true},
        {3, "MbRegisterType", [](TRegTTLConfig& t) { t.MbRegisterType = 1; }, true},
        {0, "Step", [](TRegTTLConfig& t) { t.Step = 0.5f; }, true},
        {0, "fourth event", [](TRegTTLConfig& t) { t.Events[3].TypeByte = 0x10; }, true},
        {3, "Label", [](TRegTTLConfig& t) { t.Label = "газ"; }, true},
    });
    TRegTTLConfig bad;
    bad.SourceType = 4;
    // Even a record compared with itself must throw, so the comparison cannot return early for the
    // same object. The exception is caught by hand because its text is checked too.
    try {
        (void)(bad == bad);
        ADD_FAILURE() << "a source type of 4 must be refused";
    } catch (const EMervaneInvalid& e) {
        EXPECT_EQ(e.Message(), "{11137}");
    }
    // The order of checks is visible from outside: a different label gives false at once, and the
    // invalid type is reached only when the fields before it match.
    TRegTTLConfig other = bad;
    other.Label = "x";
    EXPECT_FALSE(other == bad);  // differs before the source type is looked at
}

TEST(SectionsTest, TimerComparison) {
    TRegTMRConfig t;
    ExpectEachEditDiffers<TRegTMRConfig>(t, {
        {"Repeat", [](TRegTMRConfig& x) { x.Repeat = 1; }},
        {"AckMode", [](TRegTMRConfig& x) { x.AckMode = 2; }},
        {"fourth job", [](TRegTMRConfig& x) { x.Jobs[3] = MakeJob(jtTMROn, 0); }},
    });
}

// ---- Regulators ----

TEST(SectionsTest, RegulatorDefaults) {
    TRegCtlConfig r;
    // Raw values are checked here; read with its one decimal, 1000 is a limit of 100.0.
    EXPECT_EQ(r.SetpointMax.Value, 1000);
    EXPECT_EQ(r.SetpointMax.Prec, 1);
    EXPECT_EQ(r.SetpointMin.Prec, 1) << "zero at the type's fewest decimals";
    EXPECT_EQ(r.Pb.Value, 10);
    EXPECT_EQ(r.Kb.Value, 10);
    EXPECT_EQ(r.CPb.Value, 1000);
    EXPECT_EQ(r.TdFilter.Value, 80);
    EXPECT_EQ(r.Kc.Value, 10000);
    EXPECT_EQ(r.OutHigh.Value, 1000);
    EXPECT_EQ(r.AntiWindup, 2);
    EXPECT_EQ(r.MeoCycleTime.Value, 2);
    EXPECT_EQ(r.MeoFullTravelTime.Value, 1);
}

TEST(SectionsTest, RegulatorComparison) {
    TRegCtlConfig base;
    // Both edits keep the number and change only its decimals: 100 with two is 1.00, and 1000000
    // with four is 100.0000.
    ExpectEachEditIgnored<TRegCtlConfig>(base, {
        {"Pb 1.0 as 1.00", [](TRegCtlConfig& x) { x.Pb.SetRaw(100, 2); }},
        {"SetpointMax 100 as 100.0000", [](TRegCtlConfig& x) { x.SetpointMax.SetRaw(1000000, 4); }},
    });
    // The reserved fields take part as well, so two regulators that differ only there are not
    // equal.
    ExpectEachEditDiffers<TRegCtlConfig>(base, {
        {"Mode", [](TRegCtlConfig& x) { x.Mode = 2; }},
        {"SetpointSource index", [](TRegCtlConfig& x) { x.SetpointSource.Index = 1; }},
        {"ReservedByte", [](TRegCtlConfig& x) { x.ReservedByte = 1; }},
        {"ReservedValue", [](TRegCtlConfig& x) { x.ReservedValue = TRegValue7(1, 1); }},
        {"Kc raw", [](TRegCtlConfig& x) { x.Kc.Value = 9999; }},
        {"MeoBacklashTime", [](TRegCtlConfig& x) { x.MeoBacklashTime.Value = 3; }},
        {"MeoClosed kind", [](TRegCtlConfig& x) { x.MeoClosed.Kind = ckDI; }},
        {"Expression", [](TRegCtlConfig& x) { x.Expression = "a1"; }},
    });
}

// ---- Tag fields and text panels ----

TEST(SectionsTest, TagFieldsCompareTheirTextsUpToTheField) {
    TRegTagFieldConfig a;
    a.Type = 1;
    // Four letters are copied without a terminator; the zero that ends the name is already in the
    // array.
    std::memcpy(a.Name.data(), "name", 4);
    TRegTagFieldConfig b = a;
    // Index 23 is the 24th byte of the name and index 219 the last place tried in the parameters;
    // both lie past the text that is compared.
    b.Name[23] = 'x';  // beyond the 23 characters
    b.Params[219] = 'y';
    EXPECT_TRUE(a == b);
    // The name ends at index 4, so a byte at index 5 is leftover and must not count.
    b.Name[5] = 'z';  // after the terminating zero
    EXPECT_TRUE(a == b);
    b = a;
    // Letter case matters: "namE" is not "name".
    b.Name[3] = 'E';
    EXPECT_FALSE(a == b);
    b = a;
    b.Params[0] = '1';
    EXPECT_FALSE(a == b);
    b.Clear();
    EXPECT_EQ(b.Type, 0);
    EXPECT_EQ(b.Params[0], 0);
}

TEST(SectionsTest, TextPanelsCompareFormatAndScreens) {
    TRegCPConfig a;
    a.Items.push_back({});
    EXPECT_EQ(a.Items[0].Address, 1);
    EXPECT_EQ(a.Items[0].Time, 1);
    TRegCPConfig b = a;
    // Modified says something about the state of editing, not about the content, so equality
    // leaves it out.
    b.Modified = true;
    EXPECT_TRUE(a == b);
    b.Items[0].Text = "%a1";
    EXPECT_FALSE(a == b);
    b = a;
    b.Format = 2;
    EXPECT_FALSE(a == b);
    // The flag is set again because the copy above overwrote it. Clear drops the screens but must
    // leave both Format and Modified as they are.
    b.Modified = true;
    b.Clear();
    EXPECT_TRUE(b.Items.empty());
    EXPECT_EQ(b.Format, 2);
    EXPECT_TRUE(b.Modified);
}

// ---- Remote indicators ----

TEST(SectionsTest, IndicatorCopiesHoldClonesOfTheirElements) {
    using K = TRegKVD2v1Config;
    K a;
    // Indexing the map creates the device on first use. The reference stays valid as long as no
    // further display is added to the same vector.
    auto& display = a.Devices[{5, 1}].Displays.emplace_back();
    display.DisplayTime = 10;
    auto analog = std::make_unique<K::TRegKVD2ConfigElementAnalog>();
    analog->BreakText = "----";
    display.Elements.push_back(std::move(analog));
    display.Elements.push_back(std::make_unique<K::TRegKVD2ConfigElementText>());

    // The elements are held by unique_ptr, so copying the configuration has to clone each one,
    // keeping its real class.
    K b = a;
    EXPECT_TRUE(a == b);
    // The cast fails if the clone lost its class, and the assert stops the test before the null
    // pointer is used.
    auto* copied = dynamic_cast<K::TRegKVD2ConfigElementAnalog*>(b.Devices.at({5, 1}).Displays[0].Elements[0].get());
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, a.Devices.at({5, 1}).Displays[0].Elements[0].get());
    // A change in the copy must not reach the source; the check on a below reads the old text
    // back.
    copied->BreakText = "обрыв";
    EXPECT_FALSE(a == b);
    EXPECT_EQ(static_cast<K::TRegKVD2ConfigElementAnalog&>(*a.Devices.at({5, 1}).Displays[0].Elements[0]).BreakText,
              "----");

    // From here on the copy is made by assignment, which has to clone just as the copy constructor
    // does.
    b = a;
    std::swap(b.Devices.at({5, 1}).Displays[0].Elements[0], b.Devices.at({5, 1}).Displays[0].Elements[1]);
    EXPECT_FALSE(a == b);  // order counts
    b = a;
    // The bare index expression adds an empty device, and that alone makes the two differ.
    b.Devices[{5, 2}];
    EXPECT_FALSE(a == b);
    b = a;
    b.Format = 3;
    EXPECT_FALSE(a == b);
    // Clear removes the devices but keeps the format, as the text panels do.
    b.Clear();
    EXPECT_TRUE(b.Devices.empty());
    EXPECT_EQ(b.Format, 3);
}

TEST(SectionsTest, IndicatorElementsOfDifferentClassesNeverMatch) {
    using K = TRegKVD2v1Config;
    const K::TRegKVD2ConfigElementText text;
    const K::TRegKVD2ConfigElementAnalog analog;
    const K::TRegKVD2ConfigElementDiscrete discrete;
    EXPECT_FALSE(text.IsEqual(analog));
    EXPECT_FALSE(analog.IsEqual(discrete));
    // A clone is a separate object, so this match rests on content and not on address.
    EXPECT_TRUE(discrete.IsEqual(*discrete.Clone()));
    EXPECT_EQ(analog.Channel.Kind, ckAI);
    EXPECT_EQ(analog.Digits, 3u);
    EXPECT_EQ(discrete.Channel.Kind, ckDI);

    // Same type code but another class (a forged type) is not equal either.
    K::TRegKVD2ConfigElementText forged;
    // Changing Type does not change the object's class. A comparison that trusted the code alone
    // would go on to read analog fields from a text element.
    forged.Type = 2;
    EXPECT_FALSE(forged.IsEqual(analog));
    EXPECT_FALSE(analog.IsEqual(forged));
}

TEST(SectionsTest, SecondGenerationIndicators) {
    TRegKVD2v2Config a;
    EXPECT_EQ(a.Format, 2);
    a.Devices[{1, 0}].Displays.push_back({5, "a1+1"});
    TRegKVD2v2Config b = a;
    EXPECT_TRUE(a == b);
    b.Devices[{1, 0}].Displays[0].Text = "a1+2";
    EXPECT_FALSE(a == b);
    b = a;
    // The displays are moved to another key with their content unchanged, so only a comparison
    // that includes the keys can see the difference.
    b.Devices.clear();
    b.Devices[{1, 1}] = a.Devices.at({1, 0});  // same displays, another interface
    EXPECT_FALSE(a == b);
}

// ---- Schemes, program, user tables, schedule ----

TEST(SectionsTest, SchemeWidgetsCompareOverTheirTypesLength) {
    TRegMSWidgetItem a;
    a.Type = mswValue;
    TRegMSWidgetItem b = a;
    // A value widget uses indexes 0 to 16. Index 17 is the first byte outside and is ignored,
    // while index 16 is the last one that counts.
    b.Payload[17] = 1;  // beyond the 17 bytes of a value widget
    EXPECT_TRUE(a == b);
    b.Payload[16] = 1;
    EXPECT_FALSE(a == b);
    // The bytes at 16 and 17 still differ, and the length of a push button reaches at least the
    // first of them.
    a.Type = b.Type = mswPushButton;
    EXPECT_FALSE(a == b);
    a.Type = b.Type = 6;
    b = a;
    EXPECT_FALSE(a == b);  // unknown types equal nothing, not even a copy
    EXPECT_EQ(MSWidgetPayloadSize(mswBar), 24u);
    EXPECT_EQ(MSWidgetPayloadSize(mswDial), 22u);
    // A type that is not known has length 0. Comparing zero bytes would always match, so the
    // refusal of unknown types above needs a check of its own.
    EXPECT_EQ(MSWidgetPayloadSize(-1), 0u);
}

TEST(SectionsTest, SchemeSetFollowsTheDeviceAndClears) {
    // Clear and ResetToDevice need the device to know how many pages to make, so both throw
    // without one. IsEmpty only looks at the set itself.
    TRegMSConfig loose(nullptr);
    EXPECT_THROW(loose.ResetToDevice(), EMervaneInvalid);
    EXPECT_THROW(loose.Clear(), EMervaneInvalid);
    EXPECT_TRUE(loose.IsEmpty());

    auto c = ConfigBuilder(V2_1_140).Pages(3, 12).Schemes().Make();
    TRegMSConfig& ms = c->MS;
    ASSERT_EQ(ms.Pages.size(), 3u);
    EXPECT_EQ(ms.Header[0], 1);  // cleared by the reset to defaults
    EXPECT_TRUE(ms.IsEmpty());
    ms.Pages[2].Widgets.resize(2);
    EXPECT_FALSE(ms.IsEmpty());
    // Header[0] is the format byte. With 0 the set counts as empty although page 2 still has its
    // two widgets.
    ms.Header[0] = 0;
    EXPECT_TRUE(ms.IsEmpty());  // format 0: no schemes whatever the pages hold
    // The pages themselves stay, three as the device has, and only their widgets go.
    ms.Clear();
    EXPECT_EQ(ms.Pages.size(), 3u);
    EXPECT_TRUE(ms.Pages[2].Widgets.empty());
    EXPECT_TRUE(ms.IsEmpty());

    TRegMSConfig other(nullptr);
    other = ms;
    // The target keeps its own null device pointer and still compares equal, so the device takes
    // no part in equality either.
    EXPECT_EQ(other.Info, nullptr);  // the device is not copied
    EXPECT_TRUE(other == ms);
}

TEST(SectionsTest, ProgramImageClear) {
    TRegKSXConfig k;
    // A newly built image is not the same as a cleared one: its first header byte is 0, and only
    // Clear writes the 1 and 12 that start a header.
    EXPECT_EQ(k.Header[0], 0);
    k.Program = {1, 2};
    k.Header[4] = 9;
    k.Clear();
    EXPECT_EQ(k.Header[0], 1);
    EXPECT_EQ(k.Header[1], 12);
    EXPECT_EQ(k.Header[4], 0);
    EXPECT_TRUE(k.Program.empty());
}

TEST(SectionsTest, UserTables) {
    TRegUserTableConfig t;
    t.Resize(2);
    t.Tables[1].Header[4] = 'T';
    t.Tables[1].Points.push_back({1.0f, 2.0f});
    TRegUserTableConfig copy = t;
    EXPECT_TRUE(copy == t);
    copy.Tables[1].Points[0].Y = 3.0f;
    EXPECT_FALSE(copy == t);
    // Clear empties the tables but keeps their number; only Resize changes it.
    t.Clear();
    ASSERT_EQ(t.Tables.size(), 2u);
    EXPECT_EQ(t.Tables[1].Header[4], 0);
    EXPECT_TRUE(t.Tables[1].Points.empty());
    t.Tables[0].Points.resize(4);
    // Growing does not keep the old tables: the four points put in table 0 are gone afterwards, so
    // Resize must come before the tables are filled.
    t.Resize(3);  // all tables removed first
    EXPECT_TRUE(t.Tables[0].Points.empty());
}

TEST(SectionsTest, ScheduleItems) {
    TRegScheduleItemConfig s;
    ExpectEachEditDiffers<TRegScheduleItemConfig>(s, {
        {"Enabled", [](TRegScheduleItemConfig& x) { x.Enabled = 1; }},
        {"Month", [](TRegScheduleItemConfig& x) { x.Month = 12; }},
        {"second job", [](TRegScheduleItemConfig& x) { x.Jobs[1] = MakeJob(jtEvent, 0); }},
    });
    // An hour other than 0 is needed for the reset to have something to undo.
    s.StartHour = 7;
    s.SetDefaults();
    EXPECT_EQ(s.StartHour, 0u);
}
