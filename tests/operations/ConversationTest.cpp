// The record machinery of the conversation against the emulator over TCP:
// how lists are packed into requests, how pieces move, what progress and
// cancel do, and what a failure inside a list turns into.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ModbusMaster/ModbusMaster.h"
#include "operations/Regconfigop.h"
#include "platform/Stream.h"
#include "support/EmulatorSession.h"
#include "tools/recorder-emulator/RecorderFunctions.h"

using namespace Registrator;
using emulator::Bytes;

namespace {

constexpr std::uint8_t Unit = 1;

using testsupport::Link;

// Each test gets its own emulated device, record store and operation object, so logs, faults and a
// cancelled link never leak from one test into the next. FRecorder is declared first and therefore
// destroyed last, after the store handle and the operation object that work with it.
class Conversation : public ::testing::Test {
protected:
    void SetUp() override {
        FStore = FRecorder.InstallRecorder();
        FLink = &FRecorder.Connect(Link::Tcp, 200);
    }
    emulator::Device& Dev() { return FRecorder.Dev(); }

    // Record i of the function holds `size` bytes of value i.
    void FillRecords(std::uint8_t function, unsigned count, unsigned size) {
        for (unsigned i = 0; i < count; ++i)
            FStore->SetRecord(function, static_cast<std::uint8_t>(i), Bytes(size, static_cast<std::uint8_t>(i)));
    }
    // The PDUs the device got for one function, in order.
    std::vector<Bytes> Pdus(std::uint8_t function) const {
        std::vector<Bytes> out;
        for (const auto& p : FRecorder.Pdus())
            if (!p.empty() && p[0] == function) out.push_back(p);
        return out;
    }

