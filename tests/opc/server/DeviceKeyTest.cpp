#include <gtest/gtest.h>

#include <functional>

#include "opc/server/DeviceRecords.h"
#include "platform/Registry.h"
#include "support/TempSettings.h"

using namespace opcserver;

TEST(DeviceKey, RequiredValuesClampsAndAddress) {
    using Change = std::function<void(rtl::TRegistry&)>;
    struct Case {
        const char* name;
        Change change;
        HRESULT result;
        std::uint8_t address;
        std::uint32_t data, config, retries, timeout;
        bool sync;
    };
    const Case cases[] = {
        {"complete", [](rtl::TRegistry&) {}, S_OK, 7, 500, 600000, 3, 800, false},
        {"no address", [](rtl::TRegistry& r) { r.DeleteValue("address"); }, E_FAIL},
        {"address as text", [](rtl::TRegistry& r) { r.WriteString("address", "7"); }, E_FAIL},
        {"address 0x1F7", [](rtl::TRegistry& r) { r.WriteInteger("address", 0x1F7); }, E_FAIL},
        {"address 256", [](rtl::TRegistry& r) { r.WriteInteger("address", 256); }, E_FAIL},
        {"address 0", [](rtl::TRegistry& r) { r.WriteInteger("address", 0); }, E_FAIL},
        {"address 255", [](rtl::TRegistry& r) { r.WriteInteger("address", 255); }, S_OK, 255, 500, 600000, 3, 800},
        {"no data rate", [](rtl::TRegistry& r) { r.DeleteValue("data_updaterate"); }, E_FAIL},
        {"no retries", [](rtl::TRegistry& r) { r.DeleteValue("retry_count"); }, E_FAIL},
        {"no timeout", [](rtl::TRegistry& r) { r.DeleteValue("timeout"); }, E_FAIL},
        {"timeout as text", [](rtl::TRegistry& r) { r.WriteString("timeout", "800"); }, E_FAIL},
        {"data 50", [](rtl::TRegistry& r) { r.WriteInteger("data_updaterate", 50); }, S_OK, 7, 100, 600000, 3, 800},
        {"data 20000", [](rtl::TRegistry& r) { r.WriteInteger("data_updaterate", 20000); }, S_OK, 7, 10000, 600000,
         3, 800},
        {"config 5000", [](rtl::TRegistry& r) { r.WriteInteger("config_updaterate", 5000); }, S_OK, 7, 500, 10000,
         3, 800},
        {"config 30000", [](rtl::TRegistry& r) { r.WriteInteger("config_updaterate", 30000); }, S_OK, 7, 500, 30000,
         3, 800},
        {"retries unbounded", [](rtl::TRegistry& r) { r.WriteInteger("retry_count", -1); }, S_OK, 7, 500, 600000,
         16, 800},
        {"timeout 0", [](rtl::TRegistry& r) { r.WriteInteger("timeout", 0); }, S_OK, 7, 500, 600000, 3, 50},
        {"timeout huge", [](rtl::TRegistry& r) { r.WriteInteger("timeout", -1); }, S_OK, 7, 500, 600000, 3, 32000},
        {"sync on", [](rtl::TRegistry& r) { r.WriteInteger("sync", 1); }, S_OK, 7, 500, 600000, 3, 800, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempSettings settings;
        rtl::TRegistry key;
        key.SetRootKey(rtl::HKEY_CURRENT_USER);
        ASSERT_TRUE(key.OpenKey("\\Networks\\Line1\\IO1", true));
        key.WriteInteger("address", 7);
        key.WriteInteger("data_updaterate", 500);
        key.WriteInteger("retry_count", 3);
        key.WriteInteger("timeout", 800);
        c.change(key);
        CDeviceItems device;
        ASSERT_EQ(device.LoadDeviceKey("IO1", key), c.result);
        EXPECT_EQ(device.name, "IO1");
        if (c.result != S_OK)
            continue;
        EXPECT_EQ(device.address, c.address);
        EXPECT_EQ(device.dataUpdateRate, c.data);
        EXPECT_EQ(device.configUpdateRate, c.config);
        EXPECT_EQ(device.retryCount, c.retries);
        EXPECT_EQ(device.timeout, c.timeout);
        EXPECT_EQ(device.sync, c.sync);
    }
}
