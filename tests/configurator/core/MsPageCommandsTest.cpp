// The scheme page's multi-widget commands: the widget block of the
// clipboard and its paste, alignment to the primary widget and the
// z-order moves, each with its one undo step.

#include <gtest/gtest.h>

#include "configurator/core/Msclipboard.h"
#include "configurator/core/Mspagedocument.h"
#include "model/Regconfig.h"
#include "model/Regrecordbytes.h"
#include "platform/Exception.h"
#include "support/SchemePageForge.h"

using namespace Configurator;
using testsupport::GiveSchemeScreen;
using testsupport::SchemeWidget;

namespace {

// Builds a page whose first header byte holds the widget count, kept in step with the list. The
// count is read from page.Widgets because the parameter has been moved from by then; as a single
// byte it can hold at most 255.
TRegMSConfigPageItem CommandPage(std::vector<TRegMSWidgetItem> widgets) {
    TRegMSConfigPageItem page;
    page.Widgets = std::move(widgets);
    page.Header[0] = static_cast<std::uint8_t>(page.Widgets.size());
    return page;
}

// A button: its link is valid on every device.
TRegMSWidgetItem ButtonAt(int left, int top, int width = 40, int height = 20) {
    return SchemeWidget(mswPushButton, left, top, width, height);
}

// Unlike a button, this widget depends on the device: its channel index must exist there, which
// the paste test for a smaller device uses.
TRegMSWidgetItem AIValueAt(int left, int top, std::uint8_t channel) {
    TRegMSWidgetItem w = SchemeWidget(mswValue, left, top, 40, 20);
    w.Payload[8] = ckAI;
    w.Payload[9] = channel;
    return w;
}

class MsCommands : public ::testing::Test {
protected:
    // The screen size is set before the page is loaded, and a test can narrow it to bring the page
    // edge close to a widget.
    void Open(std::vector<TRegMSWidgetItem> widgets, unsigned width = 320, unsigned height = 240) {
        GiveSchemeScreen(Config.Info, width, height);
        Doc.LoadPage(Config, CommandPage(std::move(widgets)));
    }
    // The order of the indices matters: the first one selected becomes the primary widget, to
    // which alignment and the z-order moves refer.
    void Select(std::initializer_list<int> indices) {
        Doc.ClearSelection();
        for (const int i : indices) Doc.SelectWidget(i);
    }
    // Listed by index, which is also the z-order: index 0 is at the back and the last is on top.
    std::vector<TMSRect> Bounds() const {
        std::vector<TMSRect> out;
        for (int i = 0; i < Doc.Widgets().Count(); ++i) out.push_back(Doc.Widgets().Items(i).BoundsRect);
        return out;
    }
    // Widgets told apart by their left edge.
    std::vector<int> Lefts() const {
        std::vector<int> out;
        for (const TMSRect& r : Bounds()) out.push_back(r.Left);
        return out;
    }
    // Goes by the selection, so the records follow the order of selecting and not the z-order.
    std::vector<std::uint8_t> CopySelection() const { return WriteWidgetBlock(Doc.Selection()); }

    TRegConfig Config;
    TMSPageDocument Doc;
};

// ---- The block ----

TEST_F(MsCommands, TheBlockHoldsTheSelectionInItsOrder) {
    Open({ButtonAt(20, 20), SchemeWidget(mswTrend, 100, 40, 60, 50)});
    // Selected against the page order, so that the two orders can be told apart in the block.
    Select({1, 0});
    const std::vector<std::uint8_t> block = CopySelection();
    // The last four bytes are the record count, 2, with the low byte first.
    const std::vector<std::uint8_t> head = {0x6B, 0x43, 0x75, 0x46, 0xFF, 0xA0, 0x01, 0x02, 2, 0, 0, 0};
    // The header takes 12 bytes; each record then has a kind byte, a length byte and its payload,
    // 17 bytes for the trend and 102 for the button.
    ASSERT_EQ(block.size(), 12u + 2 + 17 + 2 + 102);
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + 12), head);
    // The trend first, as it was selected first.
    EXPECT_EQ(block[12], mswTrend);
    EXPECT_EQ(block[13], 17);
    // The trend's payload starts at 12 + 2 = 14, with the left edge in its first two bytes.
    EXPECT_EQ(LoadU16(block.data() + 14), 100);
    // The second record follows with no padding: 14 + 17 = 31.
    EXPECT_EQ(block[31], mswPushButton);
    EXPECT_EQ(block[32], 102);
    EXPECT_EQ(WidgetBlockCount(block), 2u);
}