    // UDP as well, for the time-out inside a list on both network links.
    testsupport::EmulatorSession FRecorder{testsupport::EmulatorOn({Link::Tcp, Link::Udp}, Unit)};
    std::shared_ptr<emulator::RecorderStore> FStore;
    // Borrowed from FRecorder, which hands out a reference in Connect; do not delete it here.
    ModbusMaster::CBaseModbus* FLink = nullptr;
    TRegConfigOp FOp;
    // Passed by reference to the operations, which advance FPos. Both start at 0, and tests that
    // care about a running total set them beforehand.
    std::int32_t FMax = 0, FPos = 0;
};

struct Decoded {
    std::uint32_t Index;
    Bytes Data;
};

// The returned decoder keeps a reference to the vector, so the vector must outlive the read. The
// bytes are copied at once, so the result does not depend on the lifetime of the buffer passed in.
TRegRecordDecoder Collect(std::vector<Decoded>& into) {
    return [&into](std::uint32_t i, const std::uint8_t* b, std::uint32_t n) { into.push_back({i, Bytes(b, b + n)}); };
}

// The expected values agree with two extra bytes per record in a 252-byte area: 84 records of size
// 1 take 84 * 3 = 252, 15 of size 14 take 240, and a 16th would need 256. Size 124 fits twice (2 *
// 126 = 252), size 125 does not (254). Near the end the remainder decides: 100 - 84 = 16. Size 0
// gives 1, not the whole list.
TEST(RecordsPerRequest, FollowsTheReplyArea) {
    struct Case {
        std::uint32_t Offset, Count, Size, Expected;
    } cases[] = {{0, 100, 1, 84}, {84, 100, 1, 16}, {0, 100, 14, 15}, {0, 3, 250, 1}, {0, 10, 0, 1},
                 {0, 2, 250, 1},  {5, 6, 1, 1},     {0, 300, 124, 2}, {0, 300, 125, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(RecordsPerRequest(c.Offset, c.Count, c.Size), c.Expected)
            << c.Offset << "/" << c.Count << " size " << c.Size;
}

TEST(RecordNameText, NameOrNumber) {
    rtl::TStringList names;
    names.Add("A");
    names.Add("B");
    names.Add("C");
    EXPECT_EQ(RecordNameText(&names, 1), "B");
    // Index 5 lies beyond the three names, so the text falls back to the number counted from one,
    // 5 + 1. A null list takes the same path.
    EXPECT_EQ(RecordNameText(&names, 5), "6");
    EXPECT_EQ(RecordNameText(nullptr, 0), "1");
}

// The buffer has 16 bytes but only 15 characters survive, so the 20-character input comes back cut
// after "o". The raw comparison checks that those 15 characters are not stored as plain text.
TEST(CachedPassword, KeepsFifteenCharactersAndHidesThem) {
    std::uint8_t buffer[16];
    StoreCachedPassword(buffer, "abcdefghijklmnopqrst");
    EXPECT_NE(std::memcmp(buffer, "abcdefghijklmno", 15), 0) << "the buffer should not hold the text";
    std::string out;
    LoadCachedPassword(buffer, out);
    EXPECT_EQ(out, "abcdefghijklmno");

    // Storing a shorter text over a longer one must leave no tail of the old password behind.
    StoreCachedPassword(buffer, "pw");
    LoadCachedPassword(buffer, out);
    EXPECT_EQ(out, "pw");
}

TEST_F(Conversation, ListsArePackedToTheReplySize) {
    struct Case {
        // PerRequest lists how many record numbers each request should carry. An empty list means
        // that a read of zero records sends nothing and still succeeds.
        unsigned Size, Count;
        std::vector<std::size_t> PerRequest;
    } cases[] = {{1, 100, {84, 16}}, {14, 20, {15, 5}}, {250, 2, {1, 1}}, {1, 0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.Size));
        Dev().ClearLog();
        FillRecords(101, c.Count, c.Size);
        std::vector<Decoded> got;
        ASSERT_TRUE(FOp.ReadConfigRecords(*FLink, Unit, 101, FMax, FPos, {}, nullptr, Collect(got), c.Size, c.Count, 0));
        const auto pdus = Pdus(101);
        ASSERT_EQ(pdus.size(), c.PerRequest.size());
        // Runs on across requests: with 100 records of size 1 the first PDU must name 0 to 83 and
        // the second 84 to 99, without gap or repeat. Each PDU is the function code followed by
        // one byte per record number.
        std::size_t next = 0;
        for (std::size_t r = 0; r < pdus.size(); ++r) {
            ASSERT_EQ(pdus[r].size(), 1 + c.PerRequest[r]);
            for (std::size_t k = 1; k < pdus[r].size(); ++k) EXPECT_EQ(pdus[r][k], next++);
        }
        ASSERT_EQ(got.size(), c.Count);
        for (unsigned i = 0; i < c.Count; ++i) {
            EXPECT_EQ(got[i].Index, i);
            EXPECT_EQ(got[i].Data, Bytes(c.Size, static_cast<std::uint8_t>(i)));
        }
    }
    EXPECT_EQ(FPos, 0) << "without a callback the position stays";
}

// The two shifts are independent. The device is asked for numbers 176 to 183, while the decoder is
// given indexes 32 to 39, so an index must not be used as the number on the wire.
TEST_F(Conversation, IndexBaseAndFirstNumberShiftTheList) {
    for (unsigned i = 0; i < 8; ++i) FStore->SetRecord(100, static_cast<std::uint8_t>(176 + i), Bytes{static_cast<std::uint8_t>(i)});
    std::vector<Decoded> got;
    ASSERT_TRUE(FOp.ReadRecordList(*FLink, Unit, 100, FMax, FPos, {}, nullptr, Collect(got), 1, 8, 32, 176));
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got.front().Index, 32u);
    EXPECT_EQ(got.back().Index, 39u);
    EXPECT_EQ(Pdus(100).at(0), (Bytes{100, 176, 177, 178, 179, 180, 181, 182, 183}));
}

TEST_F(Conversation, ProgressCountsRecordsAndCancelStopsBeforeDecoding) {
    FillRecords(101, 100, 1);
    std::vector<std::pair<std::int32_t, std::int32_t>> calls;
    // Starting values other than zero show that the list adds to a position already reached and
    // leaves the maximum alone: 10 + 84 = 94 after the first request, then 94 + 16 = 110.
    FMax = 500;
    FPos = 10;
    auto counting = [&](std::int32_t p, std::int32_t m, bool& cancel) {
        EXPECT_FALSE(cancel);
        calls.emplace_back(p, m);
    };
    std::vector<Decoded> got;
    ASSERT_TRUE(FOp.ReadConfigRecords(*FLink, Unit, 101, FMax, FPos, counting, nullptr, Collect(got), 1, 100, 0));
    EXPECT_EQ(calls, (std::vector<std::pair<std::int32_t, std::int32_t>>{{94, 500}, {110, 500}}));

    Dev().ClearLog();
    got.clear();
    // The callback runs after a reply has arrived but before its records are decoded. Cancelling
    // there costs one request, yields no record and is reported by a false result, not by an
    // exception.
    auto stop = [](std::int32_t, std::int32_t, bool& cancel) { cancel = true; };
    EXPECT_FALSE(FOp.ReadConfigRecords(*FLink, Unit, 101, FMax, FPos, stop, nullptr, Collect(got), 1, 100, 0));
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(Pdus(101).size(), 1u);
}

TEST_F(Conversation, DecoderRefusalNamesTheFirstRecordOfItsRequest) {
    FillRecords(101, 100, 1);
    rtl::TStringList names;
    for (int i = 0; i < 100; ++i) names.Add("R" + std::to_string(i));
    // Record 86 is the third of the second request, which covers 84 to 99. The error names record
    // 84, the first of that request, as "R84" from the list or as 84 + 1 = "85" without names. The
    // decoder's own exception stays available as the cause.
    auto refuseThirdOfSecond = [](std::uint32_t i, const std::uint8_t*, std::uint32_t) {
        if (i == 86) throw EMervaneInvalid(77u);
    };
    struct Case {
        const rtl::TStringList* Names;
        std::string Name;
    } cases[] = {{&names, "R84"}, {nullptr, "85"}};
    for (const Case& c : cases) {
        try {
            FOp.ReadConfigRecords(*FLink, Unit, 101, FMax, FPos, {}, c.Names, refuseThirdOfSecond, 1, 100, 0);
            ADD_FAILURE() << "no failure";
        } catch (const ERegRecordError& e) {
            EXPECT_EQ(e.Message(), "Конфигурация \"" + c.Name + "\":\nОшибка {77}");
            EXPECT_TRUE(e.CauseIs<EMervaneInvalid>());
        }
    }
}

TEST_F(Conversation, TimeoutInsideAListKeepsItsCause) {
    FillRecords(101, 100, 1);
    const auto udp = FRecorder.NewLink(Link::Udp);
    udp->SetReplyTimeout(100);
    udp->Open();
    for (ModbusMaster::CBaseModbus* link : {FLink, udp.get()}) {
        SCOPED_TRACE(link->GetName());
        // Faults are cleared for each link so that the second pass begins with just the one added
        // below. The expected name "85" places the silence in the second request, after 84 records
        // have come in.
        Dev().ClearFaults();
        Dev().AddFault({emulator::FaultKind::NoReply, 101, 2, 0, 0});
        try {
            FOp.ReadConfigRecords(*link, Unit, 101, FMax, FPos, {}, nullptr, {}, 1, 100, 0);
            ADD_FAILURE() << "no failure";
        } catch (const ModbusMaster::EMBError&) {
            ADD_FAILURE() << "the transport's class reached the caller";
        } catch (const ERegRecordError& e) {
            try {
                // Rethrowing the stored cause lets its type be sorted by handlers. The specific
                // classes must come before EMBError, because the first matching handler wins and
                // the general one would otherwise hide a cancel or a refusal.
                std::rethrow_exception(e.Cause());
            } catch (const ModbusMaster::EMBCancelError&) {
                ADD_FAILURE() << "taken for a cancel";
            } catch (const ModbusMaster::EMBServerException&) {
                ADD_FAILURE() << "taken for a refusal";
            } catch (const ModbusMaster::EMBError& inner) {
                EXPECT_EQ(e.Message(), "Конфигурация \"85\":\n" + inner.Message());
            }
        }
    }
}

// On the serial line the silence ends in the transport's time-out class.
TEST(ConversationSerial, TimeoutInsideAListKeepsItsClassAsCause) {
    testsupport::EmulatorSession emu(Link::Pty, Unit, "conv-emu");
    const auto store = emu.InstallRecorder();
    for (unsigned i = 0; i < 100; ++i) store->SetRecord(101, static_cast<std::uint8_t>(i), {1});
    emu.Dev().AddFault({emulator::FaultKind::NoReply, 101, 2, 0, 0});
    ModbusMaster::CBaseModbus& link = emu.Connect(Link::Pty, 100);
    TRegConfigOp op;
    std::int32_t maximum = 0, position = 0;
    try {
        op.ReadConfigRecords(link, Unit, 101, maximum, position, {}, nullptr, {}, 1, 100, 0);
        ADD_FAILURE() << "no failure";
    } catch (const ERegRecordError& e) {
        EXPECT_TRUE(e.CauseIs<ModbusMaster::EMBReplyTimeoutError>());
        EXPECT_EQ(e.Message().rfind("Конфигурация \"85\":\n", 0), 0u);
    }
}

TEST_F(Conversation, DeviceRefusalAndCancelStayApart) {
    // The device lacks record 5: an exception reply inside the list.
    FillRecords(101, 5, 1);
    try {
        // All six records fit in one request, so the refusal of record 5 is reported under the
        // first record of that request, "1".
        FOp.ReadConfigRecords(*FLink, Unit, 101, FMax, FPos, {}, nullptr, {}, 1, 6, 0);
        ADD_FAILURE() << "no failure";
    } catch (const ERegRecordError& e) {
        EXPECT_TRUE(e.CauseIs<ModbusMaster::EMBServerException>());
        EXPECT_EQ(e.Message().rfind("Конфигурация \"1\":\n", 0), 0u);
    }

    // A cancel on the link leaves as EMBCancelError, unwrapped, so callers can tell it from a
    // failed record. One Cancel covers both calls below: the state lasts beyond the first
    // operation that throws.
    FLink->Cancel();
    EXPECT_THROW(FOp.ReadConfigRecords(*FLink, Unit, 101, FMax, FPos, {}, nullptr, {}, 1, 5, 0),
                 ModbusMaster::EMBCancelError);
    EXPECT_THROW(FOp.WriteRecordList(*FLink, Unit, 0, FMax, FPos, {}, nullptr, {}, 1, 0, 102),
                 ModbusMaster::EMBCancelError);
}

// A record number is one byte on the wire, so First + Count may reach 256 but not pass it: 250 + 6
// ends at record 255, while 250 + 7 would need 256. Reads and writes both refuse before anything
// is sent, which the request count of 0 checks.
TEST_F(Conversation, RecordNumbersNeverWrap) {
    struct Case {
        std::uint32_t First, Count;
        bool Refused;
    } cases[] = {{250, 6, false}, {250, 7, true}, {176, 80, false}, {176, 81, true}, {300, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.First) + "+" + std::to_string(c.Count));
        Dev().ClearLog();
        if (c.Refused) {
            EXPECT_THROW(FOp.ReadRecordList(*FLink, Unit, 100, FMax, FPos, {}, nullptr, {}, 1, c.Count, 0, c.First),
                         EMBInternalError);
            EXPECT_THROW(FOp.WriteRecordList(*FLink, Unit, 0, FMax, FPos, {}, nullptr, {}, c.Count, c.First, 102),
                         EMBInternalError);
            EXPECT_EQ(Dev().RequestCount(), 0u);
        } else {
            for (std::uint32_t i = 0; i < c.Count; ++i) FStore->SetRecord(100, static_cast<std::uint8_t>(c.First + i), {1});
            EXPECT_TRUE(FOp.ReadRecordList(*FLink, Unit, 100, FMax, FPos, {}, nullptr, {}, 1, c.Count, 0, c.First));
        }
    }
}

