/*
 * Paints, edits and checks the totalisers of the bound configuration, giving each a group of rows,
 * one row per event. RowOf splits a grid row into totaliser and event, and painting, editing and
 * storing start from that pair. Event columns then use the event of that row, while the
 * totaliser's own settings are painted and edited in the group's first row. Source and event type
 * are picked from menus and written at once; typed and listed values arrive through StoreEditor.
 * Layout depends on the device's features and on the source types, so both must be in place before
 * it runs.
 */
#include "configurator/core/Configttlgrid.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/cp1251.h"
#include "configurator/core/Functiongridcells.h"
#include "platform/Format.h"
#include "platform/StringList.h"
#include "platform/StringTable.h"

namespace Configurator {

namespace {

// CheckSource asks for these texts by number, so the ids must change in both places together. In
// the last one %0:s refers back to the first argument, so the totaliser's name appears twice
// although only two arguments are passed.
const rtl::StringTable TTLGridTexts({
    {1776, "Канал %s: неподдерживаемый тип сигнала"},
    {1777, "Канал %s: введены некорректные параметры сигнала"},
    {1778, "Конфигурация \"%s\": выбранный в качестве источника канал \"%s\" выключен.\n"
           "Сумматор суммировать не будет.\nПерейти к параметрам сумматора \"%0:s\"?"},
});

// The settings are kept as indexes into these lists, so reordering the entries would change what a
// stored configuration means. The counts further down must match the list lengths.
const char* const TTLWorkModes[] = {"по событию", "постоянно"};
const char* const TTLFunctions[] = {"сумма", "среднее", "минимальное", "максимальное"};
const char* const TTLTimeUnits[] = {"", "/сек", "/мин", "/час"};
const char* const TTLEventTypes[] = {"В", "Н"};
const char* const TTLEventTypeNames[] = {"Выше уставки", "Ниже уставки"};
const char* const TTLLogModes[] = {"нет", "событие", "авария"};
const char* const TTLAckModes[] = {"нет", "авто", "ручн."};
const char* const TTLReportKinds[] = {"сумматор", "часовой отчет", "суточный отчет", "месячный отчет"};
constexpr int TTLWorkCount = 2, TTLFunctionCount = 4, TTLTimeUnitCount = 4, TTLTypeCount = 2, TTLModeCount = 3;
constexpr unsigned TTLUnitsLength = 7;

// Both caption arrays are indexed by column and must keep the column order. The empty strings
// after the event caption lie under its span, and their captions are in the second header row.
const char* const TTLHeaders[ttcColCount] = {
    "",          "Источник",  "Выражение", "Работа", "Функция", "Шаг",     "Единицы", "", "Начало сут./мес. отчета, час",
    "Описание",  "Событие",   "",          "",       "",        "",        "",        ""};
const char* const TTLSubHeaders[ttcColCount] = {"", "", "", "", "", "", "", "время", "", "", "№", "тип",
                                                "уставка", "журнал", "режим ПТД", "действие 1", "действие 2"};


// Replaces one bit field of the byte and keeps the rest. With byte 0x52, shift 4, mask 3 and value
// 2, clearing bits 4 and 5 gives 0x42 and the new value makes it 0x62. The value is masked too, so
// it cannot spill into the next field.
std::uint8_t WithBits(std::uint8_t byte, unsigned shift, unsigned mask, unsigned value) {
    return static_cast<std::uint8_t>((byte & ~(mask << shift)) | (value & mask) << shift);
}

}  // namespace

void TConfigTTLGrid::DesignedLayout(rtl::TGridLayout& layout) {
    layout.SetDefaultColWidth(70);
    layout.SetSize(2, 2);
    layout.SetFixed(1, 1);
    layout.SetColWidth(0, 45);
}

unsigned TConfigTTLGrid::Count() const { return FConfig ? static_cast<unsigned>(FConfig->TTL.size()) : 0; }

// The result is at least 1, also without a configuration, because RowOf divides by it.
unsigned TConfigTTLGrid::RowsPerTotaliser() const {
    // Firmware without totaliser events still shows each totaliser's row.
    return FConfig ? std::max(1u, FConfig->Info.GetTTLEventCount()) : 1u;
}

bool TConfigTTLGrid::RowOf(int row, unsigned& ttl, unsigned& event) const {
    // Header rows are refused before the subtraction is cast to unsigned; otherwise a negative
    // difference would become a huge row number.
    if (!FConfig || row < TTLFixedRows) return false;
    const unsigned n = RowsPerTotaliser();
    // With four rows per totaliser, the data row at offset 5 gives totaliser 5 / 4 = 1 and event 5
    // % 4 = 1, both counted from zero.
    ttl = static_cast<unsigned>(row - TTLFixedRows) / n;
    event = static_cast<unsigned>(row - TTLFixedRows) % n;
    // The outputs are filled in even when the totaliser does not exist, so callers may use them
    // only after a true result.
    return ttl < FConfig->TTL.size();
}

bool TConfigTTLGrid::Layout(rtl::TGridLayout& layout) const {
    if (!FConfig || FConfig->Info.TotaliserCount == 0) return false;
    const TRegInfo& info = FConfig->Info;
    const unsigned n = RowsPerTotaliser();
    const bool events = info.GetTTLEventCount() > 0;
    const int count = static_cast<int>(info.TotaliserCount);
    // The spans set below vary with the device and the source types, so those of an earlier layout
    // have to go first.
    layout.ClearSpans();
    layout.SetSize(ttcColCount, static_cast<int>(n) * count + TTLFixedRows);
    layout.SetFixed(1, TTLFixedRows);
    // With the designed default of 70, a wide column gets 105. A width of 0 further down hides a
    // column the device has no use for.
    const int w = layout.DefaultColWidth();
    const int wide = w * 3 / 2;
    layout.SetColWidth(ttcName, 45);
    // Designed hidden, the source column must show its button; it and the
    // label hold names with comments, so both get twice the default width.
    layout.SetColWidth(ttcSource, 2 * w);
    layout.SetColWidth(ttcLabel, 2 * w);
    layout.SetColWidth(ttcExpression, info.HasTTLExpression() ? wide : 0);
    for (int c : {ttcWork, ttcFunction, ttcStep, ttcUnits, ttcType, ttcSetpoint, ttcAction1, ttcAction2})
        layout.SetColWidth(c, w);
    layout.SetColWidth(ttcTimeUnit, info.HasTTLTimeUnits() ? w : 0);
    layout.SetColWidth(ttcReportStart, info.HasTTLReportStart() ? w : 0);
    // With report kinds this column holds words; otherwise it holds the event's number, for which
    // a narrow column will do.
    layout.SetColWidth(ttcEvent, info.HasTTLReportKinds() ? wide : 25);
    layout.SetColWidth(ttcLog, info.HasEventLogOptions() ? w : 0);
    layout.SetColWidth(ttcAck, info.HasEventLogOptions() ? w : 0);
    // This has to follow the widths above, which show the event columns; run earlier, it would be
    // undone for the type, the set-point and the actions.
    if (!events)
        for (int c = ttcEvent; c < ttcColCount; ++c) layout.SetColWidth(c, 0);
    // The captions of the top row wrap, so the row is made twice as high.
    layout.SetRowHeight(0, 2 * layout.DefaultRowHeight());

    for (int c : {ttcName, ttcSource, ttcExpression, ttcWork, ttcFunction, ttcStep, ttcReportStart, ttcLabel})
        layout.SetCellSpan(c, 0, 1, 2);
    // Without time units the units caption takes both header rows.
    if (info.HasTTLTimeUnits())
        layout.SetCellSpan(ttcUnits, 0, 2, 1);
    else
        layout.SetCellSpan(ttcUnits, 0, 1, 2);
    if (events) layout.SetCellSpan(ttcEvent, 0, ttcColCount - ttcEvent, 1);
    for (int i = 0; i < count; ++i) {
        const int first = TTLFixedRows + i * static_cast<int>(n);
        // The totaliser's name is one cell over its whole group of event rows. A group of a single
        // row needs no span.
        if (n > 1) layout.SetCellSpan(ttcName, first, 1, static_cast<int>(n));
        // The connection of an RS-485 source reads across the group's second row.
        if (n > 1 && info.HasTTLSource() && static_cast<std::size_t>(i) < FConfig->TTL.size() &&
            FConfig->TTL[static_cast<std::size_t>(i)].SourceType == TTLSourceSerial)
            layout.SetCellSpan(ttcSource, first + 1, ttcLabel - ttcSource + 1, 1);
    }
    return true;
}

bool TConfigTTLGrid::ActionCell(unsigned ttl, unsigned event, unsigned action, rtl::TGridCell& cell) const {
    // The event is checked against the device's real event count, not RowsPerTotaliser, so a
    // device without totaliser events has no action cell even though its rows exist.
    if (!FConfig || ttl >= Count() || event >= FConfig->Info.GetTTLEventCount() || action > 1) return false;
    cell = {ttcAction1 + static_cast<int>(action), FirstRow(ttl) + static_cast<int>(event)};
    return true;
}

bool TConfigTTLGrid::ExpressionEditable(const TRegTTLConfig& t) const {
    // Where the device offers source kinds, the kind alone decides; otherwise the device must
    // support expressions and the totaliser must use one. FConfig is not checked here, so callers
    // need a bound configuration.
    if (FConfig->Info.HasTTLSource()) return t.SourceType == TTLSourceExpression;
    return FConfig->Info.HasTTLExpression() && t.UsesExpression();
}

// ---- Painting ----

void TConfigTTLGrid::DescribeHeader(int Col, int Row, rtl::TGridCellLook& Look) const {
    Look.HAlign = rtl::TGridHAlign::Center;
    if (Row == 0) {
        Look.Text = TTLHeaders[Col];
        // Without source kinds the column is captioned as a channel. With no configuration bound,
        // the general caption stays.
        if (Col == ttcSource && FConfig && !FConfig->Info.HasTTLSource()) Look.Text = "Канал";
        Look.WordWrap = true;
    } else {
        Look.Text = TTLSubHeaders[Col];
    }
}

void TConfigTTLGrid::DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) {
    if (Col < 0 || Col >= ttcColCount) return;
    if (Row < TTLFixedRows) return DescribeHeader(Col, Row, Look);
    unsigned ttl = 0, event = 0;
    if (!RowOf(Row, ttl, event)) return;
    const TRegTTLConfig& t = FConfig->TTL[ttl];
    if (Col == ttcName) {
        Look.Text = t.NameText();
        Look.HAlign = rtl::TGridHAlign::Center;
        return;
    }
    if (EventColumn(Col)) {
        // On a device without totaliser events the group still has one row, and its event cells
        // are left blank.
        if (FConfig->Info.GetTTLEventCount() > 0) DescribeEvent(t.Events[event], event, Col, Look);
        return;
    }
    // From here on the column belongs to the totaliser itself. Its values go in the first row, a
    // serial source adds its connection in the second, and the remaining cells are greyed unless
    // focused.
    if (event == 0) return DescribeOwn(t, Col, Look);
    if (Col == ttcSource && event == 1 && FConfig->Info.HasTTLSource() && t.SourceType == TTLSourceSerial) {
        Look.Text = TTLConnectionText(t);
        Look.Background = rtl::TGridBackground::ButtonFace;
        return;
    }
    GreyUnlessFocused(Look, Focused);
}

