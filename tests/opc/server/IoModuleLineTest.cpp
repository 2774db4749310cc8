// Input/output modules on a serial line served by the emulator: one that
// answers, one of a foreign product line and one that is silent.

#include <gtest/gtest.h>

#include "opc/server/DeviceLDN.h"
#include "opc/server/ModbusTransport.h"
#include "support/EmulatorSession.h"
#include "tools/recorder-emulator/IoModule.h"
#include "ServerPlant.h"

using namespace opcserver;
using namespace serverplant;

namespace {

// Three modules are configured but the emulator has devices for units 1 and 2 only, so unit 3 is
// the silent one. The plant is declared last and so is destroyed first, while the emulator and the
// client its threads may still use are alive.
struct IoLineFixture : ::testing::Test {
    emulator::RecorderEmulator emu{testsupport::EmulatorOn({testsupport::Link::Pty}, 1, "ioline")};
    std::shared_ptr<emulator::IoModule> module;
    TestClient client;
    ServerPlant plant;

    void SetUp() override
    {
        module = emulator::InstallIoModule(emu.GetDevice(), {});
        emulator::IoModuleProfile foreign = emulator::OtherMakerModule();
        foreign.Product = "Dorvel-540-2";
        emulator::InstallIoModule(emu.AddDevice(2), foreign);
        emu.Start();
    }
    void TearDown() override { plant.space.Disconnect(&client); }

