// The configuration read against an emulated recorder that serves a
// configuration made with the model's exporters: equal configurations over
// every link, the requests of every part, the boundaries of the part
// choices, the block read's limits and cancelling.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ModbusMaster/ModbusMaster.h"
#include "model/Regconfig.h"
#include "operations/Regconfigop.h"
#include "platform/Stream.h"
#include "support/ConfigDifferences.h"
#include "support/ConfigPartsForge.h"
#include "support/EmulatorSession.h"
#include "tools/recorder-emulator/ConfigProfiles.h"

using namespace Registrator;
using emulator::Bytes;
using emulator::Version;

namespace {

constexpr std::uint8_t Unit = 5;

using testsupport::Link;
using testsupport::LinkName;

class Recorder : public testsupport::EmulatorSession {
public:
    Recorder(const emulator::RecorderProfile& profile, Link link = Link::Tcp)
        : EmulatorSession(link, Unit, "cfgread") {
        InstallProfile(profile);
        Connect(link);
    }
    // The requests of the configuration part: identification and the
    // information records left out.
    std::vector<Bytes> ConfigPdus() const {
        std::vector<Bytes> out;
        for (Bytes& pdu : Pdus())
            if (pdu[0] != 43 && pdu[0] != 100) out.push_back(std::move(pdu));
        return out;
    }
    bool Sent(const Bytes& pdu) const {
        const auto pdus = ConfigPdus();
        return std::find(pdus.begin(), pdus.end(), pdu) != pdus.end();
    }
};

bool Has(const TRegInfo& info, unsigned bit) { return (info.Options >> bit) & 1u; }
bool Line22(std::uint32_t v) { return v >= Version(2, 2, 0) && v <= Version(2, 2, 3, 255); }

// What the recorder is made to hold: its own device information, every
// part at its defaults but for a few settings, so a read that left a part
// alone would show.
std::unique_ptr<TRegConfig> Serve(Recorder& rec) {
    auto served = std::make_unique<TRegConfig>();
    TRegConfigOp op;
    EXPECT_TRUE(op.ReadDeviceInfo(rec.Transport(), Unit, {}, &served->Info));
    served->ResizeToDeviceInfo();
    served->SetDefaults();
    served->Empty = 0;
    served->DIOLogSpeed = 1;
    served->DisplayTimeScale = 3;
    served->BurnoutDetect = 1;
    if (served->Info.FirmwareVersion >= Version(1, 7, 0)) served->DeviceDescription = "Котельная 2";
    testsupport::AsTheDeviceHoldsIt(*served);
    const emulator::ConfigParts parts = testsupport::ExportConfigParts(*served);
    // The scheme block's head holds its own layout (page count, widget
    // limit, data size), set when it is saved, and == compares it: the
    // recorder holds the saved head.
    if (parts.Schemes) {
        rtl::TMemoryStream stream;
        stream.WriteBuffer(parts.Schemes->data(), static_cast<std::int32_t>(parts.Schemes->size()));
        stream.SetPosition(0);
        served->LoadMS(stream);
    }
    emulator::InstallConfiguration(rec.Store(), served->Info.FirmwareVersion, parts);
    rec.Dev().ClearLog();
    return served;
}


// ---- The requests a read must send, from the step table ----

class Requests {
public:
    void Single(std::uint8_t number) { FPdus.push_back({101, number}); }
    void List(std::uint8_t function, unsigned first, std::size_t count, std::size_t recordSize) {
        const std::size_t per = recordSize == 0 ? 1 : 252 / (recordSize + 2);
        for (std::size_t offset = 0; offset < count; offset += per) {
            Bytes pdu{function};
            for (std::size_t i = offset; i < std::min(count, offset + per); ++i)
                pdu.push_back(static_cast<std::uint8_t>(first + i));
            FPdus.push_back(pdu);
        }
    }
    void Channels(std::size_t count, unsigned short101, unsigned long107, std::size_t recordSize) {
        if (count > 32)
            List(107, long107, count, recordSize);
        else
            List(101, short101, count, recordSize);
    }
    void Record(std::uint8_t number, std::size_t size) {
        FPdus.push_back({105, number, 0, 0, 0});
        std::size_t piece = 0;
        for (std::size_t done = 0; done < size; done += 248, ++piece)
            FPdus.push_back({105, number, 248, static_cast<std::uint8_t>(piece), static_cast<std::uint8_t>(piece >> 8)});
    }
    void Block(std::uint8_t function, std::size_t size, std::size_t piece = 246) {
        std::uint32_t offset = 0;
        do {
            FPdus.push_back({function, static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8),
                             static_cast<std::uint8_t>(offset >> 16), static_cast<std::uint8_t>(offset >> 24)});
            offset += static_cast<std::uint32_t>(piece);
        } while (offset < size);
    }
    const std::vector<Bytes>& Pdus() const { return FPdus; }

private:
    std::vector<Bytes> FPdus;
};

