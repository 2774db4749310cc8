// The packed scheme background: the codec against streams of the packing
// library, and pages opened and committed with every kind of stored picture.

#include <gtest/gtest.h>
#include <ucl/ucl.h>

#include <random>

#include "configurator/core/Msbackground.h"
#include "configurator/core/Mspagedocument.h"
#include "model/Regconfig.h"
#include "model/Regrecordbytes.h"
#include "platform/Exception.h"
#include "support/SchemePageForge.h"

using namespace Configurator;
using testsupport::GiveSchemeScreen;
using Bytes = std::vector<std::uint8_t>;

namespace {

class MsBackgroundCodec : public ::testing::Test {
protected:
    // The packing library has to be initialised before its first use. Once per suite is enough,
    // and a failure here stops the tests from running on an uninitialised library.
    static void SetUpTestSuite() { ASSERT_EQ(ucl_init(), UCL_E_OK); }
};

struct GoldenVector {
    const char* Name;
    Bytes Plain;
    Bytes Packed;
};

// Plain and packed bytes are both fixed, so either direction can be checked without the other.
// Packing may enlarge the data: 16 distinct bytes become 26, while 32 equal bytes become 10 and an
// empty input still takes 8.
std::vector<GoldenVector> GoldenVectors() {
    Bytes sequence(16);
    for (int i = 0; i < 16; ++i) sequence[i] = static_cast<std::uint8_t>(i);
    return {
        {"00..0F", sequence,
         {0xFF, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xFF, 0x08, 0x09, 0x0A,
          0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x80, 0xFF}},
        {"32 x 2A", Bytes(32, 0x2A), {0x92, 0x2A, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0xFF}},
        {"empty", {}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x80, 0xFF}},
    };
}

TEST_F(MsBackgroundCodec, GoldenVectorsBothWays) {
    for (const auto& v : GoldenVectors()) {
        SCOPED_TRACE(v.Name);
        Bytes packed;
        // The packed bytes are compared exactly, so a change of compression settings fails here
        // even if the result could still be unpacked.
        ASSERT_TRUE(CompressBackground(v.Plain, packed));
        EXPECT_EQ(packed, v.Packed);
        Bytes plain;
        // The vector is treated as a picture one row high, so width times height is its length.
        // The empty vector asks for 0 x 1 pixels and must succeed as well.
        EXPECT_TRUE(DecompressBackground(v.Packed, static_cast<unsigned>(v.Plain.size()), 1, plain));
        EXPECT_EQ(plain, v.Plain);
    }
}

TEST_F(MsBackgroundCodec, BlankScreenPacksTo127Bytes) {
    Bytes packed;
    ASSERT_TRUE(CompressBackground(Bytes(320 * 240, 0), packed));
    EXPECT_EQ(packed.size(), 127u);
    // Starts with the wrong size and contents, so the call has to resize the buffer and overwrite
    // what was in it.
    Bytes plain(5, 0xEE);
    ASSERT_TRUE(DecompressBackground(packed, 320, 240, plain));
    EXPECT_EQ(plain, Bytes(320 * 240, 0));
}

// Success needs the whole stream used up and exactly width x height bytes produced. The 16-byte
// vector is therefore wrong for 17 pixels and for 15.
TEST_F(MsBackgroundCodec, DamagedStreamsFail) {
    const GoldenVector v = GoldenVectors()[0];
    Bytes truncated(v.Packed.begin(), v.Packed.end() - 1);
    Bytes trailing = v.Packed;
    trailing.push_back(0);
    struct Case {
        const char* Name;
        Bytes Packed;
        unsigned Pixels;
    } cases[] = {
        {"truncated", truncated, 16},
        {"trailing bytes", trailing, 16},
        {"output shorter than the picture", v.Packed, 17},
        {"output longer than the picture", v.Packed, 15},
        {"no bytes", {}, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes plain;
        EXPECT_FALSE(DecompressBackground(c.Packed, c.Pixels, 1, plain));
        // Even on failure the output has the size of the picture, so a caller can show it without
        // checking its length.
        EXPECT_EQ(plain.size(), c.Pixels);
    }
    // What decoded before the stream ended short stays; the rest is black.
    Bytes plain;
    // The result is ignored because the loop above has already covered this failure. The 16
    // decoded bytes stay in place and the seventeenth pixel is 0.
    DecompressBackground(v.Packed, 17, 1, plain);
    EXPECT_TRUE(std::equal(v.Plain.begin(), v.Plain.end(), plain.begin()));
    EXPECT_EQ(plain[16], 0);
}

TEST_F(MsBackgroundCodec, RandomRoundTrips) {
    // A fixed seed gives the same 40 pictures in every run, so a failing size can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        const unsigned w = 1 + random() % 97, h = 1 + random() % 61;
        // Few distinct values in runs, as pictures are, and sometimes pure noise.
        const unsigned spread = round % 4 == 0 ? 256 : 1 + random() % 6;
        Bytes plain(w * h);
        // The condition groups as (i > 0 && random() % 4), so about three pixels in four repeat
        // the one before them, whatever the spread. The spread sets how many values a new pixel
        // can take. The first pixel has no predecessor and is drawn directly.
        for (std::size_t i = 0; i < plain.size(); ++i)
            plain[i] = i > 0 && random() % 4 ? plain[i - 1] : static_cast<std::uint8_t>(random() % spread);
        Bytes packed, back;
        ASSERT_TRUE(CompressBackground(plain, packed));
        ASSERT_TRUE(DecompressBackground(packed, w, h, back)) << w << " x " << h;
        EXPECT_EQ(back, plain);
    }
}

