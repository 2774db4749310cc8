// The widget property dialogs' show and OK logic: channel and range of
// value, bar and dial, colour tests on palette entries, the division
// questions, the trend's pages and channels, the set point's events and
// the push button's texts, colours and action menus.

#include <gtest/gtest.h>

#include <cstring>

#include "configurator/core/Msbuttondialogs.h"
#include "configurator/core/Msdialogs.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "support/SchemePageForge.h"
#include "support/ScriptedPrompt.h"

using namespace Configurator;
using testsupport::ConfigBuilder;
using testsupport::SchemeWidget;
using testsupport::TScriptedPrompt;

namespace {

// The expected list lengths below depend on these counts: 4 AI, 2 each of DI, DO, totalisers,
// summators and timers, and 3 pages. No AO is added, which the event tests use as a source without
// events.
std::unique_ptr<TRegConfig> SchemeConfig(std::uint32_t firmware = RegVersion(2, 1, 140)) {
    auto config = ConfigBuilder(firmware).AI(4).DI(2).DO(2).Totalisers(2).Summators(2).Timers(2).Pages(3, 16)
                      .Schemes().Make();
    testsupport::GiveSchemeScreen(config->Info, 320, 240);
    return config;
}

TRegMSWidgetItem NewWidget(std::int32_t type) { return SchemeWidget(type, 10, 10, 60, 40); }

// The last text shown, empty when none.
std::string LastShown(const TScriptedPrompt& prompt) {
    // Shown holds pairs of kind and text. An empty result lets accepted cases be compared with an
    // empty message.
    return prompt.Shown.empty() ? std::string() : prompt.Shown.back().second;
}

// ---- Value, bar, dial ----

TEST(MsChannelDialogs, NewWidgetWithoutChannelIsRefused) {
    auto config = SchemeConfig();
    // The prompt is not handed to the dialogs, yet it receives their messages, so it has to exist
    // before Accept is called and stay alive during the call.
    TScriptedPrompt prompt;
    TMSValueDialog value(*config, NewWidget(mswValue));
    TMSBarDialog bar(*config, NewWidget(mswBar));
    TMSCirDialog dial(*config, NewWidget(mswDial));
    // Accept is called on the concrete types, so each dialog is paired with a function that casts
    // back to its own type. Pairing a dialog with the wrong cast would be undefined behaviour.
    const std::pair<TMSPropertyDialog*, bool (*)(TMSPropertyDialog&)> dialogs[] = {
        {&value, [](TMSPropertyDialog& d) { return static_cast<TMSValueDialog&>(d).Accept(); }},
        {&bar, [](TMSPropertyDialog& d) { return static_cast<TMSBarDialog&>(d).Accept(); }},
        {&dial, [](TMSPropertyDialog& d) { return static_cast<TMSCirDialog&>(d).Accept(); }},
    };
    for (const auto& [dialog, accept] : dialogs) {
        // Cleared for each dialog, so that a message left by the one before cannot satisfy the
        // check.
        prompt.Shown.clear();
        EXPECT_FALSE(accept(*dialog));
        EXPECT_EQ(LastShown(prompt), "Ошибка. Выберите канал для отображения");
        EXPECT_EQ(dialog->Focused, mdcChoose);
    }
}

TEST(MsChannelDialogs, PickedChannelIsShownAndStored) {
    auto config = SchemeConfig();
    TMSValueDialog dialog(*config, NewWidget(mswValue));
    ASSERT_FALSE(dialog.ChannelMenu.Items.empty());
    // The tag carries the channel kind in the upper 16 bits and the index in the lower ones; the
    // shift binds before the OR. Accept stores them as two separate payload bytes, 8 and 9.
    dialog.PickChannel(ckAI << 16 | 2);
    EXPECT_EQ(dialog.ChannelText, config->GetChannelFullNameOf(ckAI, 2));
    // Preparing the menu again after the pick must not lose the choice, as the stored bytes below
    // show.
    dialog.PrepareChannelMenu();
    TScriptedPrompt prompt;
    ASSERT_TRUE(dialog.Accept()) << LastShown(prompt);
    EXPECT_EQ(dialog.Widget.Payload[8], ckAI);
    EXPECT_EQ(dialog.Widget.Payload[9], 2);
}

TEST(MsChannelDialogs, ValueColoursOnOnePaletteEntryAreRefused) {
    auto config = SchemeConfig();
    TMSValueDialog dialog(*config, NewWidget(mswValue));
    dialog.PickChannel(ckAI << 16);
    dialog.TextColour = PaletteColor(5);
    // One step away in the lowest byte. The two assertions below confirm the premise: the colours
    // differ as numbers but fall on the same palette entry, and the entry is what the dialog must
    // compare.
    dialog.BackColour = PaletteColor(5) - 1;  // another colour, the same entry
    ASSERT_NE(dialog.TextColour, dialog.BackColour);
    ASSERT_EQ(PaletteIndex(dialog.TextColour), PaletteIndex(dialog.BackColour));
    TScriptedPrompt prompt;
    EXPECT_FALSE(dialog.Accept());
    EXPECT_EQ(LastShown(prompt), "Ошибка. Цвет текста и фона совпадают");
    EXPECT_EQ(dialog.Focused, mdcColor1);
}

TEST(MsChannelDialogs, DiscreteChannelHasNoRangeAndStoresZeroAndOne) {
    auto config = SchemeConfig();
    TRegMSWidgetItem stored = NewWidget(mswBar);
    stored.Payload[8] = ckDI;
    // A stored minimum that makes no sense for a discrete channel, so the test can see Accept
    // replace it with 0 and write 1 as the maximum at offset 14.
    StoreF(stored.Payload.data() + 10, 7.0f);
    TMSBarDialog bar(*config, stored);
    EXPECT_FALSE(bar.RangeEnabled);
    EXPECT_EQ(bar.MinText, "");
    TScriptedPrompt prompt;
    ASSERT_TRUE(bar.Accept()) << LastShown(prompt);
    EXPECT_EQ(LoadF(bar.Widget.Payload.data() + 10), 0.0f);
    EXPECT_EQ(LoadF(bar.Widget.Payload.data() + 14), 1.0f);

    // Picking one from an analog channel empties the boxes too.
    TMSCirDialog dial(*config, NewWidget(mswDial));
    // An analog choice comes first, so the box holds 100 and the following discrete pick has
    // something to clear.
    dial.PickChannel(ckTTL << 16);
    EXPECT_TRUE(dial.RangeEnabled);
    EXPECT_EQ(dial.MaxText, "100");
    dial.PickChannel(ckDO << 16 | 1);
    EXPECT_FALSE(dial.RangeEnabled);
    EXPECT_EQ(dial.MaxText, "");
}

// A reversed range such as 100 to 0 is allowed; only ends that are practically equal are refused.
// 5 and 5,000001 count as equal although a float can still tell them apart, while a difference of
// 0,0001 is enough.
TEST(MsChannelDialogs, RangeTests) {
    auto config = SchemeConfig();
    struct Case {
        const char *Min, *Max;
        const char* Message;  // empty: accepted
        TMSDialogControl Focus;
    } cases[] = {
        {"100", "0", "", mdcNone},
        {"5", "5,000001", "Ошибка. Минимальное и максимальное значения не должны совпадать", mdcMin},
        {"5", "5,0001", "", mdcNone},
        {"", "10", "Ошибка. Некорректное минимальное значение", mdcMin},
        {"0", "много", "Ошибка. Некорректное максимальное значение", mdcMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Min) + " .. " + c.Max);
        TMSBarDialog bar(*config, NewWidget(mswBar));
        bar.PickChannel(ckAI << 16 | 1);
        EXPECT_TRUE(bar.RangeEnabled);
        bar.MinText = c.Min;
        bar.MaxText = c.Max;
        TScriptedPrompt prompt;
        const bool accepted = bar.Accept();
        // An empty expected message stands for acceptance, so the result, the text and the focus
        // are all checked from the same row.
        EXPECT_EQ(accepted, *c.Message == 0);
        EXPECT_EQ(LastShown(prompt), c.Message);
        EXPECT_EQ(bar.Focused, c.Focus);
        if (accepted) {
            // Accepted rows have whole-number minimums, so stof reads them the same way whatever
            // decimal separator is in use.
            EXPECT_EQ(LoadF(bar.Widget.Payload.data() + 10), std::stof(c.Min));
        }
    }
}

