// The production writer over synthetic devices of every firmware line: the
// file loads back equal and saves again to the same bytes; the same for the
// test setup of a device.

#include <gtest/gtest.h>

#include "model/Regconfig.h"
#include "model/Regtestconfig.h"
#include "support/ConfigBuilder.h"
#include "support/ConfigDifferences.h"
#include "support/ConfigFileBytes.h"
#include "support/TempFolder.h"

namespace {


using Bytes = testsupport::FileBytes;
using testsupport::AsTheDeviceHoldsIt;
using testsupport::InfoBytes;
using testsupport::LoadConfigBytes;
using testsupport::SaveConfigBytes;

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
    {"1.6", RegVersion(1, 6, 3), 6, true, false},
    {"1.8", RegVersion(1, 8, 1), 6, true, false},
    {"1.10", RegVersion(1, 10, 7), 6, false, false},
    {"2.0", RegVersion(2, 0, 5), 12, true, false},
    {"2.1 with summators", RegVersion(2, 1, 20), 12, true, false},
    {"2.1 before the page scale", RegVersion(2, 1, 60), 12, false, false},
    {"2.1 before G1", RegVersion(2, 1, 100), 16, false, false},
    {"G1", RegVersion(2, 1, 140), 16, false, false},
    {"G1 with regulators", RegVersion(2, 1, 150), 20, false, true},
    {"G2", RegVersion(2, 1, 160), 16, false, true},
    {"side line", RegVersion(2, 2, 1), 6, false, false},
};

