/*
 * Presents the counters as a grid turned on its side: a column picks the counter, a row picks the
 * setting. The drawing, editing, storing and exchange methods all find their record through
 * Counter(), which yields null for the caption column, for columns past the last counter and while
 * no configuration is set. The plain rows are handled here; the event rows are first resolved by
 * CTEventOfRow into an event number and an offset, then passed to the shared counter event
 * helpers. Edits go straight into the bound configuration, which the grid only points to.
 */
#include "configurator/core/Configctgrid.h"

#include <algorithm>

#include "configurator/core/Functiongridcells.h"

namespace Configurator {

namespace {

// Indexed directly by grid row, so the order must follow TCTGridRow; entry 0 is the header row.
// Captions from ctrEvent1 on come from CounterEventRowCaption instead.
const char* const CTRowCaptions[ctrEvent1] = {"", "Значение", "Единицы", "Шаг", "Описание"};
constexpr unsigned CTUnitsLength = 7;

bool CTEventOfRow(int row, unsigned& event, int& offset) {
    return CounterEventOfRow(row, ctrEvent1, ctrEvent2, event, offset);
}

// The device's display format of counter values ("0.0######").
const std::string& CTValueFormat(const TRegInfo& info) { return info.ValueFormats[2]; }

// Runs a number through the same clamping and rounding only to learn its decimals; the clamped
// value is dropped.
std::uint8_t CTDecimalsOf(float x) {
    float held = 0;
    std::uint8_t decimals = 1;
    ClampAndRound(x, -CounterValueLimit, CounterValueLimit, held, decimals);
    return decimals;
}

// Value and step share one count of decimals: storing either keeps as many
// as the one that needs more, so that neither is cut on display or save.
void StoreCTNumber(const rtl::TGridEditor& editor, TRegCTConfig& ct, bool step) {
    float& target = step ? ct.Step : ct.Value;
    std::uint8_t decimals = 1;
    StoreFloatCell(editor, -CounterValueLimit, CounterValueLimit, target, decimals);
    // The edited number has just been stored, so the other one is measured here. If the new value
    // needs 1 decimal and the step 3, Digits becomes 3.
    ct.Digits = std::max(decimals, CTDecimalsOf(step ? ct.Value : ct.Step));
}

}  // namespace

void TConfigCTGrid::DesignedLayout(rtl::TGridLayout& layout) { CrosswiseDesignedLayout(layout); }

// The smaller of the stored records and the device's counters: 8 records on a device with 4
// counters give 4.
unsigned TConfigCTGrid::Count() const {
    return FConfig ? static_cast<unsigned>(std::min<std::size_t>(FConfig->CT.size(), FConfig->Info.CounterCount)) : 0;
}

bool TConfigCTGrid::Layout(rtl::TGridLayout& layout) const {
    if (!FConfig || FConfig->Info.CounterCount == 0) return false;
    // Columns follow the device's counter count, not Count(); a column without a record keeps its
    // name but has empty cells.
    layout.SetSize(static_cast<int>(FConfig->Info.CounterCount) + 1, ctrRowCount);
    layout.SetFixed(1, 1);
    layout.SetRowHeight(ctrLabel, 2 * layout.DefaultRowHeight());
    return true;
}

bool TConfigCTGrid::ActionCell(unsigned counter, unsigned event, unsigned action, rtl::TGridCell& cell) const {
    if (counter >= Count() || event > 1 || action > 1) return false;
    // Counter 2, event 1, action 0 gives column 3 and row ctrEvent2 + cerAction1. On refusal the
    // cell is left as it was.
    cell = {static_cast<int>(counter) + 1, static_cast<int>(event == 0 ? ctrEvent1 : ctrEvent2) + cerAction1 + static_cast<int>(action)};
    return true;
}

// Column 1 is counter 0. The pointer leads into the CT vector, so it must not be kept across a
// resize.
TRegCTConfig* TConfigCTGrid::Counter(int Col) const {
    if (Col < 1 || static_cast<unsigned>(Col) > Count()) return nullptr;
    return &FConfig->CT[static_cast<std::size_t>(Col - 1)];
}

void TConfigCTGrid::DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) {
    if (Row < 0 || Row >= ctrRowCount) return;
    unsigned e = 0;
    int offset = 0;
    const bool eventRow = CTEventOfRow(Row, e, offset);
    if (Col == 0) {
        // CTRowCaptions ends before ctrEvent1, so the event test must come before the lookup.
        Look.Text = eventRow ? CounterEventRowCaption(e, offset) : CTRowCaptions[Row];
        Look.Bold = eventRow && offset == cerCaption;
        return;
    }
    if (!FConfig) return;
    if (Row == 0) {
        Look.Text = ListText(Col - 1, FConfig->Info.CounterNames);
        Look.HAlign = rtl::TGridHAlign::Center;
        return;
    }
    const TRegCTConfig* ct = Counter(Col);
    if (!ct) return;
    if (eventRow) return DescribeCounterEventCell(Look, *FConfig, ct->Events[e], offset, Focused);
    switch (Row) {
        case ctrValue:
        case ctrStep:
            Look.Text = Row == ctrValue ? ct->GetValueText() : ct->GetStepText();
            Look.HAlign = rtl::TGridHAlign::Right;
            return;
        case ctrUnits: Look.Text = ct->Units; return;
        case ctrLabel:
            Look.Text = ct->Label;
            Look.WordWrap = true;
            return;
        default: return;
    }
}

