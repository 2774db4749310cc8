// The server's start from the settings store: what it reads, which
// networks it makes, when the clock thread exists, and pause and stop.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

#include "opc/server/Module.h"
#include "ServerPlant.h"

using namespace opcserver;
using namespace serverplant;

namespace {

// A module over a fresh machine store, with its events caught.
struct ModuleFixture : ::testing::Test {
    testsupport::TempSettings store{"RS_SETTINGS_MACHINE"};
    std::mutex lock;
    std::vector<std::string> events;
    EventSink old;

    void SetUp() override
    {
        old = SetEventSink([this](const std::string& t) {
            std::lock_guard hold(lock);
            events.push_back(t);
        });
    }
    void TearDown() override { SetEventSink(old); }
    std::vector<std::string> Events()
    {
        std::lock_guard hold(lock);
        return events;
    }
    // A start that the store refuses: its one event, which tells it does not start.
    std::string RefusedStart()
    {
        {
            std::lock_guard hold(lock);
            events.clear();
        }
        CModule module;
        EXPECT_EQ(module.StartRunning(), E_FAIL);
        EXPECT_TRUE(module.networks.empty());
        const auto seen = Events();
        EXPECT_EQ(seen.size(), 1u);
        const std::string said = seen.empty() ? std::string() : seen[0];
        EXPECT_NE(said.find("does not start"), std::string::npos) << said;
        return said;
    }
    void Write(const std::function<void(rtl::TRegistry&)>& fill, const std::string& sub = "")
    {
        rtl::TRegistry key;
        key.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(key.OpenKey(std::string("\\") + ServerKeyPath + sub, true));
        fill(key);
        key.CloseKey();
    }
    static TQuandrelo Lines(int count, bool timeSync)
    {
        TQuandrelo config;
        for (int i = 0; i < count; ++i) {
            auto line = SerialNetwork("line" + std::to_string(i), "/dev/ttyS7");
            line->TimeSync = timeSync && i == count - 1;
            line->AddDevice(Module("io1", 1));
            config.AddNetwork(std::move(line));
        }
        return config;
    }
};

} // namespace

