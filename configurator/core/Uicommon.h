#pragma once
// What every editor frame and dialog of the configurator shares, free of
// widgets: a menu model and the channel, source and action pickers built in
// it from a configuration's device; the set-up of numeric and spin edits
// from a fixed-point value (with or without the device time base) and the
// reading back of what the user typed; the cell texts that mark an invalid
// value; and the reports of a check that sends the user to a grid cell,
// through a focus interface and the prompt, so that a validator's message
// chain runs the same under a test's scripted answers as over the windows.
//
// Menu tags: a picker leaf is kind << 16 | index, a group head carries its
// kind, a separator 0. Channel kinds are those of TRegChannelRef, source
// kinds those of TRegObjectKind, action leaves type << 16 | index.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Prompt.h"
#include "model/Regconfig.h"
#include "model/Regvalues.h"
#include "platform/Grid.h"

namespace rtl {
class TStringList;
}

// ---- Menu model ----

struct TMenuItem {
    std::string Caption;
    std::int32_t Tag = 0;
    bool Checked = false;
    bool Enabled = true;
    bool Visible = true;
    bool Separator = false;
    // Opens a new column with a bar. Qt lays a tall menu out in columns of
    // its own, so only the model keeps the flag.
    bool Break = false;
    std::string Hint;  // "short|long": the tool tip, then the status line
    std::vector<TMenuItem> Items;
};

// Appends an item to parent's level and returns it; the reference holds
// until the next append to that level. An item that makes the level 17,
// 33, 49, ... items long (separators count) opens a new column.
TMenuItem& AddMenuItem(TMenuItem& parent, const std::string& caption, std::int32_t tag);
TMenuItem& AddTaggedMenuItem(TMenuItem& parent, const std::string& caption, unsigned kind,
                             unsigned index);
TMenuItem& AddMenuSeparator(TMenuItem& parent);
// Every item without children below item is checked when its tag is tag and
// unchecked otherwise; submenu heads and separators are never checked.
void CheckMenuItemByTag(TMenuItem& item, std::int32_t tag);
// Hides the leading, trailing and doubled separators of item's own level.
void RethinkLines(TMenuItem& item);

// Shows a menu and returns the tag of the chosen leaf, none when the user
// closed it without choosing. The window side puts it under a control.
class TMenuChooser {
public:
    virtual ~TMenuChooser() = default;
    virtual std::optional<std::int32_t> Choose(const TMenuItem& menu) = 0;
};

// A chooser that hands the menu to a frame's host, which shows it.
template <class Host>
class THostMenuChooser final : public TMenuChooser {
public:
    explicit THostMenuChooser(Host& host) : FHost(host) {}
    std::optional<std::int32_t> Choose(const TMenuItem& menu) override { return FHost.ChooseMenu(menu); }

private:
    Host& FHost;
};

// ---- Pickers ----

// Bit n of a kind set stands for kind n.
void BuildChannelMenu(const TRegConfig& config, TMenuItem& menu, std::uint8_t kinds);
// Before each showing: checks the current tag, names the channels with
// their labels and disables the channel being edited (own; kind 0 excludes
// nothing), analog inputs that are off and discrete inputs not in use.
void UpdateChannelMenu(const TRegConfig& config, TMenuItem& menu, std::int32_t currentTag,
                       const TRegChannelRef& own);
void BuildSourceMenu(const TRegConfig& config, TMenuItem& menu, std::uint16_t kinds);
void UpdateSourceMenu(const TRegConfig& config, TMenuItem& menu, std::int32_t currentTag);

// The context an action is chosen in.
enum TEventActionKind : unsigned { eakChannel = 0, eakSchedule = 1, eakTimer = 2 };
void BuildEventActionMenu(const TRegConfig& config, TMenuItem& menu, unsigned eventKind);
TMenuItem& AddActionMenuItem(TMenuItem& parent, const TRegConfig& config, std::uint8_t type,
                             std::uint8_t index);
// Offers the actions with the current one checked; a choice is stored in
// code and gives true. A cancelled menu leaves code as it was; a code the
// menu does not hold checks nothing.
bool PickEventAction(TMenuChooser& chooser, const TRegConfig& config, unsigned eventKind,
                     TRegJob& code);

