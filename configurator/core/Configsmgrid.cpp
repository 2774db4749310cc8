/*
 * Shows and edits the summators of a configuration in a crosswise grid: each summator is a column,
 * its settings are the rows and column 0 holds the captions. Summator() maps a column to its
 * record, so column c is SM[c - 1]. The upper rows are handled by a switch in each method. What
 * the switch does not take is split by SMEventOfRow into an event and an offset and passed to the
 * counter event helpers. Edits go straight into the configuration, which has to be set before a
 * layout or data cell can be given.
 */
#include "configurator/core/Configsmgrid.h"

#include <iterator>

#include "configurator/core/Functiongridcells.h"
#include "platform/Format.h"

namespace Configurator {

namespace {

// One caption for each row above the first event block, indexed by row. A row added there needs
// its caption at the same place; the event rows get theirs from CounterEventRowCaption.
const char* const SMRowCaptions[smrEvent1] = {"", "Канал", "Работа", "Период", "Значение", "Единицы", "Описание"};
const char* const SMWorkModes[] = {"по событию", "постоянно"};
const char* const SMPeriods[] = {"1 сек", "1 мин", "1 час"};
constexpr int SMWorkCount = static_cast<int>(std::size(SMWorkModes));
constexpr int SMPeriodCount = static_cast<int>(std::size(SMPeriods));
constexpr unsigned SMUnitsLength = 7;

// Tells which event block a row is in and how far down it lies. False means that the row belongs
// to neither block, and then the outputs are not to be used.
bool SMEventOfRow(int row, unsigned& event, int& offset) {
    return CounterEventOfRow(row, smrEvent1, smrEvent2, event, offset);
}

std::string SMValueFormat(const TRegInfo& info) {
    return rtl::GridDecimalsFormat(static_cast<int>(info.MinDecimals), static_cast<int>(info.MaxDecimals));
}

}  // namespace

void TConfigSMGrid::DesignedLayout(rtl::TGridLayout& layout) { CrosswiseDesignedLayout(layout); }

unsigned TConfigSMGrid::Count() const {
    return FConfig ? static_cast<unsigned>(FConfig->SM.size()) : 0;
}

bool TConfigSMGrid::Layout(rtl::TGridLayout& layout) const {
    // The number of columns follows the device's summator count, while the data cells follow the
    // size of SM. A column without a record gets a header but no content.
    if (!FConfig || FConfig->Info.SummatorCount == 0) return false;
    layout.SetSize(static_cast<int>(FConfig->Info.SummatorCount) + 1, smrRowCount);
    layout.SetFixed(1, 1);
    // The label wraps when drawn, so its row is given two lines.
    layout.SetRowHeight(smrLabel, 2 * layout.DefaultRowHeight());
    return true;
}

bool TConfigSMGrid::ActionCell(unsigned summator, unsigned event, unsigned action, rtl::TGridCell& cell) const {
    if (summator >= Count() || event > 1 || action > 1) return false;
    // The row is the start of the event's block plus the place of the action in it: summator 0,
    // event 1, action 1 is column 1, row smrEvent2 + cerAction1 + 1.
    cell = {static_cast<int>(summator) + 1, static_cast<int>(event == 0 ? smrEvent1 : smrEvent2) + cerAction1 + static_cast<int>(action)};
    return true;
}

// Column 0 is the caption column and has no summator, so the result is null there, past the last
// record and without a configuration.
TRegSMConfig* TConfigSMGrid::Summator(int Col) const {
    if (!FConfig || Col < 1 || static_cast<unsigned>(Col) > FConfig->SM.size()) return nullptr;
    return &FConfig->SM[static_cast<std::size_t>(Col - 1)];
}

void TConfigSMGrid::DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) {
    if (Row < 0 || Row >= smrRowCount) return;
    if (Col == 0) {
        unsigned e = 0;
        int offset = 0;
        // Needs no configuration, which is why the captions are handled before FConfig is tested.
        Look.Text = SMEventOfRow(Row, e, offset) ? CounterEventRowCaption(e, offset) : SMRowCaptions[Row];
        Look.Bold = Row == smrEvent1 || Row == smrEvent2;
        return;
    }
    if (!FConfig) return;
    if (Row == 0) {
        Look.Text = ListText(Col - 1, FConfig->Info.SummatorNames);
        Look.HAlign = rtl::TGridHAlign::Center;
        return;
    }
    if (const TRegSMConfig* sm = Summator(Col)) DescribeData(*sm, Row, Focused, Look);
}