void TConfigTTLGrid::DescribeOwn(const TRegTTLConfig& t, int Col, rtl::TGridCellLook& Look) const {
    const TRegInfo& info = FConfig->Info;
    // The argument tells whether the setting applies to this device or totaliser; the cell is
    // greyed when it does not.
    const auto grey = [&Look](bool on) {
        if (!on) Look.Background = rtl::TGridBackground::ButtonFace;
    };
    switch (Col) {
        case ttcSource:
            // The text is looked up by the totaliser's Index, while PickSource uses its position
            // in the list. The two must agree for the cell and the editor to show the same source.
            Look.Text = TTLSourceText(*FConfig, t.Index);
            Look.ButtonLook = true;
            Look.HAlign = rtl::TGridHAlign::Center;
            return;
        case ttcExpression:
            // Expressions are kept in cp1251 and the grid works in UTF-8, so the text is converted
            // on the way out here and in CreateOwnEditor, and back in StoreOwn.
            Look.Text = cp1251_to_utf8(t.Expression);
            Look.WordWrap = true;
            grey(ExpressionEditable(t));
            return;
        case ttcWork: SetEnumCellText(Look, t.WorkMode, TTLWorkModes, TTLWorkCount); return;
        case ttcFunction: SetEnumCellText(Look, t.Function, TTLFunctions, TTLFunctionCount); return;
        case ttcStep: Look.Text = t.GetStepText(); return;
        case ttcUnits: Look.Text = t.Units; return;
        case ttcTimeUnit:
            SetEnumCellText(Look, t.TimeUnits, TTLTimeUnits, TTLTimeUnitCount);
            grey(info.HasTTLTimeUnits());
            return;
        case ttcReportStart:
            Look.Text = std::to_string(t.ReportStartHour);
            grey(info.HasTTLReportStart());
            return;
        case ttcLabel:
            Look.Text = t.Label;
            Look.WordWrap = true;
            return;
        default: return;
    }
}

