// The scheme page being edited: clamped widget rectangles, the geometry
// check of the property dialogs, the commit's limits, selection by keys
// and the undo steps.

#include <gtest/gtest.h>

#include <map>

#include "configurator/core/Mspagedocument.h"
#include "configurator/core/Msundo.h"
#include "model/Regconfig.h"
#include "platform/Exception.h"
#include "support/SchemePageForge.h"
#include "support/ScriptedPrompt.h"

using namespace Configurator;
using testsupport::GiveSchemeScreen;
using testsupport::SchemeWidget;

namespace {

// Drives a scheme page document the way the editor does and reads back what it holds. Most tests
// load a page through the fixture, act on the shared Doc with selection, keys, mouse, edits or
// history calls, then compare rectangles, widget order, selection, events or the commit message.
// The geometry check of the dialogs is tested apart, with a fake set of edit fields and scripted
// prompt answers. The screen has to be put into the configuration before a page is loaded, because
// loading clamps the widgets to it.
class MsPage : public ::testing::Test {
protected:
    // Sets the screen first and loads second, so the widgets are clamped to the new size. It may
    // be called again within one test: the same document then takes the next page, as the commit
    // test does.
    void Open(std::vector<TRegMSWidgetItem> widgets, unsigned width = 320, unsigned height = 240) {
        GiveSchemeScreen(Config.Info, width, height);
        Doc.LoadPage(Config, testsupport::SchemePageOf(std::move(widgets)));
    }
    // The tests that use this give each widget its own left edge, so the list of edges shows which
    // widget stands at which index after deletions, moves and undo.
    std::vector<int> Lefts() const {
        std::vector<int> out;
        for (int i = 0; i < Doc.Widgets().Count(); ++i) out.push_back(Doc.Widgets().Items(i).Left());
        return out;
    }
    // Turns a refusal into its message. An empty string means only that no rtl::Exception was
    // thrown: the result of CommitPage is dropped, and exceptions of other types pass through and
    // fail the test.
    std::string CommitError() {
        try {
            Doc.CommitPage();
        } catch (const rtl::Exception& e) {
            return e.Message();
        }
        return {};
    }
    TRegConfig Config;
    TMSPageDocument Doc;
};

// ---- Widget rectangles ----

TEST_F(MsPage, WidgetsAreClampedIntoTheScreen) {
    // Bounds lists left, top, right and bottom, with right = left + width. The size is cut to the
    // screen first and the position is shifted after: 500 wide becomes 320 and forces left to 0,
    // while left 300 with width 50 would end at 350 and so moves back to 320 - 50 = 270.
    struct Case {
        const char* Name;
        unsigned ScreenW, ScreenH;
        int Left, Top, Width, Height;
        TMSRect Bounds;
    } cases[] = {
        {"wider than the screen", 320, 240, 50, 10, 500, 20, {0, 10, 320, 30}},
        {"past the right edge", 320, 240, 300, 0, 50, 20, {270, 0, 320, 20}},
        {"at the left edge", 320, 240, 0, 0, 50, 20, {0, 0, 50, 20}},
        {"as wide as the screen", 320, 240, 17, 0, 320, 20, {0, 0, 320, 20}},
        {"past the bottom", 320, 240, 5, 239, 20, 30, {5, 210, 25, 240}},
        {"left 1 stays", 320, 240, 1, 1, 20, 20, {1, 1, 21, 21}},
        {"no scheme screen", 0, 0, 40, 30, 20, 20, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMSPageDocument doc;
        GiveSchemeScreen(Config.Info, c.ScreenW, c.ScreenH);
        // Applies to the last case alone, the one with a zero screen width. With option bit 14
        // cleared as well, the widget is expected to collapse to an empty rectangle at the origin.
        if (c.ScreenW == 0) Config.Info.Options &= ~(1u << 14);
        doc.LoadPage(Config, testsupport::SchemePageOf({SchemeWidget(0, c.Left, c.Top, c.Width, c.Height)}));
        const TMSWidgetItem& item = doc.Widgets().Items(0);
        EXPECT_EQ(item.BoundsRect, c.Bounds);
        // The record itself holds the clamped geometry.
        EXPECT_EQ(WidgetLeft(item.Widget), c.Bounds.Left);
        // Left and width are read from the record as well as from BoundsRect, so clamping that
        // touched only the cached rectangle would fail here.
        EXPECT_EQ(WidgetWidth(item.Widget), c.Bounds.Width());
    }
}

// All the rectangles follow from the bounds 20..30 by a margin of 4: the inner one is 20 + 4 to 30
// - 4, the frame 20 - 4 to 30 + 4. The handles fill the band between the two. The right one spans
// inner right 26 to frame right 34 at the inner height 24..26, and a corner is an 8 by 8 square.
TEST_F(MsPage, RectanglesOfASmallWidget) {
    Open({SchemeWidget(0, 20, 20, 10, 10)});
    const TMSWidgetItem& item = Doc.Widgets().Items(0);
    EXPECT_EQ(item.BoundsRect, (TMSRect{20, 20, 30, 30}));
    EXPECT_EQ(item.InnerRect, (TMSRect{24, 24, 26, 26}));
    EXPECT_EQ(item.FrameRect, (TMSRect{16, 16, 34, 34}));
    EXPECT_EQ(item.HandleRects[hRight], (TMSRect{26, 24, 34, 26}));
    EXPECT_EQ(item.HandleRects[hTopLeft], (TMSRect{16, 16, 24, 24}));
    EXPECT_EQ(item.HandleRects[hBottom], (TMSRect{24, 26, 26, 34}));
}

// The source widget ends at 300, far outside the 120 by 60 screen of the target page. Clamping
// again would shift it to left 120 - 100 = 20, so the unchanged 200 shows that Assign takes the
// rectangles as they are.
TEST_F(MsPage, AssignCopiesRectanglesWithoutClampingAgain) {
    Open({SchemeWidget(0, 200, 20, 100, 10)});
    TMSPageDocument small;
    TRegConfig smallConfig;
    GiveSchemeScreen(smallConfig.Info, 120, 60);
    small.LoadPage(smallConfig, testsupport::SchemePageOf({SchemeWidget(0, 0, 0, 10, 10)}));
    small.Widgets().Items(0).Assign(Doc.Widgets().Items(0));
    EXPECT_EQ(small.Widgets().Items(0).BoundsRect, (TMSRect{200, 20, 300, 30}));
}

TEST_F(MsPage, BadStreamLeavesTheWidgetAsItWas) {
    Open({SchemeWidget(1, 20, 20, 30, 30)});
    TMSWidgetItem& item = Doc.Widgets().Items(0);
    const std::uint8_t bad[] = {6, 17};
    rtl::TMemoryStream stream;
    stream.WriteBuffer(bad, 2);
    // Writing leaves the position at the end. Without the rewind the load would meet an empty
    // stream and throw for that reason, not for the two bytes under test.
    stream.SetPosition(0);
    EXPECT_ANY_THROW(item.LoadFromStream(stream));
    // Type and bounds are both checked after the throw: a failed load must not leave the widget
    // half overwritten.
    EXPECT_EQ(item.Type(), 1);
    EXPECT_EQ(item.BoundsRect, (TMSRect{20, 20, 50, 50}));
}

// ---- Geometry check of the property dialogs ----

class Edits final : public TGeometryEdits {
public:
    // Indexed directly by TGeometryField, so the four field constants must stay within 0..3.
    std::string Texts[4];
    // Keeps each focus request in order, so a test can tell one request from several and see which
    // field got it.
    std::vector<TGeometryField> Focused;
    std::string Text(TGeometryField f) const override { return Texts[f]; }
    void SetText(TGeometryField f, const std::string& t) override { Texts[f] = t; }
    void Focus(TGeometryField f) override { Focused.push_back(f); }
};

TEST(MsWidgetGeometry, FirstBrokenLimitIsOfferedForCorrection) {
    TRegInfo info;
    GiveSchemeScreen(info, 320, 240);
    // After is the text expected in Field once the prompt is answered. In the first case both
    // sizes are too small, yet only the width is asked about, since it is checked before the
    // height. Yes writes the broken limit into the field, and No leaves the text alone.
    struct Case {
        const char* Name;
        std::string W, H;
        TPromptAnswer Answer;
        std::string Message;
        TGeometryField Field;
        std::string After;
    } cases[] = {
        {"narrow and low", "9", "5", TPromptAnswer::Yes,
         "Ошибка. Минимальная ширина элемента равна 10. Исправить?", gfWidth, "10"},
        {"narrow, No", "9", "50", TPromptAnswer::No,
         "Ошибка. Минимальная ширина элемента равна 10. Исправить?", gfWidth, "9"},
        {"too wide", "321", "50", TPromptAnswer::Yes,
         "Ошибка. Максимальная ширина элемента равна 320. Исправить?", gfWidth, "320"},
        {"too low", "50", "9", TPromptAnswer::Yes,
         "Ошибка. Минимальная высота элемента равна 10. Исправить?", gfHeight, "10"},
        {"too high", "50", "241", TPromptAnswer::Yes,
         "Ошибка. Максимальная высота элемента равна 240. Исправить?", gfHeight, "240"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TScriptedPrompt prompt;
        prompt.Answers = {c.Answer};
        Edits edits;
        edits.Texts[gfLeft] = "0";
        edits.Texts[gfTop] = "0";
        edits.Texts[gfWidth] = c.W;
        edits.Texts[gfHeight] = c.H;
        // Marker values: the rectangle is an output that must stay untouched when the check
        // refuses.
        TMSRect rect{1, 2, 3, 4};
        // The result is false even when the user accepts the correction, so a caller has to run
        // the check again on the corrected text. The height 5 of the first case would only come up
        // in that next run.
        EXPECT_FALSE(CheckWidgetGeometry(info, edits, rect));
        ASSERT_EQ(prompt.Shown.size(), 1u);
        EXPECT_EQ(prompt.Shown[0].second, c.Message);
        EXPECT_EQ(edits.Texts[c.Field], c.After);
        EXPECT_EQ(edits.Focused, std::vector<TGeometryField>{c.Field});
        EXPECT_EQ(rect, (TMSRect{1, 2, 3, 4}));
    }
}

// A bad size is refused with a question, but a bad position is moved silently. Left 400 becomes
// 320 - 50 = 270 and top -5 becomes 0. Only the resulting rectangle carries this; the edit field
// still reads 400.
TEST(MsWidgetGeometry, ValidSizeClampsThePositionOnly) {
    TRegInfo info;
    GiveSchemeScreen(info, 320, 240);
    testsupport::TScriptedPrompt prompt;
    Edits edits;
    edits.Texts[gfLeft] = "400";
    edits.Texts[gfTop] = "-5";
    edits.Texts[gfWidth] = "50";
    edits.Texts[gfHeight] = "40";
    TMSRect rect;
    EXPECT_TRUE(CheckWidgetGeometry(info, edits, rect));
    EXPECT_EQ(rect, (TMSRect{270, 0, 320, 40}));
    EXPECT_EQ(edits.Texts[gfLeft], "400");
    EXPECT_TRUE(prompt.Shown.empty());
}

// Two fields are unreadable here, the top and the empty height. One message is shown, for the top,
// and the focus goes there; the message names the field by its caption and quotes the text that
// was typed.
TEST(MsWidgetGeometry, TextThatIsNotANumberIsRefusedByName) {
    TRegInfo info;
    GiveSchemeScreen(info, 320, 240);
    testsupport::TScriptedPrompt prompt;
    Edits edits;
    edits.Texts[gfLeft] = "0";
    edits.Texts[gfTop] = "1x";
    edits.Texts[gfWidth] = "50";
    edits.Texts[gfHeight] = "";
    TMSRect rect;
    EXPECT_FALSE(CheckWidgetGeometry(info, edits, rect));
    ASSERT_EQ(prompt.Shown.size(), 1u);
    EXPECT_EQ(prompt.Shown[0].first, "error");
    EXPECT_NE(prompt.Shown[0].second.find("«Сверху»"), std::string::npos) << prompt.Shown[0].second;
    EXPECT_NE(prompt.Shown[0].second.find("«1x»"), std::string::npos);
    EXPECT_EQ(edits.Focused, std::vector<TGeometryField>{gfTop});
}

// ---- Commit ----

TEST_F(MsPage, CommitReportsTheFirstBrokenLimit) {
    std::vector<TRegMSWidgetItem> trends;
    // Thirteen trends, one more than the limit of 12. With left edges 0 to 240 and a size of 10 by
    // 10 they break no other limit, so the message can only come from the count of the kind.
    for (int i = 0; i < 13; ++i) trends.push_back(SchemeWidget(mswTrend, i * 20, 0, 10, 10));
    Open(trends);
    EXPECT_EQ(CommitError(), "Ошибка. Превышено максимальное количество элементов \"Тренд\" (12) на мнемосхеме");

    // A widget too low is reported before any kind is counted.
    trends.push_back(SchemeWidget(mswValue, 0, 100, 30, 9));
    Open(trends);
    EXPECT_EQ(CommitError(), "Ошибка. Минимальная высота элемента 10");

    Open({SchemeWidget(mswValue, 0, 0, 9, 30)});
    EXPECT_EQ(CommitError(), "Ошибка. Минимальная ширина элемента 10");

    // The last argument sets the widget limit to 2. The page is loaded directly, because Open
    // would call GiveSchemeScreen again without that limit.
    GiveSchemeScreen(Config.Info, 320, 240, 2);
    Doc.LoadPage(Config, testsupport::SchemePageOf({SchemeWidget(0, 0, 0, 10, 10), SchemeWidget(0, 0, 0, 10, 10),
                                 SchemeWidget(0, 0, 0, 10, 10)}));
    EXPECT_EQ(CommitError(), "Ошибка. Превышено максимальное количество элементов (2) на мнемосхеме");

    // The areas are 320 * 200 = 64000 and 320 * 41 = 13120, together 77120 against 320 * 240 =
    // 76800. A height of 40 would meet the limit exactly. Both widgets start at the same corner,
    // so overlapping areas are counted twice.
    Open({SchemeWidget(mswDial, 0, 0, 320, 200), SchemeWidget(mswDial, 0, 0, 320, 41)});
    EXPECT_EQ(CommitError(), "Ошибка. Превышена максимальная суммарная площадь элементов (76800)");
    // A refused commit leaves the page as it was.
    EXPECT_EQ(Doc.Page().Widgets.size(), 2u);
    EXPECT_EQ(WidgetHeight(Doc.Page().Widgets[1]), 41);
}

TEST_F(MsPage, CommitWritesWidgetsInZOrder) {
    Open({SchemeWidget(mswValue, 0, 0, 20, 20), SchemeWidget(mswBar, 50, 0, 20, 20)});
    // The new widget goes to the end of the list, which is the top of the z-order, and is clamped
    // on the way in: 320 - 50 = 270 and 240 - 50 = 190.
    Doc.AddWidget(SchemeWidget(mswDial, 300, 230, 50, 50));
    ASSERT_TRUE(Doc.CommitPage());
    const auto& w = Doc.Page().Widgets;
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[2].Type, mswDial);
    EXPECT_EQ(WidgetLeft(w[2]), 270);
    EXPECT_EQ(WidgetTop(w[2]), 190);
    EXPECT_EQ(Doc.Page().Header[3], 0);
    EXPECT_TRUE(Doc.Page().Picture.empty());
}

// ---- Selection ----

TEST_F(MsPage, SelectionEventsFollowThePrimaryWidget) {
    Open({SchemeWidget(0, 0, 0, 20, 20), SchemeWidget(0, 50, 0, 20, 20), SchemeWidget(0, 100, 0, 20, 20)});
    std::vector<std::pair<int, bool>> heard;
    Doc.OnSelectionChange = [&](int i, bool s) { heard.emplace_back(i, s); };
    // Widget 1 becomes primary and is announced. Selecting 2, 1 again and 0, and unselecting 2,
    // leave the primary as it is and raise nothing. Unselecting 1 reports it gone, clearing
    // reports 0, and SelectAll announces 0 as the new primary.
    Doc.SelectWidget(1);
    Doc.SelectWidget(2);
    Doc.SelectWidget(1);
    Doc.UnselectWidget(2);
    Doc.SelectWidget(0);
    Doc.UnselectWidget(1);  // 0 becomes primary unannounced
    Doc.ClearSelection();
    Doc.SelectAll();
    EXPECT_EQ(heard, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}, {0, false}, {0, true}}));
    EXPECT_EQ(Doc.SelectedIndices(), (std::vector<int>{0, 1, 2}));
}

