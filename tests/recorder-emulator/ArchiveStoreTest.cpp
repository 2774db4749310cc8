// The emulated archive on its own: the replies a faulty or changing archive
// gives, byte by byte, as a reader of the recorder's function 0x67 sees them.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/recorder-emulator/ArchiveFunctions.h"
#include "tools/recorder-emulator/EmulatorDevice.h"

using namespace emulator;

namespace {

EmulatedTape Tape(std::uint32_t id, std::size_t size) {
    EmulatedTape t;
    t.Id = id;
    t.Data = ForgeTapeBytes(id, size);
    return t;
}

Bytes DataRequest(std::uint8_t sub, std::uint32_t tape, std::uint32_t offset) {
    Bytes q{ArchiveFunction, sub};
    PutDWordLE(q, tape);
    PutDWordLE(q, offset);
    return q;
}

Bytes DirectoryRequest(std::uint16_t first) {
    Bytes q{ArchiveFunction, 6};
    PutWordLE(q, first);
    return q;
}

TEST(ArchiveStore, FaultyTapeDataReplies) {
    EmulatedTape t = Tape(5, 300);
    t.EmptyReplyAt = 100;
    t.OverlongReplyAt = 250;
    ArchiveContent content;
    content.Tapes = {t};
    ArchiveStore store(content, MaxNetworkPdu);
    const struct {
        std::uint8_t Sub;
        std::uint32_t Offset;
        std::uint8_t Status;
        std::size_t Count;  // the count field, equal to the data bytes sent
    } cases[] = {
        {8, 0, 0, 300}, {8, 100, 0, 0}, {7, 100, 0, 0}, {8, 250, 0, 66}, {7, 250, 0, 66}, {8, 300, TapeEndStatus, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Sub) + " at " + std::to_string(c.Offset));
        const Bytes r = store.Serve(DataRequest(c.Sub, 5, c.Offset));
        const std::size_t head = c.Sub == 8 ? 4 : 3;
        ASSERT_EQ(r.size(), head + c.Count);
        EXPECT_EQ(r[1], c.Status);
        const std::size_t count = c.Sub == 8 ? GetWordLE(r, 2) : r[2];
        EXPECT_EQ(count, c.Count);
        // The bytes the tape has, then zeros past its end.
        for (std::size_t i = 0; i < c.Count; ++i)
            EXPECT_EQ(r[head + i], c.Offset + i < 300 ? t.Data[c.Offset + i] : 0) << i;
    }
}

TEST(ArchiveStore, AnEndlessDirectoryRepeatsItsTapes) {
    ArchiveContent content;
    content.Tapes = {Tape(1, 10), Tape(2, 20), Tape(3, 30)};
    content.DirectoryBatch = 4;
    content.EndlessDirectory = true;
    ArchiveStore store(content, MaxNetworkPdu);
    for (std::uint16_t first : {0, 4, 10236}) {
        const Bytes r = store.Serve(DirectoryRequest(first));
        ASSERT_EQ(r.size(), 5u + 4 * 8);
        EXPECT_EQ(GetWordLE(r, 2), first);
        EXPECT_EQ(r[4], 4);
        for (unsigned i = 0; i < 4; ++i) {
            EXPECT_EQ(GetDWordLE(r, 5 + 8 * i), 1 + (first + i) % 3u);
            EXPECT_EQ(GetDWordLE(r, 9 + 8 * i), 10 * (1 + (first + i) % 3u));
        }
    }
}

TEST(ArchiveStore, TapesChangeWhileServedAndTheCounterFollows) {
    ArchiveContent content;
    content.Tapes = {Tape(1, 10)};
    ArchiveStore store(content, MaxNetworkPdu);
    std::vector<std::uint32_t> heard;
    store.SetChangeWatcher([&](std::uint32_t n) { heard.push_back(n); });
    store.ChangeTapes({Tape(1, 10), Tape(2, 20)});
    store.ChangeTapesAt(2, {Tape(2, 25)});
    // The first request still sees two tapes, the second the change.
    EXPECT_EQ(store.Serve(DirectoryRequest(0))[4], 2);
    const Bytes after = store.Serve(DirectoryRequest(0));
    ASSERT_EQ(after[4], 1);
    EXPECT_EQ(GetDWordLE(after, 5), 2u);
    EXPECT_EQ(GetDWordLE(after, 9), 25u);
    EXPECT_EQ(store.Changes(), 2u);
    EXPECT_EQ(heard, (std::vector<std::uint32_t>{0, 1, 2}));

    // Input registers 58..59 show the counter once they follow it.
    Device device(1);
    auto shared = std::make_shared<ArchiveStore>(content, MaxNetworkPdu);
    ShowArchiveChanges(device, shared);
    shared->ChangeTapes({});
    const Bytes regs = device.Serve(LinkKind::Tcp, 0, 0, 1, Bytes{4, 0, 58, 0, 2}).Pdu;
    EXPECT_EQ(regs, (Bytes{4, 4, 0, 1, 0, 0}));
}

TEST(ArchiveStore, ReportDataWithAStatusFromAnOffsetOn) {
    ArchiveContent content;
    content.ReportData = Bytes(1000, 0x5A);
    content.ReportStatusAt = 500;
    ArchiveStore store(content, MaxNetworkPdu);
    Bytes q{ArchiveFunction, 17};
    PutDWordLE(q, 250);
    EXPECT_EQ(store.Serve(q).size(), 3u + 250);
    q.resize(2);
    PutDWordLE(q, 500);
    EXPECT_EQ(store.Serve(q), (Bytes{ArchiveFunction, 8, 0}));
}

}  // namespace
