// The controllers against a line that answers each frame from a table of
// values per channel and parameter: their items, the order and bytes of
// their frames, the values of each answer type, and failures per channel.

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "opc/server/DAServer.h"
#include "opc/server/DeviceNet.h"
#include "opc/server/DeviceTresko.h"

using namespace opcserver;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Answers a read with the value at (channel, parameter) and a write by
// keeping its value; a channel given a failure answers that instead.
class FrameLine : public CBaseModbus {
public:
    // Request bytes 0 to 3 are address, channel, parameter and a read or write mark; a write adds
    // a type byte and a value. The answer is built from these bytes alone, so a wrongly addressed
    // request shows up as a wrong value as well as in the log.
    HRESULT ExchangeControllerFrame(TControllerFrame& frame, std::uint32_t, std::uint32_t) override
    {
        // Logged before the failure lookup, so an exchange that fails still counts as a frame
        // sent.
        sent.emplace_back(frame.RequestBytes, frame.RequestBytes + frame.RequestLength);
        const std::uint8_t channel = frame.RequestBytes[1], parameter = frame.RequestBytes[2];
        // Returning here leaves both the answer and the table untouched: a write to a failing
        // channel stores nothing.
        if (auto f = failures.find(channel); f != failures.end())
            return f->second;
        std::copy(frame.RequestBytes, frame.RequestBytes + 4, frame.AnswerBytes);
        if (frame.FrameKind == TControllerFrame::Write) {
            // The value is taken low byte first, so 0xD2, 0x04 is kept as 0x04D2, which is 1234.
            // Two bytes are enough for the 16-bit set points written here.
            values[{channel, parameter}] = {frame.RequestBytes[4], frame.RequestBytes[5] |
                                                                       std::uint32_t{frame.RequestBytes[6]} << 8};
            // A write is answered with the four echoed bytes and a checksum, without a value.
            frame.AnswerLength = 5;
        } else {
            // A pair not yet in the table is inserted with a default value, so a parameter no test
            // has set is still answered and does not fail.
            const TControllerValue v = values[{channel, parameter}];
            frame.AnswerBytes[4] = v.Type;
            const std::size_t size = ControllerValueSize(v.Type);
            for (std::size_t i = 0; i < size; ++i)
                frame.AnswerBytes[5 + i] = static_cast<std::uint8_t>(v.Data >> (8 * i));
            // Four echoed bytes, the type, the value and the checksum: 4 + 1 + size + 1.
            frame.AnswerLength = static_cast<std::uint32_t>(6 + size);
        }
        // Must come last, because the checksum covers every byte before it, including the type and
        // the value.
        frame.AnswerBytes[frame.AnswerLength - 1] = CalcCRC8(frame.AnswerBytes, frame.AnswerLength - 1);
        return S_OK;
    }
    HRESULT Transact(std::uint8_t, TBaseModbusMessage&, std::uint32_t, std::uint32_t) override
    {
        ADD_FAILURE() << "a controller sent a Modbus request";
        return E_FAIL;
    }
    bool IsOpen() const override { return true; }

    // Keyed by channel and parameter but not by address, so two controllers on this line share one
    // table.
    std::map<std::pair<std::uint8_t, std::uint8_t>, TControllerValue> values;
    std::map<std::uint8_t, HRESULT> failures;
    std::vector<Bytes> sent;
};

// The members are declared in order of dependence: the server refers to the space and the net to
// the server, so each is built after what it uses and destroyed before it.
struct Controllers : ::testing::Test {
    ItemSpace space;
    CDAServer da{space};
    CDeviceNet net{&da, nullptr};
    // A view only; the net's transport owns the line, and the pointer is good for as long as the
    // net keeps that transport.
    FrameLine* line = nullptr;