TEST_F(MsCommands, BlocksThatAreNotWidgetBlocksAreIgnored) {
    Open({ButtonAt(20, 20)});
    // The writer takes a list of widgets, so the block can be made without selecting anything.
    const std::vector<std::uint8_t> good = WriteWidgetBlock({&Doc.Widgets().Items(0)});
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Block;
    } cases[] = {
        {"empty", {}},
        {"shorter than the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 11)},
        {"another magic", [&] { auto b = good; b[0] ^= 1; return b; }()},
        {"another version", [&] { auto b = good; b[7] = 3; return b; }()},
        {"no records", [&] { auto b = good; StoreU32(b.data() + 8, 0); return b; }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A block with a foreign or empty header is skipped silently, with no exception and no
        // undo step. One with a good header and a bad record throws instead, as a later test
        // shows.
        Doc.PasteWidgets(c.Block);
        EXPECT_EQ(Doc.Widgets().Count(), 1);
        EXPECT_FALSE(Doc.CanUndo());
        EXPECT_FALSE(Doc.Modified());
    }
}

// ---- Paste ----

TEST_F(MsCommands, PastedWidgetsLandTenPixelsOnSelectedAndOnTop) {
    Open({ButtonAt(20, 20), ButtonAt(100, 40), ButtonAt(200, 100)});
    Select({0, 1});
    const std::vector<std::uint8_t> block = CopySelection();
    // The same block is pasted twice to show that pasting doesn't change it and that each paste is
    // a step of its own.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Doc.PasteWidgets(block);
        const int n = Doc.Widgets().Count();
        // Three widgets plus two per paste: 5 in the first round and 7 in the second. The
        // assertion guards the indices below.
        ASSERT_EQ(n, 5 + 2 * round);
        // Each paste is offset from the copied places, not from the last paste.
        EXPECT_EQ(Doc.Widgets().Items(n - 2).BoundsRect, (TMSRect{30, 30, 70, 50}));
        EXPECT_EQ(Doc.Widgets().Items(n - 1).BoundsRect, (TMSRect{110, 50, 150, 70}));
        // The pasted widgets replace the selection, in the order of the block.
        EXPECT_EQ(Doc.SelectedIndices(), (std::vector<int>{n - 2, n - 1}));
        EXPECT_TRUE(Doc.Modified());
    }
    // Each undo removes one whole paste, 7 to 5 to 3 widgets.
    Doc.Undo();
    EXPECT_EQ(Doc.Widgets().Count(), 5);
    Doc.Undo();
    EXPECT_EQ(Lefts(), (std::vector<int>{20, 100, 200}));
    EXPECT_FALSE(Doc.CanUndo());
    Doc.Redo();
    EXPECT_EQ(Lefts(), (std::vector<int>{20, 100, 200, 30, 110}));
}

TEST_F(MsCommands, AWidgetAtTheBottomRightCornerPastesInPlace) {
    Open({ButtonAt(280, 220)});
    Select({0});
    // The widget ends at 280 + 40 = 320 and 220 + 20 = 240, exactly on the page's edges. The
    // ten-pixel offset has no room, so it is cut to nothing rather than pushing the widget
    // outside.
    Doc.PasteWidgets(CopySelection());
    EXPECT_EQ(Doc.Widgets().Items(1).BoundsRect, (TMSRect{280, 220, 320, 240}));
}