std::vector<Bytes> ExpectedRequests(const TRegConfig& c, const emulator::ConfigParts& parts) {
    const TRegInfo& info = c.Info;
    const std::uint32_t v = info.FirmwareVersion;
    const bool v2 = v >= Version(2, 0, 0);
    Requests r;
    r.Single(0);
    r.Channels(info.AIChannels.size(), 16, 0, 0);
    r.Channels(info.AOCount + info.ExtraAOCount, 192, 64, 0);
    r.Channels(info.DIChannels.size(), v2 ? 80 : 48, 192, 0);
    const std::size_t DO = info.DOCount + info.ExtraDOCount;
    if (v >= Version(1, 10, 6) && !v2) r.List(101, 80, DO, TRegDOConfig::RecordSize(v));
    if (v >= Version(2, 1, 54) && !Line22(v)) r.Channels(DO, 48, 128, TRegDOConfig::RecordSize(v));
    r.List(101, 224, info.PowerSupplyChannels.size(), 8);
    r.List(101, 112, info.DisplayPageCount, 0);
    if (Has(info, 8)) r.Single(127);
    r.List(101, 144, info.SummatorCount, TRegSMConfig::RecordSize(v));
    r.List(101, v2 ? 148 : 160, info.CounterCount, TRegCTConfig::RecordSize(v));
    r.List(101, 160, info.TotaliserCount, TRegTTLConfig::RecordSize(v));
    r.List(101, v2 ? 152 : 176, info.TimerCount, TRegTMRConfig::RecordSize(v));
    r.List(101, 128, info.RegulatorCount, TRegCtlConfig::RecordSize(v));
    if (Has(info, 0) && v >= Version(1, 6, 1)) r.Single(10);
    if (Has(info, 10)) r.Single(7);
    if (Has(info, 24)) r.Single(6);
    if (Has(info, 27)) r.Record(4, parts.KVD2v2->size());
    if (Has(info, 13)) r.List(101, 176, info.TagCount, 248);
    const bool blocks = v < Version(2, 1, 127) || Line22(v);
    if (Has(info, 15)) {
        if (blocks)
            r.Block(v < Version(2, 1, 110) ? 107 : 111, parts.Program->size());
        else
            r.Record(3, parts.Program->size());
    }
    if (Has(info, 19)) r.Record(2, parts.UserTables->size());
    if (Has(info, 14)) {
        if (blocks)
            r.Block(105, parts.Schemes->size());
        else
            r.Record(1, parts.Schemes->size());
    }
    return r.Pdus();
}

void ExpectSameParts(const emulator::ConfigParts& a, const emulator::ConfigParts& b) {
    EXPECT_EQ(a.General, b.General);
    EXPECT_EQ(a.AI, b.AI);
    EXPECT_EQ(a.AO, b.AO);
    EXPECT_EQ(a.DI, b.DI);
    EXPECT_EQ(a.DO, b.DO);
    EXPECT_EQ(a.IP, b.IP);
    EXPECT_EQ(a.Pages, b.Pages);
    EXPECT_EQ(a.SM, b.SM);
    EXPECT_EQ(a.CT, b.CT);
    EXPECT_EQ(a.TTL, b.TTL);
    EXPECT_EQ(a.TMR, b.TMR);
    EXPECT_EQ(a.Ctl, b.Ctl);
    EXPECT_EQ(a.TagFields, b.TagFields);
    EXPECT_EQ(a.Tablo, b.Tablo);
    EXPECT_EQ(a.Schedule, b.Schedule);
    EXPECT_EQ(a.CP, b.CP);
    EXPECT_EQ(a.KVD2v1, b.KVD2v1);
    EXPECT_EQ(a.KVD2v2, b.KVD2v2);
    EXPECT_EQ(a.UserTables, b.UserTables);
    EXPECT_EQ(a.Program, b.Program);
    EXPECT_EQ(a.Schemes, b.Schemes);
}

// ---- Every configuration line over every link ----

class ConfigReadScenario : public ::testing::TestWithParam<std::tuple<std::string, Link>> {};

