/*
 * Builds menu trees, turns fixed-point values into edit set-ups and back, and fills the looks and
 * error reports of grid cells. A value passes through one of the Setup functions to an edit, or on
 * through GridNumberEditor to a grid cell, and the typed number returns through the matching Store
 * function. Scaled and unscaled functions must be paired, since the former exchange seconds and
 * the latter the value's own number. The functions keep no state between calls.
 */
#include "configurator/core/Uicommon.h"

#include <algorithm>
#include <array>

#include "platform/Format.h"
#include "platform/StringList.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

namespace {

const rtl::StringTable UicommonTexts({{1790, "Канал %s"}});

// Exact divisors 10^0 .. 10^11.
constexpr std::array<std::int64_t, 12> PowersOfTen{1,         10,         100,         1000,
                                                   10000,     100000,     1000000,     10000000,
                                                   100000000, 1000000000, 10000000000, 100000000000};

// The exponent is held to 0..11 so that it cannot index outside the table: -1 gives 1 and 15 gives
// 10^11. These powers are all exact as doubles.
double PowerOfTen(std::int32_t n) {
    return static_cast<double>(PowersOfTen[static_cast<std::size_t>(std::clamp(n, 0, 11))]);
}

constexpr unsigned ItemsPerColumn = 16;

}  // namespace

// ---- Menu model ----

TMenuItem& AddMenuItem(TMenuItem& parent, const std::string& caption, std::int32_t tag) {
    TMenuItem& item = parent.Items.emplace_back();
    item.Caption = caption;
    item.Tag = tag;
    const std::size_t n = parent.Items.size();
    // The test n >= 2 keeps the first item from opening a column, as (1 - 1) % 16 is also 0.
    item.Break = n >= 2 && (n - 1) % ItemsPerColumn == 0;
    return item;
}

TMenuItem& AddTaggedMenuItem(TMenuItem& parent, const std::string& caption, unsigned kind,
                             unsigned index) {
    // The index is cut to 16 bits so that it cannot spill into the kind.
    return AddMenuItem(parent, caption, static_cast<std::int32_t>(kind << 16 | (index & 0xFFFFu)));
}

TMenuItem& AddMenuSeparator(TMenuItem& parent) {
    TMenuItem& item = AddMenuItem(parent, "-", 0);
    item.Separator = true;
    return item;
}

// Walks the tree and sets the mark on leaves only. Separators need their own test because they
// carry tag 0, which is also the tag of the leaf for no channel.
void CheckMenuItemByTag(TMenuItem& item, std::int32_t tag) {
    for (TMenuItem& child : item.Items) {
        if (!child.Items.empty())
            CheckMenuItemByTag(child, tag);
        else
            child.Checked = !child.Separator && child.Tag == tag;
    }
}

// Shows a separator only if a visible item came since the last shown one, then takes back a
// trailing one. For separator, A, separator, separator, B, separator, the first and fourth rows
// are hidden in the loop and the last at the end, leaving A, separator, B.
void RethinkLines(TMenuItem& item) {
    TMenuItem* lastSeparator = nullptr;
    bool afterItem = false;  // a visible item since the last shown separator
    for (TMenuItem& child : item.Items) {
        if (!child.Separator) {
            if (child.Visible) afterItem = true;
            // A hidden item does not clear the candidate, so a separator followed by hidden items
            // alone still counts as trailing.
            if (afterItem) lastSeparator = nullptr;
            continue;
        }
        child.Visible = afterItem;
        if (afterItem) lastSeparator = &child;
        afterItem = false;
    }
    if (lastSeparator) lastSeparator->Visible = false;
}

// ---- Numeric and spin edits ----

std::string FixedDisplayFormat(int precision) {
    const int p = std::clamp(precision, 0, 8);
    return rtl::GridDecimalsFormat(p, p);
}

