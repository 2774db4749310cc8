/*
 * Pins the byte layout of record blocks and the rules by which they are written, read and refused.
 * A normal block has a 4-byte head (type, count, 16-bit item size) and a CRC-16 after the items; a
 * large one has a 32-bit item size and a CRC-32. Expected bytes are built by Block and the two CRC
 * functions here, so writers and readers are not checked only against each other. Source puts such
 * bytes in a memory stream, RecordTableForwardingStream hides that memory, and OutcomeOf turns
 * exceptions into comparable values. The body readers need ReadBlockType called first, because
 * their head starts at the count.
 */
#include "base/Registratorutils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "platform/Exception.h"

namespace {

// Bit-at-a-time CRC-16/MODBUS, apart from the table-driven one under test.
std::uint16_t Crc16(const std::uint8_t* p, std::size_t n) {
    // The start value is also the result for empty input.
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // Works from the low end: the bit shifted out decides whether the polynomial is applied.
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}
// Starts at 0 and does not invert the result, so it differs from the usual CRC-32 of zlib. With
// this start, leading zero bytes leave the value at 0.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

// Neighbouring bytes differ, so lost or swapped bytes show. 31 is odd, so 256 bytes in a row are
// all different, and i >> 8 keeps the next run from repeating them: element 0 is 1, element 256 is
// 2.
TByteVector Pattern(std::size_t n, std::uint8_t seed = 1) {
    TByteVector v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 31 + (i >> 8));
    return v;
}

// How Block ends: with the check word low byte first, with its two bytes swapped, or with nothing,
// for bare heads and cut blocks.
enum class Check { Good, HighByteFirst, None };

// A normal block assembled by hand.
TByteVector Block(std::uint8_t type, std::uint8_t count, std::uint16_t size, const TByteVector& payload,
                  Check check = Check::Good) {
    // Sized first: GCC 12 at -O3 misreads an insert into a vector built
    // from a list.
    TByteVector b(4 + payload.size());
    // Count and size are written as given and not compared with the payload, so a head can
    // announce items that are not there.
    b[0] = type;
    b[1] = count;
    // Low byte first: 32768 is stored as 0x00, 0x80.
    b[2] = static_cast<std::uint8_t>(size);
    b[3] = static_cast<std::uint8_t>(size >> 8);
    std::copy(payload.begin(), payload.end(), b.begin() + 4);
    // The check covers the payload but not the head. A wrong type or count therefore has to be
    // found by comparing the head itself.
    const std::uint16_t crc = Crc16(payload.data(), payload.size());
    if (check == Check::Good) {
        b.push_back(static_cast<std::uint8_t>(crc));
        b.push_back(static_cast<std::uint8_t>(crc >> 8));
    } else if (check == Check::HighByteFirst) {
        b.push_back(static_cast<std::uint8_t>(crc >> 8));
        b.push_back(static_cast<std::uint8_t>(crc));
    }
    return b;
}

// The stream holds its own copy, so a temporary from Block may be passed in. Writing leaves the
// position at the end, hence the rewind.
struct Source {
    explicit Source(const TByteVector& bytes) {
        if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        stream.SetPosition(0);
    }
    rtl::TMemoryStream stream;
};

// A stream over another that is not memory, so readers take their copying
// path.
class RecordTableForwardingStream final : public rtl::TStream {
public:
    // Keeps only a reference: the inner stream must outlive this one, and both share one position.
    explicit RecordTableForwardingStream(rtl::TStream& inner) : FInner(inner) {}
    std::int32_t Read(void* buffer, std::int32_t count) override { return FInner.Read(buffer, count); }
    std::int32_t Write(const void* buffer, std::int32_t count) override { return FInner.Write(buffer, count); }
    std::int64_t Seek(std::int64_t offset, rtl::TSeekOrigin origin) override { return FInner.Seek(offset, origin); }

private:
    rtl::TStream& FInner;
};

// Keeps a block refused by the rules apart from a stream that ran out, because the tests use the
// difference to see how far a reader went.
enum class Outcome { Ok, ReadError, StreamEnds };

// Exceptions other than these two are not caught here and fail the test.
template <class F>
Outcome OutcomeOf(F&& f) {
    try {
        f();
        return Outcome::Ok;
    } catch (const EMervaneReadError&) {
        return Outcome::ReadError;
    } catch (const rtl::EReadError&) {
        return Outcome::StreamEnds;
    }
}

