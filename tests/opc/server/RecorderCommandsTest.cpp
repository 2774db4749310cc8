#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "opc/server/RecorderCommands.h"
#include "tests/opc/server/MessageReplies.h"

using namespace opcserver;
using opctest::Bytes;
using opctest::SetReply;

TEST(RecorderCommands, RequestsCarryLittleEndianFields) {
    const opctest::RequestCase cases[] = {
        {"config record", [] { return std::make_unique<TModbusReadRecordCommand>(101, 160, 2, 1); }, 101, {162}},
        {"info records", [] { return std::make_unique<TModbusCommandReadInfo>(48, 3); }, 100, {48, 49, 50}},
        {"general info", [] { return std::make_unique<TModbusReadGeneralInfo>(); }, 100, {0}},
        {"device info", [] { return std::make_unique<TModbusReadDeviceInfo>(); }, 100, {1}},
        {"totaliser", [] { return std::make_unique<TMBRegReadTTLConfigCommand>(4); }, 101, {164}},
        {"archive device info", [] { return std::make_unique<TModbusReadArchiveDeviceInfoCommand>(); }, 0x67, {0}},
        {"directory v1", [] { return std::make_unique<TModbusReadArchiveInfoCommand_v1>(0x0102, 0x0304); }, 0x67,
         {1, 0x02, 0x01, 0x04, 0x03}},
        {"tape size", [] { return std::make_unique<TModbusReadTapeSizeCommand>(0x01020304); }, 0x67,
         {2, 4, 3, 2, 1}},
        {"tape data 3", [] { return std::make_unique<TModbusReadTapeDataCommand2>(3, 0x01020304, 0x0A0B0C0D); }, 0x67,
         {3, 4, 3, 2, 1, 0x0D, 0x0C, 0x0B, 0x0A}},
        {"tape data 7, offset written later", [] {
             auto c = std::make_unique<TModbusReadTapeDataCommand2>(7, 5);
             c->SetOffset(0x100);
             return c;
         }, 0x67, {7, 5, 0, 0, 0, 0, 1, 0, 0}},
        {"tape data 8", [] { return std::make_unique<TModbusReadTapeDataCommand3>(0xAABBCCDD); }, 0x67,
         {8, 0xDD, 0xCC, 0xBB, 0xAA, 0, 0, 0, 0}},
        {"directory v2", [] { return std::make_unique<TModbusReadArchiveInfoCommand_v2>(0x1234); }, 0x67,
         {6, 0x34, 0x12}},
        {"report info", [] { return std::make_unique<TMBRegReadReportInfoCommand>(); }, 0x67, {16}},
        {"report data", [] { return std::make_unique<TMBRegReadReportDataCommand>(0x00010203); }, 0x67,
         {17, 3, 2, 1, 0}},
    };
    for (const auto& c : cases) opctest::ExpectRequest(c);
}

