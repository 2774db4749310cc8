#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "ModbusMaster/MBCommand.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

using namespace ModbusMaster;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes RequestOf(const TBaseModbusMessage& m) {
    return Bytes(m.RequestData(), m.RequestData() + m.RequestDataLength());
}

// Puts a reply of the request's unit and function with these data bytes
// into the message and runs the transport's check on it.
bool Answer(TBaseModbusMessage& m, const Bytes& data) {
    m.ReplyFrame()[4] = static_cast<std::uint8_t>((data.size() + 2) >> 8);
    m.ReplyFrame()[5] = static_cast<std::uint8_t>(data.size() + 2);
    m.Reply()[0] = m.RequestUnit();
    m.Reply()[1] = m.RequestFunction();
    std::copy(data.begin(), data.end(), m.ReplyData());
    return m.ParseReply();
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Filled(std::size_t n, std::uint8_t first = 0) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), first);
    return b;
}

void Fill(rtl::TMemoryStream& s, const Bytes& b) {
    if (!b.empty()) s.WriteBuffer(b.data(), static_cast<std::int64_t>(b.size()));
    s.SetPosition(0);
}

struct RequestCase {
    const char* name;
    std::function<std::unique_ptr<TBaseModbusMessage>()> make;
    std::uint8_t function;
    std::uint16_t length;
    Bytes data;
};

}  // namespace

TEST(RecorderCommands, RequestBytes) {
    const RequestCase cases[] = {
        {"record read", [] { return std::make_unique<TModbusReadRecordCommand>(100, 16, 2, 3); }, 100, 5,
         {18, 19, 20}},
        {"record read numbers wrap in the byte",
         [] { return std::make_unique<TModbusReadRecordCommand>(101, 250, 4, 3); }, 101, 5, {254, 255, 0}},
        {"record write",
         [] {
             return std::make_unique<TModbusWriteRecordCommand>(102, 7, 1,
                                                                std::vector<TModbusRecord> {{0xA, 0xB, 0xC}, {}});
         },
         102, 9, {8, 3, 0xA, 0xB, 0xC, 9, 0}},
        {"archive directory v1", [] { return std::make_unique<TModbusReadArchiveInfoCommand_v1>(0x0102, 0x0304); },
         0x67, 7, {1, 0x02, 0x01, 0x04, 0x03}},
        {"archive directory v2", [] { return std::make_unique<TModbusReadArchiveInfoCommand_v2>(0xA1B2); }, 0x67, 5,
         {6, 0xB2, 0xA1}},
        {"tape size", [] { return std::make_unique<TModbusReadTapeSizeCommand>(0x01020304); }, 0x67, 7,
         {2, 4, 3, 2, 1}},
        {"tape data 2", [] { return std::make_unique<TModbusReadTapeDataCommand2>(7); }, 0x67, 11,
         {7, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"tape data 3", [] { return std::make_unique<TModbusReadTapeDataCommand3>(); }, 0x67, 11,
         {8, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"archive info", [] { return std::make_unique<TMBRegReadArchiveInfoCommand>(32); }, 0x67, 3, {32}},
        {"report data", [] { return std::make_unique<TMBRegReadReportDataCommand>(0x11223344); }, 0x67, 7,
         {17, 0x44, 0x33, 0x22, 0x11}},
        {"event data", [] { return std::make_unique<TMBRegReadEventDataCommand>(5); }, 0x67, 7, {33, 5, 0, 0, 0}},
        {"tags data", [] { return std::make_unique<TMBRegReadTagsDataCommand>(0x100); }, 0x67, 7,
         {49, 0, 1, 0, 0}},
        {"config record read", [] { return std::make_unique<TRegReadConfigRecordCommand>(9); }, 105, 6,
         {9, 0, 0, 0}},
        {"config record write before data", [] { return std::make_unique<TRegWriteConfigRecordCommand>(9); }, 106,
         6, {9, 0, 0, 0}},
        {"upgrade start",
         [] { return std::make_unique<TUpgradeStartCommand>(0x00ABCDEF); }, 104, 7, {2, 0xEF, 0xCD, 0xAB, 0}},
    };
    for (const RequestCase& c : cases) {
        const auto m = c.make();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m->RequestFunction(), c.function);
        EXPECT_EQ(m->RequestLength(), c.length);
        EXPECT_EQ(RequestOf(*m), c.data);
        EXPECT_EQ(m->RetryCount(), 3u);
    }
}

TEST(RecorderCommands, TimeOuts) {
    EXPECT_EQ(TUpgradeStartCommand(1).ReplyTimeout(), 25000u);
    EXPECT_EQ(TUpgradeWriteCommand().ReplyTimeout(), 0u);
    EXPECT_EQ(TModbusReadRecordCommand(100, 0, 0, 1).ReplyTimeout(), 0u);
}

TEST(RecorderCommands, RecordReadReplies) {
    struct Case {
        const char* name;
        Bytes data;
        bool ok;
        std::vector<TModbusRecord> records;
    };
    // Asked for records 18, 19, 20.
    const Case cases[] = {
        {"three records", {18, 2, 0xA, 0xB, 19, 0, 20, 1, 0xC}, true, {{0xA, 0xB}, {}, {0xC}}},
        {"bytes after the last record ignored", {18, 0, 19, 0, 20, 0, 0xEE, 0xEE}, true, {{}, {}, {}}},
        {"record 19 where 18 was due", {19, 0, 19, 0, 20, 0}, false, {}},
        {"last size points past the end", {18, 0, 19, 0, 20, 2, 0xC}, false, {}},
        {"shorter than two bytes a record", {18, 0, 19, 0, 20}, false, {}},
        {"middle size swallows the rest", {18, 0, 19, 9, 20, 0}, false, {}},
        {"empty", {}, false, {}},
    };
    for (const Case& c : cases) {
        TModbusReadRecordCommand m(100, 16, 2, 3);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Answer(m, c.data), c.ok);
        if (c.ok) {
            EXPECT_EQ(m.Records(), c.records);
        }
    }

    // A retry starts from an empty list.
    TModbusReadRecordCommand m(100, 0, 0, 1);
    ASSERT_TRUE(Answer(m, {0, 1, 0x55}));
    ASSERT_EQ(m.Records().size(), 1u);
    ASSERT_TRUE(Answer(m, {0, 0}));
    ASSERT_EQ(m.Records().size(), 1u);
    EXPECT_TRUE(m.Records()[0].empty());
}

