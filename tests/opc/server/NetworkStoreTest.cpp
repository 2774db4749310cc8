// Networks and devices read from the store: what is refused, skipped and
// reported.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "opc/server/DeviceLDN.h"
#include "support/EmulatorSession.h"
#include "ServerPlant.h"

using namespace opcserver;
using namespace serverplant;

namespace {

const std::string NetKey = "SOFTWARE\\Kelvarin\\Varnoko-TL\\OPC\\NET";

// Writes one device key by hand, as an edited store may hold it.
void WriteDevice(const std::string& net, const std::string& device, const std::function<void(rtl::TRegistry&)>& fill)
{
    // Creates the device key if it is missing and fills in values that would make a valid device;
    // only then does fill run, so a case can overwrite or delete one value and leave the rest in
    // order. The ASSERT leaves only this helper, so on a failed open the calling test carries on
    // without the key.
    rtl::TRegistry key;
    key.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(key.OpenKey("\\" + NetKey + "\\" + net + "\\DEVICE\\" + device, true));
    key.WriteInteger("type", 3);
    key.WriteInteger("address", 9);
    key.WriteInteger("data_updaterate", 1000);
    key.WriteInteger("retry_count", 1);
    key.WriteInteger("timeout", 200);
    fill(key);
    key.CloseKey();
}

// One serial network with a single valid device, io1 at address 1. Saving it creates the network
// key under which WriteDevice puts its own.
TQuandrelo OneSerialLine()
{
    TQuandrelo config;
    auto line = SerialNetwork("line", "/dev/ttyS7");
    line->AddDevice(Module("io1", 1));
    config.AddNetwork(std::move(line));
    return config;
}

TEST(NetworkStore, DeviceKeysSkippedAndReported)
{
    ServerPlant plant;
    plant.Save(OneSerialLine());
    // Both names have 65 characters and differ only in the last. Cut to 64 they are equal, so the
    // second would claim the item names of the first.
    const std::string longA = std::string(64, 'a') + "1";
    const std::string longB = std::string(64, 'a') + "2";
    struct Case {
        std::string name;
        std::function<void(rtl::TRegistry&)> fill;
        bool made;
        std::string event; // empty: none
    };
    // A type that makes no device is dropped without an event, while a bad address, timeout or
    // name is reported. 0x1F7 is 503; its low byte alone, 0xF7 or 247, would lie within the
    // accepted range, so this case shows that the value is judged before it is narrowed to a byte.
    const Case cases[] = {
        {"type1", [](rtl::TRegistry& k) { k.WriteInteger("type", 1); }, false, ""},
        {"type11", [](rtl::TRegistry& k) { k.WriteInteger("type", 11); }, false, ""},
        {"typeminus", [](rtl::TRegistry& k) { k.WriteInteger("type", -1); }, false, ""},
        {"addr1F7", [](rtl::TRegistry& k) { k.WriteInteger("address", 0x1F7); }, false,
         "Device \"addr1F7\" in network \"line\" failed to initialize [0x80004005]."},
        {"addr0", [](rtl::TRegistry& k) { k.WriteInteger("address", 0); }, false,
         "Device \"addr0\" in network \"line\" failed to initialize [0x80004005]."},
        {"notimeout", [](rtl::TRegistry& k) { k.DeleteValue("timeout"); }, false,
         "Device \"notimeout\" in network \"line\" failed to initialize [0x80004005]."},
        {"io-2", [](rtl::TRegistry&) {}, false,
         "Device \"io-2\" in network \"line\" skipped: a device name is letters and digits only."},
        {longA, [](rtl::TRegistry&) {}, true, ""},
        {longB, [](rtl::TRegistry&) {}, false,
         "Device \"" + longB + "\" in network \"line\" skipped: its first 64 characters name device \"" + longA +
             "\" too."},
        {"clamped", [](rtl::TRegistry& k) { k.WriteInteger("retry_count", -1); }, true, ""},
        {"zzz", [](rtl::TRegistry& k) { k.WriteInteger("address", 255); }, true, ""},
    };
    // The keys have to be in the store before Start, which reads it and logs what it refuses.
    for (const Case& c : cases)
        WriteDevice("line", c.name, c.fill);
    plant.Start();
    ASSERT_EQ(plant.nets.size(), 1u);
    const auto events = plant.Events();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& devices = plant.Net("line").devices;
        const bool made = std::any_of(devices.begin(), devices.end(), [&](const auto& d) { return d->name == c.name; });
        EXPECT_EQ(made, c.made);
        // Both conditions are needed. The quoted name keeps "type1" from matching an event about
        // "type11", and the required beginning keeps longA from counting as reported merely
        // because the event about longB mentions it.
        const bool reported = std::any_of(events.begin(), events.end(), [&](const std::string& e) {
            return e.find("\"" + c.name + "\"") != std::string::npos && e.starts_with("Device \"" + c.name);
        });
        EXPECT_EQ(reported, !c.event.empty());
        if (!c.event.empty()) {
            // The check above only asks whether there is an event for the device; this one
            // compares its whole text, error code included.
            EXPECT_NE(std::find(events.begin(), events.end(), c.event), events.end()) << c.event;
        }
    }
    // The clamps of the device dialog hold for a hand-edited key.
    EXPECT_EQ(plant.Device<CDeviceLDN>("line", "clamped").retryCount, 16u);
    // 255 is kept as written, whereas the retry count of -1 above ends at the upper limit of 16.
    EXPECT_EQ(plant.Device<CDeviceLDN>("line", "zzz").address, 255);
    // The device keeps its full name of 65 characters, but its items are found under the first 64,
    // without the final "1". That is why longB has to be skipped.
    EXPECT_NE(plant.Handle("line." + std::string(64, 'a') + ".Vendor"), 0u);
}