TEST_F(MsPage, ArrowKeysSelectTheNearestWidget) {
    // 1 and 2 lie at the same distance right of 0: the lower index wins.
    Open({SchemeWidget(0, 100, 100, 20, 20), SchemeWidget(0, 140, 110, 20, 20), SchemeWidget(0, 140, 130, 20, 20),
          SchemeWidget(0, 20, 20, 20, 20)});
    // Widget 3 lies both left of and above 0, so either key reaches it: a neighbour need not be in
    // line. Where no widget lies in the direction, the selection stays, and the key still counts
    // as handled.
    struct Case {
        int From;
        TMSKey Key;
        int To;
    } cases[] = {
        {0, TMSKey::Right, 1}, {0, TMSKey::Left, 3}, {0, TMSKey::Up, 3},
        {1, TMSKey::Right, 1},  // nothing right of it
        {3, TMSKey::Down, 0},   {2, TMSKey::Up, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.From);
        // SelectWidget adds to the selection, so the previous case has to be cleared for its
        // successor to start from a single widget.
        Doc.ClearSelection();
        Doc.SelectWidget(c.From);
        EXPECT_TRUE(Doc.KeyDown(c.Key, {}));
        EXPECT_EQ(Doc.SelectedIndices(), std::vector<int>{c.To});
    }
    EXPECT_FALSE(Doc.Modified());
}

