// The display settings, display page and tablo page frames without their
// windows: layouts by device, the tablo row, page and slot moves, what
// Apply keeps, the channel picker's scale presets, the copy menu, the
// scheme editor's call and the checks.

#include <gtest/gtest.h>

#include "ChannelFixtures.h"
#include "GridFakes.h"
#include "ScriptedFrameHost.h"
#include "configurator/core/Configdisplayframe.h"
#include "configurator/core/Configdisplaypageframe.h"
#include "configurator/core/Configtabloframe.h"
#include "support/ConfigBuilder.h"
#include "support/SchemePageForge.h"
#include "support/ScriptedPrompt.h"

using namespace frametest;
using testsupport::ConfigBuilder;
using DC = TDisplayFrameModel::TCol;
using PC = TDisplayPageFrameModel::TCol;

namespace {

// With the display counts and lists a load derives.
std::unique_ptr<TRegConfig> Derived(std::unique_ptr<TRegConfig> config) {
    config->Info.BuildDerivedTables();
    return config;
}

// The usual device of these tests: three pages of 16 slots, a tablo and schemes. Tests pick
// channels by index, so the counts matter: AI 3 is the last analogue input and AO 2 is the scaled
// output after two current outputs.
std::unique_ptr<TRegConfig> DisplayPlant(std::uint32_t firmware = RegVersion(2, 1, 140)) {
    return Derived(
        ConfigBuilder(firmware).AI(4).AO(2, 1).DI(2).DO(2).Summators(2).Counters(1).Totalisers(2).Pages(3, 16).Tablo().Schemes().Make());
}

std::string CellText(rtl::TGridSource& source, int col, int row) { return gridfakes::Look(source, col, row).Text; }

}  // namespace

// ---- Display settings ----

TEST(DisplayFrame, TheTabloRowIsNamedEditsBackgroundAndDescriptionAndStaysInPlace) {
    auto config = DisplayPlant();
    config->Tablo.Background = 1;
    TScriptedFrameHost host;
    TDisplayFrameModel model(host);
    model.SetConfig(config.get());
    // One header row, three pages and the tablo make five rows, which puts the tablo last, at row
    // 4.
    ASSERT_EQ(model.Layout().RowCount(), 5);
    EXPECT_EQ(model.TabloRow(), 4);
    EXPECT_EQ(CellText(model, DC::colPage, 4), "Табло");
    EXPECT_EQ(CellText(model, DC::colView, 4), "табло");
    EXPECT_EQ(CellText(model, DC::colBackground, 4), "белый");
    // The tablo has no direction, so that cell is grey and has no editor, while background and
    // description can be edited as on a page.
    EXPECT_EQ(gridfakes::Look(model, DC::colDirection, 4).Background, rtl::TGridBackground::ButtonFace);
    rtl::TGridEditor e;
    EXPECT_FALSE(model.CreateEditor(DC::colDirection, 4, e));
    ASSERT_TRUE(model.CreateEditor(DC::colLabel, 4, e));
    // The tablo's description may be longer than a page's, 23 characters against 15, so the limit
    // has to be chosen by row. The 13 characters stored next fit both.
    EXPECT_EQ(e.MaxLength, 23);
    model.StoreEditor(DC::colLabel, 4, gridfakes::Text("цех номер два"));
    EXPECT_EQ(config->Tablo.Label, "цех номер два");
    // The editor is reset before it is used again, so nothing left from the tablo row can pass for
    // an answer about the page row.
    ASSERT_TRUE(model.CreateEditor(DC::colLabel, 1, e = {}));
    EXPECT_EQ(e.MaxLength, 15);

    // Neither dragged nor a target.
    EXPECT_FALSE(model.CanMoveRow(4, 1));
    EXPECT_FALSE(model.CanMoveRow(2, 4));
    EXPECT_TRUE(model.CanMoveRow(3, 1));

    auto plain = Derived(ConfigBuilder(RegVersion(2, 1, 140)).Pages(3, 16).Make());
    // The same model is given another device: the layout must be worked out anew, and row 4, now
    // outside the grid, reads as empty instead of showing the old tablo.
    model.SetConfig(plain.get());
    EXPECT_EQ(model.Layout().RowCount(), 4);
    EXPECT_EQ(CellText(model, DC::colPage, 4), "");
}

