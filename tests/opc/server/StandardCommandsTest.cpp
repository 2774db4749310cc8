#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "opc/server/ModbusMessage.h"
#include "tests/opc/server/MessageReplies.h"

using namespace opcserver;
using opctest::Bytes;
using opctest::SetReply;

TEST(StandardCommands, RequestsAreBigEndianWithTheirLengthField) {
    const opctest::RequestCase cases[] = {
        {"coils", [] { return std::make_unique<TModbusCommand1>(0x0102, 9); }, 1, {1, 2, 0, 9}},
        {"inputs", [] { return std::make_unique<TModbusCommand2>(0x0A0B, 0x10); }, 2, {0x0A, 0x0B, 0, 0x10}},
        {"holding", [] { return std::make_unique<TModbusCommand3>(0x1234, 2); }, 3, {0x12, 0x34, 0, 2}},
        {"input regs", [] { return std::make_unique<TModbusCommand4>(0, 0x7D); }, 4, {0, 0, 0, 0x7D}},
        {"coil", [] { return std::make_unique<TModbusCommand5WriteCoil>(0x00AC); }, 5, {0, 0xAC, 0, 0}},
        {"write", [] {
             auto c = std::make_unique<TModbusCommand16WriteRegisters>(0x0010, 2);
             c->SetRegister(0, 0xA1B2);
             c->SetRegister(1, 0x0003);
             return c;
         }, 16, {0, 0x10, 0, 2, 4, 0xA1, 0xB2, 0, 3}},
        {"device id", [] { return std::make_unique<TModbusCommand43ReadDeviceID>(); }, 43, {14, 1, 0}},
    };
    for (const auto& c : cases) opctest::ExpectRequest(c);
}

