/*
 * Presents a configuration's discrete outputs as an editable grid and writes the edits straight
 * back into that configuration. SetConfig comes first: it stores the pointer the other methods
 * work through and shapes the layout to the device's abilities. Drawing and CreateEditor test much
 * the same conditions, so a cell drawn grey mostly offers no editor. StoreEditor and the button
 * handlers then change the output's record and ask the host to repaint the rows affected. Copying,
 * swapping and row moves stay among outputs of one kind, own or external, and Validate stops at
 * the first output whose settings contradict each other.
 */
#include "configurator/core/Configdoframe.h"

#include <algorithm>

#include "base/Regdevroutines.h"
#include "base/cp1251.h"
#include "configurator/core/Aooutputforms.h"
#include "configurator/core/Dooutputforms.h"
#include "platform/Format.h"

namespace Configurator {

namespace {

// Both header arrays are indexed by TCol, so a new column needs an entry in each. An empty string
// in this upper row belongs to a cell covered by the group heading on its left: "Выход" covers
// four columns, "Управление" and "При аварии" two each.
const char* const DOHeader0[TDOFrameModel::colCount] = {
    "Канал", "Управление", "", "Выход", "", "", "", "При аварии", "", "Управление внешним устройством", "Описание"};
// Empty entries here lie under headings that span both header rows: the name, the external control
// and the description.
const char* const DOHeader1[TDOFrameModel::colCount] = {
    "", "тип", "выражение", "режим", "параметры", "тип", "полярность", "действие", "значение", "", ""};

// In this and the following lists the position of a text is the value stored in the configuration,
// so reordering them would change the meaning of saved settings.
const char* const DOPolarityTexts[] = {"прямая", "обратная"};
const char* const DODirectionTexts[] = {"открыть", "закрыть"};
// The discrete and actuator lists both describe AlarmState and have three entries; the PWM list
// describes AlarmDutyOn and has two. StoreEditor holds the chosen index to these same counts.
const char* const DODiscreteAlarmTexts[] = {"сохр. тек.", "уст. активн.", "уст. неактивн."};
const char* const DOPWMAlarmTexts[] = {"сохр. тек.", "уст. фикс."};
const char* const DOActuatorAlarmTexts[] = {"сохр. тек.", "открыть", "закрыть"};

// A plain source item of the control menu; a regulator leaf carries its
// number in the low bits instead.
constexpr std::int32_t DOSourceOnly = 0xFFFF;
constexpr int DOFrameColWidth = 84;

// The mode decides which fields of an output are in use. PWM modes take PWMDeviceType, AlarmDutyOn
// and AlarmDuty; actuator modes take ActuatorDirection and AlarmState; other known modes take
// AlarmState alone.
bool DOPWM(std::uint8_t mode) { return mode == domPWMHeat || mode == domPWMCool; }
bool DOActuator(std::uint8_t mode) { return mode == domActuatorOpen || mode == domActuatorClose; }

// The list's length is deduced from the array, so the count passed on cannot drift from the table
// when texts are added.
template <std::size_t N>
void DOListCell(rtl::TGridCellLook& look, unsigned index, const char* const (&texts)[N]) {
    SetEnumCellText(look, int(index), texts, int(N));
}

template <std::size_t N>
rtl::TGridEditor DOCombo(const char* const (&texts)[N], unsigned index) {
    rtl::TGridEditor e;
    e.Kind = rtl::TGridEditorKind::Combo;
    e.Items.assign(std::begin(texts), std::end(texts));
    // A stored value outside the list leaves the combo without a choice instead of showing a wrong
    // one.
    e.ItemIndex = index < N ? int(index) : -1;
    return e;
}

// Turns a combo's index into a value that fits its list. With three items, 5 becomes 2; a combo
// without a choice, -1, becomes 0, the first item.
std::uint8_t DOHeld(int index, int count) { return std::uint8_t(std::clamp(index, 0, count - 1)); }

}  // namespace

// The smaller of the two sizes, so an index below Count() is valid both in the configuration's
// outputs and in the device's channel list. Without a configuration it is 0, which makes the row
// checks elsewhere fail.
unsigned TDOFrameModel::Count() const {
    return FConfig ? unsigned(std::min(FConfig->DO.size(), FConfig->Info.DOChannels.size())) : 0;
}

// Tells whether the section has anything to edit; SetConfig and CanMoveRow depend on it. It
// accepts a missing configuration, unlike HasTypeColumn, which must be called with one set.
bool TDOFrameModel::Edited() const { return FConfig && FConfig->Info.HasPowerSupplyChannels() && Count() > 0; }

bool TDOFrameModel::HasTypeColumn() const {
    return FConfig->Info.HasDOPolarity() && HasAOOutputDeviceType(FConfig->Info.FirmwareVersion);
}

// The name used in messages and in the expression dialog. The device's name list may be shorter
// than the number of outputs; output 7 without a name is then shown as "{7}".
std::string TDOFrameModel::OutputName(unsigned n) const {
    const auto& names = FConfig->Info.DONames;
    return int(n) < names.Count() ? names[int(n)] : rtl::Format("{%u}", n);
}

// The pointer is kept, not copied, so the configuration must outlive its use here. It is replaced
// even when the early return leaves the layout as it was, and null is accepted.
void TDOFrameModel::SetConfig(TRegConfig* config) {
    FConfig = config;
    if (!Edited()) return;
    const TRegInfo& info = config->Info;
    // Wider than the default, so that the mode and failure texts and the
    // headers fit in one line.
    FLayout.SetDefaultColWidth(DOFrameColWidth);
    // The remaining widths are multiples of this one, apart from the narrow name column, so
    // changing the default scales the grid as a whole.
    const int w = FLayout.DefaultColWidth();
    // The layout object is reused for each configuration, so spans set for the former one are
    // dropped before the size changes.
    FLayout.ClearSpans();
    FLayout.SetSize(colCount, int(Count()) + FixedRows);
    FLayout.SetFixed(1, FixedRows);
    FLayout.SetColWidth(colName, 45);
    FLayout.SetColWidth(colControl, 2 * w);
    // Columns the device has no use for get width 0 rather than being removed. The TCol numbers
    // thus stay the same for every device, and the code can switch on them directly.
    FLayout.SetColWidth(colExpr, info.HasDOExpression() ? 3 * w : 0);
    FLayout.SetColWidth(colMode, w);
    FLayout.SetColWidth(colParams, info.HasDOPolarity() ? 3 * w : 0);
    FLayout.SetColWidth(colDeviceType, HasTypeColumn() ? w : 0);
    FLayout.SetColWidth(colPolarity, w);
    FLayout.SetColWidth(colAlarmAction, w);
    FLayout.SetColWidth(colAlarmValue, info.HasDOPolarity() ? w : 0);
    FLayout.SetColWidth(colExternal, info.ExtraDOCount != 0 ? 3 * w : 0);
    FLayout.SetColWidth(colLabel, 3 * w);
    // The PWM parameters take two lines, an external target three.
    FLayout.SetRowHeight(0, 34);
    // Row heights are set nowhere else in this class. Swaps and row moves exchange outputs of the
    // same kind only, so a tall row is not left holding an output of the device itself.
    for (unsigned n = 0; n < Count(); ++n)
        FLayout.SetRowHeight(int(n) + FixedRows, config->DO[n].IsExternal() ? 51 : 34);
    // The arguments are column, row, columns covered and rows covered. These spans must agree with
    // the empty strings in the two header arrays.
    FLayout.SetCellSpan(colName, 0, 1, 2);
    FLayout.SetCellSpan(colControl, 0, 2, 1);
    FLayout.SetCellSpan(colMode, 0, 4, 1);
    FLayout.SetCellSpan(colAlarmAction, 0, 2, 1);
    FLayout.SetCellSpan(colExternal, 0, 1, 2);
    FLayout.SetCellSpan(colLabel, 0, 1, 2);
}

std::string TDOFrameModel::ControlText(unsigned n) const {
    const TRegDOConfig& out = FConfig->DO[n];
    if (out.ControlCode() == doctRegulator) return FConfig->GetChannelFullNameOf(ckCtl, out.RegulatorIndex);
    return out.ControlTypeText();
}

// ---- Drawing ----

void TDOFrameModel::DescribeCell(int col, int row, bool focused, rtl::TGridCellLook& look) {
    if (!FConfig || col < 0 || col >= colCount) return;
    if (row < FixedRows) {
        look.Text = row == 0 ? DOHeader0[col] : DOHeader1[col];
        look.HAlign = rtl::TGridHAlign::Center;
        // Only these two headings may wrap; the other header texts are kept on one line.
        look.WordWrap = row == 0 && (col == colAlarmAction || col == colExternal);
        return;
    }
    const int n = row - FixedRows;
    // A row past the last output leaves the look as the grid passed it in.
    if (n >= int(Count())) return;
    DescribeData(col, unsigned(n), focused, look);
}

void TDOFrameModel::DescribeData(int col, unsigned n, bool focused, rtl::TGridCellLook& look) const {
    const TRegInfo& info = FConfig->Info;
    const TRegDOConfig& out = FConfig->DO[n];
    switch (col) {
        case colName:
            look.Text = info.DOChannels[n].Name;
            look.HAlign = rtl::TGridHAlign::Center;
            return;
        case colControl: return PaintButtonCell(look, ControlText(n));
        case colExpr:
            // Two conditions apply: the device must support expressions and the output's chosen
            // source must use one. The configuration keeps the text in CP1251 while the grid works
            // in UTF-8, hence the conversion here and its reverse in StoreEditor.
            if (info.HasDOExpression() && out.HasExpression()) {
                look.Text = cp1251_to_utf8(out.Expression);
                look.WordWrap = true;
            } else {
                GreyCell(look, focused);
            }
            return;
        case colExternal:
            if (out.IsExternal()) {
                look.Text = out.GetExternalTargetText();
                look.WordWrap = true;
            } else {
                GreyCell(look, focused);
            }
            return;
        case colLabel:
            look.Text = out.Label;
            look.WordWrap = true;
            return;
        default: return DescribeOutputCells(col, n, focused, look);
    }
}

// The mode, its parameters, polarity and failure behaviour: all of them
// need the device's polarity setting.
void TDOFrameModel::DescribeOutputCells(int col, unsigned n, bool focused, rtl::TGridCellLook& look) const {
    const TRegInfo& info = FConfig->Info;
    const TRegDOConfig& out = FConfig->DO[n];
    const bool polarity = info.HasDOPolarity();
    // Modes from 7 up have no failure action here: its cell is grey, CreateEditor offers no editor
    // for it, and StoreEditor ignores a value for it.
    const bool known = out.Mode < 7;
    switch (col) {
        case colMode:
            // The last argument flags a mode that is missing from the device's own list, for
            // instance one the configuration holds but this device does not offer.
            SetCellText(look, out.ModeText(), info.DOModes.IndexOfValue(TRegDOChannelMode(out.Mode)) < 0);
            if (!polarity) GreyCell(look, focused);
            return;
        case colParams:
            if (polarity && DOPWM(out.Mode)) {
                look.Text = out.GetModeText(false);
                look.WordWrap = true;
            } else {
                GreyCell(look, focused);
            }
            return;
        case colDeviceType:
            // One column serves two fields: the output device type for PWM, the direction for an
            // actuator. Polarity support is not tested because without it the column has width 0.
            if (DOPWM(out.Mode))
                DOListCell(look, out.PWMDeviceType, DOOutputDeviceTexts);
            else if (DOActuator(out.Mode))
                DOListCell(look, out.ActuatorDirection, DODirectionTexts);
            else
                GreyCell(look, focused);
            return;
        case colPolarity:
            if (polarity)
                DOListCell(look, out.Polarity, DOPolarityTexts);
            else
                GreyCell(look, focused);
            return;
        case colAlarmAction:
            // Without the polarity setting the stored action is not consulted; the cell shows the
            // "keep current" text in grey.
            if (!polarity) {
                look.Text = DODiscreteAlarmTexts[0];
                GreyCell(look, focused);
            } else if (!known) {
                GreyCell(look, focused);
            } else if (DOPWM(out.Mode)) {
                DOListCell(look, out.AlarmDutyOn, DOPWMAlarmTexts);
            } else if (DOActuator(out.Mode)) {
                DOListCell(look, out.AlarmState, DOActuatorAlarmTexts);
            } else {
                DOListCell(look, out.AlarmState, DODiscreteAlarmTexts);
            }
            return;
        case colAlarmValue:
            // The fixed duty matters only when the PWM failure action is set to use it, that is
            // when AlarmDutyOn is not 0. A duty of 25 is shown as "25 %".
            if (polarity && DOPWM(out.Mode) && out.AlarmDutyOn != 0) {
                look.Text = rtl::Format("%g %%", double(out.AlarmDuty.Value));
                look.HAlign = rtl::TGridHAlign::Right;
            } else {
                GreyCell(look, focused);
            }
            return;
        default: return;
    }
}

// ---- Editors ----

bool TDOFrameModel::CreateEditor(int col, int row, rtl::TGridEditor& e) {
    // Returning false means the cell has no editor. Column 0 is refused because it holds the fixed
    // output names, and header rows give a negative n.
    const int n = row - FixedRows;
    if (!FConfig || col < 1 || n < 0 || n >= int(Count())) return false;
    const TRegInfo& info = FConfig->Info;
    const TRegDOConfig& out = FConfig->DO[n];
    const bool polarity = info.HasDOPolarity();
    using K = rtl::TGridEditorKind;
    switch (col) {
        case colControl:
            e.Kind = K::Button;
            e.Text = ControlText(unsigned(n));
            return true;
        case colExpr:
            if (!info.HasDOExpression() || !out.HasExpression()) return false;
            e.Kind = K::ButtonEdit;
            e.MaxLength = info.MaxExpressionLength;
            e.Text = cp1251_to_utf8(out.Expression);
            return true;
        case colMode:
            if (!polarity) return false;
            e.Kind = K::Combo;
            // The combo follows the order of the device's mode list, so its index is a position
            // and not a mode value. If the list held modes 0, 2 and 5, position 1 would stand for
            // mode 2; StoreEditor translates back with Value().
            for (int i = 0; i < info.DOModes.Count(); ++i) e.Items.push_back(info.DOModes[i]);
            e.ItemIndex = info.DOModes.IndexOfValue(TRegDOChannelMode(out.Mode));
            return true;
        case colParams:
            if (!polarity || !DOPWM(out.Mode)) return false;
            e.Kind = K::ButtonEdit;
            // The text is a summary of several settings and cannot be typed over; it changes
            // through the button's dialog. The external target below works the same way.
            e.ReadOnly = true;
            e.Text = out.GetModeText(false);
            return true;
        case colDeviceType:
            if (!HasTypeColumn()) return false;
            if (DOPWM(out.Mode)) e = DOCombo(DOOutputDeviceTexts, out.PWMDeviceType);
            else if (DOActuator(out.Mode)) e = DOCombo(DODirectionTexts, out.ActuatorDirection);
            else return false;
            return true;
        case colPolarity:
            if (!polarity) return false;
            e = DOCombo(DOPolarityTexts, out.Polarity);
            return true;
        case colAlarmAction:
            if (!polarity || out.Mode >= 7) return false;
            if (DOPWM(out.Mode)) e = DOCombo(DOPWMAlarmTexts, out.AlarmDutyOn);
            else if (DOActuator(out.Mode)) e = DOCombo(DOActuatorAlarmTexts, out.AlarmState);
            else e = DOCombo(DODiscreteAlarmTexts, out.AlarmState);
            return true;
        case colAlarmValue:
            // Matches the drawing condition, so an editor appears exactly where a duty is
            // displayed.
            if (!polarity || !DOPWM(out.Mode) || out.AlarmDutyOn == 0) return false;
            e = GridNumberEditor(SetupNumericEdit(out.AlarmDuty), K::Numeric);
            return true;
        case colExternal:
            if (!out.IsExternal()) return false;
            e.Kind = K::ButtonEdit;
            e.ReadOnly = true;
            e.Text = out.GetExternalTargetText();
            return true;
        case colLabel:
            e.Kind = K::Text;
            e.MaxLength = info.GetMaxDescriptionLength();
            e.Text = out.Label;
            return true;
        default: return false;
    }
}

// Cases that end in break repaint the row, since a new mode or failure action changes which
// neighbouring cells are grey and which lists they use. Cases that return affect no cell but their
// own.
void TDOFrameModel::StoreEditor(int col, int row, const rtl::TGridEditor& e) {
    const int n = row - FixedRows;
    if (!FConfig || n < 0 || n >= int(Count())) return;
    const TRegInfo& info = FConfig->Info;
    TRegDOConfig& out = FConfig->DO[n];
    switch (col) {
        case colExpr: out.Expression = utf8_to_cp1251(e.Text); return;
        case colMode:
            // A combo without a choice leaves the mode untouched, whereas the other lists fall
            // back to their first item through DOHeld.
            if (info.HasDOPolarity() && e.ItemIndex >= 0 && e.ItemIndex < info.DOModes.Count())
                out.Mode = std::uint8_t(info.DOModes.Value(e.ItemIndex));
            break;
        case colDeviceType:
            if (!HasTypeColumn()) return;
            // The field is picked by the mode stored at this moment, so a change of mode has to be
            // stored before a value for this column.
            if (DOPWM(out.Mode)) out.PWMDeviceType = DOHeld(e.ItemIndex, 2);
            else if (DOActuator(out.Mode)) out.ActuatorDirection = DOHeld(e.ItemIndex, 2);
            break;
        case colPolarity: out.Polarity = DOHeld(e.ItemIndex, 2); break;
        case colAlarmAction:
            if (out.Mode >= 7) return;
            if (DOPWM(out.Mode)) out.AlarmDutyOn = DOHeld(e.ItemIndex, 2);
            else out.AlarmState = DOHeld(e.ItemIndex, 3);
            break;
        case colAlarmValue:
            // The condition is tested again, so a duty is not written once the output has left PWM
            // or its fixed failure action.
            if (DOPWM(out.Mode) && out.AlarmDutyOn != 0) StoreNumericEdit(e.Number, out.AlarmDuty);
            return;
        case colLabel: out.Label = e.Text; return;
        default: return;
    }
    FHost.RepaintRow(row);
}

// ---- Control menu ----

std::vector<int> TDOFrameModel::SameKindOutputs(unsigned n) const {
    // Lists the other outputs of the same kind, leaving out n itself. The menu is built from this
    // list, and the handlers build it again to check what comes back from the host.
    std::vector<int> r;
    const bool external = FConfig->DO[n].IsExternal();
    for (unsigned j = 0; j < Count(); ++j)
        if (j != n && FConfig->DO[j].IsExternal() == external) r.push_back(int(j));
    return r;
}

// Each source item's tag packs the type's index into the high 16 bits and a regulator number, or
// DOSourceOnly, into the low 16. Type 2 with regulator index 3 gives 0x20003, and type 1 without a
// regulator gives 0x1FFFF. ControlButtonClick takes the tags apart again.
TMenuItem TDOFrameModel::ControlMenu(unsigned n) const {
    const TRegInfo& info = FConfig->Info;
    const TRegDOConfig& out = FConfig->DO[n];
    // Bounded by both the device's count and the configured regulators, so each index offered in
    // the submenu exists in Ctl.
    const unsigned regulators = unsigned(std::min<std::size_t>(info.RegulatorCount, FConfig->Ctl.size()));
    TMenuItem menu;
    for (int i = 0; i < info.DOControlTypeNames.Count(); ++i) {
        const bool current = out.ControlTypeIndex == std::uint32_t(i);
        const bool regulator = std::size_t(i) < info.DOControlTypes.size() && info.DOControlTypes[i] == doctRegulator;
        if (!regulator) {
            AddMenuItem(menu, info.DOControlTypeNames[i], i << 16 | DOSourceOnly).Checked = current;
            continue;
        }
        // This parent item only opens the submenu; the choice is made on its leaves. The reference
        // is used while only the submenu grows, before the next item is added to the menu itself.
        TMenuItem& sub = AddMenuItem(menu, info.DOControlTypeNames[i], 0);
        sub.Enabled = regulators != 0;
        for (unsigned j = 0; j < regulators; ++j)
            AddMenuItem(sub, FConfig->GetChannelFullNameOf(ckCtl, j), i << 16 | int(j)).Checked =
                current && out.RegulatorIndex == j;
    }
    // The same targets serve for copying and swapping, which keeps both within one kind of output.
    std::vector<TChannelTarget> targets;
    for (int j : SameKindOutputs(n)) targets.push_back({j, info.DOChannels[j].Name});
    AddCopySwapMenus(menu, targets, targets);
    return menu;
}

// Output n is the source and is left unchanged, so only the target's row needs repainting.
void TDOFrameModel::CopyTo(unsigned n, int target) {
    FConfig->CopyDOChannel(n, unsigned(target));
    FHost.RepaintRow(target + FixedRows);
}

void TDOFrameModel::CopyToChosen(unsigned n) {
    const auto name = [&](unsigned j) { return NameWithComment(FConfig->Info.DOChannels[j].Name, FConfig->DO[j].Label); };
    // Joins an output's settings into one line and reports through any whether there was something
    // to describe. Targets without settings are listed with an empty text; the source's line
    // ignores the flag.
    const auto describe = [&](unsigned j, bool& any) {
        rtl::TStringList lines;
        any = DescribeDO(*FConfig, j, lines, true);
        return JoinStrings(lines, "; ");
    };
    bool any = false;
    const std::string source = name(n) + " [" + describe(n, any) + "]";
    std::vector<TCopyRow> rows;
    for (int j : SameKindOutputs(n)) {
        const std::string settings = describe(unsigned(j), any);
        rows.push_back({name(unsigned(j)), any ? settings : std::string(), j});
    }
    const auto chosen = FHost.ChooseCopyTargets(source, rows);
    if (!chosen) return;
    // The chosen numbers are compared with a fresh list of permitted targets, and a number outside
    // it is skipped.
    const std::vector<int> allowed = SameKindOutputs(n);
    for (int j : *chosen)
        if (std::find(allowed.begin(), allowed.end(), j) != allowed.end()) CopyTo(n, j);
}

// Tags are tested from the most specific to the least: the two whole-value tags first, then the
// copy and swap bits, and what remains is a choice of source. Testing the bits first could
// misroute a whole-value tag that has one of them set.
void TDOFrameModel::ControlButtonClick(unsigned n, rtl::TGridEditor& editor) {
    const auto tag = FHost.ChooseMenu(ControlMenu(n));
    if (!tag) return;
    const int t = *tag;
    const std::vector<int> same = SameKindOutputs(n);
    // For copy and swap tags the low 16 bits are the other output's number. For a source tag they
    // mean a regulator or DOSourceOnly, and this result is not used.
    const bool sameKind = std::find(same.begin(), same.end(), t & 0xFFFF) != same.end();
    TRegDOConfig& out = FConfig->DO[n];
    if (t == CopyAllTag) {
        for (int j : same) CopyTo(n, j);
        return;
    }
    if (t == CopyChosenTag) return CopyToChosen(n);
    if ((t & CopyTagBase) != 0) {
        if (sameKind) CopyTo(n, t & 0xFFFF);
        return;
    }
    // A swap changes two rows. The other one is repainted here; output n's row and the open
    // editor's text are refreshed below, together with the case of a new source.
    if ((t & SwapTagBase) != 0) {
        if (!sameKind) return;
        FConfig->SwapDOChannels(n, unsigned(t & 0xFFFF));
        FHost.RepaintRow((t & 0xFFFF) + FixedRows);
    } else {
        out.ControlTypeIndex = std::uint32_t(t >> 16);
        // Choosing a plain source keeps the former regulator number in the record; it is ignored
        // while the type is not a regulator.
        if ((t & 0xFFFF) != DOSourceOnly) out.RegulatorIndex = std::uint32_t(t & 0xFFFF);
    }
    editor.Text = ControlText(n);
    FHost.RepaintRow(int(n) + FixedRows);
}

void TDOFrameModel::EditorButtonClick(int col, int row, rtl::TGridEditor& editor) {
    const int n = row - FixedRows;
    if (!FConfig || n < 0 || n >= int(Count())) return;
    TRegDOConfig& out = FConfig->DO[n];
    switch (col) {
        case colControl: return ControlButtonClick(unsigned(n), editor);
        case colExpr: {
            // The dialog works on a CP1251 copy, and accepting it changes only the editor's text.
            // The configuration receives the expression later through StoreEditor.
            std::string text = utf8_to_cp1251(editor.Text);
            if (FHost.EditExpression(3, OutputName(unsigned(n)), text)) editor.Text = cp1251_to_utf8(text);
            return;
        }
        case colParams:
            // Here the host is given only the output's number and reports whether the settings
            // changed, so the summary is read again from the configuration afterwards. The
            // external target follows the same pattern.
            if (DOPWM(out.Mode) && FHost.EditDOSignal(unsigned(n))) {
                editor.Text = out.GetModeText(false);
                FHost.RepaintRow(row);
            }
            return;
        case colExternal:
            if (out.IsExternal() && FHost.EditDOExternalTarget(unsigned(n))) {
                editor.Text = out.GetExternalTargetText();
                FHost.RepaintRow(row);
            }
            return;
        default: return;
    }
}

// ---- Moves ----

bool TDOFrameModel::CanMoveRow(int from, int to) {
    // The whole range between the rows must be of one kind, not just its ends. With two own
    // outputs followed by an external one in rows 2, 3 and 4, moving 2 to 3 is allowed and 2 to 4
    // refused. Header rows give a negative a and are refused too.
    if (!Edited()) return false;
    const int a = std::min(from, to) - FixedRows, b = std::max(from, to) - FixedRows;
    if (a < 0 || b >= int(Count())) return false;
    const bool external = FConfig->DO[a].IsExternal();
    for (int i = a + 1; i <= b; ++i)
        if (FConfig->DO[i].IsExternal() != external) return false;
    return true;
}

// Takes grid rows and expects both to be data rows that CanMoveRow has accepted, because the range
// is not tested here.
void TDOFrameModel::ExchangeRows(int row1, int row2) {
    if (FConfig) FConfig->SwapDOChannels(unsigned(row1 - FixedRows), unsigned(row2 - FixedRows));
}

// ---- Check ----

bool TDOFrameModel::Fail(TEditorFocus& focus, TPrompt& prompt, int col, unsigned n, const std::string& message) {
    // The handler is optional and runs before the cell is reported. The result is false in every
    // case so that Validate can return it directly.
    if (OnError) OnError();
    ReportCellError(focus, prompt, col, int(n), message);
    return false;
}

// Outputs are checked in order and the first problem ends the check, so one message is shown at a
// time. A missing configuration, or a device that edits no discrete outputs, counts as valid.
bool TDOFrameModel::Validate(TEditorFocus& focus, TPrompt& prompt) {
    if (!FConfig || !FConfig->Info.HasPowerSupplyChannels()) return true;
    const TRegInfo& info = FConfig->Info;
    for (unsigned n = 0; n < Count(); ++n) {
        const TRegDOConfig& out = FConfig->DO[n];
        const std::string name = OutputName(n);
        const int code = out.ControlCode();
        if (info.HasDOPolarity()) {
            if (!DOModeAllowedForControl(out.Mode, std::int8_t(code)))
                return Fail(focus, prompt, colMode, n,
                            rtl::Format("Канал %s: Тип управления \"%s\" не поддерживается совместно с выбранным "
                                        "режимом \"%s\"",
                                        name, out.ControlTypeText(), out.ModeText()));
            // Equal values are refused as well: with a period of 10, a minimum pulse of 10 fails
            // and 9 passes.
            if (DOPWM(out.Mode) && out.GetMinPulse() >= out.GetPeriod())
                return Fail(focus, prompt, colParams, n,
                            rtl::Format("Канал %s: Значение минимальной ширины импульса должно быть меньше периода ШИМ",
                                        name));
        }
        // The order of these tests matters: the index is checked against both limits before Ctl is
        // read, and the regulator must be switched on before its mode is compared with the
        // output's. The message adds 1 because users count regulators from one.
        if (code == doctRegulator) {
            if (!info.HasRegulators())
                return Fail(focus, prompt, colControl, n, rtl::Format("Канал %s: выбранный тип не поддерживается", name));
            if (out.RegulatorIndex >= info.RegulatorCount || out.RegulatorIndex >= FConfig->Ctl.size())
                return Fail(focus, prompt, colControl, n,
                            rtl::Format("Канал %s: выбранный номер регулятора (%u) отсутствует в регистраторе", name,
                                        out.RegulatorIndex + 1));
            const TRegCtlConfig& ctl = FConfig->Ctl[out.RegulatorIndex];
            if (ctl.Mode == 0)
                return Fail(focus, prompt, colControl, n,
                            rtl::Format("Канал %s: выбранный регулятор (%1:s) не сконфигурирован (выключен)", name,
                                        ctl.GetName()));
            if (!DOModeAllowedForRegulator(out.Mode, std::int8_t(ctl.Mode)))
                return Fail(focus, prompt, colMode, n,
                            rtl::Format("Канал %s: тип регулятора %s (%s) должен совпадать с режимом выхода (сейчас "
                                        "выбран \"%s\")",
                                        name, ctl.GetName(), ctl.ModeText(), out.ModeText()));
        }
        if (info.HasDOExpression()) {
            TRegInfo::TRegExprCheckResult result;
            if (!out.CheckExpression(result)) {
                if (OnError) OnError();
                // Expression errors do not go through Fail, since the report needs the whole check
                // result rather than a finished message. OnError is therefore called here
                // separately, in the same order.
                ReportExprError(focus, prompt, colExpr, int(n), result, name);
                return false;
            }
        }
    }
    return true;
}

}  // namespace Configurator