// ---- Undo ----

TEST_F(MsPage, DeletedWidgetsComeBackAtTheirPlacesSelected) {
    std::vector<TRegMSWidgetItem> widgets;
    for (int i = 0; i < 6; ++i) widgets.push_back(SchemeWidget(0, i * 30, 0, 20, 20));
    Open(widgets);
    // Selected out of index order on purpose: undo must bring back this order, 1, 4, 2, and with
    // it the primary widget 1, not merely the same set.
    Doc.SelectWidget(1);
    Doc.SelectWidget(4);
    Doc.SelectWidget(2);
    int changes = 0, adds = 0;
    // The handlers are attached after loading, so the counters hold only what deletion and undo
    // raise: one list change for the three widgets deleted together, then one add for each widget
    // restored.
    Doc.OnWidgetsChange = [&] { ++changes; };
    Doc.OnWidgetAdd = [&](TMSWidgetItem&) { ++adds; };
    Doc.DeleteSelection();
    EXPECT_EQ(Lefts(), (std::vector<int>{0, 90, 150}));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(Doc.Selection().empty());
    std::string hint = "Отменить";
    // The caller passes the start of the hint, and the name of the step to undo is appended in
    // quotes with a line break.
    Doc.GetUndoHint(hint);
    EXPECT_EQ(hint, "Отменить \"Удаление\"\n");

    Doc.Undo();
    EXPECT_EQ(Lefts(), (std::vector<int>{0, 30, 60, 90, 120, 150}));
    EXPECT_EQ(adds, 3);
    EXPECT_EQ(Doc.SelectedIndices(), (std::vector<int>{1, 4, 2}));
    EXPECT_EQ(Doc.SelectedWidget()->Index(), 1);
    Doc.Redo();
    EXPECT_EQ(Lefts(), (std::vector<int>{0, 90, 150}));
}

