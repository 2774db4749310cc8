#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "records/FixtureTags.h"
#include "records/Regtags.h"
#include "platform/Stream.h"
#include "support/StreamBytes.h"

// The tags file a download leaves in the native folder: the ring travels as
// one block of a 16-bit item size, so the largest ring must survive a round
// trip and a larger one must be refused rather than cut short.
namespace {

using tagfix::Bytes;
using testsupport::LoadFromBytes;
using testsupport::SaveToBytes;

std::vector<std::uint32_t> Ids(const TRegTags& tags) {
    std::vector<std::uint32_t> ids;
    for (const auto& item : tags.Items) ids.push_back(item.Id);
    return ids;
}

constexpr std::uint32_t Version = tagfix::Ver(2, 1, 100);
constexpr unsigned Largest = 0xFFFF / 104;  // 630 records of 104 bytes

tagfix::Header Head(unsigned capacity) {
    tagfix::Header h;
    h.Version = Version;
    h.FieldCount = 1;
    h.Capacity = capacity;
    h.Count = 3;
    h.Head = 3;
    h.LastId = 3;
    return h;
}

// Three used slots at the start and one at the very end of the ring.
Bytes FullRing() {
    using tagfix::Slot;
    using tagfix::TagTime;
    return tagfix::Ring(Largest, {{0, Slot(TagTime(24, 5, 1, 8), {"one"})},
                                  {1, Slot(TagTime(24, 5, 2, 9), {"two"})},
                                  {2, Slot(TagTime(24, 5, 3, 10), {"three"})},
                                  {Largest - 1, Slot(TagTime(24, 4, 30, 23), {"last"})}});
}

TEST(LoaderTagsFile, LargestRingRoundTrips) {
    TRegTags device;
    device.SetVersion(Version);
    const Bytes header = Head(Largest).Make();
    device.ReadHeader(header.data(), 36);
    const Bytes field = tagfix::Field(1, "\xD1\xEC\xE5\xED\xE0");  // "Смена"
    device.ReadFieldRecord(0, field.data(), 248);
    const Bytes ring = FullRing();
    device.DecodeItems(ring.data(), static_cast<int>(ring.size()));

    const Bytes file = SaveToBytes(device);
    EXPECT_EQ(file, tagfix::File(header, {field}, ring, {}, Bytes(36, 0)));

    TRegTags read;
    LoadFromBytes(read, file);
    EXPECT_EQ(read.Capacity, Largest);
    EXPECT_EQ(Ids(read), Ids(device));
    EXPECT_EQ(SaveToBytes(read), file);
}

TEST(LoaderTagsFile, RingBeyondTheBlockIsRefused) {
    TRegTags tags;
    tags.SetVersion(Version);

    // A recorder may keep a larger ring than a file holds: it is taken,
    // but no file is written, not even a truncated block.
    const Bytes tooBig = Head(Largest + 1).Make();
    tags.ReadHeader(tooBig.data(), 36);
    EXPECT_EQ(tags.Capacity, Largest + 1);
    EXPECT_EQ(tags.RingSize, (Largest + 1) * 104);
    Bytes ring = FullRing();
    ring.resize(tags.RingSize, 0);
    tags.DecodeItems(ring.data(), static_cast<int>(ring.size()));
    EXPECT_EQ(tags.Records.size(), Largest + 1);
    rtl::TMemoryStream stream;
    EXPECT_THROW(tags.SaveToStream(stream), ETagsException);
    EXPECT_EQ(stream.Size(), 0);
}

}  // namespace
