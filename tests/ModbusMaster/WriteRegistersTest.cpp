#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ModbusMaster/MBRegisters.h"
#include "platform/Exception.h"

using ModbusMaster::TModbusCommand16WriteRegisters;

namespace {

using WriteBytes = std::vector<std::uint8_t>;

// Unit and function of the request, then the reply's data bytes; the
// head's length field counts them as the transports set it.
bool AnswerWrite(TModbusCommand16WriteRegisters& m, const WriteBytes& data) {
    m.SetReplyLength(static_cast<std::uint16_t>(data.size() + 2));
    m.Reply()[0] = m.RequestUnit();
    m.Reply()[1] = m.RequestFunction();
    std::copy(data.begin(), data.end(), m.ReplyData());
    return m.ParseReply();
}

}  // namespace

TEST(WriteRegistersCommand, RequestIsBigEndianWithItsByteCount) {
    TModbusCommand16WriteRegisters m(100, {0x00C8, 0x1203});
    EXPECT_EQ(m.RequestFunction(), 16);
    EXPECT_EQ(m.RequestLength(), 11);
    EXPECT_EQ(WriteBytes(m.RequestData(), m.RequestData() + m.RequestDataLength()),
              (WriteBytes{0x00, 0x64, 0x00, 0x02, 0x04, 0x00, 0xC8, 0x12, 0x03}));
    EXPECT_EQ(m.ExpectedReplyLength(), 6u);
    EXPECT_EQ(m.RetryCount(), 3u);

    std::vector<std::uint16_t> most(TModbusCommand16WriteRegisters::MaxCount, 0xABCD);
    TModbusCommand16WriteRegisters full(0xFF00, most);
    EXPECT_EQ(full.RequestLength(), 7 + 2 * 123);
    EXPECT_EQ(full.RequestData()[4], 246);
    EXPECT_EQ(full.RequestData()[5 + 2 * 122], 0xAB);
    EXPECT_EQ(full.RequestData()[6 + 2 * 122], 0xCD);

    most.push_back(0);
    EXPECT_THROW(TModbusCommand16WriteRegisters(0, most), rtl::Exception);
    EXPECT_THROW(TModbusCommand16WriteRegisters(0, {}), rtl::Exception);
}

TEST(WriteRegistersCommand, ReplyMustEchoStartAndCountAlone) {
    const struct {
        const char* What;
        WriteBytes Data;
        bool Accepted;
    } cases[] = {
        {"the echo", {0x00, 0x6A, 0x00, 0x02}, true},
        {"another start", {0x00, 0x64, 0x00, 0x02}, false},
        {"another count", {0x00, 0x6A, 0x00, 0x01}, false},
        {"the count's high byte", {0x00, 0x6A, 0x01, 0x02}, false},
        {"one byte short", {0x00, 0x6A, 0x00}, false},
        {"one byte more", {0x00, 0x6A, 0x00, 0x02, 0x00}, false},
    };
    for (const auto& c : cases) {
        TModbusCommand16WriteRegisters m(106, {3, 1});
        EXPECT_EQ(AnswerWrite(m, c.Data), c.Accepted) << c.What;
    }
}
