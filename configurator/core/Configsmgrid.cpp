#include "configurator/core/Configsmgrid.h"

#include <iterator>

#include "configurator/core/Functiongridcells.h"
#include "platform/Format.h"

namespace Configurator {

namespace {

const char* const SMRowCaptions[smrRowCount] = {
    "",           "Канал",       "Работа",          "Период",          "Значение",     "Единицы",
    "Описание",   "Событие 1",   "    тип",         "    уставка",     "    действие 1", "    действие 2",
    "Событие 2",  "    тип",     "    уставка",     "    действие 1", "    действие 2"};
const char* const SMWorkModes[] = {"по событию", "постоянно"};
const char* const SMPeriods[] = {"1 сек", "1 мин", "1 час"};
const char* const SMEventTypes[] = {"В", "Н"};
constexpr int SMWorkCount = static_cast<int>(std::size(SMWorkModes));
constexpr int SMPeriodCount = static_cast<int>(std::size(SMPeriods));
constexpr int SMTypeCount = static_cast<int>(std::size(SMEventTypes));
constexpr unsigned SMUnitsLength = 7;

// Rows of event e: type, set-point, the two actions.
constexpr int SMEventRow(unsigned e) { return e == 0 ? smrEvent1 : smrEvent2; }
bool SMEventOfRow(int row, unsigned& event, int& offset) {
    if (row > smrEvent1 && row < smrEvent2) {
        event = 0;
        offset = row - smrEvent1;
        return true;
    }
    if (row > smrEvent2 && row < smrRowCount) {
        event = 1;
        offset = row - smrEvent2;
        return true;
    }
    return false;
}

}  // namespace

void TConfigSMGrid::DesignedLayout(rtl::TGridLayout& layout) {
    layout.SetDefaultColWidth(80);
    layout.SetSize(2, 2);
    layout.SetFixed(1, 1);
    layout.SetColWidth(0, 98);
    layout.SetColWidth(1, 80);
}

unsigned TConfigSMGrid::Count() const {
    return FConfig ? static_cast<unsigned>(FConfig->SM.size()) : 0;
}

bool TConfigSMGrid::Layout(rtl::TGridLayout& layout) const {
    if (!FConfig || FConfig->Info.SummatorCount == 0) return false;
    layout.SetSize(static_cast<int>(FConfig->Info.SummatorCount) + 1, smrRowCount);
    layout.SetFixed(1, 1);
    layout.SetRowHeight(smrLabel, 2 * layout.DefaultRowHeight());
    return true;
}

bool TConfigSMGrid::ActionCell(unsigned summator, unsigned event, unsigned action, rtl::TGridCell& cell) const {
    if (summator >= Count() || event > 1 || action > 1) return false;
    cell = {static_cast<int>(summator) + 1, SMEventRow(event) + 3 + static_cast<int>(action)};
    return true;
}

TRegSMConfig* TConfigSMGrid::Summator(int Col) const {
    if (!FConfig || Col < 1 || static_cast<unsigned>(Col) > FConfig->SM.size()) return nullptr;
    return &FConfig->SM[static_cast<std::size_t>(Col - 1)];
}

void TConfigSMGrid::DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) {
    if (Row < 0 || Row >= smrRowCount) return;
    if (Col == 0) {
        Look.Text = SMRowCaptions[Row];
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
        case smrEvent1:
        case smrEvent2: GreyUnlessFocused(Look, Focused); return;
        default: break;
    }
    unsigned e = 0;
    int offset = 0;
    if (!SMEventOfRow(Row, e, offset)) return;
    const TRegCounterEvent& event = sm.Events[e];
    switch (offset) {
        case 1: SetEnumCellText(Look, event.EventType, SMEventTypes, SMTypeCount); return;
        case 2:
            Look.Text = sm.GetEventSetpointText(e);
            Look.HAlign = rtl::TGridHAlign::Right;
            return;
        default: DescribeActionCell(Look, *FConfig, event.Jobs[static_cast<std::size_t>(offset - 3)]); return;
    }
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
            Editor.ItemIndex = sm->Source < FConfig->AI.size() ? sm->Source : -1;
            return true;
        }
        case smrWork: Editor = ComboCellEditor(SMWorkModes, SMWorkCount, sm->WorkMode); return true;
        case smrPeriod: Editor = ComboCellEditor(SMPeriods, SMPeriodCount, sm->Period); return true;
        case smrValue:
            Editor = FloatCellEditor(FConfig->Info, sm->Value, sm->Digits, -SMValueLimit, SMValueLimit);
            return true;
        case smrUnits:
            Editor.Kind = rtl::TGridEditorKind::Text;
            Editor.Text = sm->Units;
            Editor.MaxLength = SMUnitsLength;
            return true;
        case smrLabel:
            Editor.Kind = rtl::TGridEditorKind::Text;
            Editor.Text = sm->Label;
            Editor.MaxLength = FConfig->Info.GetMaxDescriptionLength();
            return true;
        default: break;
    }
    unsigned e = 0;
    int offset = 0;
    if (!SMEventOfRow(Row, e, offset)) return false;
    const TRegCounterEvent& event = sm->Events[e];
    switch (offset) {
        case 1: Editor = ComboCellEditor(SMEventTypes, SMTypeCount, event.EventType); return true;
        case 2:
            Editor = FloatCellEditor(FConfig->Info, event.Setpoint, event.Digits, -SMValueLimit, SMValueLimit);
            return true;
        default: Editor = ActionCellEditor(*FConfig, event.Jobs[static_cast<std::size_t>(offset - 3)]); return true;
    }
}

void TConfigSMGrid::StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) {
    TRegSMConfig* sm = Summator(Col);
    if (!sm) return;
    switch (Row) {
        case smrSource:
            if (Editor.ItemIndex >= 0 && static_cast<std::size_t>(Editor.ItemIndex) < FConfig->AI.size())
                sm->Source = static_cast<std::uint8_t>(Editor.ItemIndex);
            return;
        case smrWork: sm->WorkMode = StoredComboIndex(Editor, SMWorkCount); return;
        case smrPeriod: sm->Period = StoredComboIndex(Editor, SMPeriodCount); return;
        case smrValue: StoreFloatCell(Editor, -SMValueLimit, SMValueLimit, sm->Value, sm->Digits); return;
        case smrUnits: sm->Units = Editor.Text; return;
        case smrLabel: sm->Label = Editor.Text; return;
        default: break;
    }
    unsigned e = 0;
    int offset = 0;
    if (!SMEventOfRow(Row, e, offset)) return;
    TRegCounterEvent& event = sm->Events[e];
    if (offset == 1) event.EventType = StoredComboIndex(Editor, SMTypeCount);
    if (offset == 2) StoreFloatCell(Editor, -SMValueLimit, SMValueLimit, event.Setpoint, event.Digits);
}

void TConfigSMGrid::EditorButtonClick(int Col, int Row, rtl::TGridEditor& Editor) {
    TRegSMConfig* sm = Summator(Col);
    unsigned e = 0;
    int offset = 0;
    if (!sm || !SMEventOfRow(Row, e, offset) || offset < 3) return;
    PickCellAction(FChooser, *FConfig, eakChannel, sm->Events[e].Jobs[static_cast<std::size_t>(offset - 3)], Editor);
}

void TConfigSMGrid::ExchangeCols(int Col1, int Col2) {
    if (Summator(Col1) && Summator(Col2))
        FConfig->SwapSM(static_cast<std::size_t>(Col1 - 1), static_cast<std::size_t>(Col2 - 1));
}

}  // namespace Configurator
