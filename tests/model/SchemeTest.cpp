/*
 * Covers the display schemes of a configuration: pages with a picture and widgets, stored as block
 * 129. Byte builders assemble blocks without the code under test, Load and Save move them through
 * memory streams, and Code turns a refusal into its text. The remaining tests cover the colour
 * palette, the defaults of new widgets, page references when pages are copied or swapped, and
 * whether a widget's link leads to something the configuration has. Loading fills pages that are
 * already there, so a set must be sized to its device first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "platform/Exception.h"
#include "platform/Stream.h"
#include "support/ConfigBuilder.h"
#include "support/RecordChecks.h"

using testsupport::ConfigBuilder;
using testsupport::ThrownText;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint32_t V2_1_150 = RegVersion(2, 1, 150);
// Differs from 64 and 128, the limits written for older versions, so a test can tell which one
// ended up in the head.
constexpr std::uint8_t DeviceWidgetLimit = 200;

// The link tests rely on these counts: analog and discrete inputs have the valid indexes 0 and 1,
// the totaliser only 0.
std::unique_ptr<TRegConfig> MakeConfig(unsigned pages = 2) {
    auto c = ConfigBuilder(V2_1_150).Pages(pages, 4).Schemes().AI(2).DI(2).Totalisers(1).Make();
    c->Info.MaxSchemeElements = DeviceWidgetLimit;
    return c;
}

// Takes the whole content from the start, whatever the stream's position.
Bytes StreamBytes(rtl::TMemoryStream& s) {
    const auto* p = static_cast<const std::uint8_t*>(s.Memory());
    return Bytes(p, p + s.Size());
}

// Low byte first: 320 is 0x0140 and becomes 0x40, 0x01.
void PutU16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Test-side assembly of block 129 from its layout: the head with the page
// data size filled in.
Bytes Block(std::uint8_t pageCount, const Bytes& pages, std::uint8_t format = 1, std::uint8_t headerSize = 12,
            std::uint8_t limit = DeviceWidgetLimit) {
    // Eight single bytes and the four-byte size make up the 12 that the header size states. 0x5A,
    // 0xA5, 0x11 and 0x22 are arbitrary marks which show that these bytes survive a round trip.
    Bytes b{format, headerSize, 0x5A, 0xA5, pageCount, limit, 0x11, 0x22};
    PutU32(b, static_cast<std::uint32_t>(pages.size()));
    b.insert(b.end(), pages.begin(), pages.end());
    return b;
}

// The picture size is written as given and no picture is added, so a test can claim a size that
// the block does not hold. The head takes 12 bytes, with width at 4, height at 6 and picture size
// at 8.
Bytes PageHead(std::uint8_t widgets, std::uint8_t pictureFormat, std::uint32_t pictureSize,
               unsigned width = 0, unsigned height = 0) {
    Bytes b{widgets, 0x33, 0x44, pictureFormat};
    PutU16(b, width);
    PutU16(b, height);
    PutU32(b, pictureSize);
    return b;
}

// The payload counts up from fill, so a misplaced byte shows: fill 50 and length 102 end in 151.
// The length is not checked against the type, which lets tests build wrong ones.
Bytes Widget(std::uint8_t type, std::uint8_t length, std::uint8_t fill) {
    Bytes b{type, length};
    for (unsigned i = 0; i < length; ++i) b.push_back(static_cast<std::uint8_t>(fill + i));
    return b;
}

void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

void Load(TRegMSConfig& ms, const Bytes& block, std::uint32_t version = V2_1_150) {
    rtl::TMemoryStream s;
    // An empty vector may have a null data pointer, so nothing is written for it.
    if (!block.empty()) s.WriteBuffer(block.data(), static_cast<std::int64_t>(block.size()));
    s.SetPosition(0);
    ms.Load(version, s);
}

Bytes Save(const TRegMSConfig& ms, std::uint32_t version = V2_1_150) {
    rtl::TMemoryStream s;
    ms.Save(version, s);
    return StreamBytes(s);
}

// Returns the text of the refusal, or "no exception" if the action went through.
std::string Code(const std::function<void()>& action) { return ThrownText<EMervaneInvalid>(action); }

// Byte 8 of a trend names the display page it draws from, and bytes 9 to 12 hold one bit per
// channel slot of that page. The mask starts at an odd offset, hence the byte copy.
TRegMSWidgetItem Trend(std::uint8_t page, std::uint32_t mask = 0) {
    TRegMSWidgetItem w;
    w.Init(mswTrend);
    w.Payload[8] = page;
    std::memcpy(&w.Payload[9], &mask, 4);
    return w;
}

}  // namespace

TEST(SchemeBlockTest, ReadsToFieldsAndWritesBack) {
    // The picture lies between the page head and the widgets, so its size decides where the first
    // widget starts.
    Bytes pages = PageHead(2, 2, 5, 320, 240);
    Append(pages, {9, 8, 7, 6, 5});
    Append(pages, Widget(mswValue, 17, 1));
    Append(pages, Widget(mswPushButton, 102, 50));
    Append(pages, PageHead(1, 0, 0));
    Append(pages, Widget(mswDial, 22, 200));
    const Bytes block = Block(2, pages);

    auto c = MakeConfig();
    ASSERT_EQ(c->MS.Pages.size(), 2u);
    Load(c->MS, block);
    EXPECT_EQ(c->MS.Header[2], 0x5A);
    const auto& p0 = c->MS.Pages[0];
    EXPECT_EQ(p0.Picture, (Bytes{9, 8, 7, 6, 5}));
    ASSERT_EQ(p0.Widgets.size(), 2u);
    EXPECT_EQ(p0.Widgets[0].Type, mswValue);
    EXPECT_EQ(p0.Widgets[0].Payload[16], 17);
    EXPECT_EQ(p0.Widgets[0].Payload[17], 0);  // beyond the type's length
    EXPECT_EQ(p0.Widgets[1].Type, mswPushButton);
    EXPECT_EQ(p0.Widgets[1].Payload[101], 151);
    EXPECT_EQ(p0.Header[4] | p0.Header[5] << 8, 320);
    ASSERT_EQ(c->MS.Pages[1].Widgets.size(), 1u);
    EXPECT_EQ(c->MS.Pages[1].Widgets[0].Type, mswDial);
    EXPECT_FALSE(c->MS.IsEmpty());

    // Comparing the whole block also covers the marks in the heads, the page data size and the
    // widget lengths.
    EXPECT_EQ(Save(c->MS), block);

    TRegMSConfig copy(&c->Info);
    copy = c->MS;
    EXPECT_EQ(copy, c->MS);
    // The last of the dial's 22 bytes: the comparison must reach the end of the payload, and the
    // copy must have pages of its own for the original to stay unchanged.
    copy.Pages[1].Widgets[0].Payload[21] ^= 1;
    EXPECT_FALSE(copy == c->MS);
}

TEST(SchemeBlockTest, EmptyAndPartialBlocks) {
    auto c = MakeConfig();
    // Format 0 without pages is accepted and turned into format 1.
    Load(c->MS, Block(0, {}, 0));
    EXPECT_EQ(c->MS.Header[0], 1);
    EXPECT_TRUE(c->MS.IsEmpty());

    // A set that never held schemes saves as format 1 with empty pages.
    TRegMSConfig fresh(&c->Info);
    fresh.ResetToDevice();
    Bytes empty = PageHead(0, 0, 0);
    // Clears the marks PageHead puts in; a fresh page has a head of zeros.
    std::fill(empty.begin(), empty.end(), 0);
    Bytes pages = empty;
    Append(pages, empty);
    Bytes expected{1, 12, 0, 0, 2, DeviceWidgetLimit, 0, 0};
    // Two page heads of 12 bytes each.
    PutU32(expected, 24);
    Append(expected, pages);
    EXPECT_EQ(Save(fresh), expected);

    // Three pages in the block, two in the set: the third is not read, yet
    // counts in the size check.
    Bytes three = PageHead(0, 0, 0);
    Append(three, PageHead(1, 0, 0));
    Append(three, Widget(mswTrend, 17, 3));
    Append(three, PageHead(1, 0, 0));
    Append(three, Widget(mswTrend, 17, 4));
    Load(c->MS, Block(3, three));
    // 3 is the fill of the second page; 4 would mean that the third page had been read over it.
    EXPECT_EQ(c->MS.Pages[1].Widgets.at(0).Payload[0], 3);
    Bytes cut = Block(3, three);
    cut.pop_back();
    EXPECT_EQ(Code([&] { Load(c->MS, cut); }), "{14142}");

    // Unknown picture formats drop their bytes.
    Bytes odd = PageHead(0, 5, 100);
    Append(odd, Bytes(100, 0xEE));
    Load(c->MS, Block(1, odd));
    EXPECT_TRUE(c->MS.Pages[0].Picture.empty());
    // Format and size in the head are reset along with the picture. Left as they were, the head
    // would claim 100 bytes that the page no longer has.
    EXPECT_EQ(c->MS.Pages[0].Header[3], 0);
    EXPECT_EQ(c->MS.Pages[0].Header[8], 0);
}

TEST(SchemeBlockTest, PictureSizeLimit) {
    auto c = MakeConfig(1);
    // 0x1E000 bytes is the largest picture accepted. That case must come first: it leaves a
    // picture in the page, which the refused load then has to clear.
    for (const auto& [size, outcome] : {std::pair{0x1E000u, "no exception"}, {0x1E001u, "{14014}"}}) {
        Bytes page = PageHead(0, 2, size);
        Append(page, Bytes(size, 0x42));
        EXPECT_EQ(Code([&] { Load(c->MS, Block(1, page)); }), outcome);
    }
    EXPECT_EQ(c->MS.Pages[0].Picture.size(), 0u);  // a refused page stays cleared
}

TEST(SchemeBlockTest, BadBlocksAreRefused) {
    // 17 is a valid length for value and trend widgets, so here the type alone is at fault, and in
    // the next block the mismatch between type and length.
    Bytes widget6 = PageHead(1, 0, 0);
    Append(widget6, Widget(6, 17, 0));
    Bytes badLength = PageHead(1, 0, 0);
    Append(badLength, Widget(mswBar, 17, 0));
    // The picture without a format has no bytes behind its head either. Getting 14008 and not a
    // read error shows that the format is checked before the picture is read.
    const struct {
        const char* what;
        Bytes block;
        std::string code;
    } cases[] = {
        {"format 2", Block(1, PageHead(0, 0, 0), 2), "{14137}"},
        {"header size 11", Block(1, PageHead(0, 0, 0), 1, 11), "{14134}"},
        {"picture without format", Block(1, PageHead(0, 0, 3)), "{14008}"},
        {"widget type 6", Block(1, widget6), "{13730}"},
        {"bar of 17 bytes", Block(1, badLength), "{13733}"},
    };
    for (const auto& k : cases) {
        auto c = MakeConfig();
        EXPECT_EQ(Code([&] { Load(c->MS, k.block); }), k.code) << k.what;
    }

    // A picture size that claims more than the block holds is not read
    // past the block.
    auto c = MakeConfig();
    EXPECT_THROW(Load(c->MS, Block(1, PageHead(0, 1, 1000))), rtl::EReadError);
    EXPECT_TRUE(c->MS.Pages[0].Picture.empty());
}

TEST(SchemeBlockTest, VersionGatesAndWidgetLimit) {
    auto c = MakeConfig();
    Bytes page = PageHead(1, 0, 0);
    Append(page, Widget(mswValue, 17, 0));
    // For these versions loading quietly leaves the set empty, even though the block holds a
    // widget, while saving throws. The exception is the one for old versions, for 2.2.x too; just
    // above 2.1.160 both directions throw the one for new versions.
    for (const std::uint32_t v : {RegVersion(2, 1, 90, 255), RegVersion(2, 2, 0), RegVersion(2, 2, 3, 255)}) {
        Load(c->MS, Block(1, page), v);
        EXPECT_TRUE(c->MS.IsEmpty()) << VersionToText(v);
        EXPECT_THROW(Save(c->MS, v), EMervaneUnsupportedOldVer);
    }
    EXPECT_THROW(Load(c->MS, Block(1, page), RegVersion(2, 1, 161)), EMervaneUnsupportedNewVer);
    EXPECT_THROW(Save(c->MS, RegVersion(2, 1, 161)), EMervaneUnsupportedNewVer);

    // Byte 5 of the saved head is the widget limit: 64 up to 2.1.125, 128 for 2.1.126 and 2.1.127,
    // and the device's own value from 2.1.128 on. The fourth version number makes no difference.
    const struct {
        std::uint32_t version;
        std::uint8_t limit;
    } limits[] = {{RegVersion(2, 1, 91), 64},       {RegVersion(2, 1, 125, 9), 64},
                  {RegVersion(2, 1, 126), 128},     {RegVersion(2, 1, 127, 3), 128},
                  {RegVersion(2, 1, 128), DeviceWidgetLimit}};
    for (const auto& l : limits) EXPECT_EQ(Save(c->MS, l.version).at(5), l.limit) << VersionToText(l.version);
}

TEST(SchemeBlockTest, WriterRefusesWhatReaderRefuses) {
    // Spoils the second page, so the first one has already passed when the fault is found. The
    // stream must still be empty: Save checks the whole set before it writes anything.
    const auto refused = [](const std::function<void(TRegMSConfigPageItem&)>& spoil) {
        auto c = MakeConfig();
        c->MS.Clear();
        spoil(c->MS.Pages[1]);
        rtl::TMemoryStream s;
        const std::string code = Code([&] { c->MS.Save(V2_1_150, s); });
        EXPECT_EQ(s.Size(), 0) << code;
        return code;
    };
    EXPECT_EQ(refused([](auto& p) {
                  // With a picture format set, the size is the only thing left to refuse.
                  p.Header[3] = 2;
                  p.Picture.assign(0x1E001, 1);
              }),
              "{14014}");
    EXPECT_EQ(refused([](auto& p) { p.Picture.assign(4, 1); }), "{14008}");
    // The count is stored in one byte, and 256 would wrap to 0.
    EXPECT_EQ(refused([](auto& p) { p.Widgets.resize(256); }), "{14189}");
    EXPECT_EQ(refused([](auto& p) {
                  p.Widgets.resize(1);
                  p.Widgets[0].Type = 7;
              }),
              "{13769}");

    auto c = MakeConfig();
    c->MS.Clear();
    c->MS.Header[1] = 11;
    EXPECT_EQ(Code([&] { Save(c->MS); }), "{14180}");
    // The header size is still 11 here, so 14183 in place of 14180 shows that the format is
    // checked first.
    c->MS.Header[0] = 3;
    EXPECT_EQ(Code([&] { Save(c->MS); }), "{14183}");

    // 255 widgets still fit their count byte.
    c->MS.Clear();
    // 255 is above the device's limit of 200, yet both Save and Load accept it: the limit goes
    // into the head and is not applied to the widgets here.
    c->MS.Pages[0].Widgets.resize(255);
    const Bytes saved = Save(c->MS);
    TRegMSConfig back(&c->Info);
    // Load adds no pages, so the set needs its pages before it reads the block.
    back.ResetToDevice();
    Load(back, saved);
    EXPECT_EQ(back.Pages[0].Widgets.size(), 255u);
}

TEST(SchemeBlockTest, WithoutDeviceInformation) {
    // A set may be made without device information, but both calls that need it refuse with a code
    // of their own.
    TRegMSConfig ms(nullptr);
    EXPECT_EQ(Code([&] { ms.ResetToDevice(); }), "{14103}");
    EXPECT_EQ(Code([&] { ms.Clear(); }), "{14232}");
}

// Colours hold red in the lowest byte. Indexes come from a cube with six levels per channel in
// steps of 0x33, red + 6 * green + 36 * blue, with 40 added from 108 on to make room for a grey
// ramp at 120 to 135 and black fillers around it. Purple 0x800080 rounds to level 3 in red and
// blue: 3 + 108 = 111, plus 40 gives 151.
TEST(SchemePaletteTest, FormulaAndDefaults) {
    const struct {
        const char* name;
        std::uint32_t colour;
        std::uint8_t index;
    } named[] = {{"white", 0xFFFFFF, 135}, {"blue", 0xFF0000, 220},  {"yellow", 0x00FFFF, 35},
                 {"red", 0x0000FF, 5},     {"purple", 0x800080, 151}, {"black", 0x000000, 120}};
    for (const auto& n : named) EXPECT_EQ(PaletteIndex(n.colour), n.index) << n.name;

    // Indexes above 255 give red, 0x0000FF, and not an error.
    EXPECT_EQ(PaletteColor(300), 255u);
    EXPECT_EQ(PaletteColor(256), 255u);
    EXPECT_EQ(PaletteColor(7), 0x003333u);
    EXPECT_EQ(PaletteColor(200), 0xCC66CCu);
    EXPECT_EQ(PaletteColor(127), 0x777777u);
    for (const unsigned black : {108u, 119u, 136u, 147u}) EXPECT_EQ(PaletteColor(black), 0u) << black;
    // Every colour of the palette quantises back to its own index, the
    // black fillers to the ramp's black; the cube's own greys go to the
    // ramp and are left out here.
    for (unsigned i = 0; i < 256; ++i) {
        const std::uint32_t c = PaletteColor(i);
        const bool filler = (i >= 108 && i < 120) || (i >= 136 && i < 148);
        // Grey means three equal channels. The last shift needs no mask, since palette colours
        // have 24 bits.
        const bool cubeGrey = (c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == (c >> 16) && (i < 120 || i > 135);
        if (filler) {
            EXPECT_EQ(PaletteIndex(c), 120) << i;
        } else if (!cubeGrey) {
            EXPECT_EQ(PaletteIndex(c), i) << i;
        }
    }
    // Entry 43 is the cube's 1 + 6 + 36; the same grey is step 3 of the ramp, so it comes back as
    // 120 + 3.
    EXPECT_EQ(PaletteIndex(PaletteColor(43)), 123);  // 0x333333 on the ramp
    // Greys snap to ramp steps of 0x11: 192 / 17 is about 11.3, so step 11, 0xBB. Other colours
    // snap per channel to steps of 0x33: in the next line blue 0x10 goes to 0, green 0x20 to 0x33
    // and red 0xF0 to 0xFF.
    EXPECT_EQ(PaletteSnapColor(0xC0C0C0), 0xBBBBBBu);
    EXPECT_EQ(PaletteSnapColor(0x1020F0), 0x0033FFu);
}

TEST(SchemeWidgetTest, DefaultsOfEachType) {
    // Pairs of payload offset and expected byte. 135, 220, 35, 5, 151 and 120 are the palette
    // indexes of white, blue, yellow, red, purple and black from the test above; the push button
    // holds its grey 0xC0C0C0 as direct colour bytes.
    const struct {
        std::int32_t type;
        std::vector<std::pair<unsigned, std::uint8_t>> bytes;
    } cases[] = {
        {mswValue, {{10, 135}, {11, 220}, {12, 35}, {13, 5}, {14, 151}, {15, 0}}},
        {mswBar, {{18, 0}, {19, 220}, {20, 35}, {21, 5}, {22, 135}, {23, 120}}},
        {mswTrend, {{8, 0}, {16, 0}}},
        {mswSetpoint, {{11, 135}, {12, 220}, {13, 135}, {14, 5}}},
        {mswDial, {{19, 5}, {20, 120}, {21, 1}}},
        {mswPushButton, {{8, 14}, {10, 0}, {18, 0xC0}, {19, 0xC0}, {20, 0xC0}, {21, 0}, {22, 0xC0}}},
        {9, {{8, 0}, {16, 0}}},
    };
    for (const auto& c : cases) {
        TRegMSWidgetItem w;
        // Filling with 0xFF first shows that Init writes the zeros itself and does not rely on a
        // cleared payload.
        w.Payload.fill(0xFF);
        w.Init(c.type);
        EXPECT_EQ(w.Type, c.type);
        EXPECT_EQ(w.Payload[4] | w.Payload[5] << 8, 100) << c.type;
        EXPECT_EQ(w.Payload[6] | w.Payload[7] << 8, 100) << c.type;
        EXPECT_EQ(w.Payload[0], 0);
        for (const auto& [at, value] : c.bytes) EXPECT_EQ(w.Payload[at], value) << c.type << "@" << at;
    }
    TRegMSWidgetItem dial;
    dial.Init(mswDial);
    EXPECT_EQ(testsupport::FloatAt(Bytes(dial.Payload.begin(), dial.Payload.end()), 14), 100.0f);
    EXPECT_EQ(MSWidgetCaption(mswDial), "Циферблат");

    TRegMSWidgetItem unknown, unknown2;
    // Widgets of an unknown type never compare equal, even when both were made the same way.
    unknown.Type = unknown2.Type = 6;
    EXPECT_FALSE(unknown == unknown2);
}

TEST(SchemePagesTest, CopyAndSwapFollowTrendPages) {
    auto c = MakeConfig(3);
    auto& ms = c->MS;
    ms.Clear();
    // Each page gets trends for pages 0, 1 and 2 in that order, so the position of a widget tells
    // which page it first referred to.
    for (std::size_t p = 0; p < 3; ++p)
        for (std::uint8_t t = 0; t < 3; ++t) ms.Pages[p].Widgets.push_back(Trend(t));
    TRegMSWidgetItem value;
    value.Init(mswValue);
    ms.Pages[1].Widgets.push_back(value);

    // References to 0 and 2 are exchanged on the page that does not move as well, so a trend keeps
    // following the page it was set to.
    ms.SwapPages(0, 2);
    for (const auto& page : ms.Pages) {
        EXPECT_EQ(page.Widgets[0].Payload[8], 2);
        EXPECT_EQ(page.Widgets[1].Payload[8], 1);
        EXPECT_EQ(page.Widgets[2].Payload[8], 0);
    }
    EXPECT_EQ(ms.Pages[1].Widgets.size(), 4u);

    // The target comes first: page 0 becomes a copy of page 1. References to page 1 inside the
    // copy turn into 0, while the one to page 2 stays, and the source is not touched.
    ms.CopyPage(0, 1);
    EXPECT_EQ(ms.Pages[0].Widgets.size(), 4u);
    EXPECT_EQ(ms.Pages[0].Widgets[1].Payload[8], 0);  // the source's own page follows the copy
    EXPECT_EQ(ms.Pages[0].Widgets[0].Payload[8], 2);
    EXPECT_EQ(ms.Pages[1].Widgets[1].Payload[8], 1);

    // A page number out of range, or a swap of a page with itself, changes nothing and throws
    // nothing.
    const auto before = ms.Pages;
    ms.CopyPage(0, 3);
    ms.SwapPages(1, 1);
    ms.SwapPages(1, 5);
    EXPECT_EQ(ms.Pages, before);

    // One unknown widget blocks a swap of two other pages, because references are adjusted on the
    // whole set. The check comes before any change: a reference already rewritten would show 1
    // below.
    ms.Pages[2].Widgets[0].Type = 6;
    EXPECT_EQ(Code([&] { ms.SwapPages(0, 1); }), "{14302}");
    EXPECT_EQ(ms.Pages[0].Widgets[1].Payload[8], 0);
    EXPECT_EQ(Code([&] { ms.CopyPage(0, 2); }), "{14269}");
    // The source has three widgets, so four here means that the refused copy left the target
    // alone.
    EXPECT_EQ(ms.Pages[0].Widgets.size(), 4u);
}

TEST(SchemeWidgetTest, LinkValidity) {
    auto c = MakeConfig();
    // Slots 0 to 2 of page 1 get an analog input, a discrete input and a totaliser; slot 3 stays
    // empty. The trend cases select them by mask bit.
    for (auto& page : c->DisplayPages) page.Channels.resize(4);
    c->DisplayPages[1].Channels[0].Channel = {ckAI, 0};
    c->DisplayPages[1].Channels[1].Channel = {ckDI, 1};
    c->DisplayPages[1].Channels[2].Channel = {ckTTL, 0};

    const auto channel = [](std::int32_t type, std::uint8_t kind, std::uint8_t index) {
        TRegMSWidgetItem w;
        w.Init(type);
        w.Payload[8] = kind;
        w.Payload[9] = index;
        return w;
    };
    // The kind comes from the ok constants, not the ck ones used for channels, and byte 10 adds
    // the event number.
    const auto setpoint = [](std::uint8_t kind, std::uint8_t index, std::uint8_t event) {
        TRegMSWidgetItem w;
        w.Init(mswSetpoint);
        w.Payload[8] = kind;
        w.Payload[9] = index;
        w.Payload[10] = event;
        return w;
    };
    TRegMSWidgetItem button;
    button.Init(mswPushButton);
    // Taken from the configuration, so the limit cases follow the count: the last valid event is
    // the count less one.
    const unsigned ttlEvents = c->Info.GetTTLCounterCount();
    // A trend accepts the two inputs but neither the totaliser nor the empty slot. Bits beyond the
    // four slots are ignored, but the page must exist even with an empty mask. The event limit of
    // a setpoint depends on its kind: up to 3 for an analog input, less than 2 for a discrete one,
    // 0 for the system.
    const struct {
        const char* what;
        TRegMSWidgetItem widget;
        bool valid;
    } cases[] = {
        {"value AI 1", channel(mswValue, ckAI, 1), true},
        {"value AI 2", channel(mswValue, ckAI, 2), false},
        {"bar totaliser 0", channel(mswBar, ckTTL, 0), true},
        {"dial regulator", channel(mswDial, ckCtl, 0), false},
        {"value no channel", channel(mswValue, ckNone, 0), false},
        {"button", button, true},
        {"trend slots 0 1", Trend(1, 0b11), true},
        {"trend slot 2 totaliser", Trend(1, 0b100), false},
        {"trend empty slot", Trend(1, 0b1000), false},
        {"trend bits beyond slots", Trend(1, 0xFFFFFFF0u | 0b1), true},
        {"trend page 2", Trend(2, 0), false},
        {"setpoint AI event 3", setpoint(okAI, 1, 3), true},
        {"setpoint AI event 4", setpoint(okAI, 1, 4), false},
        {"setpoint DI event 2", setpoint(okDI, 0, 2), false},
        {"setpoint totaliser last event", setpoint(okSM, 0, static_cast<std::uint8_t>(ttlEvents - 1)), true},
        {"setpoint totaliser beyond", setpoint(okSM, 0, static_cast<std::uint8_t>(ttlEvents)), false},
        {"setpoint system", setpoint(okSystem, 0, 0), true},
        {"setpoint system event 1", setpoint(okSystem, 0, 1), false},
        {"setpoint timer", setpoint(okTMR, 0, 0), false},
    };
    // With a count of 0 the "last event" above would have wrapped to 255, so the cases make sense
    // only from 1 on.
    ASSERT_GE(ttlEvents, 1u);
    for (const auto& k : cases) EXPECT_EQ(k.widget.IsLinkValid(*c), k.valid) << k.what;
}
