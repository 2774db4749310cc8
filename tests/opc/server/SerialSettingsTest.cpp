// The serial transport's settings from the network's key, and a connect
// that cannot complete.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <future>

#include "opc/server/ModbusTransport.h"
#include "platform/Registry.h"
#include "support/LoopbackListener.h"
#include "support/TempSettings.h"
#include "tests/opc/server/ScriptedPort.h"

using namespace opcserver;

TEST(SerialSettings, LoadSettingsFromTheNetworkKey) {
    struct Case {
        const char* Name;
        std::function<void(rtl::TRegistry&)> Change;
        HRESULT Result;
    };
    const Case cases[] = {
        {"complete", [](rtl::TRegistry&) {}, S_OK},
        {"no stop bits", [](rtl::TRegistry& r) { r.DeleteValue("stopbits"); }, S_OK},
        {"stop bits 2", [](rtl::TRegistry& r) { r.WriteString("stopbits", "2"); }, S_OK},
        {"stop bits 3", [](rtl::TRegistry& r) { r.WriteString("stopbits", "3"); }, E_FAIL},
        {"baud rate as text", [](rtl::TRegistry& r) { r.WriteString("baudrate", "9600"); }, E_FAIL},
        {"no baud rate", [](rtl::TRegistry& r) { r.DeleteValue("baudrate"); }, E_FAIL},
        {"parity Even", [](rtl::TRegistry& r) { r.WriteString("parity", "Even"); }, E_FAIL},
        {"no parity", [](rtl::TRegistry& r) { r.DeleteValue("parity"); }, E_FAIL},
        {"expandable port", [](rtl::TRegistry& r) { r.WriteExpandString("port", "ttyS1"); }, S_OK},
        {"no port", [](rtl::TRegistry& r) { r.DeleteValue("port"); }, E_FAIL},
        {"port of 64 characters", [](rtl::TRegistry& r) { r.WriteString("port", std::string(64, 'p')); }, E_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempSettings settings;
        rtl::TRegistry key;
        key.SetRootKey(rtl::HKEY_CURRENT_USER);
        ASSERT_TRUE(key.OpenKey("\\Networks\\Line1", true));
        key.WriteInteger("baudrate", 19200);
        key.WriteString("parity", "odd");
        key.WriteString("stopbits", "1");
        key.WriteString("port", "ttyS0");
        c.Change(key);
        auto port = std::make_unique<opctest::ScriptedPort>();
        auto* scripted = port.get();
        CModbusRTU link(std::move(port));
        EXPECT_EQ(link.LoadSettings(key), c.Result);
        EXPECT_EQ(scripted->Opens, 0);  // settings are read, the port stays closed
        if (c.Result == S_OK) {
            EXPECT_EQ(link.ConnectionText().rfind("/dev/ttyS", 0), 0u) << link.ConnectionText();
            ASSERT_EQ(link.Open(), S_OK);
            EXPECT_EQ(scripted->Opens, 1);
        }
    }
}

// rts_control reaches the port as the line's RTS mode.
TEST(SerialSettings, RtsControlReachesThePort) {
    struct Case {
        const char* Name;
        std::function<void(rtl::TRegistry&)> Set;
        rtl::TSerialRts Rts;
    };
    const Case cases[] = {
        {"absent", [](rtl::TRegistry&) {}, rtl::srToggle},
        {"0", [](rtl::TRegistry& r) { r.WriteInteger("rts_control", 0); }, rtl::srOff},
        {"1", [](rtl::TRegistry& r) { r.WriteInteger("rts_control", 1); }, rtl::srOn},
        {"2", [](rtl::TRegistry& r) { r.WriteInteger("rts_control", 2); }, rtl::srToggle},
        {"7", [](rtl::TRegistry& r) { r.WriteInteger("rts_control", 7); }, rtl::srOff},
        {"as text", [](rtl::TRegistry& r) { r.WriteString("rts_control", "1"); }, rtl::srToggle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempSettings settings;
        rtl::TRegistry key;
        key.SetRootKey(rtl::HKEY_CURRENT_USER);
        ASSERT_TRUE(key.OpenKey("\\Networks\\Line1", true));
        key.WriteInteger("baudrate", 19200);
        key.WriteString("parity", "none");
        key.WriteString("port", "ttyS0");
        c.Set(key);
        auto port = std::make_unique<opctest::ScriptedPort>();
        auto* scripted = port.get();
        CModbusRTU link(std::move(port));
        ASSERT_EQ(link.LoadSettings(key), S_OK);
        ASSERT_EQ(link.Open(), S_OK);
        ASSERT_TRUE(scripted->Opened);
        EXPECT_EQ(scripted->Opened->Rts, c.Rts);
    }
}

TEST(EthernetConnect, WaitsNoLongerThanTheExchange) {
    // A listener whose queue is full drops further connection requests, so
    // the connect stays under way until the master gives up.
    testsupport::TLoopbackListener listener(0);
    sockaddr_in addr = listener.Address;
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(fd);
    }
    CModbusEth eth;
    ASSERT_EQ(eth.SetUrl("127.0.0.1:" + std::to_string(ntohs(addr.sin_port))), S_OK);
    auto done = std::async(std::launch::async, [&] {
        TModbusCommand3 read(0, 1);
        return eth.Transact(1, read, 300, 2);
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const HRESULT result = done.get();
    // A failed connect is not retried.
    EXPECT_EQ(result, MB_E_CONNECT) << std::hex << result;
    EXPECT_FALSE(eth.IsOpen());
    for (const int fd : fillers) ::close(fd);
}
