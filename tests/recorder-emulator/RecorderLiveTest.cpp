// The recorder's live registers where each firmware keeps them, checked on
// the device's own store and request handling, apart from any master.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tools/recorder-emulator/ControlRecords.h"
#include "tools/recorder-emulator/RecorderLive.h"

using namespace emulator;

namespace {

std::uint32_t Bits(float v)
{
    std::uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

TEST(RecorderLive, AnalogInputsLowWordFirstAtTheFirmwaresRegisters)
{
    struct Row {
        std::uint32_t firmware;
        unsigned channel;
        std::uint16_t reg;
    };
    const Row rows[] = {
        {Version(1, 9, 4), 0, 0},      {Version(1, 9, 4), 15, 30},    {Version(2, 0, 12), 21, 42},
        {Version(2, 0, 12), 22, 120},  {Version(2, 1, 27), 31, 138},  {Version(2, 1, 28), 0, 318},
        {Version(2, 1, 160), 61, 440}, {Version(2, 1, 160), 63, 444},
    };
    for (const Row& row : rows) {
        Device device;
        RecorderLive live(device, row.firmware);
        live.SetAnalogInput(row.channel, -3.75f);
        EXPECT_EQ(device.InputRegister(row.reg), Bits(-3.75f) & 0xFFFF) << row.reg;
        EXPECT_EQ(device.InputRegister(static_cast<std::uint16_t>(row.reg + 1)), Bits(-3.75f) >> 16) << row.reg;
    }
}

TEST(RecorderLive, CountsPerFirmwareLine)
{
    LiveCounts c;
    c.FactoryNo = 0x00012345;
    c.SoftwareVersion = Version(1, 9, 4);
    c.AI = 8, c.DO = 6, c.CT = 2, c.AO = 4, c.TTL = 5, c.CTL = 3;
    struct Row {
        std::uint32_t firmware;
        std::uint16_t r60, r65, r70, r71, r73;
    };
    const Row rows[] = {
        {Version(1, 5, 3), 0, 0, 0, 0, 0},       // counts only in the records
        {Version(1, 9, 4), 0x2345, 8, 2, 0, 0},  // 60..70
        {Version(2, 1, 160), 0x2345, 8, 2, 4, 3} // 60..73
    };
    for (const Row& row : rows) {
        Device device;
        RecorderLive live(device, row.firmware);
        live.SetCounts(c);
        EXPECT_EQ(device.InputRegister(60), row.r60);
        EXPECT_EQ(device.InputRegister(61), row.r60 ? 1 : 0);
        EXPECT_EQ(device.InputRegister(65), row.r65);
        EXPECT_EQ(device.InputRegister(70), row.r70);
        EXPECT_EQ(device.InputRegister(71), row.r71);
        EXPECT_EQ(device.InputRegister(73), row.r73);
    }
}

TEST(RecorderLive, TotalisersStatusAndArchiveCounter)
{
    Device early;
    RecorderLive e(early, Version(1, 6, 2));
    e.SetTotaliser(1, 2.5);
    EXPECT_EQ(early.InputRegister(35), Bits(2.5f) >> 16);
    e.SetStatus(1, 2, 0x30004, 0x50006);
    const std::uint16_t earlyStatus[] = {1, 2, 4, 3, 6, 5};
    for (std::uint16_t i = 0; i < 6; ++i)
        EXPECT_EQ(early.InputRegister(static_cast<std::uint16_t>(48 + i)), earlyStatus[i]) << i;

    Device late;
    RecorderLive l(late, Version(2, 1, 160));
    const double v = -1.0 / 3.0;
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    l.SetTotaliser(2, v);
    for (std::uint16_t k = 0; k < 4; ++k)
        EXPECT_EQ(late.InputRegister(static_cast<std::uint16_t>(148 + k)), (bits >> (16 * k)) & 0xFFFF) << k;
    l.SetStatus(1, 2, 0x30004, 0x50006);
    l.SetArchiveChanges(0x70008);
    const std::uint16_t lateStatus[] = {1, 2, 6, 5, 8, 7};
    for (std::uint16_t i = 0; i < 6; ++i)
        EXPECT_EQ(late.InputRegister(static_cast<std::uint16_t>(54 + i)), lateStatus[i]) << i;
}

TEST(RecorderLive, AClockWriteIsKeptAndShownWithTheWholeYear)
{
    Device device(3);
    auto live = InstallRecorderLive(device, MakeRecorderProfile("2.1.160"));
    // Function 16 at 0x50, six registers, as a broadcast: carried out, not answered.
    const Bytes write{16, 0x00, 0x50, 0x00, 0x06, 12, 0, 14, 0, 7, 0, 9, 0, 5, 0, 3, 0, 24};
    const Reply r = device.Serve(LinkKind::Serial, 0, 0, 0, write);
    EXPECT_FALSE(r.Send);
    EXPECT_EQ(live->Clock(), (std::array<std::uint16_t, 6>{14, 7, 9, 5, 3, 24}));
    // Both banks show the whole year, as the register map gives it.
    const std::uint16_t shown[] = {14, 7, 9, 5, 3, 2024};
    for (std::uint16_t i = 0; i < 6; ++i) {
        EXPECT_EQ(device.InputRegister(static_cast<std::uint16_t>(80 + i)), shown[i]) << i;
        EXPECT_EQ(device.HoldingRegister(static_cast<std::uint16_t>(0x50 + i)), shown[i]) << i;
    }

    // Only writes that reach the clock refresh what it shows.
    device.SetHoldingRegister(0x55, 30);
    const Bytes other{16, 0x00, 0x4F, 0x00, 0x01, 2, 0x12, 0x34};
    EXPECT_TRUE(device.Serve(LinkKind::Serial, 0, 0, 3, other).Send);
    EXPECT_EQ(device.HoldingRegister(0x4F), 0x1234);
    EXPECT_EQ(device.InputRegister(85), 2024);
    const Bytes year{16, 0x00, 0x55, 0x00, 0x01, 2, 0x00, 25};
    EXPECT_TRUE(device.Serve(LinkKind::Serial, 0, 0, 3, year).Send);
    EXPECT_EQ(device.InputRegister(85), 2025);
    EXPECT_EQ(device.InputRegister(80), 14);
    // The whole year written is taken as it stands.
    const Bytes whole{16, 0x00, 0x55, 0x00, 0x01, 2, 0x07, 0xEB};
    EXPECT_TRUE(device.Serve(LinkKind::Serial, 0, 0, 3, whole).Send);
    EXPECT_EQ(live->Clock(), (std::array<std::uint16_t, 6>{14, 7, 9, 5, 3, 27}));
    EXPECT_EQ(device.InputRegister(85), 2027);
    EXPECT_EQ(device.HoldingRegister(0x55), 2027);
}

// A running clock reads as the computer's time from the start and keeps the
// offset a clock write sets; the registers are read as a client reads them.
TEST(RecorderLive, ARunningClockShowsTheComputersTimeAndKeepsWhatAWriteSet)
{
    Device device(3);
    auto live = InstallRecorderLive(device, MakeRecorderProfile("2.1.160"));
    // 2026-12-17 08:30:00 on the computer's wall clock, and on.
    std::int64_t now = 1797496200;
    RunRecorderClock(device, live, [&] { return now; });
    const auto shown = [&] {
        const Reply r = device.Serve(LinkKind::Serial, 0, 0, 3, Bytes{4, 0x00, 80, 0x00, 6});
        std::vector<std::uint16_t> words;
        for (std::size_t i = 0; r.Pdu.size() >= 2 && i + 1 < r.Pdu[1] && 3 + i < r.Pdu.size(); i += 2)
            words.push_back(static_cast<std::uint16_t>(r.Pdu[2 + i] << 8 | r.Pdu[3 + i]));
        return words;
    };
    struct Step {
        std::int64_t advance;
        Bytes write;  // a clock write before the read, or none
        std::vector<std::uint16_t> expected;  // registers 80..85: h, m, s, day, month, year
    };
    const Step steps[] = {
        {0, {}, {8, 30, 0, 17, 12, 2026}},
        {61, {}, {8, 31, 1, 17, 12, 2026}},
        {0, {16, 0x00, 0x50, 0x00, 0x06, 12, 0, 14, 0, 7, 0, 9, 0, 5, 0, 3, 0, 24}, {14, 7, 9, 5, 3, 2024}},
        {10, {}, {14, 7, 19, 5, 3, 2024}},
        {86400, {}, {14, 7, 19, 6, 3, 2024}},
    };
    for (const Step& s : steps) {
        now += s.advance;
        if (!s.write.empty()) {
            EXPECT_TRUE(device.Serve(LinkKind::Serial, 0, 0, 3, s.write).Send);
        }
        EXPECT_EQ(shown(), s.expected);
    }
}

// A clock record of function 102 (date word, then time word, low bytes
// first) sets the running clock when the log follows it; the record is
// logged either way, and a record of another length is refused.
TEST(RecorderLive, AClockRecordSetsTheRunningClock)
{
    Device device(3);
    auto live = InstallRecorderLive(device, MakeRecorderProfile("2.1.160"));
    std::int64_t now = 1797496200;  // 2026-12-17 08:30:00
    RunRecorderClock(device, live, [&] { return now; });
    auto log = InstallControlRecords(device, std::make_shared<RecorderStore>());
    // Weekday 3, 5 March 2024; hundredths 0, 9 s, 7 min, 14 h.
    const Bytes stamp{3, 5, 3, 24, 0, 9, 7, 14};
    Bytes request{102, 2, 8};
    request.insert(request.end(), stamp.begin(), stamp.end());

    EXPECT_TRUE(device.Serve(LinkKind::Serial, 0, 0, 3, request).Send);
    EXPECT_EQ(live->Clock(), (std::array<std::uint16_t, 6>{8, 30, 0, 17, 12, 26})) << "not followed yet";

    FollowClockRecords(*log, live);
    EXPECT_TRUE(device.Serve(LinkKind::Serial, 0, 0, 3, request).Send);
    EXPECT_EQ(live->Clock(), (std::array<std::uint16_t, 6>{14, 7, 9, 5, 3, 24}));
    now += 10;
    live->Tick();
    EXPECT_EQ(live->Clock(), (std::array<std::uint16_t, 6>{14, 7, 19, 5, 3, 24}));
    ASSERT_EQ(log->Records().size(), 2u);
    EXPECT_EQ(log->Records().back().Data, stamp);

    const Bytes shortRecord{102, 2, 7, 3, 5, 3, 24, 0, 9, 7};
    EXPECT_EQ(device.Serve(LinkKind::Serial, 0, 0, 3, shortRecord).Pdu, (Bytes{0xE6, 3}));
    EXPECT_EQ(live->Clock(), (std::array<std::uint16_t, 6>{14, 7, 19, 5, 3, 24}));
}

} // namespace