TEST(DisplayFrame, DraggingPageThreeAbovePageOneMovesItsSettingsSlotsAndScheme) {
    auto config = DisplayPlant();
    const char* labels[] = {"один", "два", "три"};
    // Each page gets contents that identify it in three places: its label, the input index in slot
    // 0, and a scheme with p + 1 widgets. This shows whether the parts of a page move together.
    for (unsigned p = 0; p < 3; ++p) {
        config->DisplayPages[p].Label = labels[p];
        config->DisplayPages[p].Channels[0].Channel = {ckAI, std::uint32_t(p)};
        config->MS.Pages[p] = testsupport::SchemePageOf(std::vector<TRegMSWidgetItem>(p + 1, testsupport::SchemeWidget(0, 0, 0, 10, 10)));
    }
    config->DisplayPages[2].Background = 1;
    TScriptedFrameHost host;
    TDisplayFrameModel model(host);
    model.SetConfig(config.get());
    ASSERT_TRUE(model.CanMoveRow(3, 1));
    // Dragging row 3 to row 1 shifts the pages between down by one, so the order один, два, три
    // becomes три, один, два.
    for (const auto& [a, b] : rtl::GridMoveExchanges(3, 1)) model.ExchangeRows(a, b);
    EXPECT_EQ(config->DisplayPages[0].Label, "три");
    EXPECT_EQ(config->DisplayPages[1].Label, "один");
    EXPECT_EQ(config->DisplayPages[2].Label, "два");
    EXPECT_EQ(config->DisplayPages[0].Background, 1);
    EXPECT_EQ(config->DisplayPages[0].Channels[0].Channel.Index, 2u);
    // Schemes are kept apart from the pages, in MS.Pages, so they have to be exchanged along with
    // them. The third page's three widgets now belong to page 0.
    EXPECT_EQ(config->MS.Pages[0].Widgets.size(), 3u);
    EXPECT_EQ(config->MS.Pages[1].Widgets.size(), 1u);
    // The page number belongs to the position and not to the moved page, so the first column still
    // counts 1, 2, 3.
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(CellText(model, DC::colPage, row), std::to_string(row));
    EXPECT_EQ(CellText(model, DC::colBackground, 1), "белый");
}

TEST(DisplayFrame, ApplyKeepsWhatTheListsDoNotShowAndClampsWhatIsPicked) {
    auto config = DisplayPlant();
    // The test depends on this: on a device without the visual alarm mode, Apply must leave the
    // stored value alone whatever choice is passed.
    ASSERT_FALSE(config->Info.HasVisualAlarmMode());
    config->VisualAlarmMode = 1;
    config->TrendDir = 7;  // outside the list
    TScriptedFrameHost host;
    TDisplayFrameModel model(host);
    model.SetConfig(config.get());
    EXPECT_EQ(model.VisualAlarmChoice(), std::optional<int>(1));
    // A value outside the list has no choice to show. The empty choice goes back into Apply and
    // means "leave it", so opening and applying the settings without a change keeps 7.
    EXPECT_EQ(model.TrendDirectionChoice(), std::nullopt);
    model.Apply(model.VisualAlarmChoice(), model.TrendDirectionChoice());
    EXPECT_EQ(config->VisualAlarmMode, 1);
    EXPECT_EQ(config->TrendDir, 7);
    // The 5 is ignored because the device lacks the setting, while the direction takes the 1 that
    // was really picked.
    model.Apply(5, 1);
    EXPECT_EQ(config->VisualAlarmMode, 1);
    EXPECT_EQ(config->TrendDir, 1);

    // A grid list stores only what the user picked, held to its list.
    config->DisplayPages[1].View = 9;
    EXPECT_EQ(CellText(model, DC::colView, 2), "{9}");
    rtl::TGridEditor e;
    ASSERT_TRUE(model.CreateEditor(DC::colView, 2, e));
    // An unknown view selects no item, so the list does not pretend that the page has one of its
    // views.
    EXPECT_EQ(e.ItemIndex, -1);
    model.StoreEditor(DC::colView, 2, gridfakes::Combo(40));
    // An item past the end is held to the last view the device has, so 40 does not get stored as
    // it is.
    EXPECT_EQ(config->DisplayPages[1].View, config->Info.DisplayPageKindCount - 1);
}

TEST(DisplayFrame, ColumnsFollowTheDevice) {
    struct Case {
        std::uint32_t Firmware;
        bool Trend, TapeScale, Label;
    };
    // The columns arrive at different versions: 2.0.1 has none of the three, 2.1.50 has the trend
    // and label columns, and 2.1.140 has the tape scale as well.
    for (const Case& c : {Case{RegVersion(2, 1, 140), true, true, true}, Case{RegVersion(2, 1, 50), true, false, true},
                          Case{RegVersion(2, 0, 1), false, false, false}}) {
        SCOPED_TRACE(c.Firmware);
        auto config = Derived(ConfigBuilder(c.Firmware).Pages(2, 16).Make());
        TScriptedFrameHost host;
        TDisplayFrameModel model(host);
        model.SetConfig(config.get());
        const auto& l = model.Layout();
        EXPECT_EQ(l.ColWidth(DC::colTrend) > 0, c.Trend);
        EXPECT_EQ(l.ColWidth(DC::colTapeScale) > 0, c.TapeScale);
        EXPECT_EQ(l.ColWidth(DC::colLabel) > 0, c.Label);
        // These configurations are built without schemes, so the scheme column stays hidden even
        // on the newest firmware here.
        EXPECT_EQ(l.ColWidth(DC::colScheme), 0);
        EXPECT_EQ(l.ColWidth(DC::colDirection), TDisplayFrameModel::DisplayColWidth + 20);
        rtl::TGridEditor e;
        // A hidden column is also closed to editing and painted grey, so the cell cannot be
        // changed by a call that bypasses the layout.
        EXPECT_EQ(model.CreateEditor(DC::colTrend, 1, e), c.Trend);
        EXPECT_EQ(gridfakes::Look(model, DC::colTrend, 1).Background == rtl::TGridBackground::ButtonFace, !c.Trend);
    }
}

