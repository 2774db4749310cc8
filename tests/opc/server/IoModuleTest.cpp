#include <gtest/gtest.h>

#include "opc/server/DAServer.h"
#include "opc/server/DeviceLDN.h"
#include "opc/server/DeviceNet.h"

using namespace opcserver;

TEST(IoModule, RevisionTexts)
{
    struct Case {
        const char* text;
        std::uint32_t version;
    };
    const Case cases[] = {
        {"v1.4.9", 0x01040900}, {"v1.5.0", 0x01050000}, {"v1.0.0", 0x01000000}, {"1.4.9", 0},
        {"v1.4", 0},            {"", 0},                {"V1.2.3", 0},          {"v2.10.255", 0x020AFF00},
        // The sub-build byte is always 0; larger numbers spill as the shifts give them.
        {"v1.2.300", 0x01032C00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseModuleRevision(c.text), c.version) << c.text;
}

TEST(IoModule, KnownProductLines)
{
    struct Case {
        const char* vendor;
        const char* product;
        bool known;
    };
    const Case cases[] = {
        {"Varnoko", "Varnoko-LDN-24", true}, {"Varnoko", "Varnoko-LDN-", true}, {"Dorvel", "Dorvel-570-8", true},
        {"Dorvel", "Dorvel-540-2", false},   {"Varnoko", "Dorvel-570-8", false}, {"varnoko", "Varnoko-LDN-1", false},
        {"Varnoko ", "Varnoko-LDN-1", false}, {"Varnoko", "Varnoko-LDN", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KnownModule(c.vendor, c.product), c.known) << c.vendor << " / " << c.product;
}

TEST(IoModule, ItemsTheirNamesGroupsAndRights)
{
    ItemSpace space;
    CDAServer da(space);
    CDeviceNet net(&da, nullptr);
    net.name = std::string(70, 'n');
    CDeviceLDN device(&net);
    device.name = "io";
    ASSERT_EQ(device.CreateDATags(da), S_OK);
    ASSERT_EQ(space.Handles().size(), LdnItemCount);
    const std::string prefix = std::string(64, 'n') + ".io.";
    struct Case {
        std::size_t element;
        const char* item;
        std::uint8_t group;
        std::uint8_t index;
        VarType type;
        AccessRights rights;
    };
    const Case cases[] = {
        {0, "Vendor", 0x31, 0xFF, VarType::BStr, AccessRights::Read},
        {2, "Revision", 0x31, 0xFF, VarType::BStr, AccessRights::Read},
        {3, "DOCount", 0x22, 0xFF, VarType::UI4, AccessRights::Read},
        {9, "FactoryNo", 0x22, 0xFF, VarType::UI4, AccessRights::Read},
        {10, "DO01Value", 0x13, 0, VarType::Bool, AccessRights::ReadWrite},
        {26, "DO17Value", 0x13, 16, VarType::Bool, AccessRights::ReadWrite},
        {27, "DI01Value", 0x14, 0, VarType::Bool, AccessRights::Read},
        {50, "DI24Value", 0x14, 23, VarType::Bool, AccessRights::Read},
        {51, "AI01Value", 0x15, 0, VarType::R4, AccessRights::Read},
        {66, "AI16Value", 0x15, 15, VarType::R4, AccessRights::Read},
        {67, "AO01Value", 0x16, 0, VarType::R4, AccessRights::ReadWrite},
        {74, "AO08Value", 0x16, 7, VarType::R4, AccessRights::ReadWrite},
        {75, "ExceptionStatus", 0x19, 0xFF, VarType::UI4, AccessRights::Read},
        {78, "EventCounter", 0x19, 0xFF, VarType::UI4, AccessRights::Read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const ItemRecord& record = device.items[c.element];
        auto state = space.Read(record.handle);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->name.Id(), prefix + c.item);
        EXPECT_EQ(record.device, &device);
        EXPECT_EQ(record.group->code, c.group);
        EXPECT_EQ(record.group->parameter, NoParameter);
        EXPECT_EQ(record.element, c.index);
        EXPECT_EQ(state->type, c.type);
        EXPECT_EQ(state->rights, c.rights);
        EXPECT_FALSE(state->eu);
    }
    std::vector<std::uint8_t> codes;
    for (const auto& g : device.groups)
        codes.push_back(g->code);
    EXPECT_EQ(codes, (std::vector<std::uint8_t>{0x31, 0x22, 0x13, 0x14, 0x15, 0x16, 0x19}));
}

TEST(IoModule, WithoutANetworkNothingIsReadOrWritten)
{
    CDeviceLDN device;
    bool accepted = true;
    std::uint16_t quality = 0xC0;
    // No transport answers 1, which is no good quality.
    EXPECT_EQ(device.Identify(accepted, quality), S_FALSE);
    EXPECT_EQ(quality, 0x00);
    EXPECT_FALSE(device.identified);

    struct Case {
        std::uint8_t code;
        Value value;
        HRESULT result;
    };
    const Case cases[] = {
        {LdnDiscreteOutGroup, Value::FromBool(true), S_FALSE},
        {LdnAnalogOutGroup, Value::FromString("1,5"), S_FALSE},
        {LdnAnalogOutGroup, Value::FromString("abc"), DISP_E_TYPEMISMATCH},
        {LdnDiscreteInGroup, Value::FromBool(true), OPC_E_BADRIGHTS},
        {LdnConfigGroup, Value::FromUI4(1), OPC_E_BADRIGHTS},
    };
    for (const Case& c : cases) {
        Value v = c.value;
        HRESULT result = S_OK;
        EXPECT_FALSE(device.WriteItem(c.code, 0, v, 0x419, result));
        EXPECT_EQ(result, c.result) << int(c.code);
    }
}
