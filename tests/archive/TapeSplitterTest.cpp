#include "archive/Tapedataspl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "archive/Lzoblob.h"

namespace {

using namespace RegSync;
using Bytes = std::vector<std::uint8_t>;
using Codes = std::vector<std::uint16_t>;
using Words = std::vector<std::uint32_t>;

// Codes a test can predict, never a break or an overload.
Codes AnalogChannel(std::size_t count, unsigned ch) {
    Codes c(count);
    for (std::size_t t = 0; t < count; ++t) c[t] = static_cast<std::uint16_t>(1 + (7 * t + ch) % 65533);
    return c;
}

// Bit k of the channel's discrete record t is (t >> k) & 1.
Words DiscreteChannel(std::size_t samples, unsigned k) {
    Words w((samples + 31) / 32, 0);
    for (std::size_t t = 0; t < samples; ++t)
        if ((t >> k) & 1) w[t / 32] |= 1u << (t % 32);
    return w;
}

// A slowly stepping signal, which compresses well.
Codes SlowChannel(std::size_t count, unsigned ch) {
    Codes c(count);
    for (std::size_t t = 0; t < count; ++t) c[t] = static_cast<std::uint16_t>(1000 * ch + t / 50);
    return c;
}

Codes NoisyChannel(std::size_t count, unsigned seed) {
    std::mt19937 gen(seed);
    Codes c(count);
    for (auto& v : c) v = static_cast<std::uint16_t>(gen());
    return c;
}

template <class T>
Bytes PayloadOf(const std::vector<T>& v) {
    Bytes b(v.size() * sizeof(T));
    if (!b.empty()) std::memcpy(b.data(), v.data(), b.size());
    return b;
}

std::uint32_t Header(const Bytes& blob) {
    return blob[0] | blob[1] << 8 | blob[2] << 16 | static_cast<std::uint32_t>(blob[3]) << 24;
}

struct Tape {
    std::vector<Codes> AI, AO;
    std::vector<Words> DI, DO;
    TRegTapeData Data() const {
        TRegTapeData d;
        d.AICodes = AI;
        d.AOCodes = AO;
        d.DIBits = DI;
        d.DOBits = DO;
        return d;
    }
};

// A tape view whose device information has these channel counts.
struct View {
    View(std::size_t ai, std::size_t ao, std::size_t di, std::size_t dos) {
        TRegInfo& info = V.Config.Info;
        info.AIChannels.resize(ai);
        // An output count is a one-byte count and a wider one added.
        info.AOCount = static_cast<std::uint8_t>(ao / 2);
        info.ExtraAOCount = static_cast<std::uint32_t>(ao - ao / 2);
        info.DIChannels.resize(di);
        info.DOCount = static_cast<std::uint8_t>(dos);
    }
    explicit View(const Tape& t) : View(t.AI.size(), t.AO.size(), t.DI.size(), t.DO.size()) {}
    TRegViewTape V;
};

void AttachAndSplit(TRegTapeDataSpl& spl, const Tape& t) {
    const View view(t);
    spl.Attach(view.V);
    spl.Split(view.V, t.Data());
}

Tape MixedTape(unsigned seed) {
    Tape t;
    t.AI = {AnalogChannel(1000 + seed, 0), {}, AnalogChannel(32, 2), SlowChannel(33, 3),
            NoisyChannel(777, seed), SlowChannel(5000, 5)};
    t.AO = {AnalogChannel(201, 10 + seed), {}};
    t.DI = {DiscreteChannel(1001, 0), {}, DiscreteChannel(1001, 3), DiscreteChannel(512, 9)};
    t.DO = {DiscreteChannel(1001, 1), DiscreteChannel(40, 2)};
    return t;
}

// Every packed buffer reads back to its channel's payload, and an
// unrecorded channel has none.
template <class T>
void ExpectGroupRoundTrips(const TRegTapeDataSpl& spl, std::size_t group, const std::vector<std::vector<T>>& src) {
    const auto& packed = spl.Packed(group);
    ASSERT_EQ(packed.size(), src.size()) << "group " << group;
    for (std::size_t i = 0; i < src.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "group " << group << " channel " << i);
        if (src[i].empty()) {
            EXPECT_TRUE(packed[i].empty());
            continue;
        }
        const Bytes payload = PayloadOf(src[i]);
        EXPECT_LE(packed[i].size(), payload.size() + 4);
        Bytes back;
        ASSERT_TRUE(LzoUnpackBuffer(packed[i].data(), packed[i].size(), back));
        EXPECT_EQ(back, payload);
    }
}

