// The production writer over synthetic devices of every firmware line: the
// file loads back equal and saves again to the same bytes; the same for the
// test setup of a device.

#include <gtest/gtest.h>

#include <cstring>

#include "model/Regconfig.h"
#include "model/Regtestconfig.h"
#include "support/ConfigBuilder.h"

namespace {

constexpr std::uint32_t V(unsigned a, unsigned b, unsigned c) { return RegVersion(a, b, c); }

using Bytes = std::vector<std::uint8_t>;

Bytes Save(const TRegConfig& c) {
    rtl::TMemoryStream s;
    c.SaveToStream(s);
    Bytes b(static_cast<std::size_t>(s.Size()));
    if (!b.empty()) std::memcpy(b.data(), s.Memory(), b.size());
    return b;
}

void Load(TRegConfig& c, const Bytes& file) {
    rtl::TMemoryStream s;
    s.WriteBuffer(file.data(), static_cast<std::int64_t>(file.size()));
    s.SetPosition(0);
    c.LoadFromStream(s);
}

Bytes InfoBytes(const TRegInfo& info) {
    Bytes b;
    info.SaveToBuffer({info.FirmwareVersion, info.MeasuringFirmwareVersion}, b);
    return b;
}

struct Device {
    const char* Name;
    std::uint32_t Version;
    unsigned Trends;  // what the device record of the line can hold
    bool Summators;   // summators and counters instead of totalisers
    bool Regulators;
    std::uint32_t Measuring = 0;  // 1.3 and 1.4: the old build number
};

// Devices the device record of each line can describe: trends per page
// within its limit, summators only where their records exist, regulators
// only where the record counts them.
const Device Devices[] = {
    {"1.3", RegVersion(1, 3, 2, 120), 6, false, false, 0x01010200},
    {"1.6", V(1, 6, 3), 6, true, false},
    {"1.8", V(1, 8, 1), 6, true, false},
    {"1.10", V(1, 10, 7), 6, false, false},
    {"2.0", V(2, 0, 5), 12, true, false},
    {"2.1 with summators", V(2, 1, 20), 12, true, false},
    {"2.1 before the page scale", V(2, 1, 60), 12, false, false},
    {"2.1 before G1", V(2, 1, 100), 16, false, false},
    {"G1", V(2, 1, 140), 16, false, false},
    {"G1 with regulators", V(2, 1, 150), 20, false, true},
    {"G2", V(2, 1, 160), 16, false, true},
    {"side line", V(2, 2, 1), 6, false, false},
};

std::unique_ptr<TRegConfig> Make(const Device& d) {
    testsupport::ConfigBuilder b(d.Version);
    const bool is1x = d.Version < V(2, 0, 0);
    // Analog outputs and power supplies came with 2.0.
    b.AI(4).AO(is1x ? 0 : 2).DI(3).DO(is1x ? 8 : 4).PowerSupplies(is1x ? 0 : 2).Pages(2, d.Trends);
    b.Schedule().Tablo();
    if (d.Measuring) b.Device().Measuring(d.Measuring);
    // The long general records of 1.3 to 1.7 hold nine or ten signal
    // descriptors, no more and no fewer.
    if (d.Version < V(1, 6, 0))
        b.Device().Signals({0, 1, 2, 3, 4, 5, 6, 7, 8});
    else if (d.Version < V(1, 8, 0))
        b.Device().Signals({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Blocks came with 1.5.
    if (d.Version < V(1, 5, 0))
        ;
    else if (d.Summators)
        b.Summators(2).Counters(2);
    else
        b.Totalisers(3).Timers(2);
    if (d.Regulators) b.Regulators(2);
    // 1.x device records know the models 1 to 7 only.
    if (is1x) b.Device().Model(d.Version >= V(1, 8, 0) && d.Version < V(1, 9, 0) ? 6 : 1);
    // Writing a 1.x input looks its nominal up in the device's list.
    if (d.Version < V(1, 9, 0)) b.RTDNominals(0x7F);
    auto c = b.Make();
    c->Info.FactoryNumber = 4711;
    return c;
}

// Settings every record layout carries, so a loss shows.
void Personalise(TRegConfig& c) {
    c.DeviceDescription = "Boiler 3";
    c.DIOLogSpeed = 1;
    c.DisplayTimeScale = 3;
    for (std::size_t i = 0; i < c.AI.size(); ++i) c.AI[i].Label = "T" + std::to_string(i);
    for (std::size_t i = 0; i < c.DI.size(); ++i) c.DI[i].Label = "Door " + std::to_string(i);
    // Discrete outputs travel in files from 2.1.54 on only.
    if (c.Info.FirmwareVersion >= V(2, 1, 54) && !IsFirmwareLine22(c.Info.FirmwareVersion))
        for (std::size_t i = 0; i < c.DO.size(); ++i) c.DO[i].Label = "Pump " + std::to_string(i);
    for (std::size_t i = 0; i < c.AO.size(); ++i) c.AO[i].Label = "Valve " + std::to_string(i);
    for (std::size_t i = 0; i < c.TTL.size(); ++i) c.TTL[i].Label = "Heat " + std::to_string(i);
    for (std::size_t i = 0; i < c.Ctl.size(); ++i) c.Ctl[i].Label = "Loop " + std::to_string(i);
}

// What a device of the firmware gives back for settings its records do not
// carry: the description exists in 1.7 and from 1.9; 1.6 and 1.7 inputs
// other than resistance thermometers read the standard nominal; 1.x
// counters hold whole numbers without digits; the page scale follows the general one
// before 2.1.91 and on the side line; from 2.1.159 an input keeps its range
// only for the scaling functions; log modes exist from 2.1.80.
void AsTheDeviceHoldsIt(TRegConfig& c) {
    const std::uint32_t v = c.Info.FirmwareVersion;
    const bool line22 = IsFirmwareLine22(v);
    if (v < V(1, 9, 0) && (v < V(1, 7, 0) || v >= V(1, 8, 0))) c.DeviceDescription.clear();
    if (v >= V(1, 6, 0) && v < V(1, 8, 0))
        for (auto& ai : c.AI)
            if (ai.GetSignalType() != 7) ai.Nominal.Value = 10000;
    if (v < V(2, 0, 0))
        for (auto& ct : c.CT) {
            ct.Digits = 0;
            for (auto& e : ct.Events) e.Digits = 0;
        }
    if (v < V(2, 1, 91) || line22)
        for (auto& page : c.DisplayPages) page.TapeScale = c.DisplayTimeScale;
    if (v >= V(2, 1, 159) && !line22)
        for (auto& ai : c.AI)
            if (ai.Function < 1 || ai.Function > 3) ai.RangeLow = ai.RangeHigh = TRegValue7(0, 1);
    if (!c.Info.HasEventLogOptions())
        for (auto& ai : c.AI)
            for (auto& e : ai.Events) e.LogMode = 0;
}

// Which part differs, for the failure message.
std::string Differences(const TRegConfig& a, const TRegConfig& b) {
    std::string out;
    auto note = [&out](bool same, const char* name) {
        if (!same) out += std::string(" ") + name;
    };
    note(a.DIOLogSpeed == b.DIOLogSpeed && a.DisplayTimeScale == b.DisplayTimeScale &&
             a.VisualAlarmMode == b.VisualAlarmMode && a.TrendDir == b.TrendDir &&
             a.BurnoutDetect == b.BurnoutDetect && a.DeviceDescription == b.DeviceDescription,
         "general");
    note(a.AI == b.AI, "AI");
    note(a.AO == b.AO, "AO");
    note(a.DI == b.DI, "DI");
    note(a.DO == b.DO, "DO");
    note(a.IP == b.IP, "IP");
    note(a.DisplayPages == b.DisplayPages, "pages");
    note(a.Tablo == b.Tablo, "tablo");
    note(a.SM == b.SM, "SM");
    note(a.CT == b.CT, "CT");
    note(a.TTL == b.TTL, "TTL");
    note(a.TMR == b.TMR, "TMR");
    note(a.Ctl == b.Ctl, "Ctl");
    note(a.Schedule == b.Schedule, "schedule");
    note(a.TagFields == b.TagFields, "tag fields");
    note(a.CP == b.CP, "text panels");
    note(a.KVD2v1 == b.KVD2v1 && a.KVD2v2 == b.KVD2v2, "indicators");
    note(a.MS == b.MS, "schemes");
    note(a.KSX == b.KSX, "program");
    note(a.UserTables == b.UserTables, "user tables");
    return out;
}

void ExpectRoundTrip(const TRegConfig& c) {
    Bytes first;
    ASSERT_NO_THROW(first = Save(c));
    TRegConfig back;
    ASSERT_NO_THROW(Load(back, first));
    EXPECT_TRUE(back == c) << "differs in:" << Differences(back, c);
    // The device information is not part of ==.
    EXPECT_EQ(InfoBytes(back.Info), InfoBytes(c.Info));
    EXPECT_EQ(back.Info.FactoryNumber, c.Info.FactoryNumber);
    EXPECT_EQ(back.Info.FirmwareVersion, c.Info.FirmwareVersion);
    Bytes second;
    ASSERT_NO_THROW(second = Save(back));
    EXPECT_TRUE(second == first) << "second save " << second.size() << " bytes, first " << first.size();
}

TEST(ConfigFileRoundTrip, WriterOverSyntheticDevicesOfEveryLine) {
    for (const Device& d : Devices) {
        SCOPED_TRACE(d.Name);
        auto c = Make(d);
        Personalise(*c);
        AsTheDeviceHoldsIt(*c);
        ExpectRoundTrip(*c);
    }
}

// A device may offer a part on firmware whose records cannot hold it:
// summators after 2.1.24 leave their optional tables out, user tables
// before 2.1.127 and on the side line travel as an empty block. Either way
// the save succeeds and loads back.
TEST(ConfigFileRoundTrip, PartsWithoutRecordsOnTheFirmware) {
    struct Case {
        const char* Name;
        std::uint32_t Version;
        bool Summators;  // else user tables
    } const cases[] = {
        {"summators, 2.1.60", V(2, 1, 60), true},
        {"summators, 2.1.140", V(2, 1, 140), true},
        {"user tables, 2.1.100", V(2, 1, 100), false},
        {"user tables, side line", V(2, 2, 1), false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        testsupport::ConfigBuilder b(k.Version);
        b.AI(2).Pages(1, k.Version >= V(2, 1, 90) && !IsFirmwareLine22(k.Version) ? 16 : 12);
        if (k.Summators)
            b.Summators(2).Counters(1);
        else
            b.UserTables(0);
        auto c = b.Make();
        c->Info.FactoryNumber = 5;
        AsTheDeviceHoldsIt(*c);
        Bytes file;
        ASSERT_NO_THROW(file = Save(*c));
        TRegConfig back;
        ASSERT_NO_THROW(Load(back, file));
        EXPECT_TRUE(back == *c) << "differs in:" << Differences(back, *c);
        EXPECT_EQ(InfoBytes(back.Info), InfoBytes(c->Info));
        EXPECT_EQ(back.SM.size(), k.Summators ? 2u : 0u);
        EXPECT_TRUE(Save(back) == file);
    }
}

// The event record keeps three bytes of a single and the decimals apart:
// 0.9 must come back as 0.9, not as the 0.899994 of the cut single.
TEST(ConfigFileRoundTrip, EventSetpointsKeepTheirStoredDecimals) {
    const std::pair<std::uint32_t, unsigned> devices[] = {{V(2, 1, 40), 12}, {V(2, 1, 160), 20}};
    for (const auto& [version, trends] : devices) {
        SCOPED_TRACE(VersionToText(version));
        testsupport::ConfigBuilder b(version);
        b.AI(1).Pages(1, trends);
        auto c = b.Make();
        c->Info.FactoryNumber = 7;
        c->AI[0].Events[0].Setpoint.SetRaw(9, 1);
        c->AI[0].Events[1].Setpoint.SetRaw(-1234, 2);
        const Bytes first = Save(*c);
        TRegConfig back;
        ASSERT_NO_THROW(Load(back, first));
        EXPECT_EQ(back.AI[0].Events[0].Setpoint.Value, 9);
        EXPECT_EQ(back.AI[0].Events[0].Setpoint.Prec, 1);
        EXPECT_EQ(back.AI[0].Events[1].Setpoint.Value, -1234);
        EXPECT_EQ(back.AI[0].Events[1].Setpoint.Prec, 2);
        EXPECT_TRUE(Save(back) == first);
    }
}

// The test setup of a connected device, saved and opened again.
TEST(ConfigFileRoundTrip, TestSetupOfSeveralDevices) {
    struct Case {
        std::uint32_t Version;
        unsigned Trends;
    } const cases[] = {{V(2, 1, 60), 12}, {V(2, 1, 100), 16}, {V(2, 1, 140), 16}, {V(2, 1, 160), 20}};
    for (const auto& k : cases) {
        SCOPED_TRACE(VersionToText(k.Version));
        testsupport::ConfigBuilder b(k.Version);
        b.AI(6).AO(2).DI(3).DO(8).PowerSupplies(2).Pages(2, k.Trends);
        // None, current, resistance, math, frequency; 3- and 4-wire.
        b.Device().Signals({0, 1, 4, 8, 13}).Masks(0b101, 0, 0, 0, 0, 0);
        auto c = b.Make();
        c->Info.FactoryNumber = 99;
        // Current, frequency, resistance, math, none and resistance inputs.
        const std::uint8_t kinds[6] = {1, 2, 0, 3, 3, 4};
        for (std::size_t i = 0; i < c->Info.AIChannels.size(); ++i) c->Info.AIChannels[i].Kind = kinds[i];
        c->Info.DIChannels[1].SetCounter(2, 1);
        ASSERT_NO_THROW(c->MakeTestConfig());
        ASSERT_EQ(c->DisplayPages[0].Channels[0].Channel.Kind, ckAI);
        AsTheDeviceHoldsIt(*c);
        ExpectRoundTrip(*c);
    }
}

}  // namespace
