// The remote indicator pages' commands and check over the model, with a
// view that records what the window would show and scripted dialogs.

#include <gtest/gtest.h>

#include <deque>

#include "configurator/core/Kvd2pages.h"
#include "model/Registratorinfo.h"
#include "support/ConfigBuilder.h"
#include "support/ScriptedPrompt.h"

using namespace Configurator;
using testsupport::ConfigBuilder;
using testsupport::TScriptedPrompt;

namespace {

constexpr std::uint32_t KVD2Bits = 1u << 24 | 1u << 27;

std::unique_ptr<TRegConfig> KVD2Config(std::uint32_t firmware = RegVersion(2, 1, 140), std::uint32_t options = KVD2Bits) {
    ConfigBuilder builder(firmware);
    builder.Device().Options(options);
    return builder.Make();
}

// The window side: the lists' focus as the page left it, the device
// dialog's and screen dialog's answers from queues.
struct RecordingView final : TKVD2PageView {
    std::deque<std::optional<TKVD2Key>> DeviceAnswers;  // none: Cancel
    std::vector<TKVD2Key> Proposals;
    bool ScreenOk = true;
    std::uint32_t ScreenTime = 5;
    std::optional<int> Device, Screen;
    std::vector<std::string> Calls;

    bool AskDevice(TKVD2Key& key) override {
        Proposals.push_back(key);
        const auto answer = DeviceAnswers.front();
        DeviceAnswers.pop_front();
        if (answer) key = *answer;
        return answer.has_value();
    }
    bool AskScreen(TKVD2v1Screen& screen) override {
        if (ScreenOk) screen.DisplayTime = ScreenTime;
        return ScreenOk;
    }
    bool AskScreen(TKVD2v2Screen& screen) override {
        if (ScreenOk) screen.DisplayTime = ScreenTime, screen.Text = "AI1";
        return ScreenOk;
    }
    void ShowDevices(std::optional<int> focus) override { Device = focus, Screen.reset(); }
    void ShowScreens(std::optional<int> focus) override { Screen = focus; }
    void FocusDevice(int data) override { Device = data, Screen.reset(); }
    void FocusScreen(int row) override { Screen = row; }
    void FocusDeviceList() override { Calls.push_back("device list"); }
    void FocusScreenList() override { Calls.push_back("screen list"); }
};

class Kvd2PageTest : public ::testing::TestWithParam<TKVD2Generation> {
protected:
    std::unique_ptr<TRegConfig> config = KVD2Config();
    RecordingView view;
    TKVD2Page page{GetParam(), view};
    TScriptedPrompt prompt;
    int errorCalls = 0;

    void SetUp() override {
        page.SetConfig(config.get());
        page.OnValidateError = [this] { ++errorCalls; };
    }
    bool First() const { return GetParam() == TKVD2Generation::First; }
    void AddDevices(std::initializer_list<TKVD2Key> keys) {
        for (const TKVD2Key& k : keys) {
            if (First()) config->KVD2v1.AddDevice(k);
            else config->KVD2v2.AddDevice(k);
        }
    }
    // Screens of the given times on a device.
    void AddScreens(const TKVD2Key& key, std::initializer_list<std::uint32_t> times) {
        for (std::uint32_t t : times) {
            if (First()) config->KVD2v1.Devices[key].Displays.emplace_back().DisplayTime = t;
            else config->KVD2v2.Devices[key].Displays.emplace_back().DisplayTime = t;
        }
    }
    std::vector<std::string> ScreenTimes(const TKVD2Key& key) const {
        std::vector<std::string> times;
        for (const auto& row : page.ScreenRows(KVD2RowData(key))) times.push_back(row.Time);
        return times;
    }
    std::string LastShown() const { return prompt.Shown.empty() ? "" : prompt.Shown.back().second; }
};

}  // namespace

TEST_P(Kvd2PageTest, DevicesListInAddressThenInterfaceOrderWithTheirInterfaceNames) {
    AddDevices({{7, 1}, {3, 0}, {7, 0}, {200, 0}});
    std::vector<int> data;
    for (const auto& row : page.DeviceRows()) data.push_back(row.Data);
    EXPECT_EQ(data, (std::vector<int>{3 * 256, 7 * 256, 7 * 256 + 1, 200 * 256}));
    const auto rows = page.DeviceRows();
    EXPECT_EQ(rows[0].Address, "3");
    EXPECT_EQ(rows[0].Interface, "RS-485 №1");
    EXPECT_EQ(rows[2].Interface, "RS-485 №2");
}

