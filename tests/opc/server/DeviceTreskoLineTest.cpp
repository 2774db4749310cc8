// A transmitter, two controllers and an input/output module on one serial
// line served by the emulator, and a controller on an Ethernet network,
// which cannot carry its frames.

#include <gtest/gtest.h>

#include "opc/server/DeviceLDN.h"
#include "opc/server/DeviceTresko.h"
#include "opc/server/DeviceWenx.h"
#include "opc/server/ModbusTransport.h"
#include "support/EmulatorSession.h"
#include "tools/recorder-emulator/Controller.h"
#include "tools/recorder-emulator/IoModule.h"
#include "tools/recorder-emulator/Transmitter.h"
#include "ServerPlant.h"

using namespace opcserver;
using namespace serverplant;

namespace {

// Takes a module's configuration and changes its type, which decides the device class the server
// creates: 2 gives the transmitter, 7 and 10 the two controllers.
std::unique_ptr<TOPCCfgDevice> Device(const std::string& name, int type, int address)
{
    auto d = Module(name, address, 80, 0);
    d->type = type;
    return d;
}

// Members are destroyed in reverse order, so the plant goes before the client and the emulator it
// uses. The emulator's main device is unit 2, the module; the others are added at 3, 4 and 5.
struct MixedLine : ::testing::Test {
    emulator::RecorderEmulator emu{testsupport::EmulatorOn({testsupport::Link::Pty}, 2, "mixedline")};
    std::shared_ptr<emulator::Transmitter> transmitter;
    std::shared_ptr<emulator::Controller> six, three;
    TestClient client;
    ServerPlant plant;

    // All units are installed before the emulator starts, so the line is complete when the first
    // frame arrives.
    void SetUp() override
    {
        emulator::InstallIoModule(emu.GetDevice(), {});
        transmitter = emulator::InstallTransmitter(emu.AddDevice(3), {});
        six = emulator::InstallController(emu.AddDevice(4), emulator::Controller5x2(), 6);
        three = emulator::InstallController(emu.AddDevice(5), emulator::Controller5x4(), 3);
        emu.Start();
    }
    // The plant holds on to the client while it is connected, so the two are separated before
    // either is destroyed.
    void TearDown() override { plant.space.Disconnect(&client); }