TEST_F(ModuleFixture, ServerSettingsAsStored)
{
    using Fill = std::function<void(rtl::TRegistry&)>;
    struct Case {
        const char* name;
        Fill fill;
        std::uint32_t scanRate, minUpdateRate;
        bool replace;
        float replacement;
        std::uint32_t syncPeriod;
        std::string syncDir;
        bool timeSync;
    };
    const std::string longDir(260, 'd');
    const Case cases[] = {
        {"empty key", [](rtl::TRegistry&) {}, 100, 100, false, 0, 59, "", false},
        {"low rates", [](rtl::TRegistry& k) { k.WriteInteger("SCANRATE", 50); k.WriteInteger("MINUPDATERATE", 50); },
         100, 100, false, 0, 59, "", false},
        {"high rates",
         [](rtl::TRegistry& k) { k.WriteInteger("SCANRATE", 20000); k.WriteInteger("MINUPDATERATE", 20000); }, 10000,
         10000, false, 0, 59, "", false},
        {"rate as text", [](rtl::TRegistry& k) { k.WriteString("SCANRATE", "500"); }, 100, 100, false, 0, 59, "",
         false},
        {"NaN as 0", [](rtl::TRegistry& k) { k.WriteInteger("REPLACENANFWITH", 0); }, 100, 100, true, 0.0f, 59, "",
         false},
        {"NaN as 1.0", [](rtl::TRegistry& k) { k.WriteInteger("REPLACENANFWITH", 0x3F800000); }, 100, 100, true, 1.0f,
         59, "", false},
        {"NaN as text", [](rtl::TRegistry& k) { k.WriteString("REPLACENANFWITH", "0"); }, 100, 100, false, 0, 59, "",
         false},
        {"sync period 4", [](rtl::TRegistry& k) { k.WriteInteger("SYNCPERIOD", 4); }, 100, 100, false, 0, 4, "",
         false},
        {"sync period as text", [](rtl::TRegistry& k) { k.WriteString("SYNCPERIOD", "4"); }, 100, 100, false, 0, 59,
         "", false},
        {"sync dir", [](rtl::TRegistry& k) { k.WriteExpandString("SYNCDIR", "/srv/copies"); }, 100, 100, false, 0, 59,
         "/srv/copies", false},
        {"sync dir too long", [&](rtl::TRegistry& k) { k.WriteString("SYNCDIR", longDir); }, 100, 100, false, 0, 59,
         "", false},
        {"sync dir as number", [](rtl::TRegistry& k) { k.WriteInteger("SYNCDIR", 7); }, 100, 100, false, 0, 59, "",
         false},
        {"time sync", [](rtl::TRegistry& k) { k.WriteInteger("TimeSync", 2); }, 100, 100, false, 0, 59, "", true},
        {"time sync as text", [](rtl::TRegistry& k) { k.WriteString("TimeSync", "1"); }, 100, 100, false, 0, 59, "",
         false},
    };
    for (const Case& c : cases) {
        rtl::RegDeleteSubKeys(rtl::HKEY_LOCAL_MACHINE, "\\SOFTWARE");
        Write(c.fill);
        CModule module;
        ASSERT_EQ(module.PreMessageLoop(), S_OK) << c.name;
        EXPECT_EQ(module.da.scanRate, c.scanRate) << c.name;
        EXPECT_EQ(module.da.minUpdateRate, c.minUpdateRate) << c.name;
        EXPECT_EQ(module.da.replacement.on, c.replace) << c.name;
        if (c.replace) {
            EXPECT_EQ(module.da.replacement.value, c.replacement) << c.name;
        }
        EXPECT_EQ(module.settings.syncPeriod, c.syncPeriod) << c.name;
        EXPECT_EQ(module.settings.syncDir, c.syncDir) << c.name;
        EXPECT_EQ(module.settings.timeSync, c.timeSync) << c.name;
        EXPECT_TRUE(module.networks.empty()) << c.name;
        EXPECT_FALSE(module.ClockThreadExists()) << c.name;
    }
    EXPECT_TRUE(Events().empty());
}

TEST_F(ModuleFixture, NoServerKeyRunsOnDefaults)
{
    CModule module;
    ASSERT_EQ(module.PreMessageLoop(), S_OK);
    EXPECT_EQ(module.da.scanRate, 100u);
    EXPECT_EQ(module.settings.syncPeriod, 59u);
    EXPECT_FALSE(module.clockFlag);
    EXPECT_TRUE(module.networks.empty());
}

TEST_F(ModuleFixture, NetworksTakeTheServerWideSettings)
{
    TQuandrelo config = Lines(2, false);
    config.scanrate = 20000;
    config.syncdir = "/srv/copies";
    config.SaveToRegistry();
    Write([](rtl::TRegistry& k) { k.WriteInteger("SYNCPERIOD", 4); });
    CModule module;
    ASSERT_EQ(module.PreMessageLoop(), S_OK);
    ASSERT_EQ(module.networks.size(), 2u);
    for (auto& net : module.networks) {
        EXPECT_EQ(net->syncPeriod, 4u);
        EXPECT_EQ(net->syncDir, "/srv/copies");
        EXPECT_EQ(net->devices.size(), 1u);
    }
    EXPECT_EQ(module.da.scanRate, 10000u);
    EXPECT_FALSE(module.space.Handles().empty());
}