TEST_F(MsCommands, WidgetsWhoseChannelTheDeviceLacksAreDropped) {
    // Four inputs make channel 3 valid on the source device.
    Config.Info.AIChannels.resize(4);
    Open({AIValueAt(10, 10, 3), ButtonAt(100, 40)});
    Select({0, 1});
    const std::vector<std::uint8_t> block = CopySelection();

    // Another device with a single analog input.
    TRegConfig small;
    // Here just index 0 exists, so the value widget for channel 3 can't be kept.
    small.Info.AIChannels.resize(1);
    GiveSchemeScreen(small.Info, 320, 240);
    TMSPageDocument doc;
    doc.LoadPage(small, CommandPage({}));
    doc.PasteWidgets(block);
    // Dropping one widget doesn't stop the rest: the button from the same block is still pasted
    // and selected.
    ASSERT_EQ(doc.Widgets().Count(), 1);
    EXPECT_EQ(doc.Widgets().Items(0).Type(), mswPushButton);
    EXPECT_EQ(doc.SelectedIndices(), (std::vector<int>{0}));

    // Nothing survives, and still one step is recorded and the page is changed.
    TMSPageDocument empty;
    empty.LoadPage(small, CommandPage({}));
    // Picks just the analog value in the source page, so that the block holds nothing the small
    // device can take.
    Select({0});
    empty.PasteWidgets(CopySelection());
    EXPECT_EQ(empty.Widgets().Count(), 0);
    EXPECT_TRUE(empty.Modified());
    ASSERT_TRUE(empty.CanUndo());
    empty.Undo();
    // One undo empties the history, so the paste recorded a single step.
    EXPECT_FALSE(empty.CanUndo());
}

TEST_F(MsCommands, ABlockBrokenAtItsSecondRecordLeavesThePageAsItWas) {
    Open({ButtonAt(20, 20), ButtonAt(100, 40), ButtonAt(200, 100)});
    Select({0, 1});
    const std::vector<std::uint8_t> good = CopySelection();
    // Offset of the second record, 12 + 2 + 102 = 116. The first record stays valid in all the
    // cases, so inserting widgets while still reading the block would leave one behind.
    const std::size_t second = 12 + 2 + 102;
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Block;
    } cases[] = {
        {"kind above 5", [&] { auto b = good; b[second] = 6; return b; }()},
        {"length of another kind", [&] { auto b = good; b[second + 1] = 17; return b; }()},
        {"ends inside the record", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"ends before the record", std::vector<std::uint8_t>(good.begin(), good.begin() + second)},
        {"counts more than it holds", [&] { auto b = good; StoreU32(b.data() + 8, 0xFFFFFFFF); return b; }()},
    };
    // A widget that was not copied, so an unchanged selection can't be mistaken for a pasted or
    // restored one.
    Select({2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Any exception type will do; what matters is that the checks below find the page, the
        // selection and the history untouched.
        EXPECT_ANY_THROW(Doc.PasteWidgets(c.Block));
        EXPECT_EQ(Lefts(), (std::vector<int>{20, 100, 200}));
        EXPECT_EQ(Doc.SelectedIndices(), (std::vector<int>{2}));
        EXPECT_FALSE(Doc.CanUndo());
        EXPECT_FALSE(Doc.Modified());
    }
    // The block itself still pastes whole.
    Doc.PasteWidgets(good);
    EXPECT_EQ(Doc.Widgets().Count(), 5);
}

// ---- Alignment ----