TEST_P(ConfigReadScenario, ReadsTheConfigurationTheRecorderHolds) {
    const auto& [name, link] = GetParam();
    Recorder rec(emulator::MakeConfigProfile(name), link);
    const auto served = Serve(rec);
    const emulator::ConfigParts parts = testsupport::ExportConfigParts(*served);

    TRegConfigOp op;
    TRegConfig read;
    std::vector<std::int32_t> positions;
    auto progress = [&](std::int32_t position, std::int32_t, bool&) { positions.push_back(position); };
    ASSERT_TRUE(op.ReadAll(rec.Transport(), Unit, progress, read));

    // What was read writes back as the very bytes the recorder holds.
    ExpectSameParts(testsupport::ExportConfigParts(read), parts);
    EXPECT_EQ(read.ExtrasLoaded, 1);
    EXPECT_EQ(read.Empty, 0);
    const TRegInfo& info = read.Info;
    const std::uint32_t v = info.FirmwareVersion;
    const std::vector<std::pair<int, bool>> flags{{read.ChannelsLoaded, true},
                                                  {read.TTLLoaded, true},
                                                  {read.TMRLoaded, true},
                                                  {read.CtlLoaded, true},
                                                  {read.ScheduleLoaded, Has(info, 0) && v >= Version(1, 6, 1)},
                                                  {read.CPLoaded, Has(info, 10)},
                                                  {read.TagFieldsLoaded, Has(info, 13)},
                                                  {read.KVD2Loaded, Has(info, 24) || Has(info, 27)}};
    for (std::size_t i = 0; i < flags.size(); ++i) EXPECT_EQ(flags[i].first, flags[i].second ? 1 : 0) << "flag " << i;

    EXPECT_EQ(rec.ConfigPdus(), ExpectedRequests(read, parts));
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(std::vector<std::int32_t>(positions.begin(), positions.begin() + 2), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(positions.back(), op.ProgressPosition);

    // Parts without records stay as the configuration read into held them:
    // read again into one prepared as the served one was, it equals it.
    TRegConfigOp second;
    second.FirmwareVersion = read.Info.FirmwareVersion;
    TRegConfig again;
    again.Info.Assign(read.Info);
    again.ResizeToDeviceInfo();
    again.SetDefaults();
    ASSERT_TRUE(second.ReadConfig(rec.Transport(), Unit, {}, again));
    EXPECT_EQ(testsupport::ConfigDifferences(again, *served), "");
}

INSTANTIATE_TEST_SUITE_P(EveryLineAndLink, ConfigReadScenario,
                         ::testing::Combine(::testing::ValuesIn(emulator::ConfigProfileNames()),
                                            ::testing::Values(Link::Tcp, Link::Udp, Link::Pty)),
                         [](const auto& info) {
                             std::string n = std::get<0>(info.param) + "_" + LinkName(std::get<1>(info.param));
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });

// ---- Which function and numbers a part is read with ----

// A line's profile without summators and counters, whose records the model
// has only before 1.9 and 2.1.25.
emulator::RecorderProfile Plain(const std::string& base) {
    emulator::RecorderProfile p = emulator::MakeRecorderProfile(base);
    p.Summators = p.Counters = 0;
    emulator::BuildProfileRecords(p);
    return p;
}

emulator::RecorderProfile Variant(const std::string& base, std::uint32_t firmware) {
    emulator::RecorderProfile p = Plain(base);
    p.Firmware = p.Measuring = firmware;
    p.Options &= 0x1800;  // the brand bits of 1.x; no optional part
    emulator::BuildProfileRecords(p);
    return p;
}

// The records of function `function` asked for, in the order asked.
std::vector<unsigned> Asked(const Recorder& rec, std::uint8_t function) {
    std::vector<unsigned> numbers;
    for (const Bytes& pdu : rec.ConfigPdus())
        if (pdu[0] == function)
            for (std::size_t i = 1; i < pdu.size(); ++i) numbers.push_back(pdu[i]);
    return numbers;
}

std::vector<unsigned> Range(unsigned first, unsigned count) {
    std::vector<unsigned> out(count);
    for (unsigned i = 0; i < count; ++i) out[i] = first + i;
    return out;
}

bool Contains(const std::vector<unsigned>& all, const std::vector<unsigned>& part) {
    return std::search(all.begin(), all.end(), part.begin(), part.end()) != all.end();
}

TEST(ConfigRead, ChannelListsAbove32MoveToTheLongFunction) {
    struct Case {
        const char* Line;  // 2.1.100: 107 carries the program block too
        const char* Kind;
        unsigned Count;
        unsigned First101, First107;
    };
    const Case cases[] = {
        {"2.1.140", "AI", 32, 16, 0},   {"2.1.140", "AI", 33, 16, 0},   {"2.1.140", "AO", 32, 192, 64},
        {"2.1.140", "AO", 33, 192, 64}, {"2.1.140", "DI", 32, 80, 192}, {"2.1.140", "DI", 33, 80, 192},
        {"2.1.140", "DO", 32, 48, 128}, {"2.1.140", "DO", 33, 48, 128}, {"2.1.100", "AI", 33, 16, 0},
        {"2.1.100", "AO", 33, 192, 64}, {"2.1.100", "DI", 32, 80, 192}, {"2.1.100", "DI", 33, 80, 192},
        {"2.1.100", "DO", 33, 48, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Line) + " " + c.Kind + " " + std::to_string(c.Count));
        emulator::RecorderProfile p = Plain(c.Line);
        const std::string kind = c.Kind;
        if (kind == "AI") p.AI = p.PhysicalAI = c.Count;
        if (kind == "AO") p.AO = c.Count;
        if (kind == "DI") p.DI = c.Count;
        if (kind == "DO") p.DO = c.Count;
        emulator::BuildProfileRecords(p);
        Recorder rec(p);
        const auto served = Serve(rec);
        TRegConfigOp op;
        TRegConfig read;
        read.Info.Assign(served->Info);
        ASSERT_TRUE(op.ReadConfig(rec.Transport(), Unit, {}, read));
        ExpectSameParts(testsupport::ExportConfigParts(read), testsupport::ExportConfigParts(*served));
        const std::vector<unsigned> asked101 = Asked(rec, 101), asked107 = Asked(rec, 107);
        if (c.Count > 32) {
            EXPECT_TRUE(Contains(asked107, Range(c.First107, c.Count)));
            EXPECT_EQ(std::count(asked101.begin(), asked101.end(), c.First101), 0);
        } else {
            EXPECT_TRUE(Contains(asked101, Range(c.First101, c.Count)));
        }
    }
}