TEST_F(MsPage, AddAndChangeUndoAndRedo) {
    Open({SchemeWidget(0, 0, 0, 20, 20)});
    int changes = 0, adds = 0;
    Doc.OnWidgetsChange = [&] { ++changes; };
    Doc.OnWidgetAdd = [&](TMSWidgetItem&) { ++adds; };
    Doc.AddWidget(SchemeWidget(mswBar, 40, 40, 30, 30));
    Doc.Undo();
    EXPECT_EQ(Doc.Widgets().Count(), 1);
    // The count of 1 comes from the undo, which removes the widget. Adding raises OnWidgetAdd
    // instead, once for the first add and once more for the redo.
    EXPECT_EQ(changes, 1);
    Doc.Redo();
    ASSERT_EQ(Doc.Widgets().Count(), 2);
    EXPECT_EQ(Doc.Widgets().Items(1).Type(), mswBar);
    EXPECT_EQ(Doc.SelectedIndices(), std::vector<int>{1});
    EXPECT_EQ(adds, 2);

    // A copy, not a reference: the change below overwrites the record in the list, and the
    // comparison needs the old one.
    const TRegMSWidgetItem before = Doc.Widgets().Items(1).Widget;
    Doc.ChangeWidget(1, SchemeWidget(mswBar, 100, 100, 50, 50));
    Doc.Undo();
    EXPECT_EQ(Doc.Widgets().Items(1).Widget, before);
    Doc.Redo();
    EXPECT_EQ(Doc.Widgets().Items(1).Left(), 100);
    Doc.Undo();
    EXPECT_EQ(Doc.Widgets().Items(1).Widget, before);

    // A new change after an undo drops what could be redone.
    EXPECT_TRUE(Doc.CanRedo());
    Doc.MoveWidget(0, 5, 5);  // moves record no step
    EXPECT_TRUE(Doc.CanRedo());
    EXPECT_EQ(Doc.Widgets().Items(0).BoundsRect, (TMSRect{5, 5, 25, 25}));
    Doc.MoveWidget(0, -50, 400);
    // Clamped on both axes: left stops at 0 and top at 240 - 20 = 220.
    EXPECT_EQ(Doc.Widgets().Items(0).BoundsRect, (TMSRect{0, 220, 20, 240}));
    Doc.AddWidget(SchemeWidget(0, 0, 0, 20, 20));
    EXPECT_FALSE(Doc.CanRedo());
}

