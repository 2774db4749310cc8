// The recorder's data groups per firmware and the writes of its clients.

#include <gtest/gtest.h>

#include <bit>

#include "RecorderBench.h"

using namespace recorderbench;
using testsupport::Link;

namespace {

using Requests = std::vector<std::pair<unsigned, unsigned>>;

std::string AI(int n)
{
    return rtl::Format("AI%.2dValue", n);
}

// A recorder of a profile whose counts a test sets, identified and counted.
struct OneRecorder {
    explicit OneRecorder(const std::string& profile, Link link = Link::Tcp)
        : bench(link), p(emulator::MakeRecorderProfile(profile)), live(bench.Add(1, p)), counts(emulator::ProfileCounts(p))
    {
    }
    void Start()
    {
        live.SetCounts(counts);
        bench.Start();
        bench.Prepare();
        bench.emu.GetDevice().ClearLog();
    }
    RecorderBench bench;
    emulator::RecorderProfile p;
    emulator::RecorderLive& live;
    emulator::LiveCounts counts;
};

TEST(RecorderAnalogInputs, ChunksPerFirmware)
{
    struct Row {
        const char* profile;
        std::uint16_t count;
        Requests requests;
        int published; // channels with a value
        int absent;    // channels beyond the firmware's registers
    };
    const Row rows[] = {
        {"1.9", 8, {{0, 16}}, 8, 0},
        {"2.0", 30, {{0, 44}, {120, 16}}, 30, 0},
        {"2.0", 40, {{0, 44}, {120, 20}}, 32, 8},
        {"2.1.160", 70, {{318, 122}, {440, 6}}, 64, 0},
        {"2.1.160", 61, {{318, 122}}, 61, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.profile) + " AICount " + std::to_string(row.count));
        OneRecorder r(row.profile, Link::Pty);
        r.counts.AI = row.count;
        for (unsigned i = 0; i < 64; ++i)
            r.live.SetAnalogInput(i, 100.5f + float(i));
        r.Start();
        r.bench.DeviceRead({AI(1)});
        EXPECT_EQ(r.bench.Requests(1, 4), row.requests);
        for (int n = 1; n <= 64; ++n) {
            const auto s = r.bench.Item(AI(n));
            if (n <= row.published) {
                EXPECT_EQ(s->value, Value::FromR4(100.5f + float(n - 1))) << n;
                EXPECT_EQ(s->quality, QualityGoodValue) << n;
            } else if (n <= row.published + row.absent) {
                EXPECT_EQ(s->quality, 0x04) << n;
                EXPECT_EQ(s->result, MB_E_CHANNEL) << n;
                EXPECT_TRUE(s->value.Empty()) << n;
            } else {
                EXPECT_EQ(s->stamp, 0u) << n; // never published
            }
        }
    }
}

TEST(RecorderAnalogInputs, NoneCountedSendsNothing)
{
    OneRecorder r("2.1.160");
    r.counts.AI = 0;
    r.Start();
    const ItemHandle ai = r.bench.Handle(AI(1));
    ASSERT_EQ(r.bench.plant.space.Activate(std::span(&ai, 1)), S_OK);
    r.bench.DeviceRead({AI(1), AI(2)});
    EXPECT_EQ(r.bench.RequestCount(1), 0u);
    EXPECT_EQ(r.bench.Item(AI(1))->stamp, 0u);
}

TEST(RecorderAnalogInputs, AFailedChunkMarksItsOwnItems)
{
    struct Row {
        unsigned failing; // which function-4 request fails
        int good;         // channels still read
        std::size_t requests;
    };
    // The second chunk fails alone; a failed first one fails the group.
    for (const Row row : {Row{2, 61, 2}, Row{1, 0, 1}}) {
        SCOPED_TRACE(row.failing);
        OneRecorder r("2.1.160");
        r.counts.AI = 64;
        r.Start();
        r.bench.emu.GetDevice().AddFault({emulator::FaultKind::Exception, 4, row.failing, 1, 4});
        r.bench.DeviceRead({AI(1)});
        EXPECT_EQ(r.bench.Requests(1, 4).size(), row.requests);
        for (int n = 1; n <= 64; ++n) {
            const auto s = r.bench.Item(AI(n));
            if (n <= row.good) {
                EXPECT_EQ(s->quality, QualityGoodValue) << n;
            } else {
                EXPECT_EQ(s->quality, 0x0C) << n;
                EXPECT_EQ(s->result, MB_E_EXCEPTION) << n;
                EXPECT_TRUE(s->value.Empty()) << n;
            }
        }
    }
    // On the 2.0 line each chunk stands alone.
    OneRecorder r("2.0");
    r.counts.AI = 30;
    r.Start();
    r.bench.emu.GetDevice().AddFault({emulator::FaultKind::Exception, 4, 1, 1, 2});
    r.bench.DeviceRead({AI(1)});
    EXPECT_EQ(r.bench.Item(AI(22))->result, MB_E_EXCEPTION);
    EXPECT_EQ(r.bench.Item(AI(23))->result, S_OK);
    EXPECT_EQ(r.bench.Item(AI(30))->quality, QualityGoodValue);
}

