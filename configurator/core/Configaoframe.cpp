/*
 * Shows the analog outputs of one TRegConfig as a grid and edits them in place: below two header
 * rows, row r stands for output r - 2. SetConfig comes first, as it binds the configuration and
 * sizes the layout. DescribeCell then paints from the configuration, CreateEditor opens a cell,
 * StoreEditor writes the edited value back, and EditorButtonClick serves the cells filled through
 * a menu or dialog of FHost. No copy of the data is kept, so a change that affects other cells of
 * its row asks FHost for a repaint. Validate checks the stored values and stops at the first
 * failure.
 */
#include "configurator/core/Configaoframe.h"

#include <algorithm>
#include <cmath>

#include "base/cp1251.h"
#include "configurator/core/Aooutputforms.h"
#include "platform/Format.h"

namespace Configurator {

namespace {

// The position of a text is the number stored in SerialProtocol, and TypeMenu puts the same number
// into its menu tags, so reordering the list would change the meaning of existing configurations.
const char* const AOSerialProtocolTexts[] = {"Modbus RTU", "RNet", "Owen", "Элемер"};
const char* const AOEthProtocolTexts[] = {"Modbus TCP", "Modbus UDP"};
// Indexed by ErrorMode. KeepsCurrentValue relies on the second text being number 1.
const char* const AOErrorActionTexts[] = {"фикс. значение", "сохр. текущее"};
// Indexed by ArchiveSample. The count of four is repeated in DescribeData, and StoreEditor clamps
// to 0..3, so a new entry needs all three places changed.
const char* const AOSamplingTexts[] = {"текущее", "среднее", "минимальное", "максимальное"};
const char* const AOEventName = "Обрыв";
const char* const AOEventLongName = "Обрыв цепи";

// A group title stands in the first column of its group; the empty strings after it are covered by
// the spans SetConfig sets. Both header arrays need an entry for each column, because a missing
// one would be a null pointer that DescribeHeader turns into a string.
const char* const AOHeader0[TAOFrameModel::colCount] = {
    "", "Управление", "", "", "Значение", "", "", "", "При аварии", "", "Запись в архив", "", "CAN Tx",
    "Управление внешним устройством", "Описание", "Событие", "", "", "", "", "", "", ""};
const char* const AOHeader1[TAOFrameModel::colCount] = {
    "", "тип", "параметры", "выражение", "НП", "ВП", "разрядность", "единицы", "действие", "значение",
    "период", "выборка", "", "", "", "№", "тип", "журнал", "режим ПТД", "Задержка вкл., сек",
    "Задержка выкл., сек", "действие 1", "действие 2"};

// The array size is deduced, so the bounds check follows the list. An index outside it stays
// visible as a number: 5 in a list of four texts gives "{5}".
template <std::size_t N>
std::string AOListText(int index, const char* const (&texts)[N]) {
    return index >= 0 && index < int(N) ? texts[index] : rtl::Format("{%d}", index);
}

// Builds a drop-down whose item positions equal the stored numbers. An index outside the list
// becomes -1, which selects nothing instead of showing a wrong choice.
template <std::size_t N>
rtl::TGridEditor AOCombo(const char* const (&texts)[N], int index) {
    rtl::TGridEditor e;
    e.Kind = rtl::TGridEditorKind::Combo;
    e.Items.assign(std::begin(texts), std::end(texts));
    e.ItemIndex = index >= 0 && index < int(N) ? index : -1;
    return e;
}

std::string JoinedLines(const rtl::TStringList& lines) { return JoinStrings(lines, "; "); }

// Sets only the appearance. The click itself is served by the Button editor that CreateEditor
// makes for the same cell.
void AOButtonLook(rtl::TGridCellLook& look, std::string text) {
    look.Text = std::move(text);
    look.ButtonLook = true;
    look.HAlign = rtl::TGridHAlign::Center;
}

// The event of an analog output knows one type; another stored type shows
// as its number on red.
std::string AOEventTypeText(const TRegChannelEvent& event) {
    return event.EventType() == 0 ? std::string(AOEventName) : rtl::Format("{%d}", int(event.EventType()));
}

}  // namespace

TAOFrameModel::TAOFrameModel(TChannelFrameHost& host) : FHost(host) {}

// Gives 0 without a configuration, so a row check against Count() also covers that case.
unsigned TAOFrameModel::Count() const { return FConfig ? unsigned(FConfig->AO.size()) : 0; }

// Reads FConfig unchecked: the caller makes sure that a configuration is bound and that ch is
// below Count(). The other methods taking a channel number expect the same.
bool TAOFrameModel::IsScaledOutput(unsigned ch) const { return FConfig->AO[ch].IsScaled(); }

// Looks at the device description and answers for the whole grid, which decides whether the scale
// columns have any width. IsScaledOutput answers for a single row and decides whether its cells
// can be edited.
bool TAOFrameModel::HasScaledOutputs() const {
    const auto& list = FConfig->Info.AOChannels;
    return std::any_of(list.begin(), list.end(), [](const auto& c) { return c.Kind == 1; });
}

// Mode 1 counts only on a device that supports an error value; elsewhere a leftover 1 is ignored
// and the value cell stays editable.
bool TAOFrameModel::KeepsCurrentValue(unsigned ch) const {
    return FConfig->Info.HasErrorValue() && FConfig->AO[ch].ErrorMode == 1;
}

void TAOFrameModel::SetConfig(TRegConfig* config) {
    FConfig = config;
    // The new pointer is already stored here, so with no outputs only the layout is left as it
    // was.
    if (Count() == 0) return;
    const TRegInfo& info = config->Info;
    // Spans of the former layout go first, since the ones below are set anew for the current
    // columns.
    FLayout.ClearSpans();
    FLayout.SetSize(colCount, int(Count()) + FixedRows);
    FLayout.SetFixed(1, FixedRows);
    const int w = FLayout.DefaultColWidth();
    const bool scaled = HasScaledOutputs();
    // Widths of the name, type, parameters and expression columns, in the order of TCol.
    const int initial[] = {45, 70, 101, 70};
    for (int col = 0; col < 4; ++col) FLayout.SetColWidth(col, initial[col]);
    // A column the device does not support gets width 0 rather than being removed. The column
    // numbers therefore stay equal to TCol for every device, and the switches over them need no
    // translation.
    for (int col = colLow; col <= colUnits; ++col) FLayout.SetColWidth(col, scaled ? w : 0);
    FLayout.SetColWidth(colErrorAction, info.HasErrorValue() ? w : 0);
    FLayout.SetColWidth(colCANTx, info.HasChannelCANTx() ? 35 : 0);
    FLayout.SetColWidth(colExternal, scaled ? 2 * w : 0);
    FLayout.SetColWidth(colDescription, 2 * w);
    FLayout.SetColWidth(colEventNo, 25);
    FLayout.SetColWidth(colLogMode, info.HasEventLogOptions() ? w : 0);
    FLayout.SetColWidth(colAckMode, info.HasEventLogOptions() ? w : 0);
    // The delay headers are long, so both columns get 1.6 of the default width, cut to whole
    // units: a default of 64 would give 102.
    const int delay = info.HasEventOffDelay() ? int(std::trunc(1.6 * w)) : 0;
    FLayout.SetColWidth(colOnDelay, delay);
    FLayout.SetColWidth(colOffDelay, delay);
    // Room for the headers that wrap (the delays, the external target).
    FLayout.SetRowHeight(0, 36);
    FLayout.SetRowHeight(1, 34);
    // The last two arguments are the columns and rows covered. Columns without a subtitle join
    // both header rows (1, 2), while a group title stretches over its columns: 3 for control, 4
    // for the scale, 2 each for error and archive, 8 for the event. Inserting a column into a
    // group means changing its number here as well.
    FLayout.SetCellSpan(colName, 0, 1, 2);
    FLayout.SetCellSpan(colType, 0, 3, 1);
    FLayout.SetCellSpan(colLow, 0, 4, 1);
    FLayout.SetCellSpan(colErrorAction, 0, 2, 1);
    FLayout.SetCellSpan(colPeriod, 0, 2, 1);
    FLayout.SetCellSpan(colCANTx, 0, 1, 2);
    FLayout.SetCellSpan(colExternal, 0, 1, 2);
    FLayout.SetCellSpan(colDescription, 0, 1, 2);
    FLayout.SetCellSpan(colEventNo, 0, 8, 1);
}

// For the serial and Ethernet types the protocol name replaces the type name, since it tells more:
// SerialProtocol 1 shows "RNet". A control code not listed here gives an empty text.
std::string TAOFrameModel::ControlTypeText(unsigned ch) const {
    const TRegAOConfig& ao = FConfig->AO[ch];
    switch (ao.ControlCode()) {
        case aoctExternal:
        case aoctMath:
        case aoctManual:
        case aoctCAN:
        case aoctRegulator: return ao.ControlTypeText();
        case aoctRS485: return AOListText(ao.SerialProtocol, AOSerialProtocolTexts);
        case aoctEthernet: return AOListText(ao.EthProtocol, AOEthProtocolTexts);
        default: return {};
    }
}

// ---- Drawing ----

void TAOFrameModel::DescribeHeader(int col, int row, rtl::TGridCellLook& look) const {
    look.HAlign = rtl::TGridHAlign::Center;
    look.Text = row == 0 ? AOHeader0[col] : AOHeader1[col];
    // The lower header row wraps throughout; in the upper row only the long titles do.
    look.WordWrap = row == 1 || col == colErrorAction || col == colCANTx || col == colExternal;
}

// Rows are sorted out from the top: header, rows past the last output, then the name column, which
// comes from the device description. Whatever is not described leaves the look as it was passed
// in.
void TAOFrameModel::DescribeCell(int col, int row, bool focused, rtl::TGridCellLook& look) {
    if (!FConfig || col < 0 || col >= colCount) return;
    if (row < FixedRows) return DescribeHeader(col, row, look);
    const int ch = row - FixedRows;
    if (ch >= int(Count())) return;
    if (col == colName) {
        look.HAlign = rtl::TGridHAlign::Center;
        const auto& list = FConfig->Info.AOChannels;
        // The description may list fewer channels than the configuration holds; such an output
        // gets an empty name instead of a read past the end.
        look.Text = unsigned(ch) < list.size() ? list[ch].Name : std::string();
        return;
    }
    DescribeData(col, unsigned(ch), focused, look);
    // Runs after DescribeData so that the event painting is applied to a cell whose content is
    // already set.
    if (col >= colEventNo) PaintEventCell(look, FConfig->AO[ch].Event, col == colEventNo, focused);
}

// The scale of a ВЕ output and the value on error.
void TAOFrameModel::DescribeValue(int col, unsigned ch, bool focused, rtl::TGridCellLook& look) const {
    const TRegInfo& info = FConfig->Info;
    const TRegAOConfig& ao = FConfig->AO[ch];
    const bool scaled = IsScaledOutput(ch);
    const auto right = [&](std::string text) {
        look.Text = std::move(text);
        look.HAlign = rtl::TGridHAlign::Right;
    };
    switch (col) {
        case colLow:
        case colHigh:
        case colDigits:
        case colUnits:
            // Where the device has no scaled output these columns have width 0, so no text is made
            // for them. Where it has some, an unscaled output is still given its stored values and
            // then greyed.
            if (HasScaledOutputs()) {
                if (col == colUnits)
                    look.Text = ao.Units;
                else
                    right(col == colLow ? ao.ScaleLow.ToTextTrimmed()
                                        : col == colHigh ? ao.ScaleHigh.ToTextTrimmed() : ao.Digits.ToTextTrimmed());
            }
            if (!scaled) GreyCell(look, focused);
            return;
        case colErrorAction:
            if (info.HasErrorValue()) {
                // A stored mode above 1 has no text: 2 shows as "{2}", and the last argument marks
                // the cell as holding a bad value.
                SetCellText(look, AOListText(ao.ErrorMode, AOErrorActionTexts), ao.ErrorMode > 1);
            } else {
                // A device without a choice of error action is shown with the fixed value, greyed
                // because CreateEditor refuses the cell.
                look.Text = AOErrorActionTexts[0];
                GreyCell(look, focused);
            }
            return;
        case colErrorValue:
            // The fixed value has no effect while the output keeps its current one, so the cell is
            // greyed. CreateEditor refuses it on the same condition, and the two must stay in
            // step.
            if (KeepsCurrentValue(ch))
                GreyCell(look, focused);
            else
                right(ao.GetErrorValueWithUnitsText());
            return;
        default: return;
    }
}

// Fills one data cell, with greying as the sign that the cell does not apply to this output. The
// conditions for greying match those under which CreateEditor returns false, apart from cells that
// have no editor at all.
void TAOFrameModel::DescribeData(int col, unsigned ch, bool focused, rtl::TGridCellLook& look) const {
    const TRegInfo& info = FConfig->Info;
    const TRegAOConfig& ao = FConfig->AO[ch];
    const TRegChannelEvent& event = ao.Event;
    const bool scaled = IsScaledOutput(ch);
    switch (col) {
        case colType: return AOButtonLook(look, ControlTypeText(ch));
        case colParams: {
            rtl::TStringList lines;
            // Both flags false ask for the brief description; CopyToChosen passes true for the
            // full one. The parameter lines are joined with "; " into one wrapped text.
            if (DescribeAO(*FConfig, ch, lines, false, false) && lines.Count() > 0) {
                look.Text = JoinedLines(lines);
                look.WordWrap = true;
                look.VAlign = rtl::TGridVAlign::Top;
            } else {
                GreyCell(look, focused);
            }
            return;
        }
        case colExpr:
            if (ao.HasExpression()) {
                // The configuration keeps expressions in code page 1251 while the grid works in
                // UTF-8. CreateEditor converts the same way and StoreEditor converts back.
                look.Text = cp1251_to_utf8(ao.Expression);
                look.WordWrap = true;
            } else {
                GreyCell(look, focused);
            }
            return;
        case colLow:
        case colHigh:
        case colDigits:
        case colUnits:
        case colErrorAction:
        case colErrorValue: return DescribeValue(col, ch, focused, look);
        case colPeriod: return SetEnumCellText(look, ao.ArchivePeriod, info.CycleCountNames);
        case colSampling: return SetEnumCellText(look, ao.ArchiveSample, AOSamplingTexts, 4);
        case colCANTx:
            if (info.HasChannelCANTx()) {
                look.CheckBox = true;
                look.Checked = ao.CANTx;
                look.HAlign = rtl::TGridHAlign::Center;
            } else {
                GreyCell(look, focused);
            }
            return;
        case colExternal:
            if (scaled) {
                look.Text = ao.GetExternalTargetText();
                look.WordWrap = true;
            } else {
                GreyCell(look, focused);
            }
            return;
        case colDescription:
            look.Text = ao.Label;
            look.WordWrap = true;
            return;
        case colEventNo:
            // An output has a single event, so its number is constant.
            look.Text = "1";
            look.HAlign = rtl::TGridHAlign::Center;
            return;
        case colEventType:
            AOButtonLook(look, AOEventTypeText(event));
            if (event.EventType() != 0) look.Background = rtl::TGridBackground::Red;
            return;
        case colLogMode:
        case colAckMode:
        case colOnDelay:
        case colOffDelay:
        case colAction1:
        // The subtraction turns the column into an event cell number: colLogMode gives 0,
        // colOnDelay 2 and colAction2 5. This holds only while the six columns stay adjacent and
        // in the order of TEventCell; CreateEditor and StoreEditor depend on it too.
        case colAction2: return DescribeEventCell(*FConfig, event, TEventCell(col - colLogMode), focused, look);
        default: return;
    }
}

// ---- Editors ----

bool TAOFrameModel::CreateEditor(int col, int row, rtl::TGridEditor& e) {
    const int ch = row - FixedRows;
    if (!FConfig || col < 1 || ch < 0 || ch >= int(Count())) return false;
    const TRegInfo& info = FConfig->Info;
    TRegAOConfig& ao = FConfig->AO[ch];
    const TRegChannelEvent& event = ao.Event;
    const bool scaled = IsScaledOutput(unsigned(ch));
    using K = rtl::TGridEditorKind;
    const auto button = [&](std::string caption) {
        e.Kind = K::Button;
        e.Text = std::move(caption);
        return true;
    };
    switch (col) {
        case colType: return button(ControlTypeText(unsigned(ch)));
        case colExpr:
            if (!ao.HasExpression()) return false;
            e.Kind = K::ButtonEdit;
            e.MaxLength = info.MaxExpressionLength;
            e.Text = cp1251_to_utf8(ao.Expression);
            return true;
        case colLow:
        case colHigh:
        case colDigits:
            if (!scaled) return false;
            // The scale limits and the digits are different types, so the casts to their common
            // base let the conditional expression yield one type for SetupNumericEdit.
            e = GridNumberEditor(SetupNumericEdit(col == colLow    ? static_cast<const fixed::TValBase<std::int32_t>&>(ao.ScaleLow)
                                                  : col == colHigh ? static_cast<const fixed::TValBase<std::int32_t>&>(ao.ScaleHigh)
                                                                   : ao.Digits),
                                 K::Numeric);
            return true;
        case colUnits:
            if (!scaled) return false;
            e.Kind = K::Text;
            e.MaxLength = 7;
            e.Text = ao.Units;
            return true;
        case colErrorAction:
            if (!info.HasErrorValue()) return false;
            e = AOCombo(AOErrorActionTexts, ao.ErrorMode);
            return true;
        case colErrorValue:
            if (KeepsCurrentValue(unsigned(ch))) return false;
            e = GridNumberEditor(SetupNumericEdit(ao.ErrorValue), K::Numeric);
            return true;
        case colPeriod:
            e.Kind = K::Combo;
            for (int i = 0; i < info.CycleCountNames.Count(); ++i) e.Items.push_back(info.CycleCountNames[i]);
            // A period number beyond the names of this device selects nothing.
            e.ItemIndex = ao.ArchivePeriod < e.Items.size() ? ao.ArchivePeriod : -1;
            return true;
        case colSampling: e = AOCombo(AOSamplingTexts, ao.ArchiveSample); return true;
        case colCANTx:
            if (!info.HasChannelCANTx()) return false;
            e.Kind = K::CheckBox;
            e.Checked = ao.CANTx;
            return true;
        case colExternal:
            if (!scaled) return false;
            e.Kind = K::ButtonEdit;
            // The text is a summary built from several settings and cannot be parsed back. It
            // changes through the button only, and StoreEditor has no case for this column.
            e.ReadOnly = true;
            e.Text = ao.GetExternalTargetText();
            return true;
        case colDescription:
            e.Kind = K::Text;
            e.MaxLength = info.GetMaxDescriptionLength();
            e.Text = ao.Label;
            return true;
        case colEventType: return button(AOEventTypeText(event));
        case colLogMode:
        case colAckMode:
        case colOnDelay:
        case colOffDelay:
        case colAction1:
        case colAction2: return CreateEventCellEditor(*FConfig, event, TEventCell(col - colLogMode), e);
        default: return false;
    }
}

// Writes a finished editor into the output. Columns filled by a menu or dialog fall to the
// default, as EditorButtonClick has already stored their values.
void TAOFrameModel::StoreEditor(int col, int row, const rtl::TGridEditor& e) {
    const int ch = row - FixedRows;
    if (!FConfig || ch < 0 || ch >= int(Count())) return;
    TRegAOConfig& ao = FConfig->AO[ch];
    switch (col) {
        case colExpr: ao.Expression = utf8_to_cp1251(e.Text); break;
        case colLow: StoreNumericEdit(e.Number, ao.ScaleLow); break;
        case colHigh: StoreNumericEdit(e.Number, ao.ScaleHigh); break;
        case colDigits: StoreNumericEdit(e.Number, ao.Digits); break;
        case colUnits: ao.Units = e.Text; break;
        case colErrorAction:
            // The clamp also turns -1, an editor with nothing selected, into 0 before the
            // narrowing cast, which would otherwise store 255.
            ao.ErrorMode = static_cast<std::uint8_t>(std::clamp(e.ItemIndex, 0, 1));
            // The neighbouring error value cell turns grey or active with this choice.
            FHost.RepaintRow(row);
            break;
        case colErrorValue: StoreNumericEdit(e.Number, ao.ErrorValue); break;
        case colPeriod:
            ao.ArchivePeriod = static_cast<std::uint8_t>(std::clamp(e.ItemIndex, 0, 8));
            FHost.RepaintRow(row);
            break;
        case colSampling: ao.ArchiveSample = static_cast<std::uint8_t>(std::clamp(e.ItemIndex, 0, 3)); break;
        case colCANTx: ao.CANTx = e.Checked; break;
        case colDescription: ao.Label = e.Text; break;
        case colLogMode:
        case colAckMode:
        case colOnDelay:
        case colOffDelay:
            // The helper tells whether the row needs drawing again. The two action columns are
            // absent because their button stores the action directly.
            if (StoreEventCellEditor(*FConfig, ao.Event, TEventCell(col - colLogMode), e)) FHost.RepaintRow(row);
            break;
        default: break;
    }
}

// ---- Buttons and menus ----

TMenuItem TAOFrameModel::EventTypeMenu(unsigned ch) const {
    TMenuItem menu;
    AddMenuItem(menu, rtl::Format("%s (%s)", AOEventName, AOEventLongName), 0);
    // A stored type other than 0 matches no item, so the menu then opens with nothing checked.
    CheckMenuItemByTag(menu, FConfig->AO[ch].Event.EventType());
    return menu;
}

// Gives the channel numbers in rising order, without ch itself. The copy and swap menus, copying
// to all and the copy dialog share this list, which keeps an output from receiving the settings of
// the other kind.
std::vector<int> TAOFrameModel::SameKindOutputs(unsigned ch) const {
    std::vector<int> r;
    const int kind = FConfig->AO[ch].ChannelKind();
    for (unsigned j = 0; j < Count(); ++j)
        if (j != ch && FConfig->AO[j].ChannelKind() == kind) r.push_back(int(j));
    return r;
}

// Each type item carries a tag with the position in the type list in the upper half and the
// protocol in the lower 16 bits: type 3 with protocol 2 gives 3 * 65536 + 2 = 196610.
// TypeButtonClick takes the tag apart again, so both must change together.
TMenuItem TAOFrameModel::TypeMenu(unsigned ch) const {
    const TRegInfo& info = FConfig->Info;
    const TRegAOConfig& ao = FConfig->AO[ch];
    TMenuItem menu;
    const std::uint32_t version = info.FirmwareVersion;
    if (version >= RegVersion(2, 1, 110) && !IsFirmwareLine22(version)) {
        const int code = ao.ControlCode();
        // The item is shown but disabled for control codes outside the range, which relies on the
        // numeric order of the aoct constants.
        AddMenuItem(menu, "параметры", ParamsTag).Enabled = code >= aoctRS485 && code <= aoctRegulator;
        AddMenuSeparator(menu);
    }
    for (int i = 0; i < info.AOControlTypeNames.Count() && std::size_t(i) < info.AOControlTypes.size(); ++i) {
        const int code = info.AOControlTypes[i];
        // Compares positions in the type list, not codes, because ControlTypeIndex stores the
        // position.
        const bool current = std::uint32_t(i) == ao.ControlTypeIndex;
        const auto protocols = [&](const auto& texts, int protocol) {
            // The parent item only opens the submenu; the protocol items below it carry the tags
            // that count.
            TMenuItem& sub = AddMenuItem(menu, info.AOControlTypeNames[i], 0);
            for (int j = 0; j < int(std::size(texts)); ++j)
                AddMenuItem(sub, texts[j], i << 16 | j).Checked = current && j == protocol;
        };
        if (code == aoctRS485)
            protocols(AOSerialProtocolTexts, ao.SerialProtocol);
        else if (code == aoctEthernet)
            protocols(AOEthProtocolTexts, ao.EthProtocol);
        else if (code >= aoctExternal && code <= aoctRegulator)
            AddMenuItem(menu, info.AOControlTypeNames[i], i << 16).Checked = current;
    }
    // The same candidates serve for copying and for swapping.
    std::vector<TChannelTarget> targets;
    for (int j : SameKindOutputs(ch)) targets.push_back({j, FConfig->Info.AOChannels[j].Name});
    AddCopySwapMenus(menu, targets, targets);
    return menu;
}

// Only the target row is drawn again, as the source does not change.
void TAOFrameModel::CopyTo(unsigned ch, int target) {
    FConfig->CopyAOChannel(ch, unsigned(target));
    FHost.RepaintRow(target + FixedRows);
}

// Lists the outputs of the same kind with a brief description each, under a title that describes
// the source in full, and copies to the ones the user picked.
void TAOFrameModel::CopyToChosen(unsigned ch) {
    const auto describe = [&](unsigned j, bool full) {
        rtl::TStringList lines;
        DescribeAO(*FConfig, j, lines, full, full);
        return JoinedLines(lines);
    };
    const auto name = [&](unsigned j) {
        return NameWithComment(FConfig->Info.AOChannels[j].Name, FConfig->AO[j].Label);
    };
    std::vector<TCopyRow> rows;
    for (int j : SameKindOutputs(ch)) rows.push_back({name(unsigned(j)), describe(unsigned(j), false), j});
    const auto chosen = FHost.ChooseCopyTargets(name(ch) + " [" + describe(ch, true) + "]", rows);
    if (!chosen) return;
    // The numbers come back from the host, so they are checked against the range and the source
    // before being used as indexes.
    for (int j : *chosen)
        if (j >= 0 && unsigned(j) < Count() && unsigned(j) != ch) CopyTo(ch, j);
}

// The dialog works on a copy, so cancelling it leaves the output untouched. The type and both
// protocols are then stored together.
void TAOFrameModel::RunSignalDialog(unsigned ch, const TAOSignalChoice& choice) {
    TAOSignalChoice result = choice;
    if (!FHost.EditAOSignal(ch, result)) return;
    TRegAOConfig& ao = FConfig->AO[ch];
    // A result of -1 for no type would become a huge number in the unsigned field, so it is stored
    // as 0.
    ao.ControlTypeIndex = std::uint32_t(std::max(result.TypeIndex, 0));
    ao.SerialProtocol = result.SerialProtocol;
    ao.EthProtocol = result.EthProtocol;
    FHost.RepaintRow(int(ch) + FixedRows);
}

// Carries out the menu choice. The order of the tests matters: the two exact copy tags are
// compared before the copy and swap bits are masked, and the plain type tags come last because
// they are whatever remains. A new command tag must not contain those bits unless it is compared
// ahead of them.
void TAOFrameModel::TypeButtonClick(unsigned ch, rtl::TGridEditor& editor) {
    const auto tag = FHost.ChooseMenu(TypeMenu(ch));
    if (!tag) return;
    TRegAOConfig& ao = FConfig->AO[ch];
    const int t = *tag;
    if (t == CopyAllTag) {
        for (int j : SameKindOutputs(ch)) CopyTo(ch, j);
    } else if (t == CopyChosenTag) {
        CopyToChosen(ch);
    } else if ((t & CopyTagBase) != 0) {
        // The lower 16 bits hold the number of the target output.
        CopyTo(ch, t & 0xFFFF);
    } else if ((t & SwapTagBase) != 0) {
        FConfig->SwapAOChannels(ch, unsigned(t & 0xFFFF));
        FHost.RepaintRow(int(ch) + FixedRows);
        FHost.RepaintRow((t & 0xFFFF) + FixedRows);
    } else if (t == ParamsTag) {
        RunSignalDialog(ch, {int(ao.ControlTypeIndex), ao.SerialProtocol, ao.EthProtocol});
    } else {
        const int i = t >> 16;
        const auto j = static_cast<std::uint8_t>(t & 0xFFFF);
        // A position outside the type list gives -1 instead of a read past the end.
        const int code = std::size_t(i) < FConfig->Info.AOControlTypes.size() ? FConfig->Info.AOControlTypes[i] : -1;
        // Types with codes below aoctRS485 need no further settings and apply at once; the others
        // go through the dialog first.
        if (code < aoctRS485) {
            ao.ControlTypeIndex = std::uint32_t(i);
            FHost.RepaintRow(int(ch) + FixedRows);
        } else {
            // The protocol goes in as both the serial and the Ethernet one, because the tag has a
            // single protocol number and the type decides which of the two is read.
            RunSignalDialog(ch, {i, j, j});
        }
    }
    // A swap or the dialog may have changed the type, so the open editor takes the text again
    // after any command.
    editor.Text = ControlTypeText(ch);
}

void TAOFrameModel::EditorButtonClick(int col, int row, rtl::TGridEditor& editor) {
    const int ch = row - FixedRows;
    if (!FConfig || ch < 0 || ch >= int(Count())) return;
    TRegAOConfig& ao = FConfig->AO[ch];
    switch (col) {
        case colType: return TypeButtonClick(unsigned(ch), editor);
        case colEventType:
            if (const auto tag = FHost.ChooseMenu(EventTypeMenu(unsigned(ch)))) {
                // The event is written at once, and the editor only receives the new text to show.
                SetEventType(ao.Event, *tag, 1);
                editor.Text = AOEventTypeText(ao.Event);
                FHost.RepaintRow(row);
            }
            return;
        case colAction1:
        case colAction2:
            // The two action columns map to Jobs 0 and 1.
            if (PickFrameEventAction(FHost, *FConfig, ao.Event.Jobs[col - colAction1], editor)) FHost.RepaintRow(row);
            return;
        case colExpr: {
            // The expression dialog takes code page 1251 text. A confirmed result goes to the
            // editor alone and reaches the configuration when StoreEditor is called for the cell.
            std::string text = utf8_to_cp1251(editor.Text);
            const auto& names = FConfig->Info.AONames;
            if (FHost.EditExpression(1, ch < names.Count() ? names[ch] : std::string(), text))
                editor.Text = cp1251_to_utf8(text);
            return;
        }
        case colExternal:
            // The host edits the target in the configuration by channel number, so afterwards the
            // text is just read again.
            if (ao.IsScaled() && FHost.EditAOExternalTarget(unsigned(ch))) {
                editor.Text = ao.GetExternalTargetText();
                FHost.RepaintRow(row);
            }
            return;
        default: return;
    }
}

// ---- Moves ----

bool TAOFrameModel::CanMoveRow(int from, int to) {
    if (!FConfig) return false;
    const int a = std::min(from, to) - FixedRows, b = std::max(from, to) - FixedRows;
    if (a < 0 || b >= int(Count())) return false;
    const int kind = FConfig->AO[a].ChannelKind();
    for (int i = a + 1; i <= b; ++i)
        if (FConfig->AO[i].ChannelKind() != kind) return false;
    return true;
}

// Swaps the data without checking the rows, so CanMoveRow has to allow the move beforehand.
void TAOFrameModel::ExchangeRows(int row1, int row2) {
    if (FConfig) FConfig->SwapAOChannels(unsigned(row1 - FixedRows), unsigned(row2 - FixedRows));
}

// ---- Check ----

bool TAOFrameModel::Fail(TEditorFocus& focus, TPrompt& prompt, int col, unsigned ch, const std::string& message) {
    if (OnError) OnError();
    ReportCellError(focus, prompt, col, int(ch), message);
    return false;
}

// Checks the regulator, then the expression, then the scale of each output in turn. Without a
// configuration there is nothing to refuse and the result is true.
bool TAOFrameModel::Validate(TEditorFocus& focus, TPrompt& prompt) {
    if (!FConfig) return true;
    const TRegInfo& info = FConfig->Info;
    for (unsigned ch = 0; ch < Count(); ++ch) {
        const TRegAOConfig& ao = FConfig->AO[ch];
        const std::string name = ao.NameText();
        if (ao.ControlCode() == aoctRegulator) {
            if (!info.HasRegulators())
                return Fail(focus, prompt, colType, ch, rtl::Format("Канал %s: выбранный тип не поддерживается", name));
            // The index must fit both the device and the stored list, since the list is read with
            // it just below. The message counts from 1: index 2 is reported as 3.
            if (ao.RegulatorIndex >= info.RegulatorCount || ao.RegulatorIndex >= FConfig->Ctl.size())
                return Fail(focus, prompt, colType, ch,
                            rtl::Format("Канал %s: выбранный номер регулятора (%u) отсутствует в регистраторе", name,
                                        ao.RegulatorIndex + 1));
            const TRegCtlConfig& ctl = FConfig->Ctl[ao.RegulatorIndex];
            // The device's own name is preferred; the configuration supplies one where the name
            // list is too short.
            const std::string ctlName = int(ao.RegulatorIndex) < info.RegulatorNames.Count()
                                            ? info.RegulatorNames[int(ao.RegulatorIndex)]
                                            : ctl.GetName();
            if (ctl.Mode == 0)
                return Fail(focus, prompt, colType, ch,
                            rtl::Format("Канал %s: выбранный регулятор (%1:s) не сконфигурирован", name, ctlName));
            // Mode 0 was reported above as not configured; of the remaining modes only 1 can drive
            // an analog output.
            if (ctl.Mode != 1)
                return Fail(focus, prompt, colType, ch,
                            rtl::Format("Канал %s: тип регулятора %s (%s) не поддерживается совместно с режимом "
                                        "выхода \"ЦАП\".\nНеобходимо, чтобы тип регулятора и режим выхода были "
                                        "одного типа.",
                                        name, ctlName, ctl.ModeText()));
        }
        TRegInfo::TRegExprCheckResult result;
        // Does not go through Fail, because an expression error has its own report that takes the
        // check result. OnError is still called first.
        if (!ao.CheckExpression(result)) {
            if (OnError) OnError();
            ReportExprError(focus, prompt, colExpr, int(ch), result, name);
            return false;
        }
        // Equal limits are refused as well: 4 and 4 compare as 0. Unscaled outputs skip the check,
        // as their limits cannot be edited.
        if (ao.IsScaled() && fixed::Compare(ao.ScaleHigh, ao.ScaleLow) <= 0)
            return Fail(focus, prompt, colLow, ch,
                        rtl::Format("Канал %s: значение НП должно быть меньше ВП", name));
    }
    return true;
}

}  // namespace Configurator