TEST(DisplayFrame, TheSchemeButtonOpensTheEditorAndReadsChangeOnceThePageHoldsSomething) {
    auto config = DisplayPlant();
    config->DisplayPages[0].Label = "метка";
    TScriptedFrameHost host;
    TDisplayFrameModel model(host);
    model.SetConfig(config.get());
    rtl::TGridEditor e;
    ASSERT_TRUE(model.CreateEditor(DC::colScheme, 1, e));
    EXPECT_EQ(e.Kind, rtl::TGridEditorKind::Button);
    // The button's text follows the contents of the page: "создать" while its scheme is empty,
    // "изменить" once it holds something.
    EXPECT_EQ(e.Text, "создать");
    EXPECT_TRUE(gridfakes::Look(model, DC::colScheme, 1).ButtonLook);

    std::vector<std::string> captions;
    bool accept = false;
    // Stands in for the editor window. It notes the caption on each call, refuses until accept is
    // set and then writes one widget into the page; its result tells the model whether the edit
    // was accepted.
    model.SchemeEditor = [&](const TRegConfig&, const std::string& caption, TRegMSConfigPageItem& page) {
        captions.push_back(caption);
        if (!accept) return false;
        page = testsupport::SchemePageOf({testsupport::SchemeWidget(0, 5, 5, 40, 16)});
        return true;
    };
    // A refused edit leaves both the page and the button's text as they were.
    model.EditorButtonClick(DC::colScheme, 1, e);
    EXPECT_EQ(e.Text, "создать");
    EXPECT_TRUE(config->MS.Pages[0].IsEmpty());
    accept = true;
    model.EditorButtonClick(DC::colScheme, 1, e);
    EXPECT_EQ(e.Text, "изменить");
    EXPECT_EQ(CellText(model, DC::colScheme, 1), "изменить");
    // Only the edited page changes its text; the page in the next row is still empty.
    EXPECT_EQ(CellText(model, DC::colScheme, 2), "создать");
    model.EditorButtonClick(DC::colScheme, 3, e);
    // The cancelled call is in the list too. A page without a label leaves out the brackets but
    // keeps the space after its number.
    EXPECT_EQ(captions, (std::vector<std::string>{"Мнемосхема - страница 1 (метка)", "Мнемосхема - страница 1 (метка)",
                                                  "Мнемосхема - страница 3 "}));

    // A scheme part whose header says it holds nothing reads "создать".
    config->MS.Header[0] = 0;
    // The header outranks the pages: with its first entry at 0 the scheme part counts as empty,
    // although page 0 still holds the widget stored above.
    EXPECT_EQ(CellText(model, DC::colScheme, 1), "создать");
}

// ---- Display page ----

TEST(DisplayPageFrame, ControlsAndColumnsByDevice) {
    auto config = DisplayPlant();
    TScriptedFrameHost host;
    TDisplayPageFrameModel model(host);
    model.SetConfig(config.get());
    const TDisplayPageControls& c = model.Controls();
    EXPECT_TRUE(c.TrendMode);
    EXPECT_TRUE(c.Label);
    EXPECT_TRUE(c.Divisions);
    EXPECT_EQ(c.MaxDivisions, 30);
    EXPECT_TRUE(c.TapeScale);
    EXPECT_TRUE(c.SchemeButton);
    EXPECT_TRUE(c.Counters);
    // Sixteen slots and one header row.
    EXPECT_EQ(model.Layout().RowCount(), 17);
    EXPECT_EQ(model.Layout().ColWidth(PC::colLineWidth), 65);
    // No page is shown until ShowPage is called; setting a configuration does not choose one.
    EXPECT_EQ(model.ShownPage(), -1);

    // The slot needs a channel first, because an empty slot offers no editor but the one for its
    // channel.
    config->DisplayPages[0].Channels[0].Channel = {ckAI, 0};
    model.ShowPage(0);
    rtl::TGridEditor e;
    ASSERT_TRUE(model.CreateEditor(PC::colLineWidth, 1, e));
    EXPECT_EQ(e.Items, (std::vector<std::string>{"1", "2", "3", "4", "5"}));

    // One line width: no column, no editor.
    config->Info.TrendNumberCount = 1;
    // The lists are derived from the counts, so they are rebuilt after the count changes, and the
    // configuration is set again so that the layout is worked out from them.
    config->Info.BuildDisplayLists();
    model.SetConfig(config.get());
    // A choice of one width is no choice, so the column disappears and its cell refuses an editor.
    EXPECT_EQ(model.Layout().ColWidth(PC::colLineWidth), 0);
    EXPECT_FALSE(model.CreateEditor(PC::colLineWidth, 1, e = {}));

    auto old = Derived(ConfigBuilder(RegVersion(1, 9, 0)).AI(2).Pages(1, 16).Make());
    model.SetConfig(old.get());
    EXPECT_FALSE(model.Controls().TrendMode);
    EXPECT_FALSE(model.Controls().Label);
    EXPECT_FALSE(model.Controls().Divisions);
    EXPECT_FALSE(model.Controls().Counters);
    EXPECT_FALSE(model.Controls().SchemeButton);
}