TEST(NetworkStore, NetworkKeysThatMakeNoTransport)
{
    struct Case {
        const char* name;
        std::function<void(rtl::TRegistry&)> change;
        HRESULT result;
        std::string event;
    };
    // Type 1 needs eth_host as a string: a missing value and the number 7 both give E_FAIL,
    // without an event. A serial network with a bad parity or no baud rate fails with one. Type 2
    // initializes without complaint.
    const Case cases[] = {
        {"serial", [](rtl::TRegistry&) {}, S_OK, ""},
        {"noHost", [](rtl::TRegistry& k) { k.WriteInteger("type", 1); }, E_FAIL, ""},
        {"hostNumber",
         [](rtl::TRegistry& k) {
             k.WriteInteger("type", 1);
             k.WriteInteger("eth_host", 7);
         },
         E_FAIL, ""},
        {"badParity", [](rtl::TRegistry& k) { k.WriteString("parity", "mark"); }, E_FAIL,
         "RTU network \"badParity\" failed to initialize."},
        {"noBaud", [](rtl::TRegistry& k) { k.DeleteValue("baudrate"); }, E_FAIL,
         "RTU network \"noBaud\" failed to initialize."},
        {"type2", [](rtl::TRegistry& k) { k.WriteInteger("type", 2); }, S_OK, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh plant for each case, so that initResults and the events belong to this one
        // network.
        ServerPlant plant;
        TQuandrelo config;
        config.AddNetwork(SerialNetwork(c.name, "/dev/ttyS7"));
        plant.Save(config);
        rtl::TRegistry key;
        key.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(key.OpenKey("\\" + NetKey + "\\" + c.name, false));
        // Removed before the change is applied, so that noHost really has no host and hostNumber
        // can put an integer in its place.
        key.DeleteValue("eth_host");
        c.change(key);
        key.CloseKey();
        plant.Start();
        ASSERT_EQ(plant.initResults.size(), 1u);
        EXPECT_EQ(plant.initResults[0], c.result);
        const auto events = plant.Events();
        // The whole list is compared, so an unexpected extra event fails the case as well as a
        // missing one.
        EXPECT_EQ(events, c.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.event});
    }
}

TEST(NetworkStore, ClockSettingByNetworkType)
{
    using testsupport::Link;
    emulator::RecorderEmulator serialA{testsupport::EmulatorOn({Link::Pty}, 1, "clockA")};
    emulator::RecorderEmulator serialB{testsupport::EmulatorOn({Link::Pty}, 1, "clockB")};
    emulator::RecorderEmulator eth{testsupport::EmulatorOn({Link::Tcp}, 1)};
    for (auto* e : {&serialA, &serialB, &eth})
        e->Start();
    ServerPlant plant;
    TQuandrelo config;
    // Turns TimeSync on and adds io1, io2 and so on at addresses 1, 2 and so on, before the
    // network is handed over to the configuration.
    const auto addNet = [&](std::unique_ptr<TOPCCfgNetwork> net, int devices) {
        net->TimeSync = true;
        for (int i = 1; i <= devices; ++i)
            net->AddDevice(Module("io" + std::to_string(i), i));
        config.AddNetwork(std::move(net));
    };
    addNet(SerialNetwork("line", serialA.PtyLink()), 2);
    addNet(SerialNetwork("other", serialB.PtyLink()), 1);
    addNet(TcpNetwork("eth", eth.TcpPort()), 3);
    addNet(SerialNetwork("nowhere", "/dev/ttyS7"), 1);
    plant.Save(config);
    {
        rtl::TRegistry key;
        key.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(key.OpenKey("\\" + NetKey + "\\other", false));
        // Changed in the store after saving: the network keeps its serial settings and its working
        // terminal, and only the type differs.
        key.WriteInteger("type", 2);
    }
    plant.Start();
    ASSERT_EQ(plant.nets.size(), 4u);
    struct Case {
        const char* net;
        HRESULT result;
        int waits; // one per clock set: a broadcast on a serial line, each device over Ethernet
    };
    // The device counts are chosen to tell the two ways apart: line has two devices but waits
    // once, eth has three and waits three times. The type 2 network succeeds without waiting, and
    // the one whose port cannot be used returns S_FALSE.
    const Case cases[] = {{"line", S_OK, 1}, {"other", S_OK, 0}, {"eth", S_OK, 3}, {"nowhere", S_FALSE, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.net);
        int waits = 0;
        const auto wait = [&] {
            ++waits;
            return S_OK;
        };
        EXPECT_EQ(plant.Net(c.net).timeSync, 1u);
        EXPECT_EQ(plant.Net(c.net).SetTimeAll(wait), c.result);
        EXPECT_EQ(waits, c.waits);
        // A failed wait for the second ends the setting; a network without TimeSync sets nothing.
        waits = 0;
        // The failing wait can only show where a wait takes place, so other and nowhere return the
        // same result as before.
        EXPECT_EQ(plant.Net(c.net).SetTimeAll([] { return E_FAIL; }), c.waits > 0 ? E_FAIL : c.result);
        // Must come last for this network, since from here on SetTimeAll returns S_FALSE whatever
        // the type. The counter is still 0 because the failing wait above does not touch it.
        plant.Net(c.net).timeSync = 0;
        EXPECT_EQ(plant.Net(c.net).SetTimeAll(wait), S_FALSE);
        EXPECT_EQ(waits, 0);
    }
    // The modules' clocks are not set: nothing reached the devices.
    for (auto* e : {&serialA, &serialB, &eth})
        EXPECT_EQ(e->GetDevice().RequestCount(), 0u);
}

