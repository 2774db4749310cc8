// Input/output modules behind one loopback TCP endpoint: channel counts,
// float qualities and client writes.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "opc/server/DeviceLDN.h"
#include "support/EmulatorSession.h"
#include "tools/recorder-emulator/IoModule.h"
#include "ServerPlant.h"

using namespace opcserver;
using namespace serverplant;

namespace {

// An analog input with these bits has no measurement yet and must read as waiting, with no value.
// Taken as a float the pattern is a NaN too, so it has to be told apart by its bits before the
// test for NaN.
constexpr std::uint32_t WaitingBits = 0xFFFFFFFF;
constexpr std::uint32_t QuietNanBits = 0x7FC00000;
// A second NaN with other bits shows that a failed sensor is known by the value being a NaN, not
// by one fixed pattern.
constexpr std::uint32_t PayloadNanBits = 0x7FC00001;

// Two modules share one TCP endpoint and differ in unit. The plant is held by pointer so that a
// test can replace it with one that reads other settings, while the emulator keeps running;
// TearDown uses the plant, so a test must leave one in place.
struct IoTcpFixture : ::testing::Test {
    emulator::RecorderEmulator emu{testsupport::EmulatorOn({testsupport::Link::Tcp}, 1)};
    std::shared_ptr<emulator::IoModule> wide, analog;
    TestClient client;
    std::unique_ptr<ServerPlant> plant = std::make_unique<ServerPlant>();

    void SetUp() override
    {
        // Claims more discrete channels than the module's items, and no analog input.
        emulator::IoModuleProfile p;
        // The items end at DO17 and DI24, so claiming 20 and 30 makes the server cut both counts.
        p.DiscreteOutputs = 20;
        p.DiscreteInputs = 30;
        p.AnalogInputs = 0;
        // Below 1.0.0: the status registers are not read.
        p.SoftwareVersion = 0x00FF0000;
        wide = emulator::InstallIoModule(emu.GetDevice(), p);
        emulator::IoModuleProfile q;
        q.AnalogInputs = 4;
        q.AnalogOutputs = 2;
        analog = emulator::InstallIoModule(emu.AddDevice(2), q);
        // The four inputs cover the cases of a float: waiting, two kinds of NaN and a plain
        // number.
        analog->SetAnalogInputBits(1, WaitingBits);
        analog->SetAnalogInputBits(2, QuietNanBits);
        analog->SetAnalogInputBits(3, PayloadNanBits);
        analog->SetAnalogInput(4, -3.25f);
        // 70000 does not fit in 16 bits and the halves of 0x12345678 differ, so a lost or swapped
        // register would show in the counters.
        analog->SetStatus(5, 6, 70000, 0x12345678);
        emu.Start();
    }
    void TearDown() override { plant->space.Disconnect(&client); }