TEST(DisplayPageFrame, ScaleCellsOfADiscreteSlotByFirmware) {
    // editable says whether the scale limits of a discrete channel can be changed: the old
    // firmware allows it, the recent one does not.
    for (const auto& [firmware, editable] : {std::pair{RegVersion(2, 1, 140), false}, std::pair{RegVersion(1, 5, 0), true}}) {
        SCOPED_TRACE(firmware);
        auto config = Derived(ConfigBuilder(firmware).AI(2).DI(2).Pages(2, 16).Make());
        // Slot 1 is grid row 2, below the single header row, and slot 2 in row 3 is left empty for
        // the last checks.
        config->DisplayPages[0].Channels[1].Channel = {ckDI, 0};
        TScriptedFrameHost host;
        TDisplayPageFrameModel model(host);
        model.SetConfig(config.get());
        model.ShowPage(0);
        rtl::TGridEditor e;
        for (int col : {PC::colLineWidth, PC::colLow, PC::colHigh}) {
            // The flag speaks only for the two scale limits, so the line width cell is checked
            // just for 2.1.140, where all three cells are grey.
            if (col == PC::colLineWidth && editable) continue;
            EXPECT_EQ(model.CreateEditor(col, 2, e = {}), editable && col != PC::colLineWidth) << col;
            EXPECT_EQ(gridfakes::Look(model, col, 2).Background == rtl::TGridBackground::ButtonFace, !editable) << col;
        }
        // The empty slot has nothing but its channel button.
        EXPECT_TRUE(model.CreateEditor(PC::colChannel, 3, e = {}));
        EXPECT_FALSE(model.CreateEditor(PC::colColor, 3, e = {}));
        EXPECT_FALSE(model.CreateEditor(PC::colLow, 3, e = {}));
    }
}

// The same slot is given channels of different kinds in turn, so each check also shows that the
// previous preset was replaced, or, for a discrete input, left alone.
TEST(DisplayPageFrame, ThePickerPresetsTheScaleByTheChannelsKind) {
    auto config = DisplayPlant();
    float low = 0, high = 0;
    int lowDigits = 0, highDigits = 0;
    // The expected limits are asked from the configuration, so the test does not depend on the
    // scale the builder gives its inputs.
    ASSERT_TRUE(config->GetAIScale(1, low, highDigits, high, lowDigits));
    // The scale is kept as a whole number with its count of decimals: -25 with 1 is -2.5, and 1255
    // with 1 is 125.5.
    config->AO[2].ScaleLow = {-25, 1};
    config->AO[2].ScaleHigh = {1255, 1};
    config->AO[2].Digits.Value = 3;
    TScriptedFrameHost host;
    TDisplayPageFrameModel model(host);
    model.SetConfig(config.get());
    model.ShowPage(1);
    TRegDisplayPageChannelConfig& slot = config->DisplayPages[1].Channels[0];
    rtl::TGridEditor button;
    ASSERT_TRUE(model.CreateEditor(PC::colChannel, 1, button));

    // The answer is queued before the click, because the click opens the menu and reads the answer
    // at once. The same button editor is used throughout, so its text shows the latest choice.
    const auto pick = [&](const std::vector<std::string>& path) {
        host.MenuAnswers.push_back(path);
        model.EditorButtonClick(PC::colChannel, 1, button);
    };
    const TMenuItem& menu = model.ChannelMenu();
    ASSERT_FALSE(menu.Items.empty());
    // Finds the captions leading to a channel by walking the menu depth-first. A caption is added
    // on the way down and taken off again when its branch does not hold the channel, so the path
    // is complete on success and empty on failure.
    const auto leafOf = [&](std::uint8_t kind, unsigned index) {
        std::vector<std::string> path;
        // A std::function is needed because the lambda calls itself through its own name.
        std::function<bool(const TMenuItem&)> walk = [&](const TMenuItem& level) {
            for (const TMenuItem& item : level.Items) {
                path.push_back(item.Caption);
                // A leaf's tag holds the kind above bit 16 and the index below it. Separators have
                // no children either and are excluded so that one is not taken for a channel.
                if (item.Items.empty() ? item.Tag == (std::int32_t(kind) << 16 | std::int32_t(index)) && !item.Separator
                                       : walk(item))
                    return true;
                path.pop_back();
            }
            return false;
        };
        // EXPECT is used because ASSERT returns without a value and so does not compile in a
        // lambda that returns a path.
        EXPECT_TRUE(walk(menu)) << int(kind) << " " << index;
        return path;
    };

    pick(leafOf(ckAI, 1));
    EXPECT_EQ(slot.Channel, (TRegChannelRef{ckAI, 1}));
    EXPECT_FLOAT_EQ(slot.ScaleLow, low);
    EXPECT_FLOAT_EQ(slot.ScaleHigh, high);
    EXPECT_EQ(button.Text, config->GetPageChannelName(slot));
    // Slot 0 is grid row 1, so this is the row to repaint after the choice.
    EXPECT_EQ(host.Repainted.back(), 1);

    pick(leafOf(ckAO, 0));  // a current output: its range
    EXPECT_FLOAT_EQ(slot.ScaleLow, 4.0f);
    EXPECT_FLOAT_EQ(slot.ScaleHigh, 20.0f);
    EXPECT_EQ(slot.ScaleHighDigits, 2);
    pick(leafOf(ckAO, 2));  // a scaled one: its scale and digits
    EXPECT_FLOAT_EQ(slot.ScaleLow, -2.5f);
    EXPECT_FLOAT_EQ(slot.ScaleHigh, 125.5f);
    // The digits come from the output's own Digits setting, 3, and not from the single decimal its
    // scale limits are stored with.
    EXPECT_EQ(slot.ScaleLowDigits, 3);
    EXPECT_EQ(slot.ScaleHighDigits, 3);

    pick(leafOf(ckTTL, 0));
    EXPECT_FLOAT_EQ(slot.ScaleLow, 0.0f);
    EXPECT_FLOAT_EQ(slot.ScaleHigh, 100.0f);
    // A ckTTL channel gets a fixed range of 0 to 100 with one digit.
    EXPECT_EQ(slot.ScaleHighDigits, 1);

    // These two limits match none of the presets above. They are still there after a discrete
    // input is picked, which shows that this kind brings no scale of its own.
    slot.ScaleLow = 3.0f;
    slot.ScaleHigh = 7.0f;
    OfferDIModes(*config, 0xFF, false);
    config->DI[1].ModeIndex = 1;  // "дискретный": offered by the picker
    ASSERT_TRUE(config->DI[1].IsUsed());
    pick(leafOf(ckDI, 1));
    EXPECT_EQ(slot.Channel, (TRegChannelRef{ckDI, 1}));
    EXPECT_FLOAT_EQ(slot.ScaleLow, 3.0f);
    EXPECT_FLOAT_EQ(slot.ScaleHigh, 7.0f);

    // A closed menu changes nothing.
    pick({});
    EXPECT_EQ(slot.Channel, (TRegChannelRef{ckDI, 1}));
}