TEST_F(ModuleFixture, ACopyFolderThatIsNotAbsoluteIsReportedOnceWithTheDevices)
{
    const std::string Named = "Archive copy is off: SYNCDIR \"%s\" is not an absolute folder. Devices with \"sync\" "
                              "on: line0.a2, line1.b1.";
    const struct {
        const char* folder;
        bool syncOn;
        bool reported;
    } cases[] = {
        {"", true, true}, {"copies/here", true, true}, {"\\srv\\copies", true, true},
        {"/srv/copies", true, false}, {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        events.clear();
        TQuandrelo config;
        auto a = SerialNetwork("line0", "/dev/ttyS7");
        a->AddDevice(Module("a1", 1));
        a->AddDevice(Module("a2", 2)).sync = c.syncOn;
        auto b = SerialNetwork("line1", "/dev/ttyS8");
        b->AddDevice(Module("b1", 1)).sync = c.syncOn;
        config.AddNetwork(std::move(a));
        config.AddNetwork(std::move(b));
        config.syncdir = c.folder;
        config.SaveToRegistry();
        CModule module;
        ASSERT_EQ(module.PreMessageLoop(), S_OK);
        const auto got = Events();
        const std::string expected = rtl::Format(Named, c.folder);
        EXPECT_EQ(std::count(got.begin(), got.end(), expected), c.reported ? 1 : 0);
        EXPECT_EQ(got.size(), c.reported ? 1u : 0u);
    }
}

TEST_F(ModuleFixture, ClockThreadOnlyWhenTheServerAndANetworkSyncClocks)
{
    struct Case {
        bool server;
        bool network;
        bool thread;
    };
    for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        rtl::RegDeleteSubKeys(rtl::HKEY_LOCAL_MACHINE, "\\SOFTWARE");
        TQuandrelo config = Lines(2, c.network);
        config.TimeSync = c.server;
        config.SaveToRegistry();
        CModule module;
        ASSERT_EQ(module.PreMessageLoop(), S_OK);
        EXPECT_EQ(module.ClockThreadExists(), c.thread) << c.server << c.network;
        EXPECT_EQ(module.clockFlag, c.thread);
        // A run that never started still ends its threads.
    }
}

TEST_F(ModuleFixture, ABadScheduleFieldIsReportedByName)
{
    TQuandrelo config = Lines(1, true);
    config.TimeSync = true;
    config.schedule = {"0", "3", "*", "*", "1,2,x"};
    config.SaveToRegistry();
    CModule module;
    ASSERT_EQ(module.PreMessageLoop(), S_OK);
    EXPECT_TRUE(module.ClockThreadExists());
    const std::vector<std::string> expected{
        "Clock schedule: TimeSync_DOW \"1,2,x\" is not a valid field; it and the fields after it match only what was "
        "read before the fault."};
    EXPECT_EQ(Events(), expected);
    EXPECT_TRUE(module.settings.schedule.Matches({0, 3, 9, 6, 2, 0}));
    EXPECT_FALSE(module.settings.schedule.Matches({0, 3, 9, 6, 3, 0}));
}

TEST_F(ModuleFixture, AMissingScheduleTextLeavesItEmpty)
{
    TQuandrelo config = Lines(1, true);
    config.TimeSync = true;
    config.SaveToRegistry();
    Write([](rtl::TRegistry& k) { k.DeleteValue("TimeSync_Month"); });
    CModule module;
    ASSERT_EQ(module.PreMessageLoop(), S_OK);
    EXPECT_FALSE(module.settings.scheduleRead);
    EXPECT_FALSE(module.settings.schedule.Matches({0, 0, 1, 1, 1, 0}));
    EXPECT_TRUE(Events().empty());
}

TEST_F(ModuleFixture, AtMost512NetworksAndRejectedOnesNamed)
{
    {
        // Keys enumerate in name order. Only n000 can start: the others lack
        // their endpoint, so each is reported, which shows where the count ends.
        rtl::TRegTree net;
        net.AddKey("bad-name").SetInteger("type", 1);
        rtl::TRegTree& badHost = net.AddKey("badhost");
        badHost.SetInteger("type", 1);
        badHost.SetString("eth_host", "nothing://here");
        for (int i = 0; i < 600; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "n%03d", i);
            rtl::TRegTree& key = net.AddKey(name);
            key.SetInteger("type", 1);
            if (i == 0)
                key.SetString("eth_host", "mbtcp://127.0.0.1:1");
        }
        rtl::RegReplaceKey(rtl::HKEY_LOCAL_MACHINE, std::string("\\") + NetKeyPath, net);
    }
    CModule module;
    ASSERT_EQ(module.PreMessageLoop(), S_OK);
    ASSERT_EQ(module.networks.size(), 1u);
    EXPECT_EQ(module.networks.front()->name, "n000");
    std::vector<std::string> expected{"Network \"bad-name\" skipped: a network name is letters and digits only.",
                                      "Eth network \"badhost\" failed to initialize.",
                                      "Network \"badhost\" failed to initialize."};
    for (int i = 1; i < 510; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "n%03d", i);
        expected.push_back("Network \"" + std::string(name) + "\" failed to initialize.");
    }
    EXPECT_EQ(Events(), expected);
}

