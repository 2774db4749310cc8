// The temperature transmitter against a line whose device is a table of
// holding registers: identification, the configuration word's choice of
// outputs, the status rules of the measurement and the refused writes.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>

#include "opc/server/DAServer.h"
#include "opc/server/DeviceNet.h"
#include "opc/server/DeviceWenx.h"
#include "MessageReplies.h"

using namespace opcserver;

namespace {

// Function 3 over a register table; every request is logged.
class RegisterLine : public CBaseModbus {
public:
    struct Asked {
        std::uint8_t unit;
        std::uint16_t start, count;
    };
    // Takes start and count from the request, high byte first, and logs them before the failure is
    // considered, so failed requests are counted too.
    HRESULT Transact(std::uint8_t unit, TBaseModbusMessage& message, std::uint32_t, std::uint32_t) override
    {
        message.Request.SetUnit(unit);
        const std::uint8_t* d = message.Request.Data();
        const std::uint16_t start = GetWordBE(d), count = GetWordBE(d + 2);
        asked.push_back({unit, start, count});
        if (failure != S_OK)
            return failure;
        // A reply to function 3 opens with its byte count, two for each register, and then carries
        // each register high byte first.
        opctest::Bytes data{static_cast<std::uint8_t>(2 * count)};
        for (std::uint16_t i = 0; i < count; ++i) {
            // Looked up without inserting, so a register no test has set reads as 0 and the table
            // stays as the test wrote it.
            const std::uint16_t v = registers.count(start + i) ? registers.at(start + i) : 0;
            data.push_back(static_cast<std::uint8_t>(v >> 8));
            data.push_back(static_cast<std::uint8_t>(v));
        }
        opctest::SetReply(message, data);
        // The reply passes through the same check as a real one, and its verdict becomes the
        // result of the exchange.
        return CheckReply(message);
    }
    bool IsOpen() const override { return true; }

    // The low half of the float goes in the first register and the high half in the next: 21.5f
    // has the bits 0x41AC0000, so 0x0000 is stored at the given register and 0x41AC after it.
    void SetFloat(std::uint16_t at, float v)
    {
        const auto bits = std::bit_cast<std::uint32_t>(v);
        registers[at] = static_cast<std::uint16_t>(bits);
        registers[at + 1] = static_cast<std::uint16_t>(bits >> 16);
    }
    std::size_t AskedAt(std::uint16_t start) const
    {
        std::size_t n = 0;
        for (const Asked& a : asked)
            n += a.start == start;
        return n;
    }

    std::map<std::uint16_t, std::uint16_t> registers;
    std::vector<Asked> asked;
    // Any code other than S_OK is returned for every request until a test resets it.
    HRESULT failure = S_OK;
};

// One transmitter at address 3 whose registers the tests edit directly. The device is declared
// after the net it points to, so it is destroyed first, and the net owns the register line.
struct Transmitter : ::testing::Test {
    ItemSpace space;
    CDAServer da{space};
    CDeviceNet net{&da, nullptr};
    RegisterLine* line = nullptr;
    CDeviceWenx device{&net};