TEST(DisplayPageFrame, ColourAndWidthCellsOutsideTheDevicesListsStayUntilEdited) {
    auto config = DisplayPlant();
    TRegDisplayPageChannelConfig& slot = config->DisplayPages[0].Channels[0];
    slot.Channel = {ckAI, 0};
    // Neither value is in the device's lists: the colour number is beyond the known colours and
    // the widths end at 5. Both must survive being shown.
    slot.Color = 200;
    slot.LineWidth = 9;
    TScriptedFrameHost host;
    TDisplayPageFrameModel model(host);
    model.SetConfig(config.get());
    model.ShowPage(0);
    EXPECT_FALSE(model.SlotSwatch(0).Known);
    // The colour cell is painted from the swatch and not from text, so an unknown colour shows up
    // in SlotSwatch, while an unknown width is written in braces.
    EXPECT_TRUE(gridfakes::Look(model, PC::colColor, 1).CustomPaint);
    EXPECT_EQ(CellText(model, PC::colLineWidth, 1), "{9}");
    rtl::TGridEditor e;
    ASSERT_TRUE(model.CreateEditor(PC::colColor, 1, e));
    EXPECT_TRUE(e.OwnerDraw);
    // Nothing is selected, so merely opening the list does not replace the stored colour.
    EXPECT_EQ(e.ItemIndex, -1);
    EXPECT_EQ(int(e.Items.size()), int(config->Info.TrendColorCount));
    model.StoreEditor(PC::colColor, 1, gridfakes::Combo(99));
    // A picked item is held to the list: 99 becomes the last colour, which is then a known one.
    EXPECT_EQ(slot.Color, config->Info.TrendColorCount - 1);
    EXPECT_TRUE(model.SlotSwatch(0).Known);

    // The device's "no colour" is white with a cross.
    config->Info.TrendColors[2] = NoTrendColour;
    // The marker is a colour the device does list, so the swatch is both known and without a
    // colour, which is different from an unknown number.
    slot.Color = 2;
    const TSlotSwatch none = model.SlotSwatch(0);
    EXPECT_TRUE(none.Known && none.NoColour);
    EXPECT_EQ(none.Colour, 0xFFFFFFu);
    EXPECT_TRUE(model.ColourItem(2).NoColour);
    // -1 is the item index the editor has when the stored colour is not in the list.
    EXPECT_FALSE(model.ColourItem(-1).Known);
}

TEST(DisplayPageFrame, ApplyStoresTheControlsAndKeepsWhatTheyCannotShow) {
    auto config = DisplayPlant();
    TRegDisplayPageConfig& page = config->DisplayPages[1];
    // All three values lie outside what the controls can show; for the divisions the limit is 30.
    page.TrendMode = 6;
    page.TapeScale = 12;
    page.Divisions = 44;
    TScriptedFrameHost host;
    TDisplayPageFrameModel model(host);
    model.SetConfig(config.get());
    model.ShowPage(7);
    // A page number past the end shows the last page: 7 becomes 2 on a device with three pages.
    EXPECT_EQ(model.ShownPage(), 2);
    model.ShowPage(1);
    TDisplayPageChoices c = model.Choices();
    // An empty choice stands for a stored value that its list cannot show, and Apply skips a field
    // whose choice is empty.
    EXPECT_EQ(c.TrendMode, std::nullopt);
    EXPECT_EQ(c.TapeScale, std::nullopt);
    c.Divisions.reset();  // untouched
    c.Label = "котёл";
    c.Background = 1;
    c.ShownSM = 2;
    model.Apply(c);
    // Only the fields that were filled in have changed; the three values the controls cannot show
    // are still those set at the start.
    EXPECT_EQ(page.TrendMode, 6);
    EXPECT_EQ(page.TapeScale, 12);
    EXPECT_EQ(page.Divisions, 44);
    EXPECT_EQ(page.Label, "котёл");
    EXPECT_EQ(page.Background, 1);
    EXPECT_EQ(page.ShownSM, 2);
    c.TrendMode = 5;
    c.Divisions = 31;
    model.Apply(c);
    // What the user does pick is held to its range: trend mode 5 becomes 1, the last one, and 31
    // divisions become 30.
    EXPECT_EQ(page.TrendMode, 1);
    EXPECT_EQ(page.Divisions, 30);
}