// ---- Pages ----

class MsPageBackground : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(ucl_init(), UCL_E_OK); }
    // The screen size goes into Config.Info first, because LoadPage receives only the
    // configuration and the page and has to find the size there.
    void Open(unsigned width, unsigned height, const TRegMSConfigPageItem& page) {
        GiveSchemeScreen(Config.Info, width, height);
        Doc.LoadPage(Config, page);
    }
    // Declared before Doc, so it is destroyed after the document that was loaded from it.
    TRegConfig Config;
    TMSPageDocument Doc;
};

// An unedited page must be written back exactly as stored, including pictures that could not be
// shown. Repacking a decoded picture would not guarantee that.
TEST_F(MsPageBackground, PagesComeBackByteIdenticalWithoutEdits) {
    for (const auto& f : testsupport::SchemePageFixtures()) {
        SCOPED_TRACE(f.Name);
        TMSPageDocument doc;
        GiveSchemeScreen(Config.Info, f.ScreenWidth, f.ScreenHeight);
        doc.LoadPage(Config, f.Page);
        // A fixture marked Warns must leave a warning text, and any other must leave none.
        EXPECT_EQ(doc.LoadWarning().empty(), !f.Warns) << doc.LoadWarning();
        ASSERT_TRUE(doc.CommitPage());
        EXPECT_EQ(testsupport::SchemePageBytes(doc.Page()), testsupport::SchemePageBytes(f.Page));
    }
}

TEST_F(MsPageBackground, ShownPictureLandsOnTheScreen) {
    // The width 321 is not a multiple of four, so padding bytes at the row ends would shift the
    // pixels and break the comparison.
    const Bytes pixels = testsupport::SchemePicturePixels(321, 240);
    Open(321, 240, testsupport::SchemePage(5, 2, 321, 240, testsupport::PackedSchemePicture(321, 240)));
    EXPECT_TRUE(Doc.HasBackgroundImage());
    EXPECT_EQ(Doc.Background().Pixels(), pixels);
}