TEST_F(ModuleFixture, AFailedClassObjectEndsTheStart)
{
    CModule module;
    bool revoked = false;
    module.registerClassObjects = [] { return E_ABORT; };
    module.revokeClassObjects = [&] { revoked = true; };
    EXPECT_EQ(module.StartRunning(), E_ABORT);
    EXPECT_TRUE(Events().empty()) << "reported as started";
    EXPECT_FALSE(revoked);
}

TEST_F(ModuleFixture, PauseContinueAndStop)
{
    TQuandrelo config = Lines(1, true);
    config.TimeSync = true;
    config.SaveToRegistry();
    CModule module;
    int registered = 0, revoked = 0;
    module.registerClassObjects = [&] { ++registered; return S_OK; };
    module.revokeClassObjects = [&] { ++revoked; };
    ASSERT_EQ(module.StartRunning(), S_OK);
    EXPECT_EQ(registered, 1);
    EXPECT_FALSE(module.space.Suspended());
    module.OnPause();
    EXPECT_TRUE(module.space.Suspended());
    EXPECT_TRUE(module.networks.front()->IsStopOrPauseSignalled());
    module.OnContinue();
    EXPECT_FALSE(module.space.Suspended());
    EXPECT_FALSE(module.networks.front()->IsStopOrPauseSignalled());
    module.OnPause();
    // A stop reaches every thread while paused, the clock thread's first ten seconds included.
    EXPECT_EQ(module.StopRunning(), S_OK);
    EXPECT_FALSE(module.ClockThreadExists());
    EXPECT_TRUE(module.space.IsShutDown());
    EXPECT_EQ(revoked, 1);
    EXPECT_EQ(Events(), std::vector<std::string>{"Started successfully."});
}

TEST_F(ModuleFixture, EventsAreCutTo255CharactersOnACharacter)
{
    const std::string ascii(300, 'a');
    std::string cyrillic;
    for (int i = 0; i < 200; ++i)
        cyrillic += "ж"; // two bytes each: byte 255 would split one
    LogEvent(ascii);
    ReportError(cyrillic);
    LogEvent("short");
    const auto seen = Events();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::string(255, 'a'));
    EXPECT_EQ(seen[1], cyrillic.substr(0, 254));
    EXPECT_EQ(seen[2], "short");
}

namespace {

// Timers that cannot be made: the clock thread tells so as soon as it runs.
struct UnmadeTimers : ClockTimers {
    bool Create(ClockTimer, int& error) override
    {
        error = 12;
        return false;
    }
    bool SetPeriodic(ClockTimer, std::uint32_t) override { return false; }
    void Cancel(ClockTimer) override {}
    ClockWake Wait(ClockSignals& signals, std::optional<ClockTimer>, std::uint32_t ms) override
    {
        rtl::TEvent* events[] = {&signals.StopEvent(), &signals.SuspendEvent()};
        int index = -1;
        const auto r = rtl::WaitForEventsAndFds(events, {}, ms, &index);
        return r == rtl::wrTimeout ? ClockWake::Timeout : index == 1 ? ClockWake::Suspend : ClockWake::Stop;
    }
    LocalTime Now() override { return {}; }
};

} // namespace