TEST(RecordTable, ReadBlockChecks) {
    // A payload whose CRC bytes differ, so that swapping them must be caught.
    const TByteVector p6 = Pattern(6);
    // With equal bytes the swapped check word would be a correct one, and its row would prove
    // nothing.
    ASSERT_NE(Crc16(p6.data(), 6) & 0xFF, Crc16(p6.data(), 6) >> 8);
    // Byte 5 is the second payload byte, behind the 4-byte head.
    TByteVector corrupt = Block(7, 2, 3, p6);
    corrupt[5] ^= 0x01;
    // Leaves the head and three of the six payload bytes.
    TByteVector truncated = Block(7, 2, 3, p6);
    truncated.resize(7);

    // The type, count and item size are what the caller asks for; what the block holds is in its
    // bytes.
    struct Case {
        const char* name;
        TByteVector block;
        std::uint8_t type;
        std::uint32_t count, itemSize;
        Outcome outcome;
    };
    // The payload limit is 65535 bytes: 255 x 257 just fits, 2 x 32768 is one too many. The
    // oversized rows hold only a head, so a reader that went on to the payload would give
    // StreamEnds instead of ReadError. A stored item may be shorter than the caller's, but not
    // longer, as it would not fit.
    const Case cases[] = {
        {"n = 255 x 257 = 65535", Block(3, 255, 257, Pattern(65535)), 3, 255, 257, Outcome::Ok},
        {"n = 1 x 65535", Block(3, 1, 65535, Pattern(65535)), 3, 1, 65535, Outcome::Ok},
        // Only the head is there: refusing it must not read on.
        {"n = 2 x 32768 = 65536", Block(3, 2, 32768, {}, Check::None), 3, 2, 32768, Outcome::ReadError},
        {"n = 255 x 65535", Block(3, 255, 65535, {}, Check::None), 3, 255, 65535, Outcome::ReadError},
        {"intact", Block(7, 2, 3, p6), 7, 2, 3, Outcome::Ok},
        {"wrong type", Block(7, 2, 3, p6), 8, 2, 3, Outcome::ReadError},
        {"wrong count, intact payload", Block(7, 2, 3, p6), 7, 3, 3, Outcome::ReadError},
        {"stored item longer than caller's", Block(7, 2, 3, p6), 7, 2, 2, Outcome::ReadError},
        {"stored item shorter than caller's", Block(7, 2, 3, p6), 7, 2, 5, Outcome::Ok},
        {"check word high byte first", Block(7, 2, 3, p6, Check::HighByteFirst), 7, 2, 3, Outcome::ReadError},
        {"one payload byte changed", corrupt, 7, 2, 3, Outcome::ReadError},
        {"count 0: bare head", Block(7, 0, 3, {}, Check::None), 7, 0, 3, Outcome::Ok},
        {"item size 0: bare head", Block(7, 4, 0, {}, Check::None), 7, 4, 8, Outcome::Ok},
        {"stream ends in the payload", truncated, 7, 2, 3, Outcome::StreamEnds},
        {"stream ends in the head", TByteVector{7, 2}, 7, 2, 3, Outcome::StreamEnds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Source src(c.block);
        // One byte more than the caller's items, all filled with 0xAA: the last byte shows an
        // overrun, the others whether a refused block was copied out.
        TByteVector dest(std::size_t(c.count) * c.itemSize + 1, 0xAA);
        EXPECT_EQ(OutcomeOf([&] { ReadBlock(src.stream, c.type, c.count, c.itemSize, dest.data()); }), c.outcome);
        if (c.outcome == Outcome::Ok) {
            // After a success the stream stands right behind the block, where the next one would
            // begin.
            EXPECT_EQ(src.stream.Position(), static_cast<std::int64_t>(c.block.size()));
        } else {
            // The check word comes after the payload, so the reader must verify the bytes
            // elsewhere before it copies them to the caller.
            EXPECT_EQ(dest, TByteVector(dest.size(), 0xAA)) << "destination touched on failure";
        }
        EXPECT_EQ(dest.back(), 0xAA) << "wrote past the caller's items";
    }
}

// Items are placed at the caller's spacing: the second starts at stored byte 20 but goes to byte
// 24 of the destination. The four bytes left over in each must be written as zeros, since the
// buffer starts as 0xAA.
TEST(RecordTable, ReadBlockPadsShortItems) {
    const TByteVector stored = Pattern(40);
    Source src(Block(16, 2, 20, stored));
    std::uint8_t dest[48];
    std::memset(dest, 0xAA, sizeof dest);
    ReadBlock(src.stream, 16, 2, 24, dest);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::memcmp(dest + 24 * i, stored.data() + 20 * i, 20), 0);
        for (int k = 20; k < 24; ++k) EXPECT_EQ(dest[24 * i + k], 0);
    }
}