TEST_F(MsPageBackground, UnshowablePicturesOpenAsThePlainColourOrBlack) {
    const auto fixtures = testsupport::SchemePageFixtures();
    // Looks fixtures up by name, so their order does not matter here. An unknown name throws
    // instead of letting the case run on a wrong page.
    const auto find = [&](const std::string& name) {
        for (const auto& f : fixtures)
            if (f.Name == name) return f.Page;
        throw std::runtime_error(name);
    };
    // A picture that cannot be used at all leaves the page colour 23 and counts as no image. An
    // empty or damaged stream still counts as an image: what decoded is shown and the rest is 0,
    // so the damaged one keeps its first pixel and ends in black.
    struct Case {
        const char* Name;
        bool HasImage;
        std::uint8_t Corner, Far;  // pixels (0, 0) and (319, 239)
    } cases[] = {
        {"other-format", false, 23, 23},
        {"oversized-321x240", false, 23, 23},
        {"declared-65535", false, 23, 23},
        {"empty-packed", true, 0, 0},
        {"damaged", true, testsupport::SchemePicturePixels(320, 240)[0], 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMSPageDocument doc;
        GiveSchemeScreen(Config.Info, 320, 240);
        doc.LoadPage(Config, find(c.Name));
        EXPECT_FALSE(doc.LoadWarning().empty());
        EXPECT_EQ(doc.HasBackgroundImage(), c.HasImage);
        ASSERT_EQ(doc.Background().Width(), 320);
        ASSERT_EQ(doc.Background().Height(), 240);
        EXPECT_EQ(doc.Background().At(0, 0), c.Corner);
        EXPECT_EQ(doc.Background().At(319, 239), c.Far);
    }
}

TEST_F(MsPageBackground, PackedSizeLimit) {
    TRegMSConfigPageItem page;
    // The filler is not a packed picture; what counts here is its length, which is exactly the
    // largest allowed.
    StorePackedBackground(page, 320, 240, Bytes(MaxPackedBackground, 1));
    EXPECT_EQ(page.Header[3], 2);
    // The header repeats the packed length as 32 bits at offset 8, so it must agree with the size
    // of Picture.
    EXPECT_EQ(LoadU32(page.Header.data() + 8), MaxPackedBackground);
    EXPECT_EQ(page.Picture.size(), MaxPackedBackground);

    TRegMSConfigPageItem refused;
    try {
        // One byte over the limit is refused, although the message still shows 100%. The checks
        // below show that the page is left as it was, with neither header nor picture half
        // written.
        StorePackedBackground(refused, 320, 240, Bytes(MaxPackedBackground + 1, 1));
        FAIL() << "stored";
    } catch (const rtl::Exception& e) {
        EXPECT_NE(e.Message().find("(превышение 100%)"), std::string::npos) << e.Message();
    }
    EXPECT_TRUE(refused.Picture.empty());
    EXPECT_EQ(refused.Header[3], 0);
}

TEST_F(MsPageBackground, NoisyPictureTooLargeToStoreIsRefusedOnCommit) {
    Open(480, 272, testsupport::SchemePage(5, 0, 0, 0, {}));
    TMSPicture noise{480, 272, {}};
    std::mt19937 random(3);
    // 130560 random colours leave the packer almost no repetition, so the result exceeds the
    // limit. Setting the image is accepted; the refusal comes on commit, which has to pack it.
    for (int i = 0; i < 480 * 272; ++i) noise.Colours.push_back(random() & 0xFFFFFF);
    Doc.SetBackgroundImage(noise);
    try {
        Doc.CommitPage();
        FAIL() << "committed";
    } catch (const rtl::Exception& e) {
        // rfind with position 0 matches at the start only, so this tests how the message begins.
        EXPECT_EQ(e.Message().rfind("Ошибка. Превышен максимальный объем памяти,\n", 0), 0u) << e.Message();
    }
}

TEST_F(MsPageBackground, SmallPictureCoversOnlyItsCorner) {
    Open(320, 240, testsupport::SchemePage(5, 0, 0, 0, {}));
    const std::uint32_t teal = 0x999900;  // red low byte: blue 0x99, green 0x99
    TMSPicture picture{100, 50, std::vector<std::uint32_t>(100 * 50, teal)};
    Doc.SetBackgroundImage(picture);
    const std::uint8_t index = PaletteIndex(teal);
    EXPECT_EQ(Doc.Background().At(0, 0), index);
    EXPECT_EQ(Doc.Background().At(99, 49), index);
    // Columns 0 to 99 and rows 0 to 49 are covered, so (100, 0) and (0, 50) are the first pixels
    // outside and keep the page colour 5.
    EXPECT_EQ(Doc.Background().At(100, 0), 5);
    EXPECT_EQ(Doc.Background().At(0, 50), 5);
    EXPECT_TRUE(Doc.HasBackgroundImage());

    // A plain fill of the same colour gives the same index.
    Doc.SetBackgroundColor(teal);
    EXPECT_EQ(Doc.Background().At(200, 200), index);
    EXPECT_EQ(Doc.PageColor(), index);
}

TEST_F(MsPageBackground, CommittedPictureIsTheScreenWithoutRowPadding) {
    TRegMSConfigPageItem blank;
    Open(321, 7, blank);
    TMSPicture picture{321, 7, {}};
    // Palette colours that change from pixel to pixel make a shifted row visible, which a single
    // colour would hide.
    for (int i = 0; i < 321 * 7; ++i) picture.Colours.push_back(PaletteColor(static_cast<unsigned>(i % 200)));
    Doc.SetBackgroundImage(picture);
    ASSERT_TRUE(Doc.CommitPage());
    const auto& page = Doc.Page();
    EXPECT_EQ(page.Header[3], 2);
    EXPECT_EQ(LoadU16(page.Header.data() + 4), 321);
    EXPECT_EQ(LoadU16(page.Header.data() + 6), 7);
    Bytes plain;
    ASSERT_TRUE(DecompressBackground(page.Picture, 321, 7, plain));
    // The stored picture is 321 x 7 = 2247 bytes. Rows padded to four bytes would take 324 each,
    // and the unpacking above would fail on the length.
    EXPECT_EQ(plain, Doc.Background().Pixels());
}

TEST_F(MsPageBackground, PlainColourCommitDropsAnyStoredPicture) {
    for (const auto& f : testsupport::SchemePageFixtures()) {
        // Pages without a stored picture have nothing to drop and are skipped.
        if (f.Page.Header[3] == 0) continue;
        SCOPED_TRACE(f.Name);
        TMSPageDocument doc;
        GiveSchemeScreen(Config.Info, f.ScreenWidth, f.ScreenHeight);
        doc.LoadPage(Config, f.Page);
        doc.SetBackgroundColor(0x0000FF);
        ASSERT_TRUE(doc.CommitPage());
        // The picture mark, the packed length and the bytes must go together, or the header would
        // describe a picture that is no longer there.
        EXPECT_EQ(doc.Page().Header[3], 0);
        EXPECT_EQ(LoadU32(doc.Page().Header.data() + 8), 0u);
        EXPECT_TRUE(doc.Page().Picture.empty());
        EXPECT_EQ(doc.Page().Header[1], PaletteIndex(0x0000FF));
    }
}

TEST_F(MsPageBackground, BackgroundStepsUndo) {
    Open(320, 240, testsupport::SchemePage(5, 0, 0, 0, {}));
    const std::uint8_t red = PaletteIndex(0x0000FF), green = PaletteIndex(0x00FF00);
    Doc.SetBackgroundColor(0x0000FF);
    Doc.SetBackgroundColor(0x00FF00);
    EXPECT_EQ(Doc.Background().At(1, 1), green);
    // Each colour change is a step of its own: the first undo returns to red, the second to the
    // loaded colour 5. PageColor and the drawn pixels have to follow together.
    Doc.Undo();
    EXPECT_EQ(Doc.PageColor(), red);
    EXPECT_EQ(Doc.Background().At(1, 1), red);
    Doc.Undo();
    EXPECT_EQ(Doc.PageColor(), 5);
    EXPECT_EQ(Doc.Background().At(1, 1), 5);

    TMSPicture picture{320, 240, std::vector<std::uint32_t>(320 * 240, 0xFFFFFF)};
    Doc.SetBackgroundImage(picture);
    // Undoing the image brings back the plain colour that was under it, and Redo restores both the
    // image flag and the pixels.
    Doc.Undo();
    EXPECT_FALSE(Doc.HasBackgroundImage());
    EXPECT_EQ(Doc.Background().At(300, 200), 5);
    Doc.Redo();
    EXPECT_TRUE(Doc.HasBackgroundImage());
    EXPECT_EQ(Doc.Background().At(300, 200), PaletteIndex(0xFFFFFF));
    // The string is both input and output: the caller passes the start of the hint and the name of
    // the step is appended.
    std::string hint = "Отменить";
    Doc.GetUndoHint(hint);
    EXPECT_EQ(hint, "Отменить \"Изменение фона\"\n");
}

TEST_F(MsPageBackground, UndoneColourGivesAKeptPictureBackUntouched) {
    const auto fixtures = testsupport::SchemePageFixtures();
    // The fixture is taken by position, so the name check below guards against a changed order.
    const auto& damaged = fixtures[5];
    ASSERT_EQ(damaged.Name, "damaged");
    Open(320, 240, damaged.Page);
    Doc.SetBackgroundColor(0x00FF00);
    // Undo has to bring back the stored packed bytes, not just the picture shown. This stream is
    // damaged, and packing its decoded pixels again could not reproduce it.
    Doc.Undo();
    ASSERT_TRUE(Doc.CommitPage());
    EXPECT_EQ(testsupport::SchemePageBytes(Doc.Page()), testsupport::SchemePageBytes(damaged.Page));
}

}  // namespace
