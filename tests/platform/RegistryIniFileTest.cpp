#include "platform/RegistryIniFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "platform/StringList.h"
#include "support/StringListLines.h"
#include "support/TempSettings.h"

namespace {

using namespace rtl;
using testsupport::Lines;
using V = std::vector<std::string>;

const std::string Key = "Software\\Test\\IniView";

std::vector<std::string> Sections(const TCustomIniFile& ini) {
    TStringList list;
    ini.ReadSections(list);
    return Lines(list);
}

TRegDataType StoredType(const std::string& path, const std::string& name) {
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(path)) return rdUnknown;
    return reg.GetDataType(name);
}

// Every back end answers the interface alike.
struct Backend {
    const char* Name;
    std::function<std::unique_ptr<TCustomIniFile>()> Make;
};

class IniBackends : public ::testing::TestWithParam<int> {
protected:
    testsupport::TempSettings settings;
    static std::vector<Backend> All() {
        return {
            {"store key", [] { return std::make_unique<TRegistryIniFile>(Key, KEY_ALL_ACCESS); }},
            {"staged store key", [] { return std::make_unique<TRegistryIniStage>(Key); }},
            {"document", [] { return std::make_unique<TIniDocument>(); }},
        };
    }
};

TEST_P(IniBackends, ReadsBackWhatItWrites) {
    const Backend b = All()[static_cast<std::size_t>(GetParam())];
    SCOPED_TRACE(b.Name);
    auto ini = b.Make();
    ini->WriteString("0", "Host", "COM1");
    ini->WriteInteger("0", "BaudRate", 9600);
    ini->WriteInteger("0", "Address", -5);
    ini->WriteBool("0", "Enabled", false);
    ini->WriteBool("0", "Data", true);
    ini->WriteString("1", "Count", "$10");
    ini->WriteString("1", "Bad", "x");
    ini->WriteString("1", "Text", "Описание; с \"кавычками\"");

    EXPECT_EQ(ini->ReadString("0", "Host", "?"), "COM1");
    EXPECT_EQ(ini->ReadInteger("0", "BaudRate", 0), 9600);
    EXPECT_EQ(ini->ReadInteger("0", "Address", 0), -5);
    EXPECT_FALSE(ini->ReadBool("0", "Enabled", true));
    EXPECT_TRUE(ini->ReadBool("0", "Data", false));
    EXPECT_EQ(ini->ReadString("0", "BaudRate", "?"), "9600");  // an integer reads as text
    EXPECT_EQ(ini->ReadInteger("1", "Count", 0), 16);
    EXPECT_EQ(ini->ReadInteger("1", "Bad", 77), 77);  // no number: the default
    EXPECT_EQ(ini->ReadString("1", "Text", ""), "Описание; с \"кавычками\"");
    EXPECT_EQ(ini->ReadInteger("1", "Missing", 1000), 1000);
    EXPECT_EQ(ini->ReadString("2", "Host", "none"), "none");
    EXPECT_TRUE(ini->ReadBool("2", "Enabled", true));
    EXPECT_EQ(Sections(*ini), (V{"0", "1"}));
}

INSTANTIATE_TEST_SUITE_P(All, IniBackends, ::testing::Values(0, 1, 2));

TEST(RegistryIniFile, KeepsIntegersAsIntegersAndBooleansAsStrings) {
    testsupport::TempSettings settings;
    {
        TRegistryIniFile ini(Key, KEY_ALL_ACCESS);
        ini.WriteInteger("S", "Number", 7);
        ini.WriteBool("S", "Flag", true);
    }
    EXPECT_EQ(StoredType("\\" + Key + "\\S", "Number"), rdInteger);
    EXPECT_EQ(StoredType("\\" + Key + "\\S", "Flag"), rdString);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\" + Key + "\\S"));
    EXPECT_EQ(reg.ReadString("Flag"), "1");
}

TEST(RegistryIniFile, ListsSubkeysInNameOrder) {
    testsupport::TempSettings settings;
    TRegistryIniFile ini(Key, KEY_ALL_ACCESS);
    for (const char* s : {"2", "10", "0", "1"}) ini.WriteInteger(s, "A", 1);
    EXPECT_EQ(Sections(ini), (V{"0", "1", "10", "2"}));
    TRegistryIniFile missing("Software\\Test\\Nothing", KEY_READ);
    EXPECT_TRUE(Sections(missing).empty());
}

TEST(RegistryIniStage, CommitReplacesTheWholeSubtreeAndNothingElse) {
    testsupport::TempSettings settings;
    {
        TRegistryIniFile old(Key, KEY_ALL_ACCESS);
        for (const char* s : {"0", "1", "2"}) old.WriteString(s, "Host", "old");
        old.WriteString("1", "Extra", "old");
        TRegistryIniFile sibling("Software\\Test\\Other", KEY_ALL_ACCESS);
        sibling.WriteInteger("Keep", "Value", 5);
    }
    TRegistryIniStage stage(Key);
    stage.WriteString("1", "Host", "new");
    stage.WriteInteger("7", "Address", 3);
    // Nothing reaches the store before the commit.
    EXPECT_EQ(TRegistryIniFile(Key, KEY_READ).ReadString("1", "Host", ""), "old");
    stage.Commit();

    const TRegistryIniFile now(Key, KEY_READ);
    EXPECT_EQ(Sections(now), (V{"1", "7"}));
    EXPECT_EQ(now.ReadString("1", "Host", ""), "new");
    EXPECT_EQ(now.ReadString("1", "Extra", "gone"), "gone");
    EXPECT_EQ(now.ReadInteger("7", "Address", 0), 3);
    EXPECT_EQ(StoredType("\\" + Key + "\\7", "Address"), rdInteger);
    EXPECT_EQ(TRegistryIniFile("Software\\Test\\Other", KEY_READ).ReadInteger("Keep", "Value", 0), 5);

    // An empty stage leaves the key with nothing below it.
    TRegistryIniStage(Key).Commit();
    EXPECT_TRUE(Sections(TRegistryIniFile(Key, KEY_READ)).empty());
    TRegistry reg;
    EXPECT_TRUE(reg.KeyExists("\\" + Key));
}

TEST(RegistryIniStage, RefusesNamesTheStoreCannotHoldAndChangesNothing) {
    testsupport::TempSettings settings;
    TRegistryIniFile(Key, KEY_ALL_ACCESS).WriteString("0", "Host", "old");
    TRegistryIniStage stage(Key);
    stage.WriteString("a\\b", "Host", "new");
    EXPECT_THROW(stage.Commit(), ERegistryException);
    EXPECT_EQ(TRegistryIniFile(Key, KEY_READ).ReadString("0", "Host", ""), "old");
}

}  // namespace