// Colours 0 and 1 are compared, and so are 3 and 4. Colour 2 may equal colour 0 without a
// complaint. The focus goes to the first colour of the failing pair, so index 3 leads to
// mdcColor4.
TEST(MsChannelDialogs, BarColourPairs) {
    auto config = SchemeConfig();
    struct Case {
        const char* Name;
        int Equal[2];  // indexes into Colours made equal
        TMSDialogControl Focus;
    } cases[] = {{"normal", {0, 1}, mdcColor1}, {"alarm", {3, 4}, mdcColor4}, {"warning never", {2, 0}, mdcNone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TMSBarDialog bar(*config, NewWidget(mswBar));
        bar.PickChannel(ckAI << 16);
        bar.Colours[c.Equal[0]] = bar.Colours[c.Equal[1]];
        bar.Orientation = 1;
        TScriptedPrompt prompt;
        EXPECT_EQ(bar.Accept(), c.Focus == mdcNone) << LastShown(prompt);
        EXPECT_EQ(bar.Focused, c.Focus);
        if (c.Focus == mdcNone) {
            EXPECT_EQ(bar.Widget.Payload[18], 1);
        } else {
            EXPECT_EQ(LastShown(prompt), "Ошибка. Цвет шкалы и фона совпадают");
        }
    }
}

TEST(MsChannelDialogs, DialDivisionsOverTheLimitAsk) {
    auto config = SchemeConfig();
    // The limit comes from the device description, and the message and the expected values below
    // rely on it being 18.
    ASSERT_EQ(config->Info.GetSchemeCircleCount(), 18u);
    // 19 is the first value over the limit. 260 does not fit the single payload byte: cut to a
    // byte it would become 4 and pass, so the test has to look at the full number.
    for (const char* entered : {"19", "260"}) {
        SCOPED_TRACE(entered);
        TMSCirDialog dial(*config, NewWidget(mswDial));
        dial.PickChannel(ckAI << 16);
        dial.DivisionsText = entered;
        TScriptedPrompt prompt;
        // No leaves the text as entered and only moves the focus.
        prompt.Answers = {TPromptAnswer::No};
        EXPECT_FALSE(dial.Accept());
        EXPECT_EQ(LastShown(prompt), "Ошибка. Максимальное количество делений 18. Исправить?");
        EXPECT_EQ(dial.DivisionsText, entered);
        EXPECT_EQ(dial.Focused, mdcDivisions);
        // Yes corrects the text to 18 but does not close the dialog: this Accept still returns
        // false, and a second one stores the value.
        prompt.Answers = {TPromptAnswer::Yes};
        EXPECT_FALSE(dial.Accept());
        EXPECT_EQ(dial.DivisionsText, "18");
        ASSERT_TRUE(dial.Accept());
        EXPECT_EQ(dial.Widget.Payload[19], 18);
    }
}

TEST(MsChannelDialogs, EmptyDigitBoxesAreRefusedWithFocus) {
    auto config = SchemeConfig();
    TMSCirDialog dial(*config, NewWidget(mswDial));
    dial.PickChannel(ckAI << 16);
    // The boxes are checked one after another and a failing one stops Accept, so each attempt
    // shows a single message. The list is not cleared in between, hence the total of two at the
    // end.
    dial.GeometryTexts[gfWidth] = "";
    TScriptedPrompt prompt;
    EXPECT_FALSE(dial.Accept());
    EXPECT_EQ(dial.Focused, mdcWidth);
    ASSERT_EQ(prompt.Shown.size(), 1u);
    EXPECT_EQ(prompt.Shown[0].first, "error");
    dial.GeometryTexts[gfWidth] = "60";
    dial.DivisionsText = "";
    EXPECT_FALSE(dial.Accept());
    EXPECT_EQ(dial.Focused, mdcDivisions);
    EXPECT_EQ(prompt.Shown.size(), 2u);
}

TEST(MsChannelDialogs, UnknownColourSchemeIsKept) {
    auto config = SchemeConfig();
    TRegMSWidgetItem stored = NewWidget(mswDial);
    stored.Payload[8] = ckAI;
    // 7 is not in the list of schemes, so the dialog shows -1 for no selection. Accept must then
    // leave the byte alone; it is overwritten only after a real choice.
    stored.Payload[21] = 7;
    TMSCirDialog dial(*config, stored);
    EXPECT_EQ(dial.ColorScheme, -1);
    TScriptedPrompt prompt;
    ASSERT_TRUE(dial.Accept()) << LastShown(prompt);
    EXPECT_EQ(dial.Widget.Payload[21], 7);
    dial.ColorScheme = 1;
    ASSERT_TRUE(dial.Accept());
    EXPECT_EQ(dial.Widget.Payload[21], 1);
}

// ---- Trend ----

class MsTrendDialog : public ::testing::Test {
protected:
    // Both pages have an AI in slot 0, a totaliser in slot 1 and a DI in slot 2. The trend does
    // not list totalisers, so the list rows and the slot numbers differ: row 1 is slot 2.
    void SetUp() override {
        Config = SchemeConfig();
        for (unsigned p = 0; p < 2; ++p) {
            TRegDisplayPageConfig& page = Config->DisplayPages[p];
            page.Channels[0].Channel = {ckAI, p};
            page.Channels[1].Channel = {ckTTL, 0};
            page.Channels[2].Channel = {ckDI, 1};
        }
        Config->DisplayPages[1].Label = "котёл";
        Widget = NewWidget(mswTrend);
        // Payload byte 8 is the page, and the 32 bits from byte 9 are the ticked channels, one bit
        // per slot. Slot 1 is ticked on purpose although it cannot be listed.
        StoreU32(Widget.Payload.data() + 9, 0b111);
    }
    std::unique_ptr<TRegConfig> Config;
    TRegMSWidgetItem Widget;
};

TEST_F(MsTrendDialog, ListsTrendSlotsOfThePage) {
    TMSTrendDialog dialog(*Config, Widget);
    ASSERT_EQ(dialog.PageEntries.size(), 3u);
    EXPECT_EQ(dialog.Page, 0);
    ASSERT_EQ(dialog.Channels.size(), 2u);  // the totaliser slot is not listed
    EXPECT_EQ(dialog.Channels[0].Slot, 0u);
    EXPECT_EQ(dialog.Channels[1].Slot, 2u);
    // The ticks are read by slot, not by row: the second row is ticked because bit 2 is set.
    EXPECT_TRUE(dialog.Channels[0].Checked && dialog.Channels[1].Checked);
    EXPECT_EQ(dialog.Channels[0].Caption, Config->GetPageChannelName(Config->DisplayPages[0].Channels[0]));
    EXPECT_EQ(dialog.Channels[0].Scale, Config->DisplayPages[0].Channels[0].GetScaleText(*Config, true));
    TScriptedPrompt prompt;
    ASSERT_TRUE(dialog.Accept()) << LastShown(prompt);
    // The totaliser's bit is dropped.
    EXPECT_EQ(LoadU32(dialog.Widget.Payload.data() + 9), 0b101u);
}

TEST_F(MsTrendDialog, PageChangeClearsTheTicksAndNoneIsRefused) {
    TMSTrendDialog dialog(*Config, Widget);
    // The bits refer to the slots of one page, so keeping them after a page change would tick
    // unrelated channels.
    dialog.SelectPage(1);
    ASSERT_EQ(dialog.Channels.size(), 2u);
    for (const auto& row : dialog.Channels) EXPECT_FALSE(row.Checked);
    TScriptedPrompt prompt;
    EXPECT_FALSE(dialog.Accept());
    EXPECT_EQ(LastShown(prompt), "Выберите каналы для отображения на тренде");
    EXPECT_EQ(dialog.Focused, mdcChannels);
    dialog.Channels[1].Checked = true;
    ASSERT_TRUE(dialog.Accept());
    EXPECT_EQ(dialog.Widget.Payload[8], 1);
    // The ticked row 1 is slot 2, so the stored mask is 1 << 2 = 0b100 and not 0b10.
    EXPECT_EQ(LoadU32(dialog.Widget.Payload.data() + 9), 0b100u);
}

TEST_F(MsTrendDialog, TapeScaleInThePageEntriesFrom2_1_91) {
    // The two versions are direct neighbours, so they pin the exact point where the scale in
    // square brackets appears.
    for (const auto& [firmware, brackets] : {std::pair{RegVersion(2, 1, 90, 255), false},
                                             std::pair{RegVersion(2, 1, 91, 0), true}}) {
        auto config = SchemeConfig(firmware);
        config->DisplayPages[1].Label = "котёл";
        TMSTrendDialog dialog(*config, Widget);
        ASSERT_EQ(dialog.PageEntries.size(), 3u);
        const std::string& entry = dialog.PageEntries[1];
        EXPECT_EQ(entry.rfind("№2 (котёл)", 0), 0u) << entry;
        // The label adds only round brackets, so a square one can come only from the scale.
        EXPECT_EQ(entry.find(" [") != std::string::npos, brackets) << entry;
    }
}

TEST_F(MsTrendDialog, PageBeyondTheDeviceShowsNothingAndAsksForAPage) {
    // The device has three pages, so a stored index of 8 matches none. The dialog opens without a
    // selection and does not fall back to another page.
    Widget.Payload[8] = 8;
    TMSTrendDialog dialog(*Config, Widget);
    EXPECT_EQ(dialog.Page, -1);
    EXPECT_TRUE(dialog.Channels.empty());
    TScriptedPrompt prompt;
    EXPECT_FALSE(dialog.Accept());
    EXPECT_EQ(LastShown(prompt), "Ошибка. Выберите страницу");
    EXPECT_EQ(dialog.Focused, mdcPage);
}

TEST_F(MsTrendDialog, DivisionsAndUnknownListValues) {
    Widget.Payload[13] = 9;  // colour scheme
    Widget.Payload[14] = 200;  // trend mode
    TMSTrendDialog dialog(*Config, Widget);
    EXPECT_EQ(dialog.ColorScheme, -1);
    EXPECT_EQ(dialog.TrendMode, -1);
    EXPECT_EQ(dialog.Orientation, 0);
    // One over the trend's limit of 30. As with the dial, the answer Yes corrects the text while
    // this Accept still returns false.
    dialog.DivisionsText = "31";
    TScriptedPrompt prompt;
    prompt.Answers = {TPromptAnswer::Yes};
    EXPECT_FALSE(dialog.Accept());
    EXPECT_EQ(LastShown(prompt), "Ошибка. Максимальное количество делений 30. Исправить?");
    EXPECT_EQ(dialog.DivisionsText, "30");
    dialog.Orientation = 1;
    ASSERT_TRUE(dialog.Accept());
    // Both values were shown as -1 and not touched, so they are written back as they were, next to
    // the changed orientation and divisions.
    EXPECT_EQ(dialog.Widget.Payload[13], 9);
    EXPECT_EQ(dialog.Widget.Payload[14], 200);
    EXPECT_EQ(dialog.Widget.Payload[15], 1);
    EXPECT_EQ(dialog.Widget.Payload[16], 30);
}

// ---- Set point ----

TEST(MsEventDialog, EventIndexIsKeptOrLimitedToTheList) {
    auto config = SchemeConfig();
    struct Case {
        std::uint8_t Kind, Stored;
        int Shown;
    } cases[] = {{okAI, 2, 2}, {okAI, 9, 3}, {okDI, 5, 1}, {okTMR, 3, 0}, {okAO, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Kind) * 100 + c.Stored);
        TRegMSWidgetItem w = NewWidget(mswSetpoint);
        w.Payload[8] = c.Kind;
        w.Payload[10] = c.Stored;
        TMSEventDialog dialog(*config, w);
        EXPECT_EQ(dialog.Event, c.Shown);
    }
}

