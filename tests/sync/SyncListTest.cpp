#include "sync/Synclist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "platform/RegistryIniFile.h"
#include "platform/StringList.h"
#include "support/StringListLines.h"
#include "support/TempSettings.h"

namespace {

using namespace RegSynchronizer;
using V = std::vector<std::string>;

const std::string ListKey = "Software\\Test\\Viewer\\Sync";

std::unique_ptr<TSyncDeviceItem> Serial(const std::string& port, std::uint32_t address,
                                        std::uint32_t baud = 115200, const std::string& description = "") {
    auto d = std::make_unique<TSyncDeviceItem>();
    d->Host = port;
    d->Address = address;
    d->BaudRate = baud;
    d->Description = description;
    return d;
}

std::unique_ptr<TSyncDeviceItem> Network(const std::string& host, const std::string& description = "") {
    auto d = std::make_unique<TSyncDeviceItem>();
    d->Interface = 1;
    d->Host = host;
    d->Description = description;
    return d;
}

// "host/address" per entry, in list order.
V Order(const std::vector<TSyncDeviceItem*>& items) {
    V out;
    for (const auto* d : items) out.push_back(d->Host + "/" + std::to_string(d->Address) + d->Description);
    return out;
}
V Order(const TSyncList& list) {
    std::vector<TSyncDeviceItem*> items;
    for (const auto& d : list.Items()) items.push_back(d.get());
    return Order(items);
}

TEST(SyncList, SortsByInterfaceHostAndSerialAddressWhateverTheAddingOrder) {
    std::vector<int> order = {0, 1, 2, 3};
    do {
        TSyncList list;
        for (int i : order) {
            if (i == 3) list.Add(Network("10.0.0.1"));
            else list.Add(Serial("COM1", std::vector<std::uint32_t>{7, 2, 5}[static_cast<std::size_t>(i)]));
        }
        EXPECT_EQ(Order(list), (V{"COM1/2", "COM1/5", "COM1/7", "10.0.0.1/1"}));
        EXPECT_TRUE(list.Hosts().empty());  // Add does not regroup
        list.BuildHosts();
        ASSERT_EQ(list.Hosts().size(), 2u);
        EXPECT_EQ(Order(list.Hosts()[0]->Devices), (V{"COM1/2", "COM1/5", "COM1/7"}));
        EXPECT_EQ(Order(list.Hosts()[1]->Devices), (V{"10.0.0.1/1"}));
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(SyncList, GroupsByExactHostTextButSortsLetterCaseTogether) {
    const struct {
        const char* name;
        std::function<void(TSyncList&)> fill;
        V items;
        std::vector<V> hosts;
    } cases[] = {
        {"ports differing in case",
         [](TSyncList& l) {
             l.Add(Serial("COM1", 3));
             l.Add(Serial("com1", 1));
             l.Add(Serial("COM1", 2));
         },
         {"com1/1", "COM1/2", "COM1/3"},
         {{"com1/1"}, {"COM1/2", "COM1/3"}}},
        {"two network entries of one address keep their order",
         [](TSyncList& l) {
             l.Add(Network("mbtcp://10.0.0.2", "b"));
             l.Add(Network("mbtcp://10.0.0.2", "a"));
         },
         {"mbtcp://10.0.0.2/1b", "mbtcp://10.0.0.2/1a"},
         {{"mbtcp://10.0.0.2/1b", "mbtcp://10.0.0.2/1a"}}},
        {"an entry without archives or disabled takes no part",
         [](TSyncList& l) {
             auto none = Serial("COM2", 1);
             none->Data = none->EventLog = none->Report = none->Tags = false;
             l.Add(std::move(none));
             auto off = Serial("COM2", 2);
             off->Enabled = false;
             l.Add(std::move(off));
             auto tags = Serial("COM2", 3);
             tags->Data = tags->EventLog = tags->Report = false;
             l.Add(std::move(tags));
         },
         {"COM2/1", "COM2/2", "COM2/3"},
         {{"COM2/3"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSyncList list;
        c.fill(list);
        list.BuildHosts();
        EXPECT_EQ(Order(list), c.items);
        std::vector<V> hosts;
        for (const auto& h : list.Hosts()) {
            hosts.push_back(Order(h->Devices));
            for (auto* d : h->Devices) EXPECT_EQ(d->HostItem, h.get());
        }
        EXPECT_EQ(hosts, c.hosts);
        for (const auto& d : list.Items()) {
            const bool active = std::find(list.Active().begin(), list.Active().end(), d.get()) != list.Active().end();
            EXPECT_EQ(active, d->HostItem != nullptr) << d->Address;
        }
    }
}

TEST(SyncList, HostTakesTheLinkSettingsOfItsFirstActiveRecorder) {
    TSyncList list;
    auto first = Serial("COM4", 1, 9600);
    first->Enabled = false;
    list.Add(std::move(first));
    list.Add(Serial("COM4", 2, 19200));
    list.Add(Serial("COM4", 3, 38400));
    list.BuildHosts();
    ASSERT_EQ(list.Hosts().size(), 1u);
    EXPECT_EQ(list.Hosts()[0]->BaudRate, 19200u);
    EXPECT_EQ(list.Hosts()[0]->Log.Count(), 0);
}

TEST(SyncList, DeleteAndExchangeDropTheGroupingWithoutRegrouping) {
    TSyncList list;
    for (std::uint32_t a : {1, 2, 3}) list.Add(Serial("COM1", a));
    list.BuildHosts();
    list.Exchange(0, 2);
    EXPECT_EQ(Order(list), (V{"COM1/3", "COM1/2", "COM1/1"}));
    EXPECT_EQ(list.Hosts().size(), 1u);
    list.Delete(1);
    EXPECT_EQ(Order(list), (V{"COM1/3", "COM1/1"}));
    EXPECT_TRUE(list.Hosts().empty());
    EXPECT_TRUE(list.Active().empty());
    for (const auto& d : list.Items()) EXPECT_EQ(d->HostItem, nullptr);
    EXPECT_THROW(list.Delete(5), std::out_of_range);
}

TEST(SyncList, CaptionsNameThePortSettingsOrTheAddressAsItStands) {
    const struct {
        int interface;
        const char* host;
        int parity;
        int stopbits;
        const char* caption;
        const char* longCaption;
    } cases[] = {
        {0, "COM3", 0, 0, "COM3 (115200 - нет - 1)", "5 @ COM3 (115200 - нет - 1)"},
        {0, "/dev/ttyUSB0", 1, 1, "/dev/ttyUSB0 (115200 - нечетный - 2)", "5 @ /dev/ttyUSB0 (115200 - нечетный - 2)"},
        {0, "COM3", 2, 0, "COM3 (115200 - четный - 1)", "5 @ COM3 (115200 - четный - 1)"},
        {0, "COM3", 3, 0, "COM3 (115200 - маркер - 1)", "5 @ COM3 (115200 - маркер - 1)"},
        {1, "mbudp://host:%s:5020", 0, 0, "mbudp://host:%s:5020", "mbudp://host:%s:5020"},
        {2, "COM3", 0, 0, "", ""},
    };
    for (const auto& c : cases) {
        TSyncDeviceItem d;
        d.Interface = c.interface;
        d.Host = c.host;
        d.Parity = c.parity;
        d.Stopbits = c.stopbits;
        d.Address = 5;
        EXPECT_EQ(d.Caption(), c.caption);
        EXPECT_EQ(d.LongCaption(), c.longCaption);
    }
}

TEST(SyncList, AssignCopiesEveryMemberWithTheRunData) {
    TSyncList source;
    source.Modified = true;
    auto d = Serial("COM1", 9, 57600, "склад");
    d->Timeout = 2500;
    d->Report = false;
    d->State = 2;
    d->Passes = 4;
    d->Errors = 3;
    d->Queued = 1;
    d->SetStatus("загрузка данных");
    source.Add(std::move(d));
    source.BuildHosts();

    TSyncList copy;
    copy.Add(Serial("COM7", 1));
    copy.Assign(source);
    EXPECT_TRUE(copy.Modified);
    ASSERT_EQ(copy.Count(), 1);
    const TSyncDeviceItem& c = copy.Item(0);
    EXPECT_NE(&c, &source.Item(0));
    EXPECT_EQ(c.LongCaption(), "9 @ COM1 (57600 - нет - 1)");
    EXPECT_EQ(c.Description, "склад");
    EXPECT_EQ(c.Timeout, 2500u);
    EXPECT_FALSE(c.Report);
    EXPECT_EQ(c.State.load(), 2);
    EXPECT_EQ(c.Passes.load(), 4u);
    EXPECT_EQ(c.Errors.load(), 3);
    EXPECT_EQ(c.Queued.load(), 1);
    EXPECT_EQ(c.Status(), "загрузка данных");
    ASSERT_EQ(copy.Hosts().size(), 1u);
    EXPECT_EQ(c.HostItem, copy.Hosts()[0].get());
}

// ---- the stored form ----

// The keys of a valid entry, each overridable, written as text as a hand
// edited file or an older program may hold them.
struct Keys {
    std::vector<std::pair<std::string, std::string>> Values = {
        {"Host", "COM2"},  {"Interface", "0"}, {"BaudRate", "9600"}, {"Parity", "2"},   {"Stopbits", "1"},
        {"Timeout", "1500"}, {"Address", "17"}, {"Enabled", "1"},   {"Data", "0"},     {"EventLog", "1"},
        {"Report", "1"},   {"Tags", "1"},      {"Description", "Котельная"}};
    Keys& Set(const std::string& key, const std::string& value) {
        for (auto& kv : Values)
            if (kv.first == key) kv.second = value;
        return *this;
    }
    Keys& Drop(const std::string& key) {
        std::erase_if(Values, [&](const auto& kv) { return kv.first == key; });
        return *this;
    }
    void WriteTo(rtl::TCustomIniFile& ini, const std::string& section) const {
        for (const auto& [k, v] : Values) ini.WriteString(section, k, v);
    }
};

class StoredForms : public ::testing::TestWithParam<bool> {
protected:
    testsupport::TempSettings settings;
    // Writes the entry as section "3" of the store key or of a .ncf file
    // and loads the list from there.
    void Load(const Keys& keys, TSyncList& list) {
        if (GetParam()) {
            rtl::TRegistryIniStage stage(ListKey);
            keys.WriteTo(stage, "3");
            stage.Commit();
            list.LoadFromIni(rtl::TRegistryIniFile(ListKey, rtl::KEY_READ));
        } else {
            rtl::TIniDocument doc;
            keys.WriteTo(doc, "3");
            const std::string file = settings.Dir().File("list.ncf");
            doc.SaveUtf16(file);
            list.LoadFromIni(rtl::TIniDocument(file));
        }
    }
};

TEST_P(StoredForms, LoadDropsValuesOverTheirLimitsAndDefaultsTheMissing) {
    const struct {
        const char* name;
        Keys keys;
        bool kept;
    } drops[] = {
        {"address 248", Keys().Set("Address", "248"), false},
        {"timeout 200001", Keys().Set("Timeout", "200001"), false},
        {"baud rate 1000001", Keys().Set("BaudRate", "1000001"), false},
        {"parity 4", Keys().Set("Parity", "4"), false},
        {"stop bits 3", Keys().Set("Stopbits", "3"), false},
        {"interface 3", Keys().Set("Interface", "3"), false},
        {"interface -1", Keys().Set("Interface", "-1"), false},
        {"empty host", Keys().Set("Host", ""), false},
        {"no host", Keys().Drop("Host"), false},
        {"address 0", Keys().Set("Address", "0"), true},
        {"timeout 0", Keys().Set("Timeout", "0"), true},
        {"timeout 200000", Keys().Set("Timeout", "200000"), true},
        {"interface 2", Keys().Set("Interface", "2"), true},
    };
    for (const auto& c : drops) {
        SCOPED_TRACE(c.name);
        TSyncList list;
        Load(c.keys, list);
        EXPECT_EQ(list.Count(), c.kept ? 1 : 0);
    }

    TSyncList list;
    Load(Keys(), list);
    ASSERT_EQ(list.Count(), 1);
    const TSyncDeviceItem& d = list.Item(0);
    EXPECT_EQ(d.LongCaption(), "17 @ COM2 (9600 - четный - 2)");
    EXPECT_EQ(d.Timeout, 1500u);
    EXPECT_FALSE(d.Data);
    EXPECT_TRUE(d.EventLog);
    EXPECT_EQ(d.Description, "Котельная");
    ASSERT_EQ(list.Hosts().size(), 1u);  // loading groups

    TSyncList defaults;
    Load(Keys().Drop("Timeout").Set("BaudRate", "x").Drop("Enabled").Set("Tags", "7").Drop("Description"), defaults);
    ASSERT_EQ(defaults.Count(), 1);
    EXPECT_EQ(defaults.Item(0).Timeout, 1000u);
    EXPECT_EQ(defaults.Item(0).BaudRate, 115200u);
    EXPECT_TRUE(defaults.Item(0).Enabled);
    EXPECT_TRUE(defaults.Item(0).Tags);
    EXPECT_EQ(defaults.Item(0).Description, "");
}

INSTANTIATE_TEST_SUITE_P(StoreAndFile, StoredForms, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "StoreKey" : "NcfFile"; });

// Twelve entries whose saved numbering the store lists in name order.
void Twelve(TSyncList& list) {
    for (std::uint32_t a = 12; a >= 1; --a) list.Add(Serial("COM1", a, 115200, "r" + std::to_string(a)));
    list.Add(Network("mbtcp://10.0.0.9"));
}

TEST(SyncListStore, TwelveEntriesComeBackInListOrderThoughTheStoreListsTenBeforeTwo) {
    testsupport::TempSettings settings;
    TSyncList saved;
    Twelve(saved);
    {
        rtl::TRegistryIniStage stage(ListKey);
        saved.SaveToIni(stage);
        stage.Commit();
    }
    const rtl::TRegistryIniFile store(ListKey, rtl::KEY_READ);
    rtl::TStringList sections;
    store.ReadSections(sections);
    ASSERT_EQ(sections.Count(), 13);
    EXPECT_EQ(sections[2], "10");  // name order, not the saved numbering
    // Integers are stored as integers, booleans as "0"/"1".
    rtl::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\" + ListKey + "\\0"));
    EXPECT_EQ(reg.GetDataType("Address"), rtl::rdInteger);
    EXPECT_EQ(reg.ReadString("Enabled"), "1");

    TSyncList loaded;
    loaded.LoadFromIni(store);
    EXPECT_EQ(Order(loaded), Order(saved));
    EXPECT_FALSE(loaded.Modified);
}

TEST(SyncListStore, NcfExportImportIsByteIdentical) {
    testsupport::TempDir dir;
    TSyncList saved;
    Twelve(saved);
    saved.Item(3).Description = "Описание = с \"кавычками\"; и точкой с запятой";
    saved.Item(4).Enabled = false;
    rtl::TIniDocument first;
    saved.SaveToIni(first);
    first.SaveUtf16(dir.File("a.ncf"));

    TSyncList loaded;
    loaded.LoadFromIni(rtl::TIniDocument(dir.File("a.ncf")));
    rtl::TIniDocument second;
    loaded.SaveToIni(second);
    second.SaveUtf16(dir.File("b.ncf"));

    const auto bytes = [&](const char* name) {
        std::ifstream in(dir.File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string a = bytes("a.ncf");
    EXPECT_EQ(a, bytes("b.ncf"));
    ASSERT_GE(a.size(), 2u);
    EXPECT_EQ(a.substr(0, 2), "\xFF\xFE");
    EXPECT_NE(a.find(std::string("\r\0\n\0", 4)), std::string::npos);
    EXPECT_EQ(first.ReadString("0", "Host", ""), "COM1");
    EXPECT_EQ(first.ReadString("0", "Enabled", ""), "1");
}

}  // namespace