TEST_F(Conversation, WritesGoOneRecordPerRequest) {
    rtl::TStringList names;
    std::vector<std::uint32_t> contexts;
    // The encoder gets the index within the list, not the record number, and the context
    // unchanged. Making each record one byte longer than the last shows that length and data are
    // built anew for every request.
    auto encoder = [&](std::uint32_t context, std::uint32_t i, std::vector<std::uint8_t>& out) {
        contexts.push_back(context);
        out.assign(i + 1, static_cast<std::uint8_t>(0xA0 + i));
    };
    int calls = 0;
    auto progress = [&](std::int32_t, std::int32_t, bool&) { ++calls; };
    FPos = 0;
    ASSERT_TRUE(FOp.WriteRecordList(*FLink, Unit, 0x02015000, FMax, FPos, progress, &names, encoder, 3, 40, 102));
    const auto pdus = Pdus(102);
    ASSERT_EQ(pdus.size(), 3u);
    // The layout is function, record number, length, data. Index 0 goes to number 40, and index 2
    // to 42 with three bytes of 0xA2.
    EXPECT_EQ(pdus[0], (Bytes{102, 40, 1, 0xA0}));
    EXPECT_EQ(pdus[2], (Bytes{102, 42, 3, 0xA2, 0xA2, 0xA2}));
    // Records written through function 102 are looked up under 101, the function that reads them.
    EXPECT_EQ(*FStore->GetRecord(101, 41), (Bytes{0xA1, 0xA1}));
    EXPECT_EQ(contexts, (std::vector<std::uint32_t>{0x02015000, 0x02015000, 0x02015000}));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(FPos, 3);
}

