/*
 * Writes upgrade files of chosen size and header into a temporary directory and checks which ones
 * are accepted and what image comes back. It then builds device links from connection settings and
 * compares the transport, unit, reply timeout and device address with the chosen interface.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ModbusMaster/ModbusMaster.h"
#include "configurator/core/Devicecommands.h"
#include "support/TempDir.h"

using namespace Configurator;

namespace {

// Byte i after the header is the low byte of i * 7, so any position can be checked later. Size and
// header are part of the file name to keep the cases apart.
std::string WriteUpgradeFile(const testsupport::TempDir& dir, const std::string& head, std::size_t size) {
    std::string bytes = head;
    for (std::size_t i = bytes.size(); i < size; ++i) bytes.push_back(static_cast<char>(i * 7));
    bytes.resize(size);
    const std::string path = dir.File("fw" + std::to_string(size) + head + ".up");
    // The stream is a temporary, so the file is flushed and closed before its path is returned.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace

TEST(DeviceCommands, UpgradeFileSizeAndHeader) {
    testsupport::TempDir dir;
    struct Case {
        const char* head;
        std::size_t size;
        bool accepted;
    };
    // Both limits, 64 bytes and 1 MiB, are inclusive, and the header is case-sensitive.
    for (const Case& k : {Case{"U208", 63, false}, Case{"U208", 64, true}, Case{"U208", 1 << 20, true},
                          Case{"U208", (1 << 20) + 1, false}, Case{"U209", 64, false}, Case{"u208", 500, false},
                          Case{"", 0, false}}) {
        SCOPED_TRACE(testing::Message() << k.head << " " << k.size);
        const std::string path = WriteUpgradeFile(dir, k.head, k.size);
        // Old contents must be replaced, not added to; the size check below would notice three
        // extra bytes.
        std::vector<std::uint8_t> image{1, 2, 3};
        EXPECT_EQ(ReadUpgradeImage(path, image), k.accepted);
        if (!k.accepted) continue;
        ASSERT_EQ(image.size(), k.size - 4);
        // The image is the file from its fifth byte on.
        EXPECT_EQ(image.front(), static_cast<std::uint8_t>(4 * 7));
        // For 64 bytes this is 63 * 7 = 441, stored as 185.
        EXPECT_EQ(image.back(), static_cast<std::uint8_t>((k.size - 1) * 7));
    }
    std::vector<std::uint8_t> image;
    // A file that cannot be opened throws, while a bad one returns false.
    EXPECT_ANY_THROW(ReadUpgradeImage(dir.File("missing.up"), image));
}

TEST(DeviceCommands, LinkFromTheConnectionSettings) {
    struct Case {
        int interface;
        int serialTimeout, ethTimeout;
        std::uint8_t unit;
        std::uint32_t timeoutMs;
        std::uint32_t deviceAddress;  // after the call, from 5
    };
    // Timeouts are given in seconds and 0 becomes one second. The serial link takes unit 17 and
    // passes it on as the address; the network link uses unit 1 and leaves the address at 5.
    for (const Case& k : {Case{0, 0, 9, 17, 1000, 17}, Case{0, 3, 9, 17, 3000, 17}, Case{1, 9, 0, 1, 1000, 5},
                          Case{1, 9, 20, 1, 20000, 5}}) {
        SCOPED_TRACE(testing::Message() << "interface " << k.interface << " timeouts " << k.serialTimeout << "/"
                                        << k.ethTimeout);
        TConnectSettings s;
        s.Link = {k.interface, "/dev/ttyS7", 19200, 2, 1, 17, "mbtcp://127.0.0.1:1502"};
        s.SerialTimeout = k.serialTimeout;
        s.EthTimeout = k.ethTimeout;
        std::uint32_t address = 5;
        const TRecorderLink link = MakeDeviceLink(s, address);
        ASSERT_TRUE(link.Transport);
        EXPECT_EQ(link.Unit, k.unit);
        EXPECT_EQ(link.Transport->GetReplyTimeout(), k.timeoutMs);
        EXPECT_EQ(address, k.deviceAddress);
        EXPECT_EQ(link.Transport->Name(), k.interface == 0 ? "/dev/ttyS7" : "mbtcp://127.0.0.1:1502");
    }
    TConnectSettings other;
    // An unknown interface gives no transport and leaves the address alone.
    other.Link.Interface = 2;
    std::uint32_t address = 5;
    EXPECT_FALSE(MakeDeviceLink(other, address).Transport);
    EXPECT_EQ(address, 5u);
}