TEST(ConfigRead, DiscreteOutputsByFirmware) {
    struct Case {
        const char* Base;
        std::uint32_t Firmware;
        int First;         // -1: no DO request
        unsigned PerRequest;
    };
    const Case cases[] = {
        {"1.10", Version(1, 10, 5, 255), -1, 0},   {"1.10", Version(1, 10, 6, 0), 80, 6},
        {"2.1.100", Version(2, 1, 53, 255), -1, 0}, {"2.1.100", Version(2, 1, 54, 0), 48, 1},
        {"2.2.1", Version(2, 2, 1, 0), -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Firmware);
        Recorder rec(Variant(c.Base, c.Firmware));
        const auto served = Serve(rec);
        TRegConfigOp op;
        TRegConfig read;
        read.Info.Assign(served->Info);
        ASSERT_TRUE(op.ReadConfig(rec.Transport(), Unit, {}, read));
        const unsigned doBase = c.Firmware < Version(2, 0, 0) ? 80 : 48;
        std::vector<Bytes> doRequests;
        for (const Bytes& pdu : rec.ConfigPdus())
            if (pdu[0] == 101 && pdu.size() > 1 && pdu[1] >= doBase && pdu[1] < doBase + 32) doRequests.push_back(pdu);
        if (c.First < 0) {
            EXPECT_TRUE(doRequests.empty());
            continue;
        }
        const unsigned count = served->Info.DOCount + served->Info.ExtraDOCount;
        ASSERT_FALSE(doRequests.empty());
        EXPECT_EQ(doRequests.front()[1], c.First);
        EXPECT_EQ(doRequests.front().size(), 1 + std::min(count, c.PerRequest));
        ExpectSameParts(testsupport::ExportConfigParts(read), testsupport::ExportConfigParts(*served));
    }
}

TEST(ConfigRead, CountersAndTotalisersOfOldFirmwareShareTheirNumbers) {
    emulator::RecorderProfile p = Plain("1.9");
    p.Counters = 2;
    p.Totalisers = 2;
    emulator::BuildProfileRecords(p);
    Recorder rec(p);
    TRegConfig read;
    TRegConfig served;
    {
        TRegConfigOp op;
        ASSERT_TRUE(op.ReadDeviceInfo(rec.Transport(), Unit, {}, &read.Info));
        // The model writes no counter record of this line: the recorder
        // holds the rest, with the totalisers from 160.
        served.Info.Assign(read.Info);
        served.Info.CounterCount = 0;
        served.ResizeToDeviceInfo();
        served.SetDefaults();
        served.TTL[1].Label = "Итог 2";
        emulator::InstallConfiguration(rec.Store(), read.Info.FirmwareVersion, testsupport::ExportConfigParts(served));
        rec.Dev().ClearLog();
    }
    TRegConfigOp op;
    op.FirmwareVersion = read.Info.FirmwareVersion;
    ASSERT_TRUE(op.ReadConfig(rec.Transport(), Unit, {}, read));
    // Both lists are asked for from 160: the counters first, in their own
    // record size, then the totalisers.
    std::vector<Bytes> from160;
    for (const Bytes& pdu : rec.ConfigPdus())
        if (pdu[0] == 101 && pdu.size() > 1 && pdu[1] == 160) from160.push_back(pdu);
    EXPECT_EQ(from160, (std::vector<Bytes>{{101, 160, 161}, {101, 160, 161}}));
    // The totalisers are read from the records that are theirs.
    EXPECT_EQ(read.TTL, served.TTL);
    EXPECT_EQ(read.TTL[1].Label, "Итог 2");
}