namespace {

// Each number is scaled by its own precision. A raw value of 1234 at precision 2 becomes 12.34,
// while the upper bound uses the fewest decimals the type allows, where the raw maximum stands for
// the largest number.
void SetBounds(TNumberEditSetup& setup, const fixed::TValBase<std::int32_t>& value) {
    setup.IntegersOnly = value.IsInteger();
    setup.Min = value.Min() / PowerOfTen(fixed::LowerLimitPrecision(value));
    setup.Max = value.Max() / PowerOfTen(value.MinPrecision());
    setup.Value = value.Value / PowerOfTen(value.Precision());
}

// The raw integers are counts of time steps here, so the device's time base does the scaling and
// no power of ten is applied.
void SetBoundsInSeconds(TNumberEditSetup& setup, const TRegInfo& info,
                        const fixed::TValBase<std::int32_t>& value) {
    setup.IntegersOnly = value.IsInteger();
    setup.Min = static_cast<double>(info.TimeStepsToSeconds(value.Min()));
    setup.Max = static_cast<double>(info.TimeStepsToSeconds(value.Max()));
    setup.Value = static_cast<double>(info.TimeStepsToSeconds(value.Value));
}

}  // namespace

TNumberEditSetup SetupNumericEdit(const fixed::TValBase<std::int32_t>& value) {
    TNumberEditSetup setup;
    // A type with a floating precision gets a format spanning its fewest to its most decimals, so
    // the display is not tied to the current value's precision.
    setup.DisplayFormat = value.HasFixedPrecision()
                              ? FixedDisplayFormat(value.Precision())
                              : rtl::GridDecimalsFormat(value.MinPrecision(), value.MaxPrecision());
    SetBounds(setup, value);
    return setup;
}

TNumberEditSetup SetupSpinEditUnscaled(const fixed::TValBase<std::int32_t>& value) {
    TNumberEditSetup setup;
    setup.Decimals = value.HasFixedPrecision() ? value.Precision() : value.MaxPrecision();
    // Held to 0..8 before the format is made, so that the edit's decimals and its format agree.
    setup.Decimals = std::clamp(setup.Decimals, 0, 8);
    setup.DisplayFormat = FixedDisplayFormat(setup.Decimals);
    setup.Increment = 1;
    SetBounds(setup, value);
    return setup;
}

void StoreNumericEdit(double number, fixed::TValBase<std::int32_t>& value) { value.SetDouble(number); }

TNumberEditSetup SetupNumericEditScaled(const TRegInfo& info, const fixed::TValBase<std::int32_t>& value) {
    TNumberEditSetup setup;
    setup.DisplayFormat = FixedDisplayFormat(value.Precision());
    setup.Decimals = std::clamp(value.Precision(), 0, 8);
    SetBoundsInSeconds(setup, info, value);
    return setup;
}

TNumberEditSetup SetupSpinEdit(const TRegInfo& info, const fixed::TValBase<std::int32_t>& value) {
    TNumberEditSetup setup;
    setup.Decimals = std::clamp(value.Precision(), 0, 8);
    setup.DisplayFormat = FixedDisplayFormat(setup.Decimals);
    // One step changes the last shown decimal: 0.1 for one decimal, 0.01 for two. The unscaled
    // spin edit steps by a whole 1 instead.
    setup.Increment = 1 / PowerOfTen(setup.Decimals);
    SetBoundsInSeconds(setup, info, value);
    return setup;
}

void StoreNumericEditScaled(const TRegInfo& info, double seconds, fixed::TValBase<std::int32_t>& value) {
    // The current precision is handed back with the new raw count, so an edit changes the number
    // of steps and not the precision.
    value.SetRaw(info.SecondsToTimeSteps(seconds), value.Precision());
}

TNumberEditSetup SetupDelayEdit(const TRegConfig& config, std::int32_t steps) {
    TNumberEditSetup setup;
    setup.DisplayFormat = "0.0";
    setup.Decimals = 1;
    setup.Min = config.TimeStepsToSeconds(0);
    // The limit of 255 steps matches the single byte StoreDelayEdit returns.
    setup.Max = config.TimeStepsToSeconds(255);
    setup.Value = config.TimeStepsToSeconds(steps);
    return setup;
}

std::uint8_t StoreDelayEdit(const TRegConfig& config, double seconds) {
    return config.SecondsToTimeSteps(seconds);
}

