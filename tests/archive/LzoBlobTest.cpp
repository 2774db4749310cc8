#include "archive/Lzoblob.h"

#include <gtest/gtest.h>
#include <lzo/lzo1f.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace RegSync;
using Bytes = std::vector<std::uint8_t>;

Bytes Hex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    unsigned v = 0;
    while (in >> std::hex >> v) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

Bytes Codes(std::size_t count, std::uint16_t code) {
    Bytes out(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = static_cast<std::uint8_t>(code);
        out[2 * i + 1] = static_cast<std::uint8_t>(code >> 8);
    }
    return out;
}

Bytes RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes out(count);
    for (auto& b : out) b = static_cast<std::uint8_t>(gen());
    return out;
}

std::uint32_t Header(const Bytes& blob) {
    return blob[0] | blob[1] << 8 | blob[2] << 16 | static_cast<std::uint32_t>(blob[3]) << 24;
}

Bytes Pack(const Bytes& payload) {
    Bytes packed, work;
    LzoPackBuffer(payload.data(), static_cast<std::uint32_t>(payload.size()), packed, work);
    return packed;
}

Bytes WithHeader(std::uint32_t header, const Bytes& stream) {
    Bytes blob(4 + stream.size());
    for (int i = 0; i < 4; ++i) blob[i] = static_cast<std::uint8_t>(header >> (8 * i));
    std::copy(stream.begin(), stream.end(), blob.begin() + 4);
    return blob;
}

TEST(LzoBlob, KnownStreams) {
    // 33 codes of mid-scale: the smallest analog payload that gets a job.
    const Bytes small = Pack(Codes(33, 0x7FFF));
    EXPECT_EQ(small, Hex("42 00 00 00 02 FF 7F 20 1E 02 00 21 00 00"));

    const Bytes large = Pack(Codes(10000, 0x1234));
    ASSERT_GT(large.size(), 10u);
    EXPECT_EQ(Header(large), 20000u);
    EXPECT_EQ(Bytes(large.end() - 6, large.end()), Hex("4A 02 00 21 00 00"));
    EXPECT_LT(large.size(), 200u);
}