TEST_P(Kvd2PageTest, AddProposesTheNextAddressOfTheFocusedDeviceUpTo247) {
    AddDevices({{247, 1}, {10, 1}});
    view.DeviceAnswers = {std::nullopt, std::nullopt, std::nullopt};
    page.AddDevice(KVD2RowData({247, 1}));
    page.AddDevice(KVD2RowData({10, 1}));
    page.AddDevice(std::nullopt);
    ASSERT_EQ(view.Proposals.size(), 3u);
    EXPECT_EQ(view.Proposals[0], (TKVD2Key{247, 1}));
    EXPECT_EQ(view.Proposals[1], (TKVD2Key{11, 1}));
    EXPECT_EQ(view.Proposals[2], (TKVD2Key{1, 0}));
    EXPECT_EQ(page.DeviceCount(), 2u);  // every dialog was cancelled
}

TEST_P(Kvd2PageTest, ATakenKeyIsRefusedNamingTheInterfaceAndFocusesItsHolder) {
    AddDevices({{5, 1}, {9, 0}});
    AddScreens({5, 1}, {3});
    const TRegConfig before = *config;

    view.DeviceAnswers = {TKVD2Key{5, 1}};
    page.AddDevice(KVD2RowData({9, 0}));
    EXPECT_EQ(LastShown(), "Табло с адресом 5 (интерфейс RS-485 №2) уже есть в конфигурации");
    EXPECT_EQ(view.Device, KVD2RowData({5, 1}));

    view.DeviceAnswers = {TKVD2Key{5, 1}};
    page.EditDevice(KVD2RowData({9, 0}));
    EXPECT_EQ(prompt.Shown.size(), 2u);
    EXPECT_EQ(view.Device, KVD2RowData({5, 1}));
    EXPECT_TRUE(*config == before);
}