void TConfigTTLGrid::DescribeEvent(const TRegTTLEvent& e, unsigned event, int Col, rtl::TGridCellLook& Look) const {
    const bool logOptions = FConfig->Info.HasEventLogOptions();
    switch (Col) {
        case ttcEvent:
            // Event 0 reads as the first report kind, or as "1" on a device without report kinds.
            // An event beyond the four names falls back to its number as well.
            Look.Text = FConfig->Info.HasTTLReportKinds() && event < std::size(TTLReportKinds)
                            ? std::string(TTLReportKinds[event])
                            : std::to_string(event + 1);
            Look.HAlign = rtl::TGridHAlign::Center;
            Look.Background = rtl::TGridBackground::ButtonFace;
            return;
        case ttcType:
            SetEnumCellText(Look, e.EventType(), TTLEventTypes, TTLTypeCount);
            Look.ButtonLook = true;
            Look.HAlign = rtl::TGridHAlign::Center;
            return;
        case ttcSetpoint: Look.Text = FormatFloatPrec(e.Digits, e.Setpoint); return;
        case ttcLog:
        case ttcAck:
            SetEnumCellText(Look, Col == ttcLog ? e.LogMode() : e.AckMode(), Col == ttcLog ? TTLLogModes : TTLAckModes,
                            TTLModeCount);
            if (!logOptions) Look.Background = rtl::TGridBackground::ButtonFace;
            return;
        // The other event columns have cases above, so this is one of the two action columns, and
        // the job index is 0 or 1.
        default: DescribeActionCell(Look, *FConfig, e.Jobs[static_cast<std::size_t>(Col - ttcAction1)]); return;
    }
}

