/*
 * Checks how history reads, attribute reads and client connections travel from the item space
 * through the server to the devices. The fixture adds three items to the server, after which the
 * tests call the space by item handle; the space hands each call to the server, and the server
 * passes a read on to the item's own device. Two items share a device that writes down its calls,
 * and the third has the plain base device, which holds no history. Items must be added before
 * their handles are used.
 */
#include <gtest/gtest.h>

#include "opc/server/DeviceBase.h"
#include "opc/server/HDAServer.h"

using namespace opcserver;

namespace {

// Records which item each read reached and answers with the item's channel.
class HistoryDevice : public CDeviceBase {
public:
    // One text per call, in call order. Both items on this device write here, so the channel in
    // the text tells them apart.
    std::vector<std::string> reads;

    HRESULT ReadRaw(RecorderHdaItem& item, FileTime start, FileTime end, bool bounds, std::uint32_t maxValues,
                    HistItemValues& values) override
    {
        reads.push_back("raw " + std::to_string(item.channel) + " " + std::to_string(start) + ".." +
                        std::to_string(end) + (bounds ? " bounds " : " ") + std::to_string(maxValues));
        values.SetSize(1);
        // The channel comes back as the value, so the caller's result also shows which item was
        // reached.
        return values.SetValue(0, Value::FromR4(float(item.channel)), 0xC0, start);
    }
    HRESULT ReadAtTime(RecorderHdaItem& item, std::span<const FileTime> times, HistItemValues&) override
    {
        reads.push_back("at " + std::to_string(item.channel) + " " + std::to_string(times.size()));
        return S_OK;
    }
};

struct HDAServerFixture : ::testing::Test {
    // The server is built on the space, so the space is declared first and is destroyed last.
    HistItemSpace space;
    CHDAServer server{space};
    HistoryDevice device;
    CDeviceBase plain;
    RecorderHdaItem items[3];

    void SetUp() override
    {
        const VarType types[] = {VarType::R4, VarType::Bool, VarType::R8};
        for (std::uint32_t i = 0; i < 3; ++i) {
            items[i].device = i == 2 ? &plain : &device;
            items[i].channel = 10 + i;
            items[i].dataType = types[i];
            ASSERT_EQ(server.AddItem(items[i], {"net", "rec", "CH0" + std::to_string(i), "Value"}), S_OK);
            // The index is the order of adding, from 0. The tests below use this: with three
            // items, 3 is the first number out of range.
            EXPECT_EQ(items[i].index, i);
        }
    }
};

} // namespace

TEST_F(HDAServerFixture, ReadsReachTheItemsDevice) {
    HistItemValues values;
    ASSERT_EQ(space.ReadRaw(items[1].handle, 100, 200, true, 5, values), S_OK);
    ASSERT_EQ(values.Size(), 1u);
    // The second item has channel 10 + 1, and the device answers with it.
    EXPECT_EQ(values.At(0).value, Value::FromR4(11));
    const FileTime times[] = {1, 2, 3};
    EXPECT_EQ(space.ReadAtTime(items[0].handle, times, values), S_OK);
    EXPECT_EQ(device.reads, (std::vector<std::string>{"raw 11 100..200 bounds 5", "at 10 3"}));
    // The base has no history.
    EXPECT_EQ(space.ReadRaw(items[2].handle, 0, 1, false, 0, values), OPC_S_NODATA);
    EXPECT_EQ(space.ReadAtTime(items[2].handle, times, values), OPC_S_NODATA);
    // Cookies outside the history items are refused, not followed.
    EXPECT_EQ(server.OnReadRaw(3, 0, 1, false, 0, values), E_INVALIDARG);
    // The largest number would be -1 in a signed comparison and slip under the upper bound.
    EXPECT_EQ(server.OnReadAtTime(0xFFFFFFFF, times, values), E_INVALIDARG);
    // Handle 99 was never given out, so here the space refuses with a code of its own.
    EXPECT_EQ(space.ReadRaw(99, 0, 1, false, 0, values), OPC_E_INVALIDHANDLE);
}

TEST_F(HDAServerFixture, AttributesGiveEachItemsOwnType) {
    const auto table = server.ItemAttributes();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].id, 1u);
    EXPECT_STREQ(table[0].name, "Data Type");
    EXPECT_EQ(table[1].id, 5u);
    EXPECT_STREQ(table[1].name, "Archiving");
    struct Case {
        std::size_t item;
        std::uint32_t attribute;
        HRESULT result;
        Value value;
    };
    // The data type comes as the number of its variant type: 4 for R4, 11 for Bool and 5 for R8.
    // Attribute 2 is not in the table, so it is refused and the value stays empty.
    const Case cases[] = {
        {0, 1, S_OK, Value::FromI2(4)},  {1, 1, S_OK, Value::FromI2(11)}, {2, 1, S_OK, Value::FromI2(5)},
        {0, 5, S_OK, Value::FromBool(true)}, {0, 2, OPC_E_INVALIDATTRID, Value()},
    };
    for (const Case& c : cases) {
        Value out;
        EXPECT_EQ(space.ReadAttribute(items[c.item].handle, c.attribute, out), c.result) << c.attribute;
        EXPECT_EQ(out, c.value) << c.item << "/" << c.attribute;
    }
    Value out;
    EXPECT_EQ(server.ReadAttribute(7, 1, out), E_INVALIDARG);
}

// The hook runs at each connection, not just at the first, and a disconnection does not run it.
TEST_F(HDAServerFixture, EveryClientWakesTheHistory) {
    int wakes = 0;
    server.wakeHistory = [&] { ++wakes; };
    EXPECT_EQ(space.Connect(), S_OK);
    EXPECT_EQ(space.Connect(), S_OK);
    EXPECT_EQ(server.ClientCount(), 2);
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(space.Disconnect(), S_OK);
    EXPECT_EQ(server.ClientCount(), 1);
    EXPECT_EQ(wakes, 2);
}