TEST_P(Kvd2PageTest, EditMovesTheDeviceWithItsScreens) {
    AddDevices({{5, 0}});
    AddScreens({5, 0}, {3, 4});
    view.DeviceAnswers = {TKVD2Key{2, 1}};
    page.EditDevice(KVD2RowData({5, 0}));
    EXPECT_TRUE(prompt.Shown.empty());
    EXPECT_EQ(view.Device, KVD2RowData({2, 1}));
    EXPECT_EQ(ScreenTimes({2, 1}), (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(page.DeviceCount(), 1u);
}

TEST_P(Kvd2PageTest, TheSeventeenthDeviceIsRefused) {
    for (std::uint32_t a = 1; a <= 16; ++a) AddDevices({{a, 0}});
    page.AddDevice(std::nullopt);  // no dialog: the answer queue is empty
    EXPECT_EQ(LastShown(), "Количество табло в конфигурации ограничено 16 шт.");
    EXPECT_TRUE(view.Proposals.empty());
}

TEST_P(Kvd2PageTest, ScreenAddStopsAtSixteenWhileCopyGoesOnAndTheCheckThenStops) {
    AddDevices({{4, 0}});
    AddScreens({4, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const int device = KVD2RowData({4, 0});
    page.AddScreen(device, 3);
    EXPECT_EQ(LastShown(), "Количество экранов в одном табло ограничено 16 шт.");
    EXPECT_EQ(page.ScreenCount(device), 16u);

    page.CopyScreen(device, 3);
    EXPECT_EQ(page.ScreenCount(device), 17u);
    EXPECT_EQ(view.Screen, 4);
    EXPECT_EQ(ScreenTimes({4, 0})[4], "5");  // the dialog's time on the copy

    prompt.Shown.clear();
    EXPECT_FALSE(page.Validate());
    EXPECT_EQ(LastShown(), "Количество экранов в одном табло ограничено 16 шт.");
    EXPECT_EQ(errorCalls, 1);
    EXPECT_EQ(view.Device, device);
    EXPECT_EQ(view.Calls.back(), "screen list");
}

TEST_P(Kvd2PageTest, NewScreensTakeTheFocusedTimeAndGoAfterIt) {
    AddDevices({{4, 0}});
    AddScreens({4, 0}, {7, 8});
    const int device = KVD2RowData({4, 0});
    view.ScreenTime = 9;
    page.AddScreen(device, 0);
    EXPECT_EQ(ScreenTimes({4, 0}), (std::vector<std::string>{"7", "9", "8"}));
    EXPECT_EQ(view.Screen, 1);
    page.AddScreen(device, std::nullopt);
    EXPECT_EQ(ScreenTimes({4, 0}).back(), "9");
    EXPECT_EQ(view.Screen, 3);

    view.ScreenOk = false;  // Cancel stores nothing
    page.AddScreen(device, 0);
    page.EditScreen(device, 0);
    EXPECT_EQ(ScreenTimes({4, 0}), (std::vector<std::string>{"7", "9", "8", "9"}));
    view.ScreenOk = true, view.ScreenTime = 1;
    page.EditScreen(device, 0);
    EXPECT_EQ(ScreenTimes({4, 0})[0], "1");
}

TEST_P(Kvd2PageTest, DeletingRefocusesTheRowAtTheLastDeletedIndexHeldToTheEnd) {
    AddDevices({{1, 0}, {2, 0}, {3, 0}});
    page.DeleteDevices({2});
    EXPECT_EQ(view.Device, KVD2RowData({2, 0}));  // the new last row
    page.DeleteDevices({0, 1});
    EXPECT_EQ(view.Device, std::nullopt);
    EXPECT_EQ(page.DeviceCount(), 0u);

    AddDevices({{4, 0}});
    AddScreens({4, 0}, {1, 2, 3, 4});
    const int device = KVD2RowData({4, 0});
    page.DeleteScreens(device, {1, 3});
    EXPECT_EQ(ScreenTimes({4, 0}), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(view.Screen, 1);
    page.DeleteScreens(device, {1});
    EXPECT_EQ(view.Screen, 0);
    page.DeleteScreens(device, {0});
    EXPECT_EQ(view.Screen, std::nullopt);
}

TEST_P(Kvd2PageTest, UpAndDownExchangeWithTheNeighbourAndFollowTheScreen) {
    AddDevices({{4, 0}});
    AddScreens({4, 0}, {1, 2, 3});
    const int device = KVD2RowData({4, 0});
    page.MoveScreen(device, 0, +1);
    EXPECT_EQ(ScreenTimes({4, 0}), (std::vector<std::string>{"2", "1", "3"}));
    EXPECT_EQ(view.Screen, 1);
    page.MoveScreen(device, 2, -1);
    EXPECT_EQ(ScreenTimes({4, 0}), (std::vector<std::string>{"2", "3", "1"}));
    view.Screen.reset();
    page.MoveScreen(device, 0, -1);  // nothing above the first
    page.MoveScreen(device, 2, +1);
    EXPECT_EQ(ScreenTimes({4, 0}), (std::vector<std::string>{"2", "3", "1"}));
    EXPECT_EQ(view.Screen, std::nullopt);
}

TEST_P(Kvd2PageTest, ZeroTimesWarnOnlyOnDevicesOfTwoOrMoreScreens) {
    AddDevices({{1, 0}, {2, 0}, {3, 0}});
    AddScreens({1, 0}, {0});
    AddScreens({2, 0}, {4, 0, 0});
    AddScreens({3, 0}, {0, 5});

    EXPECT_TRUE(page.Validate());  // Ignore when no answer is scripted
    ASSERT_EQ(prompt.Shown.size(), 2u);
    EXPECT_EQ(prompt.Shown[0].first, "advice");
    EXPECT_NE(prompt.Shown[0].second.find("табло по адресу 2 содержит больше одного экрана, при этом у экрана №2"),
              std::string::npos);
    EXPECT_NE(prompt.Shown[1].second.find("по адресу 3"), std::string::npos);
    EXPECT_EQ(prompt.Shown[0].second.find("Настройки Табло:\r\n"), 0u);
    EXPECT_EQ(errorCalls, 0);

    prompt.Shown.clear();
    prompt.Advice = {TPromptAdvice::Retry, TPromptAdvice::Abort};
    EXPECT_FALSE(page.Validate());
    EXPECT_EQ(prompt.Shown.size(), 2u);
    EXPECT_EQ(errorCalls, 1);
    EXPECT_EQ(view.Device, KVD2RowData({3, 0}));
    EXPECT_EQ(view.Screen, 0);
    EXPECT_EQ(view.Calls.back(), "screen list");
}

TEST_P(Kvd2PageTest, TheCheckWaitsForItsOptionBit) {
    config = KVD2Config(RegVersion(2, 1, 140), First() ? 1u << 27 : 1u << 24);
    page.SetConfig(config.get());
    for (std::uint32_t a = 1; a <= 17; ++a) AddDevices({{a, 0}});
    EXPECT_TRUE(page.Validate());
    EXPECT_TRUE(prompt.Shown.empty());
}

TEST_P(Kvd2PageTest, MoreThanSixteenDevicesStopTheCheck) {
    for (std::uint32_t a = 1; a <= 17; ++a) AddDevices({{a, 0}});
    EXPECT_FALSE(page.Validate());
    EXPECT_EQ(LastShown(), "Количество табло в конфигурации ограничено 16 шт.");
    EXPECT_EQ(errorCalls, 1);
    EXPECT_EQ(view.Calls, (std::vector<std::string>{"device list"}));
}

TEST_P(Kvd2PageTest, NothingIsEditedWithoutAHeldConfiguration) {
    config = ConfigBuilder(RegVersion(2, 1, 140)).NotLoaded().Make();
    page.SetConfig(config.get());
    EXPECT_FALSE(page.Held());
    page.AddDevice(std::nullopt);
    EXPECT_TRUE(view.Proposals.empty());
    page.SetConfig(nullptr);
    EXPECT_FALSE(page.Held());
    EXPECT_TRUE(page.DeviceRows().empty());
    EXPECT_TRUE(page.Validate());
}

INSTANTIATE_TEST_SUITE_P(Generations, Kvd2PageTest,
                         ::testing::Values(TKVD2Generation::First, TKVD2Generation::Second),
                         [](const auto& info) { return info.param == TKVD2Generation::First ? "First" : "Second"; });

// ---- What only one generation checks ----

class Kvd2PageChecks : public ::testing::Test {
protected:
    std::unique_ptr<TRegConfig> config = KVD2Config();
    RecordingView view;
    TScriptedPrompt prompt;
    int errorCalls = 0;

    TKVD2Page Page(TKVD2Generation generation) {
        TKVD2Page page(generation, view);
        page.SetConfig(config.get());
        page.OnValidateError = [this] { ++errorCalls; };
        return page;
    }
};

TEST_F(Kvd2PageChecks, ANinthElementStopsTheFirstGenerationCheckOnItsScreen) {
    auto& screens = config->KVD2v1.AddDevice({6, 0})->Displays;
    screens.resize(3);
    for (auto& s : screens) s.DisplayTime = 2;
    for (int i = 0; i < 9; ++i)
        screens[1].Elements.push_back(std::make_unique<TRegKVD2v1Config::TRegKVD2ConfigElementDiscrete>());
    screens[2].DisplayTime = 0;  // after the full screen: never reached
    TKVD2Page page = Page(TKVD2Generation::First);
    EXPECT_FALSE(page.Validate());
    ASSERT_EQ(prompt.Shown.size(), 1u);
    EXPECT_EQ(prompt.Shown[0].second, "Количество элементов в одном экране табло ограничено 8 шт.");
    EXPECT_EQ(errorCalls, 1);
    EXPECT_EQ(view.Device, KVD2RowData({6, 0}));
    EXPECT_EQ(view.Screen, 1);
}

TEST_F(Kvd2PageChecks, AnAddressOutsideTheRangeStopsTheSecondGenerationWithoutTheCallback) {
    config->KVD2v2.AddDevice({0, 0});
    TKVD2Page page = Page(TKVD2Generation::Second);
    EXPECT_FALSE(page.Validate());
    EXPECT_EQ(prompt.Shown.back().second,
              "Некорректное значение адреса табло в сети Modbus. Введите значение от 1 до 247.");
    EXPECT_EQ(errorCalls, 0);
    EXPECT_TRUE(view.Calls.empty());
    EXPECT_EQ(view.Device, std::nullopt);
}

TEST_F(Kvd2PageChecks, AnOversizedRecordPassesThePageAndFailsInTheModelCheck) {
    // Three devices of two screens with eight long texts each: well over
    // the record's 246 bytes, within every count limit.
    for (std::uint32_t a = 1; a <= 3; ++a) {
        auto& screens = config->KVD2v1.AddDevice({a, 0})->Displays;
        screens.resize(2);
        for (auto& s : screens) {
            s.DisplayTime = 3;
            for (int i = 0; i < 8; ++i) {
                auto text = std::make_unique<TRegKVD2v1Config::TRegKVD2ConfigElementText>();
                text->Text = std::string(20, 'x');
                s.Elements.push_back(std::move(text));
            }
        }
    }
    TKVD2Page page = Page(TKVD2Generation::First);
    EXPECT_FALSE(page.Validate());
    ASSERT_EQ(prompt.Shown.size(), 1u);
    EXPECT_EQ(prompt.Shown[0].first, "exception");
    EXPECT_NE(prompt.Shown[0].second.find("из 246"), std::string::npos);
    EXPECT_EQ(errorCalls, 1);
}