// ---- Editing ----

bool TConfigTTLGrid::CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) {
    unsigned ttl = 0, event = 0;
    // RowOf comes last in the test but must succeed before ttl and event are used. The name column
    // has no editor.
    if (Col <= ttcName || Col >= ttcColCount || !RowOf(Row, ttl, event)) return false;
    const TRegTTLConfig& t = FConfig->TTL[ttl];
    if (EventColumn(Col))
        return FConfig->Info.GetTTLEventCount() > 0 && CreateEventEditor(t.Events[event], Col, Editor);
    return event == 0 && CreateOwnEditor(t, Col, Editor);
}

bool TConfigTTLGrid::CreateOwnEditor(const TRegTTLConfig& t, int Col, rtl::TGridEditor& Editor) const {
    const TRegInfo& info = FConfig->Info;
    switch (Col) {
        case ttcSource:
            Editor.Kind = rtl::TGridEditorKind::Button;
            Editor.Text = TTLSourceText(*FConfig, t.Index);
            return true;
        case ttcExpression:
            if (!ExpressionEditable(t)) return false;
            Editor.Kind = rtl::TGridEditorKind::ButtonEdit;
            Editor.Text = cp1251_to_utf8(t.Expression);
            Editor.MaxLength = info.MaxExpressionLength;
            return true;
        case ttcWork: Editor = ComboCellEditor(TTLWorkModes, TTLWorkCount, t.WorkMode); return true;
        case ttcFunction: Editor = ComboCellEditor(TTLFunctions, TTLFunctionCount, t.Function); return true;
        // The step is edited from 0 up to TTLStepLimit, and StoreOwn passes the same bounds; a
        // change to the range has to be made in both.
        case ttcStep: Editor = FloatCellEditor(info, t.Step, t.Digits, 0, TTLStepLimit); return true;
        case ttcUnits: Editor = TextCellEditor(t.Units, TTLUnitsLength); return true;
        case ttcTimeUnit:
            if (!info.HasTTLTimeUnits()) return false;
            Editor = ComboCellEditor(TTLTimeUnits, TTLTimeUnitCount, t.TimeUnits);
            return true;
        case ttcReportStart:
            // The column is hidden on such a device, and refusing the editor here keeps the hour
            // from being edited there as well.
            if (!info.HasTTLReportStart()) return false;
            Editor.Kind = rtl::TGridEditorKind::Numeric;
            Editor.IntegersOnly = true;
            Editor.Format = "0";
            Editor.Min = 0;
            Editor.Max = 23;
            Editor.Number = t.ReportStartHour;
            return true;
        case ttcLabel: Editor = TextCellEditor(t.Label, info.GetMaxDescriptionLength()); return true;
        default: return false;
    }
}