void ExpectTapeRoundTrips(const TRegTapeDataSpl& spl, const Tape& t) {
    ExpectGroupRoundTrips(spl, 0, t.AI);
    ExpectGroupRoundTrips(spl, 1, t.AO);
    ExpectGroupRoundTrips(spl, 2, t.DI);
    ExpectGroupRoundTrips(spl, 3, t.DO);
}

TEST(TapeSplitter, EveryChannelBecomesItsBlob) {
    TRegTapeDataSpl spl(3);
    const Tape t = MixedTape(0);
    AttachAndSplit(spl, t);
    ExpectTapeRoundTrips(spl, t);

    // The size boundary: 64 bytes are stored on the calling thread, 66 get a job.
    const Bytes& at64 = spl.Packed(0)[2];
    EXPECT_EQ(at64.size(), 68u);
    EXPECT_EQ(Header(at64), 0u);
    EXPECT_EQ(Bytes(at64.begin() + 4, at64.end()), PayloadOf(t.AI[2]));
    EXPECT_EQ(Header(spl.Packed(0)[3]), 66u);
    // Noise does not shrink: stored, four bytes longer than the payload.
    EXPECT_EQ(Header(spl.Packed(0)[4]), 0u);
    EXPECT_EQ(spl.Packed(0)[4].size(), 777u * 2 + 4);
    EXPECT_EQ(Header(spl.Packed(0)[5]), 10000u);
    // Two words of discrete outputs: 8 bytes, stored.
    EXPECT_EQ(Header(spl.Packed(3)[1]), 0u);
    EXPECT_EQ(spl.Packed(3)[1].size(), 12u);
}

TEST(TapeSplitter, DiscretePayloadIsLittleEndianWords) {
    TRegTapeDataSpl spl(1);
    Tape t;
    // Samples 0 and 31 in the first word, sample 32 in bit 0 of the second.
    t.DI = {{0x80000001u, 0x00000001u}};
    AttachAndSplit(spl, t);
    const Bytes expected{0, 0, 0, 0, 0x01, 0, 0, 0x80, 0x01, 0, 0, 0};
    EXPECT_EQ(spl.Packed(2)[0], expected);
}

TEST(TapeSplitter, KnownAnalogStreams) {
    TRegTapeDataSpl spl(2);
    Tape t;
    t.AI = {Codes(33, 0x7FFF), Codes(10000, 0x1234)};
    AttachAndSplit(spl, t);
    const Bytes small{0x42, 0, 0, 0, 0x02, 0xFF, 0x7F, 0x20, 0x1E, 0x02, 0x00, 0x21, 0x00, 0x00};
    EXPECT_EQ(spl.Packed(0)[0], small);
    const Bytes& large = spl.Packed(0)[1];
    EXPECT_EQ(Header(large), 20000u);
    const Bytes tail{0x4A, 0x02, 0x00, 0x21, 0x00, 0x00};
    EXPECT_EQ(Bytes(large.end() - 6, large.end()), tail);
}

TEST(TapeSplitter, TapeWithoutSamplesLeavesEveryBufferEmpty) {
    TRegTapeDataSpl spl(2);
    const Tape t = MixedTape(1);
    AttachAndSplit(spl, t);

    const View next(3, 0, 5, 1);
    spl.Attach(next.V);
    spl.Clear();
    const std::size_t sizes[] = {3, 0, 5, 1};
    for (std::size_t g = 0; g < TRegTapeDataSpl::GroupCount; ++g) {
        ASSERT_EQ(spl.Packed(g).size(), sizes[g]);
        for (const Bytes& b : spl.Packed(g)) EXPECT_TRUE(b.empty());
    }
}