TEST(MsEventDialog, TotaliserEventsComeBeforeSummatorOnes) {
    auto config = SchemeConfig();
    const unsigned ttl = config->Info.GetTTLCounterCount();
    ASSERT_GT(ttl, 0u);
    // The event type picks the letter in the caption: the second event gets the other letter,
    // while the first one keeps its default.
    config->SM[0].Events[1].EventType = 1;
    const std::vector<std::string> events = FillObjectEventList(*config, okSM, 0);
    // The totaliser events come first and the numbering runs on through both groups. If ttl is 2,
    // the summator's two events are entries 2 and 3, captioned №3 and №4.
    ASSERT_EQ(events.size(), ttl + 2);
    EXPECT_EQ(events[ttl], rtl::Format("№%u (В)", ttl + 1));
    EXPECT_EQ(events[ttl + 1], rtl::Format("№%u (Н)", ttl + 2));
    EXPECT_EQ(FillObjectEventList(*config, okSchedule, 0), std::vector<std::string>{"№1"});
    EXPECT_TRUE(FillObjectEventList(*config, okSystem, 0).empty());
}

TEST(MsEventDialog, PickingAnotherSourceRefillsTheEvents) {
    auto config = SchemeConfig();
    TRegMSWidgetItem w = NewWidget(mswSetpoint);
    // Valid for the four AI events but too high for DI, so the pick below has to limit it to 1.
    w.Payload[10] = 3;
    TMSEventDialog dialog(*config, w);
    EXPECT_EQ(dialog.Events.size(), 4u);
    dialog.PickSource(okDI << 16 | 1);
    EXPECT_EQ(dialog.ObjectText, config->GetObjectName(okDI, 1));
    EXPECT_EQ(dialog.Events.size(), 2u);
    EXPECT_EQ(dialog.Event, 1);
    TScriptedPrompt prompt;
    ASSERT_TRUE(dialog.Accept()) << LastShown(prompt);
    EXPECT_EQ(dialog.Widget.Payload[8], okDI);
    EXPECT_EQ(dialog.Widget.Payload[10], 1);

    // With no events the dialog refuses at the event list, although the source itself was picked.
    dialog.PickSource(okAO << 16);  // no outputs: no events
    EXPECT_FALSE(dialog.Accept());
    EXPECT_EQ(dialog.Focused, mdcEvent);
    // The event list is still empty from the step before, yet the focus goes to the source button.
    // An unknown source kind is therefore tested ahead of the missing event.
    dialog.Widget.Payload[8] = 9;
    EXPECT_FALSE(dialog.Accept());
    EXPECT_EQ(dialog.Focused, mdcChoose);
    EXPECT_EQ(LastShown(prompt), "Ошибка. Выберите канал для отображения");
}