TEST(DisplayPageFrame, SlotMovesCarryEveryField) {
    auto config = DisplayPlant();
    auto& slots = config->DisplayPages[0].Channels;
    // Each field gets a value of its own, so that one forgotten in the exchange would show in the
    // comparison of the whole slot.
    slots[3] = {{ckAO, 1}, 4, 2, -5.0f, 2, 5.0f, 2};
    TScriptedFrameHost host;
    TDisplayPageFrameModel model(host);
    model.SetConfig(config.get());
    model.ShowPage(0);
    const TRegDisplayPageChannelConfig moved = slots[3];
    ASSERT_TRUE(model.CanMoveRow(4, 1));
    // Row 16 is the last slot, so row 17 is outside the grid and no target.
    EXPECT_FALSE(model.CanMoveRow(4, 17));
    // Grid row 4 is slot 3 and row 1 is slot 0; the slots in between move down by one.
    for (const auto& [a, b] : rtl::GridMoveExchanges(4, 1)) model.ExchangeRows(a, b);
    EXPECT_EQ(slots[0], moved);
    EXPECT_TRUE(slots[1].IsEmpty() || slots[1].Channel.Kind != ckAO);
}

TEST(DisplayPageFrame, TheCopyMenuCopiesIntoOnePageAllOrTheChosenOnes) {
    auto config = DisplayPlant();
    // The page to copy has a label, a channel and a scheme, so the copy can be checked in all
    // three; the scheme is stored apart from the page.
    config->DisplayPages[1].Label = "насосы";
    config->DisplayPages[1].Channels[2].Channel = {ckAO, 0};
    config->MS.Pages[1] = testsupport::SchemePageOf({testsupport::SchemeWidget(0, 1, 1, 20, 10)});
    TScriptedFrameHost host;
    TDisplayPageFrameModel model(host);
    model.SetConfig(config.get());
    model.ShowPage(1);
    // The shown page is left out of its own menu, so only pages 1 and 3 are offered. The
    // separators appear as "-" among the captions.
    const TMenuItem menu = model.CopyMenu();
    EXPECT_EQ(Captions(menu), (std::vector<std::string>{"выбрать страницы...", "-", "страницу &1", "страницу &3", "-",
                                                        "во все страницы"}));
    EXPECT_EQ(menu.Items[2].Hint, "Копировать в страницу №1|Копировать текущую страницу в страницу №1");
    EXPECT_EQ(menu.Items[0].Tag, TDisplayPageFrameModel::CopyChosenTag);

    // Copies into each of the other pages without asking, so no dialog answer is needed here.
    model.CopyMenuChoice(TDisplayPageFrameModel::CopyAllTag);
    for (unsigned p : {0u, 2u}) {
        EXPECT_EQ(config->DisplayPages[p].Label, "насосы");
        EXPECT_EQ(config->DisplayPages[p].Channels[2].Channel.Kind, ckAO);
        EXPECT_EQ(config->MS.Pages[p].Widgets.size(), 1u) << p;
    }

    // Page 0 is renamed after the first copy so that the next one can show that a page not chosen
    // keeps its label.
    config->DisplayPages[0].Label = "первая";
    host.DialogAnswers = {true};
    // The choice names pages by index from 0: 2 is page 3, which is the second row the dialog
    // offers.
    host.CopyChoice = {2};
    model.CopyMenuChoice(TDisplayPageFrameModel::CopyChosenTag);
    EXPECT_EQ(host.CopySource, "Страница 2 (насосы)");
    ASSERT_EQ(host.CopyRows.size(), 2u);
    EXPECT_EQ(host.CopyRows[0].Channel, "Страница 1 (первая)");
    // The row carries the page's index and not its position in the list; the two differ from the
    // shown page on, because that page is left out.
    EXPECT_EQ(host.CopyRows[1].Index, 2);
    EXPECT_EQ(config->DisplayPages[0].Label, "первая");

    auto single = Derived(ConfigBuilder(RegVersion(2, 1, 140)).Pages(1, 16).Make());
    model.SetConfig(single.get());
    model.ShowPage(0);
    // With one page there is no target, so the menu is empty instead of holding disabled items.
    EXPECT_TRUE(model.CopyMenu().Items.empty());
}

TEST(DisplayPageFrame, TheSchemeEditorNeedsALoadedConfigurationOfADeviceWithSchemes) {
    auto config = DisplayPlant();
    config->DisplayPages[2].Label = "схема";
    TScriptedFrameHost host;
    TDisplayPageFrameModel model(host);
    model.SetConfig(config.get());
    model.ShowPage(2);
    std::string caption;
    // Accepts at once without touching the page; only the caption is of interest here.
    model.SchemeEditor = [&](const TRegConfig&, const std::string& c, TRegMSConfigPageItem&) {
        caption = c;
        return true;
    };
    EXPECT_TRUE(model.CanEditScheme());
    EXPECT_TRUE(model.EditScheme());
    EXPECT_EQ(caption, "Мнемосхема - страница 3 (схема)");

    // This device has schemes but its configuration has not been loaded, so there is nothing to
    // edit yet.
    auto empty = Derived(ConfigBuilder(RegVersion(2, 1, 140)).Pages(3, 16).Schemes().NotLoaded().Make());
    model.SetConfig(empty.get());
    EXPECT_FALSE(model.CanEditScheme());
    // The opposite case: the configuration is loaded, but the device has no schemes.
    auto without = Derived(ConfigBuilder(RegVersion(2, 1, 140)).Pages(3, 16).Make());
    model.SetConfig(without.get());
    EXPECT_FALSE(model.CanEditScheme());
}