bool TConfigTTLGrid::CreateEventEditor(const TRegTTLEvent& e, int Col, rtl::TGridEditor& Editor) const {
    const bool logOptions = FConfig->Info.HasEventLogOptions();
    switch (Col) {
        case ttcType:
            Editor.Kind = rtl::TGridEditorKind::Button;
            Editor.Text = EnumText(e.EventType(), TTLEventTypes, TTLTypeCount);
            return true;
        case ttcSetpoint:
            // A set-point may be negative, so the range is symmetric, unlike that of the step.
            // StoreEvent repeats these bounds.
            Editor = FloatCellEditor(FConfig->Info, e.Setpoint, e.Digits, -TTLSetpointLimit, TTLSetpointLimit);
            return true;
        case ttcLog:
            if (!logOptions) return false;
            Editor = ComboCellEditor(TTLLogModes, TTLModeCount, e.LogMode());
            return true;
        case ttcAck:
            if (!logOptions) return false;
            Editor = ComboCellEditor(TTLAckModes, TTLModeCount, e.AckMode());
            return true;
        case ttcAction1:
        case ttcAction2: Editor = ActionCellEditor(*FConfig, e.Jobs[static_cast<std::size_t>(Col - ttcAction1)]); return true;
        default: return false;
    }
}

void TConfigTTLGrid::StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) {
    unsigned ttl = 0, event = 0;
    if (!RowOf(Row, ttl, event)) return;
    TRegTTLConfig& t = FConfig->TTL[ttl];
    if (EventColumn(Col)) {
        // Without totaliser events nothing is stored, matching CreateEditor, which gives no editor
        // for these cells.
        if (FConfig->Info.GetTTLEventCount() > 0) StoreEvent(t.Events[event], Col, Editor);
    } else if (event == 0) {
        StoreOwn(t, Col, Editor);
    }
}

