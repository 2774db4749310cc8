// Files of the early firmware assembled from the layout tables: "RLCF" of
// 1.3 (named by the old build number) and 1.6 (with the summator, counter,
// timer and schedule blocks), and "RCF2" of 1.10. Each loads to its fields
// and saves back to the same bytes.

#include <gtest/gtest.h>

#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "support/ConfigDifferences.h"
#include "support/ConfigFileBytes.h"
#include "support/ConfigFileForge.h"

namespace {

using testsupport::SaveConfigBytes;
using testsupport::LoadConfigBytes;
using forge::Bytes;
using forge::Ver;

// A 1.x device its own records can describe: four inputs and eight outputs
// (model 1), the descriptor count of the general record, a nominal list.
std::unique_ptr<TRegConfig> Device(std::uint32_t v, std::uint32_t measuring, bool blocks, unsigned di = 2) {
    testsupport::ConfigBuilder b(v);
    b.AI(4).DI(di).DO(8).Pages(2, 6).RTDNominals(0x7F);
    if (v >= Ver(1, 9, 0))
        b.Totalisers(2).Schedule();
    else if (blocks)
        b.Summators(2).Counters(1).Timers(2).Schedule();
    b.Device().Model(1);
    if (measuring) b.Device().Measuring(measuring);
    if (v < Ver(1, 6, 0))
        b.Device().Signals({0, 1, 2, 3, 4, 5, 6, 7, 8});
    else if (v < Ver(1, 9, 0))
        b.Device().Signals({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    auto c = b.Make();
    for (std::size_t i = 0; i < c->AI.size(); ++i) c->AI[i].Label = "AI" + std::to_string(i);
    for (std::size_t i = 0; i < c->DI.size(); ++i) c->DI[i].Label = "DI" + std::to_string(i);
    testsupport::AsTheDeviceHoldsIt(*c);
    for (auto& page : c->DisplayPages) page.TapeScale = 0;
    return c;
}

// The records of a section laid out by its own record writer.
template <class Export>
Bytes Records(std::size_t n, Export exportOne) {
    Bytes out;
    for (std::size_t i = 0; i < n; ++i) exportOne(i, out);
    return out;
}

forge::General Settings() {
    forge::General g;
    g.LogSpeed = 1;
    g.TapeScale = 3;
    g.Burnout = 1;
    return g;
}

void ExpectSettings(const TRegConfig& c) {
    EXPECT_EQ(c.Empty, 0);
    EXPECT_EQ(c.DIOLogSpeed, 1);
    EXPECT_EQ(c.DisplayTimeScale, 3);
    EXPECT_EQ(c.BurnoutDetect, 1);
    ASSERT_EQ(c.AI.size(), 4u);
    EXPECT_EQ(c.AI[3].Label, "AI3");
    ASSERT_GE(c.DI.size(), 2u);
    EXPECT_EQ(c.DI[1].Label, "DI1");
}

Bytes ChannelRecords(const TRegConfig& c, std::uint32_t v) {
    Bytes out = Records(c.AI.size(), [&](std::size_t i, Bytes& b) { c.ExportAIRecord(v, i, b); });
    forge::Append(out, Records(c.DI.size(), [&](std::size_t i, Bytes& b) { c.ExportDIRecord(v, i, b); }));
    forge::Append(out, Records(c.DisplayPages.size(),
                               [&](std::size_t i, Bytes& b) { c.ExportDisplayPageRecord(v, i, b); }));
    return out;
}

// An old file's header words, channel block word, general record and
// channel records; the blocks after the channel block are the caller's.
forge::OldFile OldFileOf(const TRegConfig& c, std::uint32_t v, std::uint32_t header2, std::uint32_t header3,
                         std::uint32_t channelBlockWord, std::size_t generalSize) {
    forge::OldFile f;
    f.HeaderWord2 = header2;
    f.HeaderWord3 = header3;
    f.ChannelBlockWord = channelBlockWord;
    f.General = forge::GeneralRecord(generalSize, Settings()).B;
    f.ChannelRecords = ChannelRecords(c, v);
    return f;
}

TEST(ConfigFileOldLayout, Rlcf13NamedByItsOldBuild) {
    const std::uint32_t v = 0x01030278u;  // what old builds 0x01010169 to 0x0101026D stand for
    auto c = Device(v, 0x01010200u, false);
    const forge::OldFile f = OldFileOf(*c, v, c->Info.MeasuringWord, 0x01010200u, 0x0103, 3);
    const Bytes file = forge::Rlcf(c->Info, v, f);

    TRegConfig back;
    ASSERT_NO_THROW(LoadConfigBytes(back, file));
    ExpectSettings(back);
    EXPECT_EQ(back.Info.FirmwareVersion, v);
    EXPECT_EQ(back.Info.MeasuringFirmwareVersion, 0x01010200u);
    EXPECT_EQ(back.SM.size(), 0u);
    Bytes again;
    ASSERT_NO_THROW(again = SaveConfigBytes(back));
    EXPECT_TRUE(again == file);
}

TEST(ConfigFileOldLayout, Rlcf16WithItsBlocksAndPadding) {
    const std::uint32_t v = Ver(1, 6, 3);
    auto c = Device(v, 0, true, 3);
    c->Info.FactoryNumber = 1606;
    forge::OldFile f = OldFileOf(*c, v, 1606, v, 0x0106, 4);
    // 12 + 4 + 4 x 246 + 3 x 39 + 2 x 83 bytes: one short of a multiple of 4.
    ASSERT_EQ((12 + 4 + f.ChannelRecords.size()) % 4, 3u);
    f.C = Records(c->SM.size(), [&](std::size_t i, Bytes& b) { c->ExportSMRecord(v, i, b); });
    forge::Append(f.C, Records(c->CT.size(), [&](std::size_t i, Bytes& b) { c->ExportCTRecord(v, i, b); }));
    f.D = Records(c->TMR.size(), [&](std::size_t i, Bytes& b) { c->ExportTMRRecord(v, i, b); });
    rtl::TMemoryStream schedule;
    c->SaveSchedule(v, schedule);
    f.E = testsupport::StreamBytes(schedule);
    ASSERT_EQ(f.C.size(), 3u * 64);
    ASSERT_EQ(f.D.size(), 2u * 44);
    const Bytes file = forge::Rlcf(c->Info, v, f);

    TRegConfig back;
    ASSERT_NO_THROW(LoadConfigBytes(back, file));
    ExpectSettings(back);
    EXPECT_EQ(back.Info.FactoryNumber, 1606u);
    EXPECT_EQ(back.SM.size(), 2u);
    EXPECT_EQ(back.CT.size(), 1u);
    EXPECT_EQ(back.TMRLoaded, 1);
    EXPECT_EQ(back.ScheduleLoaded, 1);
    EXPECT_TRUE(back.Schedule == c->Schedule);
    Bytes again;
    ASSERT_NO_THROW(again = SaveConfigBytes(back));
    EXPECT_TRUE(again == file);
}

// The channel block head's second word is the file's own, not the device
// word of the information block: an old file saved unedited keeps it.
TEST(ConfigFileOldLayout, Rlcf15KeepsItsChannelBlockWord) {
    const std::uint32_t v = Ver(1, 5, 3);
    auto c = Device(v, 0, false);
    c->Info.FactoryNumber = 1503;
    c->Info.DeviceWord = 0x23;
    const forge::OldFile f = OldFileOf(*c, v, 1503, v, 0x101, 4);
    const Bytes file = forge::Rlcf(c->Info, v, f);

    TRegConfig back;
    ASSERT_NO_THROW(LoadConfigBytes(back, file));
    ExpectSettings(back);
    EXPECT_EQ(back.Info.DeviceWord, 0x23u);
    EXPECT_EQ(back.Info.ChannelBlockWord, 0x101u);
    Bytes again;
    ASSERT_NO_THROW(again = SaveConfigBytes(back));
    EXPECT_TRUE(again == file);
    // A copy of the configuration saves the same file.
    TRegConfig copy;
    copy = back;
    EXPECT_TRUE(SaveConfigBytes(copy) == file);
}

TEST(ConfigFileOldLayout, Rcf2Of110) {
    const std::uint32_t v = Ver(1, 10, 7);
    auto c = Device(v, 0, true);
    c->Info.FactoryNumber = 110;
    forge::General g = Settings();
    g.Name = "Kiln";
    auto table = [&](std::uint8_t id, std::size_t n, std::size_t size, const Bytes& records) {
        return forge::Table(id, n, size, records);
    };
    std::vector<Bytes> tables{
        forge::Table(32, {forge::GeneralRecord(28, g)}),
        table(33, 4, TRegConfig::TRegAIConfig::RecordSize(v),
              Records(4, [&](std::size_t i, Bytes& b) { c->ExportAIRecord(v, i, b); })),
        table(35, 2, TRegConfig::TRegDIConfig::RecordSize(v),
              Records(2, [&](std::size_t i, Bytes& b) { c->ExportDIRecord(v, i, b); })),
        table(38, 2, TRegConfig::TRegDisplayPageConfig::RecordSize(c->Info, v),
              Records(2, [&](std::size_t i, Bytes& b) { c->ExportDisplayPageRecord(v, i, b); })),
        // Discrete outputs from 1.10.6 on.
        table(36, 8, TRegConfig::TRegDOConfig::RecordSize(v),
              Records(8, [&](std::size_t i, Bytes& b) { c->ExportDORecord(v, i, b); })),
        forge::EmptyTable(39, TRegConfig::TRegSMConfig::RecordSize(v)),
        forge::EmptyTable(40, TRegConfig::TRegCTConfig::RecordSize(v)),
    };
    rtl::TMemoryStream schedule;
    c->SaveSchedule(v, schedule);
    const Bytes body = testsupport::StreamBytes(schedule);
    tables.push_back(table(42, 1, body.size(), body));
    tables.push_back(table(44, 2, TRegConfig::TRegTTLConfig::RecordSize(v),
                           Records(2, [&](std::size_t i, Bytes& b) { c->ExportTTLRecord(v, i, b); })));
    const Bytes file = forge::Rcf2(c->Info, 110, v, tables);

    TRegConfig back;
    ASSERT_NO_THROW(LoadConfigBytes(back, file));
    ExpectSettings(back);
    EXPECT_EQ(back.DeviceDescription, "Kiln");
    EXPECT_EQ(back.DO.size(), 8u);
    EXPECT_EQ(back.TTLLoaded, 1);
    EXPECT_EQ(back.ScheduleLoaded, 1);
    Bytes again;
    ASSERT_NO_THROW(again = SaveConfigBytes(back));
    EXPECT_TRUE(again == file);
}

}  // namespace