    void SetUp() override
    {
        auto owned = std::make_unique<FrameLine>();
        // Taken before the move, which leaves the local pointer null.
        line = owned.get();
        net.transport = std::move(owned);
        net.name = "line";
    }
    // Builds a controller as the server would, through CreateDevice, then names it, gives it
    // address 4 and creates its items. Item() looks under "ctl", so items of a controller with
    // another name have to be found by their full id.
    std::unique_ptr<CDeviceTreskoBase> Make(std::uint32_t type, const char* name = "ctl")
    {
        std::unique_ptr<CDeviceBase> made = CreateDevice(type, &net);
        auto* device = dynamic_cast<CDeviceTreskoBase*>(made.get());
        // An EXPECT, since the ASSERT macros return without a value and cannot be used in a
        // function that returns one. The null check below does the leaving.
        EXPECT_TRUE(device) << type;
        if (!device)
            return nullptr;
        // Released only once the cast has succeeded; until then the base pointer still owns the
        // device and deletes it on the early return.
        made.release();
        // The name has to be set before the items are created, as it is part of their ids.
        device->name = name;
        device->address = 4;
        EXPECT_EQ(device->CreateDATags(da), S_OK);
        return std::unique_ptr<CDeviceTreskoBase>(device);
    }
    // An unknown id fails the test but yields an empty state, so the checks that follow can still
    // run.
    ItemState Item(const std::string& id)
    {
        auto handle = space.Find("line.ctl." + id);
        EXPECT_TRUE(handle) << id;
        return handle ? *space.Read(*handle) : ItemState{};
    }
    // Completes an expected frame with its checksum, so the tables below list only the meaningful
    // bytes.
    static Bytes Frame(Bytes head)
    {
        head.push_back(CalcCRC8(head.data(), head.size()));
        return head;
    }
};