TEST(RecorderCommands, RecordNumbersAboveAByteNeverMatch) {
    // The request carries 254, 255, 0, but no reply byte can say 256.
    TModbusReadRecordCommand m(100, 250, 4, 3);
    EXPECT_FALSE(Answer(m, {254, 0, 255, 0, 0, 0}));
}

TEST(RecorderCommands, RecordWriteReplies) {
    const std::vector<TModbusRecord> records {{1}, {2, 3}};
    struct Case {
        const char* name;
        Bytes data;
        bool ok;
        std::vector<TModbusWriteRecordCommand::TExceptionCode> codes;
    };
    // Records 8 and 9.
    const Case cases[] = {
        {"both written", {8, 0, 9, 0}, true, {0, 0}},
        {"codes kept as they came", {8, 3, 9, 0xFF}, true, {3, 0xFF}},
        {"wrong number", {8, 0, 10, 0}, false, {0, 0}},
        {"one pair too few", {8, 0}, false, {0, 0}},
        {"one byte too many", {8, 0, 9, 0, 0}, false, {0, 0}},
        {"first answered before the mismatch", {8, 4, 7, 1}, false, {4, 0}},
    };
    for (const Case& c : cases) {
        TModbusWriteRecordCommand m(102, 7, 1, records);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Answer(m, c.data), c.ok);
        EXPECT_EQ(m.ExceptionCodes(), c.codes);
    }
}

TEST(RecorderCommands, RequestsMustFitTheBuffer) {
    // 1450 data bytes is the whole request buffer after unit and function.
    EXPECT_NO_THROW(TModbusReadRecordCommand(100, 0, 0, 1450));
    EXPECT_THROW(TModbusReadRecordCommand(100, 0, 0, 1451), EMBPramError);

    // Fits the buffer (5 * 290 = 1450) but not the size byte.
    const std::vector<TModbusRecord> oversized(5, TModbusRecord(288));
    const TModbusWriteRecordCommand w(102, 0, 0, std::vector<TModbusRecord>(5, TModbusRecord(255)));
    EXPECT_EQ(w.RequestLength(), 2 + 5 * 257);
    EXPECT_THROW(TModbusWriteRecordCommand(102, 0, 0, std::vector<TModbusRecord>(6, TModbusRecord(255))),
                 EMBPramError);
    EXPECT_THROW(TModbusWriteRecordCommand(102, 0, 0, oversized), EMBPramError);

    TRegWriteConfigRecordCommand record(1);
    rtl::TMemoryStream big;
    Fill(big, Filled(300));
    EXPECT_THROW(record.SetData(big, 256), EMBPramError);
    EXPECT_EQ(big.Position(), 0);
    EXPECT_EQ(record.RequestLength(), 6);

    class TBlockWrite : public TRegWriteConfigCommandBase {
    public:
        TBlockWrite() : TRegWriteConfigCommandBase(108) {}
        bool ParseReply() override { return true; }
    } block;
    rtl::TMemoryStream large;
    Fill(large, Filled(1500));
    EXPECT_THROW(block.SetData(large, 1445), EMBPramError);
    EXPECT_NO_THROW(block.SetData(large, 1444));
    EXPECT_EQ(block.RequestLength(), 1452);
}