TEST(RecordTable, WriterLayoutAndBareHeads) {
    TByteVector v = {0xEE};  // earlier content stays in front
    // The item size comes last, after the data: two items of three bytes.
    WriteBlock(v, 33, 2, "ABCDEF", 3);
    const TByteVector payload = {'A', 'B', 'C', 'D', 'E', 'F'};
    TByteVector expected = {0xEE};
    const TByteVector block = Block(33, 2, 3, payload);
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_EQ(v, expected);

    struct Case {
        const char* name;
        std::size_t count, size;
    };
    // With no bytes to store, a null pointer is allowed and the block is a head without a check
    // word.
    for (const Case& c : {Case{"count 0", 0, 12}, Case{"size 0", 5, 0}}) {
        SCOPED_TRACE(c.name);
        TByteVector bare;
        WriteBlock(bare, 9, c.count, nullptr, c.size);
        EXPECT_EQ(bare.size(), 4u);
        TByteVector bare32;
        WriteBlock32(bare32, 129, c.count, nullptr, c.size);
        // The large head is six bytes: type, count, then a 4-byte size, low byte first.
        EXPECT_EQ(bare32, (TByteVector{129, static_cast<std::uint8_t>(c.count), static_cast<std::uint8_t>(c.size), 0, 0, 0}));
        Source src(bare);
        std::uint8_t dest[4] = {1, 2, 3, 4};
        // The size 0 row asks for 5 items of 12 bytes, 60 in all, with only 4 bytes of room. An
        // empty block must therefore leave the destination alone and not pad the missing items
        // with zeros.
        ReadBlock(src.stream, 9, static_cast<std::uint32_t>(c.count), 12, dest);
        EXPECT_EQ(src.stream.Position(), 4);
        EXPECT_EQ(dest[0], 1);
    }

    // Written straight to a stream: the same bytes.
    rtl::TMemoryStream s;
    WriteBlockToStream(s, 33, 2, "ABCDEF", 3);
    ASSERT_EQ(s.Size(), static_cast<std::int64_t>(block.size()));
    EXPECT_EQ(std::memcmp(s.Memory(), block.data(), block.size()), 0);
}

// The writers keep the reader's limits, and they check before they write: a refused call leaves
// vector and stream as they were.
TEST(RecordTable, WritersRefuseWhatReadersReject) {
    const TByteVector big = Pattern(65536);
    struct Case {
        const char* name;
        std::size_t count, size;
    };
    // An item of 65536 bytes does not fit the 16-bit size, nor 256 the one-byte count. In the last
    // two rows both fields fit, but the product passes 65535: 2 x 32768 = 65536 and 255 x 258 =
    // 65790.
    const Case refused[] = {
        {"item of 65536 bytes", 1, 65536},
        {"count 256", 256, 1},
        {"n = 2 x 32768", 2, 32768},
        {"n = 255 x 258", 255, 258},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        TByteVector v = {1, 2};
        EXPECT_THROW(WriteBlock(v, 5, c.count, big.data(), c.size), EMervaneException);
        EXPECT_EQ(v, (TByteVector{1, 2})) << "nothing appended";
        rtl::TMemoryStream s;
        EXPECT_THROW(WriteBlockToStream(s, 5, c.count, big.data(), c.size), EMervaneException);
        EXPECT_EQ(s.Size(), 0);
    }

    TByteVector v;
    EXPECT_THROW(WriteBytesBlock(v, 47, big), EMervaneException);
    rtl::TMemoryStream ms;
    ms.WriteBuffer(big.data(), 65536);
    EXPECT_THROW(WriteMemoryStreamBlock(v, 47, ms), EMervaneException);
    EXPECT_TRUE(v.empty());
    // A null pointer is refused as soon as there are bytes to store.
    EXPECT_THROW(WriteBlock(v, 5, 1, nullptr, 4), EMervaneException);

    // Large blocks: refused before the items are looked at.
    const std::uint8_t one = 0;
    // 2 x 0x80000000 is 0x100000000, one more than 32 bits hold, so a 32-bit product would wrap to
    // 0. The pointer leads to a single byte; a writer that read the items first would run past it.
    EXPECT_THROW(WriteBlock32(v, 129, 2, &one, 0x80000000u), EMervaneException);
    EXPECT_THROW(WriteBlock32(v, 129, 1, &one, 0x100000000ull), EMervaneException);
    EXPECT_THROW(WriteBlock32(v, 129, 256, &one, 1), EMervaneException);
    EXPECT_TRUE(v.empty());

    // The largest the reader takes is written.
    const TByteVector max(big.begin(), big.end() - 1);
    WriteBytesBlock(v, 47, max);
    // Head, items and CRC-16.
    EXPECT_EQ(v.size(), 4u + 65535u + 2u);
    Source src(v);
    TByteVector back;
    TRecordTableHead head;
    ReadBlockBytes(src.stream, 47, 1, back, head);
    EXPECT_EQ(back, max);
    EXPECT_EQ(head.ItemSize, 65535);
}