TEST_F(MsPage, IndexMovesUndoToFormerPlaces) {
    Open({SchemeWidget(0, 0, 0, 20, 20), SchemeWidget(0, 10, 0, 20, 20), SchemeWidget(0, 20, 0, 20, 20),
          SchemeWidget(0, 30, 0, 20, 20)});
    // Widgets 0 and 2 brought to the front, as the ordering commands record it.
    auto action = std::make_unique<TMSWidgetURIndexAction>();
    // The second move starts from index 1, because taking widget 0 away shifted widget 2 down by
    // one. The lefts go 0 10 20 30, then 10 20 30 0, then 10 30 0 20. Undo has to take the moves
    // back last first; in recorded order it would end at 20 0 10 30.
    Doc.Widgets().Move(0, 3);
    action->AddMove(0, 3);
    Doc.Widgets().Move(1, 3);
    action->AddMove(1, 3);
    // The moves are already done at this point. PushUndo takes ownership of the action and only
    // records it, as the unchanged order in the next check shows.
    Doc.PushUndo(std::move(action));
    EXPECT_EQ(Lefts(), (std::vector<int>{10, 30, 0, 20}));
    Doc.Undo();
    EXPECT_EQ(Lefts(), (std::vector<int>{0, 10, 20, 30}));
    Doc.Redo();
    EXPECT_EQ(Lefts(), (std::vector<int>{10, 30, 0, 20}));
}