TEST(RecorderBits, CoilsAndInputsLeastSignificantBitFirst)
{
    OneRecorder r("2.1.160");
    r.counts.DO = 10;
    r.counts.DI = 40; // only 32 are tags
    for (unsigned coil : {0, 2, 9})
        r.live.Bits().SetCoil(static_cast<std::uint16_t>(coil), true);
    for (unsigned input : {1, 31})
        r.live.Bits().SetInput(static_cast<std::uint16_t>(input), true);
    r.Start();
    r.bench.DeviceRead({"DO01Value", "DI01Value"});
    EXPECT_EQ(r.bench.Requests(1, 1), (Requests{{0, 10}}));
    EXPECT_EQ(r.bench.Requests(1, 2), (Requests{{0, 32}}));
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(r.bench.Item(rtl::Format("DO%.2dValue", n))->value, Value::FromBool(n == 1 || n == 3 || n == 10))
            << n;
    EXPECT_EQ(r.bench.Item("DO11Value")->stamp, 0u);
    for (int n = 1; n <= 32; ++n)
        EXPECT_EQ(r.bench.Item(rtl::Format("DI%.2dValue", n))->value, Value::FromBool(n == 2 || n == 32)) << n;
}

TEST(RecorderOutputs, AnalogOutputsAndControllers)
{
    OneRecorder r("2.1.160");
    r.counts.AO = 3;
    r.counts.CTL = 2;
    r.live.SetAnalogOutput(2, -7.25f);
    r.live.SetController(1, 12.5f, 0x0103, 40.0f);
    r.Start();
    r.bench.DeviceRead({"AO01Value", "CTL01.RemoteSP"});
    EXPECT_EQ(r.bench.Requests(1, 3), (Requests{{0, 6}, {600, 10}}));
    EXPECT_EQ(r.bench.Item("AO03Value")->value, Value::FromR4(-7.25f));
    EXPECT_EQ(r.bench.Item("CTL02.RemoteSP")->value, Value::FromR4(12.5f));
    EXPECT_EQ(r.bench.Item("CTL02.RemoteMode")->value, Value::FromUI1(3)); // the low byte
    EXPECT_EQ(r.bench.Item("CTL02.RemoteOutput")->value, Value::FromR4(40.0f));
    EXPECT_EQ(r.bench.Item("CTL03.RemoteSP")->stamp, 0u);
}

TEST(RecorderTotalisers, FloatsWidenedOrDoublesBySoftwareVersion)
{
    struct Row {
        const char* profile;
        Requests requests;
    };
    const double value = 123456.125;
    for (const Row& row : {Row{"1.6", {{32, 8}}}, Row{"2.1.160", {{140, 64}}}, Row{"1.9", {}}, Row{"2.0", {}}}) {
        SCOPED_TRACE(row.profile);
        OneRecorder r(row.profile);
        r.counts.SM = 4;
        r.counts.TTL = 16;
        r.live.SetTotaliser(2, value);
        r.Start();
        r.bench.DeviceRead({"TTL01Value"});
        EXPECT_EQ(r.bench.Requests(1, 4), row.requests);
        if (row.requests.empty()) {
            EXPECT_EQ(r.bench.Item("TTL03Value")->stamp, 0u);
            continue;
        }
        const auto s = r.bench.Item("TTL03Value");
        EXPECT_EQ(s->value, Value::FromR8(value));
        EXPECT_EQ(s->quality, QualityGoodValue);
    }
    // All four registers count: a double that no float holds.
    OneRecorder r("2.1.160");
    r.live.SetTotaliser(0, 1.0 / 3.0);
    r.Start();
    r.bench.DeviceRead({"TTL01Value"});
    EXPECT_EQ(r.bench.Item("TTL01Value")->value, Value::FromR8(1.0 / 3.0));
}