    // replacement: REPLACENANFWITH's bits, set by hand in the server's key.
    void StartPlant(std::optional<std::uint32_t> replacement = std::nullopt)
    {
        TQuandrelo config;
        auto net = TcpNetwork("eth", emu.TcpPort());
        net->AddDevice(Module("wide", 1, 500));
        net->AddDevice(Module("analog", 2, 500));
        config.AddNetwork(std::move(net));
        // The settings are saved first because the server's key must exist before a value can be
        // added to it, and the plant starts last because it reads them as it starts.
        plant->Save(config);
        if (replacement) {
            rtl::TRegistry key;
            key.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
            ASSERT_TRUE(key.OpenKey("\\SOFTWARE\\Kelvarin\\Varnoko-TL\\OPC", false));
            // The value is the bit pattern of a float kept as an integer: 0x40200000 is 2.5.
            key.WriteInteger("REPLACENANFWITH", static_cast<std::int32_t>(*replacement));
        }
        plant->Start();
        ASSERT_EQ(plant->nets.size(), 1u);
        plant->Resume();
        ASSERT_EQ(plant->space.Connect(&client), S_OK);
        // Returns only when both modules have read their configuration, since the channel counts
        // that bound the later reads come from it.
        for (const char* name : {"wide", "analog"}) {
            auto& d = plant->Device<CDeviceLDN>("eth", name);
            ASSERT_TRUE(Eventually([&] {
                syncobj::SingleLock hold(&d.lock);
                return d.configRead;
            })) << name;
        }
    }
    // Picks the requests with one function code out of a device's log, in the order of arrival, so
    // a test can compare the very bytes and their sequence.
    std::vector<emulator::Bytes> Pdus(emulator::Device& device, std::uint8_t function)
    {
        std::vector<emulator::Bytes> out;
        for (const auto& r : device.Requests())
            if (!r.Pdu.empty() && r.Pdu[0] == function)
                out.push_back(r.Pdu);
        return out;
    }
    ItemHandle H(const std::string& id)
    {
        const ItemHandle h = plant->Handle(id);
        // A function that returns a value cannot use ASSERT, so an unknown id is reported here and
        // the test goes on with handle 0.
        EXPECT_NE(h, 0u) << id;
        return h;
    }
    // Activates the items and waits until each has an update.
    void Watch(const std::vector<std::string>& ids)
    {
        std::vector<ItemHandle> handles;
        for (const auto& id : ids)
            handles.push_back(H(id));
        ASSERT_EQ(plant->space.Activate(handles), S_OK);
        for (std::size_t i = 0; i < ids.size(); ++i)
            ASSERT_TRUE(Eventually([&] { return !client.Updates(handles[i]).empty(); })) << ids[i];
    }
};

TEST_F(IoTcpFixture, ChannelCountsBoundTheReads)
{
    StartPlant();
    // The bits are set before the items are watched, because Watch returns at the first update and
    // that one must show them already.
    wide->Bits().SetCoil(17, true);
    wide->Bits().SetInput(24, true);
    Watch({"eth.wide.DO17Value", "eth.wide.DI24Value", "eth.wide.DOCount"});
    EXPECT_EQ(plant->space.Read(H("eth.wide.DO17Value"))->value, Value::FromBool(true));
    EXPECT_EQ(plant->space.Read(H("eth.wide.DI24Value"))->value, Value::FromBool(true));
    // The count is published as the module claims it, 20, although only 17 coils are read.
    EXPECT_EQ(plant->space.Read(H("eth.wide.DOCount"))->value, Value::FromUI4(20));
    // The bytes are function 1, start address 1 and count 17: the first coil has address 1, not 0,
    // and the count is cut from 20 to the number of items.
    for (const auto& pdu : Pdus(emu.GetDevice(), 1))
        EXPECT_EQ(pdu, (emulator::Bytes{1, 0, 1, 0, 17}));
    for (const auto& pdu : Pdus(emu.GetDevice(), 2))
        EXPECT_EQ(pdu, (emulator::Bytes{2, 0, 1, 0, 24}));

    // No analog input: watching one reads nothing and publishes nothing;
    // nor does the status of a module whose software is older than 1.0.0.
    const ItemHandle quiet[] = {H("eth.wide.AI01Value"), H("eth.wide.EventCounter")};
    ASSERT_EQ(plant->space.Activate(quiet), S_OK);
    // The device read counts as done although there was nothing to ask the module for.
    ASSERT_EQ(plant->space.DeviceRead(quiet), DA_READ_DONE);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (ItemHandle h : quiet)
        EXPECT_TRUE(client.Updates(h).empty());
    // The third byte is the low half of the start address, which tells the configuration block
    // from the block of analog inputs at 0.
    for (const auto& pdu : Pdus(emu.GetDevice(), 4))
        EXPECT_EQ(pdu[2], 80) << "only the configuration registers";
    EXPECT_EQ(plant->space.Read(H("eth.wide.SoftwareVersion"))->value, Value::FromUI4(0x00FF0000));
}

TEST_F(IoTcpFixture, FloatQualitiesWithAndWithoutReplacement)
{
    for (std::optional<std::uint32_t> replacement : {std::optional<std::uint32_t>(), std::optional(0x40200000u)}) {
        SCOPED_TRACE(replacement ? "replacement 2.5" : "no replacement");
        plant->space.Disconnect(&client);
        // The old store goes first: its end puts the settings variable back.
        plant.reset();
        plant = std::make_unique<ServerPlant>();
        // The client outlives the plant. Updates left from the turn before would make Watch return
        // before the new plant has read anything.
        client.Clear();
        StartPlant(replacement);
        Watch({"eth.analog.AI01Value", "eth.analog.AI02Value", "eth.analog.AI03Value", "eth.analog.AI04Value",
               "eth.analog.MeasureCounter"});
        auto item = [&](const char* id) { return *plant->space.Read(H(id)); };
        // Waiting is not a failure, so a configured replacement must not appear here: the value
        // stays empty in both turns.
        EXPECT_EQ(item("eth.analog.AI01Value").quality, QualityWaitingForData);
        EXPECT_TRUE(item("eth.analog.AI01Value").value.Empty());
        for (const char* id : {"eth.analog.AI02Value", "eth.analog.AI03Value"}) {
            EXPECT_EQ(item(id).quality, QualitySensorFailure) << id;
            // The exchange itself went well; the fault of the sensor is told by the quality alone.
            EXPECT_EQ(item(id).result, S_OK);
            if (replacement)
                EXPECT_EQ(item(id).value, Value::FromR4(2.5f)) << id;
            else
                EXPECT_TRUE(std::isnan(item(id).value.AsFloat())) << id;
        }
        EXPECT_EQ(item("eth.analog.AI04Value").value, Value::FromR4(-3.25f));
        EXPECT_EQ(item("eth.analog.AI04Value").quality, QualityGoodValue);
        // Only as many registers as the module has inputs.
        for (const auto& pdu : Pdus(emu.DeviceAt(2), 4))
            if (pdu[2] == 0) {
                // A float takes two registers, so four inputs are eight registers from address 0.
                EXPECT_EQ(pdu, (emulator::Bytes{4, 0, 0, 0, 8}));
            }
        EXPECT_EQ(item("eth.analog.MeasureCounter").value, Value::FromUI4(70000));
        // This item and the next were not activated. They have values because the status registers
        // are read together with the watched counter.
        EXPECT_EQ(item("eth.analog.ExceptionStatus").value, Value::FromUI4(5));
        EXPECT_EQ(item("eth.analog.EventCounter").value, Value::FromUI4(0x12345678));
    }
}

TEST_F(IoTcpFixture, WritesReachTheModule)
{
    StartPlant();
    // The logs start empty, so the bytes compared below are those of the writes in this test.
    emu.GetDevice().ClearLog();
    emu.DeviceAt(2).ClearLog();
    // Six writes to two modules in mixed order, two of which must fail: DI01 cannot be written and
    // "abc" is no number. The other four have to go through all the same.
    const ItemHandle handles[] = {H("eth.wide.DO03Value"), H("eth.analog.AO02Value"), H("eth.wide.DI01Value"),
                                  H("eth.analog.AO01Value"), H("eth.analog.AO01Value"), H("eth.wide.DO17Value")};
    const Value values[] = {Value::FromBool(true), Value::FromR8(1.5), Value::FromBool(true),
                            Value::FromString("abc"), Value::FromString("-0,25"), Value::FromString("1")};
    // Under locale 0x419 the comma is the decimal sign, so the text "-0,25" is taken as -0.25.
    const auto results = plant->space.Write(handles, values, 0x419);
    ASSERT_EQ(results.size(), 6u);
    EXPECT_EQ(results[0], S_OK);
    EXPECT_EQ(results[1], S_OK);
    EXPECT_EQ(results[2], OPC_E_BADRIGHTS);
    EXPECT_EQ(results[3], DISP_E_TYPEMISMATCH);
    EXPECT_EQ(results[4], S_OK);
    EXPECT_EQ(results[5], S_OK);
    // The coil's number is its address, and FF 00 is how function 5 says on. The text "1" was
    // turned into true for DO17.
    EXPECT_EQ(Pdus(emu.GetDevice(), 5),
              (std::vector<emulator::Bytes>{{5, 0, 3, 0xFF, 0x00}, {5, 0, 17, 0xFF, 0x00}}));
    // Each float goes out in one request of two registers, the low word first: 1.5 is 0x3FC00000
    // and is sent as 0000 3FC0. AO02 starts at register (2 - 1) * 2 = 2, and AO01 at 0. The
    // rejected "abc" left no request.
    EXPECT_EQ(Pdus(emu.DeviceAt(2), 16),
              (std::vector<emulator::Bytes>{{16, 0, 2, 0, 2, 4, 0x00, 0x00, 0x3F, 0xC0},
                                            {16, 0, 0, 0, 2, 4, 0x00, 0x00, 0xBE, 0x80}}));
    EXPECT_TRUE(wide->Bits().Coil(3));
    EXPECT_EQ(analog->AnalogOutputBits(2), std::bit_cast<std::uint32_t>(1.5f));
    EXPECT_EQ(analog->AnalogOutputBits(1), std::bit_cast<std::uint32_t>(-0.25f));
    // Function 15 would write several coils at once; two coils of one module still go as two
    // single writes.
    EXPECT_TRUE(Pdus(emu.GetDevice(), 15).empty());

    // A refused exchange fails the item alone.
    emu.GetDevice().AddFault({emulator::FaultKind::Exception, 5, 1, 1, 2});
    const ItemHandle two[] = {H("eth.wide.DO01Value"), H("eth.analog.AO01Value")};
    const Value on[] = {Value::FromBool(true), Value::FromR4(7)};
    // The first write meets an exception from the module, which the client sees as E_FAIL; the
    // second goes to the other module behind the same endpoint and must still be sent.
    const auto second = plant->space.Write(two, on, 0x409);
    EXPECT_EQ(second[0], E_FAIL);
    EXPECT_EQ(second[1], S_OK);
    EXPECT_FALSE(wide->Bits().Coil(1));
    EXPECT_EQ(analog->AnalogOutputBits(1), std::bit_cast<std::uint32_t>(7.0f));
}

TEST_F(IoTcpFixture, IdentificationTurns)
{
    StartPlant();
    auto& d = plant->Device<CDeviceLDN>("eth", "wide");
    // Paused, the network's threads leave the line to the test.
    plant->Net("eth").Pause();
    // Gives a pass under way time to end, so that no request of the network mixes with the calls
    // to Identify.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    struct Case {
        const char* vendor;
        const char* product;
        const char* revision;
        bool accepted;
        std::uint16_t quality;
        bool identifiedAfter; // from an identified module
    };
    // Product and revision are judged together: v1.4.9 is accepted, while v0.9.9 and v1.5.0 fall
    // outside the range, and 1.4.9 fails for want of the leading v.
    const Case cases[] = {
        {"Varnoko", "Varnoko-LDN-8", "v1.4.9", true, 0xC0, true},
        {"Dorvel", "Dorvel-570-1", "v1.0.0", true, 0xC0, true},
        {"Varnoko", "Varnoko-LDN-8", "v1.5.0", false, 0x04, false},
        {"Varnoko", "Varnoko-LDN-8", "1.4.9", false, 0x04, false},
        {"Varnoko", "Varnoko-LDN-8", "v0.9.9", false, 0x04, false},
        // Other names leave the flag as it was.
        {"Dorvel", "Dorvel-540-1", "v1.2.0", false, 0x04, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + c.revision);
        // The same module answers under the names of the current case, so one running plant goes
        // through the whole table.
        emu.GetDevice().SetHandler(43, [&](const emulator::Bytes& pdu) {
            return emulator::DeviceIdentificationReply(pdu, {{0, c.vendor}, {1, c.product}, {2, c.revision}});
        });
        {
            syncobj::SingleLock hold(&d.lock);
            // Each turn starts from an identified module. Otherwise a refusal that clears the flag
            // could not be told from one that leaves it alone, as in the last case.
            d.identified = true;
        }
        // Starts as the opposite of what is expected, so the check fails if Identify does not set
        // it.
        bool accepted = !c.accepted;
        std::uint16_t quality = 0;
        // A refused module still gives S_OK: the result tells of the exchange, and accepted tells
        // of the module.
        EXPECT_EQ(d.Identify(accepted, quality), S_OK);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(quality, c.quality);
        EXPECT_EQ(d.identified, c.identifiedAfter);
        // The revision is stored for refused modules too, so clients can see what was found.
        EXPECT_EQ(d.revision, c.revision);
    }
}

} // namespace