TEST(TapeSplitter, ListsFollowEachTapesChannels) {
    TRegTapeDataSpl spl(4);
    Tape big = MixedTape(2);
    Tape few;
    few.AI = {AnalogChannel(300, 1), AnalogChannel(10, 2)};
    few.DO = {DiscreteChannel(100, 4)};
    Tape more = MixedTape(3);
    more.AI.push_back({});
    more.AI.push_back(AnalogChannel(90, 8));

    for (const Tape* t : {&big, &few, &more, &few}) {
        AttachAndSplit(spl, *t);
        ExpectTapeRoundTrips(spl, *t);
    }
}

TEST(TapeSplitter, BlobsDoNotDependOnTheWorkerCount) {
    std::vector<Tape> tapes;
    for (unsigned s = 0; s < 4; ++s) tapes.push_back(MixedTape(s));
    // Large enough to start every worker of the pool.
    Tape large;
    for (unsigned c = 0; c < 8; ++c) large.AI.push_back(c % 2 ? NoisyChannel(60000, c) : SlowChannel(60000, c));
    tapes.push_back(large);
    TRegTapeDataSpl one(1);
    TRegTapeDataSpl many(std::max(4u, ProcessorCount()));
    ASSERT_EQ(one.WorkerCount(), 1u);
    ASSERT_GE(many.WorkerCount(), 4u);
    for (const Tape& t : tapes) {
        AttachAndSplit(one, t);
        AttachAndSplit(many, t);
        for (std::size_t g = 0; g < TRegTapeDataSpl::GroupCount; ++g) EXPECT_EQ(one.Packed(g), many.Packed(g));
        ExpectTapeRoundTrips(many, t);
    }
    // A pool of one has the caller do the work.
    EXPECT_EQ(one.StartedCount(), 0u);
    EXPECT_GE(many.StartedCount(), 4u);
}

TEST(TapeSplitter, SmallTapesAreCompressedWithoutAWorker) {
    TRegTapeDataSpl spl(std::max(4u, ProcessorCount()));
    EXPECT_EQ(spl.StartedCount(), 0u);
    for (unsigned s = 0; s < 3; ++s) {
        const Tape t = MixedTape(s);
        AttachAndSplit(spl, t);
        ExpectTapeRoundTrips(spl, t);
    }
    EXPECT_EQ(spl.StartedCount(), 0u);
}

TEST(TapeSplitter, DefaultPoolHasOneWorkerPerProcessor) {
    TRegTapeDataSpl spl;
    EXPECT_EQ(spl.WorkerCount(), ProcessorCount());
    EXPECT_GE(ProcessorCount(), 1u);
}

TEST(WorkerPool, SingleWorkerRunsJobsInQueueOrder) {
    std::vector<int> order;
    TWorkerPool pool(1);
    for (int i = 0; i < 50; ++i) pool.Queue([&order, i] { order.push_back(i); });
    pool.WaitIdle();
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
}

TEST(WorkerPool, ShutdownRunsEveryQueuedJob) {
    std::atomic<int> done{0};
    {
        TWorkerPool pool(3);
        for (int i = 0; i < 200; ++i) pool.Queue([&done] { ++done; });
    }
    EXPECT_EQ(done.load(), 200);
}

TEST(WorkerPool, WaitRaisesWhatAJobLetOutOnce) {
    std::atomic<int> done{0};
    TWorkerPool pool(2);
    for (int i = 0; i < 20; ++i)
        pool.Queue([&done, i] {
            if (i == 7) throw std::runtime_error("job 7");
            ++done;
        });
    EXPECT_THROW(pool.WaitIdle(), std::runtime_error);
    EXPECT_EQ(done.load(), 19);
    EXPECT_NO_THROW(pool.WaitIdle());
}

}  // namespace