TEST_F(MsPage, AHundredChangesUndoAHundredTimes) {
    Open({SchemeWidget(0, 0, 0, 20, 20)});
    // Successive changes of the same widget must not be merged into one step, and the history must
    // hold at least a hundred of them.
    for (int i = 1; i <= 100; ++i) Doc.ChangeWidget(0, SchemeWidget(0, i, 0, 20, 20));
    EXPECT_EQ(Doc.Widgets().Items(0).Left(), 100);
    int undone = 0;
    while (Doc.CanUndo()) Doc.Undo(), ++undone;
    EXPECT_EQ(undone, 100);
    EXPECT_EQ(Doc.Widgets().Items(0).Left(), 0);
    std::string hint = "x";
    Doc.GetUndoHint(hint);
    // With nothing left to undo, the hint text is returned as it was passed in.
    EXPECT_EQ(hint, "x");
}

TEST_F(MsPage, AChangeWhileDraggingRecordsTheDragFirst) {
    Open({SchemeWidget(0, 0, 0, 20, 20), SchemeWidget(0, 100, 100, 40, 40)});
    Doc.SetDragDistance(4);
    // The press lands in widget 1, which covers 100 to 140. The move by 30 exceeds the drag
    // distance of 4, so the widget follows to left 130.
    Doc.MouseDown(120, 120, {});
    Doc.MouseMove(150, 120, true);
    EXPECT_EQ(Doc.Widgets().Items(1).Left(), 130);
    Doc.DeleteSelection();  // the Delete key with the button still held
    // The deletion has ended the drag, so the rest of the mouse movement must neither move a
    // widget nor record a step.
    Doc.MouseMove(180, 120, true);
    Doc.MouseUp(180, 120);
    ASSERT_EQ(Doc.Widgets().Count(), 1);
    Doc.Undo();
    ASSERT_EQ(Doc.Widgets().Count(), 2);
    // The drag and the deletion are separate steps, with the drag beneath: the first undo restores
    // the widget at its dragged place 130, the second returns it to 100.
    EXPECT_EQ(Doc.Widgets().Items(1).Left(), 130);
    Doc.Undo();
    EXPECT_EQ(Doc.Widgets().Items(1).Left(), 100);
    EXPECT_FALSE(Doc.CanUndo());

    // Undo itself with the button held ends the drag as one step too.
    Doc.MouseDown(120, 120, {});
    Doc.MouseMove(120, 150, true);
    // The drag has moved the widget to top 130 without a recorded step. Undo first closes it as a
    // step and then takes that step back, which is why redo is available at the end.
    Doc.Undo();
    EXPECT_EQ(Doc.Widgets().Items(1).Top(), 100);
    Doc.MouseMove(120, 190, true);
    Doc.MouseUp(120, 190);
    EXPECT_EQ(Doc.Widgets().Items(1).Top(), 100);
    EXPECT_FALSE(Doc.CanUndo());
    EXPECT_TRUE(Doc.CanRedo());
}

TEST_F(MsPage, ClearSchemeLeavesNothingToUndo) {
    Open({SchemeWidget(0, 0, 0, 20, 20), SchemeWidget(0, 30, 0, 20, 20)});
    Doc.AddWidget(SchemeWidget(0, 60, 0, 20, 20));
    // Leaves a step that could be redone, so the check after clearing shows that both directions
    // of the history are dropped.
    Doc.Undo();
    Doc.SelectAll();
    Doc.ClearScheme();
    EXPECT_EQ(Doc.Widgets().Count(), 0);
    EXPECT_FALSE(Doc.CanUndo());
    EXPECT_FALSE(Doc.CanRedo());
    EXPECT_TRUE(Doc.Modified());
    EXPECT_FALSE(Doc.HasBackgroundImage());
}

}  // namespace