bool TConfigCTGrid::CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) {
    const TRegCTConfig* ct = Counter(Col);
    if (!ct) return false;
    // A counter was found, so FConfig is known to be set here.
    const std::string& format = CTValueFormat(FConfig->Info);
    switch (Row) {
        case ctrValue:
        case ctrStep:
            // Value and step are both shown with the shared Digits.
            Editor = FloatCellEditor(format, Row == ctrValue ? ct->Value : ct->Step, ct->Digits, -CounterValueLimit,
                                     CounterValueLimit);
            return true;
        case ctrUnits: Editor = TextCellEditor(ct->Units, CTUnitsLength); return true;
        case ctrLabel: Editor = TextCellEditor(ct->Label, FConfig->Info.GetMaxDescriptionLength()); return true;
        default: break;
    }
    unsigned e = 0;
    int offset = 0;
    return CTEventOfRow(Row, e, offset) && CreateCounterEventEditor(*FConfig, format, ct->Events[e], offset, Editor);
}

void TConfigCTGrid::StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) {
    TRegCTConfig* ct = Counter(Col);
    if (!ct) return;
    switch (Row) {
        case ctrValue: StoreCTNumber(Editor, *ct, false); return;
        case ctrStep: StoreCTNumber(Editor, *ct, true); return;
        case ctrUnits: ct->Units = Editor.Text; return;
        case ctrLabel: ct->Label = Editor.Text; return;
        default: break;
    }
    unsigned e = 0;
    int offset = 0;
    if (CTEventOfRow(Row, e, offset)) StoreCounterEventEditor(Editor, ct->Events[e], offset);
}

void TConfigCTGrid::EditorButtonClick(int Col, int Row, rtl::TGridEditor& Editor) {
    unsigned e = 0;
    int offset = 0;
    if (TRegCTConfig* ct = Counter(Col); ct && CTEventOfRow(Row, e, offset))
        PickCounterEventAction(FChooser, *FConfig, ct->Events[e], offset, Editor);
}

void TConfigCTGrid::ExchangeCols(int Col1, int Col2) {
    // Both columns must hold a counter, so an exchange with the caption column does nothing.
    if (Counter(Col1) && Counter(Col2))
        FConfig->SwapCT(static_cast<std::size_t>(Col1 - 1), static_cast<std::size_t>(Col2 - 1));
}

}  // namespace Configurator