// The program part alone: a recorder whose only optional part it is.
emulator::RecorderProfile ProgramOnly(const char* base, std::uint32_t firmware) {
    emulator::RecorderProfile p = Plain(base);
    p.Firmware = p.Measuring = firmware;
    p.Options = 1u << 15;
    emulator::BuildProfileRecords(p);
    return p;
}

Bytes ProgramBlock(std::uint8_t format, std::uint32_t size, std::uint8_t fill = 0x5A) {
    // Sized once: GCC 12 at -O3 misreads the growth of a 12-byte vector.
    Bytes b(12 + std::size_t(size), fill);
    std::fill_n(b.begin(), 12, 0);
    b[0] = format;
    b[1] = 12;
    for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return b;
}

// Runs the read and gives the failure text, empty when it succeeded.
std::size_t CountOf(const std::vector<Bytes>& pdus, bool (*match)(const Bytes&)) {
    return static_cast<std::size_t>(std::count_if(pdus.begin(), pdus.end(), match));
}

std::string ReadFailure(Recorder& rec, TRegConfig& read, const TRegProgressEvent& progress = {}) {
    TRegConfigOp op;
    op.FirmwareVersion = read.Info.FirmwareVersion;
    try {
        EXPECT_TRUE(op.ReadConfig(rec.Transport(), Unit, progress, read));
    } catch (const rtl::Exception& e) {
        return e.Message();
    }
    return {};
}

TEST(ConfigRead, ProgramFunctionByFirmware) {
    struct Case {
        const char* Base;
        std::uint32_t Firmware;
        Bytes FirstRequest;
    };
    const Case cases[] = {
        {"2.1.100", Version(2, 1, 109, 255), {107, 0, 0, 0, 0}},
        {"2.1.100", Version(2, 1, 110, 0), {111, 0, 0, 0, 0}},
        {"2.1.100", Version(2, 1, 127, 0), {105, 3, 0, 0, 0}},
        {"2.2.1", Version(2, 2, 2, 0), {111, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Firmware);
        Recorder rec(ProgramOnly(c.Base, c.Firmware));
        const auto served = Serve(rec);
        TRegConfig read;
        read.Info.Assign(served->Info);
        const Bytes block = ProgramBlock(1, 300);
        if (c.FirstRequest[0] == 105)
            rec.Store().SetConfigRecord(3, block);
        else
            rec.Store().SetBlock(emulator::BlockKind::Program, block);
        const std::string failure = ReadFailure(rec, read);
        EXPECT_TRUE(rec.Sent(c.FirstRequest));
        if (Line22(c.Firmware)) {
            // The model keeps no program for this line; the read asked for it all the same.
            EXPECT_EQ(failure.rfind("Конфигурация \"Программа\":\n", 0), 0u) << failure;
            continue;
        }
        EXPECT_EQ(failure, "");
        EXPECT_EQ(read.KSX.Program, Bytes(block.begin() + 12, block.end()));
    }
}

TEST(ConfigRead, ProgramBlockHeadAndSize) {
    const std::string prefix = "Конфигурация \"Программа\":\n";
    struct Case {
        const char* Name;
        Bytes Block;
        std::vector<std::size_t> Pieces;
        std::string Failure;  // after the prefix; empty: read
        std::size_t Requests;
    };
    const std::string version = ": Неподдерживаемая версия 2.1.100.0";
    const Case cases[] = {
        {"format 0", ProgramBlock(0, 500), {}, "", 1},
        {"format 2", ProgramBlock(2, 500), {}, version, 1},
        {"262 132 bytes", ProgramBlock(1, 262132), {}, "", (262144 + 245) / 246},
        {"262 133 bytes", ProgramBlock(1, 262133), {}, version, 1},
        {"first piece of 11", ProgramBlock(1, 500), {11}, ": Ошибка \"ksx 1\"", 1},
        {"odd pieces", ProgramBlock(1, 500), {13}, "", (512 + 12) / 13},
        {"empty pieces", ProgramBlock(1, 500), {246, 0}, ": Ошибка \"ksx 2\"", 1 + TRegConfigOp::MaxEmptyBlockPieces},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        emulator::RecorderProfile p = ProgramOnly("2.1.100", Version(2, 1, 100));
        p.BlockPieces = c.Pieces;
        Recorder rec(p);
        const auto served = Serve(rec);
        rec.Store().SetBlock(emulator::BlockKind::Program, c.Block);
        TRegConfig read;
        read.Info.Assign(served->Info);
        const std::string failure = ReadFailure(rec, read);
        if (c.Failure.empty()) {
            EXPECT_EQ(failure, "");
            if (c.Block[0] == 1) {
                EXPECT_EQ(read.KSX.Program, Bytes(c.Block.begin() + 12, c.Block.end()));
            } else {
                EXPECT_TRUE(read.KSX.Program.empty());
            }
        } else {
            EXPECT_EQ(failure, prefix + rec.Transport().GetDescription(Unit) + c.Failure);
            EXPECT_EQ(read.ExtrasLoaded, 0);
        }
        EXPECT_EQ(static_cast<std::size_t>(CountOf(rec.ConfigPdus(),
                                                         [](const Bytes& pdu) { return pdu[0] == 107; })),
                  c.Requests);
    }
}

TEST(ConfigRead, ProgramPiecesAndProgress) {
    Recorder rec(ProgramOnly("2.1.100", Version(2, 1, 100)));
    const auto served = Serve(rec);
    rec.Store().SetBlock(emulator::BlockKind::Program, ProgramBlock(1, 500));
    TRegConfig read;
    read.Info.Assign(served->Info);
    std::vector<std::pair<std::int32_t, std::int32_t>> calls;
    bool inBlock = false;
    auto progress = [&](std::int32_t position, std::int32_t maximum, bool&) {
        if (maximum == 512) inBlock = true;
        if (inBlock) calls.emplace_back(position, maximum);
    };
    EXPECT_EQ(ReadFailure(rec, read, progress), "");
    std::vector<Bytes> blockRequests;
    for (const Bytes& pdu : rec.ConfigPdus())
        if (pdu[0] == 107) blockRequests.push_back(pdu);
    EXPECT_EQ(blockRequests, (std::vector<Bytes>{{107, 0, 0, 0, 0}, {107, 246, 0, 0, 0}, {107, 236, 1, 0, 0}}));
    EXPECT_EQ(calls, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 512}, {246, 512}, {492, 512}, {512, 512}}));
}

