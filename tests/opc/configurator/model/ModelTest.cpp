#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "opc/configurator/model/Quandrelounit.h"
#include "platform/Format.h"

namespace {

TOPCCfgNetwork& AddNetwork(TQuandrelo& q, const std::string& name, std::int32_t type = 0, const std::string& port = "") {
    auto n = std::make_unique<TOPCCfgNetwork>();
    n->name = name;
    n->type = type;
    n->port = port;
    return q.AddNetwork(std::move(n));
}

TOPCCfgDevice& AddDevice(TOPCCfgNetwork& n, const std::string& name, std::int32_t address) {
    auto d = std::make_unique<TOPCCfgDevice>();
    d->name = name;
    d->address = address;
    return n.AddDevice(std::move(d));
}

TEST(OpcModel, NameChecksGiveTheirCodes) {
    TQuandrelo q;
    TOPCCfgNetwork& net01 = AddNetwork(q, "net01");
    AddNetwork(q, "Line7");
    AddDevice(net01, "device01", 1);
    TOPCCfgDevice& other = AddDevice(net01, "Boiler", 2);
    const struct {
        const char* name;
        TCfgCheck expected;
    } cases[] = {
        {"", cfgEmpty},
        {"net 2", cfgBadChar},
        {"net_2", cfgBadChar},
        {"сеть", cfgBadChar},
        {"a/../b", cfgBadChar},
        {"net01", cfgUsed},
        {"NET01", cfgUsed},  // the store's keys would merge
        {"line7", cfgUsed},
        {"device01", cfgOk},
        {"net02", cfgOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(q.CheckNewNetworkName(c.name), c.expected);
    }
    // Renaming skips the object itself; device names live per network.
    EXPECT_EQ(q.CheckNetworkName(&net01, "NET01"), cfgOk);
    EXPECT_EQ(q.CheckNetworkName(&net01, "LINE7"), cfgUsed);
    EXPECT_EQ(net01.CheckNewDeviceName("DEVICE01"), cfgUsed);
    EXPECT_EQ(net01.CheckNewDeviceName("net01"), cfgOk);
    EXPECT_EQ(net01.CheckDeviceName(&other, "boiler", false), cfgOk);
    EXPECT_EQ(net01.CheckDeviceName(&other, "boiler", true), cfgUsed);
    EXPECT_EQ(net01.CheckDeviceName(&other, "dev ice", false), cfgBadChar);
}

TEST(OpcModel, AddressesAndPortsAreCheckedWithinTheirScope) {
    TQuandrelo q;
    TOPCCfgNetwork& serial = AddNetwork(q, "net01", 0, "/dev/ttyS0");
    TOPCCfgNetwork& eth = AddNetwork(q, "net02", 1, "/dev/ttyS1");
    TOPCCfgDevice& d1 = AddDevice(serial, "d1", 1);
    AddDevice(serial, "d2", 247);
    const struct {
        std::int32_t address;
        bool isNew;
        TCfgCheck expected;
    } addresses[] = {
        {0, false, cfgEmpty}, {256, false, cfgEmpty}, {-1, false, cfgEmpty}, {248, false, cfgOk},
        {255, false, cfgOk},  {247, false, cfgUsed},  {1, false, cfgOk},     {1, true, cfgUsed},
    };
    for (const auto& c : addresses) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(serial.CheckDeviceAddress(&d1, c.address, c.isNew), c.expected);
    }

    EXPECT_EQ(q.CheckNetworkPort(&serial, "", false), cfgEmpty);
    EXPECT_EQ(q.CheckNetworkPort(&serial, "/dev/ttyS0", false), cfgOk);
    EXPECT_EQ(q.CheckNetworkPort(&serial, "/dev/ttyS0", true), cfgUsed);
    EXPECT_EQ(q.CheckNetworkPort(&serial, "/dev/ttys0", true), cfgOk);  // another device file
    // Only networks of the same line kind count.
    EXPECT_EQ(q.CheckNetworkPort(&serial, "/dev/ttyS1", true), cfgOk);
    EXPECT_EQ(q.CheckNetworkPort(&eth, "/dev/ttyS1", true), cfgUsed);
}

TEST(OpcModel, GeneratedNamesFillTheFirstGap) {
    TQuandrelo q;
    AddNetwork(q, "net01");
    AddNetwork(q, "NET03");
    EXPECT_EQ(q.NewNetworkName(nullptr)->name, "net02");
    AddNetwork(q, "net02");
    EXPECT_EQ(q.NewNetworkName(nullptr)->name, "net04");
    for (unsigned i = 4; i <= 99; ++i) AddNetwork(q, rtl::Format("net%.2u", i));
    EXPECT_EQ(q.NewNetworkName(nullptr)->name, "net100");
    EXPECT_EQ(q.NetworkCount(), 99);  // a new network is in no list

    TOPCCfgNetwork n;
    AddDevice(n, "device02", 5);
    EXPECT_EQ(n.NewDeviceName(nullptr)->name, "device01");
}

TEST(OpcModel, AnExhaustedNameSearchTakesItsLastCandidate) {
    TOPCCfgNetwork n;
    for (unsigned i = 1; i <= 65534; ++i) AddDevice(n, rtl::Format("device%.2u", i), 1);
    const auto d = n.NewDeviceName(nullptr);
    EXPECT_EQ(d->name, "device65534");
    EXPECT_EQ(n.CheckNewDeviceName(d->name), cfgUsed);
}

TEST(OpcModel, NewDevicesCopyTheTemplateAndProposeAnAddress) {
    TOPCCfgDevice templ;
    templ.type = 3;
    templ.timeout = 900;
    const struct {
        std::int32_t networkType;
        bool withTemplate;
        std::int32_t templAddress;
        std::int32_t proposed;
    } cases[] = {
        {0, true, 246, 247}, {0, true, 247, 247}, {0, true, 250, 250}, {0, true, 1, 2},
        {0, false, 9, 1},    {1, true, 246, 1},   {1, false, 9, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.networkType << " " << c.withTemplate << " " << c.templAddress);
        TOPCCfgNetwork n;
        n.type = c.networkType;
        AddDevice(n, "device01", 1);
        templ.address = c.templAddress;
        const auto d = n.NewDeviceName(c.withTemplate ? &templ : nullptr);
        EXPECT_EQ(d->address, c.proposed);
        EXPECT_EQ(d->name, "device02");
        EXPECT_EQ(d->timeout, c.withTemplate ? 900 : 500);
        EXPECT_EQ(d->type, c.withTemplate ? 3 : 0);
    }
    // The proposal is not compared with the devices already there.
    TOPCCfgNetwork eth;
    eth.type = 1;
    TOPCCfgDevice& first = AddDevice(eth, "device01", 1);
    const auto d = eth.NewDeviceName(&first);
    EXPECT_EQ(d->address, 1);
    EXPECT_EQ(eth.CheckDeviceAddress(d.get(), d->address, true), cfgUsed);
}

TEST(OpcModel, ACopiedNetworkKeepsTheLineAndNoDevices) {
    TQuandrelo q;
    TOPCCfgNetwork& source = AddNetwork(q, "net01", 0, "/dev/ttyUSB0");
    source.baudrate = 9600;
    source.parity = 2;
    source.TimeSync = true;
    AddDevice(source, "device01", 1);
    const auto copy = q.NewNetworkName(&source);
    EXPECT_EQ(copy->name, "net02");
    EXPECT_EQ(copy->port, "/dev/ttyUSB0");
    EXPECT_EQ(copy->baudrate, 9600);
    EXPECT_EQ(copy->parity, 2);
    EXPECT_TRUE(copy->TimeSync);
    EXPECT_EQ(copy->DeviceCount(), 0);

    TOPCCfgNetwork target;
    AddDevice(target, "x", 3);
    target = source;
    EXPECT_EQ(target.name, "net01");
    EXPECT_EQ(target.DeviceCount(), 0);
    EXPECT_EQ(source.DeviceCount(), 1);
}

TEST(OpcModel, ResetKeepsTheServerRatesAndServiceMode) {
    TQuandrelo q;
    q.scanrate = 300;
    q.min_updaterate = 400;
    q.service = true;
    q.syncdir = "/srv/archive";
    q.TimeSync = true;
    q.schedule = {"5", "6", "7", "8", "1"};
    AddDevice(AddNetwork(q, "net01"), "d", 1);
    q.Reset();
    EXPECT_EQ(q.scanrate, 300);
    EXPECT_EQ(q.min_updaterate, 400);
    EXPECT_TRUE(q.service);
    EXPECT_EQ(q.syncdir, "");
    EXPECT_FALSE(q.TimeSync);
    EXPECT_EQ(q.schedule, TQuandrelo::DefaultSchedule());
    EXPECT_EQ(q.NetworkCount(), 0);
}

TEST(OpcModel, CheckDeleteAndCounts) {
    TQuandrelo q;
    EXPECT_EQ(q.Check(), 1);
    TOPCCfgNetwork& a = AddNetwork(q, "a");
    TOPCCfgNetwork& b = AddNetwork(q, "b");
    EXPECT_EQ(q.Check(), 2);
    TOPCCfgDevice& d = AddDevice(b, "d1", 1);
    AddDevice(b, "d2", 2);
    AddDevice(a, "d1", 1);
    EXPECT_EQ(q.Check(), 0);
    EXPECT_EQ(q.DeviceCount(), 3);

    TOPCCfgDevice stranger;
    b.DeleteDevice(&stranger);  // not in the list: left alone
    EXPECT_EQ(b.DeviceCount(), 2);
    b.DeleteDevice(&d);
    ASSERT_EQ(b.DeviceCount(), 1);
    EXPECT_EQ(b.Device(0).name, "d2");
    q.DeleteNetwork(&a);
    ASSERT_EQ(q.NetworkCount(), 1);
    EXPECT_EQ(q.Network(0).name, "b");
    EXPECT_EQ(q.DeviceCount(), 1);
}

TEST(OpcModel, DeviceTypeNames) {
    const struct {
        std::int32_t type;
        const char* name;
    } cases[] = {{0, "ВАРНОКО-ТиЭЛ"}, {1, "Треско-5xx"}, {3, "ВАРНОКО-ЛДН"}, {10, "Треско-534"}, {11, "?"}, {-1, "?"}};
    for (const auto& c : cases) EXPECT_EQ(DeviceTypeName(c.type), c.name) << c.type;
    TOPCCfgDevice d;
    d.type = 2;
    EXPECT_EQ(d.TypeName(), "ВАРНОКО-Венкс");
}

}  // namespace