TEST_F(Controllers, ChannelCountOfEachDeviceType)
{
    struct Case {
        std::uint32_t type;
        std::uint32_t channels;
        bool line5x4;
    };
    // Types 4 to 7 are the first line with up to six channels, types 8 to 10 the 5x4 line with up
    // to three.
    const Case cases[] = {{4, 1, false}, {5, 2, false}, {6, 3, false}, {7, 6, false},
                          {8, 1, true},  {9, 2, true},  {10, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<CDeviceBase> device = CreateDevice(c.type, &net);
        ASSERT_TRUE(device);
        auto* controller = dynamic_cast<CDeviceTreskoBase*>(device.get());
        ASSERT_TRUE(controller);
        EXPECT_EQ(controller->channelCount, c.channels);
        EXPECT_EQ(dynamic_cast<CDeviceTresko5x4*>(device.get()) != nullptr, c.line5x4);
        EXPECT_EQ(controller->dataUpdateRate, 200u);
        EXPECT_EQ(controller->configUpdateRate, 60000u);
        EXPECT_EQ(controller->network, &net);
    }
    for (std::uint32_t type : {1u, 11u, 0xFFFFFFFFu})
        EXPECT_FALSE(CreateDevice(type, &net)) << type;
}

TEST_F(Controllers, SixChannelItemsOfTheFirstLine)
{
    auto device = Make(7);
    // Six measured values and four set points for each of six channels: 6 + 6 * 4 = 30.
    ASSERT_EQ(space.Handles().size(), 30u);
    ASSERT_EQ(device->groups.size(), 2u);
    EXPECT_EQ(device->groups[0]->code, 0x11);
    EXPECT_EQ(device->groups[1]->code, 0x22);
    struct Case {
        std::size_t element;
        const char* id;
        std::uint8_t group;
        std::uint8_t index;
        AccessRights rights;
    };
    // Set points start at element 6 and run channel by channel in the order HH, H, LL, L.
    // CH02.SP_H is therefore element 6 + 4 + 1 = 11 and index 5 within its group, and CH06.SP_L is
    // element 6 + 5 * 4 + 3 = 29 and index 23.
    const Case cases[] = {
        {0, "CH01.MV", 0x11, 0, AccessRights::Read},          {5, "CH06.MV", 0x11, 5, AccessRights::Read},
        {6, "CH01.SP_HH", 0x22, 0, AccessRights::ReadWrite},  {7, "CH01.SP_H", 0x22, 1, AccessRights::ReadWrite},
        {8, "CH01.SP_LL", 0x22, 2, AccessRights::ReadWrite},  {9, "CH01.SP_L", 0x22, 3, AccessRights::ReadWrite},
        {11, "CH02.SP_H", 0x22, 5, AccessRights::ReadWrite},  {29, "CH06.SP_L", 0x22, 23, AccessRights::ReadWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ItemRecord& record = device->items[c.element];
        EXPECT_EQ(space.Find(std::string("line.ctl.") + c.id), record.handle);
        EXPECT_EQ(record.group->code, c.group);
        EXPECT_EQ(record.element, c.index);
        const ItemState state = Item(c.id);
        EXPECT_EQ(state.rights, c.rights);
        EXPECT_EQ(state.type, VarType::I2);
        ASSERT_TRUE(state.eu);
        EXPECT_EQ(state.eu->low, -999.0);
        EXPECT_EQ(state.eu->high, 9999.0);
    }
}

TEST_F(Controllers, ThreeChannelItemsOfTheSecondLine)
{
    auto device = Make(10);
    // Three measured values and three set points for each of three channels: 3 + 3 * 3 = 12.
    ASSERT_EQ(space.Handles().size(), 12u);
    const char* setPoints[] = {"CH01.SP_PID", "CH01.SP_H", "CH01.SP_L", "CH02.SP_PID", "CH02.SP_H",
                               "CH02.SP_L",   "CH03.SP_PID", "CH03.SP_H", "CH03.SP_L"};
    // The set points begin at element 6 here too, although only three measured values exist; the
    // group index still counts from 0, three to a channel, so CH03.SP_L is 2 * 3 + 2 = 8.
    for (std::size_t e = 0; e < 9; ++e) {
        EXPECT_EQ(space.Find(std::string("line.ctl.") + setPoints[e]), device->items[6 + e].handle) << setPoints[e];
        EXPECT_EQ(device->items[6 + e].element, e);
    }
    // Elements the channels do not reach hold no item.
    for (std::size_t e : {3u, 4u, 5u, 15u, 29u})
        EXPECT_EQ(device->items[e].handle, 0u) << e;
    EXPECT_FALSE(space.Find("line.ctl.CH04.MV"));
    EXPECT_FALSE(space.Find("line.ctl.CH01.SP_HH"));
}

TEST_F(Controllers, GroupsAskChannelByChannelInItemOrder)
{
    auto device = Make(5);
    ASSERT_TRUE(device->ReadGroup(TreskoValueGroup, NoParameter, false));
    ASSERT_TRUE(device->ReadGroup(TreskoSetPointGroup, NoParameter, false));
    // The measured value is parameter 1 and the set points are 2, 3, 5 and 6. All set points of
    // channel 0 are asked before the first of channel 1, and the fourth byte is 0 for a read.
    const std::vector<Bytes> expected{
        Frame({4, 0, 1, 0}), Frame({4, 1, 1, 0}), Frame({4, 0, 2, 0}), Frame({4, 0, 3, 0}), Frame({4, 0, 5, 0}),
        Frame({4, 0, 6, 0}), Frame({4, 1, 2, 0}), Frame({4, 1, 3, 0}), Frame({4, 1, 5, 0}), Frame({4, 1, 6, 0}),
    };
    EXPECT_EQ(line->sent, expected);

    line->sent.clear();
    // The second line uses parameters 2, 9 and 12 for its three set points. Its own name keeps its
    // ids apart from those of the controller already in the space.
    auto other = Make(9, "pid");
    ASSERT_TRUE(other->ReadGroup(TreskoSetPointGroup, NoParameter, false));
    const std::vector<Bytes> pid{Frame({4, 0, 2, 0}), Frame({4, 0, 9, 0}), Frame({4, 0, 12, 0}),
                                 Frame({4, 1, 2, 0}), Frame({4, 1, 9, 0}), Frame({4, 1, 12, 0})};
    EXPECT_EQ(line->sent, pid);
    // No other group, and no frame for one.
    line->sent.clear();
    for (std::uint8_t code : {0x13, 0x15, 0x31, 0x21})
        EXPECT_FALSE(device->ReadGroup(code, NoParameter, false));
    EXPECT_TRUE(line->sent.empty());
}

TEST_F(Controllers, ValuesOfEachAnswerType)
{
    struct Case {
        std::uint8_t type;
        std::uint32_t data;
        std::int16_t value;
    };
    // Only the low 16 bits survive: 0x00012345 becomes 0x2345 and 0x7FFF0001 becomes 1. Types 4
    // and 5 show negative results, while the one-byte types 0 and 1 are not sign-extended, so 0xFF
    // gives 255 and not -1.
    const Case cases[] = {
        {6, 0x00012345, 0x2345}, {5, 0xFFFF8000, -32768},   {7, 0x7FFF0001, 1},    {3, 0x1234, 0x1234},
        {4, 0xFFFF, -1},         {0, 0xAB, 0x00AB},         {1, 0xFF, 0x00FF},     {2, 0x01, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        EXPECT_EQ(TreskoItemValue({c.type, c.data}), c.value);
    }
    // The same cases again through a whole read, so that the bytes of the answer, their decoding
    // and the published item are checked as well as the conversion.
    auto device = Make(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        line->values[{0, 1}] = {c.type, c.data};
        ASSERT_TRUE(device->ReadGroup(TreskoValueGroup, NoParameter, true));
        const ItemState mv = Item("CH01.MV");
        EXPECT_EQ(mv.value, Value::FromI2(c.value));
        EXPECT_EQ(mv.quality, 0xC0);
        EXPECT_EQ(mv.result, S_OK);
    }
}

TEST_F(Controllers, SilentChannelFailsAloneAndAllFailingTakeTheFirst)
{
    auto device = Make(6);
    // Each channel gets its own value, 100, 101 and 102, so an answer credited to the wrong
    // channel would be noticed.
    for (std::uint8_t ch = 0; ch < 3; ++ch)
        line->values[{ch, 1}] = {3, 100u + ch};
    struct Case {
        HRESULT failure;
        std::uint16_t quality;
    };
    // The receive, checksum, connection and unit errors give 0x18, the others plain bad. S_FALSE
    // is a success code by its sign, yet it counts as a failure here: only S_OK delivers a value.
    const Case cases[] = {{MB_E_RECEIVE, 0x18}, {MB_E_CRC, 0x18},   {MB_E_CONNECT, 0x18}, {MB_E_UNIT, 0x18},
                          {MB_E_REPLY, 0x00},   {E_FAIL, 0x00},     {MB_E_EXCEPTION, 0x00}, {S_FALSE, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        line->failures = {{1, c.failure}};
        // True although a channel failed: the result says that the group was handled, and the
        // outcome of each channel is in its item.
        ASSERT_TRUE(device->ReadGroup(TreskoValueGroup, NoParameter, false));
        EXPECT_EQ(Item("CH01.MV").value, Value::FromI2(100));
        EXPECT_EQ(Item("CH01.MV").quality, 0xC0);
        EXPECT_EQ(Item("CH02.MV").quality, c.quality);
        EXPECT_EQ(Item("CH02.MV").result, c.failure);
        EXPECT_TRUE(Item("CH02.MV").value.Empty());
        EXPECT_EQ(Item("CH03.MV").value, Value::FromI2(102));
    }
    // On its own MB_E_REPLY would give quality 0x00, as in the table above. With no channel
    // answering, all three items take the error of channel 0 and its 0x18.
    line->failures = {{0, MB_E_RECEIVE}, {1, MB_E_REPLY}, {2, MB_E_CRC}};
    ASSERT_TRUE(device->ReadGroup(TreskoValueGroup, NoParameter, false));
    for (const char* id : {"CH01.MV", "CH02.MV", "CH03.MV"}) {
        EXPECT_EQ(Item(id).quality, 0x18) << id;
        EXPECT_EQ(Item(id).result, MB_E_RECEIVE) << id;
    }
}

TEST_F(Controllers, WritesAddressChannelAndParameterByElement)
{
    auto first = Make(7);
    auto second = Make(10, "pid");
    struct Case {
        bool secondLine;
        std::uint8_t element;
        std::int16_t value;
        Bytes frame;
    };
    // The element divided by the set points per channel gives the channel, the remainder the
    // parameter. Element 5 of the first line is channel 1, remainder 1, parameter 3; element 8 of
    // the second is channel 2, remainder 2, parameter 12. Values follow low byte first: 9999 is
    // 0x270F, sent as 0x0F, 0x27, and -999 is 0xFC19, sent as 0x19, 0xFC.
    const Case cases[] = {
        {false, 5, 1234, Frame({4, 1, 3, 1, 4, 0xD2, 0x04})},  {false, 0, 0, Frame({4, 0, 2, 1, 4, 0, 0})},
        {false, 2, -5, Frame({4, 0, 5, 1, 4, 0xFB, 0xFF})},    {false, 23, 9999, Frame({4, 5, 6, 1, 4, 0x0F, 0x27})},
        {true, 4, 77, Frame({4, 1, 9, 1, 4, 77, 0})},           {true, 8, -999, Frame({4, 2, 12, 1, 4, 0x19, 0xFC})},
        {true, 3, 1, Frame({4, 1, 2, 1, 4, 1, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.element));
        line->sent.clear();
        CDeviceTreskoBase& device = c.secondLine ? *second : *first;
        // Handed over as text on purpose: WriteItem converts the value in place, and the caller
        // gets back the I2 that was sent.
        Value value = Value::FromString(std::to_string(c.value));
        HRESULT result = E_FAIL;
        EXPECT_TRUE(device.WriteItem(TreskoSetPointGroup, c.element, value, 0x0419, result));
        EXPECT_EQ(result, S_OK);
        EXPECT_EQ(value, Value::FromI2(c.value));
        ASSERT_EQ(line->sent.size(), 1u);
        EXPECT_EQ(line->sent[0], c.frame);
    }
    // Written through the item space, read back by the next poll of the set points.
    const ItemHandle h = *space.Find("line.ctl.CH02.SP_H");
    const std::vector<Value> written{Value::FromString("1234")};
    EXPECT_EQ(space.Write(std::span(&h, 1), written, 0x0409), std::vector<HRESULT>{S_OK});
    // The line kept the write under channel 1, parameter 3, and the poll asks for that same pair,
    // so 1234 returns only if both sides agree on the address.
    ASSERT_TRUE(first->ReadGroup(TreskoSetPointGroup, NoParameter, false));
    EXPECT_EQ(Item("CH02.SP_H").value, Value::FromI2(1234));
}

TEST_F(Controllers, RefusedAndFailedWrites)
{
    auto device = Make(7);
    struct Case {
        std::uint8_t code;
        Value value;
        HRESULT result;
    };
    // 40000 exceeds the 16-bit maximum of 32767 and -32769 is one below the minimum. A code that
    // is no group of the controller is refused like a read-only one.
    const Case cases[] = {
        {TreskoValueGroup, Value::FromI2(5), OPC_E_BADRIGHTS},
        {TreskoSetPointGroup, Value::FromString("abc"), DISP_E_TYPEMISMATCH},
        {TreskoSetPointGroup, Value::FromString("40000"), DISP_E_OVERFLOW},
        {TreskoSetPointGroup, Value::FromR8(-32769), DISP_E_OVERFLOW},
        {0x13, Value::FromI2(5), OPC_E_BADRIGHTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Value value = c.value;
        // Starts as success, so a refusal that forgot to set the result would be caught.
        HRESULT result = S_OK;
        EXPECT_FALSE(device->WriteItem(c.code, 1, value, 0x0409, result));
        EXPECT_EQ(result, c.result);
    }
    EXPECT_TRUE(line->sent.empty());

    // A failed exchange is the write's result, never a success.
    for (HRESULT failure : {MB_E_RECEIVE, MB_E_CRC, MB_E_REPLY, E_FAIL}) {
        // Element 1 belongs to channel 0, the channel made to fail.
        line->failures = {{0, failure}};
        Value value = Value::FromI2(10);
        HRESULT result = S_OK;
        EXPECT_FALSE(device->WriteItem(TreskoSetPointGroup, 1, value, 0x0409, result));
        EXPECT_EQ(result, failure);
    }
    const ItemHandle mv = *space.Find("line.ctl.CH01.MV");
    const std::vector<Value> five{Value::FromI2(5)};
    EXPECT_EQ(space.Write(std::span(&mv, 1), five, 0x0409), std::vector<HRESULT>{OPC_E_BADRIGHTS});
    // Four frames from the four failed exchanges above; the refused write to the read-only item
    // adds none.
    EXPECT_EQ(line->sent.size(), 4u);
}

TEST_F(Controllers, WithoutChannelsNothingAtAll)
{
    // Built directly, since the types tried with CreateDevice all have at least one channel. With
    // a count of 0 neither group exists, so both reads return false without a frame.
    CDeviceTresko5x2 device(&net, 0);
    device.name = "none";
    EXPECT_EQ(device.CreateDATags(da), S_OK);
    EXPECT_TRUE(device.groups.empty());
    EXPECT_TRUE(space.Handles().empty());
    EXPECT_FALSE(device.ReadGroup(TreskoValueGroup, NoParameter, false));
    EXPECT_FALSE(device.ReadGroup(TreskoSetPointGroup, NoParameter, false));
    EXPECT_TRUE(line->sent.empty());
}

} // namespace