TEST(ConfigRead, SchemeBlockHeadAndBound) {
    const std::string prefix = "Конфигурация \"Мнемосхемы\":\n";
    emulator::RecorderProfile p = Plain("2.1.100");
    p.Options = 1u << 14;
    emulator::BuildProfileRecords(p);
    struct Case {
        const char* Name;
        Bytes Block;
        std::vector<std::size_t> Pieces;
        std::string Failure;
    };
    const Case cases[] = {
        {"first piece of 11", ProgramBlock(1, 100), {11}, ": Ошибка \"ms 1\""},
        {"beyond the bound", ProgramBlock(1, 0), {}, ": Ошибка \"ms 3\""},
        {"format 2", ProgramBlock(2, 100), {}, ": Неподдерживаемая версия 2.1.100.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        p.BlockPieces = c.Pieces;
        Recorder rec(p);
        const auto served = Serve(rec);
        Bytes block = c.Block;
        if (std::string(c.Name) == "beyond the bound") {
            const std::uint32_t size = TRegConfigOp::MaxSchemeBlock - 11;  // head and size one past the bound
            for (int i = 0; i < 4; ++i) block[8 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        }
        rec.Store().SetBlock(emulator::BlockKind::Scheme, block);
        TRegConfig read;
        read.Info.Assign(served->Info);
        EXPECT_EQ(ReadFailure(rec, read), prefix + rec.Transport().GetDescription(Unit) + c.Failure);
        EXPECT_EQ(CountOf(rec.ConfigPdus(),
                                [](const Bytes& pdu) { return pdu[0] == 105; }),
                  1);
    }
}

TEST(ConfigRead, ConfigurationRecordSizeLimit) {
    emulator::RecorderProfile p = emulator::MakeConfigProfile("2.1.127");
    p.Options = 1u << 19;  // user tables only
    emulator::BuildProfileRecords(p);
    for (const std::uint32_t size : {TRegConfigOp::MaxConfigRecordSize, TRegConfigOp::MaxConfigRecordSize + 1}) {
        SCOPED_TRACE(size);
        Recorder rec(p);
        const auto served = Serve(rec);
        // The size query of record 2 answers the size; no piece is needed.
        rec.Dev().SetHandler(105, [size](const Bytes&) {
            return Bytes{105, static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                         static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
        });
        TRegConfig read;
        read.Info.Assign(served->Info);
        std::int32_t announced = 0;
        auto stopAtTheRecord = [&](std::int32_t, std::int32_t maximum, bool& cancel) {
            if (maximum == static_cast<std::int32_t>(TRegConfigOp::MaxConfigRecordSize)) {
                announced = maximum;
                cancel = true;
            }
        };
        TRegConfigOp op;
        if (size == TRegConfigOp::MaxConfigRecordSize) {
            EXPECT_FALSE(op.ReadConfig(rec.Transport(), Unit, stopAtTheRecord, read));
            EXPECT_EQ(announced, static_cast<std::int32_t>(size));
        } else {
            try {
                op.ReadConfig(rec.Transport(), Unit, stopAtTheRecord, read);
                ADD_FAILURE() << "read";
            } catch (const rtl::Exception& e) {
                EXPECT_EQ(e.Message(), "Конфигурация \"Таблицы\":\n" + rec.Transport().GetDescription(Unit) +
                                           ": Ошибка \"rec size 2\"");
            }
        }
        EXPECT_EQ(rec.ConfigPdus().back(), (Bytes{105, 2, 0, 0, 0}));
    }
}

TEST(ConfigRead, FailuresInsideAndOutsideTheGuards) {
    // The general record is read outside every guard: the transport's own class.
    {
        Recorder rec(emulator::MakeConfigProfile("2.1.127"));
        const auto served = Serve(rec);
        rec.Dev().AddFault({emulator::FaultKind::Exception, 101, 1, 1, 2});
        TRegConfig read;
        read.Info.Assign(served->Info);
        TRegConfigOp op;
        EXPECT_THROW(op.ReadConfig(rec.Transport(), Unit, {}, read), ModbusMaster::EMBServerException);
    }
    struct Case {
        std::uint8_t Record;  // made too short for its decoder
        std::string Start;
    };
    const Case cases[] = {
        {16, "Конфигурация \"%AI%\":\nОшибка {"},  // a list without a guard names the record only
        {112, "Конфигурация \"Страница \":\nКонфигурация \"1\":\nОшибка {"},
        {176, "Конфигурация \"Метки\":\nКонфигурация \"1\":\nОшибка {"},
        {7, "Конфигурация \"Табло\":\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Record));
        Recorder rec(emulator::MakeConfigProfile("2.1.127"));
        const auto served = Serve(rec);
        rec.Store().SetRecord(101, c.Record, {1});
        TRegConfig read;
        read.Info.Assign(served->Info);
        std::string start = c.Start;
        if (const auto at = start.find("%AI%"); at != std::string::npos)
            start.replace(at, 4, served->Info.AINames.Strings(0));
        const std::string failure = ReadFailure(rec, read);
        EXPECT_EQ(failure.rfind(start, 0), 0u) << failure;
        EXPECT_GT(failure.size(), start.size());
        EXPECT_EQ(read.ExtrasLoaded, 0);
    }
}

TEST(ConfigRead, WritesLandWhereTheReadFindsThem) {
    struct Case {
        std::uint32_t Firmware;
        int ProgramWrite, SchemeWrite;  // block write function; 0: configuration record
    };
    const Case cases[] = {
        {Version(2, 1, 100), 108, 106},
        {Version(2, 1, 110), 112, 106},
        {Version(2, 1, 127), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Firmware);
        emulator::RecorderProfile p = Plain("2.1.100");
        p.Firmware = p.Measuring = c.Firmware;
        p.Options = 1u << 15 | 1u << 14;
        emulator::BuildProfileRecords(p);
        Recorder rec(p);
        const auto served = Serve(rec);

        TRegConfig source(*served);
        source.KSX.Header = {1, 12};
        source.KSX.Program = Bytes(777, 0x3C);
        rtl::TMemoryStream program, schemes;
        source.SaveKSX(c.Firmware, program);
        source.SaveMS(c.Firmware, schemes);
        program.SetPosition(0);
        schemes.SetPosition(0);
        TRegConfigOp op;
        std::int32_t size = 0, position = 0;
        if (c.ProgramWrite) {
            TRegWriteKSXConfigCommand command(static_cast<std::uint8_t>(c.ProgramWrite));
            ASSERT_TRUE(op.WriteConfigBlock(command, rec.Transport(), Unit, size, position, {}, program));
            TRegWriteMSConfigCommand scheme;
            ASSERT_TRUE(op.WriteConfigBlock(scheme, rec.Transport(), Unit, size, position, {}, schemes));
        } else {
            ASSERT_TRUE(op.WriteConfigRecord(3, rec.Transport(), Unit, size, position, {}, program));
            ASSERT_TRUE(op.WriteConfigRecord(1, rec.Transport(), Unit, size, position, {}, schemes));
        }

        TRegConfig read;
        read.Info.Assign(served->Info);
        ASSERT_TRUE(op.ReadConfig(rec.Transport(), Unit, {}, read));
        EXPECT_EQ(read.KSX.Program, source.KSX.Program);
        EXPECT_EQ(testsupport::ExportConfigParts(read).Schemes, testsupport::ExportConfigParts(source).Schemes);
    }
}

// ---- Cancel ----

TEST(ConfigRead, CancelAfterTheGeneralRecord) {
    Recorder rec(emulator::MakeConfigProfile("2.1.100"));
    const auto served = Serve(rec);
    TRegConfig read;
    read.Info.Assign(served->Info);
    TRegConfigOp op;
    auto stop = [](std::int32_t, std::int32_t, bool& cancel) { cancel = true; };
    EXPECT_FALSE(op.ReadConfig(rec.Transport(), Unit, stop, read));
    EXPECT_EQ(rec.ConfigPdus(), (std::vector<Bytes>{{101, 0}}));
    EXPECT_EQ(read.DIOLogSpeed, served->DIOLogSpeed);
    EXPECT_EQ(read.DisplayTimeScale, served->DisplayTimeScale);
    EXPECT_EQ(read.ExtrasLoaded, 0);
    EXPECT_EQ(read.ChannelsLoaded, 0);
}

TEST(ConfigRead, CancelOfReadAllBeforeAndAfterIdentification) {
    Recorder rec(emulator::MakeConfigProfile("2.1.100"));
    Serve(rec);
    {
        TRegConfigOp op;
        TRegConfig read;
        EXPECT_FALSE(op.ReadAll(rec.Transport(), Unit, [](std::int32_t, std::int32_t, bool& c) { c = true; }, read));
        EXPECT_EQ(rec.Dev().RequestCount(), 0u);
    }
    TRegConfigOp op;
    TRegConfig read;
    int calls = 0;
    std::vector<std::int32_t> maxima;
    auto second = [&](std::int32_t, std::int32_t maximum, bool& cancel) {
        maxima.push_back(maximum);
        cancel = ++calls == 2;
    };
    EXPECT_FALSE(op.ReadAll(rec.Transport(), Unit, second, read));
    EXPECT_EQ(op.Brand, 1);
    EXPECT_TRUE(read.Info.Empty);
    EXPECT_EQ(rec.Dev().RequestCount(), 1u);
    EXPECT_EQ(maxima, (std::vector<std::int32_t>{0, 0}));
}

// A 2.1.100 recorder whose one extra is a program of 2000 bytes, read
// with its 12-byte head in pieces of 246, and a configuration to read into.
struct TProgramRead {
    Recorder Rec{ProgramOnly("2.1.100", Version(2, 1, 100))};
    TRegConfig Read;
    TRegConfigOp Op;
    TProgramRead() {
        const auto served = Serve(Rec);
        Rec.Store().SetBlock(emulator::BlockKind::Program, ProgramBlock(1, 2000));
        Read.Info.Assign(served->Info);
    }
};

TEST(ConfigRead, CancelInsideABlockStopsAtOnce) {
    TProgramRead r;
    auto stop = [](std::int32_t position, std::int32_t maximum, bool& cancel) {
        cancel = maximum == 2012 && position == 492;
    };
    EXPECT_FALSE(r.Op.ReadConfig(r.Rec.Transport(), Unit, stop, r.Read));
    std::vector<Bytes> blocks;
    for (const Bytes& pdu : r.Rec.ConfigPdus())
        if (pdu[0] == 107) blocks.push_back(pdu);
    EXPECT_EQ(blocks.size(), 2u);
    EXPECT_EQ(r.Read.ExtrasLoaded, 0);
}

TEST(ConfigRead, TransportCancelPassesAsACancel) {
    TProgramRead r;
    // The window programs cancel the transport; inside the program's guard
    // the cancel must come out as itself, not as a failure of the part.
    auto cancelLink = [&](std::int32_t position, std::int32_t maximum, bool&) {
        if (maximum == 2012 && position == 246) r.Rec.Transport().Cancel();
    };
    EXPECT_THROW(r.Op.ReadConfig(r.Rec.Transport(), Unit, cancelLink, r.Read), ModbusMaster::EMBCancelError);
    EXPECT_EQ(r.Read.ExtrasLoaded, 0);
    r.Rec.Transport().ResetCancel();
}

// A recorder that counts totalisers without their capability bit keeps no
// totaliser records a configuration file could hold: the read asks for
// none, as the file, the pages and the comparison go by the bit too.
TEST(ConfigRead, TotalisersCountedWithoutTheirBitAreNotAskedFor) {
    for (const bool bit : {true, false}) {
        emulator::RecorderProfile p = Plain("2.1.160");
        if (!bit) p.Options &= ~(1u << 9);
        emulator::BuildProfileRecords(p);
        Recorder rec(p);
        Serve(rec);
        TRegConfig read;
        TRegConfigOp op;
        ASSERT_TRUE(op.ReadAll(rec.Transport(), Unit, {}, read));
        ASSERT_EQ(read.Info.TotaliserCount, 16u) << bit;
        EXPECT_EQ(read.Info.HasTotaliserRecords(), bit);
        std::size_t asked = 0;
        for (const Bytes& pdu : rec.ConfigPdus())
            if (pdu[0] == 101 && pdu.size() > 1 && pdu[1] >= 160 && pdu[1] < 176) ++asked;
        EXPECT_EQ(asked != 0, bit) << bit;
    }
}

}  // namespace