    void SetUp() override
    {
        auto owned = std::make_unique<RegisterLine>();
        line = owned.get();
        net.transport = std::move(owned);
        net.name = "line";
        device.name = "tt";
        device.address = 3;
        ASSERT_EQ(device.CreateDATags(da), S_OK);
        // Identity 7, configuration word, serial 0x00012345.
        line->registers = {{0, 7}, {1, 0}, {2, 0x2345}, {3, 0x0001}};
    }
    // Brings the device to the identified state with the given configuration word, which the other
    // groups depend on, then clears the log so a test counts only its own requests. An ASSERT here
    // leaves this helper only; the calling test goes on.
    void Identify(std::uint16_t cfg)
    {
        line->registers[1] = cfg;
        ASSERT_TRUE(device.ReadGroup(WenxIdentGroup, NoParameter, false));
        ASSERT_TRUE(device.identified);
        line->asked.clear();
    }
    ItemState Item(const char* part)
    {
        auto state = space.Read(*space.Find(std::string("line.tt.") + part));
        EXPECT_TRUE(state) << part;
        return state ? *state : ItemState{};
    }
};

TEST_F(Transmitter, TenReadOnlyItemsInFourGroups)
{
    ASSERT_EQ(space.Handles().size(), WenxItemCount);
    struct Case {
        std::size_t element;
        const char* part;
        std::uint8_t group;
        std::uint8_t index;
        VarType type;
    };
    // The identification items carry index 0xFF, while the items of the other groups are numbered
    // from 0 within their group.
    const Case cases[] = {
        {0, "DeviceID", 0x31, 0xFF, VarType::UI2}, {1, "DeviceCFG", 0x31, 0xFF, VarType::UI2},
        {2, "SerialN", 0x31, 0xFF, VarType::UI4},  {3, "Alarm", 0x13, 0, VarType::Bool},
        {4, "Out1", 0x13, 1, VarType::Bool},       {5, "Out2", 0x13, 2, VarType::Bool},
        {6, "PV", 0x15, 0, VarType::R4},           {7, "Tcj", 0x15, 1, VarType::R4},
        {8, "ErrF", 0x15, 2, VarType::UI1},        {9, "AoPC", 0x16, 0, VarType::R4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const ItemRecord& record = device.items[c.element];
        EXPECT_EQ(record.group->code, c.group);
        EXPECT_EQ(record.element, c.index);
        const ItemState state = Item(c.part);
        EXPECT_EQ(space.Find(std::string("line.tt.") + c.part), record.handle);
        EXPECT_EQ(state.type, c.type);
        EXPECT_EQ(state.rights, AccessRights::Read);
        EXPECT_FALSE(state.eu);
    }
    ASSERT_EQ(device.groups.size(), 4u);
    // Identification comes first, and the groups whose reading depends on it follow.
    const std::uint8_t order[] = {0x31, 0x13, 0x15, 0x16};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(device.groups[i]->code, order[i]);
        EXPECT_EQ(device.groups[i]->parameter, NoParameter);
    }
}

TEST_F(Transmitter, IdentifiedOnlyWithIdAndSerial)
{
    struct Case {
        std::uint16_t id, serialLow, serialHigh;
        std::uint16_t quality;
        bool identified;
    };
    // A zero id or a zero serial number leaves the device unidentified. The last case has serial
    // 0x00010000, whose low register is 0, so both halves have to be looked at.
    const Case cases[] = {
        {7, 0x2345, 1, 0xC0, true}, {0, 0x2345, 1, 0x04, false}, {7, 0, 0, 0x04, false},
        // Only the high half of the serial number is set: still non-zero.
        {1, 0, 1, 0xC0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A new device for each case, because one that has been identified would carry that state
        // into the next.
        CDeviceWenx fresh(&net);
        fresh.name = "tt";
        fresh.address = 3;
        ItemSpace own;
        CDAServer ownDa(own);
        ASSERT_EQ(fresh.CreateDATags(ownDa), S_OK);
        // Values are published through the net's server, so it is pointed at this case's own
        // space. It has to be set back before the local server goes out of scope at the end of the
        // pass.
        net.daServer = &ownDa;
        // Configuration 0x0009 turns on both the digital outputs and the analog output, so an
        // identified device has every group to read.
        line->registers = {{0, c.id}, {1, 0x0009}, {2, c.serialLow}, {3, c.serialHigh}};
        line->asked.clear();
        EXPECT_TRUE(fresh.ReadGroup(WenxIdentGroup, NoParameter, false));
        EXPECT_EQ(fresh.identified, c.identified);
        EXPECT_EQ(fresh.deviceCfg, 0x0009u);
        // The low half comes first in the registers: 0x2345 and 1 make 0x00012345.
        EXPECT_EQ(fresh.serialNo, std::uint32_t{c.serialHigh} << 16 | c.serialLow);
        for (const char* part : {"DeviceID", "DeviceCFG", "SerialN"}) {
            const auto state = own.Read(*own.Find(std::string("line.tt.") + part));
            // The exchange itself succeeded, so the result stays S_OK even when the identity is
            // rejected; only the quality, 0x04 in place of 0xC0, tells the two apart.
            EXPECT_EQ(state->quality, c.quality) << part;
            EXPECT_EQ(state->result, S_OK);
        }
        EXPECT_EQ(own.Read(fresh.items[2].handle)->value,
                  Value::FromUInt(std::uint32_t{c.serialHigh} << 16 | c.serialLow));
        // An unidentified transmitter is asked nothing more, whatever its configuration word.
        for (std::uint8_t code : {WenxMeasureGroup, WenxOutputsGroup, WenxAnalogOutGroup})
            EXPECT_EQ(fresh.ReadGroup(code, NoParameter, false), c.identified);
        // One request for the identification and, if it was accepted, one for each of the three
        // other groups.
        ASSERT_EQ(line->asked.size(), c.identified ? 4u : 1u);
        EXPECT_EQ(line->asked[0].start, 0);
        EXPECT_EQ(line->asked[0].count, 4);
        net.daServer = &da;
    }
}

TEST_F(Transmitter, ConfigurationWordChoosesTheOutputs)
{
    struct Case {
        std::uint16_t cfg;
        bool outputs, analog;
    };
    // Bit 3 alone decides the analog output, and the digital outputs depend on the low three bits.
    // 0xFFF8 has those three clear, so its higher bits bring no outputs.
    const Case cases[] = {
        {0x0008, false, true}, {0x0001, true, false}, {0x0004, true, false},
        {0x000F, true, true},  {0x0000, false, false}, {0xFFF8, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cfg);
        // Repeated for each case, since the device acts on the configuration word it stored at its
        // last identification and not on the register itself.
        Identify(c.cfg);
        EXPECT_EQ(device.ReadGroup(WenxOutputsGroup, NoParameter, false), c.outputs);
        EXPECT_EQ(device.ReadGroup(WenxAnalogOutGroup, NoParameter, false), c.analog);
        EXPECT_EQ(line->AskedAt(98), c.outputs ? 1u : 0u);
        EXPECT_EQ(line->AskedAt(101), c.analog ? 1u : 0u);
        EXPECT_EQ(line->asked.size(), std::size_t(c.outputs) + std::size_t(c.analog));
        for (const auto& a : line->asked) {
            EXPECT_EQ(a.unit, 3);
            // The output states share one register at 98; the analog value at 101 is a float and
            // takes two.
            EXPECT_EQ(a.count, a.start == 98 ? 1 : 2);
        }
    }
    // Codes of no group of the transmitter read nothing.
    line->asked.clear();
    for (std::uint8_t code : {0x11, 0x14, 0x22, 0x32})
        EXPECT_FALSE(device.ReadGroup(code, NoParameter, false));
    EXPECT_TRUE(line->asked.empty());
}

TEST_F(Transmitter, StatusQualifiesTheMeasurement)
{
    Identify(0);
    line->SetFloat(91, 21.5f);
    // Register 93 lies inside the block that is read but belongs to no item; a non-zero filler
    // would show up if a neighbouring value were decoded from the wrong offset.
    line->registers[93] = 0xBEEF;
    line->SetFloat(94, 19.25f);
    struct Case {
        std::uint16_t status;
        std::uint16_t pv, tcj, errF;
    };
    // Bit 0x02 marks only PV, with 0x10. Each of 0x01, 0x04, 0x08 and 0x10 puts 0x0C on all three
    // items and outranks 0x02, as 0x0012 shows. The bits 0x20, 0x40 and 0x80 change nothing, so
    // 0x00E2 reads like 0x0002.
    const Case cases[] = {
        {0x0002, 0x10, 0xC0, 0xC0}, {0x0004, 0x0C, 0x0C, 0x0C}, {0x0020, 0xC0, 0xC0, 0xC0},
        {0x0000, 0xC0, 0xC0, 0xC0}, {0x0001, 0x0C, 0x0C, 0x0C}, {0x0008, 0x0C, 0x0C, 0x0C},
        {0x0010, 0x0C, 0x0C, 0x0C}, {0x0012, 0x0C, 0x0C, 0x0C}, {0x00E2, 0x10, 0xC0, 0xC0},
        // Only the low byte is the flags.
        {0x1D00, 0xC0, 0xC0, 0xC0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        line->registers[96] = c.status;
        ASSERT_TRUE(device.ReadGroup(WenxMeasureGroup, NoParameter, false));
        EXPECT_EQ(line->asked.back().start, 91);
        // One request takes registers 91 to 96, so both values and the status that qualifies them
        // come from the same answer.
        EXPECT_EQ(line->asked.back().count, 6);
        EXPECT_EQ(Item("PV").quality, c.pv);
        EXPECT_EQ(Item("Tcj").quality, c.tcj);
        EXPECT_EQ(Item("ErrF").quality, c.errF);
        // Flagged or not, the values are published.
        EXPECT_EQ(Item("PV").value, Value::FromR4(21.5f));
        EXPECT_EQ(Item("Tcj").value, Value::FromR4(19.25f));
        EXPECT_EQ(Item("ErrF").value, Value::FromUI1(static_cast<std::uint8_t>(c.status)));
    }
}

TEST_F(Transmitter, NotANumberReadsBadButStaysTheValue)
{
    // Bit 3 is needed for the analog output to be read at all.
    Identify(0x0008);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    line->SetFloat(91, nan);
    line->SetFloat(94, 20.0f);
    line->SetFloat(101, nan);
    line->registers[96] = 0;
    ASSERT_TRUE(device.ReadGroup(WenxMeasureGroup, NoParameter, false));
    ASSERT_TRUE(device.ReadGroup(WenxAnalogOutGroup, NoParameter, false));
    EXPECT_EQ(Item("PV").quality, 0x00);
    // A NaN compares unequal even to itself, so it is tested with isnan.
    EXPECT_TRUE(std::isnan(Item("PV").value.AsFloat()));
    EXPECT_EQ(Item("PV").value.Type(), VarType::R4);
    EXPECT_EQ(Item("Tcj").quality, 0xC0);
    EXPECT_EQ(Item("AoPC").quality, 0x00);
    EXPECT_TRUE(std::isnan(Item("AoPC").value.AsFloat()));
    // A range warning outranks the missing number.
    line->registers[96] = 0x02;
    line->SetFloat(94, nan);
    ASSERT_TRUE(device.ReadGroup(WenxMeasureGroup, NoParameter, false));
    // The flag 0x02 touches PV alone, so PV shows 0x10 while Tcj, also not a number, falls back to
    // 0x00.
    EXPECT_EQ(Item("PV").quality, 0x10);
    EXPECT_EQ(Item("Tcj").quality, 0x00);

    // Nothing of the earlier bad reading lingers: the next valid number restores good quality.
    line->SetFloat(101, 12.75f);
    ASSERT_TRUE(device.ReadGroup(WenxAnalogOutGroup, NoParameter, false));
    EXPECT_EQ(Item("AoPC").quality, 0xC0);
    EXPECT_EQ(Item("AoPC").value, Value::FromR4(12.75f));
}

TEST_F(Transmitter, OutputStatesFromTheirBits)
{
    Identify(0x0001);
    struct Case {
        std::uint16_t word;
        bool alarm, out1, out2;
    };
    // 0x0002 switches on Out2 alone, and 0x0005, bits 0 and 2, gives Alarm and Out1. 0xFFF8 shows
    // that the bits above the lowest three are ignored.
    const Case cases[] = {
        {0x0005, true, true, false}, {0x0002, false, false, true}, {0x0000, false, false, false},
        {0xFFF8, false, false, false}, {0x0007, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        line->registers[98] = c.word;
        ASSERT_TRUE(device.ReadGroup(WenxOutputsGroup, NoParameter, false));
        EXPECT_EQ(Item("Alarm").value, Value::FromBool(c.alarm));
        EXPECT_EQ(Item("Out1").value, Value::FromBool(c.out1));
        EXPECT_EQ(Item("Out2").value, Value::FromBool(c.out2));
        for (const char* part : {"Alarm", "Out1", "Out2"})
            EXPECT_EQ(Item(part).quality, 0xC0) << part;
    }
}

TEST_F(Transmitter, FailedExchangeGivesItsQualityAndCode)
{
    // With all four low bits set every group is read; otherwise some of the reads below would
    // return false and leave their items unchanged.
    Identify(0x000F);
    struct Case {
        HRESULT failure;
        std::uint16_t quality;
    };
    // As with the controllers, S_FALSE counts as a failure even though its sign says success.
    const Case cases[] = {{MB_E_RECEIVE, 0x18}, {MB_E_CRC, 0x18}, {MB_E_REPLY, 0x00}, {S_FALSE, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        line->failure = c.failure;
        // True despite the failure: the group was asked, and the error is recorded in its items.
        for (std::uint8_t code : {WenxIdentGroup, WenxMeasureGroup, WenxOutputsGroup, WenxAnalogOutGroup})
            EXPECT_TRUE(device.ReadGroup(code, NoParameter, true));
        // Items from all four groups, each with the failure as its result and an empty value in
        // place of the one before.
        for (const char* part : {"DeviceID", "SerialN", "Alarm", "Out2", "PV", "ErrF", "AoPC"}) {
            const ItemState state = Item(part);
            EXPECT_EQ(state.quality, c.quality) << part;
            EXPECT_EQ(state.result, c.failure) << part;
            EXPECT_TRUE(state.value.Empty()) << part;
        }
        // The identity read last is kept.
        EXPECT_TRUE(device.identified);
        EXPECT_EQ(device.deviceCfg, 0x000Fu);
    }
}

TEST_F(Transmitter, EveryWriteRefusedWithoutARequest)
{
    for (const ItemRecord& record : device.items) {
        Value value = Value::FromR4(1);
        // Starts as success, so the refusal has to be written by WriteItem itself.
        HRESULT result = S_OK;
        EXPECT_FALSE(device.WriteItem(record.group->code, record.element, value, 0x0419, result));
        EXPECT_EQ(result, OPC_E_BADRIGHTS);
    }
    // The same refusal through the item space, with one result for each handle.
    const std::vector<ItemHandle> handles{device.items[0].handle, device.items[6].handle};
    const std::vector<Value> values{Value::FromUI2(1), Value::FromR4(2)};
    EXPECT_EQ(space.Write(handles, values, 0x0409), (std::vector<HRESULT>{OPC_E_BADRIGHTS, OPC_E_BADRIGHTS}));
    EXPECT_TRUE(line->asked.empty());
}

TEST_F(Transmitter, UnidentifiedIsAskedEveryFourthPass)
{
    // The device starts unidentified, and a failing line keeps it so, which leaves the retry
    // interval as the only thing that decides when a request is made.
    line->failure = MB_E_RECEIVE;
    for (int pass = 0; pass < 9; ++pass)
        device.Poll();
    // Passes 0, 4 and 8.
    EXPECT_EQ(line->asked.size(), 3u);
    EXPECT_EQ(device.pollCount, 9u);

    line->failure = S_OK;
    // Of passes 9 to 12 only 12 is a multiple of four, so the identification succeeds there and
    // not as soon as the line recovers.
    for (int pass = 9; pass < 13; ++pass)
        device.Poll();
    EXPECT_TRUE(device.identified);
    // Counted after pass 12, so that its requests are not mistaken for later polling.
    const std::size_t after = line->asked.size();
    // Identified, and no client watching: nothing more is read.
    for (int pass = 13; pass < 21; ++pass)
        device.Poll();
    EXPECT_EQ(line->asked.size(), after);
}

} // namespace
