// The per-table entry points the device conversations use: the general
// settings record of every layout, the index checks of the importers and
// exporters, and the schedule block.

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>

#include "base/Crc16.h"
#include "model/Regconfig.h"
#include "support/ConfigFileBytes.h"
#include "support/ConfigBuilder.h"

namespace {


std::string Raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const rtl::Exception& e) {
        return e.Message();
    }
    return "(none)";
}

std::unique_ptr<TRegConfig> Config(std::uint32_t v, std::uint32_t options = 0) {
    testsupport::ConfigBuilder b(v);
    b.AI(2).Summators(v < RegVersion(2, 1, 157) && v >= RegVersion(1, 5, 0) ? 2 : 0);
    b.Device().Options(options);
    return b.Make();
}

TEST(GeneralRecord, RefusalsComeBeforeAnyField) {
    struct Case {
        std::uint32_t Version;
        std::vector<std::uint8_t> Record;
        std::string Code;
    };
    auto rec = [](std::size_t n, std::uint8_t b0, std::uint8_t b1) {
        std::vector<std::uint8_t> r(n, 0);
        r[0] = b0;
        r[1] = b1;
        return r;
    };
    const std::vector<Case> cases{
        {RegVersion(1, 3, 2), rec(2, 0, 0), "{16209}"},   {RegVersion(1, 4, 0), rec(3, 2, 0), "{16214}"},
        {RegVersion(1, 3, 0), rec(3, 0, 8), "{16216}"},   {RegVersion(1, 5, 0), rec(3, 0, 0), "{16236}"},
        {RegVersion(1, 6, 9), rec(4, 2, 0), "{16241}"},   {RegVersion(1, 7, 1), rec(27, 0, 0), "{16262}"},
        {RegVersion(1, 7, 1), rec(28, 0, 9), "{16269}"},  {RegVersion(1, 8, 0), rec(4, 5, 0), "{16293}"},
        {RegVersion(1, 9, 0), rec(27, 0, 0), "{16314}"},  {RegVersion(1, 10, 20), rec(28, 0, 8), "{16329}"},
        {RegVersion(2, 0, 1), rec(28, 9, 0), "{16356}"},  {RegVersion(2, 1, 10), rec(35, 0, 0), "{16377}"},
        {RegVersion(2, 2, 3), rec(36, 0, 8), "{16384}"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Version);
        auto c = Config(k.Version);
        c->DIOLogSpeed = 1;
        c->DeviceDescription = "kept";
        EXPECT_EQ(Raised([&] { c->ImportGeneral(k.Record.data(), k.Record.size()); }), k.Code);
        EXPECT_EQ(c->DIOLogSpeed, 1);
        EXPECT_EQ(c->DeviceDescription, "kept");
    }
}

TEST(GeneralRecord, VersionsOutsideTheWindows) {
    std::vector<std::uint8_t> r(36, 0);
    for (std::uint32_t v : {RegVersion(1, 2, 9), RegVersion(1, 10, 21), RegVersion(2, 1, 161), RegVersion(2, 2, 4)}) {
        SCOPED_TRACE(v);
        auto c = Config(RegVersion(2, 1, 100));
        c->Info.FirmwareVersion = v;
        EXPECT_THROW(c->ImportGeneral(r.data(), r.size()), EMervaneVersion);
        std::vector<std::uint8_t> out;
        if (v < RegVersion(1, 3, 0)) {
            c->ExportGeneral(v, out);
            EXPECT_TRUE(out.empty());
        } else {
            EXPECT_THROW(c->ExportGeneral(v, out), EMervaneUnsupportedNewVer);
        }
    }
}

