/*
 * Turns the state of a page document into what the editor window shows, and carries the user's
 * choices back into it. The row texts read a widget's raw payload at fixed byte offsets that
 * depend on its type. The add and edit steps work on a local record, let the TMSWidgetEditor
 * change it and hand it to the document only after a true answer, so a cancelled dialog leaves the
 * page and its undo steps alone. The functions keep no state of their own: selection, undo and the
 * modified flag live in the document, and closing stores through its CommitPage.
 */
#include "configurator/core/Mseditor.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/Prompt.h"
#include "base/cp1251.h"
#include "configurator/core/Mspagedocument.h"
#include "configurator/core/Mstexts.h"
#include "model/Regconfig.h"
#include "model/Regrecordbytes.h"
#include "platform/Exception.h"
#include "platform/Format.h"

namespace Configurator {

int AddActionWidgetType(TMSEditorAction action) noexcept {
    switch (action) {
        case meaAddValue: return mswValue;
        case meaAddBar: return mswBar;
        case meaAddTrend: return mswTrend;
        case meaAddEvent: return mswSetpoint;
        case meaAddCir: return mswDial;
        case meaAddPushButton: return mswPushButton;
        default: return -1;
    }
}

// Starts from the defaults of TMSActionState (enabled, visible, unchecked), so only the exceptions
// are written here; an action such as meaClear stays open whatever the page holds.
TMSActionStates MSEditorActionStates(const TMSPageDocument& doc, bool canPaste) {
    TMSActionStates s{};
    const bool selection = !doc.Selection().empty();
    // Alignment needs the primary widget as its reference and at least one more to move.
    const bool several = doc.Selection().size() >= 2;
    for (TMSEditorAction a : {meaProperties, meaDelete, meaAddCopy, meaCut, meaCopy, meaFront, meaBack})
        s[a].Enabled = selection;
    for (TMSEditorAction a : {meaAlignLeft, meaAlignRight, meaAlignHorizontalCenters, meaAlignTop, meaAlignBottom,
                              meaAlignVerticalCenters})
        s[a].Enabled = several;
    s[meaUndo].Enabled = doc.CanUndo();
    s[meaRedo].Enabled = doc.CanRedo();
    s[meaPaste].Enabled = canPaste;
    s[meaSelectAll].Enabled = doc.Widgets().Count() > 0;
    s[meaHelp].Enabled = false;
    s[meaDisplayWidgets].Checked = doc.ShowWidgets();
    s[meaAddPushButton].Visible = doc.Config() && doc.Config()->Info.HasSchemePushButtons();
    return s;
}

// ---- Texts ----

namespace {

// Payload byte 8 is the zero-based page index, and the four bytes from 9 are a mask whose bit n
// stands for slot n of that page. Mask 5 on page index 1 names slots 0 and 2 and gives "A; C;
// Страница №2", with the page label in brackets when there is one.
std::string TrendRowText(const TRegConfig& config, const std::uint8_t* p) {
    const unsigned pageIndex = p[8];
    std::string text;
    // A widget pasted from a larger device may name a page this one lacks.
    if (pageIndex < config.DisplayPages.size()) {
        const TRegDisplayPageConfig& page = config.DisplayPages[pageIndex];
        const std::uint32_t mask = LoadU32(p + 9);
        // The mask has 32 bits, and shifting it by 32 or more would be undefined, so the slot
        // count is capped there as well as by the page and the device.
        const std::size_t slots = std::min<std::size_t>({page.Channels.size(), config.Info.TrendsPerPage, 32});
        for (std::size_t n = 0; n < slots; ++n) {
            const TRegChannelRef& ref = page.Channels[n].Channel;
            const int group = GetChannelKindGroup(ref.Kind);
            if (!(mask >> n & 1u) || (group != 1 && group != 2)) continue;
            if (!text.empty()) text += "; ";
            text += config.GetChannelName(ref);
        }
        if (!text.empty()) text += "; ";
        text += rtl::Format("Страница №%d", pageIndex + 1);
        if (!page.Label.empty()) text += " (" + page.Label + ")";
        return text;
    }
    // Without the page there are no channel names or label to show, only the number.
    return rtl::Format("Страница №%d", pageIndex + 1);
}

}  // namespace

std::string WidgetRowKindText(const TRegMSWidgetItem& widget) { return MSWidgetCaption(widget.Type); }

std::string WidgetRowText(const TRegConfig& config, const TRegMSWidgetItem& widget) {
    const std::uint8_t* p = widget.Payload.data();
    switch (widget.Type) {
        case mswValue:
        case mswBar:
        case mswDial: return config.GetChannelFullNameOf(p[8], p[9]);
        case mswTrend: return TrendRowText(config, p);
        case mswSetpoint:
            // The event index is stored from zero and shown from one: a stored 0 reads №1.
            return rtl::Format("%s (№%u), %s", config.GetObjectName(p[8], p[9]), unsigned(p[10]) + 1,
                               config.GetEventText(p[8], p[9], p[10]));
        case mswPushButton: {
            // The caption has 32 bytes from offset 26 and a full one carries no terminating zero,
            // so strnlen bounds the read. The UTF-8 result may be longer than 32 bytes.
            const char* text = reinterpret_cast<const char*>(p + 26);
            return cp1251_to_utf8(std::string_view(text, strnlen(text, 32)));
        }
        default: return {};
    }
}

std::string WidgetGeometryText(const TMSWidgetItem& item) {
    return rtl::Format("%d, %d (%d x %d)", item.Left(), item.Top(), item.Width(), item.Height());
}

std::string CursorPositionText(int x, int y) { return rtl::Format("%d, %d", x, y); }

std::string ScreenSizeText(const TMSPageDocument& doc) {
    return rtl::Format("%d x %d", doc.PageWidth(), doc.PageHeight());
}

// ---- Editing ----

namespace {

void AddAndSelect(TMSPageDocument& doc, const TRegMSWidgetItem& widget) {
    // The front of the selection is the primary widget, so the old selection must go first for the
    // new widget to take that place.
    doc.ClearSelection();
    TMSWidgetItem& item = doc.AddWidget(widget);
    doc.SelectWidget(item.Index());
}

}  // namespace

bool AddNewWidget(TMSPageDocument& doc, std::int32_t type, TMSWidgetEditor& editor) {
    TRegMSWidgetItem widget;
    widget.Init(type);
    if (!editor.EditWidgetRecord(widget)) return false;
    AddAndSelect(doc, widget);
    return true;
}

bool AddCopyOfSelected(TMSPageDocument& doc, TMSWidgetEditor& editor) {
    const TMSWidgetItem* source = doc.SelectedWidget();
    if (!source) return false;
    TRegMSWidgetItem widget;
    // The selected item is read before the dialog opens and not touched afterwards; the edits go
    // to the local record.
    widget.CopyLink(source->Widget);
    if (!editor.EditWidgetRecord(widget)) return false;
    AddAndSelect(doc, widget);
    return true;
}

bool EditWidgetAt(TMSPageDocument& doc, int index, TMSWidgetEditor& editor) {
    // ChangeWidget does not test the index itself, so it is tested here, before the dialog opens.
    if (index < 0 || index >= doc.Widgets().Count()) return false;
    TRegMSWidgetItem widget = doc.Widgets().Items(index).Widget;
    if (!editor.EditWidgetRecord(widget)) return false;
    doc.ChangeWidget(index, widget);
    return true;
}

TMSPopup PrepareContextPopup(TMSPageDocument& doc, int x, int y) {
    const int hit = doc.WidgetAt(x, y);
    if (hit < 0) {
        doc.ClearSelection();
        return TMSPopup::Page;
    }
    const TMSWidgetItem* primary = doc.SelectedWidget();
    // When the hit widget is already the whole selection it stays, and SelectWidget returns
    // without raising an event. With several selected, a hit on one of them still drops the
    // others.
    if (doc.Selection().size() > 1 || (primary && primary->Index() != hit)) doc.ClearSelection();
    doc.SelectWidget(hit);
    return TMSPopup::Widget;
}

// ---- Background files ----

const std::array<const char*, 7> MSOpenPictureFilters = {
    "All (*.bmp *.gif *.png *.jpg *.jpeg *.emf *.wmf)",
    "Bitmaps (*.bmp)",
    "GIF Image (*.gif)",
    "Portable Network Graphics (*.png)",
    "JPEG Image File (*.jpg *.jpeg)",
    "Enhanced Metafiles (*.emf)",
    "Metafiles (*.wmf)",
};
const std::array<const char*, 4> MSSavePictureFilters = {
    "Bitmaps (*.bmp)",
    "GIF Image (*.gif)",
    "Portable Network Graphics (*.png)",
    "JPEG Image File (*.jpg)",
};

namespace {

TMSPictureType TypeOfExtension(const std::string& fileName) {
    const std::size_t dot = fileName.find_last_of('.');
    const std::size_t slash = fileName.find_last_of('/');
    // A dot before the last slash belongs to a directory: "plans.png/hall" has no extension and
    // gives mptNone.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return mptNone;
    std::string ext = fileName.substr(dot);
    // Bytes of a non-ASCII name may be negative as char, and tolower is undefined for those, hence
    // the cast.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::pair<const char*, TMSPictureType> table[] = {
        {".bmp", mptBmp}, {".gif", mptGif}, {".png", mptPng}, {".jpg", mptJpeg},
        {".jpeg", mptJpeg}, {".emf", mptEmf}, {".wmf", mptWmf},
    };
    for (const auto& [e, type] : table)
        if (ext == e) return type;
    return mptNone;
}

}  // namespace