// ---- Push button ----

TEST(MsPushButtonDialog, TextsAreStoredInCodePage1251AndCut) {
    auto config = SchemeConfig();
    TMSPushButtonDialog dialog(*config, NewWidget(mswPushButton));
    EXPECT_EQ(dialog.ReleasedText, "");
    TScriptedPrompt prompt;
    EXPECT_FALSE(dialog.Accept());
    EXPECT_EQ(LastShown(prompt), "Ошибка. Необходимо ввести текст");
    EXPECT_EQ(dialog.Focused, mdcReleasedText);

    // The field holds 32 bytes from 26 to 57, the last for the ending zero, so 31 characters
    // remain: 20 letters A and 11 Cyrillic ones. The text must be converted before it is cut,
    // because in UTF-8 each Cyrillic letter takes two bytes and a cut at 31 bytes would end
    // elsewhere.
    dialog.ReleasedText = std::string(20, 'A') + "Пускпускпускпускпуск";  // 40 characters
    dialog.PressedText = "Стоп";
    dialog.Colours = {0x000000, 0xFFFFFF, 0xC0C0C0, 0x0000FF};
    ASSERT_TRUE(dialog.Accept()) << LastShown(prompt);
    const char* stored = reinterpret_cast<const char*>(dialog.Widget.Payload.data() + 26);
    EXPECT_EQ(std::string(stored), std::string(20, 'A') + "\xCF\xF3\xF1\xEA\xEF\xF3\xF1\xEA\xEF\xF3\xF1");
    EXPECT_EQ(std::strlen(stored), 31u);
    EXPECT_STREQ(reinterpret_cast<const char*>(dialog.Widget.Payload.data() + 58), "\xD1\xF2\xEE\xEF");
    // The colour is stored as its palette colour and not as entered.
    EXPECT_EQ(LoadU32(dialog.Widget.Payload.data() + 18), PaletteSnapColor(0xC0C0C0));
}