TEST(RecorderStatus, BeforeAndFromTwoZero)
{
    OneRecorder early("1.6");
    early.live.SetStatus(3, 5, 70000, 80000);
    early.Start();
    early.bench.DeviceRead({"ExceptionStatus"});
    EXPECT_EQ(early.bench.Requests(1, 4), (Requests{{48, 6}}));
    const std::uint32_t earlyValues[] = {3, 5, 70000, 80000};
    const char* names[] = {"ExceptionStatus", "AlarmStatus", "MeasureCounter", "EventCounter"};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(early.bench.Item(names[i])->value, Value::FromUI4(earlyValues[i])) << names[i];
    EXPECT_EQ(early.bench.Item("RegTime")->stamp, 0u);

    OneRecorder late("2.1.160");
    late.live.SetStatus(3, 5, 70000, 80000);
    late.live.SetClock({10, 20, 30, 15, 6, 24});
    late.Start();
    late.bench.DeviceRead({"RegTime"});
    EXPECT_EQ(late.bench.Requests(1, 4), (Requests{{54, 32}}));
    const std::uint32_t lateValues[] = {3, 5, 0, 80000};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(late.bench.Item(names[i])->value, Value::FromUI4(lateValues[i])) << names[i];
        EXPECT_EQ(late.bench.Item(names[i])->quality, QualityGoodValue) << names[i];
    }
    EXPECT_EQ(late.bench.Item("RegTime")->value, Value::FromDate(rtl::EncodeDateTime(2024, 6, 15, 10, 20, 30, 0)));
    EXPECT_EQ(late.bench.Item("RegTime")->quality, QualityGoodValue);

    // Hour 25 is no time: the zero date with bad quality, the rest still good.
    late.live.SetClock({25, 0, 0, 1, 1, 24});
    late.bench.DeviceRead({"RegTime"});
    const auto bad = late.bench.Item("RegTime");
    EXPECT_EQ(bad->value, Value::FromDate(0));
    EXPECT_EQ(bad->quality, 0);
    EXPECT_EQ(bad->result, S_OK);
    EXPECT_EQ(late.bench.Item("AlarmStatus")->quality, QualityGoodValue);

    late.bench.emu.GetDevice().AddFault({emulator::FaultKind::NoReply, 4, 1, 1, 0});
    late.bench.DeviceRead({"RegTime"});
    for (const char* name : {"ExceptionStatus", "RegTime"})
        EXPECT_EQ(late.bench.Item(name)->result, MB_E_RECEIVE) << name;
}

TEST(RecorderWrites, RegisterMapAndRefusals)
{
    OneRecorder r("2.1.160");
    r.counts.CTL = 2;
    r.Start();
    auto holding = [&](std::uint16_t at) { return r.bench.emu.GetDevice().HoldingRegister(at); };
    struct FloatRow {
        const char* item;
        const char* text;
        float value;
        std::uint16_t start;
    };
    const FloatRow floats[] = {{"AO01Value", "1,5", 1.5f, 0},
                               {"AO03Value", "-2,7", -2.7f, 4},
                               {"AI02Value", "3,25", 3.25f, 1002},
                               {"CTL02.RemoteSP", "12,125", 12.125f, 605},
                               {"CTL01.RemoteOutput", "-99,5", -99.5f, 603}};
    for (const FloatRow& row : floats) {
        EXPECT_EQ(r.bench.Write(row.item, Value::FromString(row.text), 0x419), S_OK) << row.item;
        const auto bits = std::bit_cast<std::uint32_t>(row.value);
        EXPECT_EQ(holding(row.start), bits & 0xFFFF) << row.item;
        EXPECT_EQ(holding(static_cast<std::uint16_t>(row.start + 1)), bits >> 16) << row.item;
    }
    EXPECT_EQ(r.bench.Write("CTL02.RemoteMode", Value::FromUI4(5)), S_OK);
    EXPECT_EQ(holding(607), 5);
    EXPECT_EQ(r.bench.Write("DO02Value", Value::FromBool(true)), S_OK);
    EXPECT_TRUE(r.live.Bits().Coil(1));
    EXPECT_EQ(r.bench.Write("DI03Value", Value::FromBool(true)), S_OK);
    EXPECT_TRUE(r.live.Bits().Coil(1002));

    r.bench.emu.GetDevice().ClearLog();
    EXPECT_EQ(r.bench.Write("CTL03.RemoteMode", Value::FromUI4(1)), OPC_E_BADRIGHTS);
    EXPECT_EQ(r.bench.Write("ExceptionStatus", Value::FromUI4(1)), OPC_E_BADRIGHTS);
    EXPECT_TRUE(Failed(r.bench.Write("AO01Value", Value::FromString("abc"), 0x419)));
    EXPECT_EQ(r.bench.RequestCount(1), 0u);

    r.bench.emu.GetDevice().AddFault({emulator::FaultKind::Exception, 16, 1, 1, 2});
    EXPECT_EQ(r.bench.Write("AO01Value", Value::FromR4(2)), MB_E_EXCEPTION);
}

