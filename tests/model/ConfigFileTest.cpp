// The configuration file of both layouts: fixtures assembled by hand per
// table-order family, the refusals of bad files, and saving through a
// temporary file.

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <functional>

#include "model/Regconfig.h"
#include "platform/StringTable.h"
#include "support/ConfigBuilder.h"
#include "support/ConfigFileBytes.h"
#include "support/ConfigFileForge.h"
#include "support/TempFolder.h"

namespace {

using testsupport::SaveConfigBytes;
using testsupport::LoadConfigBytes;
using forge::Bytes;
using forge::Ver;

template <class E>
std::string CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return "(no exception)";
}

// A device with no channels of its own: every vector table is empty, so
// the fixture shows the order, the gates and the general record alone.
std::unique_ptr<TRegInfo> BareDevice(std::uint32_t fw, std::uint32_t options = 0) {
    auto info = testsupport::DeviceBuilder(fw)
                    .AI(0)
                    .Display(0, 6)
                    .Blocks(0, 0, 0, 0, 0)
                    .Options(options)
                    .Make();
    info->FactoryNumber = 4321;
    return info;
}

// Record sizes the sections give their empty tables.
template <class T>
std::size_t Size(std::uint32_t v) {
    return T::RecordSize(v);
}

struct Family {
    const char* Name;
    std::uint32_t Version;
    std::uint32_t Options;
    std::function<std::vector<Bytes>(const TRegInfo&, const Bytes& general)> Tables;
};

std::vector<Bytes> Fixed19(const TRegInfo& info, const Bytes& general, std::uint32_t v) {
    std::vector<Bytes> t{general, forge::EmptyTable(33, Size<TRegConfig::TRegAIConfig>(v))};
    if (v >= Ver(2, 0, 0)) t.push_back(forge::EmptyTable(34, Size<TRegConfig::TRegAOConfig>(v)));
    t.push_back(forge::EmptyTable(35, Size<TRegConfig::TRegDIConfig>(v)));
    if (v >= Ver(2, 0, 0)) t.push_back(forge::EmptyTable(37, Size<TRegConfig::TRegIPConfig>(v)));
    t.push_back(forge::EmptyTable(38, TRegConfig::TRegDisplayPageConfig::RecordSize(info, v)));
    return t;
}

std::vector<Family> Families() {
    return {
        {"2.1.100", Ver(2, 1, 100), 0,
         [](const TRegInfo& info, const Bytes& general) {
             const std::uint32_t v = Ver(2, 1, 100);
             auto t = Fixed19(info, general, v);
             t.push_back(forge::EmptyTable(36, Size<TRegConfig::TRegDOConfig>(v)));
             t.push_back(forge::EmptyTable(39, Size<TRegConfig::TRegSMConfig>(v)));
             t.push_back(forge::EmptyTable(40, Size<TRegConfig::TRegCTConfig>(v)));
             return t;
         }},
        // G1 with totalisers: table 44 moves into the fixed part.
        {"2.1.140", Ver(2, 1, 140), 1u << 9,
         [](const TRegInfo& info, const Bytes& general) {
             const std::uint32_t v = Ver(2, 1, 140);
             auto t = Fixed19(info, general, v);
             t.push_back(forge::EmptyTable(36, Size<TRegConfig::TRegDOConfig>(v)));
             t.push_back(forge::EmptyTable(44, Size<TRegConfig::TRegTTLConfig>(v)));
             t.push_back(forge::EmptyTable(39, Size<TRegConfig::TRegSMConfig>(v)));
             t.push_back(forge::EmptyTable(40, Size<TRegConfig::TRegCTConfig>(v)));
             return t;
         }},
        // G2: no summators or counters at all.
        {"2.1.160", Ver(2, 1, 160), 0,
         [](const TRegInfo& info, const Bytes& general) {
             const std::uint32_t v = Ver(2, 1, 160);
             auto t = Fixed19(info, general, v);
             t.push_back(forge::EmptyTable(36, Size<TRegConfig::TRegDOConfig>(v)));
             return t;
         }},
        // The side line: no discrete-output table, summators optional.
        {"2.2.1", Ver(2, 2, 1), 0,
         [](const TRegInfo& info, const Bytes& general) {
             const std::uint32_t v = Ver(2, 2, 1);
             auto t = Fixed19(info, general, v);
             t.push_back(forge::EmptyTable(39, Size<TRegConfig::TRegSMConfig>(v)));
             t.push_back(forge::EmptyTable(40, Size<TRegConfig::TRegCTConfig>(v)));
             return t;
         }},
    };
}