TEST(RecorderCommands, RecordReads) {
    struct Case {
        const char* Name;
        std::uint32_t Base, First, Count;
        Bytes Reply;
        bool Accepted;
        std::vector<std::string> Records;
    };
    const Case cases[] = {
        {"record 162", 160, 2, 1, {162, 2, 'a', 'b'}, true, {"ab"}},
        {"another record", 160, 2, 1, {161, 2, 'a', 'b'}, false, {}},
        {"two records", 16, 0, 2, {16, 1, 'x', 17, 0}, true, {"x", ""}},
        {"second number wrong", 16, 0, 2, {16, 1, 'x', 18, 0}, false, {"x"}},
        {"announces more than it carries", 16, 0, 1, {16, 5, 'a', 'b'}, false, {}},
        {"shorter than two bytes a record", 16, 0, 2, {16, 1}, false, {}},
        // 255 + 1 as a byte would be 0: the sum is compared in full.
        {"numbers above 255 never match", 255, 0, 2, {255, 0, 0, 0}, false, {""}},
        {"trailing bytes ignored", 0, 0, 1, {0, 1, 'q', 9, 9}, true, {"q"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TModbusReadRecordCommand m(100, c.Base, c.First, c.Count);
        SetReply(m, c.Reply);
        EXPECT_EQ(m.ParseReply(), c.Accepted);
        EXPECT_EQ(m.Records(), c.Records);
    }
}

TEST(RecorderCommands, ArchiveReplies) {
    struct Case {
        const char* Name;
        std::function<std::unique_ptr<TBaseModbusMessage>()> Make;
        std::size_t DataBytes;
        bool Accepted;
    };
    auto info = [] { return std::make_unique<TModbusReadArchiveDeviceInfoCommand>(); };
    auto size = [] { return std::make_unique<TModbusReadTapeSizeCommand>(1); };
    auto reportInfo = [] { return std::make_unique<TMBRegReadReportInfoCommand>(); };
    const Case cases[] = {
        {"device info 16", info, 16, true},
        {"device info 20", info, 20, true},
        {"device info 17", info, 17, false},
        {"device info 0", info, 0, false},
        {"tape size 8", size, 8, true},
        {"tape size 9", size, 9, false},
        {"report info 20", reportInfo, 20, true},
        {"report info 0", reportInfo, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto m = c.Make();
        Bytes data(c.DataBytes);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
        SetReply(*m, data);
        EXPECT_EQ(m->ParseReply(), c.Accepted);
    }

    TModbusReadArchiveDeviceInfoCommand withExtra;
    Bytes data(20, 0x11);
    data[16] = 0x04, data[17] = 0x03, data[18] = 0x02, data[19] = 0x01;
    SetReply(withExtra, data);
    ASSERT_TRUE(withExtra.ParseReply());
    EXPECT_EQ(withExtra.Extra(), 0x01020304u);
    EXPECT_EQ(withExtra.Info()[15], 0x11);
    SetReply(withExtra, Bytes(16, 0x22));
    ASSERT_TRUE(withExtra.ParseReply());
    EXPECT_EQ(withExtra.Extra(), 0u);

    TMBRegReadReportInfoCommand report;
    SetReply(report, {1, 2, 3});
    ASSERT_TRUE(report.ParseReply());
    EXPECT_EQ(report.Info(), std::string("\1\2\3"));
}

TEST(RecorderCommands, DirectoryReplies) {
    struct Case {
        int Length;
        std::uint8_t First;
        std::size_t Records;
        std::uint8_t Status;
    };
    const Case cases[] = {{3, 7, 0, 7}, {50, 0xA0, 2, 0}, {51, 0xA0, 2, 0}, {25, 0xA0, 0, 0}, {26, 0xA0, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Length);
        TModbusReadArchiveInfoCommand_v1 m(0, 2);
        Bytes data(static_cast<std::size_t>(c.Length - 2), 0xA0);
        data[0] = c.First;
        if (c.Length > 26) data[24] = 0xB1;
        SetReply(m, data);
        EXPECT_TRUE(m.ParseReply());
        ASSERT_EQ(m.Records().size(), c.Records);
        EXPECT_EQ(m.Status(), c.Status);
        if (c.Records == 2) {
            EXPECT_EQ(static_cast<std::uint8_t>(m.Records()[1][0]), 0xB1);
        }
    }

    struct V2Case {
        const char* Name;
        Bytes Reply;
        bool Accepted;
    };
    const V2Case v2[] = {
        {"no entries", {0, 0x34, 0x12, 0}, true},
        {"one entry", {0, 0x34, 0x12, 1, 1, 2, 3, 4, 5, 6, 7, 8}, true},
        {"one entry, another first", {0, 0x35, 0x12, 1, 1, 2, 3, 4, 5, 6, 7, 8}, false},
        {"entry short of a byte", {0, 0x34, 0x12, 1, 1, 2, 3, 4, 5, 6, 7}, false},
        {"shorter than the head", {0, 0x34, 0x12}, false},
    };
    for (const auto& c : v2) {
        SCOPED_TRACE(c.Name);
        TModbusReadArchiveInfoCommand_v2 m(0x1234);
        SetReply(m, c.Reply);
        EXPECT_EQ(m.ParseReply(), c.Accepted);
    }
}

TEST(RecorderCommands, TapeAndReportData) {
    struct Case {
        const char* Name;
        int Kind;  // 2: 8-bit count, 3: 16-bit count, 17: report data
        Bytes Reply;
        bool Accepted;
        std::uint32_t Count;
        std::uint8_t Status;
    };
    const Case cases[] = {
        {"no data bytes", 2, {0, 0}, true, 0, 0},
        {"three bytes", 2, {8, 3, 'a', 'b', 'c'}, true, 3, 8},
        {"count above the data", 2, {0, 4, 'a', 'b', 'c'}, false, 0, 0},
        {"count below the data", 2, {0, 2, 'a', 'b', 'c'}, false, 0, 0},
        {"only a status", 2, {0}, false, 0, 0},
        {"16-bit count", 3, {0, 2, 0, 'a', 'b'}, true, 2, 0},
        {"16-bit count, no data", 3, {5, 0, 0}, true, 0, 5},
        {"16-bit count short", 3, {0, 3, 0, 'a', 'b'}, false, 0, 0},
        {"16-bit count cut", 3, {0, 0}, false, 0, 0},
        {"report ten bytes", 17, {1, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, true, 10, 1},
        {"report nine of ten", 17, {1, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Kind == 17) {
            TMBRegReadReportDataCommand m(0);
            SetReply(m, c.Reply);
            EXPECT_EQ(m.ParseReply(), c.Accepted);
            EXPECT_EQ(m.ReportData().size(), c.Count);
            EXPECT_EQ(m.Status(), c.Status);
            if (c.Accepted) {
                EXPECT_EQ(m.ReportData(), std::string(c.Reply.begin() + 2, c.Reply.end()));
            }
            continue;
        }
        std::unique_ptr<TModbusReadTapeDataCommand2x> m;
        if (c.Kind == 2)
            m = std::make_unique<TModbusReadTapeDataCommand2>(3, 1);
        else
            m = std::make_unique<TModbusReadTapeDataCommand3>(1);
        SetReply(*m, c.Reply);
        EXPECT_EQ(m->ParseReply(), c.Accepted);
        EXPECT_EQ(m->DataCount(), c.Count);
        EXPECT_EQ(m->Status(), c.Status);
        if (c.Accepted && c.Count > 0) {
            const std::size_t head = c.Kind == 2 ? 2 : 3;
            EXPECT_EQ(m->TapeData()[0], c.Reply[head]);
        }
    }
}
