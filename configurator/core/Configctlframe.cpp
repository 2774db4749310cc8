/*
 * Runs the regulator grid: after the fixed label columns each regulator has a column, and each row
 * is one setting. SetConfig comes first, as it binds the configuration and builds the picker menus
 * and the layout. A request for a regulator's cell goes through Regulator() to find the record and
 * Applies() to see whether the row matters in its present mode; drawing, editing, storing and
 * clicks then branch on the same row number. Numeric rows share CtlValueOf, while button rows open
 * a menu through FHost and write the choice at once. Changes that can enable or grey other rows
 * repaint the whole column.
 */
#include "configurator/core/Configctlframe.h"

#include <algorithm>

#include "base/Regdevroutines.h"
#include "base/cp1251.h"
#include "platform/Format.h"

namespace Configurator {

namespace {

// In these tables the position is the stored value. The lengths are repeated as plain counts in
// DescribeValue and StoreEditor, so a new text needs those counts changed too.
const char* const CtlAntiWindupTexts[] = {"нет", "обратн. интегр-е", "блокир. интегр-я"};
const char* const CtlAlarmTexts[] = {"сохр. тек. знач.", "уст. значение"};
const char* const CtlMeoAlarmTexts[] = {"сохр. тек. знач.", "открыть", "закрыть"};
const char* const CtlAccessTexts[] = {"нет", "есть", "пароль"};
const char* const CtlNoChannelText = "нет";

// Row counts settings from 0, without the fixed header rows. A label with Rows above 0 spans that
// many rows in the first column only, leaving the second column to the single row labels.
struct TCtlGroupLabel {
    int Row;
    int Rows;  // 0: the label spans both fixed columns
    const char* Text;
};

// Each span must end before the next group starts: crSource with 6 rows covers the source, its
// value, both limits, the rate limit and the expression. Adding a setting inside a group means
// raising its count.
const TCtlGroupLabel CtlGroupLabels[] = {
    {crLabel, 0, "Описание"},
    {crMode, 0, "Режим"},
    {crSource, 6, "Уставка"},
    {crFeedback, 0, "Обратная связь"},
    {crPosition, 0, "Положение исп-го устр-ва"},
    {crDeadband, 7, "Параметры\nобъекта"},
    {crAntiWindup, 2, "Интегральное\nнасыщение"},
    {crMeoCycle, 6, "Параметры\nМЭО"},
    {crOutLow, 7, "Выход\nрегулятора"},
    {crAccess0, 4, "Оперативный\nинтерфейс\n(ОИ)"},
};

// Indexed by setting row. The empty entries belong to rows whose group label covers both fixed
// columns. A new row needs its text at the same position, since a list that is too short leaves
// null pointers at its end.
const char* const CtlRowLabels[crRowCount] = {
    "", "", "источник уставки", "значение уставки", "SP мин.", "SP макс.", "ограничение скорости", "выражение",
    "", "", "½ error deadband", "Pb", "Ti, сек.", "Td, сек.", "FF gain", "Kc", "фильтр Td, сек.", "режим", "Kb",
    "Период следования управляющих импульсов, сек.", "Время полного хода задвижки, сек.",
    "Минимальное время между переключениями, сек.", "Время выборки люфта, сек.",
    "Сигнал положения исполнительного ус-ва: OPEN", "Сигнал положения исполнительного ус-ва: CLOSE", "НП, %",
    "ВП, %", "смещение, %", "ограничение скорости, %/сек.", "CPb (Pнагреватель/Pхолодильник)",
    "состояние при Alarm", "значение при Alarm", "управление", "ручной режим", "уставка", "Pb, Ti, Td"};

// Rows whose value is picked from a menu and not typed. The expression row is not among them: it
// takes typed text and has a button besides.
bool CtlButtonRow(int row) {
    return row == crMode || row == crSource || row == crFeedback || row == crPosition || row == crMeoOpen ||
           row == crMeoClose;
}

// Relies on the four time rows standing together in the row order. Creating the editor, storing it
// and the range check must all agree on this test, because these rows use the scaled conversion.
bool CtlScaledRow(int row) { return row >= crMeoCycle && row <= crMeoBacklash; }

// The fixed-point setting a numeric row edits; null for the other rows.
fixed::TValBase<std::int32_t>* CtlValueOf(TRegCtlConfig& c, int row) {
    // The pointer leads into the regulator itself, so writing through it changes the
    // configuration. Null is how callers recognise a row that is not numeric.
    switch (row) {
        case crSetpoint: return &c.SetpointValue;
        case crSPMin: return &c.SetpointMin;
        case crSPMax: return &c.SetpointMax;
        case crSPRate: return &c.SetpointRateLimit;
        case crDeadband: return &c.ErrorDeadband;
        case crPb: return &c.Pb;
        case crTi: return &c.Ti;
        case crTd: return &c.Td;
        case crFFGain: return &c.FFGain;
        case crKc: return &c.Kc;
        case crTdFilter: return &c.TdFilter;
        case crKb: return &c.Kb;
        case crMeoCycle: return &c.MeoCycleTime;
        case crMeoTravel: return &c.MeoFullTravelTime;
        case crMeoSwitch: return &c.MeoMinSwitchInterval;
        case crMeoBacklash: return &c.MeoBacklashTime;
        case crOutLow: return &c.OutLow;
        case crOutHigh: return &c.OutHigh;
        case crOutBias: return &c.OutBias;
        case crOutRate: return &c.OutRateLimit;
        case crCPb: return &c.CPb;
        case crAlarmValue: return &c.AlarmValue;
        default: return nullptr;
    }
}

// Compares the raw stored number with the type's limits, both ends included.
bool CtlRawInRange(const fixed::TValBase<std::int32_t>& v) { return v.Value >= v.Min() && v.Value <= v.Max(); }

// Packs the kind above bit 16 and the index into the low 16 bits: kind 2 with index 5 gives
// 0x20005. No channel is always 0, whatever index is left over. PickerButtonClick unpacks the same
// form.
std::int32_t CtlRefTag(const TRegChannelRef& ref) {
    return ref.Kind == ckNone ? 0 : std::int32_t(unsigned(ref.Kind) << 16 | (ref.Index & 0xFFFFu));
}

template <std::size_t N>
rtl::TGridEditor CtlCombo(const char* const (&texts)[N], unsigned index) {
    rtl::TGridEditor e;
    e.Kind = rtl::TGridEditorKind::Combo;
    e.Items.assign(std::begin(texts), std::end(texts));
    // A stored value beyond the list selects nothing instead of a wrong text: 5 with three texts
    // gives -1.
    e.ItemIndex = index < N ? int(index) : -1;
    return e;
}

// Brings a combo index into the list before it is stored: with three texts, -1 (nothing selected)
// becomes 0 and 7 becomes 2.
std::uint8_t CtlHeld(int index, int count) { return std::uint8_t(std::clamp(index, 0, count - 1)); }

}  // namespace

// Exchanges two regulators and lets the references to them follow. If regulator 0 takes its set
// point from regulator 1, its record lands at 1 still naming 1, that is, itself; the remapping
// turns this into 0.
void SwapRegulators(TRegConfig& config, unsigned a, unsigned b) {
    if (a == b) return;
    config.SwapCTL(a, b);
    // One pass must handle both directions; two separate tests would turn a into b and straight
    // back into a.
    const auto remap = [a, b](std::uint32_t& index) {
        if (index == a) index = b;
        else if (index == b) index = a;
    };
    // The index means a regulator only when the kind is ckCtl; for other kinds the same number
    // names another channel and must stay. All records are visited, the two exchanged ones
    // included.
    for (TRegCtlConfig& c : config.Ctl)
        if (c.SetpointSource.Kind == ckCtl) remap(c.SetpointSource.Index);
    // Outputs are followed only where a regulator controls them; in other control modes
    // RegulatorIndex is left alone.
    for (TRegAOConfig& ao : config.AO)
        if (ao.ControlCode() == aoctRegulator) remap(ao.RegulatorIndex);
    for (TRegDOConfig& out : config.DO)
        if (out.ControlCode() == doctRegulator) remap(out.RegulatorIndex);
}

// Zero without a configuration or without regulators, else the smaller of the device's count and
// the stored records. Code that has passed a check against it may use FConfig and index Ctl.
unsigned TCtlFrameModel::Count() const {
    if (!FConfig || !FConfig->Info.HasRegulators()) return 0;
    return unsigned(std::min<std::size_t>(FConfig->Info.RegulatorCount, FConfig->Ctl.size()));
}

// Null for the fixed label columns and past the last regulator, which also covers a missing
// configuration.
TRegCtlConfig* TCtlFrameModel::Regulator(int col) const {
    const int i = col - FixedCols;
    return i >= 0 && i < int(Count()) ? &FConfig->Ctl[std::size_t(i)] : nullptr;
}

void TCtlFrameModel::SetConfig(TRegConfig* config) {
    FConfig = config;
    if (!config) return;
    // The mask has one bit per channel kind to offer. The menus are built once here and copied for
    // each click.
    BuildChannelMenu(*config, FSourceMenu, 1u << ckNone | 1u << ckAI | 1u << ckCtl);
    // The set point has its own wording for having no source channel, so the general caption of
    // the item with tag 0 is replaced.
    if (!FSourceMenu.Items.empty() && FSourceMenu.Items[0].Tag == 0)
        FSourceMenu.Items[0].Caption = TRegCtlConfig::GetNoneText();
    // No empty choice is offered here, because Feedback stores a bare analog input index and
    // cannot express "none".
    BuildChannelMenu(*config, FFeedbackMenu, 1u << ckAI);
    BuildChannelMenu(*config, FPositionMenu, 1u << ckNone | 1u << ckAI | 1u << ckDI);
    BuildChannelMenu(*config, FSignalMenu, 1u << ckNone | 1u << ckDI);
    // The menus are already renewed at this point, but the layout stays as it was when there is no
    // regulator to show.
    if (Count() == 0) return;
    FLayout.ClearSpans();
    FLayout.SetDefaultColWidth(DefaultColWidth);
    FLayout.SetSize(FixedCols + int(Count()), FixedRows + crRowCount);
    FLayout.SetFixed(FixedCols, FixedRows);
    FLayout.SetColWidth(0, 100);
    // Multiplying first keeps the fraction: a width of 64 gives 144, while 9 / 4 taken alone would
    // be 2.
    FLayout.SetColWidth(1, DefaultColWidth * 9 / 4);
    FLayout.SetCellSpan(0, 0, 2, 1);
    for (const TCtlGroupLabel& g : CtlGroupLabels)
        FLayout.SetCellSpan(0, g.Row + FixedRows, g.Rows == 0 ? 2 : 1, g.Rows == 0 ? 1 : g.Rows);
    // The actuator rows' labels take two lines.
    for (int row = crMeoCycle; row <= crMeoClose; ++row) FLayout.SetRowHeight(row + FixedRows, 34);
}

// Decides which rows count for a regulator; the other rows are drawn grey and refuse editing,
// storing and clicks. The regulator number must be below Count(). In mode 2, for example, Pb and
// the time rows apply but Td does not. A mode outside 0..2 leaves only the rows that need no more
// than a mode other than 0.
bool TCtlFrameModel::Applies(unsigned regulator, int row) const {
    const TRegCtlConfig& c = FConfig->Ctl[regulator];
    const bool on = c.Mode != 0, one = c.Mode == 1, two = c.Mode == 2;
    switch (row) {
        case crLabel:
        case crMode: return true;
        case crSource:
        case crSPMin:
        case crSPMax:
        case crSPRate:
        case crExpr:
        case crFeedback:
        case crAccess0:
        case crAccess0 + 1:
        case crAccess0 + 2: return on;
        // A fixed set point has a meaning only while no channel supplies it, so picking a source
        // greys this row.
        case crSetpoint: return on && c.SetpointSource.Kind == ckNone;
        case crPosition:
        case crTd:
        case crKc:
        case crTdFilter:
        case crAntiWindup:
        case crOutLow:
        case crOutHigh: return one;
        // Depends on another row's value, as the alarm value below does; this is why storing
        // either controlling setting repaints the column.
        case crKb: return one && c.AntiWindup == 1;
        case crAlarmValue: return one && c.AlarmAction == 1;
        case crMeoCycle:
        case crMeoTravel:
        case crMeoSwitch:
        case crMeoBacklash:
        case crMeoOpen:
        case crMeoClose: return two;
        default: return one || two;  // the object, output and coefficient-access rows
    }
}

// ---- Drawing ----

void TCtlFrameModel::DescribeLabel(int col, int row, rtl::TGridCellLook& look) const {
    // Group labels are given only at the first row of their span; for the rows beneath it the loop
    // finds nothing and the look stays untouched.
    const int r = row - FixedRows;
    if (col == 1) {
        look.Text = CtlRowLabels[r];
        look.HAlign = rtl::TGridHAlign::Right;
        look.WordWrap = r >= crMeoCycle && r <= crMeoClose;
        return;
    }
    for (const TCtlGroupLabel& g : CtlGroupLabels) {
        if (g.Row != r) continue;
        look.Text = g.Text;
        look.WordWrap = g.Rows != 0 || r == crFeedback || r == crPosition;
        look.HAlign = g.Rows != 0 ? rtl::TGridHAlign::Center : rtl::TGridHAlign::Right;
    }
}

// Used both for the painted button and for the editor's text, so the two agree before and after a
// choice. Rows without a button get an empty text.
std::string TCtlFrameModel::ButtonText(const TRegCtlConfig& c, int row) const {
    const auto full = [&](const TRegChannelRef& ref) {
        return ref.Kind == ckNone ? std::string(CtlNoChannelText) : FConfig->GetChannelFullName(ref);
    };
    switch (row) {
        case crMode: return c.ModeText();
        case crSource: return c.GetSetpointSourceFullText();
        case crFeedback: return FConfig->GetChannelFullNameOf(ckAI, c.Feedback);
        case crPosition: return full(c.Actuator);
        case crMeoOpen: return full(c.MeoOpened);
        case crMeoClose: return full(c.MeoClosed);
        default: return {};
    }
}

void TCtlFrameModel::DescribeValue(TRegCtlConfig& c, int row, rtl::TGridCellLook& look) const {
    const auto right = [&](std::string text) {
        look.Text = std::move(text);
        look.HAlign = rtl::TGridHAlign::Right;
    };
    switch (row) {
        case crLabel:
            look.Text = c.Label;
            look.WordWrap = true;
            return;
        // The expression is held in code page 1251 and the grid works in UTF-8, so it is converted
        // here and back in StoreEditor.
        case crExpr: look.Text = cp1251_to_utf8(c.Expression); return;
        case crSetpoint: return right(c.SetpointValue.ToTextTrimmed());
        case crSPMin:
        case crSPMax:
        case crDeadband:
        // The result can be dereferenced without a test because CtlValueOf has an entry for each
        // row listed here.
        case crPb: return right(c.GetValueWithUnitsText(*CtlValueOf(c, row)));
        case crSPRate: return right(c.GetRateWithUnitsText(c.SetpointRateLimit));
        case crAntiWindup:
            SetEnumCellText(look, c.AntiWindup, CtlAntiWindupTexts, 3);
            look.HAlign = rtl::TGridHAlign::Right;
            return;
        case crMeoCycle: return right(c.MeoCycleTimeText());
        case crMeoTravel: return right(c.MeoFullTravelTimeText());
        case crMeoSwitch: return right(c.MeoMinSwitchIntervalText());
        case crMeoBacklash: return right(c.MeoBacklashTimeText());
        case crOutLow:
        case crOutHigh:
        case crOutBias:
        case crAlarmValue: return right(TRegCtlConfig::GetPercentText(*CtlValueOf(c, row)));
        case crOutRate: return right(TRegCtlConfig::GetPercentRateText(c.OutRateLimit));
        case crAlarmAction:
            // One row stands for two fields: mode 1 uses AlarmAction and its two texts, mode 2
            // uses MeoAlarmAction and its three. Editing and storing make the same choice.
            if (c.Mode == 1)
                SetEnumCellText(look, c.AlarmAction, CtlAlarmTexts, 2);
            else
                SetEnumCellText(look, c.MeoAlarmAction, CtlMeoAlarmTexts, 3);
            return;
        default:
            // The row's offset from crAccess0, 0 to 3, is the pair number within OperatorAccess;
            // the editor and StoreEditor number the pairs the same way.
            if (row >= crAccess0 && row <= crAccess3) {
                look.Text = CtlAccessTexts[GetBitPair(c.OperatorAccess, unsigned(row - crAccess0))];
                return;
            }
            // The remaining numeric rows, such as Ti and Kc, are shown without units.
            if (const auto* v = CtlValueOf(c, row)) right(v->ToTextTrimmed());
            return;
    }
}

void TCtlFrameModel::DescribeCell(int col, int row, bool focused, rtl::TGridCellLook& look) {
    if (!FConfig || col < 0 || row < 0 || row >= FixedRows + crRowCount) return;
    if (row == 0) {
        if (col < FixedCols) return;
        const int i = col - FixedCols;
        const auto& names = FConfig->Info.RegulatorNames;
        // The device's name list may be shorter than the number of regulators; the columns beyond
        // it get an empty heading.
        look.Text = i < names.Count() ? names[i] : std::string();
        look.HAlign = rtl::TGridHAlign::Center;
        return;
    }
    if (col < FixedCols) return DescribeLabel(col, row, look);
    TRegCtlConfig* c = Regulator(col);
    if (!c) return;
    const int r = row - FixedRows;
    // Tested before any value is drawn, so a row that does not apply shows neither its old value
    // nor a range warning.
    if (!Applies(unsigned(col - FixedCols), r)) return GreyCell(look, focused);
    if (CtlButtonRow(r)) return PaintButtonCell(look, ButtonText(*c, r));
    DescribeValue(*c, r, look);
    const fixed::TValBase<std::int32_t>* v = CtlValueOf(*c, r);
    // The set point is left out of the range colouring.
    if (!v || r == crSetpoint) return;
    const bool inRange = CtlScaledRow(r) ? CtlRawInRange(*v) : fixed::IsValueInRange(*v);
    // Out of range takes precedence. Yellow marks two limits that are each valid but equal, for
    // example 50 and 50, which leave the set point no room.
    if (!inRange)
        PaintCellInvalid(look);
    else if ((r == crSPMin || r == crSPMax) && fixed::Compare(c->SetpointMin, c->SetpointMax) == 0)
        look.Background = rtl::TGridBackground::Yellow;
}

// ---- Editors ----

bool TCtlFrameModel::CreateEditor(int col, int row, rtl::TGridEditor& e) {
    TRegCtlConfig* c = Regulator(col);
    const int r = row - FixedRows;
    // The same gate as in drawing, so a grey cell never opens an editor.
    if (!c || r < 0 || r >= crRowCount || !Applies(unsigned(col - FixedCols), r)) return false;
    const TRegInfo& info = FConfig->Info;
    using K = rtl::TGridEditorKind;
    // Must precede the numeric path, as CtlValueOf has no entry for button rows and no editor
    // would be made.
    if (CtlButtonRow(r)) {
        e.Kind = K::Button;
        e.Text = ButtonText(*c, r);
        return true;
    }
    switch (r) {
        case crLabel:
            e.Kind = K::Text;
            e.MaxLength = info.GetMaxDescriptionLength();
            e.Text = c->Label;
            return true;
        case crExpr:
            e.Kind = K::ButtonEdit;
            e.MaxLength = info.MaxExpressionLength;
            e.Text = cp1251_to_utf8(c->Expression);
            return true;
        case crAntiWindup: e = CtlCombo(CtlAntiWindupTexts, c->AntiWindup); return true;
        case crAlarmAction:
            e = c->Mode == 1 ? CtlCombo(CtlAlarmTexts, c->AlarmAction) : CtlCombo(CtlMeoAlarmTexts, c->MeoAlarmAction);
            return true;
        default: break;
    }
    if (r >= crAccess0 && r <= crAccess3) {
        e = CtlCombo(CtlAccessTexts, GetBitPair(c->OperatorAccess, unsigned(r - crAccess0)));
        return true;
    }
    const fixed::TValBase<std::int32_t>* v = CtlValueOf(*c, r);
    if (!v) return false;
    // The scaled rows get their limits and number through the device information; StoreEditor must
    // undo exactly this conversion.
    e = GridNumberEditor(CtlScaledRow(r) ? SetupNumericEditScaled(info, *v) : SetupNumericEdit(*v), K::Numeric);
    return true;
}

void TCtlFrameModel::StoreEditor(int col, int row, const rtl::TGridEditor& e) {
    TRegCtlConfig* c = Regulator(col);
    const int r = row - FixedRows;
    // The gate is tested again on storing: if the row no longer applies, the typed value is
    // dropped.
    if (!c || r < 0 || r >= crRowCount || !Applies(unsigned(col - FixedCols), r)) return;
    switch (r) {
        case crLabel: c->Label = e.Text; return;
        case crExpr: c->Expression = utf8_to_cp1251(e.Text); return;
        case crAntiWindup:
            c->AntiWindup = CtlHeld(e.ItemIndex, 3);
            // The Kb row applies only with AntiWindup at 1, so it may have to turn grey or come
            // alive.
            FHost.RepaintCol(col);
            return;
        case crAlarmAction:
            if (c->Mode == 1) c->AlarmAction = CtlHeld(e.ItemIndex, 2);
            else c->MeoAlarmAction = CtlHeld(e.ItemIndex, 3);
            FHost.RepaintCol(col);
            return;
        default: break;
    }
    if (r >= crAccess0 && r <= crAccess3) {
        // The old word is passed in along with the new pair, and the result replaces
        // OperatorAccess as a whole.
        c->OperatorAccess = SetBitPair(c->OperatorAccess, unsigned(r - crAccess0), CtlHeld(e.ItemIndex, 3));
        return;
    }
    fixed::TValBase<std::int32_t>* v = CtlValueOf(*c, r);
    // Button rows end here with nothing stored; their click handlers have already written the
    // choice.
    if (!v) return;
    if (CtlScaledRow(r))
        StoreNumericEditScaled(FConfig->Info, e.Number, *v);
    else
        StoreNumericEdit(e.Number, *v);
    // SP min and SP max colour each other's cell.
    if (r == crSPMin || r == crSPMax) FHost.RepaintCol(col);
}

// ---- Buttons ----

TMenuItem TCtlFrameModel::ModeMenu(unsigned reg) const {
    // A mode item's tag is the mode value itself, while the copy and swap items carry flagged
    // tags; ModeButtonClick tells them apart.
    const TRegInfo& info = FConfig->Info;
    const TRegCtlConfig& c = FConfig->Ctl[reg];
    TMenuItem menu;
    for (int k = 0; k < info.PIDModes.Count(); ++k) {
        const int value = int(info.PIDModes.Value(k));
        AddMenuItem(menu, info.PIDModes[k], value).Checked = value == c.Mode;
    }
    // The regulator itself is left out, and the same list serves copying and swapping.
    std::vector<TChannelTarget> targets;
    for (unsigned i = 0; i < Count(); ++i)
        if (i != reg) targets.push_back({int(i), FConfig->Ctl[i].GetName()});
    AddCopySwapMenus(menu, targets, targets);
    return menu;
}

// The source is unchanged by a copy, so only the target's column needs repainting.
void TCtlFrameModel::CopyTo(unsigned reg, unsigned target) {
    FConfig->CopyCTL(reg, target);
    FHost.RepaintCol(int(target) + FixedCols);
}

void TCtlFrameModel::CopyToChosen(unsigned reg) {
    const auto describe = [&](unsigned i) {
        rtl::TStringList lines;
        DescribeCTL(*FConfig, i, lines, true);
        return JoinStrings(lines, "; ");
    };
    const auto name = [&](unsigned i) { return FConfig->GetChannelFullNameOf(ckCtl, i); };
    std::vector<TCopyRow> rows;
    // Each row carries its regulator number, and the dialog's answer is read back as such numbers,
    // not as positions in this shortened list.
    for (unsigned i = 0; i < Count(); ++i)
        if (i != reg) rows.push_back({name(i), describe(i), int(i)});
    const auto chosen = FHost.ChooseCopyTargets(name(reg) + " [" + describe(reg) + "]", rows);
    // No answer means nothing is copied. Each number that does come back is checked again for
    // range and against the source itself.
    if (!chosen) return;
    for (int i : *chosen)
        if (i >= 0 && unsigned(i) < Count() && unsigned(i) != reg) CopyTo(reg, unsigned(i));
}

void TCtlFrameModel::ModeButtonClick(unsigned reg, rtl::TGridEditor& editor) {
    const auto tag = FHost.ChooseMenu(ModeMenu(reg));
    if (!tag) return;
    const int t = *tag;
    // The low 16 bits name the other regulator for a single copy or a swap.
    const unsigned target = unsigned(t & 0xFFFF);
    // The two fixed tags are compared whole before the flag bits are tested, so neither can be
    // taken for a copy to a single target.
    if (t == CopyAllTag) {
        for (unsigned i = 0; i < Count(); ++i)
            if (i != reg) CopyTo(reg, i);
        return;
    }
    if (t == CopyChosenTag) return CopyToChosen(reg);
    if ((t & CopyTagBase) != 0) {
        if (target < Count() && target != reg) CopyTo(reg, target);
        return;
    }
    if ((t & SwapTagBase) != 0) {
        if (target >= Count() || target == reg) return;
        // Goes through SwapRegulators and not a bare exchange, so that set point sources and
        // outputs keep following their regulators.
        SwapRegulators(*FConfig, reg, target);
        FHost.RepaintCol(int(target) + FixedCols);
    } else {
        FConfig->Ctl[reg].Mode = std::uint8_t(t);
    }
    // After a swap this column holds the other regulator, so the text is read again from the
    // configuration. Copies return earlier, as they leave this column unchanged.
    editor.Text = ButtonText(FConfig->Ctl[reg], crMode);
    FHost.RepaintCol(int(reg) + FixedCols);
}

// Prepares a copy of the menu built by SetConfig, with the current channel passed on as its tag.
// Because it is a copy, leaves disabled for one regulator stay enabled for the next.
TMenuItem TCtlFrameModel::PickerMenu(unsigned reg, int row) {
    const TRegCtlConfig& c = FConfig->Ctl[reg];
    TMenuItem menu;
    switch (row) {
        case crSource:
            menu = FSourceMenu;
            UpdateChannelMenu(*FConfig, menu, CtlRefTag(c.SetpointSource), {});
            // A regulator cannot take its set point from itself.
            for (TMenuItem& group : menu.Items)
                if (std::clamp(group.Tag, 0, 6) == ckCtl)
                    for (TMenuItem& leaf : group.Items) leaf.Enabled = unsigned(TagToIndex(leaf.Tag)) != reg;
            break;
        case crFeedback:
            // Feedback has no kind of its own, so the analog input kind is supplied to form the
            // tag.
            menu = FFeedbackMenu;
            UpdateChannelMenu(*FConfig, menu, CtlRefTag({ckAI, c.Feedback}), {});
            break;
        case crPosition:
        case crMeoOpen:
        case crMeoClose:
            menu = row == crPosition ? FPositionMenu : FSignalMenu;
            UpdateChannelMenu(*FConfig, menu,
                              CtlRefTag(row == crPosition ? c.Actuator : row == crMeoOpen ? c.MeoOpened : c.MeoClosed),
                              {});
            break;
        default: break;
    }
    return menu;
}

void TCtlFrameModel::PickerButtonClick(unsigned reg, int row, rtl::TGridEditor& editor) {
    const auto tag = FHost.ChooseMenu(PickerMenu(reg, row));
    // A dismissed menu leaves both the setting and the editor as they were.
    if (!tag) return;
    TRegCtlConfig& c = FConfig->Ctl[reg];
    // The reverse of CtlRefTag: 0x20005 gives kind 2 and index 5, and tag 0 gives kind 0 and index
    // 0.
    const TRegChannelRef ref{std::uint8_t((*tag >> 16) & 0xFF), std::uint32_t(*tag & 0xFFFF)};
    switch (row) {
        case crSource: c.SetpointSource = ref; break;
        // Only the index is kept; the feedback menu offers nothing but analog inputs.
        case crFeedback: c.Feedback = ref.Index; break;
        case crPosition: c.Actuator = ref; break;
        case crMeoOpen: c.MeoOpened = ref; break;
        case crMeoClose: c.MeoClosed = ref; break;
        default: return;
    }
    editor.Text = ButtonText(c, row);
    // The whole column, since a new set point source decides whether the set point row applies.
    FHost.RepaintCol(int(reg) + FixedCols);
}

void TCtlFrameModel::EditorButtonClick(int col, int row, rtl::TGridEditor& editor) {
    TRegCtlConfig* c = Regulator(col);
    const int r = row - FixedRows;
    if (!c || !Applies(unsigned(col - FixedCols), r)) return;
    const unsigned reg = unsigned(col - FixedCols);
    // The mode row also counts as a button row, so it must be caught before the general picker.
    if (r == crMode) return ModeButtonClick(reg, editor);
    if (CtlButtonRow(r)) return PickerButtonClick(reg, r, editor);
    if (r == crExpr) {
        std::string text = utf8_to_cp1251(editor.Text);
        // Only the editor's text changes, and only when the dialog is accepted; the configuration
        // gets it later through StoreEditor.
        if (FHost.EditExpression(5, c->GetName(), text)) editor.Text = cp1251_to_utf8(text);
    }
}

// ---- Moves ----

bool TCtlFrameModel::CanMoveCol(int from, int to) {
    const int n = FixedCols + int(Count());
    // Both ends must be regulator columns: with two fixed columns and four regulators, 2 to 5 is
    // allowed and 2 to 1 is refused.
    return std::min(from, to) >= FixedCols && std::max(from, to) < n;
}

// A column move is a full swap, so set point sources and outputs that name either regulator follow
// it.
void TCtlFrameModel::ExchangeCols(int col1, int col2) {
    if (Regulator(col1) && Regulator(col2)) SwapRegulators(*FConfig, unsigned(col1 - FixedCols), unsigned(col2 - FixedCols));
}

}  // namespace Configurator