TEST(RecordTable, StreamWriterCheckCoversTheCopiedBytes) {
    rtl::TMemoryStream ms;
    const TByteVector content = Pattern(10);
    ms.WriteBuffer(content.data(), 10);
    ms.SetPosition(2);
    TByteVector v;
    // Takes count times size bytes from the current position: 2 x 4 = 8, which is the rest of the
    // ten.
    WriteStreamBlock(v, 42, 2, ms, 4);  // bytes 2..9
    Source src(v);
    TByteVector back;
    TRecordTableHead head;
    ReadAnyBlock(src.stream, head, back);
    EXPECT_EQ(back, TByteVector(content.begin() + 2, content.end()));

    // Fewer bytes left than the block needs: the stream's read error.
    ms.SetPosition(5);
    // Five bytes remain of the eight needed. The error is the stream's own and not the writer's
    // EMervaneException.
    EXPECT_THROW(WriteStreamBlock(v, 42, 2, ms, 4), rtl::EReadError);

    // The whole memory, wherever the position stands.
    ms.SetPosition(7);
    TByteVector whole;
    // The whole content becomes a single item, so the count is 1 and the item size is the length
    // of the stream.
    WriteMemoryStreamBlock(whole, 42, ms);
    Source src2(whole);
    ReadAnyBlock(src2.stream, head, back);
    EXPECT_EQ(back, content);
    EXPECT_EQ(head.Count, 1);
    EXPECT_EQ(head.ItemSize, 10);
}

// The record has 4 + 2 + 2 = 8 bytes and no padding, so its bytes in memory can be stored and read
// back as they are.
TEST(RecordTable, VectorBlock) {
    struct Rec {
        std::uint32_t a;
        std::uint16_t b, c;
    };
    const std::vector<Rec> recs = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    TByteVector v;
    WriteVectorBlock(v, 33, 3, recs, sizeof(Rec));
    Source src(v);
    Rec back[3];
    ReadBlock(src.stream, 33, 3, sizeof(Rec), back);
    EXPECT_EQ(back[2].a, 7u);
    EXPECT_EQ(back[1].c, 6);

    // The count is compared with the vector: asking for four of three records throws and does not
    // read past the end.
    EXPECT_THROW(WriteVectorBlock(v, 33, 4, recs, sizeof(Rec)), EMervaneException);
    TByteVector e;
    WriteVectorBlock(e, 33, 0, std::vector<Rec>{}, sizeof(Rec));
    // The head of an empty block still records the item size, here 8.
    EXPECT_EQ(e, (TByteVector{33, 0, sizeof(Rec), 0}));
}

// Four blocks in a row, read by type and then body. The readers must stop exactly behind their
// block, or the next ReadBlockType would return a wrong byte.
TEST(RecordTable, TypeThenBody) {
    TByteVector file;
    WriteBlock(file, 39, 2, "12345678", 4);
    WriteBlock(file, 46, 0, nullptr, 0);
    rtl::TMemoryStream big;
    // Above the 65535 bytes of a normal block, so it has to be written as a large one.
    const TByteVector blob = Pattern(70000);
    big.WriteBuffer(blob.data(), 70000);
    WriteMemoryStreamBlock32(file, 129, big);
    WriteBlock(file, 42, 1, "xyz", 3);

    Source src(file);
    TRecordTableBodyHead head;
    // Old content must be replaced and not added to.
    TByteVector bytes = {9, 9};
    EXPECT_EQ(ReadBlockType(src.stream), 39);
    ReadBlockBodyBytes(src.stream, head, bytes);
    EXPECT_EQ(head.Count, 2u);
    EXPECT_EQ(head.ItemSize, 4u);
    EXPECT_EQ(bytes, (TByteVector{'1', '2', '3', '4', '5', '6', '7', '8'}));

    EXPECT_EQ(ReadBlockType(src.stream), 46);
    ReadBlockBodyBytes(src.stream, head, bytes);
    // An empty block also clears what the previous read left in the vector.
    EXPECT_TRUE(bytes.empty());

    EXPECT_EQ(ReadBlockType(src.stream), 129);
    rtl::TMemoryStream out;
    ReadBlock32BodyStream(src.stream, head, out);
    EXPECT_EQ(head.Count, 1u);
    EXPECT_EQ(head.ItemSize, 70000u);
    ASSERT_EQ(out.Size(), 70000);
    EXPECT_EQ(std::memcmp(out.Memory(), blob.data(), 70000), 0);

    EXPECT_EQ(ReadBlockType(src.stream), 42);
    rtl::TMemoryStream small;
    ReadBlockBodyStream(src.stream, head, small);
    EXPECT_EQ(small.Size(), 3);
    EXPECT_EQ(src.stream.Position(), src.stream.Size());
}

