// Every decimal setting a reset channel starts with lies within its own
// limits, and a configuration saved straight after the reset reads back with
// each of them as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "support/ConfigDifferences.h"
#include "support/ConfigFileBytes.h"

namespace {

using Value = fixed::TValBase<std::int32_t>;

// Of points into the configuration the list was made from, so that configuration has to outlive
// the list and its channel vectors must not be resized meanwhile. Whatever is changed there later
// shows through Of.
struct Field {
    std::string Name;
    const Value* Of;
};

// Names are put together as channel, dot, setting, so the first input's lower range end is
// reported as "AI1.RangeLow". The pairs are read during the call; out keeps its own text of the
// name and the bare pointer.
void AddChannel(std::vector<Field>& out, const std::string& name, std::initializer_list<std::pair<const char*, const Value*>> fields) {
    for (const auto& [field, value] : fields) out.push_back({name + "." + field, value});
}

// The decimal settings of every channel kind, named for the messages.
std::vector<Field> DecimalSettings(const TRegConfig& c) {
    // The order is fixed here: general, AI with its events, AO, DI, DO, Ctl. Two configurations
    // with equal channel and event counts and equal output kinds therefore give lists that match
    // entry by entry, which the test needs to compare them by index. A setting not entered here is
    // checked neither for range nor for reading back.
    std::vector<Field> out;
    AddChannel(out, "general", {{"CANAITxPeriod", &c.CANAITxPeriod}, {"CANDITxPeriod", &c.CANDITxPeriod},
                                {"CANRxTimeout", &c.CANRxTimeout}});
    for (std::size_t i = 0; i < c.AI.size(); ++i) {
        const TRegAIConfig& ai = c.AI[i];
        const std::string name = "AI" + std::to_string(i + 1);
        AddChannel(out, name,
                   {{"RangeLow", &ai.RangeLow}, {"RangeHigh", &ai.RangeHigh}, {"CJTemperature", &ai.CJTemperature},
                    {"Nominal", &ai.Nominal}, {"WireResistance", &ai.WireResistance}, {"ScaleLow", &ai.ScaleLow},
                    {"ScaleHigh", &ai.ScaleHigh}, {"MinFrequency", &ai.MinFrequency},
                    {"FrequencyFilter", &ai.FrequencyFilter}, {"PulseFilter", &ai.PulseFilter},
                    {"PulseWeight", &ai.PulseWeight}});
        for (std::size_t e = 0; e < ai.Events.size(); ++e)
            AddChannel(out, name + ".event" + std::to_string(e + 1),
                       {{"Setpoint", &ai.Events[e].Setpoint}, {"Hysteresis", &ai.Events[e].Hysteresis}});
    }
    for (std::size_t i = 0; i < c.AO.size(); ++i) {
        const TRegAOConfig& ao = c.AO[i];
        const std::string name = "AO" + std::to_string(i + 1);
        AddChannel(out, name,
                   {{"ErrorValue", &ao.ErrorValue}, {"PIDLow", &ao.PIDLow}, {"PIDHigh", &ao.PIDHigh},
                    {"OutputLow", &ao.OutputLow}, {"OutputHigh", &ao.OutputHigh}});
        // A current output's scale is the device's range, not a setting of its own.
        if (ao.ChannelKind() != 0)
            AddChannel(out, name, {{"ScaleLow", &ao.ScaleLow}, {"ScaleHigh", &ao.ScaleHigh}, {"Digits", &ao.Digits}});
    }
    for (std::size_t i = 0; i < c.DI.size(); ++i) {
        const TRegDIConfig& di = c.DI[i];
        AddChannel(out, "DI" + std::to_string(i + 1),
                   {{"FilterMs", &di.FilterMs}, {"FilterOn", &di.FilterOn}, {"FilterOff", &di.FilterOff}});
    }
    for (std::size_t i = 0; i < c.DO.size(); ++i)
        AddChannel(out, "DO" + std::to_string(i + 1), {{"AlarmDuty", &c.DO[i].AlarmDuty}});
    for (std::size_t i = 0; i < c.Ctl.size(); ++i) {
        const TRegCtlConfig& r = c.Ctl[i];
        AddChannel(out, "Ctl" + std::to_string(i + 1),
                   {{"SetpointMin", &r.SetpointMin}, {"SetpointMax", &r.SetpointMax},
                    {"SetpointRateLimit", &r.SetpointRateLimit}, {"SetpointValue", &r.SetpointValue},
                    {"ErrorDeadband", &r.ErrorDeadband}, {"Pb", &r.Pb}, {"Ti", &r.Ti}, {"FFGain", &r.FFGain},
                    {"ReservedValue", &r.ReservedValue}, {"CPb", &r.CPb}, {"OutBias", &r.OutBias},
                    {"OutRateLimit", &r.OutRateLimit}, {"Td", &r.Td}, {"Kb", &r.Kb}, {"TdFilter", &r.TdFilter},
                    {"Kc", &r.Kc}, {"OutLow", &r.OutLow}, {"OutHigh", &r.OutHigh}, {"AlarmValue", &r.AlarmValue},
                    {"MeoCycleTime", &r.MeoCycleTime}, {"MeoFullTravelTime", &r.MeoFullTravelTime},
                    {"MeoMinSwitchInterval", &r.MeoMinSwitchInterval}, {"MeoBacklashTime", &r.MeoBacklashTime}});
    }
    return out;
}

// The raw integer stands undivided beside its precision, so values equal as numbers can still be
// told apart in a message: "0 at 0 decimals" and "0 at 1 decimals".
std::string Shown(const Value& v) {
    return std::to_string(v.Value) + " at " + std::to_string(v.Precision()) + " decimals";
}

TEST(DefaultsInRange, EveryDecimalSettingOfAResetChannel) {
    struct Device {
        const char* Name;
        std::uint32_t Version;
        std::uint8_t Nominals;  // the nominal resistances the device offers
    } const devices[] = {
        {"1.6, every nominal", RegVersion(1, 6, 3), 0x7F},
        {"1.10, every nominal", RegVersion(1, 10, 7), 0x7F},
        {"2.1.100, every nominal", RegVersion(2, 1, 100), 0x7F},
        {"2.1.150, every nominal", RegVersion(2, 1, 150), 0x7F},
        {"2.1.160, every nominal", RegVersion(2, 1, 160), 0x7F},
        {"2.1.160, 100 Ohm only", RegVersion(2, 1, 160), 0x08},
        {"2.1.160, no list", RegVersion(2, 1, 160), 0},
    };
    for (const Device& d : devices) {
        SCOPED_TRACE(d.Name);
        // The 1.x rows ask for no AO and eight DO, the 2.x rows for one of each, so the AO
        // settings are covered by the 2.x rows alone.
        const bool is1x = d.Version < RegVersion(2, 0, 0);
        testsupport::ConfigBuilder b(d.Version);
        b.AI(4).AO(is1x ? 0 : 1).DI(3).DO(is1x ? 8 : 1).Pages(1, is1x ? 6 : 16).RTDNominals(d.Nominals);
        if (HasCtlRecords(d.Version)) b.Regulators(1);
        if (is1x) b.Device().Model(1);
        // The long general records of 1.6 and 1.7 hold ten signal descriptors.
        if (d.Version < RegVersion(1, 8, 0)) b.Device().Signals({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        auto c = b.Make();
        c->Info.FactoryNumber = 17;
        c->SetDefaults();

        // The limits are checked on the plain defaults, before AsTheDeviceHoldsIt alters the
        // configuration in place. The same list serves again afterwards: its pointers then show
        // the altered values, and those are what the reopened configuration is compared with.
        const std::vector<Field> fields = DecimalSettings(*c);
        for (const Field& f : fields) {
            // Value and precision are checked apart: a value can lie between Min and Max and still
            // carry more decimals than MaxPrecision allows.
            EXPECT_TRUE(fixed::IsValueInRange(*f.Of)) << f.Name << ": " << Shown(*f.Of) << ", limits "
                                                      << f.Of->Min() << " to " << f.Of->Max();
            EXPECT_GE(f.Of->Precision(), f.Of->MinPrecision()) << f.Name;
            EXPECT_LE(f.Of->Precision(), f.Of->MaxPrecision()) << f.Name;
        }

        // What the record cannot hold (an input's range beside function 0 on
        // 2.1.159) comes back as the reader gives it.
        testsupport::AsTheDeviceHoldsIt(*c);
        // Declared outside the try because the comparison below still needs it once the load is
        // done. Each device gets a new object, so nothing read for one row can pass for a value of
        // the next.
        TRegConfig back;
        try {
            testsupport::LoadConfigBytes(back, testsupport::SaveConfigBytes(*c));
        } catch (const rtl::Exception& e) {
            // A refused save or load fails this device alone and the loop goes on with the next
            // one. Only rtl::Exception is turned into a message here.
            ADD_FAILURE() << "save and reopen: " << e.Message();
            continue;
        }
        const std::vector<Field> read = DecimalSettings(back);
        // Fatal because the loop below indexes both lists with the same i. The sizes would differ,
        // say, if an output came back with ChannelKind 0, since its three scale settings would
        // then be left out. An ASSERT leaves the whole test, not just this device.
        ASSERT_EQ(read.size(), fields.size());
        // As the model compares them: a fixed precision by its raw value, a
        // variable one by the number (0 equals 0.0).
        for (std::size_t i = 0; i < fields.size(); ++i)
            EXPECT_TRUE(fields[i].Of->HasFixedPrecision() ? read[i].Of->Value == fields[i].Of->Value
                                                          : fixed::Compare(*read[i].Of, *fields[i].Of) == 0)
                << fields[i].Name << " read back as " << Shown(*read[i].Of) << ", was " << Shown(*fields[i].Of);
    }
}

}  // namespace
