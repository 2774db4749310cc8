/*
 * Checks that TRegTags reads and writes tags archive files, byte for byte, and refuses damaged
 * ones. Expected files are laid out by the tagfix helpers as magic, header block, field block,
 * ring block and general record, with an information block from 2.1.123 on, and are then loaded,
 * compared or damaged. A load goes through the same header and ring rules as a device read, so the
 * tests also look at what the object still holds after an exception.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "records/FixtureTags.h"
#include "records/Regtags.h"
#include "records/TagsItems.h"
#include "base/Regexceptions.h"
#include "platform/DateTime.h"
#include "platform/Stream.h"
#include "support/StreamBytes.h"
#include "support/DeviceBuilder.h"

using tagfix::Bytes;
using testsupport::LoadFromBytes;
using testsupport::SaveToBytes;
using tagfix::TagTime;
using tagfix::Ver;
using tagstest::Ids;
using tagstest::kBadData;

namespace {

// A load starts from a cleared object, and a refused header is reported with the version held
// before it, which is then 0.
const std::string kVersionZero = "Формат (версия 0.0.0.0) не поддерживается приложением";

// The information block as a device of that firmware has it.
Bytes InfoBlock(std::uint32_t version) {
    auto info = testsupport::DeviceBuilder(version).Model(21).AI(4).DI(8).DO(4).Make();
    Bytes block;
    info->SaveToBuffer({version, version}, block);
    return block;
}

tagfix::Header Head(std::uint32_t version, unsigned fields, unsigned capacity, unsigned count, unsigned head,
                    std::uint32_t lastId) {
    tagfix::Header h;
    h.Version = version;
    h.FieldCount = fields;
    h.Capacity = capacity;
    h.Count = count;
    h.Head = head;
    h.LastId = lastId;
    return h;
}

// Three used slots of a capacity-4 ring, head 1: walked 3, 2, 1.
Bytes SmallRing() {
    // Slot 0 is not listed because it lies outside the count. Slot 3 starts the walk and takes
    // number 100 - 3 = 97, so the items read 97, 98, 99 from slots 3, 2, 1.
    return tagfix::Ring(4, {{1, tagfix::Slot(TagTime(24, 5, 1, 8), {"\xC0", "one"})},
                            {2, tagfix::Slot(TagTime(24, 5, 2, 9), {"\xC1", "two"})},
                            {3, tagfix::Slot(TagTime(24, 5, 3, 10), {"\xC2", "three"})}});
}

std::vector<Bytes> TwoFields() { return {tagfix::Field(1, "Смена"), tagfix::Field(2, "Партия", "p")}; }

Bytes SmallFile(std::uint32_t version) {
    // Versions compare as plain numbers, so 2.2.1 also counts as at least 2.1.123 and gets the
    // block.
    const Bytes info = version >= Ver(2, 1, 123) ? InfoBlock(version) : Bytes{};
    return tagfix::File(Head(version, 2, 4, 3, 1, 100).Make(), TwoFields(), SmallRing(), info);
}


}  // namespace

TEST(TagsFile, LoadsWithAndWithoutInformationBlock) {
    struct Case {
        std::uint32_t Version;
        bool HasInfo;
    } cases[] = {{Ver(2, 1, 100), false}, {Ver(2, 1, 122, 255), false}, {Ver(2, 1, 123), true}, {Ver(2, 2, 1), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Version);
        TRegTags tags;
        LoadFromBytes(tags, SmallFile(c.Version));
        EXPECT_FALSE(tags.Empty);
        EXPECT_EQ(tags.Version, c.Version);
        EXPECT_EQ(tags.Serial, 4321u);
        EXPECT_EQ(tags.Vendor, 2u);
        EXPECT_EQ(Ids(tags), (std::vector<std::uint32_t>{97, 98, 99}));
        // Byte C2 of slot 3 is this letter in cp1251; the texts are converted on load.
        EXPECT_EQ(tags.Items[0].Values[0], "В");
        EXPECT_EQ(tags.Items[2].Values[1], "one");
        EXPECT_DOUBLE_EQ(tags.Items[0].DateTime, rtl::EncodeDateTime(2024, 5, 3, 10, 0, 0, 0));
        EXPECT_EQ(tags.FirstItemId, 97u);
        EXPECT_EQ(tags.LastItemId, 99u);
        EXPECT_DOUBLE_EQ(tags.DateTime, rtl::EncodeDateTime(2021, 6, 15, 12, 45, 30, 0));
        ASSERT_EQ(tags.Fields.size(), 2u);
        EXPECT_EQ(0, std::memcmp(&tags.Fields[1], TwoFields()[1].data(), 248));
        EXPECT_EQ(0, std::memcmp(tags.GeneralRecord.data(), tagfix::General().data(), 36));
        EXPECT_EQ(0, std::memcmp(tags.RawHeader.data(), Head(c.Version, 2, 4, 3, 1, 100).Make().data(), 36));
        EXPECT_EQ(tags.Info.Empty, !c.HasInfo);
        if (c.HasInfo) {
            EXPECT_EQ(tags.Info.FirmwareVersion, c.Version);
            EXPECT_EQ(tags.Info.AIChannels.size(), 4u);
        }
    }
}

TEST(TagsFile, ShortRingRecordIsCompletedWithZeros) {
    // Capacity 12 wants 1248 bytes; the file carries 1040, so slots 10 and 11 are zero.
    std::vector<std::pair<std::size_t, Bytes>> slots;
    // Ten slots are written for a header that counts twelve. A ring record that is too short is
    // accepted and filled up, unlike a device reply, where DecodeItems insists on the exact size.
    for (std::size_t k = 0; k < 10; ++k) slots.push_back({k, tagfix::Slot(TagTime(23, 1, 1 + unsigned(k)), {"t"})});
    const Bytes ring = tagfix::Ring(10, slots);
    ASSERT_EQ(ring.size(), 1040u);
    const Bytes file = tagfix::File(Head(Ver(2, 1, 100), 0, 12, 12, 0, 500).Make(), {}, ring);

    TRegTags tags;
    LoadFromBytes(tags, file);
    // Walk 11, 10, 9 ... 0 numbered 488 to 499; the two zero slots take 488 and 489.
    ASSERT_EQ(tags.Items.size(), 10u);
    EXPECT_EQ(tags.FirstItemId, 490u);
    EXPECT_EQ(tags.LastItemId, 499u);
    ASSERT_EQ(tags.Records.size(), 12u);
    const auto* tail = reinterpret_cast<const std::uint8_t*>(&tags.Records[10]);
    EXPECT_TRUE(std::all_of(tail, tail + 208, [](std::uint8_t b) { return b == 0; }));

    // Written again, the ring has its full size.
    const Bytes again = SaveToBytes(tags);
    const Bytes full = tagfix::File(Head(Ver(2, 1, 100), 0, 12, 12, 0, 500).Make(), {}, tagfix::Ring(12, slots));
    EXPECT_EQ(again, full);
}

TEST(TagsFile, EmptyArchiveLoads) {
    const Bytes file = tagfix::File(Head(Ver(2, 1, 100), 0, 0, 0, 0, 33).Make(), {}, {});
    // Heads without a check word: type 45 with count 0, type 51 with size 0.
    ASSERT_EQ(file.size(), 4u + 42 + 4 + 4 + 42);
    TRegTags tags;
    LoadFromBytes(tags, file);
    EXPECT_FALSE(tags.Empty);
    EXPECT_TRUE(tags.Items.empty());
    EXPECT_TRUE(tags.Records.empty());
    // LastId is 33 in the header, but without items both item numbers are 0.
    EXPECT_EQ(tags.FirstItemId, 0u);
    EXPECT_EQ(tags.LastItemId, 0u);
    EXPECT_EQ(SaveToBytes(tags), file);
}

TEST(TagsFile, WriteOfReadIsTheSameFile) {
    // The versions lie on both sides of the information block, plus the highest one of the device
    // band. Loading the written bytes once more shows that the writer's output is itself a
    // readable file.
    for (std::uint32_t version : {Ver(2, 1, 100), Ver(2, 1, 123), Ver(2, 1, 160, 255)}) {
        SCOPED_TRACE(testing::Message() << std::hex << version);
        const Bytes file = SmallFile(version);
        TRegTags tags;
        LoadFromBytes(tags, file);
        const Bytes written = SaveToBytes(tags);
        EXPECT_EQ(written, file);
        TRegTags again;
        LoadFromBytes(again, written);
        EXPECT_EQ(SaveToBytes(again), written);
    }
}

// Follows the calling order for a device: version and information, then the header, which sizes
// Fields, then the field records, then the ring. A device delivers no general record here, so the
// file gets 36 zero bytes in its place.
TEST(TagsFile, DeviceReadWrittenAndReadBack) {
    const std::uint32_t version = Ver(2, 1, 130);
    auto info = testsupport::DeviceBuilder(version).Model(21).AI(4).DI(8).DO(4).Make();
    TRegTags device;
    device.Clear();
    device.SetVersion(version);
    device.SetInfo(info.get());
    const Bytes header = Head(version, 2, 4, 3, 1, 100).Make();
    device.ReadHeader(header.data(), 36);
    const auto fields = TwoFields();
    for (unsigned i = 0; i < fields.size(); ++i) device.ReadFieldRecord(i, fields[i].data(), 248);
    const Bytes ring = SmallRing();
    device.DecodeItems(ring.data(), int(ring.size()));

    const Bytes first = SaveToBytes(device);
    // Only the block the library writes for the information is taken from it;
    // the rest must match the hand-laid layout, the general record being zero.
    Bytes infoBlock;
    info->SaveToBuffer({version, version}, infoBlock);
    EXPECT_EQ(first, tagfix::File(header, fields, ring, infoBlock, Bytes(36, 0)));

    TRegTags read;
    LoadFromBytes(read, first);
    EXPECT_EQ(SaveToBytes(read), first);
    EXPECT_EQ(Ids(read), Ids(device));
}

TEST(TagsFile, RefusedWritesLeaveTheStreamUntouched) {
    const std::uint32_t version = Ver(2, 1, 130);
    auto refusedWith = [](const TRegTags& tags) {
        rtl::TMemoryStream stream;
        EXPECT_THROW(tags.SaveToStream(stream), ETagsException);
        // The size must still be 0, so the checks have to run before the magic is written;
        // otherwise a refusal would leave half a file.
        EXPECT_EQ(stream.Size(), 0);
    };

    TRegTags cleared;
    refusedWith(cleared);  // no header taken

    TRegTags noInfo;
    // Header and ring are complete here, so the missing information block is the sole reason for
    // the refusal at 2.1.130.
    noInfo.SetVersion(version);
    const Bytes header = Head(version, 0, 4, 3, 1, 100).Make();
    noInfo.ReadHeader(header.data(), 36);
    const Bytes ring = SmallRing();
    noInfo.DecodeItems(ring.data(), int(ring.size()));
    refusedWith(noInfo);  // the file would need an information block

    TRegTags noRing;
    noRing.SetVersion(Ver(2, 1, 100));
    const Bytes oldHeader = Head(Ver(2, 1, 100), 0, 4, 3, 1, 100).Make();
    noRing.ReadHeader(oldHeader.data(), 36);
    refusedWith(noRing);  // header without its ring

    // A later header that grows the ring makes the held ring too short.
    noRing.DecodeItems(ring.data(), int(ring.size()));
    EXPECT_NO_THROW(SaveToBytes(noRing));
    // Capacity 8 needs 8 * 104 = 832 bytes, while the ring still held has 416.
    const Bytes bigger = Head(Ver(2, 1, 100), 0, 8, 3, 1, 100).Make();
    noRing.ReadHeader(bigger.data(), 36);
    refusedWith(noRing);
}

TEST(TagsFile, EveryFlippedByteIsRefused) {
    const Bytes file = SmallFile(Ver(2, 1, 100));
    // Offsets: magic 0-3, header block 4-45, field block from 46, then ring, then general record.
    const std::size_t fieldBlock = 46, ringBlock = fieldBlock + 4 + 2 * 248 + 2, general = ringBlock + 4 + 416 + 2;
    ASSERT_EQ(file.size(), general + 4 + 36 + 2);
    struct Case {
        const char* Name;
        std::size_t At;
        bool Magic;
    } cases[] = {
        {"magic R", 0, true},
        {"magic G", 3, true},
        {"header type", 4, false},
        {"header count", 5, false},
        {"header payload", 30, false},
        {"header check word", 44, false},
        {"field block type", fieldBlock, false},
        {"field name", fieldBlock + 4 + 248 + 5, false},
        {"ring size", ringBlock + 3, false},
        {"ring slot text", ringBlock + 4 + 104 + 8, false},
        {"ring check word", general - 1, false},
        {"general type", general, false},
        {"general payload", general + 4 + 35, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes bad = file;
        bad[c.At] ^= 0x01;
        TRegTags tags;
        // Damage to the magic raises ETagsException; damage inside a block is found by the block
        // reader and raises EMervaneReadError.
        if (c.Magic) {
            try {
                LoadFromBytes(tags, bad);
                FAIL() << "loaded";
            } catch (const ETagsException& e) {
                EXPECT_EQ(e.Message(), kBadData);
            }
        } else {
            EXPECT_THROW(LoadFromBytes(tags, bad), EMervaneReadError);
        }
        EXPECT_TRUE(tags.Empty);
    }
}

TEST(TagsFile, TruncatedFileRaisesTheStreamReadError) {
    const Bytes file = SmallFile(Ver(2, 1, 100));
    // The cuts fall before the magic, inside it, in the header block (4 to 45), in the second
    // field record (from 298) and one byte before the end. The read error has to come first,
    // before a check word is compared.
    for (std::size_t length : {std::size_t(0), std::size_t(3), std::size_t(20), std::size_t(300), file.size() - 1}) {
        const Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(length));
        TRegTags tags;
        EXPECT_THROW(LoadFromBytes(tags, cut), rtl::EReadError) << length;
    }
}

TEST(TagsFile, FieldBlockCountMustMatchTheHeader) {
    // The header announces four fields and the block has three. Its check word is right, so it is
    // the count that is refused.
    const Bytes file = tagfix::File(Head(Ver(2, 1, 100), 4, 4, 3, 1, 100).Make(),
                                    {tagfix::Field(1, "a"), tagfix::Field(1, "b"), tagfix::Field(1, "c")}, SmallRing());
    TRegTags tags;
    EXPECT_THROW(LoadFromBytes(tags, file), EMervaneReadError);
}

// A ring beyond what the file's 16-bit ring record holds cannot come from
// a written file: the header is damaged.
TEST(TagsFile, CapacityBeyondTheRingRecordIsDamage) {
    // 630 slots take 65520 bytes and still fit in 16 bits; 631 take 65624, which would wrap to 88.
    // As short rings are filled with zeros, the ring's size alone would not reveal this, so the
    // capacity is checked before it is stored.
    for (unsigned capacity : {631u, 2185u, 0xFFFFu}) {
        SCOPED_TRACE(capacity);
        const Bytes file = tagfix::File(Head(Ver(2, 1, 100), 0, capacity, 10, 0, 100).Make(), {}, Bytes(104, 1));
        TRegTags tags;
        try {
            LoadFromBytes(tags, file);
            FAIL() << "loaded";
        } catch (const ETagsException& e) {
            EXPECT_EQ(e.Message(), "Данные повреждены");
        }
        EXPECT_EQ(tags.Capacity, 0u);
        EXPECT_TRUE(tags.Records.empty());
    }
}

TEST(TagsFile, RefusedHeadersNameVersionZero) {
    tagfix::Header serialZero = Head(Ver(2, 1, 100), 0, 4, 3, 1, 100);
    serialZero.Serial = 0;
    struct Case {
        const char* Name;
        tagfix::Header Header;
    } cases[] = {
        {"serial 0", serialZero},
        {"count above capacity", Head(Ver(2, 1, 100), 0, 4, 5, 1, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes file = tagfix::File(c.Header.Make(), {}, Bytes(104, 1));
        TRegTags tags;
        try {
            LoadFromBytes(tags, file);
            FAIL() << "loaded";
        } catch (const ETagsException& e) {
            EXPECT_EQ(e.Message(), kVersionZero);
        }
        EXPECT_TRUE(tags.Records.empty());
    }
}

TEST(TagsFile, BadHeaderStampRaisesAfterItemsAreDecoded) {
    tagfix::Header h = Head(Ver(2, 1, 100), 2, 4, 3, 1, 100);
    // The stamp is converted after the ring is decoded, so the exception leaves three items in the
    // list while Empty stays true. Callers have to go by Empty, not by the presence of items.
    h.Stamp[1] = 32;  // day
    TRegTags tags;
    EXPECT_THROW(LoadFromBytes(tags, tagfix::File(h.Make(), TwoFields(), SmallRing())), rtl::EConvertError);
    EXPECT_EQ(Ids(tags), (std::vector<std::uint32_t>{97, 98, 99}));
    EXPECT_TRUE(tags.Empty);
}

TEST(TagsFile, LoadReplacesAnEarlierArchive) {
    TRegTags tags;
    LoadFromBytes(tags, SmallFile(Ver(2, 1, 123)));
    // The second file has no fields, slots or information block, so anything left from the first
    // load would show.
    LoadFromBytes(tags, tagfix::File(Head(Ver(2, 1, 100), 0, 0, 0, 0, 1).Make(), {}, {}));
    EXPECT_TRUE(tags.Items.empty());
    EXPECT_TRUE(tags.Fields.empty());
    EXPECT_TRUE(tags.Info.Empty);
    EXPECT_EQ(tags.FirstItemId, 0u);
}