TEST(LzoBlob, RoundTripsEveryKindOfPayload) {
    Bytes ramp(5000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i * 7 / 13);
    const struct {
        const char* name;
        Bytes payload;
        bool compressed;
    } cases[] = {
        {"identical codes", Codes(10000, 0x1234), true},
        {"ramp", ramp, true},
        {"random", RandomBytes(4096, 1), false},
        {"random 65 bytes", RandomBytes(65, 2), false},
        {"zeros 4 MiB", Bytes(4u << 20, 0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes blob = Pack(c.payload);
        if (c.compressed) {
            EXPECT_EQ(Header(blob), c.payload.size());
            EXPECT_LT(blob.size(), c.payload.size());
        } else {
            // Never longer than the payload and its header.
            EXPECT_EQ(blob, WithHeader(0, c.payload));
        }
        Bytes back;
        ASSERT_TRUE(LzoUnpackBuffer(blob.data(), blob.size(), back));
        EXPECT_EQ(back, c.payload);
    }
}

// Stand-ins for the compressor: each writes LenDelta bytes more than the
// input (negative: fewer) or reports an error.
template <int LenDelta, int Result>
int FakeCompress(const unsigned char*, std::size_t len, unsigned char* dst, std::size_t* dstLen, void*) {
    *dstLen = static_cast<std::size_t>(static_cast<long>(len) + LenDelta);
    std::memset(dst, 0xAB, *dstLen);
    return Result;
}

TEST(LzoBlob, StoresPayloadUnlessTheStreamIsStrictlyShorter) {
    const Bytes payload = Codes(100, 0x0102);
    const struct {
        const char* name;
        TLzoCompressFunc compress;
        bool compressed;
    } cases[] = {
        {"compressor error", &FakeCompress<-100, LZO_E_ERROR>, false},
        {"stream as long as the payload", &FakeCompress<0, LZO_E_OK>, false},
        {"stream longer than the payload", &FakeCompress<3, LZO_E_OK>, false},
        {"stream one byte shorter", &FakeCompress<-1, LZO_E_OK>, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes packed{1, 2, 3}, work;
        LzoPackBuffer(payload.data(), static_cast<std::uint32_t>(payload.size()), packed, work, c.compress);
        EXPECT_EQ(work.size(), LzoWorkMemSize);
        if (c.compressed)
            EXPECT_EQ(packed, WithHeader(200, Bytes(199, 0xAB)));
        else
            EXPECT_EQ(packed, WithHeader(0, payload));
    }
}

TEST(LzoBlob, StoreBufferKeepsBytesAsTheyStand) {
    Bytes packed{9, 9, 9, 9, 9, 9, 9, 9, 9};
    const Bytes payload = Hex("01 00 00 00 00 00 00 80");
    LzoStoreBuffer(payload.data(), payload.size(), packed);
    EXPECT_EQ(packed, Hex("00 00 00 00 01 00 00 00 00 00 00 80"));
    LzoStoreBuffer(nullptr, 0, packed);
    EXPECT_EQ(packed, Hex("00 00 00 00"));
}

TEST(LzoBlob, UnreadableBlobsAreRefused) {
    const Bytes good = Pack(Codes(49, 0x7FFF));  // decompresses to 98 bytes
    ASSERT_EQ(Header(good), 98u);
    const Bytes stream(good.begin() + 4, good.end());
    Bytes truncated(stream.begin(), stream.end() - 1);
    Bytes corrupt = stream;
    corrupt[0] = 0xFF;
    const struct {
        const char* name;
        Bytes blob;
    } cases[] = {
        {"three bytes", Hex("00 00 00")},
        {"empty", {}},
        {"header above the stream's output", WithHeader(100, stream)},
        {"header below the stream's output", WithHeader(97, stream)},
        {"header beyond any expansion", WithHeader(0xFFFFFFFFu, stream)},
        {"compressed header, no stream", WithHeader(1, {})},
        {"truncated stream", WithHeader(98, truncated)},
        {"corrupt stream", WithHeader(98, corrupt)},
        {"random stream", WithHeader(5000, RandomBytes(300, 3))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes back{1, 2, 3};
        EXPECT_FALSE(LzoUnpackBuffer(c.blob.data(), c.blob.size(), back));
        EXPECT_TRUE(back.empty());
    }
    Bytes back;
    ASSERT_TRUE(LzoUnpackBuffer(good.data(), good.size(), back));
    EXPECT_EQ(back, Codes(49, 0x7FFF));
}

TEST(LzoBlob, StoredBlobsReadAsTheyStand) {
    Bytes back{7};
    const Bytes empty = Hex("00 00 00 00");
    ASSERT_TRUE(LzoUnpackBuffer(empty.data(), empty.size(), back));
    EXPECT_TRUE(back.empty());
    const Bytes odd = Hex("00 00 00 00 FF FF 00");
    ASSERT_TRUE(LzoUnpackBuffer(odd.data(), odd.size(), back));
    EXPECT_EQ(back, Hex("FF FF 00"));
}

TEST(LzoBlob, ReadsLzo1fStreamsOfTheSameBlob) {
    LzoStartup();
    for (const Bytes& payload : {Codes(3000, 0x4321), Bytes(1u << 20, 0)}) {
        Bytes stream(LzoStreamRoom(payload.size()));
        Bytes work(LZO1F_MEM_COMPRESS);
        lzo_uint len = 0;
        ASSERT_EQ(lzo1f_1_compress(payload.data(), payload.size(), stream.data(), &len, work.data()), LZO_E_OK);
        stream.resize(len);
        const Bytes blob = WithHeader(static_cast<std::uint32_t>(payload.size()), stream);
        Bytes back;
        ASSERT_TRUE(LzoUnpackBuffer(blob.data(), blob.size(), back));
        EXPECT_EQ(back, payload);
    }
}

}  // namespace