TEST(GeneralRecord, FieldsOfEachLayout) {
    struct Case {
        std::uint32_t Version;
        std::uint32_t Options;
        std::vector<std::pair<std::size_t, std::uint8_t>> Bytes;
        std::size_t Size;
        std::uint8_t LogSpeed, VisualAlarm, Trend;
        int Period1;
        std::string Name;
    };
    const std::uint32_t visual = 1u << 22;
    const std::vector<Case> cases{
        // 1.9 forgives a logging period it cannot hold; 2.0 keeps it.
        {RegVersion(1, 9, 3), 0, {{0, 5}, {4, 'A'}}, 28, 0, 0, 0, 0, "A"},
        {RegVersion(2, 0, 3), 0, {{0, 5}, {4, 'A'}}, 28, 5, 0, 0, 0, "A"},
        {RegVersion(1, 7, 0), 0, {{0, 1}, {3, 'B'}, {26, 'C'}}, 28, 1, 0, 0, 0, "B"},
        // The periods are taken raw, beyond their limits too.
        {RegVersion(2, 1, 140), visual, {{3, 1}, {28, 251}, {32, 1}}, 36, 0, 1, 1, 251, ""},
        {RegVersion(2, 1, 140), visual, {{3, 0x80}}, 36, 0, 0, 0, 0, ""},
        {RegVersion(2, 1, 140), 0, {{3, 1}}, 36, 0, 0, 0, 0, ""},
        {RegVersion(2, 1, 129), visual, {{32, 1}}, 36, 0, 0, 0, 0, ""},
        {RegVersion(2, 2, 1), visual, {{32, 1}}, 36, 0, 0, 0, 0, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Version);
        auto c = Config(k.Version, k.Options);
        std::vector<std::uint8_t> r(k.Size, 0);
        for (auto [at, b] : k.Bytes) r[at] = b;
        EXPECT_EQ(c->ImportGeneral(r.data(), r.size()), k.Size);
        EXPECT_EQ(c->DIOLogSpeed, k.LogSpeed);
        EXPECT_EQ(c->VisualAlarmMode, k.VisualAlarm);
        EXPECT_EQ(c->TrendDir, k.Trend);
        EXPECT_EQ(c->CANAITxPeriod.Value, k.Period1);
        EXPECT_EQ(c->DeviceDescription, k.Name);
    }
}

TEST(GeneralRecord, OneVersionRuleForTheTrendDirectionBothWays) {
    for (std::uint32_t v : {RegVersion(2, 1, 119), RegVersion(2, 1, 125), RegVersion(2, 1, 130), RegVersion(2, 2, 0)}) {
        SCOPED_TRACE(v);
        auto c = Config(v);
        c->TrendDir = 1;
        c->DeviceDescription = std::string(30, 'x');
        std::vector<std::uint8_t> out;
        c->ExportGeneral(v, out);
        ASSERT_EQ(out.size(), 36u);
        const bool carried = v >= RegVersion(2, 1, 130) && v < RegVersion(2, 2, 0);
        EXPECT_EQ(out[32], carried ? 1 : 0);
        // The name is cut to its field and terminated.
        EXPECT_EQ(out[4 + 22], 'x');
        EXPECT_EQ(out[4 + 23], 0);
        auto back = Config(v);
        back->ImportGeneral(out.data(), out.size());
        EXPECT_EQ(back->TrendDir, carried ? 1 : 0);
        EXPECT_EQ(back->DeviceDescription, std::string(23, 'x'));
    }
}

TEST(GeneralRecord, LayoutSizesRoundTrip) {
    for (std::uint32_t v : {RegVersion(1, 3, 0), RegVersion(1, 5, 0), RegVersion(1, 7, 0), RegVersion(1, 8, 0), RegVersion(1, 10, 0), RegVersion(2, 0, 0), RegVersion(2, 1, 0)}) {
        SCOPED_TRACE(v);
        auto c = Config(v);
        c->DIOLogSpeed = 1;
        c->DisplayTimeScale = 6;
        c->BurnoutDetect = 1;
        c->DeviceDescription = "Boiler";
        std::vector<std::uint8_t> out;
        c->ExportGeneral(v, out);
        auto back = Config(v);
        EXPECT_EQ(back->ImportGeneral(out.data(), out.size()), out.size());
        EXPECT_EQ(back->DIOLogSpeed, 1);
        EXPECT_EQ(back->DisplayTimeScale, 6);
        EXPECT_EQ(back->BurnoutDetect, 1);
        EXPECT_EQ(back->DeviceDescription, out.size() >= 28 ? "Boiler" : "");
    }
}