// The bytes repeat only after 256 positions, so pieces of 248 or 246 bytes differ from their
// neighbours and a repeated or misplaced piece breaks the comparison.
Bytes Pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

TEST_F(Conversation, ConfigurationRecordMovesIn248BytePieces) {
    FStore->SetConfigRecord(3, Pattern(500));
    rtl::TMemoryStream stream;
    std::int32_t size = -1;
    std::vector<std::pair<std::int32_t, std::int32_t>> calls;
    auto progress = [&](std::int32_t p, std::int32_t m, bool&) { calls.emplace_back(p, m); };
    ASSERT_TRUE(FOp.ReadConfigRecord(3, *FLink, Unit, size, FPos, progress, stream));
    EXPECT_EQ(size, 500);
    ASSERT_EQ(stream.Size(), 500);
    EXPECT_EQ(Bytes(static_cast<std::uint8_t*>(stream.Memory()), static_cast<std::uint8_t*>(stream.Memory()) + 500),
              Pattern(500));
    // A request with length 0 asks for the size. Each piece then asks for the full 248 bytes with
    // its number, even the last, where only 500 - 496 = 4 remain.
    EXPECT_EQ(Pdus(105), (std::vector<Bytes>{{105, 3, 0, 0, 0}, {105, 3, 248, 0, 0}, {105, 3, 248, 1, 0}, {105, 3, 248, 2, 0}}));
    // The first call comes before any piece, at position 0, with the size just learned as the
    // maximum.
    EXPECT_EQ(calls, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 500}, {248, 500}, {496, 500}, {500, 500}}));

    // Written back: the same pieces with their numbers.
    stream.SetPosition(0);
    ASSERT_TRUE(FOp.WriteConfigRecord(4, *FLink, Unit, size, FPos, {}, stream));
    const auto writes = Pdus(106);
    ASSERT_EQ(writes.size(), 3u);
    // Unlike the read, a write states the true length of its last piece, 4. Five header bytes
    // precede the data: function, record, length and a two-byte piece number.
    const std::pair<std::size_t, std::uint8_t> expected[] = {{248, 0}, {248, 1}, {4, 2}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(writes[i][2], expected[i].first % 256);
        EXPECT_EQ(writes[i][3], expected[i].second);
        EXPECT_EQ(writes[i].size(), 5 + expected[i].first);
    }
    EXPECT_EQ(FStore->GetConfigRecord(4), Pattern(500));
    EXPECT_EQ(FPos, 500);
}