    // Saves a line with the three modules, starts the plant on it and lets it run. The short
    // default wait of 60 ms without retries keeps the silent module from slowing each pass; the
    // emulator must run already, as its link name goes into the settings.
    void StartPlant(int silentTimeout = 60, int silentRetries = 0)
    {
        TQuandrelo config;
        auto line = SerialNetwork("line", emu.PtyLink());
        line->AddDevice(Module("io", 1));
        line->AddDevice(Module("foreign", 2));
        line->AddDevice(Module("silent", 3, silentTimeout, silentRetries));
        config.AddNetwork(std::move(line));
        plant.Start(config);
        ASSERT_EQ(plant.nets.size(), 1u);
        ASSERT_EQ(plant.Net("line").devices.size(), 3u);
        plant.Resume();
    }
    // Counts requests by the unit they were sent to, not by the device that logged them. Unit 3
    // has no device, so its requests have to be looked for in the logs of the other two. The
    // function code is the first byte of a PDU, hence the test for an empty one.
    std::size_t RequestsTo(std::uint8_t unit, std::uint8_t function)
    {
        std::size_t n = 0;
        for (auto* device : {&emu.GetDevice(), &emu.DeviceAt(2)})
            for (const auto& r : device->Requests())
                n += r.Unit == unit && !r.Pdu.empty() && r.Pdu[0] == function;
        return n;
    }
    std::optional<ItemState> Item(const std::string& id) { return plant.space.Read(plant.Handle(id)); }
    void Activate(std::initializer_list<const char*> ids)
    {
        std::vector<ItemHandle> handles;
        for (const char* id : ids) {
            handles.push_back(plant.Handle(id));
            // Handle 0 stands for an unknown id; it is caught here with its name, before the space
            // is asked to activate it.
            ASSERT_NE(handles.back(), 0u) << id;
        }
        ASSERT_EQ(plant.space.Activate(handles), S_OK);
    }
};

TEST_F(IoLineFixture, NothingIsPolledUntilTheFirstClientConnects)
{
    StartPlant();
    // The items of all three modules exist before any client or any exchange, so clients can
    // browse a line that is not yet polled.
    EXPECT_EQ(plant.space.Handles().size(), 3 * LdnItemCount);
    // That nothing is sent can only be shown by waiting a while and finding the logs still empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(emu.GetDevice().RequestCount(), 0u);
    EXPECT_EQ(emu.DeviceAt(2).RequestCount(), 0u);
    EXPECT_EQ(plant.da.ClientCount(), 0);

    ASSERT_EQ(plant.space.Connect(&client), S_OK);
    EXPECT_TRUE(emu.GetDevice().WaitForRequests(1, std::chrono::milliseconds(3000)));
    // The first passes identify the module and read its configuration unwatched.
    auto& io = plant.Device<CDeviceLDN>("line", "io");
    // The network's thread writes these fields, so they are read under the device's lock. The lock
    // is let go between tries, or that thread could never finish the work awaited here.
    ASSERT_TRUE(Eventually([&] {
        syncobj::SingleLock hold(&io.lock);
        return io.identified && io.configRead;
    }));
    syncobj::SingleLock hold(&io.lock);
    EXPECT_EQ(io.vendorName, "Varnoko");
    EXPECT_EQ(io.firmwareVersion, 0x01020000u);
    EXPECT_EQ(io.doCount, 17);
    EXPECT_EQ(io.factoryNo, 5001u);
}

TEST_F(IoLineFixture, IdentityItemsOfTheThreeModules)
{
    StartPlant();
    ASSERT_EQ(plant.space.Connect(&client), S_OK);
    Activate({"line.io.Vendor", "line.foreign.ProductCode", "line.silent.Revision"});
    ASSERT_TRUE(Eventually([&] { return Item("line.io.Vendor")->quality == QualityGoodValue; }));
    EXPECT_EQ(Item("line.io.Vendor")->value, Value::FromString("Varnoko"));
    EXPECT_EQ(Item("line.io.ProductCode")->value, Value::FromString("Varnoko-LDN-24"));
    EXPECT_EQ(Item("line.io.Revision")->value, Value::FromString("v1.2.0"));

    // The foreign module did answer: its product code is published and the result is S_OK, and
    // only the quality tells that the module was not accepted.
    ASSERT_TRUE(Eventually([&] { return Item("line.foreign.ProductCode")->quality == 0x04; }));
    EXPECT_EQ(Item("line.foreign.ProductCode")->value, Value::FromString("Dorvel-540-2"));
    EXPECT_EQ(Item("line.foreign.ProductCode")->result, S_OK);

    // With no reply at all there is no value to give, and the result carries the transport's own
    // code.
    ASSERT_TRUE(Eventually([&] { return Item("line.silent.Revision")->quality == 0x18; }));
    EXPECT_EQ(Item("line.silent.Revision")->result, MB_E_RECEIVE);
    EXPECT_TRUE(Item("line.silent.Revision")->value.Empty());
    // Neither of the two is identified, so none of their channels is asked for.
    plant.Net("line").Stop();
    // Functions 1 to 4 are the Modbus reads of coils, inputs, holding and input registers.
    // Identification uses function 43, so it does not count here.
    for (std::uint8_t unit : {2, 3})
        for (std::uint8_t function : {1, 2, 3, 4})
            EXPECT_EQ(RequestsTo(unit, function), 0u) << int(unit) << "/" << int(function);
}

TEST_F(IoLineFixture, SilentModuleIsAskedEveryFourthPass)
{
    StartPlant();
    ASSERT_EQ(plant.space.Connect(&client), S_OK);
    auto& silent = plant.Device<CDeviceLDN>("line", "silent");
    ASSERT_TRUE(Eventually([&] { return silent.pollCount >= 10; }, std::chrono::milliseconds(8000)));
    plant.Net("line").Stop();
    // Read after the network has stopped, so the pass count and the log no longer move and can be
    // compared exactly.
    const std::uint32_t passes = silent.pollCount;
    // The first pass asks and then every fourth one: with 10 passes these are 1, 5 and 9, and (10
    // + 3) / 4 gives 3. No retries are set, so each asking is one request.
    EXPECT_EQ(RequestsTo(3, 43), (passes + 3) / 4);
    const auto seen = client.Updates(plant.Handle("line.silent.Vendor"));
    // One update for each asking: the passes in between publish nothing.
    ASSERT_EQ(seen.size(), (passes + 3) / 4);
    for (const auto& s : seen) {
        EXPECT_EQ(s.update.quality, 0x18);
        EXPECT_EQ(s.update.result, MB_E_RECEIVE);
        EXPECT_FALSE(s.onDemand);
    }
}

TEST_F(IoLineFixture, OnlyWatchedGroupsAreReadAndADeviceReadReadsAnother)
{
    module->Bits().SetInput(2, true);
    module->SetAnalogInput(1, 12.5f);
    StartPlant();
    ASSERT_EQ(plant.space.Connect(&client), S_OK);
    auto& io = plant.Device<CDeviceLDN>("line", "io");
    // The configuration has to be read first, so that the requests counted below belong to the
    // watched items.
    ASSERT_TRUE(Eventually([&] {
        syncobj::SingleLock hold(&io.lock);
        return io.configRead;
    }));
    Activate({"line.io.DI02Value"});
    ASSERT_TRUE(Eventually([&] { return Item("line.io.DI02Value")->quality == QualityGoodValue; }));
    EXPECT_EQ(Item("line.io.DI02Value")->value, Value::FromBool(true));
    // DI01 was not activated, but the discrete inputs are read as one group, so it has a value as
    // well.
    EXPECT_EQ(Item("line.io.DI01Value")->value, Value::FromBool(false));
    // No coils and no holding registers were read. Function 4 is not checked, because the
    // configuration is read with it.
    EXPECT_EQ(RequestsTo(1, 1), 0u);
    EXPECT_EQ(RequestsTo(1, 3), 0u);

    const ItemHandle ai = plant.Handle("line.io.AI01Value");
    ASSERT_EQ(plant.space.DeviceRead(std::span(&ai, 1)), DA_READ_DONE);
    const auto seen = client.Updates(ai);
    // The input is not activated, so polling adds no update and the one seen must be that of the
    // device read.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].onDemand);
    EXPECT_EQ(seen[0].update.value, Value::FromR4(12.5f));
    EXPECT_EQ(seen[0].update.quality, QualityGoodValue);
}

TEST_F(IoLineFixture, PauseHoldsEveryPassAndContinueNeedsNoStore)
{
    StartPlant();
    ASSERT_EQ(plant.space.Connect(&client), S_OK);
    // Two requests show that polling is under way before it is paused.
    ASSERT_TRUE(emu.GetDevice().WaitForRequests(2, std::chrono::milliseconds(3000)));
    CDeviceNet& net = plant.Net("line");
    net.Pause();
    EXPECT_TRUE(net.IsStopOrPauseSignalled());
    // A pass under way ends at its next test.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Counted after the pass under way has had time to end; from here on the number must not move.
    const std::size_t held = emu.GetDevice().RequestCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(emu.GetDevice().RequestCount(), held);

    // The store is gone: the network goes on with what it read at the start.
    ASSERT_TRUE(rtl::RegDeleteSubKeys(rtl::HKEY_LOCAL_MACHINE, "SOFTWARE\\Kelvarin\\Varnoko-TL\\OPC"));
    net.Resume();
    EXPECT_FALSE(net.IsStopOrPauseSignalled());
    // Two requests beyond the held count prove that polling goes on, since the log still holds the
    // earlier ones.
    EXPECT_TRUE(emu.GetDevice().WaitForRequests(held + 2, std::chrono::milliseconds(3000)));

    // Stopping a paused network is a case of its own: its threads are held by the pause and must
    // still see the stop and end.
    net.Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto t0 = std::chrono::steady_clock::now();
    net.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

TEST_F(IoLineFixture, StopEndsAnExchangeWaitingOnTheSilentModule)
{
    // The dialog's longest time-out and most retries: two minutes on the line without a stop.
    StartPlant(32000, 16);
    auto& silent = plant.Device<CDeviceLDN>("line", "silent");
    EXPECT_EQ(silent.timeout, 32000u);
    EXPECT_EQ(silent.retryCount, 16u);
    ASSERT_EQ(plant.space.Connect(&client), S_OK);
    // The stop has to meet a request already sent to unit 3, or it would not test the waiting. The
    // limit of 3 seconds lies far below the 32 seconds of a single wait.
    ASSERT_TRUE(Eventually([&] { return RequestsTo(3, 43) > 0; }));
    const auto t0 = std::chrono::steady_clock::now();
    plant.Net("line").Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
}

} // namespace