TEST(ConfigFile, EachNewLayoutFamilyLoadsItsFieldsAndSavesBackIdentical) {
    for (const Family& f : Families()) {
        SCOPED_TRACE(f.Name);
        auto info = BareDevice(f.Version, f.Options);
        forge::General g;
        g.LogSpeed = 1, g.TapeScale = 5, g.Burnout = 1, g.Name = "Pump 7";
        const bool wide = f.Version >= Ver(2, 1, 0);
        if (wide) g.Trend = 1, g.Period1 = 20, g.Period2 = 30, g.Period3 = 40;
        const Bytes general = forge::Table(32, {forge::GeneralRecord(wide ? 36 : 28, g)});
        const Bytes file = forge::Rcf2(*info, 4321, f.Version, f.Tables(*info, general));

        TRegConfig c;
        ASSERT_NO_THROW(LoadConfigBytes(c, file));
        EXPECT_EQ(c.Empty, 0);
        EXPECT_EQ(c.ChannelsLoaded, 1);
        EXPECT_EQ(c.ExtrasLoaded, 1);
        EXPECT_EQ(c.Info.FirmwareVersion, f.Version);
        EXPECT_EQ(c.DIOLogSpeed, 1);
        EXPECT_EQ(c.DisplayTimeScale, 5);
        EXPECT_EQ(c.BurnoutDetect, 1);
        EXPECT_EQ(c.DeviceDescription, "Pump 7");
        EXPECT_EQ(c.TTLLoaded, f.Options & (1u << 9) && f.Version >= Ver(2, 1, 132) ? 1 : 0);
        // The trend direction only where the record carries it.
        EXPECT_EQ(c.TrendDir, f.Version >= Ver(2, 1, 130) && !IsFirmwareLine22(f.Version) ? 1 : 0);
        EXPECT_EQ(c.CANAITxPeriod.Value, wide ? 20 : 0);
        EXPECT_EQ(c.CANRxTimeout.Value, wide ? 40 : 1);
        if (c.TrendDir == 1 || !wide) {
            EXPECT_EQ(SaveConfigBytes(c), file);
        } else {
            // A trend byte the device does not read is not written back.
            g.Trend = 0;
            const Bytes general0 = forge::Table(32, {forge::GeneralRecord(36, g)});
            EXPECT_EQ(SaveConfigBytes(c), forge::Rcf2(*info, 4321, f.Version, f.Tables(*info, general0)));
        }
    }
}

TEST(ConfigFile, OldBuildNumbersOutsideTheMapAreRefused) {
    for (std::uint32_t build : {0x01010168u, 0x01010378u}) {
        Bytes file{'R', 'L', 'C', 'F', 26, 0, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(build >> (8 * i)));
        file.resize(file.size() + 10, 0);
        TRegConfig c;
        try {
            LoadConfigBytes(c, file);
            ADD_FAILURE() << "loaded";
        } catch (const EMervaneVersion& e) {
            EXPECT_EQ(e.Version, build);
            EXPECT_EQ(dynamic_cast<const EMervaneUnsupportedNewVer*>(&e) != nullptr, build > 0x01010300u);
        }
    }
}

TEST(ConfigFile, MagicsOtherThanTheTwoLayoutsAreRefused) {
    for (const char* magic : {"MCF2", "RCF1", "rlcf", "\0\0\0\0"}) {
        SCOPED_TRACE(magic);
        // Sized first: GCC 12 at -O3 misreads a grown 4-byte vector.
        Bytes file(16, 0);
        std::copy(magic, magic + 4, file.begin());
        TRegConfig c;
        try {
            LoadConfigBytes(c, file);
            ADD_FAILURE() << "loaded";
        } catch (const EMervaneException&) {
            ADD_FAILURE() << "a configuration error, not a file format refusal";
        } catch (const rtl::Exception& e) {
            const bool modules = std::string(magic) == "MCF2";
            const std::string first = modules ? "Данный файл конфигурации предназначен для другого прибора"
                                              : "Файл имеет формат, который не поддерживается";
            EXPECT_EQ(e.Message().rfind(first, 0), 0u) << e.Message();
            // The contact lines come last and are filled in.
            if (modules) {
                EXPECT_EQ(e.Message().find('%'), std::string::npos);
            }
        }
    }
}