TEST(StandardCommands, ReplyChecks) {
    struct Case {
        const char* Name;
        std::function<std::unique_ptr<TBaseModbusMessage>()> Make;
        Bytes Reply;
        int Length;  // -1: as the data
        bool Accepted;
    };
    auto coils9 = [] { return std::make_unique<TModbusCommand1>(0, 9); };
    auto inputs16 = [] { return std::make_unique<TModbusCommand2>(0, 16); };
    auto regs2 = [] { return std::make_unique<TModbusCommand3>(0, 2); };
    auto coil = [] { return std::make_unique<TModbusCommand5WriteCoil>(0x0102); };
    auto write2 = [] { return std::make_unique<TModbusCommand16WriteRegisters>(0x0010, 2); };
    auto ident = [] { return std::make_unique<TModbusCommand43ReadDeviceID>(); };
    const Case cases[] = {
        {"9 coils in 2 bytes", coils9, {2, 0xFF, 0x01}, -1, true},
        {"9 coils in 1 byte", coils9, {1, 0xFF}, -1, false},
        {"9 coils, byte count off", coils9, {3, 0xFF, 0x01}, 5, false},
        {"9 coils, a byte too many", coils9, {2, 0xFF, 0x01, 0}, -1, false},
        {"16 inputs", inputs16, {2, 0x55, 0xAA}, -1, true},
        {"2 registers", regs2, {4, 0x12, 0x34, 0x56, 0x78}, -1, true},
        {"4 data bytes, byte count 3", regs2, {3, 0x12, 0x34, 0x56, 0x78}, -1, false},
        {"one register short", regs2, {4, 0x12, 0x34}, -1, false},
        {"coil echo", coil, {0x01, 0x02, 0xFF, 0x00}, -1, true},
        {"coil echo, value not compared", coil, {0x01, 0x02, 0x12, 0x34}, -1, true},
        {"coil echo, other address", coil, {0x01, 0x03, 0x00, 0x00}, -1, false},
        {"coil echo, length 7", coil, {0x01, 0x02, 0, 0, 0}, -1, false},
        {"write echo", write2, {0, 0x10, 0, 2}, -1, true},
        {"write echo, other count", write2, {0, 0x10, 0, 3}, -1, false},
        {"write echo, other start", write2, {0, 0x11, 0, 2}, -1, false},
        {"device id of length 8", ident, {14, 1, 1, 0, 0, 0}, -1, true},
        {"device id of length 7", ident, {14, 1, 1, 0, 0}, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto m = c.Make();
        SetReply(*m, c.Reply, c.Length);
        EXPECT_EQ(m->ParseReply(), c.Accepted);
    }
}

TEST(StandardCommands, SetCountRewritesCountByteCountAndLength) {
    TModbusCommand16WriteRegisters c(0x0020, 1);
    c.SetCount(3);
    EXPECT_EQ(c.Request.Length(), 13);
    EXPECT_EQ(GetWordBE(c.Request.Data() + 2), 3);
    EXPECT_EQ(c.Request.Data()[4], 6);
    SetReply(c, {0, 0x20, 0, 1});
    EXPECT_FALSE(c.ParseReply());
    SetReply(c, {0, 0x20, 0, 3});
    EXPECT_TRUE(c.ParseReply());
}

TEST(StandardCommands, RegisterAccessors) {
    TModbusCommand3 c(0, 4);
    SetReply(c, {8, 0x12, 0x34, 0x56, 0x78, 0x41, 0x20, 0x00, 0x00});
    ASSERT_TRUE(c.ParseReply());
    EXPECT_EQ(c.GetWord(0), 0x1234);
    EXPECT_EQ(c.GetWord(1), 0x5678);
    EXPECT_EQ(c.GetDWord(0), 0x56781234u);
    // Low half first: registers 0x0000, 0x4120 make 10.0f.
    SetReply(c, {8, 0x00, 0x00, 0x41, 0x20, 0, 0, 0, 0});
    EXPECT_FLOAT_EQ(c.GetFloat(0), 10.0f);
}

TEST(StandardCommands, ExceptionCode) {
    struct Case {
        const char* Name;
        Bytes Data;
        int Function;
        int Length;
        int Expected;
    };
    const Case cases[] = {
        {"standard exception", {2}, 0x83, 3, 2},
        {"exception code 0xFF", {0xFF}, 0x83, 3, 0xFF},
        {"exception of length 4", {2, 0}, 0x83, 4, MalformedExceptionReply},
        {"normal reply", {4, 0, 1, 0, 2}, 3, -1, NoExceptionReply},
        {"other function with bit 7", {2}, 0x84, 3, NoExceptionReply},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TModbusCommand3 m(0, 2);
        SetReply(m, c.Data, c.Length, c.Function);
        EXPECT_EQ(m.GetExceptionCode(), c.Expected);
    }
}

TEST(StandardCommands, ObjectTextsOfTheDeviceIdentification) {
    TModbusCommand43ReadDeviceID cmd;
    const Bytes head = {14, 1, 1, 0, 0};
    struct Case {
        const char* Name;
        Bytes Objects;  // number of objects, then the objects
        int Length;
        std::uint8_t Id;
        std::string Expected;
    };
    const Case cases[] = {
        {"first object", {3, 0, 3, 'A', 'B', 'C', 1, 2, 'P', '1', 2, 1, '9'}, -1, 0, "ABC"},
        {"middle object", {3, 0, 3, 'A', 'B', 'C', 1, 2, 'P', '1', 2, 1, '9'}, -1, 1, "P1"},
        {"last object", {3, 0, 3, 'A', 'B', 'C', 1, 2, 'P', '1', 2, 1, '9'}, -1, 2, "9"},
        {"absent object", {3, 0, 3, 'A', 'B', 'C', 1, 2, 'P', '1', 2, 1, '9'}, -1, 5, ""},
        {"the first of two with one id", {2, 1, 1, 'x', 1, 1, 'y'}, -1, 1, "x"},
        {"bytes unchanged", {1, 0, 2, 0xC0, 0x00}, -1, 0, std::string("\xC0\0", 2)},
        {"count beyond the objects", {9, 0, 1, 'A'}, -1, 1, ""},
        {"length beyond the reply", {1, 0, 40, 'A', 'B'}, -1, 0, ""},
        // The bytes are in the buffer, but the length field ends the reply first.
        {"object past the length field", {1, 0, 3, 'A', 'B', 'C'}, 12, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes data = head;
        data.insert(data.end(), c.Objects.begin(), c.Objects.end());
        SetReply(cmd, data, c.Length);
        EXPECT_EQ(cmd.GetObjectText(c.Id), c.Expected);
    }
}
