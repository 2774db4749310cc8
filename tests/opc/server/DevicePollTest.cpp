#include <gtest/gtest.h>

#include <vector>

#include "opc/server/DeviceRecords.h"
#include "opc/server/ModbusTransport.h"

using namespace opcserver;

namespace {

TBaseModbusMessage ExceptionReply(std::uint8_t code, std::uint16_t length = 3)
{
    TBaseModbusMessage m;
    m.Request.SetFunction(0x03);
    m.Reply.SetFunction(0x83);
    m.Reply.SetLength(length);
    m.Reply.Data()[0] = code;
    return m;
}

// Logs the codes it reads; identification reads exchange unless told not to.
class PollDevice : public CDeviceItems {
public:
    std::vector<int> reads;
    bool identExchanges = true;
    bool ReadGroup(std::uint8_t code, std::uint8_t, bool) override
    {
        reads.push_back(code);
        return (code & 0xF0) != GroupClassIdent || identExchanges;
    }
    void Watch(PollGroup* g)
    {
        syncobj::SingleLock hold(&lock);
        activeGroups.push_back(g);
    }
};

} // namespace

TEST(QualityFromResult, Table) {
    TBaseModbusMessage plain;
    struct Case {
        HRESULT r;
        TBaseModbusMessage message;
        std::uint16_t quality;
    };
    const Case cases[] = {
        {S_OK, plain, 0xC0},
        {MB_E_SEND, plain, 0x18},
        {MB_E_RECEIVE, plain, 0x18},
        {MB_E_PORT, plain, 0x18},
        {0xC0048306, plain, 0x00},
        {MB_E_CONNECT, plain, 0x18},
        {MB_E_REPLY, plain, 0x00},
        {MB_E_EXCEPTION, ExceptionReply(1), 0x04},
        {MB_E_EXCEPTION, ExceptionReply(2), 0x04},
        {MB_E_EXCEPTION, ExceptionReply(3), 0x04},
        {MB_E_EXCEPTION, ExceptionReply(4), 0x0C},
        {MB_E_EXCEPTION, ExceptionReply(8), 0x0C},
        {MB_E_EXCEPTION, ExceptionReply(6), 0x00},
        {MB_E_EXCEPTION, ExceptionReply(2, 4), 0x00}, // malformed
        {MB_E_EXCEPTION, plain, 0x00},                // not an exception reply
        {1, plain, 0x00},                             // no transport
        {E_FAIL, plain, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        EXPECT_EQ(QualityFromResult(c.r, c.message), c.quality);
    }
}

TEST(PollPass, ReadsOnlyDueWatchedGroups) {
    PollDevice d;
    d.dataUpdateRate = 200;
    d.configUpdateRate = 10000;
    PollGroup* data = d.AddGroup(0x13);
    PollGroup* config = d.AddGroup(0x22);
    d.AddGroup(0x14); // never watched
    d.Watch(data);
    d.Watch(config);
    d.PollPass(100000);
    EXPECT_EQ(d.reads, (std::vector<int>{0x13, 0x22}));
    d.reads.clear();
    d.PollPass(100199);
    EXPECT_TRUE(d.reads.empty());
    d.PollPass(100200);
    EXPECT_EQ(d.reads, (std::vector<int>{0x13}));
    d.reads.clear();
    d.PollPass(110000);
    EXPECT_EQ(d.reads, (std::vector<int>{0x13, 0x22}));
    EXPECT_EQ(d.pollCount, 4u);
}

TEST(PollPass, IdentificationGroupsTakeTurns) {
    PollDevice d;
    d.configUpdateRate = 10000;
    PollGroup* a = d.AddGroup(0x31);
    PollGroup* b = d.AddGroup(0x31, 1);
    PollGroup* data = d.AddGroup(0x13);
    d.Watch(a);
    d.Watch(b);
    d.Watch(data);
    std::uint32_t now = 50000;
    d.PollPass(now);
    EXPECT_EQ(d.reads, (std::vector<int>{0x31, 0x13}));
    EXPECT_EQ(a->lastPoll, now);
    EXPECT_EQ(b->lastPoll, 0u); // its turn comes next pass
    d.reads.clear();
    now += 300;
    d.PollPass(now);
    EXPECT_EQ(d.reads, (std::vector<int>{0x31, 0x13}));
    EXPECT_EQ(b->lastPoll, now);
    // A is due again only after a full period.
    d.reads.clear();
    now += 300;
    d.PollPass(now);
    EXPECT_EQ(d.reads, (std::vector<int>{0x13}));
    d.reads.clear();
    d.PollPass(50000 + 10000);
    EXPECT_EQ(d.reads, (std::vector<int>{0x31, 0x13}));
    EXPECT_EQ(a->lastPoll, 60000u);
}

TEST(PollPass, IdentificationWithoutExchangeLetsTheNextOneRead) {
    PollDevice d;
    d.identExchanges = false;
    PollGroup* a = d.AddGroup(0x31);
    PollGroup* b = d.AddGroup(0x31, 1);
    d.Watch(a);
    d.Watch(b);
    d.PollPass(700000);
    EXPECT_EQ(d.reads, (std::vector<int>{0x31, 0x31}));
    EXPECT_EQ(d.lastIdentIndex, -1); // the turn starts over
}