// Both body readers into a stream: the large block's 4-byte CRC-32 and the
// normal block's 2-byte CRC-16 behind the items.
TEST(RecordTable, StreamBodyChecks) {
    const TByteVector payload = Pattern(9);
    const std::uint32_t crc = Crc32(payload.data(), payload.size());
    // Builds a large block by hand with type 130. Without the body only the 6-byte head is there,
    // so that the outcome shows whether the reader went past it.
    auto large = [&](std::uint8_t count, std::uint32_t size, bool withBody, std::uint32_t check) {
        TByteVector b = {130, count};
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
        if (withBody) {
            b.insert(b.end(), payload.begin(), payload.end());
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(check >> (8 * i)));
        }
        return b;
    };
    struct Case {
        const char* name;
        TByteVector block;
        Outcome outcome;
    };
    // The first six bytes of the same payload, so both kinds of block can be compared with one
    // buffer below.
    const TByteVector p6(payload.begin(), payload.begin() + 6);
    ASSERT_NE(Crc16(p6.data(), 6) & 0xFF, Crc16(p6.data(), 6) >> 8);
    // The large limit is 0xFFFFFFFF bytes. 1 x 0xFFFFFFFF passes it and fails only because no data
    // follows, while 2 x 0x80000000 is one over and is refused from the head alone. In the last
    // row the head promises 3 x 3 = 9 bytes and six are there.
    const Case cases[] = {
        {"intact", large(3, 3, true, crc), Outcome::Ok},
        {"n = 2 x 0x80000000 refused before the payload", large(2, 0x80000000u, false, 0), Outcome::ReadError},
        {"n = 0xFFFFFFFF accepted, then the stream ends", large(1, 0xFFFFFFFFu, false, 0), Outcome::StreamEnds},
        {"bad check word", large(3, 3, true, crc ^ 0x100), Outcome::ReadError},
        {"count 0", large(0, 3, false, 0), Outcome::Ok},
        {"normal intact", Block(42, 2, 3, p6), Outcome::Ok},
        {"normal check word high byte first", Block(42, 2, 3, p6, Check::HighByteFirst), Outcome::ReadError},
        {"normal without check word", Block(42, 2, 3, p6, Check::None), Outcome::StreamEnds},
        {"normal count 0 reads no check word", Block(42, 0, 3, {}, Check::None), Outcome::Ok},
        {"normal items cut short", Block(42, 3, 3, p6, Check::None), Outcome::StreamEnds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Source src(c.block);
        const std::uint8_t type = ReadBlockType(src.stream);
        ASSERT_EQ(type, c.block[0]);
        TRecordTableBodyHead head{};
        rtl::TMemoryStream out;
        EXPECT_EQ(OutcomeOf([&] {
                      // Head kind 2 marks the large form. The body readers do not get the type, so
                      // the caller must pick the right one.
                      if (TableHeadKind(type) == 2)
                          ReadBlock32BodyStream(src.stream, head, out);
                      else
                          ReadBlockBodyStream(src.stream, head, out);
                  }),
                  c.outcome);
        if (c.outcome == Outcome::Ok) {
            EXPECT_EQ(src.stream.Position(), static_cast<std::int64_t>(c.block.size()));
            ASSERT_EQ(out.Size(), std::int64_t(head.Count) * head.ItemSize);
            if (out.Size() > 0) {
                EXPECT_EQ(std::memcmp(out.Memory(), payload.data(), std::size_t(out.Size())), 0);
            }
        }
        // The body reader gives the same outcome from memory (a view over the
        // source) and from a stream that is not memory (a copy).
        for (const bool fromMemory : {true, false}) {
            SCOPED_TRACE(fromMemory ? "body from memory" : "body from a copy");
            // A fresh copy of the block, because the first reader has already used up src.
            Source again(c.block);
            RecordTableForwardingStream forwarding(again.stream);
            rtl::TStream& from = fromMemory ? static_cast<rtl::TStream&>(again.stream) : forwarding;
            ReadBlockType(from);
            // Count and item size are wide enough here for both forms of head; the type is not
            // part of it, as it was read before.
            TRecordTableBodyHead bodyHead{};
            TBlockBody body;
            EXPECT_EQ(OutcomeOf([&] { ReadBlockBody(from, bodyHead, TableHeadKind(type) == 2, body); }),
                      c.outcome);
            // After a failure nothing is expected of the body, so its content is not looked at.
            if (c.outcome != Outcome::Ok) continue;
            EXPECT_EQ(from.Position(), static_cast<std::int64_t>(c.block.size()));
            EXPECT_EQ(body.Position(), 0);
            ASSERT_EQ(body.Size(), std::int64_t(bodyHead.Count) * bodyHead.ItemSize);
            if (body.Size() == 0) continue;
            EXPECT_EQ(std::memcmp(body.Memory(), payload.data(), std::size_t(body.Size())), 0);
            const auto* at = static_cast<const std::uint8_t*>(body.Memory());
            const auto* source = static_cast<const std::uint8_t*>(again.stream.Memory());
            // An address inside the source's memory means the body is a view; one outside it means
            // the bytes were copied.
            EXPECT_EQ(at >= source && at < source + again.stream.Size(), fromMemory);
        }
    }

    // The writer's CRC-32 matches the bit-at-a-time one, low byte first.
    rtl::TMemoryStream ms;
    ms.WriteBuffer(payload.data(), 9);
    TByteVector v;
    WriteMemoryStreamBlock32(v, 130, ms);
    // Six bytes of head, nine of payload and four of check word, which puts the check word at 15
    // to 18.
    ASSERT_EQ(v.size(), 6u + 9u + 4u);
    // The last byte is made unsigned before the shift, because a byte promoted to int could be
    // shifted into the sign bit.
    EXPECT_EQ(v[15] | v[16] << 8 | v[17] << 16 | std::uint32_t(v[18]) << 24, crc);
}

