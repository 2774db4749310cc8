/*
 * Fills raw display page records for a range of firmware versions, reads them into pages and
 * compares the fields, then writes the pages back and compares the bytes. The Slots helpers place
 * two known channel slots in one of three slot forms, and lambdas or Expect helpers check what was
 * read. Version and trends per page together decide the record's layout and size, so MakeConfig
 * takes both. Loops over versions build a new config for each case, so a page changed by one case
 * does not reach the next. The table tests do the same for whole sets of pages.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/Regexceptions.h"
#include "base/pdec.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "support/RecordBytes.h"
#include "support/RecordChecks.h"

using namespace testsupport;

namespace {

// The counts here bound the test data: AI indexes run 0 to 3, those of the other kinds 0 to 1.
// Raising an index in a record beyond them changes what reading does with it, as
// ChannelsBeyondTheDevice shows.
std::unique_ptr<TRegConfig> MakeConfig(std::uint32_t version, unsigned trendsPerPage) {
    ConfigBuilder b(version);
    b.AI(4).AO(2).DI(2).DO(2).Totalisers(2).Regulators(2).Pages(3, trendsPerPage);
    auto c = b.Make();
    // Colours and line widths read from a record are cut to these counts, so a layout case must
    // keep colours at 11 or less and widths at 4 or less to get back the bytes it stored.
    c->Info.TrendColorCount = 12;
    c->Info.TrendNumberCount = 5;
    return c;
}

// Builds the expected message from the code instead of spelling it out. Since the refusals carry
// different codes, comparing this text shows which check fired and not merely that something was
// thrown.
std::string InvalidText(std::uint32_t code) { return EMervaneInvalid(code).Message(); }

using Slot = TRegDisplayPageChannelConfig;

// One record layout under test. `fill` gets a zeroed record of `size` bytes and sets a few of
// them; `check` looks at the page read from it. Fields that `check` passes over are still covered,
// because the page must write back to the same bytes.
struct Layout {
    const char* name;
    std::uint32_t version;
    std::size_t size;
    unsigned trendsPerPage;
    std::function<void(Bytes&)> fill;
    std::function<void(const TRegDisplayPageConfig&)> check;
};

// Slots of the 13-byte form at `at`: AI 2 and DI 1.
void Slots13(Bytes& r, std::size_t at) {
    // Slot bytes in order: kind, index, colour, low scale as a float at +3, its digits at +7, high
    // scale at +8, its digits at +12. The form has no line width, which is why ExpectSlots13 wants
    // 0 there.
    r[at] = 1;
    r[at + 1] = 2;
    r[at + 2] = 3;
    PutF32(r, at + 3, -10.5f);
    r[at + 7] = 1;
    PutF32(r, at + 8, 250.0f);
    r[at + 12] = 0;
    // The second slot starts 13 bytes after the first. Its scales stay zero and must be written
    // back as zero, not replaced by a default range.
    r[at + 13] = 2;
    r[at + 14] = 1;
    r[at + 15] = 5;
}

// Slots of the 12-byte form: `first` kind code with index 1, then DO 0.
void Slots12(Bytes& r, std::size_t at, std::uint8_t first, std::uint8_t colourByte) {
    // The kind goes in as given, so callers pass the osk codes for layout C and the ck codes for D
    // and E.
    r[at] = first;
    r[at + 1] = 1;
    r[at + 2] = colourByte;
    // Both digit counts share a byte: 2 | 3 << 4 is 50, low scale digits 2 in the lower half and
    // high scale digits 3 in the upper.
    r[at + 3] = 2 | 3 << 4;
    PutF32(r, at + 4, 0.25f);
    PutF32(r, at + 8, 99.5f);
    // This same 3 reads as DO 0 in layout C, which uses the older kind codes, but as DI 0 in
    // layout D.
    r[at + 12] = 3;
}

// Slots of the 11-byte form: `first` kind with index 1, packed scales.
void Slots11(Bytes& r, std::size_t at, std::uint8_t first) {
    r[at] = first;
    r[at + 1] = 1;
    // Colour sits in the low five bits and line width in the top three: 4 | 2 << 5 is 68, read as
    // colour 4 and width 2.
    r[at + 2] = 4 | 2 << 5;
    // A packed scale carries its value and digits together in 32 bits: -105 with 1 digit reads as
    // -10.5, and 250125 with 3 digits as 250.125. This is how the slot shrinks to 11 bytes.
    Put32(r, at + 3, Packed(-105, 1));
    Put32(r, at + 7, Packed(250125, 3));
    r[at + 11] = ckAI;
    r[at + 12] = 3;
}

// The first slot as each form reads it.
struct FirstSlot {
    TRegChannelRef channel;
    int color, lineWidth;
    float scaleLow;
    int scaleLowDigits;
    float scaleHigh;
    int scaleHighDigits;
};

// Uses EXPECT throughout, so a wrong field does not hide the ones after it.
void ExpectFirstSlot(const Slot& s, const FirstSlot& e) {
    EXPECT_EQ(s.Channel, e.channel);
    EXPECT_EQ(s.Color, e.color);
    EXPECT_EQ(s.LineWidth, e.lineWidth);
    EXPECT_FLOAT_EQ(s.ScaleLow, e.scaleLow);
    EXPECT_EQ(s.ScaleLowDigits, e.scaleLowDigits);
    EXPECT_FLOAT_EQ(s.ScaleHigh, e.scaleHigh);
    EXPECT_EQ(s.ScaleHighDigits, e.scaleHighDigits);
}

void ExpectSlots13(const TRegDisplayPageConfig& p) {
    // Must be an ASSERT: it leaves this helper before the slots are indexed if the page has the
    // wrong number of them. The calling test carries on with its next step.
    ASSERT_EQ(p.Channels.size(), 6u);
    ExpectFirstSlot(p.Channels[0], {{ckAI, 2}, 3, 0, -10.5f, 1, 250.0f, 0});
    EXPECT_EQ(p.Channels[1].Channel, (TRegChannelRef{ckDI, 1}));
    EXPECT_EQ(p.Channels[1].Color, 5);
}

void ExpectSlots11(const TRegDisplayPageConfig& p, std::size_t slots, std::uint8_t first) {
    ASSERT_EQ(p.Channels.size(), slots);
    ExpectFirstSlot(p.Channels[0], {{first, 1}, 4, 2, -10.5f, 1, 250.125f, 3});
    EXPECT_EQ(p.Channels[1].Channel, (TRegChannelRef{ckAI, 3}));
}

TEST(DisplayPageRecord, EveryLayoutReadsAndWritesBack) {
    // Sizes follow from header, slots and tail. Layout A is 3 + 6 * 13 = 81, B is 5 + 6 * 13 = 83,
    // C is 4 + 6 * 12 + 16 = 92, F is 4 + 16 * 11 + 24 = 204 and G is 4 + 20 * 11 + 24 = 248. A
    // wrong offset here would put a label or slot on top of its neighbour.
    const Layout layouts[] = {
        {"A", RegVersion(1, 4, 0), 81, 6,
         [](Bytes& r) {
             r[0] = 1, r[1] = 1, r[2] = 1;
             Slots13(r, 3);
         },
         [](const TRegDisplayPageConfig& p) {
             EXPECT_EQ(p.View, 1);
             EXPECT_EQ(p.Direction, 1);
             EXPECT_EQ(p.Background, 1);
             ExpectSlots13(p);
         }},
        {"B", RegVersion(1, 9, 0), 83, 6,
         [](Bytes& r) {
             // ShownSM and ShownCT have a byte each here, at 3 and 4, so the slots start at 5.
             // Layout D packs the two into the halves of byte 3.
             r[0] = 2, r[1] = 0, r[2] = 4, r[3] = 2, r[4] = 3;
             Slots13(r, 5);
         },
         [](const TRegDisplayPageConfig& p) {
             EXPECT_EQ(p.ShownSM, 2);
             EXPECT_EQ(p.ShownCT, 3);
             ExpectSlots13(p);
         }},
        {"C before 1.10.4", RegVersion(1, 10, 2), 92, 6,
         [](Bytes& r) {
             r[0] = 1, r[2] = 2;
             Slots12(r, 4, oskDI, 7);
             PutText(r, 76, "Boiler house");
         },
         [](const TRegDisplayPageConfig& p) {
             EXPECT_EQ(p.Label, "Boiler house");
             EXPECT_EQ(p.Channels[0].Channel, (TRegChannelRef{ckDI, 1}));
             EXPECT_EQ(p.Channels[0].Color, 7);
             EXPECT_EQ(p.Channels[0].ScaleLowDigits, 2);
             EXPECT_EQ(p.Channels[0].ScaleHighDigits, 3);
             EXPECT_EQ(p.Channels[1].Channel, (TRegChannelRef{ckDO, 0}));
         }},
        {"C from 1.10.4", RegVersion(1, 10, 4), 92, 6,
         [](Bytes& r) {
             // From 1.10.4 the colour byte also holds the width: 7 | 3 << 5 is 103, read as colour
             // 7 and width 3.
             Slots12(r, 4, oskTTL, 7 | 3 << 5);
             PutText(r, 76, "Boiler");
         },
         [](const TRegDisplayPageConfig& p) {
             EXPECT_EQ(p.Channels[0].Channel, (TRegChannelRef{ckTTL, 1}));
             EXPECT_EQ(p.Channels[0].Color, 7);
             EXPECT_EQ(p.Channels[0].LineWidth, 3);
             EXPECT_FLOAT_EQ(p.Channels[0].ScaleHigh, 99.5f);
         }},
        {"D", RegVersion(2, 0, 5), 100, 8,
         [](Bytes& r) {
             // Byte 0 is 18, giving View 2 from the lower half and TrendMode 1 from the upper. No
             // byte of this layout sets Divisions, so the check expects 5.
             r[0] = 2 | 1 << 4, r[2] = 6, r[3] = 2 | 1 << 4;
             Slots12(r, 4, ckAO, 5 | 2 << 5);
         },
         [](const TRegDisplayPageConfig& p) {
             EXPECT_EQ(p.View, 2);
             EXPECT_EQ(p.TrendMode, 1);
             EXPECT_EQ(p.Background, 6);
             EXPECT_EQ(p.ShownSM, 2);
             EXPECT_EQ(p.ShownCT, 1);
             EXPECT_EQ(p.Divisions, 5);
             ASSERT_EQ(p.Channels.size(), 8u);
             EXPECT_EQ(p.Channels[0].Channel, (TRegChannelRef{ckAO, 1}));
             EXPECT_EQ(p.Channels[1].Channel, (TRegChannelRef{ckDI, 0}));  // kinds as they are
         }},
        {"E before 2.1.10", RegVersion(2, 1, 5), 164, 12,
         [](Bytes& r) {
             // The whole byte is the background in this version, and Divisions stays at 5. The
             // next case stores the same byte, 3 | 7 << 4 = 0x73, and from 2.1.10 it splits into
             // background 3 and divisions 7.
             r[2] = 0x73;
             Slots12(r, 4, ckDI, 1);
             PutText(r, 148, "Line 2");
         },
         [](const TRegDisplayPageConfig& p) {
             EXPECT_EQ(p.Background, 0x73);
             EXPECT_EQ(p.Divisions, 5);
             EXPECT_EQ(p.Label, "Line 2");
             EXPECT_EQ(p.Channels.size(), 12u);
         }},
        {"E from 2.1.10", RegVersion(2, 1, 10), 164, 12,
         [](Bytes& r) {
             r[2] = 3 | 7 << 4;
             Slots12(r, 4, ckDI, 1);
         },
         [](const TRegDisplayPageConfig& p) {
             EXPECT_EQ(p.Background, 3);
             EXPECT_EQ(p.Divisions, 7);
         }},
        {"F before 2.1.91", RegVersion(2, 1, 90, 5), 204, 16,
         [](Bytes& r) {
             // Here the split is after three bits: 1 | 10 << 3 is 81, background 1 and divisions
             // 10.
             r[2] = 1 | 10 << 3;
             Slots11(r, 4, ckTTL);
             PutText(r, 180, "Tanks");
         },
         [](const TRegDisplayPageConfig& p) {
             EXPECT_EQ(p.Background, 1);
             EXPECT_EQ(p.Divisions, 10);
             EXPECT_EQ(p.Label, "Tanks");
             EXPECT_EQ(p.TapeScale, 0);
             ExpectSlots11(p, 16, ckTTL);
         }},
        {"F", RegVersion(2, 1, 100), 204, 16,
         [](Bytes& r) {
             Slots11(r, 4, ckCtl);
             r[200] = 5;
         },
         [](const TRegDisplayPageConfig& p) {
             EXPECT_EQ(p.TapeScale, 5);
             ExpectSlots11(p, 16, ckCtl);
         }},
        {"G", RegVersion(2, 1, 140), 248, 20,
         [](Bytes& r) {
             // 31 is the largest value that fits the five bits left for divisions, so this checks
             // that the top bit is not lost.
             r[2] = 2 | 31 << 3;
             Slots11(r, 4, ckAO);
             PutText(r, 224, "Fifteen chars!!");
             r[244] = 7;
         },
         [](const TRegDisplayPageConfig& p) {
             EXPECT_EQ(p.Divisions, 31);
             EXPECT_EQ(p.Label, "Fifteen chars!!");
             EXPECT_EQ(p.TapeScale, 7);
             ExpectSlots11(p, 20, ckAO);
         }},
        {"H", RegVersion(2, 2, 1), 248, 20,
         [](Bytes& r) {
             // Layout H has G's size but splits byte 2 after four bits. Background 9 would not fit
             // in G's three, so reading this byte the G way would give other values.
             r[2] = 9 | 6 << 4;
             Slots11(r, 4, ckDO);
             PutText(r, 224, "Side line");
         },
         [](const TRegDisplayPageConfig& p) {
             EXPECT_EQ(p.Background, 9);
             EXPECT_EQ(p.Divisions, 6);
             ExpectSlots11(p, 20, ckDO);
         }},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        auto c = MakeConfig(l.version, l.trendsPerPage);
        Bytes r(l.size, 0);
        l.fill(r);
        TRegDisplayPageConfig& page = c->DisplayPages[0];
        ASSERT_NO_THROW(page.ReadRecord(c->Info, r.data(), r.size()));
        l.check(page);
        EXPECT_EQ(TRegDisplayPageConfig::RecordSize(c->Info, l.version), l.size);
        Bytes out;
        EXPECT_EQ(page.WriteRecord(l.version, out), l.size);
        // Comparing whole records also catches bytes that should have stayed zero, such as unused
        // header bytes and the slots after the second.
        EXPECT_EQ(out, r);
    }
}

TEST(DisplayPageRecord, BadRecordsAreRefused) {
    // `kindAt` can use 0 for none because the slots start at byte 3 or later in these layouts.
    struct Case {
        std::uint32_t version;
        unsigned trendsPerPage;
        std::size_t size;
        std::size_t kindAt;  // 0: no slot kind written
        std::uint8_t kind;
        std::uint32_t code;
    };
    // Most size cases are one byte off the right length. The 2.1.90 pair instead gives each trend
    // count the size that belongs to the other, 204 bytes with 20 trends and 248 with 16. Kind 4
    // gets its own code before 1.10.4, apart from other unknown kinds, and offset 16 puts the bad
    // kind in the second slot.
    const Case cases[] = {
        {RegVersion(1, 4, 0), 6, 80, 0, 0, 8764},       {RegVersion(1, 4, 0), 6, 81, 16, 4, 8795},
        {RegVersion(1, 4, 0), 6, 81, 3, 5, 8799},       {RegVersion(1, 9, 0), 6, 82, 0, 0, 8818},
        {RegVersion(1, 9, 0), 6, 83, 5, 4, 8849},       {RegVersion(1, 9, 0), 6, 83, 5, 200, 8853},
        {RegVersion(1, 10, 2), 6, 93, 0, 0, 8871},      {RegVersion(1, 10, 2), 6, 92, 4, 4, 8902},
        {RegVersion(1, 10, 2), 6, 92, 4, 0x09, 8906},   {RegVersion(1, 10, 4), 6, 91, 0, 0, 8924},
        {RegVersion(1, 10, 4), 6, 92, 16, 0x09, 8960},  {RegVersion(1, 10, 30), 6, 92, 4, 5, 8960},
        {RegVersion(2, 0, 0), 8, 99, 0, 0, 8978},       {RegVersion(2, 1, 9), 12, 163, 0, 0, 9006},
        {RegVersion(2, 1, 10), 12, 163, 0, 0, 9033},    {RegVersion(2, 2, 0), 20, 247, 0, 0, 9061},
        {RegVersion(2, 2, 0), 20, 249, 0, 0, 9061},     {RegVersion(2, 1, 90), 20, 204, 0, 0, 9101},
        {RegVersion(2, 1, 90), 16, 248, 0, 0, 9133},    {RegVersion(2, 1, 140), 16, 203, 0, 0, 9155},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        // The 1.10.21 to 1.x firmware is read as 1.10.4; no device of it is built.
        const bool unbuilt = k.version > MaxVersion1x && k.version < RegVersion(2, 0, 0);
        auto c = MakeConfig(unbuilt ? MaxVersion1x : k.version, k.trendsPerPage);
        // Set after building, so that ReadRecord sees the version under test even where the config
        // was made for another.
        c->Info.FirmwareVersion = k.version;
        Bytes r(k.size, 0);
        if (k.kindAt) r[k.kindAt] = k.kind;
        EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { c->DisplayPages[0].ReadRecord(c->Info, r.data(), r.size()); }),
                  InvalidText(k.code));
    }
    auto c = MakeConfig(RegVersion(2, 1, 140), 20);
    const Bytes r(248, 0);
    // ReadRecord takes the version from the device info, WriteRecord from its argument. 2.1.161 is
    // refused although 2.2.0 is read, so the accepted versions are not one unbroken range. Writing
    // 1.10.21 is refused too, while the cases above read 1.10.30.
    c->Info.FirmwareVersion = RegVersion(1, 2, 255);
    EXPECT_THROW(c->DisplayPages[0].ReadRecord(c->Info, r.data(), r.size()), EMervaneUnsupportedOldVer);
    c->Info.FirmwareVersion = RegVersion(2, 1, 161);
    EXPECT_THROW(c->DisplayPages[0].ReadRecord(c->Info, r.data(), r.size()), EMervaneUnsupportedNewVer);
    Bytes out;
    EXPECT_THROW(c->DisplayPages[0].WriteRecord(RegVersion(1, 10, 21), out), EMervaneUnsupportedNewVer);
    EXPECT_THROW(c->DisplayPages[0].WriteRecord(RegVersion(2, 1, 161), out), EMervaneUnsupportedNewVer);
}

TEST(DisplayPageRecord, KindsEachLayoutCannotHoldBecomeEmptySlots) {
    struct Case {
        std::uint32_t version;
        unsigned trends;
        std::uint8_t kind;
        std::uint8_t storedKind;  // 0 with an empty slot's scale
    };
    const Case cases[] = {
        {RegVersion(1, 4, 0), 6, ckTTL, 0},     {RegVersion(1, 4, 0), 6, ckAO, 0},
        {RegVersion(1, 10, 2), 6, ckTTL, 0},    {RegVersion(1, 10, 4), 6, ckTTL, oskTTL},
        {RegVersion(1, 9, 0), 6, ckDO, oskDO},  {RegVersion(2, 1, 50), 12, ckTTL, 0},
        {RegVersion(2, 2, 1), 20, ckCtl, 0},    {RegVersion(2, 1, 100), 16, ckCtl, ckCtl},
        {RegVersion(2, 1, 140), 20, ckCtl, ckCtl},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.version);
        auto c = MakeConfig(k.version, k.trends);
        TRegDisplayPageConfig& page = c->DisplayPages[0];
        page.Channels[0].Channel = {k.kind, 1};
        // A value unlike the empty slot's low scale of 0, so the read below shows whether the
        // scale was kept or dropped along with the kind.
        page.Channels[0].ScaleLow = 5.0f;
        Bytes out;
        page.WriteRecord(k.version, out);
        // Offset of the first slot: headers are 3 bytes before 1.5.0, 5 bytes before 1.10.0 and 4
        // bytes after that.
        const std::size_t at = k.version < RegVersion(1, 5, 0) ? 3 : k.version < RegVersion(1, 10, 0) ? 5 : 4;
        EXPECT_EQ(out[at], k.storedKind);
        EXPECT_EQ(out[at + 1], k.storedKind ? 1 : 0);
        // Starts from a fresh page, so the values checked below cannot be left over from the page
        // that was written.
        TRegDisplayPageConfig back;
        back.ReadRecord(c->Info, out.data(), out.size());
        if (k.storedKind) {
            EXPECT_EQ(back.Channels[0].Channel, (TRegChannelRef{k.kind, 1}));
            EXPECT_FLOAT_EQ(back.Channels[0].ScaleLow, 5.0f);
        } else {
            EXPECT_TRUE(back.Channels[0].IsEmpty());
            EXPECT_FLOAT_EQ(back.Channels[0].ScaleLow, 0.0f);
            EXPECT_FLOAT_EQ(back.Channels[0].ScaleHigh, 100.0f);
            EXPECT_EQ(back.Channels[0].ScaleLowDigits, 3);
            EXPECT_EQ(back.Channels[0].ScaleHighDigits, 3);
        }
    }
}

TEST(DisplayPageRecord, TwelveSlotsFillLayoutFWithEmptySlots) {
    const std::uint32_t v = RegVersion(2, 1, 100);
    TRegDisplayPageConfig page;
    // WriteRecord gets no device info, so it has to go by the page's own slot count. At this
    // version 12 slots are filled up to 16, but 10 are refused by returning 0 with nothing
    // written.
    page.Channels.resize(12);
    page.Channels[11].Channel = {ckAI, 0};
    Bytes out;
    EXPECT_EQ(page.WriteRecord(v, out), 204u);
    for (std::size_t i = 12; i < 16; ++i) {
        // Slot 12 starts at 4 + 11 * 12 = 136 and slot 15 at 169, ending at 180 where the label
        // begins. Each filler slot has the scale 0.000 to 100.000.
        const std::size_t at = 4 + 11 * i;
        EXPECT_EQ(out[at], 0) << i;
        EXPECT_EQ(Get32(out, at + 3), Packed(0, 3)) << i;
        EXPECT_EQ(Get32(out, at + 7), Packed(100000, 3)) << i;
    }
    page.Channels.resize(10);
    out.clear();
    EXPECT_EQ(page.WriteRecord(v, out), 0u);
    EXPECT_TRUE(out.empty());
}

TEST(DisplayPageRecord, StoredCodesAreLimitedToTheDevice) {
    const std::uint32_t v = RegVersion(2, 1, 10);
    auto c = MakeConfig(v, 12);
    Bytes r(164, 0);
    r[4] = ckAI;
    // All bits set: colour 31 and width 7, the largest the byte can hold. With 12 colours and 5
    // widths they come back as 11 and 4, the last valid ones.
    r[6] = 31 | 7 << 5;
    c->DisplayPages[0].ReadRecord(c->Info, r.data(), r.size());
    EXPECT_EQ(c->DisplayPages[0].Channels[0].Color, c->Info.TrendColorCount - 1);
    EXPECT_EQ(c->DisplayPages[0].Channels[0].LineWidth, c->Info.TrendNumberCount - 1);
}

TEST(DisplayPageRecord, ChannelsBeyondTheDevice) {
    // Old codings keep the previous channel; later ones are normalised.
    auto old = MakeConfig(RegVersion(1, 9, 0), 6);
    TRegDisplayPageConfig& page = old->DisplayPages[0];
    page.Channels.resize(6);
    // Gives the slot a known channel before reading. AI 9 does not exist on a device with 4
    // inputs, so this DI 1 must survive.
    page.Channels[0].Channel = {ckDI, 1};
    Bytes r(83, 0);
    r[5] = oskAI;
    r[6] = 9;
    page.ReadRecord(old->Info, r.data(), r.size());
    EXPECT_EQ(page.Channels[0].Channel, (TRegChannelRef{ckDI, 1}));

    auto c = MakeConfig(RegVersion(2, 1, 140), 20);
    Bytes g(248, 0);
    g[4] = ckAI;
    g[5] = 9;
    // The second slot, at 4 + 11 = 15, holds a channel the device does have, to show that
    // remapping leaves valid ones alone.
    g[15] = ckDO;
    g[16] = 1;
    TRegDisplayPageConfig& p = c->DisplayPages[0];
    p.ReadRecord(c->Info, g.data(), g.size());
    // Reading alone keeps the bad index; it becomes AI 0 only when RemapChannels runs afterwards.
    EXPECT_EQ(p.Channels[0].Channel, (TRegChannelRef{ckAI, 9}));
    p.RemapChannels(c->Info);
    EXPECT_EQ(p.Channels[0].Channel, (TRegChannelRef{ckAI, 0}));
    EXPECT_EQ(p.Channels[1].Channel, (TRegChannelRef{ckDO, 1}));
}

// Table 38 as the file and the device exchange write it, then read back
// record by record.
std::vector<TRegDisplayPageConfig> ReadTable(const TRegConfig& c, const Bytes& table) {
    EXPECT_GE(table.size(), 4u);
    // The table header is 4 bytes: table number, page count, then the record size in 16 bits. Page
    // i starts at 4 + i * size, so with 248-byte records page 1 is at 252.
    const std::size_t count = table[1];
    const std::size_t size = Get16(table, 2);
    std::vector<TRegDisplayPageConfig> pages(count);
    for (std::size_t i = 0; i < count; ++i) pages[i].ReadRecord(c.Info, table.data() + 4 + i * size, size);
    return pages;
}

TEST(DisplayPageTable, PagesNeverReadSaveAndLoadBackEqual) {
    const std::pair<std::uint32_t, unsigned> devices[] = {
        {RegVersion(1, 4, 0), 6},    {RegVersion(1, 9, 5), 6},    {RegVersion(1, 10, 4), 6},
        {RegVersion(2, 0, 5), 8},    {RegVersion(2, 1, 50), 12},  {RegVersion(2, 1, 100), 16},
        {RegVersion(2, 1, 140), 20}, {RegVersion(2, 2, 1), 20},
    };
    for (const auto& [v, trends] : devices) {
        SCOPED_TRACE(v);
        auto c = MakeConfig(v, trends);
        Bytes table;
        // Writes the pages just as the builder left them. Their starting values must therefore fit
        // each layout listed, or the comparison at the end of the loop fails.
        ASSERT_NO_THROW(WriteDisplayPageTable(table, 38, c->DisplayPages, c->Info, v));
        EXPECT_EQ(table[0], 38);
        EXPECT_EQ(Get16(table, 2), TRegDisplayPageConfig::RecordSize(c->Info, v));
        EXPECT_EQ(ReadTable(*c, table), c->DisplayPages);
    }
}

TEST(DisplayPageTable, InconsistentTablesAreNeverWritten) {
    const std::uint32_t v = RegVersion(2, 1, 140);
    // A device with neither 16 nor 20 trends per page has no record size.
    auto odd = MakeConfig(v, 12);
    Bytes table;
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { WriteDisplayPageTable(table, 38, odd->DisplayPages, odd->Info, v); }),
              InvalidText(9160));
    // A page whose slots do not match the device.
    auto c = MakeConfig(v, 20);
    // Only the second page is wrong, so the first could be written without trouble. The empty
    // table at the end shows that no partial output remains from either failed call.
    c->DisplayPages[1].Channels.resize(16);
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { WriteDisplayPageTable(table, 38, c->DisplayPages, c->Info, v); }),
              InvalidText(9160));
    EXPECT_TRUE(table.empty());
}

TEST(DisplayPage, SlotHelpers) {
    TRegDisplayPageConfig page;
    page.Channels.resize(3);
    page.Channels[0].Channel = {ckAI, 1};
    page.Channels[2].Color = 4;
    page.SwapSlots(0, 2);
    EXPECT_EQ(page.Channels[2].Channel, (TRegChannelRef{ckAI, 1}));
    EXPECT_EQ(page.Channels[0].Color, 4);
    // Swapping a slot with itself must leave it as it was.
    page.SwapSlots(1, 1);
    EXPECT_TRUE(page.Channels[1].IsEmpty());

    Slot a, b;
    a.Channel = b.Channel = {ckTTL, 0};
    b.ScaleHigh = 50.0f;
    EXPECT_FALSE(a.ScaleEquals(b));
    a.Channel = {ckCtl, 0};
    EXPECT_FALSE(a.ScaleEquals(b));
    // For ckCtl neither the index, 0 against 3, nor the high scale that b got above counts, so the
    // slots match. With ckTTL the same difference in scale made them unequal, and it does so again
    // for kind 7 below.
    b.Channel = {ckCtl, 3};
    EXPECT_TRUE(a.ScaleEquals(b));
    a.Channel = {7, 0};
    b.Channel = {7, 0};
    EXPECT_FALSE(a.ScaleEquals(b));

    struct KindCase {
        std::uint8_t kind;
        bool scale, trend, analog;
        int group;
    };
    // The four answers are independent of each other: ckTTL has a scale and counts as analog but
    // is no trend kind, and it forms group 3 instead of joining ckAI and ckAO in group 1.
    for (const KindCase& k : {KindCase{ckNone, false, false, false, 0}, KindCase{ckAI, true, true, true, 1},
                              KindCase{ckAO, true, true, true, 1}, KindCase{ckDI, true, true, false, 2},
                              KindCase{ckDO, true, true, false, 2}, KindCase{ckTTL, true, false, true, 3},
                              KindCase{ckCtl, false, false, false, 0}}) {
        EXPECT_EQ(IsScaleChannelKind(k.kind), k.scale) << int(k.kind);
        EXPECT_EQ(IsTrendChannelKind(k.kind), k.trend) << int(k.kind);
        EXPECT_EQ(IsAnalogChannelKind(k.kind), k.analog) << int(k.kind);
        EXPECT_EQ(GetChannelKindGroup(k.kind), k.group) << int(k.kind);
    }
}

}  // namespace