TEST(DisplayPageFrame, ValidateReportsTheFirstSwitchedOffChannelOrEmptyScale) {
    auto config = DisplayPlant();
    // Both limits are 10, so the scale of this slot on the second page is empty.
    config->DisplayPages[1].Channels[2] = {{ckAI, 1}, 0, 0, 10.0f, 1, 10.0f, 1};
    config->DisplayPages[2].Channels[0].Channel = {ckAI, 3};
    // The signal is remembered so that the input can be switched on again at the end; 0xFF below
    // switches it off.
    const auto on = config->AI[3].Signal;
    ASSERT_TRUE(config->AI[3].IsOn());
    config->AI[3].Signal = 0xFF;
    TScriptedFrameHost host;
    TDisplayPageFrameModel model(host);
    model.SetConfig(config.get());
    // Validation starts from a page without a fault, so it has to change the shown page itself to
    // reach the cell it reports.
    model.ShowPage(0);
    int errors = 0, shown = 0;
    model.OnError = [&] { ++errors; };
    model.OnPageShown = [&] { ++shown; };
    testsupport::TScriptedPrompt prompt;
    frametest::TRecordingFocus focus;
    // The check stops at the first finding: the empty scale on page 1 hides the switched-off
    // channel on page 2 until it is corrected.
    EXPECT_FALSE(model.Validate(focus, prompt));
    EXPECT_EQ(model.ShownPage(), 1);
    EXPECT_EQ(errors, 1);
    // The page change is announced once, so the controls around the grid can follow it.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(focus.Col, PC::colHigh);
    // The focus row counts slots from 0 without the header, while the message counts from 1: row 2
    // is trend №3.
    EXPECT_EQ(focus.Row, 2);
    ASSERT_EQ(prompt.Shown.size(), 1u);
    EXPECT_EQ(prompt.Shown[0].second, "Ошибка [страница 2, тренд №3]. Верхнее и нижнее значение совпадают.");

    // Correcting the scale uncovers the second finding, which puts the focus on the channel cell
    // instead of the scale.
    config->DisplayPages[1].Channels[2].ScaleHigh = 20.0f;
    EXPECT_FALSE(model.Validate(focus, prompt));
    EXPECT_EQ(model.ShownPage(), 2);
    EXPECT_EQ(focus.Col, PC::colChannel);
    EXPECT_EQ(focus.Row, 0);
    EXPECT_EQ(prompt.Shown.back().second, "Ошибка. Страница №3, тренд №1 имеет некорректные настройки.\rКанал " +
                                              config->GetChannelName({ckAI, 3}) + " выключен");

    config->AI[3].Signal = on;
    EXPECT_TRUE(model.Validate(focus, prompt));
    // The successful run adds no message, so the count stays at the two from before.
    EXPECT_EQ(prompt.Shown.size(), 2u);
}

// ---- Tablo ----

TEST(TabloFrame, ValidateFocusesTheFirstUnusableCellColumnFirst) {
    auto config = DisplayPlant();
    // GetCell takes the column first and then the row, both from 0. This cell is emptied so that
    // the faulty one below is the first that can be reported.
    config->Tablo.GetCell(0, 0) = {};
    config->Tablo.GetCell(1, 2).Kind = ckAI;  // row 3, column 2
    config->Tablo.GetCell(1, 2).Index = 2;
    // The cell refers to input 2, and switching that input off makes the cell unusable without
    // touching the cell itself.
    config->AI[2].Signal = 0xFF;
    TScriptedFrameHost host;
    TTabloFrameModel model(host);
    model.SetConfig(config.get());
    int errors = 0;
    model.OnError = [&] { ++errors; };
    testsupport::TScriptedPrompt prompt;
    frametest::TRecordingFocus focus;
    EXPECT_FALSE(model.Validate(focus, prompt));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(focus.Col, 2);  // the grid's column, the fixed one counted
    // The row leaves out the header and counts from 0, while the column above includes the fixed
    // one. Cell (1, 2) therefore gets focus column 2 and row 2, and the message calls it column 2,
    // row 3.
    EXPECT_EQ(focus.Row, 2);
    ASSERT_EQ(prompt.Shown.size(), 1u);
    EXPECT_EQ(prompt.Shown[0].second, "Ошибка. Страница \"Табло\", столбец №2, строка №3:\rКанал " +
                                          config->GetChannelName({ckAI, 2}) + " выключен");

    // Empty cells are never reported.
    config->Tablo.GetCell(1, 2).Kind = ckNone;
    // The index still names the switched-off input; the kind alone makes the cell empty.
    EXPECT_TRUE(model.Validate(focus, prompt));
}

