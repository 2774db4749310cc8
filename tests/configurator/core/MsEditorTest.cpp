// The scheme editor window's logic: which actions are open, the list's row
// texts, adding and editing around a property dialog, the right-click
// selection, the picture type of a chosen file and the close protocol.

#include <gtest/gtest.h>

#include <cstring>

#include "configurator/core/Mseditor.h"
#include "configurator/core/Mspagedocument.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "support/SchemePageForge.h"
#include "support/ScriptedPrompt.h"

using namespace Configurator;
using testsupport::ConfigBuilder;
using testsupport::GiveSchemeScreen;
using testsupport::SchemeWidget;

namespace {

// Answers every dialog from a script: OK with the record changed by the
// test's edit, or Cancel.
class TFakeEditor final : public TMSWidgetEditor {
public:
    // True plays OK and false plays Cancel; a test may flip it between two calls.
    bool Answer = true;
    int Calls = 0;
    // Left edge written on OK. Tests look for this number in the page to prove that the dialog's
    // result, not the record passed in, was stored.
    int NewLeft = 30;
    TRegMSWidgetItem Seen;
    bool EditWidgetRecord(TRegMSWidgetItem& widget) override {
        ++Calls;
        // Taken before the overwrite below, so Seen holds the record as the dialog received it and
        // can be compared with what ends up in the page.
        Seen = widget;
        // The first two payload bytes are the left edge. On Cancel the record is left untouched,
        // so a changed page after Cancel can't come from this fake.
        if (Answer) StoreU16(widget.Payload.data(), static_cast<std::uint32_t>(NewLeft));
        return Answer;
    }
};

class MsEditor : public ::testing::Test {
protected:
    // Four analog inputs, two discrete inputs and three display pages set the limits that the row
    // text tests rely on, such as analog index 3 being the last valid one.
    MsEditor() : Config(ConfigBuilder(RegVersion(2, 1, 140)).AI(4).DI(2).Totalisers(2).Pages(3, 16).Schemes().Make()) {
        // A 320 x 240 screen that takes four widgets; the limit of four is what the
        // too-many-widgets test exceeds.
        GiveSchemeScreen(Config->Info, 320, 240, 4);
    }
    // Loads a fresh page over whatever Doc held, so a test can call it again to start from an
    // unmodified page with no selection or undo steps.
    void Open(std::vector<TRegMSWidgetItem> widgets) { Doc.LoadPage(*Config, testsupport::SchemePageOf(std::move(widgets))); }
    // Declared before Doc, so it is built first and destroyed last.
    std::unique_ptr<TRegConfig> Config;
    TMSPageDocument Doc;
};

TEST_F(MsEditor, ActionsFollowTheSelection) {
    Open({SchemeWidget(0, 0, 0, 40, 20), SchemeWidget(1, 100, 100, 40, 40)});
    // These act on the selection itself, so one widget is enough.
    const TMSEditorAction needOne[] = {meaProperties, meaDelete, meaAddCopy, meaCut, meaCopy, meaFront, meaBack};
    // Alignment moves widgets to the primary one, so it needs a second widget to move.
    const TMSEditorAction needTwo[] = {meaAlignLeft, meaAlignRight, meaAlignHorizontalCenters,
                                       meaAlignTop, meaAlignBottom, meaAlignVerticalCenters};
    struct Case {
        const char* Name;
        std::vector<int> Selected;
        bool One, Two;
    } cases[] = {{"nothing selected", {}, false, false}, {"one", {1}, true, false}, {"two", {0, 1}, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The same document serves all three cases, and SelectWidget adds to the selection, so the
        // former case has to be cleared first.
        Doc.ClearSelection();
        for (int i : c.Selected) Doc.SelectWidget(i);
        const TMSActionStates s = MSEditorActionStates(Doc, false);
        for (TMSEditorAction a : needOne) EXPECT_EQ(s[a].Enabled, c.One) << a;
        for (TMSEditorAction a : needTwo) EXPECT_EQ(s[a].Enabled, c.Two) << a;
        EXPECT_TRUE(s[meaSelectAll].Enabled);
        EXPECT_TRUE(s[meaAddValue].Enabled && s[meaClear].Enabled && s[meaExit].Enabled);
        EXPECT_FALSE(s[meaHelp].Enabled);
        // Paste follows the second argument, not the selection: it is off here in all three cases.
        EXPECT_FALSE(s[meaPaste].Enabled);
    }
    // The two widgets are still selected from the last case; just the clipboard argument has
    // changed.
    EXPECT_TRUE(MSEditorActionStates(Doc, true)[meaPaste].Enabled);
}

TEST_F(MsEditor, EmptyPageOffersOnlyAddingAndPaste) {
    Open({});
    const TMSActionStates s = MSEditorActionStates(Doc, true);
    // Select-all joins the selection actions here because there is nothing to select, and undo and
    // redo are off because loading a page records no step.
    for (TMSEditorAction a : {meaSelectAll, meaProperties, meaDelete, meaCut, meaCopy, meaAddCopy, meaFront, meaBack,
                              meaAlignLeft, meaAlignVerticalCenters, meaUndo, meaRedo})
        EXPECT_FALSE(s[a].Enabled) << a;
    EXPECT_TRUE(s[meaPaste].Enabled);
    EXPECT_TRUE(s[meaDisplayWidgets].Checked);
    Doc.SetShowWidgets(false);
    EXPECT_FALSE(MSEditorActionStates(Doc, true)[meaDisplayWidgets].Checked);
}

TEST_F(MsEditor, PushButtonsHiddenWithoutTheFeatureButExistingOnesStayEditable) {
    TRegMSWidgetItem button = SchemeWidget(mswPushButton, 10, 10, 60, 30);
    // The caption starts at payload byte 26 and is held in Windows-1251, one byte per letter,
    // while the row text is expected in the encoding of this source.
    std::memcpy(button.Payload.data() + 26, "\xCF\xF3\xF1\xEA", 4);  // "Пуск"
    // Zero in SchemeWord hides the action for adding push buttons. It must not affect a button
    // already on the page, which is listed and edited as usual below.
    Config->Info.SchemeWord = 0;
    Open({button});
    EXPECT_FALSE(MSEditorActionStates(Doc, false)[meaAddPushButton].Visible);
    EXPECT_EQ(WidgetRowKindText(Doc.Widgets().Items(0).Widget), "Кнопка");
    EXPECT_EQ(WidgetRowText(*Config, Doc.Widgets().Items(0).Widget), "Пуск");
    TFakeEditor editor;
    ASSERT_TRUE(EditWidgetAt(Doc, 0, editor));
    EXPECT_EQ(editor.Seen.Type, mswPushButton);
    // The button was loaded at 10; 30 is the fake's NewLeft, so the dialog's edit reached the
    // page.
    EXPECT_EQ(Doc.Widgets().Items(0).Left(), 30);

    Config->Info.SchemeWord = 1;
    Open({});
    EXPECT_TRUE(MSEditorActionStates(Doc, false)[meaAddPushButton].Visible);
}

TEST_F(MsEditor, RowTexts) {
    TRegDisplayPageConfig& page = Config->DisplayPages[1];
    page.Label = "метка";
    page.Channels[0].Channel = {ckAI, 0};
    // This slot is in the mask set below and yet adds nothing to the expected text, so the row
    // skips it without leaving an empty "; " part.
    page.Channels[1].Channel = {ckTTL, 0};
    page.Channels[2].Channel = {ckDI, 1};
    page.Channels[3].Channel = {ckAI, 2};  // not in the mask
    TRegMSWidgetItem trend = SchemeWidget(mswTrend, 0, 0, 100, 60);
    // Payload byte 8 is the page index counted from zero, while the text counts from one: 1 reads
    // as №2.
    trend.Payload[8] = 1;
    // The channel mask starts at byte 9, one bit per slot: 0b0111 takes slots 0 to 2 and leaves
    // out slot 3.
    StoreU32(trend.Payload.data() + 9, 0b0111);
    const std::string ai0 = Config->GetChannelName({ckAI, 0}), di1 = Config->GetChannelName({ckDI, 1});
    // An empty name would let the comparison below pass without showing that names are printed.
    ASSERT_FALSE(ai0.empty());
    EXPECT_EQ(WidgetRowText(*Config, trend), ai0 + "; " + di1 + "; Страница №2 (метка)");

    trend.Payload[8] = 0;
    // The mask still has three bits set, but page 0 was given neither channels nor a label, so
    // just the page number remains.
    EXPECT_EQ(WidgetRowText(*Config, trend), "Страница №1");
    // A page the device lacks, as a widget pasted from a larger one.
    trend.Payload[8] = 8;
    EXPECT_EQ(WidgetRowText(*Config, trend), "Страница №9");

    TRegMSWidgetItem value = SchemeWidget(mswValue, 0, 0, 40, 20);
    // For a value widget byte 8 is the channel kind and byte 9 its index; index 3 is the last of
    // the four analog inputs.
    value.Payload[8] = ckAI;
    value.Payload[9] = 3;
    EXPECT_EQ(WidgetRowText(*Config, value), Config->GetChannelFullNameOf(ckAI, 3));
    EXPECT_EQ(WidgetRowKindText(value), "Значение");

    TRegMSWidgetItem setpoint = SchemeWidget(mswSetpoint, 0, 0, 40, 20);
    // The setpoint index counts from zero as well: 2 is shown as №3, while the event text is
    // looked up with the raw 2.
    setpoint.Payload[10] = 2;
    EXPECT_EQ(WidgetRowText(*Config, setpoint),
              Config->GetObjectName(0, 0) + " (№3), " + Config->GetEventText(0, 0, 2));
}

TEST_F(MsEditor, AddingGoesThroughTheDialog) {
    Open({SchemeWidget(0, 0, 0, 40, 20)});
    Doc.SelectWidget(0);
    TFakeEditor editor;
    // Cancel comes first, and must leave the widget count, the undo history and the selection as
    // they were.
    editor.Answer = false;
    EXPECT_FALSE(AddNewWidget(Doc, mswBar, editor));
    EXPECT_EQ(Doc.Widgets().Count(), 1);
    EXPECT_FALSE(Doc.CanUndo());
    EXPECT_EQ(Doc.SelectedIndices(), std::vector<int>{0});

    editor.Answer = true;
    ASSERT_TRUE(AddNewWidget(Doc, mswBar, editor));
    EXPECT_EQ(editor.Seen.Type, mswBar);
    EXPECT_EQ(WidgetWidth(editor.Seen), 100);  // the kind's defaults go into the dialog
    ASSERT_EQ(Doc.Widgets().Count(), 2);
    // The new widget is appended, so it gets index 1, and it replaces the former selection.
    EXPECT_EQ(Doc.SelectedIndices(), std::vector<int>{1});
    EXPECT_EQ(Doc.Widgets().Items(1).Left(), 30);
    EXPECT_TRUE(Doc.CanUndo());
    // One undo takes the widget away again, so the insertion and the dialog's edit form a single
    // step.
    Doc.Undo();
    EXPECT_EQ(Doc.Widgets().Count(), 1);
}

TEST_F(MsEditor, CopyStartsFromTheSelectedWidget) {
    TRegMSWidgetItem dial = SchemeWidget(mswDial, 50, 60, 70, 70);
    // A byte beyond the position and size, to show that the copy carries the whole payload and not
    // just the geometry.
    dial.Payload[19] = 9;
    Open({SchemeWidget(0, 0, 0, 40, 20), dial});
    TFakeEditor editor;
    EXPECT_FALSE(AddCopyOfSelected(Doc, editor));  // nothing selected
    // With no source widget the call fails before the dialog is opened.
    EXPECT_EQ(editor.Calls, 0);
    Doc.SelectWidget(1);
    editor.NewLeft = 200;
    ASSERT_TRUE(AddCopyOfSelected(Doc, editor));
    // The dialog is offered the source's own place, with no offset added, unlike a paste.
    EXPECT_EQ(WidgetLeft(editor.Seen), 50);
    EXPECT_EQ(editor.Seen.Payload[19], 9);
    ASSERT_EQ(Doc.Widgets().Count(), 3);
    EXPECT_EQ(Doc.Widgets().Items(2).Left(), 200);
    // The source stays at 50: the dialog worked on a copy of the record.
    EXPECT_EQ(Doc.Widgets().Items(1).Left(), 50);
    EXPECT_EQ(Doc.SelectedIndices(), std::vector<int>{2});
}

TEST_F(MsEditor, RightClickSelectsExactlyTheWidgetUnderTheCursor) {
    Open({SchemeWidget(0, 0, 0, 40, 20), SchemeWidget(0, 100, 0, 40, 20), SchemeWidget(0, 200, 0, 40, 20)});
    Doc.SelectAll();
    // Point (110, 5) lies in the second widget, which spans 100 to 140. It is already selected,
    // and still the click has to drop the other two.
    EXPECT_EQ(PrepareContextPopup(Doc, 110, 5), TMSPopup::Widget);
    EXPECT_EQ(Doc.SelectedIndices(), std::vector<int>{1});
    // Another primary widget gives way too.
    EXPECT_EQ(PrepareContextPopup(Doc, 210, 5), TMSPopup::Widget);
    EXPECT_EQ(Doc.SelectedIndices(), std::vector<int>{2});
    // An empty spot clears the selection and asks for the page's menu.
    EXPECT_EQ(PrepareContextPopup(Doc, 300, 200), TMSPopup::Page);
    EXPECT_TRUE(Doc.Selection().empty());
}

TEST(MsEditorPictures, TypeOfTheChosenFilterOrExtension) {
    // The first open filter covers all picture kinds, so the type has to come from the file's
    // extension, whatever its case. A dot in a directory name doesn't count, as in
    // "/tmp/x.png/plain". A filter for one kind decides alone, even against the extension: the GIF
    // filter with "a.bmp" gives GIF.
    const std::string all = MSOpenPictureFilters[0];
    struct Case {
        std::string Filter, File;
        TMSPictureType Type;
    } cases[] = {
        {all, "/tmp/a.JPEG", mptJpeg},
        {all, "/tmp/a.jpg", mptJpeg},
        {all, "/tmp/a.Bmp", mptBmp},
        {all, "/tmp/a.wmf", mptWmf},
        {all, "/tmp/a.emf", mptEmf},
        {all, "/tmp/a.gif", mptGif},
        {all, "/tmp/a.png", mptPng},
        {all, "/tmp/a.tif", mptNone},
        {all, "/tmp/x.png/plain", mptNone},
        {MSOpenPictureFilters[2], "/tmp/a.bmp", mptGif},
        {MSOpenPictureFilters[6], "/tmp/a", mptWmf},
        {"TIFF (*.tif)", "/tmp/a.tif", mptNone},
    };
    for (const Case& c : cases) EXPECT_EQ(OpenPictureType(c.Filter, c.File), c.Type) << c.Filter << " " << c.File;
    EXPECT_EQ(SavePictureType(MSSavePictureFilters[0]), mptBmp);
    EXPECT_EQ(SavePictureType(MSSavePictureFilters[3]), mptJpeg);
    // The open dialog's combined filter is not one of the save filters, so it yields no type.
    EXPECT_EQ(SavePictureType(all), mptNone);
}

TEST_F(MsEditor, ClosingUnchangedNeedsNoQuestion) {
    Open({SchemeWidget(0, 0, 0, 40, 20)});
    testsupport::TScriptedPrompt prompt;
    // With nothing to save the result is Cancel, the same as when the user answers No to dropping
    // edits.
    EXPECT_EQ(DecideClose(Doc, prompt), TMSCloseResult::Cancel);
    EXPECT_TRUE(prompt.Shown.empty());
}

TEST_F(MsEditor, ClosingAfterEditsAsks) {
    struct Case {
        const char* Name;
        TPromptAnswer Answer;
        TMSCloseResult Result;
    } cases[] = {{"cancel stays", TPromptAnswer::Cancel, TMSCloseResult::Stay},
                 {"no drops the edits", TPromptAnswer::No, TMSCloseResult::Cancel},
                 {"yes commits", TPromptAnswer::Yes, TMSCloseResult::Ok}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Loaded anew for each case, since the answers before may have committed or dropped the
        // edits.
        Open({SchemeWidget(0, 0, 0, 40, 20)});
        Doc.SelectWidget(0);
        Doc.MoveWidget(0, 5, 0);
        ASSERT_TRUE(Doc.Modified());
        testsupport::TScriptedPrompt prompt;
        prompt.Answers = {c.Answer};
        EXPECT_EQ(DecideClose(Doc, prompt), c.Result);
        // Exactly one question per close; the assertion also guards the index below.
        ASSERT_EQ(prompt.Shown.size(), 1u);
        EXPECT_EQ(prompt.Shown[0].second, "Сохранить изменения?");
    }
}

TEST_F(MsEditor, ClosingWithTooManyWidgetsShowsTheLimitAndStays) {
    Open({SchemeWidget(0, 0, 0, 20, 20), SchemeWidget(0, 30, 0, 20, 20), SchemeWidget(0, 60, 0, 20, 20),
          SchemeWidget(0, 90, 0, 20, 20)});
    TFakeEditor editor;
    // Adding doesn't enforce the limit; it is checked when Yes tries to commit the page.
    ASSERT_TRUE(AddNewWidget(Doc, mswValue, editor));  // the fifth on a device taking four
    testsupport::TScriptedPrompt prompt;
    prompt.Answers = {TPromptAnswer::Yes};
    // A failed commit turns Yes into Stay, so the window isn't closed over edits that were not
    // stored.
    EXPECT_EQ(DecideClose(Doc, prompt), TMSCloseResult::Stay);
    // The question first, then the error message.
    ASSERT_EQ(prompt.Shown.size(), 2u);
    EXPECT_EQ(prompt.Shown[1].first, "exception");
    // Searched for as a part, so the message may have other text around it.
    EXPECT_NE(prompt.Shown[1].second.find("Превышено максимальное количество элементов (4)"), std::string::npos)
        << prompt.Shown[1].second;
    EXPECT_EQ(Doc.Widgets().Count(), 5);  // the edits stay for the user to fix
}

TEST_F(MsEditor, StatusTexts) {
    Open({SchemeWidget(0, 12, 34, 56, 78)});
    // Left and top, then width by height, in the order the widget was built from.
    EXPECT_EQ(WidgetGeometryText(Doc.Widgets().Items(0)), "12, 34 (56 x 78)");
    // Negative coordinates are printed as they are, not clamped to the page.
    EXPECT_EQ(CursorPositionText(-3, 7), "-3, 7");
    EXPECT_EQ(ScreenSizeText(Doc), "320 x 240");
}

}  // namespace