TEST(RecorderCommands, ArchiveDirectoryReplies) {
    TModbusReadArchiveInfoCommand_v1 v1(0, 10);
    EXPECT_TRUE(Answer(v1, Filled(49)));
    EXPECT_EQ(v1.RecordCount(), 2u);
    EXPECT_EQ(v1.Status(), 0);
    EXPECT_TRUE(Answer(v1, {0x05}));
    EXPECT_EQ(v1.RecordCount(), 0u);
    EXPECT_EQ(v1.Status(), 5);
    EXPECT_TRUE(Answer(v1, {}));
    EXPECT_EQ(v1.RecordCount(), 0u);
    EXPECT_EQ(v1.Status(), 0);

    struct Case {
        const char* name;
        Bytes data;
        bool ok;
    };
    // Start 0x0102.
    const Case cases[] = {
        {"two records", Concat({{0, 0x02, 0x01, 2}, Filled(16)}), true},
        {"no records", {1, 0x02, 0x01, 0}, true},
        {"other start", Concat({{0, 0x01, 0x02, 2}, Filled(16)}), false},
        {"count and size disagree", Concat({{0, 0x02, 0x01, 2}, Filled(15)}), false},
        {"too short", {0, 0x02, 0x01}, false},
    };
    for (const Case& c : cases) {
        TModbusReadArchiveInfoCommand_v2 v2(0x0102);
        EXPECT_EQ(Answer(v2, c.data), c.ok) << c.name;
    }
    TModbusReadArchiveInfoCommand_v2 v2(0x0102);
    ASSERT_TRUE(Answer(v2, Concat({{3, 0x02, 0x01, 1}, Filled(8, 0x40)})));
    EXPECT_EQ(v2.Status(), 3);
    EXPECT_EQ(v2.RecordCount(), 1u);
    EXPECT_EQ(v2.RecordData()[0], 0x40);
}