TEST(TabloFrame, RowAndColumnMovesCarryTheirCells) {
    auto config = DisplayPlant();
    // The last column is cleared first, so its cells hold nothing but the kind and index set next.
    // The index repeats every four rows to stay within the four inputs.
    for (unsigned r = 0; r < 8; ++r) config->Tablo.GetCell(3, r) = {};
    for (unsigned r = 0; r < 8; ++r) {
        config->Tablo.GetCell(3, r).Kind = ckAI;
        config->Tablo.GetCell(3, r).Index = r % 4;
    }
    // A copy of the cells from before the move. They are stored row by row, four to a row, so
    // column c of row r is at r * 4 + c.
    const auto before = config->Tablo.Cells;
    TScriptedFrameHost host;
    TTabloFrameModel model(host);
    model.SetConfig(config.get());
    // Four columns and eight rows of cells, each with one more for the headings.
    EXPECT_EQ(model.Layout().ColCount(), 5);
    EXPECT_EQ(model.Layout().RowCount(), 9);
    EXPECT_EQ(model.Layout().ColWidth(0), 65);
    EXPECT_EQ(model.Layout().ColWidth(4), 85);
    ASSERT_TRUE(model.CanMoveCol(4, 1));
    // Grid column 4 is cell column 3. Moving it to the front shifts the others one to the right.
    for (const auto& [a, b] : rtl::GridMoveExchanges(4, 1)) model.ExchangeCols(a, b);
    for (unsigned r = 0; r < 8; ++r) {
        EXPECT_EQ(config->Tablo.GetCell(0, r).Kind, ckAI) << r;
        EXPECT_EQ(config->Tablo.GetCell(0, r).Index, r % 4) << r;
        // The former first column, at r * 4 in the old copy, is now the second.
        EXPECT_EQ(config->Tablo.GetCell(1, r), before[r * 4]) << r;
    }
    // Headings are numbered by position, so they do not move with the cells.
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(CellText(model, c, 0), "Столбец " + std::to_string(c));
    EXPECT_EQ(CellText(model, 0, 8), "Строка 8");

    const auto rows = config->Tablo.Cells;
    for (const auto& [a, b] : rtl::GridMoveExchanges(8, 7)) model.ExchangeRows(a, b);
    // Grid rows 8 and 7 are cell rows 7 and 6, so the last row's cells are now one row up.
    for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(config->Tablo.Cells[6 * 4 + c], rows[7 * 4 + c]);
    // Row 8 is the last, so row 9 cannot be a target.
    EXPECT_FALSE(model.CanMoveRow(1, 9));
}

TEST(TabloFrame, ThePickerAndTheDescriptionByFirmware) {
    auto old = DisplayPlant(RegVersion(2, 1, 90));
    TScriptedFrameHost host;
    TTabloFrameModel model(host);
    model.SetConfig(old.get());
    std::vector<std::string> heads;
    for (const TMenuItem& item : model.ChannelMenu().Items)
        if (!item.Separator) heads.push_back(item.Caption);
    std::vector<std::int32_t> kinds;
    // Walks the whole menu and notes the kind of each channel, which sits above bit 16 of a leaf's
    // tag. Separators are skipped because they carry no channel.
    std::function<void(const TMenuItem&)> collect = [&](const TMenuItem& level) {
        for (const TMenuItem& item : level.Items) {
            if (item.Separator) continue;
            if (item.Items.empty()) kinds.push_back(item.Tag >> 16);
            collect(item);
        }
    };
    collect(model.ChannelMenu());
    // The older firmware offers no kind beyond ckAO in the order of the constants. The next check
    // makes sure that the list is not simply empty, since the loop would pass then too.
    for (std::int32_t kind : kinds) EXPECT_LE(kind, ckAO);
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), ckAO), kinds.end());
    EXPECT_FALSE(model.ShowsLabel());

    // The hidden description is still stored; an untouched background outside the list stays.
    old->Tablo.Background = 4;
    model.Apply(model.BackgroundChoice(), "старое");
    EXPECT_EQ(old->Tablo.Label, "старое");
    EXPECT_EQ(old->Tablo.Background, 4);
    // A background that is picked is held to the list, so 3 becomes 1; the untouched 4 above was
    // left alone.
    model.Apply(3, "старое");
    EXPECT_EQ(old->Tablo.Background, 1);

    auto recent = DisplayPlant(RegVersion(2, 1, 117));
    model.SetConfig(recent.get());
    EXPECT_TRUE(model.ShowsLabel());
    // The list is emptied first; otherwise kinds gathered from the older device would mix with
    // those of the new one.
    kinds.clear();
    collect(model.ChannelMenu());
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), ckTTL), kinds.end());

    // A cell's button picks its channel.
    rtl::TGridEditor e;
    // Grid column 2 and row 3 are cell (1, 2), since both headings count as one.
    ASSERT_TRUE(model.CreateEditor(2, 3, e));
    EXPECT_EQ(e.Kind, rtl::TGridEditorKind::Button);
    // An empty path stands for a menu closed without a choice, so the cell keeps what it had,
    // which here is nothing.
    host.MenuAnswers.push_back({});
    model.EditorButtonClick(2, 3, e);
    EXPECT_EQ(recent->Tablo.GetCell(1, 2).Kind, ckNone);
}