// A block body read from memory is a view: it refuses writes, and a second
// read replaces the first.
TEST(RecordTable, BlockBodyIsReadOnlyAndReusable) {
    TByteVector file;
    WriteBlock(file, 42, 1, "abcd", 4);
    WriteBlock(file, 42, 1, "xy", 2);
    Source src(file);
    TBlockBody body;
    TRecordTableBodyHead head{};
    ReadBlockType(src.stream);
    ReadBlockBody(src.stream, head, false, body);
    ASSERT_EQ(body.Size(), 4);
    // The refused write must not move the position either, since the read below expects to start
    // at the first byte.
    EXPECT_THROW(body.WriteBuffer("z", 1), rtl::EWriteError);
    char read[4] = {};
    body.ReadBuffer(read, 4);
    EXPECT_EQ(std::memcmp(read, "abcd", 4), 0);
    // Reading from the body moved only its own position; the source still stands at the second
    // block.
    ReadBlockType(src.stream);
    ReadBlockBody(src.stream, head, false, body);
    EXPECT_EQ(body.Position(), 0);
    ASSERT_EQ(body.Size(), 2);
    EXPECT_EQ(std::memcmp(body.Memory(), "xy", 2), 0);
}

// A body over memory a keeper shares shares it too, so that the bytes read
// from it may stay where they lie; a body over its own copy, or over memory
// only lent, shares nothing, and a body read again forgets the keeper of
// the read before.
TEST(RecordTable, BlockBodySharesOnlyTheKeeperOfMemoryItLiesIn) {
    TByteVector file;
    WriteBlock(file, 42, 1, "abcd", 4);
    // Held by a shared pointer, which is the keeper that a body can share.
    auto shared = std::make_shared<const TByteVector>(file);
    // Two views over the same bytes: this one is given the keeper, the next only the address.
    rtl::TMemoryView kept(shared->data(), static_cast<std::int64_t>(shared->size()), shared);
    rtl::TMemoryView lent(shared->data(), static_cast<std::int64_t>(shared->size()));
    // This view has the keeper, but behind the forwarding stream it cannot be seen, so the body
    // makes its own copy.
    rtl::TMemoryView inner(shared->data(), static_cast<std::int64_t>(shared->size()), shared);
    RecordTableForwardingStream copied(inner);
    struct Case {
        const char* Name;
        rtl::TStream& From;
        bool Shares;
    };
    // The order matters because one body is used throughout. A read that must share nothing
    // follows directly on one that shared, twice, so a keeper left over from before would show.
    const Case cases[] = {{"kept", kept, true}, {"copied", copied, false}, {"kept again", kept, true}, {"lent", lent, false}};
    TBlockBody body;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        // One view is read twice and has to be rewound.
        k.From.SetPosition(0);
        TRecordTableBodyHead head{};
        ReadBlockType(k.From);
        ReadBlockBody(k.From, head, false, body);
        ASSERT_EQ(body.Size(), 4);
        EXPECT_EQ(std::memcmp(body.Memory(), "abcd", 4), 0);
        // The second comparison also rules out a different keeper where none is expected.
        EXPECT_EQ(body.Keeper() == shared, k.Shares);
        EXPECT_EQ(body.Keeper() != nullptr, k.Shares);
    }
}

