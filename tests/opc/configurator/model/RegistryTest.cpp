#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/OpcConfigFixture.h"
#include "opc/configurator/model/Quandrelounit.h"
#include "platform/Registry.h"
#include "platform/StringList.h"
#include "support/TempSettings.h"
#include "support/TestData.h"

namespace {

using rtl::TRegistry;
const std::string Opc = "\\SOFTWARE\\Kelvarin\\Varnoko-TL\\OPC";

std::string ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Machine : TRegistry {
    Machine() { SetRootKey(rtl::HKEY_LOCAL_MACHINE); }
};

// Every key below path with its values in store order: name, type, value.
void List(const std::string& path, std::string& out) {
    TRegistry reg(rtl::KEY_READ);
    reg.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(path)) return;
    out += "[" + path.substr(1) + "]\n";
    rtl::TStringList names;
    reg.GetValueNames(names);
    for (int i = 0; i < names.Count(); ++i) {
        const std::string& n = names[i];
        switch (reg.GetDataType(n)) {
            case rtl::rdInteger: out += n + " dword " + std::to_string(reg.ReadInteger(n)) + "\n"; break;
            case rtl::rdString: out += n + " sz \"" + reg.ReadString(n) + "\"\n"; break;
            default: out += n + " other\n";
        }
    }
    rtl::TStringList keys;
    reg.GetKeyNames(keys);
    for (int i = 0; i < keys.Count(); ++i) List(path + "\\" + keys[i], out);
}

std::string Listing() {
    std::string out;
    List(Opc, out);
    return out;
}

void Write(const std::string& key, const std::string& name, std::int32_t value) {
    TRegistry reg;
    reg.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteInteger(name, value);
}

void WriteText(const std::string& key, const std::string& name, const std::string& value) {
    TRegistry reg;
    reg.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString(name, value);
}

struct OpcStore : ::testing::Test {
    testsupport::TempSettings settings{"RS_SETTINGS_MACHINE"};
};

TEST_F(OpcStore, AnApplyWritesTheTreeTheServerReads) {
    // Leftovers of an older apply: a deleted network and a renamed device go.
    Write(Opc + "\\NET\\old\\DEVICE\\d", "address", 1);
    Write(Opc + "\\NET\\net01\\DEVICE\\renamed", "address", 4);
    Write(Opc + "\\NET\\net01", "baudrate", 1);
    opcfixture::Plant().SaveToRegistry();
    const std::string expected = ReadBytes((testsupport::TestDataFolder() / "opccfg" / "plant.listing").string());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Listing(), expected);

    // An empty model leaves an empty network list.
    TQuandrelo empty;
    empty.SaveToRegistry();
    Machine reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(Opc + "\\NET"));
    EXPECT_FALSE(reg.HasSubKeys());
}

TEST_F(OpcStore, HandSetValuesSurviveAnApplyWhereTheirKeysStay) {
    opcfixture::Plant().SaveToRegistry();
    Write(Opc, "SYNCPERIOD", 14);
    Write(Opc, "REPLACENANFWITH", 0x7FC00000);
    Write(Opc + "\\NET\\net01\\DEVICE\\device01", "config_updaterate", 60000);
    Write(Opc + "\\NET\\net01\\DEVICE\\device02", "config_updaterate", 20000);
    Write(Opc + "\\Extra", "x", 1);

    TQuandrelo q = opcfixture::Plant();
    q.scanrate = 999;
    q.Network(0).Device(1).name = "boiler";  // its hand-set value goes with the old key
    q.SaveToRegistry();

    Machine reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(Opc));
    EXPECT_EQ(reg.ReadInteger("SCANRATE"), 999);
    EXPECT_EQ(reg.ReadInteger("SYNCPERIOD"), 14);
    EXPECT_EQ(reg.ReadInteger("REPLACENANFWITH"), 0x7FC00000);
    EXPECT_TRUE(reg.KeyExists(Opc + "\\Extra"));
    ASSERT_TRUE(reg.OpenKeyReadOnly(Opc + "\\NET\\NET01\\DEVICE\\DEVICE01"));
    EXPECT_EQ(reg.ReadInteger("config_updaterate"), 60000);
    EXPECT_EQ(reg.ReadInteger("address"), 3);
    ASSERT_TRUE(reg.OpenKeyReadOnly(Opc + "\\NET\\net01\\DEVICE\\boiler"));
    EXPECT_FALSE(reg.ValueExists("config_updaterate"));
    EXPECT_FALSE(reg.KeyExists(Opc + "\\NET\\net01\\DEVICE\\device02"));
}