TEST_F(Conversation, ConfigurationRecordSizes) {
    // An empty record: the size query alone.
    FStore->SetConfigRecord(2, {});
    rtl::TMemoryStream stream;
    std::int32_t size = -1;
    ASSERT_TRUE(FOp.ReadConfigRecord(2, *FLink, Unit, size, FPos, {}, stream));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(Pdus(105).size(), 1u);

    auto announce = [&](std::uint32_t n) {
        Dev().ScriptReply(105, {105, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)});
    };
    auto stop = [](std::int32_t, std::int32_t, bool& cancel) { cancel = true; };
    // The largest accepted size equals 65535 pieces of 248 bytes; one byte more is refused. The
    // cancelling callback ends the accepted case right after the size query, so no piece is
    // fetched.
    announce(16252680);
    EXPECT_FALSE(FOp.ReadConfigRecord(2, *FLink, Unit, size, FPos, stop, stream));
    EXPECT_EQ(size, 16252680);
    announce(16252681);
    try {
        FOp.ReadConfigRecord(2, *FLink, Unit, size, FPos, stop, stream);
        ADD_FAILURE();
    } catch (const EMBInternalError& e) {
        EXPECT_EQ(e.Message(), FLink->GetDescription(Unit) + ": Ошибка \"rec size 2\"");
    }
    // Only three of the four size bytes arrive. The error text differs from the one for an
    // oversized record, so the two causes can be told apart.
    Dev().ScriptReply(105, {105, 1, 2, 3});
    try {
        FOp.ReadConfigRecord(2, *FLink, Unit, size, FPos, stop, stream);
        ADD_FAILURE();
    } catch (const EMBInternalError& e) {
        EXPECT_EQ(e.Message(), FLink->GetDescription(Unit) + ": Ошибка \"rec size 1\"");
    }
}

