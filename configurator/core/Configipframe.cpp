/*
 * Feeds a grid with one row per power supply under a single header row, so grid row r stands for
 * source r - 1. SetConfig comes first: it keeps a pointer to the caller's configuration and sets
 * the column widths for the device. The grid then asks DescribeCell for looks and CreateEditor for
 * editors, while StoreEditor and EditorButtonClick write straight into the source's event. Columns
 * from colLogMode on go to shared event cell helpers, with the column number turned into a
 * TEventCell.
 */
#include "configurator/core/Configipframe.h"

#include <algorithm>
#include <cmath>

#include "platform/Format.h"

namespace Configurator {

namespace {

const char* const IPEventName = "замыкание";
const char* const IPEventLongName = "Замыкание цепи ИП";
// Indexed by column, so the order must follow TCol.
const char* const IPHeader[TIPFrameModel::colCount] = {
    "Канал", "Событие", "журнал", "режим ПТД", "Задержка вкл., сек", "Задержка выкл., сек", "Действие 1",
    "Действие 2"};

// Type 0 is the one with a name; another one, say 3, is shown as {3}.
std::string IPEventTypeText(const TRegChannelEvent& event) {
    return event.EventType() == 0 ? std::string(IPEventName) : rtl::Format("{%d}", int(event.EventType()));
}

}  // namespace

// The smaller of the configured and the device's count, and 0 without a configuration. The row
// checks below rely on it.
unsigned TIPFrameModel::Count() const {
    return FConfig ? unsigned(std::min<std::size_t>(FConfig->IP.size(), FConfig->Info.PowerSupplyCount)) : 0;
}

void TIPFrameModel::SetConfig(TRegConfig* config) {
    FConfig = config;
    // Also covers a null config, for which Count() is 0, before config is dereferenced in the next
    // line.
    if (Count() == 0) return;
    const TRegInfo& info = config->Info;
    FLayout.SetSize(colCount, int(Count()) + 1);
    FLayout.SetFixed(1, 1);
    FLayout.SetRowHeight(0, 34);  // the delay headers take two lines
    const int w = FLayout.DefaultColWidth();
    FLayout.SetColWidth(colName, 40);
    FLayout.SetColWidth(colEventType, 121);
    // A column the device lacks gets width 0 and is not removed, so the column numbers and the
    // offsets from colLogMode stay valid.
    FLayout.SetColWidth(colLogMode, info.HasEventLogOptions() ? w : 0);
    FLayout.SetColWidth(colAckMode, info.HasEventLogOptions() ? w : 0);
    // A default width of 64 gives 102, the fraction of 102.4 being cut.
    const int delay = info.HasEventOffDelay() ? int(std::trunc(1.6 * w)) : 0;
    FLayout.SetColWidth(colOnDelay, delay);
    FLayout.SetColWidth(colOffDelay, delay);
}

TMenuItem TIPFrameModel::EventTypeMenu(unsigned source) const {
    TMenuItem menu;
    AddMenuItem(menu, rtl::Format("%s (%s)", IPEventName, IPEventLongName), 0);
    // The menu has the single tag 0, so an event of another type leaves it without a check mark.
    CheckMenuItemByTag(menu, FConfig->IP[source].Event.EventType());
    return menu;
}

void TIPFrameModel::DescribeCell(int col, int row, bool focused, rtl::TGridCellLook& look) {
    if (!FConfig || col < 0 || col >= colCount) return;
    if (row == 0) {
        look.Text = IPHeader[col];
        look.HAlign = rtl::TGridHAlign::Center;
        look.WordWrap = true;
        return;
    }
    const int i = row - 1;
    if (i >= int(Count())) return;
    const TRegInfo& info = FConfig->Info;
    const TRegChannelEvent& event = FConfig->IP[i].Event;
    switch (col) {
        case colName:
            look.HAlign = rtl::TGridHAlign::Center;
            look.Text = std::size_t(i) < info.PowerSupplyChannels.size() ? info.PowerSupplyChannels[i].Name : "";
            break;
        case colEventType:
            look.Text = IPEventTypeText(event);
            look.ButtonLook = true;
            look.HAlign = rtl::TGridHAlign::Center;
            if (event.EventType() != 0) look.Background = rtl::TGridBackground::Red;
            break;
        // The subtraction needs the columns from colLogMode on to be in the order of TEventCell.
        default: DescribeEventCell(*FConfig, event, TEventCell(col - colLogMode), focused, look); break;
    }
}

bool TIPFrameModel::CreateEditor(int col, int row, rtl::TGridEditor& e) {
    const int i = row - 1;
    // Column 0 holds the supply's name, which is not edited here.
    if (!FConfig || col < 1 || i < 0 || i >= int(Count())) return false;
    const TRegChannelEvent& event = FConfig->IP[i].Event;
    if (col != colEventType) return CreateEventCellEditor(*FConfig, event, TEventCell(col - colLogMode), e);
    e.Kind = rtl::TGridEditorKind::Button;
    e.Text = IPEventTypeText(event);
    return true;
}

void TIPFrameModel::StoreEditor(int col, int row, const rtl::TGridEditor& e) {
    const int i = row - 1;
    if (!FConfig || i < 0 || i >= int(Count())) return;
    TRegChannelEvent& event = FConfig->IP[i].Event;
    // The event type column is skipped: its value is stored when the menu choice is made in
    // EditorButtonClick.
    if (col >= colLogMode && StoreEventCellEditor(*FConfig, event, TEventCell(col - colLogMode), e))
        FHost.RepaintRow(row);
}

void TIPFrameModel::EditorButtonClick(int col, int row, rtl::TGridEditor& editor) {
    const int i = row - 1;
    if (!FConfig || i < 0 || i >= int(Count())) return;
    TRegChannelEvent& event = FConfig->IP[i].Event;
    if (col == colEventType) {
        // No choice from the menu leaves both the event and the editor as they were.
        if (const auto tag = FHost.ChooseMenu(EventTypeMenu(unsigned(i)))) {
            SetEventType(event, *tag, 1);
            editor.Text = IPEventTypeText(event);
            FHost.RepaintRow(row);
        }
    } else if (col == colAction1 || col == colAction2) {
        // The column gives the index of the job: colAction1 is Jobs[0], colAction2 is Jobs[1].
        if (PickFrameEventAction(FHost, *FConfig, event.Jobs[col - colAction1], editor)) FHost.RepaintRow(row);
    }
}

bool TIPFrameModel::CanMoveRow(int from, int to) {
    // Both rows must be data rows: with 3 supplies, rows 1 to 3 pass, while the header row 0 and
    // row 4 are refused.
    return std::min(from, to) >= 1 && std::max(from, to) <= int(Count());
}

void TIPFrameModel::ExchangeRows(int row1, int row2) {
    // Expects rows that CanMoveRow accepts; row 1 is source 0.
    if (FConfig) FConfig->SwapIPChannels(unsigned(row1 - 1), unsigned(row2 - 1));
}

}  // namespace Configurator