TEST(MsPushButtonDialog, CharactersOutsideTheCodePageAreRefused) {
    auto config = SchemeConfig();
    TMSPushButtonDialog dialog(*config, NewWidget(mswPushButton));
    dialog.ReleasedText = "Пуск";
    // The released text is valid, so the focus must pass it and land on the pressed one. The
    // message quotes the character that cannot be stored.
    dialog.PressedText = "Стоп ✓";
    TScriptedPrompt prompt;
    EXPECT_FALSE(dialog.Accept());
    EXPECT_EQ(dialog.Focused, mdcPressedText);
    EXPECT_NE(LastShown(prompt).find("«✓»"), std::string::npos) << LastShown(prompt);
}

// Colours are compared as palette entries, 0 with 2 and 1 with 3. 0x0000FF and 0x0000FE differ as
// numbers but share an entry. The last case has 2 and 3 both white, which is allowed because they
// belong to different pairs.
TEST(MsPushButtonDialog, ColourPairsSnapToThePalette) {
    auto config = SchemeConfig();
    struct Case {
        std::array<std::uint32_t, 4> Colours;
        TMSDialogControl Focus;
    } cases[] = {{{0x0000FF, 0x000000, 0x0000FE, 0xFFFFFF}, mdcColor1},
                 {{0x0000FF, 0x000000, 0xFFFFFF, 0x000001}, mdcColor2},
                 {{0x0000FF, 0x000000, 0xFFFFFF, 0xFFFFFF}, mdcNone}};
    for (const Case& c : cases) {
        TMSPushButtonDialog dialog(*config, NewWidget(mswPushButton));
        dialog.ReleasedText = dialog.PressedText = "X";
        dialog.Colours = c.Colours;
        TScriptedPrompt prompt;
        EXPECT_EQ(dialog.Accept(), c.Focus == mdcNone);
        EXPECT_EQ(dialog.Focused, c.Focus);
        if (c.Focus != mdcNone) {
            EXPECT_EQ(LastShown(prompt), "Ошибка. Цвет текста и фона совпадают");
        }
    }
}