TEST(ConfigFile, IdentityTableChecksComeBeforeTheInformation) {
    struct Case {
        std::uint32_t Id, Version;
        std::string Expected;
    };
    const std::vector<Case> cases{
        {1, Ver(1, 8, 255, 255), "old"},  {1, Ver(1, 10, 21), "new 1.10.20"},
        {1, Ver(2, 1, 161), "new 2.1.160"}, {1, Ver(2, 2, 4), "new 2.1.160"},
        {0, Ver(2, 1, 140), "{18610}"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Expected);
        TRegConfig c;
        try {
            LoadConfigBytes(c, forge::Rcf2Head(k.Id, k.Version));
            ADD_FAILURE() << "loaded";
        } catch (const EMervaneUnsupportedOldVer& e) {
            EXPECT_EQ(k.Expected, "old");
            EXPECT_EQ(e.Version, k.Version);
        } catch (const EMervaneUnsupportedNewVer& e) {
            EXPECT_EQ(k.Expected.substr(0, 4), "new ");
            EXPECT_NE(e.Message().find(k.Expected.substr(4)), std::string::npos) << e.Message();
        } catch (const EMervaneInvalid& e) {
            EXPECT_EQ(e.Message(), k.Expected);
        }
    }
}

struct Damaged {
    const char* Name;
    std::function<Bytes(Bytes, std::size_t generalAt)> Damage;
    std::string Code;  // empty: any configuration or stream error
};

TEST(ConfigFile, DamagedNewFilesRaiseTheirCodeAndLeaveTheTargetAsItWas) {
    const std::uint32_t v = Ver(2, 1, 100);
    auto info = BareDevice(v);
    const Bytes general = forge::Table(32, {forge::GeneralRecord(36, {})});
    auto tables = Families()[1].Tables(*info, general);
    const Bytes file = forge::Rcf2(*info, 4321, v, tables);
    const std::size_t generalAt = forge::Rcf2(*info, 4321, v, {}).size();
    const std::size_t smSize = TRegConfig::TRegSMConfig::RecordSize(v);

    const std::vector<Damaged> cases{
        {"other device", [&](Bytes, std::size_t) { return forge::Rcf2(*info, 99, v, tables); }, "{18617}"},
        {"flipped CRC", [](Bytes b, std::size_t at) { b[at + 4 + 36] ^= 1; return b; }, ""},
        {"truncated", [](Bytes b, std::size_t) { return Bytes(b.begin(), b.end() - 2); }, ""},
        {"repeated 39", [&](Bytes b, std::size_t) { forge::Append(b, forge::EmptyTable(39, smSize)); return b; }, "{18253}"},
        {"unknown 50", [](Bytes b, std::size_t) { forge::Append(b, forge::EmptyTable(50, 4)); return b; }, "{18416}"},
    };
    for (const Damaged& k : cases) {
        SCOPED_TRACE(k.Name);
        auto target = testsupport::ConfigBuilder(Ver(2, 1, 140)).AI(2).Make();
        target->DeviceDescription = "kept";
        const TRegConfig before = *target;
        try {
            LoadConfigBytes(*target, k.Damage(file, generalAt));
            ADD_FAILURE() << "loaded";
        } catch (const rtl::Exception& e) {
            if (!k.Code.empty()) {
                EXPECT_EQ(e.Message(), k.Code);
            }
        }
        EXPECT_TRUE(*target == before);
        EXPECT_EQ(target->Info.FirmwareVersion, Ver(2, 1, 140));
    }
}

TEST(ConfigFile, IgnoredAndEmptyOptionalTables) {
    const std::uint32_t v = Ver(2, 1, 100);
    auto info = BareDevice(v);
    const Bytes general = forge::Table(32, {forge::GeneralRecord(36, {})});
    auto tables = Families()[1].Tables(*info, general);
    tables.push_back(forge::Table(81, 1, 3, Bytes{1, 2, 3}));
    TRegConfig c;
    ASSERT_NO_THROW(LoadConfigBytes(c, forge::Rcf2(*info, 4321, v, tables)));
    EXPECT_EQ(c.Empty, 0);
}