// ---- Numeric and spin edits ----

// What an edit is set up with: a numeric edit reads DisplayFormat, a spin
// edit Decimals and Increment. Without CheckRange the edit takes any number.
struct TNumberEditSetup {
    bool CheckRange = true;
    bool IntegersOnly = false;
    std::string DisplayFormat = "0";
    int Decimals = 0;
    double Increment = 1;
    double Min = 0;
    double Max = 0;
    double Value = 0;
};

// "0", "0.0" ... "0.00000000" for 0 to 8 decimals (held to that span).
std::string FixedDisplayFormat(int precision);

// The value as the number raw / 10^precision, its type's bounds as Min and
// Max (the lower bound at fixed::LowerLimitPrecision).
TNumberEditSetup SetupNumericEdit(const fixed::TValBase<std::int32_t>& value);
TNumberEditSetup SetupSpinEditUnscaled(const fixed::TValBase<std::int32_t>& value);
// The number the user left in a numeric or unscaled spin edit, fitted into
// the value's type.
void StoreNumericEdit(double number, fixed::TValBase<std::int32_t>& value);

// Seconds for a value whose raw integer counts device time steps.
TNumberEditSetup SetupNumericEditScaled(const TRegInfo& info, const fixed::TValBase<std::int32_t>& value);
TNumberEditSetup SetupSpinEdit(const TRegInfo& info, const fixed::TValBase<std::int32_t>& value);
// The seconds of a scaled numeric or spin edit back as time steps.
void StoreNumericEditScaled(const TRegInfo& info, double seconds, fixed::TValBase<std::int32_t>& value);

// A delay of 0..255 device time steps, edited in seconds with one decimal.
TNumberEditSetup SetupDelayEdit(const TRegConfig& config, std::int32_t steps);
std::uint8_t StoreDelayEdit(const TRegConfig& config, double seconds);

// The grid's in-place editor of that kind (Numeric or Spin) set up so.
rtl::TGridEditor GridNumberEditor(const TNumberEditSetup& setup, rtl::TGridEditorKind kind);

// ---- Texts ----

// "name (comment)", or the name alone when the comment is empty.
std::string NameWithComment(const std::string& name, const std::string& comment);
// x held to [low, high]; high is tested first.
double ClampDouble(double x, double high, double low);

// A cell whose stored value is not one the device knows: red background.
void PaintCellInvalid(rtl::TGridCellLook& look);
// A cell whose editor is a button opening a menu or dialog: the text,
// centred, on a button face.
void PaintButtonCell(rtl::TGridCellLook& look, std::string text);

// Cell texts: the text on red when invalid; an index outside 0..count-1
// shows as "{index}" on red.
void SetCellText(rtl::TGridCellLook& look, const std::string& text, bool invalid);
void SetEnumCellText(rtl::TGridCellLook& look, int index, const char* const* texts, int count);
void SetEnumCellText(rtl::TGridCellLook& look, int index, const rtl::TStringList& texts);

// ---- Reports that send the user to a cell ----

// Where a check sends the user: a frame's grid cell and its editor.
class TEditorFocus {
public:
    virtual ~TEditorFocus() = default;
    // Focuses a data cell (row 0 is the first row below the fixed rows) and
    // opens its editor. May throw when the grid cannot take the focus.
    virtual void FocusCell(int col, int row) = 0;
    // The open editor's text, in characters; empty without a text editor.
    virtual std::u16string EditorText() = 0;
    // Selects length characters from start in the open editor (length 0:
    // the caret at start, nothing selected); start -1 selects everything.
    virtual void SelectEditorText(int start, int length) = 0;
};

// Focuses the cell, selects its editor's text and shows message in an error
// box. The focusing may fail; the message is shown all the same.
void ReportCellError(TEditorFocus& focus, TPrompt& prompt, int col, int row, const std::string& message);
// The same for an expression: the error's position and token are selected
// (nothing when the position lies beyond the text) and the box reads
// "Канал <name>", a line break and the check result's text.
void ReportExprError(TEditorFocus& focus, TPrompt& prompt, int col, int row,
                     const TRegInfo::TRegExprCheckResult& result, const std::string& channelName);