// The items of a block read where they lie in memory, or copied from any
// other stream; either way checked, with the stream after the check word.
TEST(RecordTable, BlockItemsLieInTheMemoryTheyAreReadFrom) {
    const TByteVector p = Pattern(8);
    TByteVector file = Block(17, 2, 4, p);
    // One byte more than the block, so the final position proves that the reader stopped behind
    // the check word and not merely at the end of the data.
    file.push_back(0x5A);  // what follows the block
    rtl::TMemoryView view(file.data(), static_cast<std::int64_t>(file.size()));
    rtl::TMemoryView inner(file.data(), static_cast<std::int64_t>(file.size()));
    RecordTableForwardingStream copied(inner);
    struct Case {
        const char* Name;
        rtl::TStream& From;
        bool InPlace;
    };
    const Case cases[] = {{"memory", view, true}, {"other stream", copied, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        k.From.SetPosition(0);
        TRecordTableHead head{};
        TByteVector bytes = {9};
        // The result points either into the source or into the vector passed in, so both must live
        // as long as it is used. Read in place, the vector is emptied of its old content;
        // otherwise it holds the copy.
        const std::span<const std::uint8_t> items = ReadBlockItems(k.From, 17, 2, bytes, head);
        EXPECT_EQ(head.ItemSize, 4);
        EXPECT_EQ(TByteVector(items.begin(), items.end()), p);
        // The items start right behind the 4-byte head.
        EXPECT_EQ(items.data() == file.data() + 4, k.InPlace);
        EXPECT_EQ(bytes.empty(), k.InPlace);
        EXPECT_EQ(k.From.Position(), static_cast<std::int64_t>(file.size()) - 1);
    }

    // Refusals, the same from memory and from another stream.
    TByteVector badCheck = Block(17, 2, 4, p);
    badCheck.back() ^= 1;
    // All items are there, but only one of the two check bytes. It is tested separately below
    // because it gives another exception.
    TByteVector shortCheck = Block(17, 2, 4, p);
    shortCheck.pop_back();
    const struct {
        const char* Name;
        TByteVector Bytes;
        std::uint32_t Count;
    } refused[] = {
        {"wrong check word", badCheck, 2},
        {"wrong type", Block(18, 2, 4, p), 2},
        {"wrong count", Block(17, 2, 4, p), 3},
    };
    for (const auto& r : refused) {
        rtl::TMemoryView memory(r.Bytes.data(), static_cast<std::int64_t>(r.Bytes.size()));
        // A second view, so that the forwarding stream has a position of its own and does not
        // start where the first reader stopped.
        rtl::TMemoryView under(r.Bytes.data(), static_cast<std::int64_t>(r.Bytes.size()));
        RecordTableForwardingStream other(under);
        for (rtl::TStream* from : {static_cast<rtl::TStream*>(&memory), static_cast<rtl::TStream*>(&other)}) {
            SCOPED_TRACE(std::string(r.Name) + (from == &memory ? ", memory" : ", other stream"));
            TRecordTableHead head{};
            TByteVector bytes;
            EXPECT_THROW(ReadBlockItems(*from, 17, r.Count, bytes, head), EMervaneReadError);
        }
    }
    // A check word cut short by the end of the source is a short read, as
    // for the copying reader.
    rtl::TMemoryView cut(shortCheck.data(), static_cast<std::int64_t>(shortCheck.size()));
    TRecordTableHead cutHead{};
    TByteVector cutBytes;
    // The in-place reader must test the length before it looks at the check word, or it would read
    // one byte past the memory.
    EXPECT_THROW(ReadBlockItems(cut, 17, 2, cutBytes, cutHead), rtl::EReadError);

    // An empty block has no check word: nothing is read past its head.
    const TByteVector empty = Block(17, 2, 0, {}, Check::None);
    rtl::TMemoryView none(empty.data(), static_cast<std::int64_t>(empty.size()));
    TRecordTableHead head{};
    TByteVector bytes;
    // Size 0 makes the block empty although its count is 2.
    EXPECT_TRUE(ReadBlockItems(none, 17, 2, bytes, head).empty());
    EXPECT_EQ(none.Position(), 4);
}

TEST(RecordTable, StreamBodyReadersRefuseANonEmptyDestination) {
    TByteVector file;
    WriteBlock(file, 42, 1, "abcd", 4);
    {
        Source src(file);
        ReadBlockType(src.stream);
        rtl::TMemoryStream dest;
        dest.WriteBuffer("x", 1);
        TRecordTableBodyHead head;
        // Refused without adding anything: the destination keeps its one byte.
        EXPECT_THROW(ReadBlockBodyStream(src.stream, head, dest), EMervaneReadError);
        EXPECT_EQ(dest.Size(), 1);
    }
    {
        // An empty destination whose position was moved: the check covers
        // the bytes read, not the zeros in front of them.
        Source src(file);
        ReadBlockType(src.stream);
        rtl::TMemoryStream dest;
        // Writing at position 3 of an empty stream leaves three bytes in front, so the size
        // becomes 3 + 4 = 7. A check over the whole stream would include them and fail.
        dest.SetPosition(3);
        TRecordTableBodyHead head;
        ReadBlockBodyStream(src.stream, head, dest);
        EXPECT_EQ(dest.Size(), 7);
        EXPECT_EQ(std::memcmp(static_cast<const char*>(dest.Memory()) + 3, "abcd", 4), 0);
    }
    TByteVector file32;
    rtl::TMemoryStream ms;
    ms.WriteBuffer("abcd", 4);
    WriteMemoryStreamBlock32(file32, 129, ms);
    Source src(file32);
    ReadBlockType(src.stream);
    rtl::TMemoryStream dest;
    dest.WriteBuffer("x", 1);
    TRecordTableBodyHead head;
    // The reader of large blocks keeps the same rule.
    EXPECT_THROW(ReadBlock32BodyStream(src.stream, head, dest), EMervaneReadError);
}

TEST(RecordTable, ByteReadersReportHeadAndKeepWhatWasRead) {
    const TByteVector p = Pattern(8);
    // The swapped check word makes the read fail at its very last step, after head and items have
    // come in.
    TByteVector bad = Block(17, 2, 4, p, Check::HighByteFirst);
    ASSERT_NE(Crc16(p.data(), 8) & 0xFF, Crc16(p.data(), 8) >> 8);
    {
        Source src(bad);
        TRecordTableHead head{};
        TByteVector bytes;
        // The caller gets the error and still finds the head and the items that were read, unlike
        // ReadBlock, which leaves its destination untouched.
        EXPECT_THROW(ReadAnyBlock(src.stream, head, bytes), EMervaneReadError);
        EXPECT_EQ(head.Type, 17);
        EXPECT_EQ(head.Count, 2);
        EXPECT_EQ(head.ItemSize, 4);
        EXPECT_EQ(bytes, p);
    }
    {
        // The head comes out before the type check.
        Source src(Block(18, 2, 4, p));
        TRecordTableHead head{};
        // A block of the wrong type is refused before its items are read; the old content is gone,
        // but the head tells which type was found.
        TByteVector bytes = {1};
        EXPECT_THROW(ReadBlockBytes(src.stream, 17, 2, bytes, head), EMervaneReadError);
        EXPECT_EQ(head.Type, 18);
        EXPECT_TRUE(bytes.empty());
    }
    {
        Source src(Block(17, 2, 4, p));
        TRecordTableHead head{};
        TByteVector bytes;
        // The count must match exactly, even when type, size and check word are right.
        EXPECT_THROW(ReadBlockBytes(src.stream, 17, 3, bytes, head), EMervaneReadError);
    }
    {
        // An unknown type fails the same way as a wrong known one.
        Source src(Block(200, 1, 4, Pattern(4)));
        TRecordTableHead head{};
        TByteVector bytes;
        EXPECT_THROW(ReadBlockBytes(src.stream, 17, 1, bytes, head), EMervaneReadError);
    }
    {
        Source src(Block(3, 2, 32768, {}, Check::None));
        TRecordTableBodyHead head{};
        TByteVector bytes;
        ReadBlockType(src.stream);
        // Refused for its 65536 bytes, yet count and item size are already filled in and can be
        // reported.
        EXPECT_THROW(ReadBlockBodyBytes(src.stream, head, bytes), EMervaneReadError);
        EXPECT_EQ(head.Count, 2u);
        EXPECT_EQ(head.ItemSize, 32768u);
    }
}

// Samples the edges of the ranges of known types. An unknown type has 0 CRC bits but still a head
// kind: 1 below 128, 2 from there on. Type 48 is the exception, a large block below 128, and type
// 0 has no head kind at all.
TEST(RecordTable, TypeVocabulary) {
    struct Case {
        // Kept as int so that the trace prints a number; an 8-bit value would be printed as a
        // character.
        int type;
        bool known;
        int crcBits, headKind;
    };
    const Case cases[] = {
        {0, false, 0, 0},    {1, true, 16, 1},    {5, true, 16, 1},    {6, false, 0, 1},
        {15, false, 0, 1},   {16, true, 16, 1},   {22, true, 16, 1},   {23, false, 0, 1},
        {31, false, 0, 1},   {32, true, 16, 1},   {47, true, 16, 1},   {48, true, 32, 2},
        {49, true, 16, 1},   {51, true, 16, 1},   {52, false, 0, 1},   {63, false, 0, 1},
        {64, true, 16, 1},   {65, false, 0, 1},   {80, true, 16, 1},   {81, true, 16, 1},
        {82, false, 0, 1},   {112, true, 16, 1},  {127, false, 0, 1},  {128, false, 0, 2},
        {129, true, 32, 2},  {130, true, 32, 2},  {131, false, 0, 2},  {255, false, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const auto t = static_cast<std::uint8_t>(c.type);
        EXPECT_EQ(IsKnownTableType(t), c.known);
        EXPECT_EQ(TableCrcBits(t), c.crcBits);
        EXPECT_EQ(TableHeadKind(t), c.headKind);
    }
}

}  // namespace