TEST(RecordExchange, ImportersCheckTheIndexAndExportersWriteNothingBeyondTheDevice) {
    auto c = testsupport::ConfigBuilder(RegVersion(2, 1, 20)).AI(2).Summators(2).Counters(1).Pages(2, 12).Make();
    std::vector<std::uint8_t> any(512, 0);
    struct Case {
        const char* Name;
        std::function<int()> Import;
        std::string Code;
    };
    const std::vector<Case> cases{
        {"AI", [&] { return c->ImportAIRecord(2, any.data(), any.size()); }, "{16417}"},
        {"page", [&] { return c->ImportDisplayPageRecord(2, any.data(), any.size()); }, "{16482}"},
        {"SM", [&] { return c->ImportSMRecord(2, any.data(), any.size()); }, "{16512}"},
        {"CT", [&] { return c->ImportCTRecord(1, any.data(), any.size()); }, "{16525}"},
        {"TTL", [&] { return c->ImportTTLRecord(0, any.data(), any.size()); }, "{16538}"},
        {"TMR", [&] { return c->ImportTMRRecord(0, any.data(), any.size()); }, "{16551}"},
        {"CTL", [&] { return c->ImportCTLRecord(0, any.data(), any.size()); }, "{16564}"},
        {"tag", [&] { return c->ImportTagFieldRecord(0, any.data(), any.size()); }, "{16577}"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        EXPECT_EQ(Raised([&] { k.Import(); }), k.Code);
    }
    std::vector<std::uint8_t> out;
    c->ExportSMRecord(RegVersion(2, 1, 20), 2, out);
    c->ExportAIRecord(RegVersion(2, 1, 20), 5, out);
    EXPECT_TRUE(out.empty());
    c->ExportSMRecord(RegVersion(2, 1, 20), 1, out);
    EXPECT_EQ(out.size(), TRegConfig::TRegSMConfig::RecordSize(RegVersion(2, 1, 20)));
}

TEST(RecordExchange, AnExportedSummatorImportsEqual) {
    auto c = testsupport::ConfigBuilder(RegVersion(2, 1, 20)).Summators(2).Make();
    c->SM[1].Label = "Flow";
    c->SM[1].Digits = 3;
    std::vector<std::uint8_t> out;
    c->ExportSMRecord(RegVersion(2, 1, 20), 1, out);
    auto back = testsupport::ConfigBuilder(RegVersion(2, 1, 20)).Summators(2).Make();
    EXPECT_EQ(back->ImportSMRecord(0, out.data(), out.size()), 0);
    EXPECT_TRUE(back->SM[0] == c->SM[1]);
}

TEST(RecordExchange, PagesOfOlderFirmwareTakeTheGeneralTapeScale) {
    for (std::uint32_t v : {RegVersion(2, 1, 90), RegVersion(2, 1, 91)}) {
        SCOPED_TRACE(v);
        auto c = testsupport::ConfigBuilder(v).Pages(2, 16).Make();
        for (auto& page : c->DisplayPages) page.Channels.resize(16);
        c->DisplayPages[1].TapeScale = 4;
        std::vector<std::uint8_t> out;
        c->ExportDisplayPageRecord(v, 1, out);
        ASSERT_FALSE(out.empty());
        auto back = testsupport::ConfigBuilder(v).Pages(2, 16).Make();
        back->DisplayTimeScale = 6;
        back->ImportDisplayPageRecord(0, out.data(), out.size());
        EXPECT_EQ(back->DisplayPages[0].TapeScale, v == RegVersion(2, 1, 90) ? 6 : 4);
    }
}

TEST(RecordExchange, ScheduleBlockLengthIsCheckedFirst) {
    struct Case {
        std::uint32_t Version;
        std::size_t Length;
        std::string Code;
    };
    for (const Case& k : {Case{RegVersion(1, 8, 0), 131, "{16598}"}, Case{RegVersion(1, 8, 0), 132, ""},
                          Case{RegVersion(2, 1, 100), 155, "{16609}"}, Case{RegVersion(2, 1, 100), 156, ""}}) {
        SCOPED_TRACE(k.Length);
        auto c = testsupport::ConfigBuilder(k.Version).Schedule().Make();
        ASSERT_EQ(c->Schedule.size(), 12u);
        c->Schedule[0].Enabled = 1;
        rtl::TMemoryStream s;
        const std::vector<std::uint8_t> zeros(k.Length, 0);
        s.WriteBuffer(zeros.data(), static_cast<std::int64_t>(zeros.size()));
        s.SetPosition(0);
        if (k.Code.empty()) {
            EXPECT_EQ(c->LoadSchedule(s), 0);
            EXPECT_EQ(s.Position(), static_cast<std::int64_t>(k.Length));
        } else {
            EXPECT_EQ(Raised([&] { c->LoadSchedule(s); }), k.Code);
            EXPECT_EQ(c->Schedule[0].Enabled, 1);
        }
    }
    auto old = testsupport::ConfigBuilder(RegVersion(1, 5, 0)).Make();
    rtl::TMemoryStream s;
    EXPECT_THROW(old->LoadSchedule(s), EMervaneUnsupportedOldVer);
    EXPECT_THROW(old->SaveSchedule(RegVersion(1, 5, 9), s), EMervaneUnsupportedOldVer);
    EXPECT_THROW(old->SaveSchedule(RegVersion(1, 10, 21), s), EMervaneUnsupportedNewVer);
}

// An input record the reader refuses after it has taken its label: imported
// on its own it leaves the input as it was; inside a file it fails the whole
// load, which leaves the target configuration as it was.
TEST(RecordExchange, ARecordRefusedPartWayChangesNothing) {
    const std::uint32_t v = RegVersion(2, 1, 160);
    auto c = testsupport::ConfigBuilder(v).AI(3).Pages(1, 16).Make();
    c->Info.FactoryNumber = 77;
    for (std::size_t i = 0; i < c->AI.size(); ++i) c->AI[i].Label = "input " + std::to_string(i);
    std::vector<std::uint8_t> record;
    c->ExportAIRecord(v, 1, record);
    ASSERT_GT(record.size(), 27u);
    std::vector<std::uint8_t> refused = record;
    refused[0] = 'X';  // the label's first letter, read before the refusal
    refused[27] = 7;   // a function the device does not have

    const TRegConfig::TRegAIConfig before = c->AI[1];
    EXPECT_NE(Raised([&] { c->ImportAIRecord(1, refused.data(), refused.size()); }), "(none)");
    EXPECT_TRUE(c->AI[1] == before);
    EXPECT_EQ(c->AI[1].Label, "input 1");

    // The same record in a file, its table's check word made right again.
    testsupport::FileBytes file = testsupport::SaveConfigBytes(*c);
    const auto at = std::search(file.begin(), file.end(), record.begin(), record.end());
    ASSERT_NE(at, file.end());
    const std::size_t first = static_cast<std::size_t>(at - file.begin()) - record.size();
    const std::size_t items = 3 * record.size();
    std::copy(refused.begin(), refused.end(), at);
    const std::uint16_t crc = ModbusMaster::CalcCRC16(file.data() + first, items);
    ASSERT_EQ(file[first + items] | file[first + items + 1] << 8,
              ModbusMaster::CalcCRC16(testsupport::SaveConfigBytes(*c).data() + first, items))
        << "the check word follows the three records";
    file[first + items] = static_cast<std::uint8_t>(crc);
    file[first + items + 1] = static_cast<std::uint8_t>(crc >> 8);

    auto target = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).AI(2).Make();
    target->DeviceDescription = "kept";
    const TRegConfig kept = *target;
    EXPECT_THROW(testsupport::LoadConfigBytes(*target, file), rtl::Exception);
    EXPECT_TRUE(*target == kept);
    EXPECT_EQ(target->Info.FirmwareVersion, RegVersion(2, 1, 140));
    // Undamaged, the same bytes load.
    testsupport::LoadConfigBytes(*target, testsupport::SaveConfigBytes(*c));
    EXPECT_EQ(target->AI[1].Label, "input 1");
}

}  // namespace