void TConfigTTLGrid::StoreOwn(TRegTTLConfig& t, int Col, const rtl::TGridEditor& Editor) {
    switch (Col) {
        case ttcExpression:
            t.Expression = utf8_to_cp1251(Editor.Text);
            return;
        case ttcWork: t.WorkMode = StoredComboIndex(Editor, TTLWorkCount); return;
        case ttcFunction: t.Function = StoredComboIndex(Editor, TTLFunctionCount); return;
        // The number of digits is passed along with the step, as GetStepText and the editor need
        // both to show the value.
        case ttcStep: StoreFloatCell(Editor, 0, TTLStepLimit, t.Step, t.Digits); return;
        case ttcUnits: t.Units = Editor.Text; return;
        case ttcTimeUnit: t.TimeUnits = StoredComboIndex(Editor, TTLTimeUnitCount); return;
        case ttcReportStart:
            // The fraction is dropped before the range is applied: 7.9 becomes 7, 30 becomes 23
            // and -2 becomes 0, so the hour fits the byte.
            t.ReportStartHour = static_cast<std::uint8_t>(std::clamp(std::trunc(Editor.Number), 0.0, 23.0));
            return;
        case ttcLabel: t.Label = Editor.Text; return;
        // The source has no case, since its editor holds a display text; PickSource applies the
        // choice itself.
        default: return;
    }
}

void TConfigTTLGrid::StoreEvent(TRegTTLEvent& e, int Col, const rtl::TGridEditor& Editor) {
    switch (Col) {
        case ttcSetpoint: StoreFloatCell(Editor, -TTLSetpointLimit, TTLSetpointLimit, e.Setpoint, e.Digits); return;
        // TypeByte is shared: the event type takes bits 0 to 3, the log mode bits 4 and 5, the
        // acknowledge mode bits 6 and 7. Each change therefore goes through WithBits, which leaves
        // the other two alone.
        case ttcLog: e.TypeByte = WithBits(e.TypeByte, 4, 3, StoredComboIndex(Editor, TTLModeCount)); return;
        case ttcAck: e.TypeByte = WithBits(e.TypeByte, 6, 3, StoredComboIndex(Editor, TTLModeCount)); return;
        default: return;
    }
}

void TConfigTTLGrid::EditorButtonClick(int Col, int Row, rtl::TGridEditor& Editor) {
    unsigned ttl = 0, event = 0;
    if (!RowOf(Row, ttl, event)) return;
    TRegTTLConfig& t = FConfig->TTL[ttl];
    if (Col == ttcSource && event == 0) return PickSource(ttl, Editor);
    if (Col == ttcExpression && event == 0 && ExpressionEditable(t)) {
        // The dialog starts from the editor's text rather than the stored expression, so typing
        // not yet stored is kept. Its result goes back to the editor and reaches the totaliser
        // later through StoreEditor.
        std::string text = utf8_to_cp1251(Editor.Text);
        if (FAsker.EditExpression(*FConfig, t.NameText(), text)) Editor.Text = cp1251_to_utf8(text);
        return;
    }
    // The cells handled below index the totaliser's events, so a device without them stops here.
    if (FConfig->Info.GetTTLEventCount() == 0) return;
    if (Col == ttcType) return PickEventType(t.Events[event], Editor);
    if (Col == ttcAction1 || Col == ttcAction2)
        PickCellAction(FChooser, *FConfig, eakChannel, t.Events[event].Jobs[static_cast<std::size_t>(Col - ttcAction1)],
                       Editor);
}

void TConfigTTLGrid::PickSource(unsigned ttl, rtl::TGridEditor& Editor) {
    const std::optional<std::int32_t> tag = FChooser.Choose(MakeTTLSourceMenu(*FConfig, ttl));
    // Both a closed menu and a choice that changes nothing end here, with the editor's text
    // untouched and no notification.
    if (!tag || ApplyTTLSourceChoice(*FConfig, ttl, *tag, FAsker) == TTTLSourceChange::None) return;
    Editor.Text = TTLSourceText(*FConfig, ttl);
    // Layout spans the second row of a serial source, so a changed source can make the current
    // spans wrong; the callback lets the grid's owner respond.
    if (OnSourcesChanged) OnSourcesChanged();
}