// Carries a set-up over to a grid editor. The display format is passed for the Numeric kind only,
// and with CheckRange off the limits keep the editor's defaults.
rtl::TGridEditor GridNumberEditor(const TNumberEditSetup& setup, rtl::TGridEditorKind kind) {
    rtl::TGridEditor editor;
    editor.Kind = kind;
    editor.Number = setup.Value;
    editor.IntegersOnly = setup.IntegersOnly;
    editor.Format = kind == rtl::TGridEditorKind::Numeric ? setup.DisplayFormat : std::string();
    editor.Decimals = setup.Decimals;
    editor.Increment = setup.Increment;
    // Equal limits stand for no range in the grid's editors.
    if (setup.CheckRange) {
        editor.Min = setup.Min;
        editor.Max = setup.Max;
    }
    return editor;
}

// ---- Texts ----

std::string NameWithComment(const std::string& name, const std::string& comment) {
    return comment.empty() ? name : rtl::Format("%s (%s)", name, comment);
}

// The upper limit comes before the lower one in the parameters, unlike std::clamp. NaN fails both
// tests and is returned as it is.
double ClampDouble(double x, double high, double low) {
    if (x > high) return high;
    if (x < low) return low;
    return x;
}

void PaintCellInvalid(rtl::TGridCellLook& look) { look.Background = rtl::TGridBackground::Red; }

void PaintButtonCell(rtl::TGridCellLook& look, std::string text) {
    look.Text = std::move(text);
    look.ButtonLook = true;
    look.HAlign = rtl::TGridHAlign::Center;
}

// A valid text leaves the background untouched, so a cell already painted red stays red.
void SetCellText(rtl::TGridCellLook& look, const std::string& text, bool invalid) {
    look.Text = text;
    if (invalid) PaintCellInvalid(look);
}

void SetEnumCellText(rtl::TGridCellLook& look, int index, const char* const* texts, int count) {
    SetCellText(look, EnumText(index, texts, count), index < 0 || index >= count);
}

void SetEnumCellText(rtl::TGridCellLook& look, int index, const rtl::TStringList& texts) {
    // The range is settled first, so the list is read only with an index it holds; otherwise the
    // number itself is shown, such as "{7}".
    const bool inside = index >= 0 && index < texts.Count();
    SetCellText(look, inside ? texts[index] : rtl::Format("{%d}", index), !inside);
}

// ---- Reports that send the user to a cell ----

namespace {

// Focusing is a courtesy: a grid that is hidden or refuses its editor must
// not keep the message from the user.
template <class F>
void TryFocus(F&& f) {
    try {
        f();
    } catch (...) {
    }
}

}  // namespace

void ReportCellError(TEditorFocus& focus, TPrompt& prompt, int col, int row, const std::string& message) {
    // Both calls share one guard: if the cell cannot be focused, the selection is skipped too and
    // the message still follows.
    TryFocus([&] {
        focus.FocusCell(col, row);
        focus.SelectEditorText(-1, 0);
    });
    prompt.ReportError(message, false);
}

void ReportExprError(TEditorFocus& focus, TPrompt& prompt, int col, int row,
                     const TRegInfo::TRegExprCheckResult& result, const std::string& channelName) {
    TryFocus([&] {
        focus.FocusCell(col, row);
        // Measured after focusing, since the text belongs to the editor that FocusCell opens. A
        // position of 4 with a three-character token selects characters 4 to 6; a negative
        // position or one past the end puts the caret behind the text.
        const int length = static_cast<int>(focus.EditorText().size());
        // The token is in the checked text's one-byte code page: its bytes
        // are its characters.
        if (result.Position >= 0 && length >= result.Position)
            focus.SelectEditorText(result.Position, static_cast<int>(result.Token.size()));
        else
            focus.SelectEditorText(length, 0);
    });
    // Built outside the guarded block, so a focus failure cannot lose the message. The result's
    // text is UTF-16 and is converted to UTF-8 before joining.
    const std::string message =
        rtl::Format(rtl::LoadStr(1790), channelName) + "\n" + rtl::Utf16ToUtf8(result.GetText());
    prompt.ReportError(message, false);
}
