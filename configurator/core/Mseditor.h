#pragma once
// The scheme editor window's logic over its page document: which actions
// are open, the texts of the widget list and the status bar, the add, copy
// and edit steps around a property dialog, the right-click selection, the
// picture type of a chosen file and the close protocol.

#include <array>
#include <string>

#include "model/Regsection_programs.h"

class TPrompt;
class TRegConfig;

namespace Configurator {

class TMSPageDocument;
class TMSWidgetItem;

enum TMSEditorAction : int {
    meaExit,
    meaAddValue,
    meaAddBar,
    meaAddTrend,
    meaAddEvent,
    meaAddCir,
    meaAddPushButton,
    meaProperties,
    meaDelete,
    meaAddCopy,
    meaDisplayWidgets,
    meaClear,
    meaSetBackground,
    meaSaveBackground,
    meaSetBackgroundColor,
    meaUndo,
    meaRedo,
    meaCut,
    meaCopy,
    meaPaste,
    meaSelectAll,
    meaAlignLeft,
    meaAlignRight,
    meaAlignHorizontalCenters,
    meaAlignTop,
    meaAlignBottom,
    meaAlignVerticalCenters,
    meaFront,
    meaBack,
    meaHelp,
    meaCount
};

struct TMSActionState {
    bool Enabled = true;
    bool Visible = true;
    bool Checked = false;
};
using TMSActionStates = std::array<TMSActionState, meaCount>;

// The widget kind an add action makes; -1 for the other actions.
int AddActionWidgetType(TMSEditorAction action) noexcept;

// Paste is open when the clipboard holds widgets; the push-button action is
// shown only on a device with push buttons.
TMSActionStates MSEditorActionStates(const TMSPageDocument& doc, bool canPaste);

// ---- Texts ----

// Column 1 and 2 of a list row.
std::string WidgetRowKindText(const TRegMSWidgetItem& widget);
std::string WidgetRowText(const TRegConfig& config, const TRegMSWidgetItem& widget);
// "left, top (width x height)".
std::string WidgetGeometryText(const TMSWidgetItem& item);
std::string CursorPositionText(int x, int y);
std::string ScreenSizeText(const TMSPageDocument& doc);

// ---- Editing around the property dialogs ----

// Runs the property dialog of a record's kind; true when it closed with
// OK, with the edited fields in the record.
class TMSWidgetEditor {
public:
    virtual ~TMSWidgetEditor() = default;
    virtual bool EditWidgetRecord(TRegMSWidgetItem& widget) = 0;
};

// A new widget of the kind, edited first; on OK it is added on top and
// selected alone. False when the dialog was cancelled: nothing changed.
bool AddNewWidget(TMSPageDocument& doc, std::int32_t type, TMSWidgetEditor& editor);
// The same for an edited copy of the primary selected widget.
bool AddCopyOfSelected(TMSPageDocument& doc, TMSWidgetEditor& editor);
// One undo step when the dialog closed with OK.
bool EditWidgetAt(TMSPageDocument& doc, int index, TMSWidgetEditor& editor);

enum class TMSPopup { Page, Widget };
// Selects for a right click at view pixels x, y: on a widget that one
// alone, else nothing; the menu to open follows.
TMSPopup PrepareContextPopup(TMSPageDocument& doc, int x, int y);

// ---- Background files ----

enum TMSPictureType : int { mptNone, mptBmp, mptGif, mptPng, mptJpeg, mptEmf, mptWmf };

// Filter texts of the open and save dialogs, in the dialogs' order.
extern const std::array<const char*, 7> MSOpenPictureFilters;
extern const std::array<const char*, 4> MSSavePictureFilters;

// The chosen filter's type; under "All" the file name's extension decides,
// in any case. mptNone for anything else.
TMSPictureType OpenPictureType(const std::string& filter, const std::string& fileName);
TMSPictureType SavePictureType(const std::string& filter);

// ---- Closing ----

enum class TMSCloseResult { Stay, Cancel, Ok };

// Unchanged pages close with Cancel; otherwise the user is asked, and Yes
// commits the page: a refusal is shown and keeps the window open.
TMSCloseResult DecideClose(TMSPageDocument& doc, TPrompt& prompt);

}  // namespace Configurator