TMSPictureType OpenPictureType(const std::string& filter, const std::string& fileName) {
    // Entry i belongs to filter i of MSOpenPictureFilters, so both lists must change together.
    // Entry 0 is not used as a type: "All" goes by the file name.
    static constexpr TMSPictureType types[7] = {mptNone, mptBmp, mptGif, mptPng, mptJpeg, mptEmf, mptWmf};
    for (std::size_t i = 0; i < MSOpenPictureFilters.size(); ++i)
        if (filter == MSOpenPictureFilters[i]) return i == 0 ? TypeOfExtension(fileName) : types[i];
    return mptNone;
}

TMSPictureType SavePictureType(const std::string& filter) {
    // Runs parallel to MSSavePictureFilters; a reordered filter would save under the wrong type.
    static constexpr TMSPictureType types[4] = {mptBmp, mptGif, mptPng, mptJpeg};
    for (std::size_t i = 0; i < MSSavePictureFilters.size(); ++i)
        if (filter == MSSavePictureFilters[i]) return types[i];
    return mptNone;
}

// ---- Closing ----

TMSCloseResult DecideClose(TMSPageDocument& doc, TPrompt& prompt) {
    if (!doc.Modified()) return TMSCloseResult::Cancel;
    switch (prompt.AskSaveChanges(SaveChangesText)) {
        case TPromptAnswer::Cancel: return TMSCloseResult::Stay;
        case TPromptAnswer::No: return TMSCloseResult::Cancel;
        case TPromptAnswer::Yes: break;
    }
    try {
        // A refusal arrives in two ways: a broken limit throws and is shown below, while false
        // means the background could not be stored and falls through to the error after the try
        // block.
        if (doc.CommitPage()) return TMSCloseResult::Ok;
    } catch (const std::exception& e) {
        prompt.ShowException(e);
        return TMSCloseResult::Stay;
    }
    // Closing now would drop the edits without a word.
    prompt.ShowError(BackgroundNotStoredText);
    return TMSCloseResult::Stay;
}

}  // namespace Configurator