TEST_F(MsCommands, AlignmentsMoveTheOthersToThePrimary) {
    struct Case {
        const char* Name;
        // The centre commands are named for the line on which the centres meet: the horizontal one
        // moves widgets up or down, the vertical one left or right. With the primary spanning 10
        // to 31 the middle is 20.5, so a widget 5 high lands on 18 to 23.
        void (TMSPageDocument::*Align)();
        // Moved is the expected place of Other, whose size stays the same. In the first case it is
        // 100 wide on a page of 120: a left edge at 50 would end at 150, so it stops at 20.
        TMSRect Primary, Other, Moved;
        unsigned PageWidth = 320;
    } cases[] = {
        // The page edge stops the widget short of the primary's edge.
        {"left edges", &TMSPageDocument::AlignLeftEdges, {50, 0, 60, 10}, {10, 30, 110, 40}, {20, 30, 120, 40}, 120},
        {"left edges, room", &TMSPageDocument::AlignLeftEdges, {50, 0, 60, 10}, {10, 30, 30, 40}, {50, 30, 70, 40}},
        {"right edges", &TMSPageDocument::AlignRightEdges, {50, 0, 90, 10}, {10, 30, 30, 40}, {70, 30, 90, 40}},
        {"top edges", &TMSPageDocument::AlignTopEdges, {0, 50, 10, 60}, {30, 10, 40, 30}, {30, 50, 40, 70}},
        {"bottom edges", &TMSPageDocument::AlignBottomEdges, {0, 50, 10, 60}, {30, 10, 40, 30}, {30, 40, 40, 60}},
        {"horizontal centres", &TMSPageDocument::AlignHorizontalCenters, {0, 10, 10, 31}, {30, 40, 40, 45},
         {30, 18, 40, 23}},
        {"vertical centres", &TMSPageDocument::AlignVerticalCenters, {10, 0, 31, 10}, {40, 30, 45, 40},
         {18, 30, 23, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto widget = [](const TMSRect& r) { return ButtonAt(r.Left, r.Top, r.Width(), r.Height()); };
        // The primary is put at index 1 and selected first below, so its role has to come from the
        // selection order and not from its place in the list.
        Open({widget(c.Other), widget(c.Primary)}, c.PageWidth, 240);
        Select({1, 0});
        (Doc.*c.Align)();
        // The primary itself doesn't move.
        EXPECT_EQ(Bounds(), (std::vector<TMSRect>{c.Moved, c.Primary}));
        EXPECT_TRUE(Doc.Modified());
        Doc.Undo();
        EXPECT_EQ(Bounds(), (std::vector<TMSRect>{c.Other, c.Primary}));
        EXPECT_FALSE(Doc.CanUndo());
    }
}

// With just the primary selected there is nothing to move, so the command must not leave an empty
// undo step or mark the page as changed.
TEST_F(MsCommands, OneSelectedWidgetAlignsNothingAndRecordsNothing) {
    Open({ButtonAt(10, 10), ButtonAt(100, 50)});
    Select({1});
    Doc.AlignLeftEdges();
    Doc.AlignHorizontalCenters();
    EXPECT_EQ(Lefts(), (std::vector<int>{10, 100}));
    EXPECT_FALSE(Doc.CanUndo());
    EXPECT_FALSE(Doc.Modified());
}

// ---- Z-order ----

TEST_F(MsCommands, TheSelectionGoesToTheFrontOrBackInSelectionOrder) {
    // A, B, C, D told apart by their left edges.
    Open({ButtonAt(1, 0), ButtonAt(2, 0), ButtonAt(3, 0), ButtonAt(4, 0)});
    // The first widget is the primary.
    Select({0, 1});
    Doc.BringSelectionToFront();
    // The selected ones go to the end of the list with the primary last, so 1 comes after 2.
    EXPECT_EQ(Lefts(), (std::vector<int>{3, 4, 2, 1}));
    // The primary is the topmost and stays selected first.
    EXPECT_EQ(Doc.SelectedIndices(), (std::vector<int>{3, 2}));
    Doc.Undo();
    EXPECT_EQ(Lefts(), (std::vector<int>{1, 2, 3, 4}));

    Select({2, 3});
    Doc.SendSelectionToBack();
    // At the back the primary, 3, takes index 0 and is the lowest. In both directions it goes
    // furthest.
    EXPECT_EQ(Lefts(), (std::vector<int>{3, 4, 1, 2}));
    Doc.Undo();
    EXPECT_EQ(Lefts(), (std::vector<int>{1, 2, 3, 4}));
    Doc.Redo();
    EXPECT_EQ(Lefts(), (std::vector<int>{3, 4, 1, 2}));
}

TEST_F(MsCommands, ZOrderCommandsRecordAStepEvenWithNothingSelected) {
    Open({ButtonAt(1, 0), ButtonAt(2, 0)});
    // Unlike alignment, this command doesn't check for an empty selection first: the order stays
    // the same, yet a step is recorded and the page counts as modified.
    Doc.BringSelectionToFront();
    EXPECT_TRUE(Doc.CanUndo());
    EXPECT_TRUE(Doc.Modified());
    EXPECT_EQ(Lefts(), (std::vector<int>{1, 2}));
}

}  // namespace