void TConfigTTLGrid::PickEventType(TRegTTLEvent& e, rtl::TGridEditor& Editor) {
    TMenuItem menu;
    // Each item's tag is its index in the type list, and the current type is ticked.
    for (int i = 0; i < TTLTypeCount; ++i)
        AddMenuItem(menu, NameWithComment(TTLEventTypes[i], TTLEventTypeNames[i]), i).Checked = e.EventType() == i;
    const std::optional<std::int32_t> tag = FChooser.Choose(menu);
    if (!tag) return;
    // The tag is limited to the two known types, and the mask of 0x0F touches just the low half of
    // the byte: choosing type 1 turns 0x90 into 0x91.
    e.TypeByte = WithBits(e.TypeByte, 0, 0x0F, static_cast<unsigned>(std::clamp(*tag, 0, 1)));
    Editor.Text = TTLEventTypes[e.EventType()];
}

// ---- Checks ----

bool TConfigTTLGrid::CheckSource(unsigned ttl, TEditorFocus& focus, TPrompt& prompt,
                                 const std::function<void()>& onError) const {
    const TRegTTLConfig& t = FConfig->TTL[ttl];
    // Reports count rows from the first data row, so the header rows are taken off again.
    const int row = FirstRow(ttl) - TTLFixedRows;
    const auto refuse = [&](int id) {
        if (onError) onError();
        ReportCellError(focus, prompt, ttcSource, row, rtl::Format(rtl::LoadStr(id), t.NameText()));
        return false;
    };
    // The kind must be one that this device lists. This comes first, because the checks after it
    // make sense for a known kind only.
    if (FConfig->Info.TTLSourceNames.IndexOfObject(t.SourceType) < 0) return refuse(1776);
    if (t.SourceType != TTLSourceChannel) return true;
    // The channel number must be within the analog input list before it is used as an index on the
    // next line.
    if (t.SourceChannel >= FConfig->AI.size()) return refuse(1777);
    if (FConfig->AI[t.SourceChannel].IsOn()) return true;
    // A channel that is switched off is a warning, not an error: the user decides whether to keep
    // it.
    const std::string question =
        rtl::Format(rtl::LoadStr(1778), t.NameText(), FConfig->GetChannelFullName(t.GetSourceChannelRaw()));
    switch (prompt.WarnYesNoCancel(question, false)) {
        // Declining to go to the settings accepts the source as it is, and Validate carries on
        // with this totaliser's expression.
        case TPromptAnswer::No: return true;
        case TPromptAnswer::Yes:
            if (onError) onError();
            try {
                focus.FocusCell(ttcSource, row);
            } catch (...) {
                // A grid that cannot take the focus leaves the user at the page.
            }
            // Yes and Cancel both end the validation with false. They differ in that Yes first
            // calls onError and tries to move the focus to the source cell.
            [[fallthrough]];
        case TPromptAnswer::Cancel: return false;
    }
    // Reached only if the answer is none of the three handled above; it counts as a refusal.
    return false;
}

bool TConfigTTLGrid::Validate(TEditorFocus& focus, TPrompt& prompt, const std::function<void()>& onError) const {
    if (!FConfig) return true;
    const bool kinds = FConfig->Info.HasTTLSource();
    for (unsigned i = 0; i < FConfig->TTL.size(); ++i) {
        // Devices without source kinds skip this check. For each totaliser the source is judged
        // before the expression, and the first failure ends the loop, so one problem is reported
        // at a time.
        if (kinds && !CheckSource(i, focus, prompt, onError)) return false;
        const TRegTTLConfig& t = FConfig->TTL[i];
        TRegInfo::TRegExprCheckResult result;
        // CheckExpression fills in the result on which the report is based, so it is declared
        // afresh for each totaliser.
        if (!t.CheckExpression(result)) {
            if (onError) onError();
            ReportExprError(focus, prompt, ttcExpression, FirstRow(i) - TTLFixedRows, result, t.NameText());
            return false;
        }
    }
    return true;
}

}  // namespace Configurator