std::unique_ptr<TRegConfig> Make(const Device& d) {
    testsupport::ConfigBuilder b(d.Version);
    const bool is1x = d.Version < RegVersion(2, 0, 0);
    // Analog outputs and power supplies came with 2.0.
    b.AI(4).AO(is1x ? 0 : 2).DI(3).DO(is1x ? 8 : 4).PowerSupplies(is1x ? 0 : 2).Pages(2, d.Trends);
    b.Schedule().Tablo();
    if (d.Measuring) b.Device().Measuring(d.Measuring);
    // The long general records of 1.3 to 1.7 hold nine or ten signal
    // descriptors, no more and no fewer.
    if (d.Version < RegVersion(1, 6, 0))
        b.Device().Signals({0, 1, 2, 3, 4, 5, 6, 7, 8});
    else if (d.Version < RegVersion(1, 8, 0))
        b.Device().Signals({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Blocks came with 1.5.
    if (d.Version < RegVersion(1, 5, 0))
        ;
    else if (d.Summators)
        b.Summators(2).Counters(2);
    else
        b.Totalisers(3).Timers(2);
    if (d.Regulators) b.Regulators(2);
    // 1.x device records know the models 1 to 7 only.
    if (is1x) b.Device().Model(d.Version >= RegVersion(1, 8, 0) && d.Version < RegVersion(1, 9, 0) ? 6 : 1);
    // Writing a 1.x input looks its nominal up in the device's list.
    if (d.Version < RegVersion(1, 9, 0)) b.RTDNominals(0x7F);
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
    if (c.Info.FirmwareVersion >= RegVersion(2, 1, 54) && !IsFirmwareLine22(c.Info.FirmwareVersion))
        for (std::size_t i = 0; i < c.DO.size(); ++i) c.DO[i].Label = "Pump " + std::to_string(i);
    for (std::size_t i = 0; i < c.AO.size(); ++i) c.AO[i].Label = "Valve " + std::to_string(i);
    for (std::size_t i = 0; i < c.TTL.size(); ++i) c.TTL[i].Label = "Heat " + std::to_string(i);
    for (std::size_t i = 0; i < c.Ctl.size(); ++i) c.Ctl[i].Label = "Loop " + std::to_string(i);
}

void ExpectRoundTrip(const TRegConfig& c) {
    Bytes first;
    ASSERT_NO_THROW(first = SaveConfigBytes(c));
    TRegConfig back;
    ASSERT_NO_THROW(LoadConfigBytes(back, first));
    EXPECT_TRUE(back == c) << "differs in: " << testsupport::ConfigDifferences(back, c);
    // The device information is not part of ==.
    EXPECT_EQ(InfoBytes(back.Info), InfoBytes(c.Info));
    EXPECT_EQ(back.Info.FactoryNumber, c.Info.FactoryNumber);
    EXPECT_EQ(back.Info.FirmwareVersion, c.Info.FirmwareVersion);
    Bytes second;
    ASSERT_NO_THROW(second = SaveConfigBytes(back));
    EXPECT_TRUE(second == first) << "second save " << second.size() << " bytes, first " << first.size();
}

// A file with every large part (scheme pictures, the program image, user
// tables) read back through the file path over a configuration that held
// another device: the model equals the saved one, and every record belongs
// to the configuration that read it, not to the scratch copy the reader
// filled first.
class ConfigFileOnDisk : public testsupport::TempFolderTest {};

TEST_F(ConfigFileOnDisk, LargePartsReadBackEqualAndOwnedByTheReader) {
    auto c = testsupport::ConfigBuilder(RegVersion(2, 1, 160))
                 .AI(8).AO(2).DI(8).DO(4).Totalisers(2).Regulators(2).Pages(4, 16)
                 .Schedule().Tablo().Schemes().UserTables(2)
                 .Make();
    c->Info.FactoryNumber = 4711;
    Personalise(*c);
    c->MS.Clear();
    for (std::size_t i = 0; i < c->MS.Pages.size(); ++i) {
        c->MS.Pages[i].Header[3] = 1;  // a picture is saved with a format only
        c->MS.Pages[i].Picture.assign(3000 + 100 * i, static_cast<std::uint8_t>(i + 1));
    }
    AsTheDeviceHoldsIt(*c);
    // The scheme heads take the sizes the writer gives them.
    TRegConfig reference;
    ASSERT_NO_THROW(LoadConfigBytes(reference, SaveConfigBytes(*c)));
    const std::string file = Name("large.cfg");
    ASSERT_NO_THROW(reference.SaveToFile(file));

    auto loaded = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).AI(2).DI(2).Make();
    ASSERT_NO_THROW(loaded->LoadFromFile(file));
    EXPECT_TRUE(*loaded == reference) << "differs in: " << testsupport::ConfigDifferences(*loaded, reference);
    EXPECT_EQ(InfoBytes(loaded->Info), InfoBytes(c->Info));
    ASSERT_EQ(loaded->MS.Pages.size(), 4u);
    EXPECT_EQ(loaded->MS.Pages[3].Picture, Bytes(3300, 4));
    EXPECT_EQ(loaded->MS.Info, &loaded->Info);
    for (std::size_t i = 0; i < loaded->AI.size(); ++i) EXPECT_EQ(loaded->AI[i].Owner, loaded.get()) << i;
    for (std::size_t i = 0; i < loaded->DI.size(); ++i) EXPECT_EQ(loaded->DI[i].Owner, loaded.get()) << i;
    Bytes again;
    ASSERT_NO_THROW(again = SaveConfigBytes(*loaded));
    EXPECT_TRUE(again == SaveConfigBytes(*c));
    EXPECT_EQ(again.size(), static_cast<std::size_t>(std::filesystem::file_size(file)));
}

// The pictures and the program image of a file read from disk stay slices
// of the file's bytes: the file saves back to itself, a copy shares them, and
// a change to one holder (an edit, a picture replaced, a load over it) never
// reaches another nor the bytes a later save of the other writes.
TEST_F(ConfigFileOnDisk, LargePartsStaySharedUntilOneHolderChangesThem) {
    testsupport::ConfigBuilder b(RegVersion(2, 1, 160));
    b.AI(2).Pages(2, 16).Schemes();
    b.Device().Options(1u << 15);  // the device runs programs
    auto c = b.Make();
    c->Info.FactoryNumber = 4712;
    for (std::size_t i = 0; i < c->MS.Pages.size(); ++i) {
        c->MS.Pages[i].Header[3] = 1;
        c->MS.Pages[i].Picture.assign(2000 + i, static_cast<std::uint8_t>(0x30 + i));
    }
    c->KSX.Program.assign(5000, 0x5A);
    const std::string file = Name("shared.cfg");
    ASSERT_NO_THROW(c->SaveToFile(file));
    const Bytes onDisk = SaveConfigBytes(*c);

    TRegConfig loaded;
    ASSERT_NO_THROW(loaded.LoadFromFile(file));
    ASSERT_GE(loaded.MS.Pages.size(), 2u);
    for (std::size_t i = 0; i < loaded.MS.Pages.size(); ++i) {
        EXPECT_TRUE(loaded.MS.Pages[i].Picture.IsShared()) << i;
        EXPECT_EQ(loaded.MS.Pages[i].Picture, Bytes(2000 + i, static_cast<std::uint8_t>(0x30 + i))) << i;
    }
    EXPECT_TRUE(loaded.KSX.Program.IsShared());
    EXPECT_EQ(loaded.KSX.Program, Bytes(5000, 0x5A));
    EXPECT_EQ(SaveConfigBytes(loaded), onDisk);

    // A copy shares the slices; its edits stay its own.
    TRegConfig copy = loaded;
    EXPECT_EQ(copy.MS.Pages[1].Picture.data(), loaded.MS.Pages[1].Picture.data());
    EXPECT_EQ(copy.KSX.Program.data(), loaded.KSX.Program.data());
    copy.MS.Pages[1].Picture[7] ^= 0xFF;
    copy.MS.Pages[0].Picture.push_back(1);
    EXPECT_FALSE(copy.MS.Pages[1].Picture.IsShared());
    EXPECT_TRUE(loaded.MS.Pages[1].Picture.IsShared());
    EXPECT_EQ(loaded.MS.Pages[1].Picture, Bytes(2001, 0x31));
    EXPECT_EQ(copy.MS.Pages[1].Picture[7], 0x31 ^ 0xFF);
    EXPECT_EQ(copy.MS.Pages[0].Picture.size(), 2001u);
    EXPECT_EQ(SaveConfigBytes(loaded), onDisk);
    EXPECT_NE(SaveConfigBytes(copy), onDisk);

    // Another file loaded over the first holder: the copy's program image
    // is still the first file's, kept by the copy alone.
    c->KSX.Program.assign(10, 0x77);
    ASSERT_NO_THROW(c->SaveToFile(file));
    ASSERT_NO_THROW(loaded.LoadFromFile(file));
    EXPECT_EQ(loaded.KSX.Program, Bytes(10, 0x77));
    EXPECT_TRUE(copy.KSX.Program.IsShared());
    EXPECT_EQ(copy.KSX.Program, Bytes(5000, 0x5A));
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

// Outputs the device record counts as extra travel in the output tables:
// a device of firmware older than the one that introduced them may still
// report them, and its file must open again.
TEST(ConfigFileRoundTrip, ExtraOutputsOfEveryDeviceRecordThatCountsThem) {
    struct Case {
        std::uint32_t Version;
        unsigned ExtraAO, ExtraDO, Trends;
    } const cases[] = {
        {RegVersion(2, 1, 100), 0, 4, 16}, {RegVersion(2, 1, 100), 2, 3, 16}, {RegVersion(2, 1, 109), 1, 0, 16},
        {RegVersion(2, 1, 140), 2, 4, 16}, {RegVersion(2, 1, 160), 1, 8, 20},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << VersionToText(k.Version) << " " << k.ExtraAO << "+" << k.ExtraDO);
        testsupport::ConfigBuilder b(k.Version);
        b.AI(2).AO(2, k.ExtraAO).DI(2).DO(4, k.ExtraDO).PowerSupplies(1).Pages(1, k.Trends);
        auto c = b.Make();
        c->Info.FactoryNumber = 31;
        ASSERT_EQ(c->AO.size(), 2u + k.ExtraAO);
        ASSERT_EQ(c->DO.size(), 4u + k.ExtraDO);
        Personalise(*c);
        AsTheDeviceHoldsIt(*c);
        ExpectRoundTrip(*c);
    }
}

// What the device gives back for a setting (AsTheDeviceHoldsIt) is a
// loss of the record layout, not of the reader: the record written from
// either value is the same bytes. A setting the layout does carry is the
// control that the comparison sees a difference.
void OtherNominal(TRegConfig& c) { c.AI[0].Nominal.Value = 5000; }
void CounterDigits(TRegConfig& c) {
    c.CT[0].Digits = 2;
    for (auto& e : c.CT[0].Events) e.Digits = 3;
}
void InputRange(TRegConfig& c) {
    c.AI[0].RangeLow = TRegValue7(-50, 1);
    c.AI[0].RangeHigh = TRegValue7(750, 1);
}

TEST(ConfigFileRoundTrip, WhatTheDeviceGivesBackLeavesNoTraceInTheRecord) {
    struct Case {
        const char* Name;
        std::uint32_t Version;
        bool Counter;  // the counter record, else the first input's
        void (*Change)(TRegConfig&);
        bool Carried;
    } const cases[] = {
        {"1.6 nominal of a current input", RegVersion(1, 6, 3), false, OtherNominal, false},
        {"1.9 nominal of a current input", RegVersion(1, 9, 4), false, OtherNominal, false},
        {"1.10 nominal of a current input", RegVersion(1, 10, 7), false, OtherNominal, false},
        {"1.5 counter digits", RegVersion(1, 5, 3), true, CounterDigits, false},
        {"2.0 counter digits", RegVersion(2, 0, 5), true, CounterDigits, true},
        {"2.1.160 range of function 0", RegVersion(2, 1, 160), false, InputRange, false},
        {"2.1.160 range of function 1", RegVersion(2, 1, 160), false, InputRange, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        testsupport::ConfigBuilder b(k.Version);
        b.AI(1).DI(1).Pages(1, 6);
        if (k.Counter) b.Summators(1).Counters(1);
        auto c = b.Make();
        if (!k.Counter) {
            ASSERT_NE(c->AI[0].GetSignalType(), 7) << "a resistance thermometer keeps its nominal";
        }
        if (k.Version >= RegVersion(2, 1, 159)) c->AI[0].Function = k.Carried ? 1 : 0;
        const auto record = [&](const TRegConfig& x) {
            Bytes out;
            if (k.Counter)
                x.ExportCTRecord(k.Version, 0, out);
            else
                x.ExportAIRecord(k.Version, 0, out);
            return out;
        };
        AsTheDeviceHoldsIt(*c);
        const Bytes held = record(*c);
        k.Change(*c);
        EXPECT_EQ(record(*c) == held, !k.Carried);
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
        {"summators, 2.1.60", RegVersion(2, 1, 60), true},
        {"summators, 2.1.140", RegVersion(2, 1, 140), true},
        {"user tables, 2.1.100", RegVersion(2, 1, 100), false},
        {"user tables, side line", RegVersion(2, 2, 1), false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        testsupport::ConfigBuilder b(k.Version);
        b.AI(2).Pages(1, k.Version >= RegVersion(2, 1, 90) && !IsFirmwareLine22(k.Version) ? 16 : 12);
        if (k.Summators)
            b.Summators(2).Counters(1);
        else
            b.UserTables(0);
        auto c = b.Make();
        c->Info.FactoryNumber = 5;
        AsTheDeviceHoldsIt(*c);
        Bytes file;
        ASSERT_NO_THROW(file = SaveConfigBytes(*c));
        TRegConfig back;
        ASSERT_NO_THROW(LoadConfigBytes(back, file));
        EXPECT_TRUE(back == *c) << "differs in: " << testsupport::ConfigDifferences(back, *c);
        EXPECT_EQ(InfoBytes(back.Info), InfoBytes(c->Info));
        EXPECT_EQ(back.SM.size(), k.Summators ? 2u : 0u);
        EXPECT_TRUE(SaveConfigBytes(back) == file);
    }
}

// A device announcing both indicator generations: the older layout has one
// table 80, which reads as the first generation, so the second is never
// written there (an indicator of it refuses the save rather than vanish);
// the fixed layout carries both.
TEST(ConfigFileRoundTrip, BothIndicatorGenerations) {
    const std::uint32_t bothBits = (1u << 24) | (1u << 27);  // 115.0 and 115.3
    struct Case {
        const char* Name;
        std::uint32_t Version;
        bool SecondGeneration;  // an indicator of the second generation is set up
        bool Saves;
    } const cases[] = {
        {"2.1.100, first generation only", RegVersion(2, 1, 100), false, true},
        {"2.1.156, first generation only", RegVersion(2, 1, 156), false, true},
        {"2.1.100, both", RegVersion(2, 1, 100), true, false},
        {"2.1.160, both", RegVersion(2, 1, 160), true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        testsupport::ConfigBuilder b(k.Version);
        b.AI(2).Pages(1, 16);
        b.Device().Options(bothBits);
        auto c = b.Make();
        c->Info.FactoryNumber = 6;
        c->KVD2v1.AddDevice({12, 1})->Displays.resize(2);
        if (k.SecondGeneration) c->KVD2v2.AddDevice({13, 2})->Displays.resize(1);
        AsTheDeviceHoldsIt(*c);
        if (k.Saves) {
            ExpectRoundTrip(*c);
            continue;
        }
        try {
            SaveConfigBytes(*c);
            ADD_FAILURE() << "saved";
        } catch (const EMervaneException& e) {
            EXPECT_NE(std::string(e.Message()).find("второго поколения"), std::string::npos) << e.Message();
        }
    }
}

// The event record keeps three bytes of a single and the decimals apart:
// 0.9 must come back as 0.9, not as the 0.899994 of the cut single.
TEST(ConfigFileRoundTrip, EventSetpointsKeepTheirStoredDecimals) {
    const std::pair<std::uint32_t, unsigned> devices[] = {{RegVersion(2, 1, 40), 12}, {RegVersion(2, 1, 160), 20}};
    for (const auto& [version, trends] : devices) {
        SCOPED_TRACE(VersionToText(version));
        testsupport::ConfigBuilder b(version);
        b.AI(1).Pages(1, trends);
        auto c = b.Make();
        c->Info.FactoryNumber = 7;
        c->AI[0].Events[0].Setpoint.SetRaw(9, 1);
        c->AI[0].Events[1].Setpoint.SetRaw(-1234, 2);
        const Bytes first = SaveConfigBytes(*c);
        TRegConfig back;
        ASSERT_NO_THROW(LoadConfigBytes(back, first));
        EXPECT_EQ(back.AI[0].Events[0].Setpoint.Value, 9);
        EXPECT_EQ(back.AI[0].Events[0].Setpoint.Prec, 1);
        EXPECT_EQ(back.AI[0].Events[1].Setpoint.Value, -1234);
        EXPECT_EQ(back.AI[0].Events[1].Setpoint.Prec, 2);
        EXPECT_TRUE(SaveConfigBytes(back) == first);
    }
}

// The test setup of a connected device, saved and opened again.
TEST(ConfigFileRoundTrip, TestSetupOfSeveralDevices) {
    struct Case {
        std::uint32_t Version;
        unsigned Trends;
    } const cases[] = {{RegVersion(2, 1, 60), 12}, {RegVersion(2, 1, 100), 16}, {RegVersion(2, 1, 140), 16}, {RegVersion(2, 1, 160), 20}};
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