TEST_F(ModuleFixture, TheClockThreadRunsFromTheStartOfTheRun)
{
    TQuandrelo config = Lines(1, true);
    config.TimeSync = true;
    config.SaveToRegistry();
    CModule module;
    module.makeClockTimers = [] { return std::make_unique<UnmadeTimers>(); };
    ASSERT_EQ(module.PreMessageLoop(), S_OK);
    ASSERT_TRUE(module.ClockThreadExists());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(Events().empty()) << "ran before the run started";
    // A second PreMessageLoop is StartRunning's own; start afresh.
    module.StopRunning();
    CModule running;
    running.makeClockTimers = [] { return std::make_unique<UnmadeTimers>(); };
    ASSERT_EQ(running.StartRunning(), S_OK);
    const std::vector<std::string> expected{"Started successfully.", "Create timer failed (12)",
                                            "Create timer failed (12)"};
    EXPECT_TRUE(Eventually([&] { return Events() == expected; }));
    running.OnPause();
    running.OnContinue();
    EXPECT_EQ(running.StopRunning(), S_OK);
    EXPECT_FALSE(running.ClockThreadExists());
}

// A store that is no settings file at all is refused whole, by what it is.
TEST_F(ModuleFixture, AStoreThatIsNoFileIsRefusedByWhatItIs)
{
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
    } cases[] = {
        {"a pipe", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "it is a pipe (FIFO)"},
        {"a folder", [](const std::string& f) { std::filesystem::create_directory(f); }, "it is a folder"},
        {"17 MiB", [](const std::string& f) {
             std::ofstream(f) << "[K]\n";
             std::filesystem::resize_file(f, 17 << 20);
         }, "larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(store.File());
        c.make(store.File());
        const std::string said = RefusedStart();
        EXPECT_NE(said.find("\"" + store.File() + "\" is not read: "), std::string::npos) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    }
    std::filesystem::remove_all(store.File());
}

// A damaged store would serve a part of the plant, or none, as if whole.
TEST_F(ModuleFixture, ADamagedStoreIsRefusedWithItsFileLineAndReason)
{
    Lines(1, true).SaveToRegistry();
    std::string sound;
    {
        std::ifstream in(store.File(), std::ios::binary);
        sound.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto lineAt = [&](std::size_t at) { return int(std::count(sound.begin(), sound.begin() + long(at), '\n')) + 1; };
    const auto lineOf = [&](const std::string& what) {
        const auto at = sound.find(what);
        return at == std::string::npos ? -1 : lineAt(at);
    };
    const std::string address = "\"address\"=dword:";
    ASSERT_GE(lineOf(address), 1) << sound;
    const auto firstKey = sound.find('[');
    // The first text value with something in it, cut inside.
    auto firstText = sound.find("=\"");
    while (firstText != std::string::npos && sound[firstText + 2] == '"')
        firstText = sound.find("=\"", firstText + 1);
    ASSERT_NE(firstText, std::string::npos) << sound;
    struct Case {
        const char* name;
        std::string text;
        int line;
        const char* reason;
    };
    std::string badNumber = sound;
    badNumber.replace(sound.find(address) + address.size(), 8, "zz");
    std::string openKey = sound;
    openKey.erase(sound.find(']', firstKey), 1);
    std::string openText = sound;
    openText.erase(sound.find('"', firstText + 2), 1);
    const Case cases[] = {
        {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10) + sound, 1, "neither a section"},
        {"truncated", sound.substr(0, firstText + 3), lineAt(firstText), "a text is not closed"},
        {"bad number", badNumber, lineOf(address), "\"dword:\" is not followed"},
        {"unclosed key", openKey, lineAt(firstKey), "not closed by \"]\""},
        {"unclosed text", openText, lineAt(firstText), "a text is not closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(store.File(), std::ios::binary | std::ios::trunc) << c.text;
        const std::string said = RefusedStart();
        EXPECT_NE(said.find("\"" + store.File() + "\" is damaged at line " + std::to_string(c.line) + ":"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    }
}
