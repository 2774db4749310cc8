#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "opc/server/DAServer.h"
#include "platform/Registry.h"
#include "support/TempSettings.h"

using namespace opcserver;

namespace {

// A device with two groups that logs its reads and writes and refuses
// writes to element 9.
class FakeDevice : public CDeviceItems {
public:
    std::vector<std::string> log;
    ItemRecord records[4];

    bool ReadGroup(std::uint8_t code, std::uint8_t parameter, bool onDemand) override
    {
        log.push_back("read " + std::to_string(code) + "/" + std::to_string(parameter) + (onDemand ? " demand" : ""));
        return true;
    }
    bool WriteItem(std::uint8_t code, std::uint8_t element, Value& value, std::uint32_t, HRESULT& result) override
    {
        if (element == 9) {
            result = E_INVALIDARG;
            return false;
        }
        log.push_back("write " + std::to_string(code) + "." + std::to_string(element) + "=" +
                      std::to_string(value.AsDouble()));
        result = S_OK;
        return true;
    }
};

struct DAServerFixture : ::testing::Test {
    ItemSpace space;
    CDAServer server{space};
    FakeDevice device;
    ItemHandle h[4]{};

    void SetUp() override
    {
        PollGroup* outputs = device.AddGroup(0x13);
        PollGroup* analog = device.AddGroup(0x16);
        const std::uint8_t elements[] = {2, 9, 1, 0};
        PollGroup* groups[] = {outputs, outputs, analog, analog};
        for (int i = 0; i < 4; ++i) {
            device.records[i] = ItemRecord{&device, 0, groups[i], elements[i]};
            ASSERT_EQ(space.CreateItem(h[i], &device.records[i], {"Net", "IO", "", "I" + std::to_string(i)},
                                       AccessRights::ReadWrite, Value::FromR8(0)),
                      S_OK);
            device.records[i].handle = h[i];
        }
    }
};

} // namespace

TEST_F(DAServerFixture, ClientsAreCounted) {
    EXPECT_EQ(server.ClientCount(), 0);
    space.Connect(nullptr);
    space.Connect(nullptr);
    space.Disconnect(nullptr);
    EXPECT_EQ(server.ClientCount(), 1);
}

TEST_F(DAServerFixture, DeviceReadReadsEachGroupOnceInOrderOfFirstItem) {
    const ItemHandle handles[] = {h[2], h[0], h[3], h[1]};
    EXPECT_EQ(space.DeviceRead(handles), DA_READ_DONE);
    EXPECT_EQ(device.log, (std::vector<std::string>{"read 22/255 demand", "read 19/255 demand"}));
    device.log.clear();
    const ItemHandle same[] = {h[0], h[1]};
    space.DeviceRead(same);
    EXPECT_EQ(device.log, (std::vector<std::string>{"read 19/255 demand"}));
}

TEST_F(DAServerFixture, RefusedItemFailsAloneAndOthersAreWritten) {
    const ItemHandle handles[] = {h[0], h[1], h[2]};
    const Value values[] = {Value::FromR8(1), Value::FromR8(2), Value::FromString("1,5")};
    auto results = space.Write(handles, values, 0x419);
    EXPECT_EQ(results[0], S_OK);
    EXPECT_EQ(results[1], E_INVALIDARG);
    EXPECT_EQ(results[2], S_OK);
    EXPECT_EQ(device.log, (std::vector<std::string>{"write 19.2=1.000000", "write 22.1=1.500000"}));
}

TEST_F(DAServerFixture, ActivationKeepsTheWatchedGroups) {
    const ItemHandle outputsTwice[] = {h[0], h[1]};
    space.Activate(outputsTwice);
    ASSERT_EQ(device.activeGroups.size(), 1u);
    EXPECT_EQ(device.activeGroups[0]->code, 0x13);
    EXPECT_EQ(device.activeGroups[0]->activeItems.load(), 2);
    const ItemHandle analog[] = {h[3]};
    space.Activate(analog);
    EXPECT_EQ(device.activeGroups.size(), 2u);
    space.Deactivate(std::span(outputsTwice, 1));
    EXPECT_EQ(device.activeGroups.size(), 2u); // one output item still watched
    space.Deactivate(std::span(outputsTwice + 1, 1));
    ASSERT_EQ(device.activeGroups.size(), 1u);
    EXPECT_EQ(device.activeGroups[0]->code, 0x16);
}

TEST_F(DAServerFixture, ErrorStringIds) {
    std::uint32_t id = 0;
    EXPECT_EQ(server.ErrorStringId(0xC0048304, id), S_OK);
    EXPECT_EQ(id, 204u);
    EXPECT_EQ(server.ErrorStringId(0xC0048407, id), E_FAIL);
    EXPECT_EQ(server.AvailableLocales().size(), 7u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(server.replacement.value), 0xFFC00000u);
    EXPECT_FALSE(server.replacement.on);
}

TEST(DASettings, ServerKeyValues) {
    using Fill = std::function<void(rtl::TRegistry&)>;
    struct Case {
        const char* name;
        Fill fill;
        std::uint32_t scan, minUpdate;
        bool replace;
        std::uint32_t replaceBits;
    };
    const Case cases[] = {
        {"no key", nullptr, 100, 100, false, 0xFFC00000},
        {"empty key", [](rtl::TRegistry&) {}, 100, 100, false, 0xFFC00000},
        {"scan 50", [](rtl::TRegistry& k) { k.WriteInteger("SCANRATE", 50); }, 100, 100, false, 0xFFC00000},
        {"scan 20000", [](rtl::TRegistry& k) { k.WriteInteger("SCANRATE", 20000); }, 10000, 100, false, 0xFFC00000},
        {"scan 250 min 20000",
         [](rtl::TRegistry& k) {
             k.WriteInteger("SCANRATE", 250);
             k.WriteInteger("MINUPDATERATE", 20000);
         },
         250, 10000, false, 0xFFC00000},
        {"scan as binary",
         [](rtl::TRegistry& k) {
             const std::uint8_t bytes[] = {0xF4, 0x01, 0, 0, 9};
             k.WriteBinaryData("SCANRATE", bytes, 5);
         },
         500, 100, false, 0xFFC00000},
        {"replace 0", [](rtl::TRegistry& k) { k.WriteInteger("REPLACENANFWITH", 0); }, 100, 100, true, 0},
        {"replace 1.0", [](rtl::TRegistry& k) { k.WriteInteger("REPLACENANFWITH", 0x3F800000); }, 100, 100, true,
         0x3F800000},
        {"replace as text", [](rtl::TRegistry& k) { k.WriteString("REPLACENANFWITH", "0"); }, 100, 100, false,
         0xFFC00000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempSettings settings("RS_SETTINGS_MACHINE");
        if (c.fill) {
            rtl::TRegistry key;
            key.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
            ASSERT_TRUE(key.OpenKey("\\SOFTWARE\\Kelvarin\\Varnoko-TL\\OPC", true));
            c.fill(key);
            key.CloseKey();
        }
        ItemSpace space;
        CDAServer server(space);
        ASSERT_EQ(server.LoadSettingsAndInitialize(), S_OK);
        EXPECT_EQ(server.scanRate, c.scan);
        EXPECT_EQ(server.minUpdateRate, c.minUpdate);
        EXPECT_EQ(server.replacement.on, c.replace);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(server.replacement.value), c.replaceBits);
    }
}