TEST(RecorderCommands, TapeReplies) {
    TModbusReadTapeSizeCommand size(3);
    EXPECT_FALSE(Answer(size, Filled(7)));
    EXPECT_FALSE(Answer(size, Filled(9)));
    ASSERT_TRUE(Answer(size, {0, 9, 9, 9, 0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(size.Status(), 0);
    EXPECT_EQ(size.TapeSize(), 0x12345678u);

    struct Case {
        const char* name;
        Bytes data;
        bool ok;
        std::uint8_t status;
        std::uint32_t count;
    };
    const Case two[] = {
        {"three bytes", {1, 3, 0xA, 0xB, 0xC}, true, 1, 3},
        {"no bytes", {0, 0}, true, 0, 0},
        {"count says more", {0, 4, 0xA, 0xB, 0xC}, false, 0, 0},
        {"one byte only", {0}, false, 0, 0},
    };
    for (const Case& c : two) {
        TModbusReadTapeDataCommand2 m(3);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Answer(m, c.data), c.ok);
        EXPECT_EQ(m.Status(), c.status);
        EXPECT_EQ(m.ByteCount(), c.count);
        if (c.ok && c.count > 0) {
            EXPECT_EQ(m.TapeData()[0], 0xA);
        }
    }
    const Case three[] = {
        {"count 0", {2, 0, 0}, true, 2, 0},
        {"two bytes", {0, 2, 0, 0xA, 0xB}, true, 0, 2},
        {"u16 count", Concat({{0, 0x2C, 0x01}, Filled(300)}), true, 0, 300},
        {"count says fewer", {0, 1, 0, 0xA, 0xB}, false, 0, 0},
        {"too short", {0, 0}, false, 0, 0},
    };
    for (const Case& c : three) {
        TModbusReadTapeDataCommand3 m;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Answer(m, c.data), c.ok);
        EXPECT_EQ(m.Status(), c.status);
        EXPECT_EQ(m.ByteCount(), c.count);
    }
    TModbusReadTapeDataCommand3 m;
    PduSetDWordLE(m.Request(), 1, 0xDDCCBBAA);
    PduSetDWordLE(m.Request(), 5, 77);
    EXPECT_EQ(RequestOf(m), (Bytes {8, 0xAA, 0xBB, 0xCC, 0xDD, 77, 0, 0, 0}));
    ASSERT_TRUE(Answer(m, {0, 2, 0, 0xA, 0xB}));
    EXPECT_EQ(m.TapeData()[1], 0xB);
}

TEST(RecorderCommands, ArchiveRecordReplies) {
    TMBRegReadArchiveInfoCommand info(0);
    ASSERT_TRUE(Answer(info, Filled(40)));
    EXPECT_EQ(info.InfoLength(), 40u);
    EXPECT_EQ(info.InfoData(), info.ReplyData());

    TMBRegReadReportDataCommand report(1);
    ASSERT_TRUE(Answer(report, {4, 2, 0xA, 0xB}));
    EXPECT_EQ(report.Status(), 4);
    EXPECT_EQ(report.Bytes(), (Bytes {0xA, 0xB}));
    EXPECT_FALSE(Answer(report, {4, 3, 0xA, 0xB}));
    EXPECT_EQ(report.Status(), 0);
    EXPECT_TRUE(report.Bytes().empty());

    TMBRegReadEventDataCommand event(1);
    ASSERT_TRUE(Answer(event, {1, 1, 0x04, 0x03, 0x02, 0x01, 0xEE}));
    EXPECT_EQ(event.Status(), 1);
    EXPECT_EQ(event.ReturnedIndex(), 0x01020304u);
    EXPECT_EQ(event.Bytes(), (Bytes {0xEE}));
    EXPECT_FALSE(Answer(event, {1, 0, 0, 0, 0}));
    EXPECT_TRUE(event.Bytes().empty());
    EXPECT_FALSE(Answer(event, {1, 0, 0, 0, 0, 0, 0xEE}));

    TMBRegReadTagsDataCommand tags(1);
    ASSERT_TRUE(Answer(tags, {0x99, 2, 9, 0, 0, 0, 0xA, 0xB}));
    EXPECT_EQ(tags.ReturnedIndex(), 9u);
    EXPECT_EQ(tags.ByteCount(), 2u);
    EXPECT_EQ(tags.TagData()[1], 0xB);
    EXPECT_FALSE(Answer(tags, {0, 3, 9, 0, 0, 0, 0xA, 0xB}));
    EXPECT_EQ(tags.ByteCount(), 0u);
}

TEST(RecorderCommands, ConfigRecordRead) {
    TRegReadConfigRecordCommand m(9);
    m.SetOffset(0x1234);
    EXPECT_EQ(RequestOf(m), (Bytes {9, 0, 0x34, 0x12}));
    EXPECT_THROW(m.SetOffset(65536), rtl::Exception);
    try {
        m.SetOffset(70000);
        ADD_FAILURE() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid position");
    }
    EXPECT_EQ(m.Offset(), 0x1234);

    struct Case {
        const char* name;
        Bytes data;
        bool ok;
    };
    const Case cases[] = {
        {"three bytes", {9, 3, 0x34, 0x12, 1, 2, 3}, true},
        {"no bytes", {9, 0, 0x34, 0x12}, true},
        {"248 bytes", Concat({{9, 248, 0x34, 0x12}, Filled(248)}), true},
        {"249 bytes", Concat({{9, 249, 0x34, 0x12}, Filled(249)}), false},
        {"other record", {8, 0, 0x34, 0x12}, false},
        {"other offset", {9, 0, 0x35, 0x12}, false},
        {"size disagrees", {9, 2, 0x34, 0x12, 1, 2, 3}, false},
        {"too short", {9, 0, 0x34}, false},
    };
    for (const Case& c : cases) {
        TRegReadConfigRecordCommand r(9);
        r.SetOffset(0x1234);
        EXPECT_EQ(Answer(r, c.data), c.ok) << c.name;
    }

    ASSERT_TRUE(Answer(m, {9, 3, 0x34, 0x12, 1, 2, 3}));
    rtl::TMemoryStream out;
    EXPECT_EQ(m.CopyDataTo(out), 3u);
    ASSERT_EQ(out.Size(), 3);
    EXPECT_EQ(std::memcmp(out.Memory(), "\x01\x02\x03", 3), 0);
}

TEST(RecorderCommands, ConfigRecordWrite) {
    TRegWriteConfigRecordCommand m(9);
    m.SetOffset(0x0102);
    rtl::TMemoryStream in;
    Fill(in, {0xA, 0xB, 0xC, 0xD});
    m.SetData(in, 3);
    EXPECT_EQ(m.RequestLength(), 9);
    EXPECT_EQ(RequestOf(m), (Bytes {9, 3, 0x02, 0x01, 0xA, 0xB, 0xC}));
    EXPECT_EQ(in.Position(), 3);
    EXPECT_THROW(m.SetOffset(65536), rtl::Exception);

    struct Case {
        const char* name;
        Bytes data;
        bool ok;
    };
    const Case cases[] = {
        {"echo", {9, 3, 0x02, 0x01}, true},
        {"other size", {9, 2, 0x02, 0x01}, false},
        {"other record", {1, 3, 0x02, 0x01}, false},
        {"other offset", {9, 3, 0x01, 0x02}, false},
        {"one byte more", {9, 3, 0x02, 0x01, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Answer(m, c.data), c.ok) << c.name;

    // A stream that ends early is a read error, not a short request.
    TRegWriteConfigRecordCommand s(1);
    rtl::TMemoryStream two;
    Fill(two, {1, 2});
    EXPECT_THROW(s.SetData(two, 3), rtl::EReadError);
}

TEST(RecorderCommands, ConfigBlocks) {
    class TBlockRead : public TRegReadConfigCommandBase {
    public:
        TBlockRead() : TRegReadConfigCommandBase(111) {}
        bool ParseReply() override { return ReplyDataLength() > 0; }
    } read;
    PduSetDWordLE(read.Request(), 0, 0x00010203);
    EXPECT_EQ(read.RequestFunction(), 111);
    EXPECT_EQ(read.RequestLength(), 6);
    EXPECT_EQ(RequestOf(read), (Bytes {3, 2, 1, 0}));

    class TBlockWrite : public TRegWriteConfigCommandBase {
    public:
        TBlockWrite() : TRegWriteConfigCommandBase(112) {}
        bool ParseReply() override { return true; }
    } write;
    EXPECT_EQ(write.RequestLength(), 8);
    PduSetDWordLE(write.Request(), 0, 0x100);
    rtl::TMemoryStream in;
    Fill(in, Filled(300, 1));
    write.SetData(in, 260);
    EXPECT_EQ(write.RequestLength(), 268);
    const Bytes req = RequestOf(write);
    ASSERT_EQ(req.size(), 266u);
    EXPECT_EQ(Bytes(req.begin(), req.begin() + 7), (Bytes {0, 1, 0, 0, 0x04, 0x01, 1}));
    EXPECT_EQ(req.back(), static_cast<std::uint8_t>(260));
}

TEST(RecorderCommands, UpgradeChunks) {
    TUpgradeWriteCommand m;
    EXPECT_EQ(m.RequestFunction(), 104);
    EXPECT_EQ(m.RequestLength(), 2);

    rtl::TMemoryStream image;
    Fill(image, Filled(1000));
    EXPECT_EQ(m.SetChunk(0x01020304, image), 246u);
    EXPECT_EQ(m.RequestLength(), 254);
    Bytes req = RequestOf(m);
    EXPECT_EQ(Bytes(req.begin(), req.begin() + 7), (Bytes {1, 4, 3, 2, 1, 246, 0}));
    EXPECT_EQ(req.back(), 245);
    EXPECT_EQ(m.Offset(), 0x01020304u);
    EXPECT_EQ(image.Position(), 246);

    image.SetPosition(990);
    EXPECT_EQ(m.SetChunk(990, image), 10u);
    EXPECT_EQ(m.RequestLength(), 18);
    req = RequestOf(m);
    EXPECT_EQ(req[5], 10);
    EXPECT_EQ(req[6], static_cast<std::uint8_t>(990));
    EXPECT_EQ(m.ChunkSize(), 10u);

    EXPECT_EQ(m.SetChunk(1000, image), 0u);
    EXPECT_EQ(m.RequestLength(), 8);

    EXPECT_TRUE(Answer(m, {7}));
    EXPECT_EQ(m.Status(), 7);
    EXPECT_FALSE(Answer(m, {}));
    EXPECT_EQ(m.Status(), 0);
    EXPECT_FALSE(Answer(m, {0, 0}));

    TUpgradeStartCommand start(5);
    EXPECT_TRUE(Answer(start, {1}));
    EXPECT_EQ(start.Status(), 1);
    EXPECT_FALSE(Answer(start, {1, 1}));
}