void TConfigSMGrid::DescribeData(const TRegSMConfig& sm, int Row, bool Focused, rtl::TGridCellLook& Look) const {
    switch (Row) {
        case smrSource: {
            // A source that is not among the analog inputs is shown as its number, 9 as {9}, and
            // marked as unknown.
            const bool known = sm.Source < FConfig->AI.size();
            SetCellText(Look, known ? FConfig->GetChannelFullNameOf(ckAI, sm.Source) : rtl::Format("{%u}", sm.Source),
                        !known);
            return;
        }
        case smrWork: SetEnumCellText(Look, sm.WorkMode, SMWorkModes, SMWorkCount); return;
        case smrPeriod: SetEnumCellText(Look, sm.Period, SMPeriods, SMPeriodCount); return;
        case smrValue:
            Look.Text = sm.GetValueText();
            Look.HAlign = rtl::TGridHAlign::Right;
            return;
        case smrUnits: Look.Text = sm.Units; return;
        case smrLabel:
            Look.Text = sm.Label;
            Look.WordWrap = true;
            return;
        default: break;
    }
    // The rows the switch leaves over belong to the event blocks, and e then picks the event.
    unsigned e = 0;
    int offset = 0;
    if (SMEventOfRow(Row, e, offset)) DescribeCounterEventCell(Look, *FConfig, sm.Events[e], offset, Focused);
}

bool TConfigSMGrid::CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) {
    const TRegSMConfig* sm = Summator(Col);
    if (!sm) return false;
    switch (Row) {
        case smrSource: {
            // Without analog inputs there is nothing to choose from.
            if (FConfig->AI.empty()) return false;
            Editor.Kind = rtl::TGridEditorKind::Combo;
            for (std::uint32_t i = 0; i < FConfig->AI.size(); ++i)
                Editor.Items.push_back(FConfig->GetChannelFullNameOf(ckAI, i));
            // An unknown source opens without a selection. StoreEditor ignores -1, so closing the
            // editor without a choice keeps the stored number.
            Editor.ItemIndex = sm->Source < FConfig->AI.size() ? sm->Source : -1;
            return true;
        }
        case smrWork: Editor = ComboCellEditor(SMWorkModes, SMWorkCount, sm->WorkMode); return true;
        case smrPeriod: Editor = ComboCellEditor(SMPeriods, SMPeriodCount, sm->Period); return true;
        case smrValue:
            // The same limits are applied again in StoreEditor; change both together.
            Editor = FloatCellEditor(FConfig->Info, sm->Value, sm->Digits, -CounterValueLimit, CounterValueLimit);
            return true;
        // The length limit is given to the editor only; StoreEditor takes the text as it comes.
        case smrUnits: Editor = TextCellEditor(sm->Units, SMUnitsLength); return true;
        case smrLabel: Editor = TextCellEditor(sm->Label, FConfig->Info.GetMaxDescriptionLength()); return true;
        default: break;
    }
    unsigned e = 0;
    int offset = 0;
    // The row is tested first, because e and the offset hold an event cell only when it succeeds.
    return SMEventOfRow(Row, e, offset) &&
           CreateCounterEventEditor(*FConfig, SMValueFormat(FConfig->Info), sm->Events[e], offset, Editor);
}

void TConfigSMGrid::StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) {
    TRegSMConfig* sm = Summator(Col);
    if (!sm) return;
    switch (Row) {
        case smrSource:
            // The check keeps both -1 and an index past the inputs from being cut down to a byte
            // and stored.
            if (Editor.ItemIndex >= 0 && static_cast<std::size_t>(Editor.ItemIndex) < FConfig->AI.size())
                sm->Source = static_cast<std::uint8_t>(Editor.ItemIndex);
            return;
        case smrWork: sm->WorkMode = StoredComboIndex(Editor, SMWorkCount); return;
        case smrPeriod: sm->Period = StoredComboIndex(Editor, SMPeriodCount); return;
        case smrValue: StoreFloatCell(Editor, -CounterValueLimit, CounterValueLimit, sm->Value, sm->Digits); return;
        case smrUnits: sm->Units = Editor.Text; return;
        case smrLabel: sm->Label = Editor.Text; return;
        default: break;
    }
    unsigned e = 0;
    int offset = 0;
    // The last step for rows the switch did not take; a row in neither block stores nothing.
    if (SMEventOfRow(Row, e, offset)) StoreCounterEventEditor(Editor, sm->Events[e], offset);
}

void TConfigSMGrid::EditorButtonClick(int Col, int Row, rtl::TGridEditor& Editor) {
    unsigned e = 0;
    int offset = 0;
    // The summator is tested before the row is split, so a click in the caption column does
    // nothing.
    if (TRegSMConfig* sm = Summator(Col); sm && SMEventOfRow(Row, e, offset))
        PickCounterEventAction(FChooser, *FConfig, sm->Events[e], offset, Editor);
}

void TConfigSMGrid::ExchangeCols(int Col1, int Col2) {
    // Both columns must hold a summator, which keeps the caption column in place; columns 1 and 3
    // swap SM[0] and SM[2].
    if (Summator(Col1) && Summator(Col2))
        FConfig->SwapSM(static_cast<std::size_t>(Col1 - 1), static_cast<std::size_t>(Col2 - 1));
}

}  // namespace Configurator