TEST(RecorderWrites, ControllersWaitForIdentification)
{
    RecorderBench bench(Link::Tcp);
    bench.Add(1, emulator::MakeRecorderProfile("2.1.160"));
    bench.Start();
    CDeviceRegistrator& r1 = bench.Device();
    Value v = Value::FromR4(1);
    HRESULT result = E_FAIL;
    EXPECT_FALSE(r1.WriteItem(RegCTLGroup, 0, v, 0x409, result));
    EXPECT_EQ(result, S_FALSE);
    // The item space turns a refusal without a failure code into one.
    EXPECT_EQ(bench.Write("CTL01.RemoteSP", Value::FromR4(1)), E_FAIL);
    EXPECT_EQ(bench.RequestCount(1), 0u);
}

} // namespace

namespace {

// With a client connected and nothing watched, the passes identify a
// recorder every fourth pass and read its counts every eighth until each
// succeeds; then only what is watched is read.
TEST(RecorderPoll, ForcedReadsUntilTheyHoldThenOnlyWatchedGroups)
{
    TestClient client;
    RecorderBench bench(Link::Tcp);
    bench.Add(1, emulator::MakeRecorderProfile("2.1.160"));
    bench.Add(2, emulator::MakeRecorderProfile("2.1.160"));
    // Unit 2 never answers its count registers.
    bench.emu.DeviceAt(2).AddFault({emulator::FaultKind::Exception, 4, 1, 0, 2});
    std::vector<std::unique_ptr<TOPCCfgDevice>> devices;
    devices.push_back(Recorder("R1", 1));
    devices.push_back(Recorder("R2", 2));
    bench.Start(std::move(devices));
    ASSERT_EQ(bench.plant.space.Connect(&client), S_OK);
    CDeviceRegistrator& r2 = bench.Device("R2");
    ASSERT_TRUE(Eventually([&] { return r2.pollCount >= 17; }, std::chrono::milliseconds(10000)));
    bench.plant.Net("Line").Stop();
    bench.plant.space.Disconnect(&client);

    const std::uint32_t passes = r2.pollCount;
    EXPECT_TRUE(bench.Device("R1").countsRead);
    EXPECT_EQ(bench.Requests(1, 4), (Requests{{60, 14}}));
    EXPECT_EQ(bench.Requests(2, 4).size(), (passes + 7) / 8);
    std::size_t idents = 0;
    for (const auto& r : bench.emu.DeviceAt(2).Requests())
        idents += r.Pdu[0] == 43;
    EXPECT_EQ(idents, 1u);
    // Nothing watched: no data group was read.
    for (std::uint8_t function : {1, 2, 3})
        EXPECT_TRUE(bench.Requests(1, function).empty()) << int(function);
}

} // namespace

namespace {

// A data read takes the counts under the device lock: while a client's
// read holds the lock to rewrite them, the poll's read waits and then uses
// the counts as they were left.
TEST(RecorderPoll, DataReadsTakeTheCountsUnderTheLock)
{
    OneRecorder r("2.1.160");
    r.Start();
    CDeviceRegistrator& r1 = r.bench.Device();
    std::thread poll;
    {
        syncobj::SingleLock hold(&r1.lock);
        r1.counts.AICount = 5;
        poll = std::thread([&] { r1.ReadGroup(RegAIGroup, NoParameter, false); });
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(r.bench.RequestCount(1), 0u);
        r1.counts.AICount = 3;
    }
    poll.join();
    EXPECT_EQ(r.bench.Requests(1, 4), (Requests{{318, 6}}));
}

} // namespace