TEST_F(Conversation, ShortPieceEndsTheRead) {
    // The device announces 1000 bytes but its first piece is short.
    Dev().SetHandler(105, [](const Bytes& r) {
        // A zero length marks the size query, answered with 0x03E8 = 1000, low byte first. Other
        // requests get a piece that counts 100 bytes instead of 248.
        if (r[2] == 0) return Bytes{105, 0xE8, 0x03, 0, 0};
        Bytes reply{105, r[1], 100, r[3], r[4]};
        reply.resize(reply.size() + 100, 0x55);
        return reply;
    });
    rtl::TMemoryStream stream;
    std::int32_t size = 0;
    // A short piece counts as the end of the data, so the call succeeds. Size keeps the announced
    // 1000 while the stream holds 100; a caller that needs the whole record has to compare the
    // two.
    ASSERT_TRUE(FOp.ReadConfigRecord(1, *FLink, Unit, size, FPos, {}, stream));
    EXPECT_EQ(size, 1000);
    EXPECT_EQ(stream.Size(), 100);
    EXPECT_EQ(Pdus(105).size(), 2u);
}

TEST_F(Conversation, CancelAtTheFirstCallAsksForNoPiece) {
    FStore->SetConfigRecord(3, Pattern(500));
    rtl::TMemoryStream stream;
    std::int32_t size = 0;
    auto stop = [](std::int32_t, std::int32_t, bool& cancel) { cancel = true; };
    EXPECT_FALSE(FOp.ReadConfigRecord(3, *FLink, Unit, size, FPos, stop, stream));
    // The one PDU is the size query, which has to go out before the callback can be given a
    // maximum.
    EXPECT_EQ(Pdus(105).size(), 1u);
    EXPECT_EQ(stream.Size(), 0);
}

TEST_F(Conversation, BlockMovesIn246BytePiecesAtByteOffsets) {
    rtl::TMemoryStream stream;
    const Bytes data = Pattern(500);
    stream.Write(data.data(), 500);
    stream.SetPosition(0);
    TRegWriteKSXConfigCommand command(112);
    std::int32_t size = 0;
    ASSERT_TRUE(FOp.WriteConfigBlock(command, *FLink, Unit, size, FPos, {}, stream));
    EXPECT_EQ(size, 500);
    const auto pdus = Pdus(112);
    ASSERT_EQ(pdus.size(), 3u);
    // Blocks are addressed by byte offset, not by piece number: 246 + 246 = 492 leaves 8 bytes.
    // The seven bytes ahead of the data are the function, a four-byte offset and a two-byte count.
    const std::pair<std::uint32_t, std::size_t> expected[] = {{0, 246}, {246, 246}, {492, 8}};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint32_t offset = pdus[i][1] | pdus[i][2] << 8 | pdus[i][3] << 16 | pdus[i][4] << 24;
        EXPECT_EQ(offset, expected[i].first);
        EXPECT_EQ(pdus[i].size(), 7 + expected[i].second);
    }
    EXPECT_EQ(FStore->Block(112), data);
}

TEST_F(Conversation, BlockReadChecksItsPiece) {
    // Mirrors the 12 data bytes of the accepted reply. Pad brings DataSize to offset 8, where
    // 0x34, 0x12, 0, 0 reads as 0x1234; changing a field's size would shift it.
    struct Header {
        std::uint8_t Format, Size, Pad[6];
        std::uint32_t DataSize;
    };
    struct Response {};
    using Read = TRegReadConfigCommandT<Response, Header, 246>;
    struct Case {
        Bytes Reply;
        bool Accepted;
    } cases[] = {
        {{107, 0, 0, 0, 0, 12, 0, 1, 12, 0, 0, 0, 0, 0, 0, 0x34, 0x12, 0, 0}, true},
        {{107, 1, 0, 0, 0, 0, 0}, false},        // another offset
        {{107, 0, 0, 0, 0, 2, 0, 1}, false},     // fewer bytes than counted
        {{107, 0, 0, 0, 0}, false},              // no count
    };
    for (const Case& c : cases) {
        Dev().ScriptReply(107, c.Reply);
        Read command(107);
        if (c.Accepted) {
            MBTransact(*FLink, Unit, command);
            Header h{};
            ASSERT_TRUE(command.GetHeader(h));
            EXPECT_EQ(h.Format, 1);
            EXPECT_EQ(h.DataSize, 0x1234u);
            EXPECT_EQ(command.DataCount(), 12u);
        } else {
            // Without retries the single bad reply decides the outcome, and the error comes out of
            // this one exchange.
            command.SetRetryCount(0);
            EXPECT_THROW(MBTransact(*FLink, Unit, command), ModbusMaster::EMBError);
        }
    }
    // A read request carries only the function and the four-byte offset; the count comes from the
    // reply.
    EXPECT_EQ(Pdus(107).front(), (Bytes{107, 0, 0, 0, 0}));
}

}  // namespace
