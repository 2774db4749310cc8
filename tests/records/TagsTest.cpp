/*
 * Checks TRegTags as it is fed by a device, together with the tag time, single records and the
 * description text of an item. TakeHeader clears the object, sets the version and reads a header;
 * DecodeItems then walks the ring and numbers the items from the header's count, head and last
 * number. Later calls depend on what the header stored, such as capacity for the ring size and
 * field count for the field records. Many tests therefore repeat a call with bad input and check
 * that the earlier state is still there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/FixtureTags.h"
#include "records/Regtags.h"
#include "records/TagsItems.h"
#include "base/Registratortime.h"
#include "platform/DateTime.h"

using tagfix::Bytes;
using tagfix::TagTime;
using tagfix::Ver;
using tagstest::Ids;
using tagstest::kBadData;

namespace {


std::string VersionText(unsigned a, unsigned b, unsigned c, unsigned d) {
    return "Формат (версия " + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
           std::to_string(d) + ") не поддерживается приложением";
}

// The device calling order up to the ring.
void TakeHeader(TRegTags& tags, const tagfix::Header& h, std::uint32_t version = Ver(2, 1, 100)) {
    // Clear resets the version, so SetVersion comes after it. The version in the header then
    // replaces the one given here.
    tags.Clear();
    tags.SetVersion(version);
    const Bytes header = h.Make();
    tags.ReadHeader(header.data(), int(header.size()));
}

tagfix::Header Ring(unsigned capacity, unsigned count, unsigned head, std::uint32_t lastId) {
    tagfix::Header h;
    h.Capacity = capacity;
    h.Count = count;
    h.Head = head;
    h.LastId = lastId;
    return h;
}

// Each slot's first text names the slot, so the walk order shows in the items.
Bytes NamedRing(unsigned capacity) {
    std::vector<std::pair<std::size_t, Bytes>> slots;
    // Taking k modulo 28 keeps the day between 1 and 28, so large rings still hold valid March
    // dates and no slot is skipped.
    for (unsigned k = 0; k < capacity; ++k)
        slots.push_back({k, tagfix::Slot(TagTime(24, 3, 1 + k % 28, 10), {"s" + std::to_string(k)})});
    return tagfix::Ring(capacity, slots);
}

std::vector<std::string> FirstTexts(const TRegTags& tags) {
    std::vector<std::string> out;
    for (const auto& item : tags.Items) out.push_back(item.Values.at(0));
    return out;
}


}  // namespace

TEST(TagTime, ValidityOfFields) {
    // The year field counts from 2000 and has six bits, hence 0 to 63. A time of 0 is invalid
    // because its month and day are 0, so code that allows a missing time has to test for 0
    // separately.
    struct Case {
        std::uint32_t Time;
        bool Valid;
    } cases[] = {
        {TagTime(24, 2, 29, 23, 59, 59), true},   // leap day
        {TagTime(23, 2, 29), false},              // no leap day in 2023
        {TagTime(0, 12, 31), true},               // year 2000
        {TagTime(63, 1, 1), true},                // the last year the field holds
        {TagTime(24, 13, 1), false},
        {TagTime(24, 0, 1), false},
        {TagTime(24, 4, 31), false},
        {TagTime(24, 4, 0), false},
        {TagTime(24, 4, 1, 24), false},
        {TagTime(24, 4, 1, 0, 60), false},
        {TagTime(24, 4, 1, 0, 0, 60), false},
        {0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidTagTime(&c.Time), c.Valid) << std::hex << c.Time;
}

TEST(TagTime, ConvertsToDateTimeOrRaises) {
    const std::uint32_t t = TagTime(24, 2, 29, 23, 59, 58);
    EXPECT_DOUBLE_EQ(TagTimeToDateTime(&t), rtl::EncodeDateTime(2024, 2, 29, 23, 59, 58, 0));
    // Year 2063 shows that the six high bits are the year, not a shift of the report's layout.
    const std::uint32_t late = TagTime(63, 7, 4, 1, 2, 3);
    EXPECT_DOUBLE_EQ(TagTimeToDateTime(&late), rtl::EncodeDateTime(2063, 7, 4, 1, 2, 3, 0));
    const std::uint32_t bad = TagTime(24, 13, 1);
    // The conversion raises on an invalid time, while building a TRegTagItem from the same time
    // gives DateTime 0 instead.
    EXPECT_THROW(TagTimeToDateTime(&bad), rtl::EConvertError);
}

// A record of zeros is a slot never written. A time of 0 is accepted if some other byte is set,
// but a non-zero time that is no date makes the slot unused even when it has text.
TEST(TagRecord, UsedWhenSomeByteIsSetAndTimeIsZeroOrValid) {
    auto record = [](const Bytes& b) {
        TRegTagItem_v1 r;
        std::memcpy(&r, b.data(), sizeof r);
        return r;
    };
    EXPECT_FALSE(IsTagRecordUsed(record(Bytes(104, 0))));
    EXPECT_TRUE(IsTagRecordUsed(record(tagfix::Slot(0, {"x"}))));
    EXPECT_TRUE(IsTagRecordUsed(record(tagfix::Slot(0, {}, 7))));  // only the first word set
    EXPECT_TRUE(IsTagRecordUsed(record(tagfix::Slot(TagTime(24, 5, 5), {}))));
    EXPECT_FALSE(IsTagRecordUsed(record(tagfix::Slot(TagTime(24, 13, 5), {"x"}))));
}

TEST(TagItem, BuildsFromRawRecord) {
    Bytes b = tagfix::Slot(TagTime(21, 6, 15, 12, 30, 45), {"\xCF\xF0\xE8\xE2\xE5\xF2", "", "abc"}, 55);
    // A record is 8 bytes of number and time followed by four texts of 24 bytes, 104 in all. The
    // last byte of a text counts as its terminator, so 24 filled bytes give 23 characters.
    std::memset(&b[8 + 24 * 3], 'z', 24);  // no terminating zero in the field
    TRegTagItem_v1 raw;
    std::memcpy(&raw, b.data(), sizeof raw);

    const TRegTags::TRegTagItem item(raw);
    EXPECT_EQ(item.Id, 55u);
    EXPECT_EQ(item.Time, TagTime(21, 6, 15, 12, 30, 45));
    EXPECT_DOUBLE_EQ(item.DateTime, rtl::EncodeDateTime(2021, 6, 15, 12, 30, 45, 0));
    EXPECT_EQ(item.TimeText, FormatRegDateTime(item.DateTime));
    ASSERT_EQ(item.Values.size(), 4u);
    EXPECT_EQ(item.Values[0], "Привет");
    EXPECT_EQ(item.Values[1], "");
    EXPECT_EQ(item.Values[2], "abc");
    EXPECT_EQ(item.Values[3], std::string(23, 'z'));
}

TEST(TagItem, TimeZeroOrInvalidGivesDateTimeZero) {
    // Neither time is an error for the item: its texts are still read, and the time text is that
    // of DateTime 0.
    for (std::uint32_t time : {0u, TagTime(24, 13, 1)}) {
        TRegTagItem_v1 raw;
        const Bytes b = tagfix::Slot(time, {"v"});
        std::memcpy(&raw, b.data(), sizeof raw);
        const TRegTags::TRegTagItem item(raw);
        EXPECT_EQ(item.DateTime, 0.0);
        EXPECT_EQ(item.TimeText, FormatRegDateTime(0));
        EXPECT_EQ(item.Values[0], "v");
    }
}

TEST(Tags, RingWalkAndNumbering) {
    // The walk starts at slot (Head + Count - 1) modulo Capacity and goes down, while the numbers
    // go up from LastId - Count. For {4, 4, 2, 100} that is slot 5 % 4 = 1 with number 96, then
    // slots 0, 3 and 2. With head 9 and count 2 it starts at 10 % 4 = 2.
    struct Case {
        unsigned Capacity, Count, Head;
        std::uint32_t LastId;
        std::vector<std::string> Texts;  // in list order
        std::vector<std::uint32_t> Ids;
    } cases[] = {
        {4, 3, 1, 100, {"s3", "s2", "s1"}, {97, 98, 99}},
        {4, 4, 2, 100, {"s1", "s0", "s3", "s2"}, {96, 97, 98, 99}},
        {4, 1, 0, 10, {"s0"}, {9}},
        {4, 2, 9, 10, {"s2", "s1"}, {8, 9}},  // a head beyond the ring still lands inside it
        // Numbers below zero wrap; the list is sorted as unsigned numbers.
        {4, 3, 1, 1, {"s1", "s3", "s2"}, {0, 0xFFFFFFFE, 0xFFFFFFFF}},
        {0, 0, 0, 5, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.Capacity << " count " << c.Count << " head " << c.Head);
        TRegTags tags;
        TakeHeader(tags, Ring(c.Capacity, c.Count, c.Head, c.LastId));
        const Bytes ring = NamedRing(c.Capacity);
        EXPECT_EQ(tags.RingSize, c.Capacity * 104);
        tags.DecodeItems(ring.data(), int(ring.size()));
        EXPECT_FALSE(tags.Empty);
        EXPECT_EQ(FirstTexts(tags), c.Texts);
        EXPECT_EQ(Ids(tags), c.Ids);
        EXPECT_EQ(tags.FirstItemId, c.Ids.empty() ? 0 : c.Ids.front());
        EXPECT_EQ(tags.LastItemId, c.Ids.empty() ? 0 : c.Ids.back());
        // Records keeps the whole ring, including slots outside the count, because the file is
        // written from it.
        EXPECT_EQ(tags.Records.size(), c.Capacity);
    }
}

TEST(Tags, UnusedSlotsAreSkippedButKeepTheirNumbers) {
    TRegTags tags;
    TakeHeader(tags, Ring(5, 5, 0, 50));
    // A skipped slot still uses up its number: slot 2 would be 47 and slot 1 would be 48.
    // Renumbering the rest would give an item another number once a neighbour is damaged.
    const Bytes ring = tagfix::Ring(5, {{0, tagfix::Slot(TagTime(24, 1, 1), {"a"})},
                                        {1, tagfix::Slot(TagTime(24, 13, 1), {"bad month"})},
                                        // slot 2 all zero
                                        {3, tagfix::Slot(0, {"no time"})},
                                        {4, tagfix::Slot(TagTime(24, 1, 4), {"d"})}});
    tags.DecodeItems(ring.data(), int(ring.size()));
    // Walk 4, 3, 2, 1, 0 numbered 45 to 49.
    EXPECT_EQ(Ids(tags), (std::vector<std::uint32_t>{45, 46, 49}));
    EXPECT_EQ(FirstTexts(tags), (std::vector<std::string>{"d", "no time", "a"}));
    EXPECT_EQ(tags.Items[1].DateTime, 0.0);
}

TEST(Tags, SetVersionAcceptsOnlyTheDeviceBand) {
    struct Case {
        std::uint32_t Version;
        bool Accepted;
    } cases[] = {
        {Ver(2, 1, 52, 255), false}, {Ver(2, 1, 53, 0), true},  {Ver(2, 1, 160, 255), true},
        {Ver(2, 1, 161, 0), false},  {Ver(2, 2, 0, 0), false},  {Ver(2, 2, 3, 255), false},
    };
    for (const auto& c : cases) {
        TRegTags tags;
        // A valid version is set first so that a refusal can be seen to leave it in place.
        tags.SetVersion(Ver(2, 1, 100));
        if (c.Accepted) {
            tags.SetVersion(c.Version);
            EXPECT_EQ(tags.Version, c.Version);
        } else {
            EXPECT_THROW(tags.SetVersion(c.Version), ETagsException) << std::hex << c.Version;
            EXPECT_EQ(tags.Version, Ver(2, 1, 100));
        }
    }
}

TEST(Tags, VersionErrorShowsFourBytesMostSignificantFirst) {
    try {
        // The third byte, A1, is 161 and is printed in decimal.
        TRegTags::RaiseVersionError(0x0201A100);
        FAIL() << "no exception";
    } catch (const ETagsException& e) {
        EXPECT_EQ(e.Message(), VersionText(2, 1, 161, 0));
    }
}

// A file's ring record stops at 630 slots; a recorder's ring does not.
TEST(Tags, RecorderRingsBeyondTheFileLimitAreTaken) {
    // The test uses 631 because its 65624 bytes are the first size that no longer fits in 16 bits,
    // so RingSize has to be wider than that.
    for (unsigned capacity : {631u, 2000u}) {
        SCOPED_TRACE(capacity);
        TRegTags tags;
        TakeHeader(tags, Ring(capacity, 2, 1, 10));
        EXPECT_EQ(tags.RingSize, capacity * 104);
        const Bytes ring = NamedRing(capacity);
        tags.DecodeItems(ring.data(), int(ring.size()));
        EXPECT_EQ(FirstTexts(tags), (std::vector<std::string>{"s2", "s1"}));
        EXPECT_EQ(Ids(tags), (std::vector<std::uint32_t>{8, 9}));
    }
    TRegTags widest;
    TakeHeader(widest, Ring(0xFFFF, 0xFFFF, 0, 1));
    EXPECT_EQ(widest.Capacity, 0xFFFFu);
    EXPECT_EQ(widest.RingSize, 0xFFFFu * 104);
}

// A reply must have exactly 36 bytes, a serial other than 0 and a count within the capacity. The
// checks come before anything is stored, so capacity, last number and version of the earlier
// header remain.
TEST(Tags, RefusedHeadersTakeNothing) {
    struct Case {
        const char* Name;
        tagfix::Header Header;
        int Size;
    };
    tagfix::Header serialZero = Ring(4, 1, 0, 1);
    serialZero.Serial = 0;
    serialZero.Vendor = 7;  // a vendor byte alone is no serial number
    std::vector<Case> cases{
        {"short reply", Ring(4, 1, 0, 1), 35},
        {"long reply", Ring(4, 1, 0, 1), 37},
        {"serial 0", serialZero, 36},
        {"count above capacity", Ring(4, 5, 0, 1), 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRegTags tags;
        tagfix::Header before = Ring(2, 1, 0, 9);
        before.Version = Ver(2, 1, 90);
        TakeHeader(tags, before);
        Bytes header = c.Header.Make();
        // Pads or cuts the buffer to the size passed on, so the length given is the length there
        // is.
        header.resize(std::size_t(c.Size), 0);
        try {
            tags.ReadHeader(header.data(), c.Size);
            FAIL() << "accepted";
        } catch (const ETagsException& e) {
            // The message names the version held before the header, not the header's.
            EXPECT_EQ(e.Message(), VersionText(2, 1, 90, 0));
        }
        EXPECT_EQ(tags.Capacity, 2u);
        EXPECT_EQ(tags.LastId, 9u);
        EXPECT_EQ(tags.Version, Ver(2, 1, 90));
    }
}

TEST(Tags, LargestRingThatFitsTheFileIsTaken) {
    TRegTags tags;
    // 630 * 104 = 65520, the last size below 65536. The numbers run from 1000 - 630 = 370, and the
    // walk starts at slot 629.
    TakeHeader(tags, Ring(630, 630, 0, 1000));
    EXPECT_EQ(tags.RingSize, 65520u);
    const Bytes ring = NamedRing(630);
    tags.DecodeItems(ring.data(), int(ring.size()));
    EXPECT_EQ(tags.Items.size(), 630u);
    EXPECT_EQ(tags.FirstItemId, 370u);
    EXPECT_EQ(tags.Items.front().Values[0], "s629");
    EXPECT_EQ(tags.Items.back().Values[0], "s0");
}

TEST(Tags, HeaderFieldsAreTakenAndBadStampRaisesAfterwards) {
    tagfix::Header h = Ring(8, 2, 3, 77);
    h.FieldCount = 3;
    TRegTags tags;
    TakeHeader(tags, h, Ver(2, 1, 60));
    EXPECT_EQ(tags.Serial, 4321u);
    EXPECT_EQ(tags.Vendor, 2u);
    EXPECT_EQ(tags.Version, Ver(2, 1, 100));  // the header's replaces the device's
    EXPECT_EQ(tags.FieldCount, 3u);
    EXPECT_EQ(tags.Fields.size(), 3u);
    EXPECT_EQ(tags.Head, 3u);
    EXPECT_DOUBLE_EQ(tags.DateTime, rtl::EncodeDateTime(2021, 6, 15, 12, 45, 30, 0));
    EXPECT_EQ(0, std::memcmp(tags.RawHeader.data(), h.Make().data(), 36));

    tagfix::Header bad = Ring(6, 0, 0, 1);
    // The stamp is converted after the other fields are stored, so the new capacity of 6 is in
    // place when the exception arrives. Unlike a refused header, this one has replaced the old.
    bad.Stamp[2] = 13;  // month
    const Bytes header = bad.Make();
    EXPECT_THROW(tags.ReadHeader(header.data(), 36), rtl::EConvertError);
    EXPECT_EQ(tags.Capacity, 6u);
}

TEST(Tags, FieldRecords) {
    tagfix::Header h = Ring(1, 0, 0, 0);
    h.FieldCount = 2;
    TRegTags tags;
    TakeHeader(tags, h);
    const Bytes field = tagfix::Field(1, "Оператор", "param");
    // Record 1 is read without record 0, which stays zeroed; the header alone makes room for both.
    tags.ReadFieldRecord(1, field.data(), 248);
    EXPECT_EQ(0, std::memcmp(&tags.Fields[1], field.data(), 248));
    EXPECT_EQ(tags.Fields[0].Type, 0u);

    // With two fields, index 2 is one past the end; the other two pairs miss the 248 bytes by one.
    for (auto [index, size] : {std::pair{2u, 248}, std::pair{0u, 247}, std::pair{0u, 249}}) {
        try {
            tags.ReadFieldRecord(index, field.data(), size);
            FAIL() << index << " " << size;
        } catch (const ETagsException& e) {
            EXPECT_EQ(e.Message(), kBadData);
        }
    }

    // A repeated header keeps the records it still counts.
    h.FieldCount = 3;
    const Bytes header = h.Make();
    tags.ReadHeader(header.data(), 36);
    EXPECT_EQ(0, std::memcmp(&tags.Fields[1], field.data(), 248));
    EXPECT_EQ(tags.Fields[2].Type, 0u);

    // A header that reports a version outside the device band stops field reads.
    h.Version = Ver(2, 2, 1);
    const Bytes newer = h.Make();
    tags.ReadHeader(newer.data(), 36);
    try {
        tags.ReadFieldRecord(0, field.data(), 248);
        FAIL() << "accepted";
    } catch (const ETagsException& e) {
        EXPECT_EQ(e.Message(), VersionText(2, 2, 1, 0));
    }
}

TEST(Tags, RingOfWrongSizeLeavesEarlierItems) {
    TRegTags tags;
    TakeHeader(tags, Ring(4, 3, 1, 100));
    const Bytes ring = NamedRing(4);
    tags.DecodeItems(ring.data(), int(ring.size()));
    // Capacity 4 needs exactly 416 bytes. The size is checked before anything is replaced, so both
    // the items and the raw slots remain those of the good ring.
    for (int size : {0, 415, 417}) {
        Bytes other(std::size_t(size), 0xEE);
        try {
            tags.DecodeItems(other.data(), size);
            FAIL() << size;
        } catch (const ETagsException& e) {
            EXPECT_EQ(e.Message(), kBadData);
        }
        EXPECT_EQ(Ids(tags), (std::vector<std::uint32_t>{97, 98, 99}));
        EXPECT_EQ(0, std::memcmp(tags.Records.data(), ring.data(), ring.size()));
    }
}

TEST(Tags, RingOfVersionOutsideTheDeviceBandIsRefused) {
    for (std::uint32_t version : {Ver(2, 1, 52, 255), Ver(2, 2, 1)}) {
        TRegTags tags;
        TakeHeader(tags, Ring(4, 3, 1, 100));
        const Bytes ring = NamedRing(4);
        tags.DecodeItems(ring.data(), int(ring.size()));
        // The header is taken, but its ring is refused. The items still carry the numbers of the
        // earlier header, 97 to 99, and not 196 to 199, so after such an error header and items do
        // not belong together.
        tagfix::Header h = Ring(4, 4, 0, 200);
        h.Version = version;
        const Bytes header = h.Make();
        tags.ReadHeader(header.data(), 36);
        EXPECT_THROW(tags.DecodeItems(ring.data(), int(ring.size())), ETagsException) << std::hex << version;
        EXPECT_EQ(Ids(tags), (std::vector<std::uint32_t>{97, 98, 99}));
    }
}

TEST(Tags, RepeatedReadReplacesHeaderAndRing) {
    TRegTags tags;
    TakeHeader(tags, Ring(4, 3, 1, 100));
    const Bytes first = NamedRing(4);
    tags.DecodeItems(first.data(), int(first.size()));

    // No Clear lies between the reads, so the second header and ring must replace the first by
    // themselves. Slot 1 is a used record but outside the count of 1: it stays in Records and
    // gives no item. The item's number is 7 - 1 = 6.
    const Bytes header = Ring(2, 1, 0, 7).Make();
    tags.ReadHeader(header.data(), 36);
    const Bytes second = tagfix::Ring(2, {{0, tagfix::Slot(0, {"again"})}, {1, tagfix::Slot(0, {"outside the count"})}});
    tags.DecodeItems(second.data(), int(second.size()));
    EXPECT_EQ(FirstTexts(tags), (std::vector<std::string>{"again"}));
    EXPECT_EQ(Ids(tags), (std::vector<std::uint32_t>{6}));
    EXPECT_EQ(tags.Records.size(), 2u);
}

TEST(Tags, ClearKeepsHeaderNumbersButEmptiesTheRest) {
    TRegTags tags;
    TakeHeader(tags, Ring(4, 3, 1, 100));
    const Bytes ring = NamedRing(4);
    tags.DecodeItems(ring.data(), int(ring.size()));
    tags.Clear();
    EXPECT_TRUE(tags.Empty);
    EXPECT_EQ(tags.Serial, 0u);
    EXPECT_EQ(tags.Version, 0u);
    EXPECT_TRUE(tags.Items.empty());
    EXPECT_TRUE(tags.Records.empty());
    // Capacity and the item numbers outlive Clear, so they say nothing about whether an archive is
    // held; Empty does.
    EXPECT_EQ(tags.Capacity, 4u);
    EXPECT_EQ(tags.LastItemId, 99u);
}

// A description joins name=value pairs with semicolons, and a pair that contains a semicolon is
// quoted as a whole. A nameless field is called by its position counted from 1, and a field
// without a value in the item keeps its name with nothing after the equals sign.
TEST(TagDescription, PairsQuotingAndNamelessFields) {
    tagfix::Header h = Ring(1, 1, 0, 1);
    h.FieldCount = 6;
    TRegTags tags;
    TakeHeader(tags, h);
    const std::vector<Bytes> fields{
        tagfix::Field(1, "A"),
        tagfix::Field(2, "B"),
        tagfix::Field(1, ""),
        tagfix::Field(0, "unused"),  // type 0 contributes nothing
        tagfix::Field(1, "E;F"),     // a field beyond the item's four values
        tagfix::Field(3, "\x80\xB9"),  // letters only the whole code page has
    };
    for (unsigned i = 0; i < fields.size(); ++i) tags.ReadFieldRecord(i, fields[i].data(), 248);
    // With capacity 1 a single slot is the whole ring. The fourth text belongs to the field of
    // type 0 and must not appear in the result.
    const Bytes ring = tagfix::Slot(0, {"1", "x;y", "v", "hidden"});
    tags.DecodeItems(ring.data(), 104);
    ASSERT_EQ(tags.Items.size(), 1u);
    EXPECT_EQ(FormatTagDescription(tags, tags.Items[0]), "A=1;\"B=x;y\";[3]=v;\"E;F=\";Ђ№=");

    TRegTags::TRegTagItem item = tags.Items[0];
    // Moves the semicolon from the second value to the third, so the quotes have to follow it, now
    // around the nameless field.
    item.Values = {"1", "2", "a;b", "4"};
    EXPECT_EQ(FormatTagDescription(tags, item), "A=1;B=2;\"[3]=a;b\";\"E;F=\";Ђ№=");
}

TEST(TagDescription, NoUsedFieldsGiveEmptyText) {
    TRegTags tags;
    TakeHeader(tags, Ring(1, 1, 0, 1));
    const Bytes ring = tagfix::Slot(0, {"1"});
    tags.DecodeItems(ring.data(), 104);
    // The item has a value, but without a used field there is no pair to show it in.
    EXPECT_EQ(FormatTagDescription(tags, tags.Items.at(0)), "");
}