TEST(MsPushButtonDialog, LatchBitOnly) {
    auto config = SchemeConfig();
    TMSPushButtonDialog dialog(*config, NewWidget(mswPushButton));
    EXPECT_FALSE(dialog.Latching);
    dialog.ReleasedText = dialog.PressedText = "X";
    dialog.Colours = {0, 0xFFFFFF, 0xFFFFFF, 0};
    dialog.Latching = true;
    TScriptedPrompt prompt;
    ASSERT_TRUE(dialog.Accept());
    // Latching sets bit 4 and leaves the other bits at 14, so the byte becomes 0x1E.
    EXPECT_EQ(dialog.Widget.Payload[8], 14 | 0x10);
}

// Searches depth first: an item, then its submenu, then the next item, so the first match in menu
// order wins. The pointer leads into the given menu and is valid only while that menu exists
// unchanged.
const TMenuItem* FindCaption(const TMenuItem& menu, const std::string& caption) {
    for (const TMenuItem& item : menu.Items) {
        if (item.Caption == caption) return &item;
        if (const TMenuItem* found = FindCaption(item, caption)) return found;
    }
    return nullptr;
}

TEST(MsPushButtonActions, ScreenMenuByFirmware) {
    struct Case {
        std::uint32_t Firmware;
        bool Tablo, Steps;
        bool Reset;
    } cases[] = {{RegVersion(2, 1, 111, 255), true, false, false},
                 {RegVersion(2, 1, 112, 0), false, true, false},
                 {RegVersion(2, 1, 131, 255), true, true, false},
                 {RegVersion(2, 1, 132, 0), true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(VersionToText(c.Firmware));
        auto config = SchemeConfig(c.Firmware);
        // Set before the menu is built, because the builder reads the option from Info.
        if (c.Tablo) config->Info.Options |= 1u << 8;
        config->DisplayPages[0].Label = "общий";
        TMenuItem menu;
        BuildExtraActionMenu(*config, menu);
        const TMenuItem* screens = FindCaption(menu, "экран");
        ASSERT_TRUE(screens);
        EXPECT_EQ(screens->Items[0].Caption, "Стр. №1 (общий)");
        EXPECT_EQ(screens->Items[0].Tag, 2 << 16);
        EXPECT_EQ(FindCaption(menu, "Стр. -") != nullptr, c.Steps);
        EXPECT_EQ(FindCaption(menu, "Стр. Табло") != nullptr, c.Steps && c.Tablo);
        if (c.Steps) {
            // The entries after the pages share one numbering: pages first, then the optional
            // Tablo entry, then minus and plus. With three pages, minus and plus are 3 and 4
            // without Tablo and 4 and 5 with it, so these stored numbers depend on the
            // configuration.
            const unsigned P = 3, T = c.Tablo;
            EXPECT_EQ(FindCaption(menu, "Стр. +")->Tag, MakeExtraActionTag(2, P + T + 1));
            EXPECT_EQ(ExtraActionText(*config, {2, std::uint8_t(P + T)}), "экран: Стр. -");
        }
        const TMenuItem* resets = FindCaption(menu, "сброс сумматора");
        ASSERT_TRUE(resets);
        // The reset submenu is present for each of these versions with its two entries; older
        // firmware only has it disabled.
        EXPECT_EQ(resets->Enabled, c.Reset);
        EXPECT_EQ(resets->Items.size(), 2u);
    }
}

TEST(MsPushButtonActions, TextsAndTags) {
    auto config = SchemeConfig();
    const std::string di0 = config->Info.DINames[0], ttl1 = config->Info.TotaliserNames[1];
    // Action 0 means none, whatever the other members contain.
    EXPECT_EQ(StateActionText(*config, {0, 1, 2, 0}), "нет");
    EXPECT_EQ(StateActionText(*config, {2, 0, 0, 0}), "включить: " + di0);
    // A source kind that is not known is written as kind and index in brackets, so a stored action
    // stays readable instead of failing.
    EXPECT_EQ(StateActionText(*config, {4, 5, 7, 0}), "переключить: 5[7]");
    EXPECT_EQ(StateActionText(*config, {9, 0, 0, 0}), "9: ");
    EXPECT_EQ(ExtraActionText(*config, {5, 1}), "5: ");
    EXPECT_EQ(ExtraActionText(*config, {1, 0}), "ПТД все");
    EXPECT_EQ(ExtraActionText(*config, {2, 1}), "экран: Стр. №2");
    EXPECT_EQ(ExtraActionText(*config, {3, 1}), "сброс сумматора: " + ttl1);
    // Packing into a tag and back must keep kind, source and index; the fourth member is not part
    // of the tag and comes back as 0.
    EXPECT_EQ(DecodeStateActionTag(MakeStateActionTag(3, 2, 17)), (TMSStateAction{3, 2, 17, 0}));
    EXPECT_EQ(DecodeExtraActionTag(MakeExtraActionTag(2, 4)), (TMSExtraAction{2, 4}));
    // The fourth member does not take part in the comparison. A picked tag could not match a
    // stored action otherwise, since the tag has no place for it.
    EXPECT_TRUE(SameStateAction({1, 2, 3, 0}, {1, 2, 3, 9}));
    EXPECT_FALSE(SameStateAction({1, 2, 3, 0}, {1, 2, 4, 0}));
    EXPECT_EQ(LabelSuffix(""), "");
    EXPECT_EQ(LabelSuffix("насос"), " (насос)");
}

TEST(MsPushButtonActions, PickedActionIsCheckedAndCaptioned) {
    auto config = SchemeConfig();
    config->DO[1].Label = "насос";
    TMSPushButtonDialog dialog(*config, NewWidget(mswPushButton));
    EXPECT_EQ(dialog.StateCaptions[0], "нет");
    ASSERT_EQ(dialog.StateMenu.Items.size(), 6u);  // "нет", a bar, four actions
    // Two entries stand before the actions, so action n is at index n + 1 and action 2 is found at
    // 3.
    const TMenuItem& on = dialog.StateMenu.Items[3];
    EXPECT_EQ(on.Caption, "включить");
    ASSERT_EQ(on.Items.size(), 4u);  // ДВ, Р, СМ, Таймер
    EXPECT_EQ(on.Items[1].Items[1].Caption, config->Info.DONames[1] + " (насос)");

    dialog.PickStateAction(1, on.Items[1].Items[1].Tag);
    // The caption leaves out the label that the menu entry shows after the name.
    EXPECT_EQ(dialog.StateCaptions[1], "включить: " + config->Info.DONames[1]);
    EXPECT_EQ(dialog.StateAction(1), (TMSStateAction{2, 1, 1, 0}));
    // One menu serves all the state actions, so it has to be prepared for the action in question
    // before its check marks mean anything.
    dialog.PrepareStateMenu(1);
    EXPECT_FALSE(dialog.StateMenu.Items[0].Checked);
    EXPECT_TRUE(dialog.StateMenu.Items[3].Items[1].Items[1].Checked);
    // The same output under the neighbouring action must stay unchecked, so the mark has to depend
    // on action, kind and index together.
    EXPECT_FALSE(dialog.StateMenu.Items[2].Items[1].Items[1].Checked);
    dialog.PrepareStateMenu(0);
    EXPECT_TRUE(dialog.StateMenu.Items[0].Checked);

    dialog.PickExtraAction(0, MakeExtraActionTag(1, 0));
    dialog.PrepareExtraMenu(0);
    // The extra menu is offset in the same way, so action 1 is at index 2.
    EXPECT_TRUE(dialog.ExtraMenu.Items[2].Checked);
    EXPECT_EQ(dialog.ExtraCaptions[0], "ПТД все");
}

}  // namespace