    // Tests change the emulated devices before calling this, as polling begins with Resume. The
    // configuration has to be complete before plant.Start, which builds the networks from it. Each
    // pair in more is a type and an address, and the device is named after its address, such as
    // more6.
    void Start(std::initializer_list<std::pair<int, int>> more = {})
    {
        TQuandrelo config;
        auto line = SerialNetwork("line", emu.PtyLink());
        line->AddDevice(Module("io", 2, 80, 0));
        line->AddDevice(Device("tt", 2, 3));
        line->AddDevice(Device("six", 7, 4));
        line->AddDevice(Device("three", 10, 5));
        for (auto [type, address] : more)
            line->AddDevice(Device("more" + std::to_string(address), type, address));
        config.AddNetwork(std::move(line));
        plant.Start(config);
        ASSERT_EQ(plant.nets.size(), 1u);
        ASSERT_EQ(plant.Net("line").devices.size(), 4 + more.size());
        plant.Resume();
        ASSERT_EQ(plant.space.Connect(&client), S_OK);
    }
    // An unknown or unreadable item gives a default state, so the caller's checks fail with a
    // message and nothing empty is dereferenced.
    ItemState Item(const std::string& id)
    {
        const ItemHandle h = plant.Handle("line." + id);
        EXPECT_NE(h, 0u) << id;
        auto state = plant.space.Read(h);
        return state ? *state : ItemState{};
    }
    void Activate(std::initializer_list<std::string> ids)
    {
        std::vector<ItemHandle> handles;
        for (const std::string& id : ids)
            handles.push_back(plant.Handle("line." + id));
        ASSERT_EQ(plant.space.Activate(handles), S_OK);
    }
    // Looks at the items once, without waiting, so tests wrap it in Eventually to let polling
    // catch up.
    bool Good(std::initializer_list<std::string> ids)
    {
        for (const std::string& id : ids)
            if (Item(id).quality != QualityGoodValue)
                return false;
        return true;
    }
    // Reads straight from the device and returns when that is done, so the item can be checked at
    // once without waiting for a poll.
    void DeviceRead(const std::string& id)
    {
        const ItemHandle h = plant.Handle("line." + id);
        ASSERT_EQ(plant.space.DeviceRead(std::span(&h, 1)), DA_READ_DONE);
    }
    // Counts the frames the units threw away. Zero shows that devices with different protocols did
    // not spoil each other's traffic on the shared line.
    std::uint64_t Discarded()
    {
        std::uint64_t n = 0;
        for (std::uint8_t unit : {2, 3, 4, 5})
            n += emu.DeviceAt(unit).DiscardedFrames();
        return n;
    }
    // The frames a unit logged: the bytes between its address and its check byte.
    std::vector<emulator::Bytes> Frames(std::uint8_t unit)
    {
        std::vector<emulator::Bytes> out;
        for (const auto& r : emu.DeviceAt(unit).Requests())
            out.push_back(r.Pdu);
        return out;
    }
};

// The devices speak different protocols on one line, so the test checks both the values that
// arrive and the shape of the frames each unit saw.
TEST_F(MixedLine, FourKindsOfDevicePolledTogether)
{
    Start();
    // The controllers account for the last two numbers: six channels with five items each make 30,
    // three channels with four items each make 12.
    EXPECT_EQ(plant.space.Handles().size(), LdnItemCount + WenxItemCount + 30 + 12);
    auto& ctl = plant.Device<CDeviceTresko5x2>("line", "six");
    for (std::size_t e = 0; e < 30; ++e)
        EXPECT_NE(ctl.items[e].handle, 0u) << e;
    // The last item of the last channel sits at index 6 * 5 - 1 = 29.
    EXPECT_EQ(plant.Handle("line.six.CH06.SP_L"), ctl.items[29].handle);

    Activate({"tt.PV", "tt.AoPC", "tt.Out1", "six.CH01.MV", "six.CH06.MV", "six.CH06.SP_L", "three.CH03.SP_PID",
              "three.CH02.MV", "io.AI01Value"});
    ASSERT_TRUE(Eventually([&] {
        return Good({"tt.PV", "tt.AoPC", "tt.Out1", "six.CH01.MV", "six.CH06.MV", "six.CH06.SP_L",
                     "three.CH03.SP_PID", "three.CH02.MV", "io.AI01Value"});
    }));
    EXPECT_EQ(Item("tt.PV").value, Value::FromR4(21.5f));
    EXPECT_EQ(Item("tt.Out1").value, Value::FromBool(true));
    EXPECT_EQ(Item("six.CH01.MV").value, Value::FromI2(200));
    EXPECT_EQ(Item("six.CH06.MV").value, Value::FromI2(250));
    EXPECT_EQ(Item("six.CH06.SP_L").value, Value::FromI2(6006));
    EXPECT_EQ(Item("three.CH03.SP_PID").value, Value::FromI2(3002));
    // The transmitter was identified unwatched.
    auto& tt = plant.Device<CDeviceWenx>("line", "tt");
    {
        // Polling is still running, so the device's lock is held while its fields are read.
        syncobj::SingleLock hold(&tt.lock);
        EXPECT_TRUE(tt.identified);
        EXPECT_EQ(tt.serialNo, 240117u);
    }
    // Several passes more, every frame still whole on the line.
    const std::size_t seen = emu.DeviceAt(4).RequestCount();
    // Counts on from the present number, so these are twelve new requests and not ones already
    // logged.
    ASSERT_TRUE(emu.DeviceAt(4).WaitForRequests(seen + 12, std::chrono::milliseconds(5000)));
    // Stopping first keeps the logs from growing while they are checked.
    plant.Net("line").Stop();
    EXPECT_EQ(Discarded(), 0u);
    // No set point is written in this test, so unit 4 sees read frames alone, three bytes each. A
    // write frame has six.
    for (const auto& frame : Frames(4))
        ASSERT_EQ(frame.size(), 3u);
    for (const auto& r : emu.DeviceAt(3).Requests())
        EXPECT_EQ(r.Pdu.at(0), 3) << "a transmitter is read with function 3 only";
}

TEST_F(MixedLine, SetPointWritesReachTheControllers)
{
    Start();
    // CH02 is channel 1 on the wire, which counts from zero. SP_H is parameter 3 on one controller
    // and 9 on the other, as the frames below show.
    const std::vector<ItemHandle> handles{plant.Handle("line.six.CH02.SP_H"), plant.Handle("line.three.CH02.SP_H")};
    const std::vector<Value> values{Value::FromString("1234"), Value::FromString("-17")};
    EXPECT_EQ(plant.space.Write(handles, values, 0x0419), (std::vector<HRESULT>{S_OK, S_OK}));
    // The last three bytes are the data type, 4, and the value with its low byte first: 1234 is
    // 0x04D2 and goes out as D2 04. In the same way -17 is 0xFFEF and goes out as EF FF.
    EXPECT_EQ(Frames(4).back(), (emulator::Bytes{1, 3, 1, 4, 0xD2, 0x04}));
    EXPECT_EQ(six->Get(1, 3).Type, 4);
    EXPECT_EQ(six->Get(1, 3).Data, 1234u);
    EXPECT_EQ(Frames(5).back(), (emulator::Bytes{1, 9, 1, 4, 0xEF, 0xFF}));
    EXPECT_EQ(three->Get(1, 9).Data, 0xFFEFu);

    // The controller keeps the bare 16 bits, so reading back shows that the sign survives both
    // directions.
    DeviceRead("three.CH02.SP_H");
    EXPECT_EQ(Item("three.CH02.SP_H").value, Value::FromI2(-17));
    EXPECT_EQ(Item("three.CH02.SP_H").quality, QualityGoodValue);

    // Neither a measured value nor a text that is no 16-bit number gets onto the line.
    const std::size_t before = emu.DeviceAt(4).RequestCount();
    const std::vector<ItemHandle> refused{plant.Handle("line.six.CH01.MV"), plant.Handle("line.six.CH01.SP_HH"),
                                          plant.Handle("line.six.CH01.SP_L")};
    // One value for each reason to refuse: a read-only item, a text that is no number, and 32768,
    // one more than a signed 16-bit value can hold.
    const std::vector<Value> texts{Value::FromI2(1), Value::FromString("12a"), Value::FromString("32768")};
    EXPECT_EQ(plant.space.Write(refused, texts, 0x0409),
              (std::vector<HRESULT>{OPC_E_BADRIGHTS, DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW}));
    EXPECT_EQ(emu.DeviceAt(4).RequestCount(), before);
}

TEST_F(MixedLine, AnswerFaultsAndASilentChannel)
{
    // The item takes the low 16 bits of the answer, so 0x00012345 shows as 0x2345. For the other
    // type 0xF0 stays 240 and is not read as a negative byte.
    six->Set(0, emulator::Controller::MeasuredParameter, {6, 0x00012345});
    six->Set(1, emulator::Controller::MeasuredParameter, {0, 0xF0});
    six->SetSilent(2, true);
    Start();
    // One item is asked for, but the whole group of measured values is refreshed. The silent
    // channel, CH03, gets a receive error of its own and the other channels stay good.
    DeviceRead("six.CH01.MV");
    EXPECT_EQ(Item("six.CH01.MV").value, Value::FromI2(0x2345));
    EXPECT_EQ(Item("six.CH02.MV").value, Value::FromI2(0x00F0));
    EXPECT_EQ(Item("six.CH03.MV").quality, 0x18);
    EXPECT_EQ(Item("six.CH03.MV").result, MB_E_RECEIVE);
    EXPECT_TRUE(Item("six.CH03.MV").value.Empty());
    for (const char* id : {"six.CH01.MV", "six.CH02.MV", "six.CH04.MV", "six.CH06.MV"}) {
        EXPECT_EQ(Item(id).quality, QualityGoodValue) << id;
        EXPECT_EQ(Item(id).result, S_OK) << id;
    }

    struct Case {
        emulator::AnswerFault fault;
        HRESULT result;
        std::uint16_t quality;
    };
    // The two faults differ in quality as well as result: a bad check sum counts as a
    // communication failure, 0x18, while a foreign header gives plain bad, 0x00.
    const Case cases[] = {{emulator::AnswerFault::BadCrc, MB_E_CRC, 0x18},
                          {emulator::AnswerFault::ForeignHeader, MB_E_REPLY, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        six->SetAnswerFault(c.fault);
        DeviceRead("six.CH01.MV");
        // No frame of the group got through: every item, the silent channel's too, takes the first one's.
        for (const char* id : {"six.CH01.MV", "six.CH03.MV", "six.CH06.MV"}) {
            EXPECT_EQ(Item(id).result, c.result) << id;
            EXPECT_EQ(Item(id).quality, c.quality) << id;
        }
        // Calls the device directly to see the result of a write under the same fault. The result
        // starts as S_OK, so the check proves that the call replaced it. The lock is held for the
        // call and released when the iteration ends.
        Value v = Value::FromI2(5);
        HRESULT result = S_OK;
        auto& ctl = plant.Device<CDeviceTresko5x2>("line", "six");
        syncobj::SingleLock hold(&ctl.lock);
        EXPECT_FALSE(ctl.WriteItem(TreskoSetPointGroup, 0, v, 0x0409, result));
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(MixedLine, TransmitterIdentityAndOutputsOnTheLine)
{
    // Set before the start, so the first configuration the server reads is already this one. With
    // it Out1 is not polled, while the analog output still is.
    transmitter->SetConfig(0x0008);
    // No device answers at unit 6.
    Start({{2, 6}});
    Activate({"tt.Out1", "tt.AoPC", "tt.DeviceCFG", "more6.SerialN"});
    ASSERT_TRUE(Eventually([&] { return Good({"tt.AoPC", "tt.DeviceCFG"}); }));
    EXPECT_EQ(Item("tt.DeviceCFG").value, Value::FromUI2(8));
    EXPECT_EQ(Item("tt.SerialN").value, Value::FromUInt(240117));
    EXPECT_EQ(Item("tt.AoPC").value, Value::FromR4(12.0f));
    // The unit that does not answer must end up with a communication error without holding up the
    // transmitter on the same line.
    ASSERT_TRUE(Eventually([&] { return Item("more6.SerialN").quality == 0x18; }));
    EXPECT_EQ(Item("more6.SerialN").result, MB_E_RECEIVE);
    plant.Net("line").Stop();
    std::size_t outputs = 0, analog = 0;
    for (const auto& r : emu.DeviceAt(3).Requests()) {
        // A frame here is function 3, start register and register count: one register at 98 for
        // the outputs, two at 101 for the analog value.
        outputs += r.Pdu == emulator::Bytes{3, 0, 98, 0, 1};
        analog += r.Pdu == emulator::Bytes{3, 0, 101, 0, 2};
    }
    EXPECT_EQ(outputs, 0u);
    EXPECT_GT(analog, 0u);
    // Out1 was active but no request was made for it, so it keeps its initial bad quality and a
    // zero stamp.
    EXPECT_EQ(Item("tt.Out1").quality, QualityBad);
    EXPECT_EQ(Item("tt.Out1").stamp, 0u);
    // Nothing but identification went to the silent unit.
    for (const auto& r : emu.GetDevice().Requests()) {
        if (r.Unit == 6) {
            EXPECT_EQ(r.Pdu, (emulator::Bytes{3, 0, 0, 0, 4}));
        }
    }
    EXPECT_EQ(Discarded(), 0u);
}

TEST_F(MixedLine, TransmitterWithoutSerialIsAskedNothingElse)
{
    // The device still answers, but with a serial number of zero. That is no transport error, so
    // the result is S_OK with quality 0x04, and the device ID is published all the same.
    transmitter->SetIdentity(0x0302, 0);
    Start();
    Activate({"tt.PV", "tt.SerialN"});
    ASSERT_TRUE(Eventually([&] { return Item("tt.SerialN").quality == 0x04; }));
    EXPECT_EQ(Item("tt.SerialN").result, S_OK);
    EXPECT_EQ(Item("tt.DeviceID").value, Value::FromUI2(0x0302));
    const std::size_t before = emu.DeviceAt(3).RequestCount();
    const ItemHandle pv = plant.Handle("line.tt.PV");
    const std::vector<Value> one{Value::FromR4(1)};
    // PV is read-only, so the write is refused by its rights, and the frame check below shows that
    // nothing of it reached the line.
    EXPECT_EQ(plant.space.Write(std::span(&pv, 1), one, 0x0409), std::vector<HRESULT>{OPC_E_BADRIGHTS});
    plant.Net("line").Stop();
    for (const auto& r : emu.DeviceAt(3).Requests())
        EXPECT_EQ(r.Pdu, (emulator::Bytes{3, 0, 0, 0, 4}));
    EXPECT_GE(emu.DeviceAt(3).RequestCount(), before);
    // PV was active all along, yet without a serial number it is not polled, which leaves its
    // stamp at zero.
    EXPECT_EQ(Item("tt.PV").stamp, 0u);
}

// The items must still report a definite bad state and writes must fail at once, without so much
// as a connection being opened.
TEST(ControllerOnEthernet, ReadsBadWritesFailNothingSent)
{
    emulator::RecorderEmulator emu(testsupport::EmulatorOn({testsupport::Link::Tcp}, 4, "ctleth"));
    emulator::InstallController(emu.GetDevice(), emulator::Controller5x2(), 6);
    emu.Start();
    TestClient client;
    ServerPlant plant;
    TQuandrelo config;
    auto net = TcpNetwork("eth", emu.TcpPort());
    net->AddDevice(Device("six", 7, 4));
    config.AddNetwork(std::move(net));
    plant.Start(config);
    ASSERT_EQ(plant.nets.size(), 1u);
    plant.Resume();
    ASSERT_EQ(plant.space.Connect(&client), S_OK);
    const std::vector<ItemHandle> handles{plant.Handle("eth.six.CH01.MV"), plant.Handle("eth.six.CH06.SP_L")};
    ASSERT_EQ(plant.space.Activate(handles), S_OK);
    // An update has to reach the client even though no value can be read. Waiting for the second
    // item lets the first pass finish before the states are checked.
    ASSERT_TRUE(Eventually([&] { return !client.Updates(handles[1]).empty(); }));
    for (ItemHandle h : handles) {
        const auto state = plant.space.Read(h);
        EXPECT_EQ(state->quality, QualityBad);
        EXPECT_EQ(state->result, E_FAIL);
    }
    const std::vector<Value> value{Value::FromI2(5)};
    EXPECT_EQ(plant.space.Write(std::span(&handles[1], 1), value, 0x0409), std::vector<HRESULT>{E_FAIL});
    plant.Net("eth").Stop();
    EXPECT_EQ(emu.GetDevice().RequestCount(), 0u);
    // Stronger than the request count: the server did not connect to the port at all.
    EXPECT_EQ(emu.TcpConnections(), 0u);
    // There is no fixture here to do this on teardown, so the client is disconnected by hand while
    // both objects still exist.
    plant.space.Disconnect(&client);
}

} // namespace