TEST(ConfigFile, WriterOverSyntheticDevicesLoadsEqualAndSavesAgainIdentical) {
    std::vector<std::unique_ptr<TRegConfig>> configs;
    configs.push_back(testsupport::ConfigBuilder(Ver(2, 1, 20)).AI(2).DI(2).Summators(2).Counters(2).Pages(1, 12).Make());
    for (auto& c : configs) {
        SCOPED_TRACE(c->Info.FirmwareVersion);
        c->Info.FactoryNumber = 555;
        c->DeviceDescription = "Line A";
        // Slots exist once a page has been read; a read one has the device's count.
        // Pages of this firmware take the general tape scale on reading.
        for (auto& page : c->DisplayPages) {
            page.Channels.resize(c->Info.TrendsPerPage);
            page.TapeScale = c->DisplayTimeScale;
        }
        Bytes first;
        ASSERT_NO_THROW(first = SaveConfigBytes(*c));
        TRegConfig back;
        ASSERT_NO_THROW(LoadConfigBytes(back, first));
        EXPECT_TRUE(back == *c);
        // Where they differ, by part.
        EXPECT_EQ(back.DIOLogSpeed, c->DIOLogSpeed);
        EXPECT_EQ(back.DeviceDescription, c->DeviceDescription);
        EXPECT_TRUE(back.AI == c->AI);
        EXPECT_TRUE(back.DI == c->DI);
        EXPECT_TRUE(back.DisplayPages == c->DisplayPages);
        EXPECT_TRUE(back.SM == c->SM);
        EXPECT_TRUE(back.CT == c->CT);
        EXPECT_TRUE(back.Tablo == c->Tablo);
        EXPECT_EQ(back.Info.FactoryNumber, 555u);
        EXPECT_EQ(back.Info.FirmwareVersion, c->Info.FirmwareVersion);
        const Bytes second = SaveConfigBytes(back);
        EXPECT_EQ(second.size(), first.size());
        for (std::size_t i = 0; i < std::min(second.size(), first.size()); ++i)
            if (second[i] != first[i]) {
                ADD_FAILURE() << "first difference at byte " << i << " of " << first.size();
                break;
            }
    }
}

TEST(ConfigFile, RegulatorTableFollowsTheBitAndTheFirmwareBothWays) {
    struct Case {
        std::uint32_t version;
        bool table;  // firmware with regulator records
    } const cases[] = {{Ver(2, 1, 140), false}, {Ver(2, 1, 150), true}, {Ver(2, 1, 160), true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(VersionToText(k.version));
        auto c = testsupport::ConfigBuilder(k.version).AI(1).Regulators(2).Pages(1, 16).Make();
        c->Info.FactoryNumber = 3;
        Bytes file;
        ASSERT_NO_THROW(file = SaveConfigBytes(*c));
        TRegConfig back;
        ASSERT_NO_THROW(LoadConfigBytes(back, file));
        EXPECT_EQ(back.CtlLoaded, k.table ? 1 : 0);

        // A table 64 after the fixed part is foreign to the older firmware and
        // a repeat for the newer.
        const Bytes records(2 * 248, 0);
        WriteBlock(file, 64, 2, records.data(), 248);
        TRegConfig again;
        EXPECT_EQ(CodeOf<EMervaneInvalid>([&] { LoadConfigBytes(again, file); }), k.table ? "{18283}" : "{18416}");
    }
}

TEST(ConfigFile, OnlyTheInformationsOwnVersionIsWritten) {
    auto c = testsupport::ConfigBuilder(Ver(2, 1, 140)).AI(1).Make();
    rtl::TMemoryStream s;
    EXPECT_EQ(CodeOf<EMervaneInvalid>([&] { c->SaveToStreamVersion(s, {Ver(2, 1, 150), Ver(2, 1, 150)}); }),
              "{18430}");
    EXPECT_EQ(s.Size(), 0);
    TRegConfig cleared;
    EXPECT_THROW(cleared.SaveToStream(s), EVersion);
}

class ConfigFileSave : public testsupport::TempFolderTest {};

TEST_F(ConfigFileSave, KeepsThePreviousFileAsBackupAndLeavesNothingOnFailure) {
    const std::string name = Name("plant.cfg");
    Put("plant.cfg", "previous");
    auto c = testsupport::ConfigBuilder(Ver(2, 1, 140)).AI(2).Pages(2, 16).Make();
    c->Info.FactoryNumber = 9;
    ASSERT_NO_THROW(c->SaveToFile(name));
    EXPECT_EQ(Get("plant.cfg.bak"), "previous");
    TRegConfig back;
    ASSERT_NO_THROW(back.LoadFromFile(name));
    EXPECT_TRUE(back == *c);
    const std::string saved = Get("plant.cfg");

    TRegConfig cleared;
    EXPECT_THROW(cleared.SaveToFile(name), EVersion);
    EXPECT_EQ(Get("plant.cfg"), saved);
    EXPECT_EQ(Get("plant.cfg.bak"), "previous");
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) (void)e, ++files;
    EXPECT_EQ(files, 2u);
}

}  // namespace