TEST(NetworkStore, FailedItemsEndTheTagsOfTheNetwork)
{
    ServerPlant plant;
    // Built by hand, without the store or Start, so that two devices can share a name. It points
    // into the plant and is declared after it, so it is destroyed first.
    CDeviceNet net(&plant.da, &plant.hda);
    net.name = "line";
    // The second one's items collide with the first one's.
    for (const char* name : {"io1", "io1", "io3"}) {
        net.devices.push_back(std::make_unique<CDeviceLDN>(&net));
        net.devices.back()->name = name;
    }
    // CreateTags goes through the devices in order and ends at the first failure. The items of the
    // first io1 stay, the second io1 is reported, and io3 is never reached, which its handle of 0
    // shows below.
    EXPECT_EQ(net.CreateTags(), E_INVALIDARG);
    EXPECT_EQ(plant.Events(), std::vector<std::string>{"Network \"line\", Device \"io1\": failed to create OPC-DA tags"});
    EXPECT_NE(plant.Handle("line.io1.EventCounter"), 0u);
    EXPECT_EQ(plant.Handle("line.io3.Vendor"), 0u);
}

// The niceness of each thread of this process.
std::vector<int> ThreadNiceness()
{
    std::vector<int> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "stat");
        std::string line;
        std::getline(in, line);
        // The thread name stands in parentheses and may itself contain spaces or a closing
        // parenthesis, so fields can be counted only from the last one.
        const auto close = line.rfind(')');
        // A thread may end between the listing and the read, which leaves an empty line; it is
        // passed over.
        if (close == std::string::npos)
            continue;
        // Skips the parenthesis and the space after it, so the first field read is the state,
        // field 3 of the line. The seventeenth from there is field 19.
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        // From the state on, the niceness is the seventeenth field.
        for (int i = 0; i < 17 && fields >> field; ++i) {
        }
        out.push_back(std::stoi(field));
    }
    return out;
}

TEST(NetworkStore, WithoutDevicesTheNetworkStillRuns)
{
    // Declared before the plant, so the client outlives the address space it connects to.
    TestClient client;
    ServerPlant plant;
    TQuandrelo config;
    config.AddNetwork(SerialNetwork("empty", "/dev/ttyS7"));
    plant.Start(config);
    ASSERT_EQ(plant.nets.size(), 1u);
    EXPECT_TRUE(plant.Net("empty").devices.empty());
    // The archive thread runs at niceness +10, the history thread at +5.
    const int base = ::getpriority(PRIO_PROCESS, 0);
    const auto count = [](const std::vector<int>& v, int n) { return std::count(v.begin(), v.end(), n); };
    // A process already this nice has no room to tell the two apart.
    if (base + 10 <= 19) {
        // Polled, as the threads may not have set their niceness yet when Start returns. From a
        // base of 0, exactly one thread must be at 10 and one at 5.
        EXPECT_TRUE(Eventually([&] {
            const auto nice = ThreadNiceness();
            return count(nice, base + 10) == 1 && count(nice, base + 5) == 1;
        }));
    }
    plant.Resume();
    ASSERT_EQ(plant.space.Connect(&client), S_OK);
    // Gives the resumed threads time to run over an empty device list while a client is connected.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // The network stops while the client is still connected; disconnecting afterwards must still
    // succeed.
    plant.Net("empty").Stop();
    EXPECT_EQ(plant.space.Disconnect(&client), S_OK);
}

} // namespace