// The store cannot replace its file: a limit on file size stops the write
// even for root, which permissions would not.
struct FileSizeLimit {
    rlimit old{};
    void (*oldHandler)(int);
    FileSizeLimit() {
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit tight = old;
        tight.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
};

TEST_F(OpcStore, AFailedApplyRaisesAndLeavesThePreviousFile) {
    opcfixture::Plant().SaveToRegistry();
    Write(Opc, "SYNCPERIOD", 14);
    const std::string before = ReadBytes(settings.File());
    ASSERT_FALSE(before.empty());

    TQuandrelo changed = opcfixture::Plant();
    changed.DeleteNetwork(&changed.Network(1));
    changed.scanrate = 1;
    {
        FileSizeLimit limit;
        EXPECT_THROW(changed.SaveToRegistry(), rtl::ERegistryException);
    }
    EXPECT_EQ(ReadBytes(settings.File()), before);

    // A damaged store file is not overwritten either.
    std::ofstream(settings.File(), std::ios::app) << "garbage line\n";
    const std::string damaged = ReadBytes(settings.File());
    EXPECT_THROW(changed.SaveToRegistry(), rtl::ERegistryException);
    EXPECT_EQ(ReadBytes(settings.File()), damaged);
}

// A store that is a folder is no store: the configurator says so, shows an
// empty plant and does not apply over it.
TEST_F(OpcStore, AStoreThatIsAFolderIsToldAndNotAppliedOver) {
    std::filesystem::remove_all(settings.File());
    std::filesystem::create_directory(settings.File());
    const std::string text = MachineStoreDamageText();
    EXPECT_NE(text.find("\"" + settings.File() + "\" не прочитано: это папка, а не файл"), std::string::npos)
        << text;
    TQuandrelo read;
    read.LoadFromRegistry();
    EXPECT_EQ(read.NetworkCount(), 0);
    EXPECT_THROW(opcfixture::Plant().SaveToRegistry(), rtl::ERegistryException);
    EXPECT_TRUE(std::filesystem::is_directory(settings.File()));
    std::filesystem::remove_all(settings.File());
}

TEST_F(OpcStore, TheReaderGivesBackWhatWasApplied) {
    const TQuandrelo plant = opcfixture::Plant();
    plant.SaveToRegistry();
    TQuandrelo read;
    read.LoadFromRegistry();
    EXPECT_EQ(opcfixture::Dump(read), opcfixture::Dump(plant));
}

TEST_F(OpcStore, TheReaderFallsBackAndLeavesOutWhatTheServerCouldNotUse) {
    const std::string net = Opc + "\\NET\\";
    auto serial = [&](const std::string& name) {
        WriteText(net + name, "port", "/dev/ttyS0");
        Write(net + name, "baudrate", 9600);
        Write(net + name, "exclusive", 0);
        WriteText(net + name, "parity", "even");
    };
    auto device = [&](const std::string& path) {
        for (const char* v : {"address", "data_updaterate", "retry_count", "timeout"}) Write(path, v, 7);
    };
    WriteText(Opc, "SCANRATE", "300");
    WriteText(Opc, "TimeSync_Min", "");
    Write(Opc, "TimeSync_Hour", 5);
    WriteText(Opc, "TimeSync_DOW", "сб");
    serial("a1good");
    WriteText(net + "a1good", "stopbits", "3");
    device(net + "a1good\\DEVICE\\notype");
    device(net + "a1good\\DEVICE\\type12");
    Write(net + "a1good\\DEVICE\\type12", "type", 12);
    device(net + "a1good\\DEVICE\\typetext");
    WriteText(net + "a1good\\DEVICE\\typetext", "type", "3");
    device(net + "a1good\\DEVICE\\notimeout");
    {
        Machine reg;
        ASSERT_TRUE(reg.OpenKey(net + "a1good\\DEVICE\\notimeout", false));
        reg.DeleteValue("timeout");
    }
    serial("b2odd");
    WriteText(net + "b2odd", "parity", "Odd");
    serial("c3nobaud");
    {
        Machine reg;
        ASSERT_TRUE(reg.OpenKey(net + "c3nobaud", false));
        reg.DeleteValue("baudrate");
    }
    Write(net + "d4other", "type", 7);
    Write(net + "e5eth", "type", 1);
    WriteText(net + "e5eth", "eth_host", "10.1.1.1");  // no eth_port

    TQuandrelo q;
    q.LoadFromRegistry();
    EXPECT_EQ(q.scanrate, 75);
    EXPECT_EQ(q.min_updaterate, 150);
    EXPECT_FALSE(q.service);
    EXPECT_EQ(q.schedule, (std::array<std::string, 5>{"0", "0", "*", "*", "сб"}));
    ASSERT_EQ(q.NetworkCount(), 2);
    const TOPCCfgNetwork& good = q.Network(0);
    EXPECT_EQ(good.name, "a1good");
    EXPECT_EQ(good.parity, 2);
    EXPECT_EQ(good.stopbits, 0);
    EXPECT_EQ(good.rts_control, 2);
    EXPECT_FALSE(good.exclusive);
    ASSERT_EQ(good.DeviceCount(), 2);
    EXPECT_EQ(good.Device(0).name, "notype");
    EXPECT_EQ(good.Device(0).type, 0);
    EXPECT_EQ(good.Device(1).name, "type12");
    EXPECT_EQ(good.Device(1).type, 0);
    EXPECT_EQ(q.Network(1).name, "d4other");
    EXPECT_EQ(q.Network(1).type, 7);
}

TEST_F(OpcStore, ANetworkOfAnotherLineKindIsWrittenWithItsTypeAndTimeSyncAlone) {
    TQuandrelo q;
    auto n = std::make_unique<TOPCCfgNetwork>();
    n->name = "odd1";
    n->type = 2;
    auto d = std::make_unique<TOPCCfgDevice>();
    d->type = 1;  // no device of the server's, yet kept
    n->AddDevice(std::move(d));
    q.AddNetwork(std::move(n));
    q.SaveToRegistry();
    std::string listing;
    List(Opc + "\\NET\\odd1", listing);
    EXPECT_EQ(listing,
              "[SOFTWARE\\Kelvarin\\Varnoko-TL\\OPC\\NET\\odd1]\ntype dword 2\nTimeSync dword 0\n"
              "[SOFTWARE\\Kelvarin\\Varnoko-TL\\OPC\\NET\\odd1\\DEVICE]\n"
              "[SOFTWARE\\Kelvarin\\Varnoko-TL\\OPC\\NET\\odd1\\DEVICE\\device]\naddress dword 1\ntype dword 1\n"
              "data_updaterate dword 1000\nretry_count dword 2\ntimeout dword 500\ndo_control dword 0\nsync dword 0\n");
}

TEST_F(OpcStore, AMissingOpcKeyLeavesTheModel) {
    TQuandrelo q;
    q.scanrate = 123;
    q.LoadFromRegistry();
    EXPECT_EQ(q.scanrate, 123);
    EXPECT_EQ(q.NetworkCount(), 0);
}

}  // namespace
