/*
 * Holds shared pieces of the channel pages: event grid cells and the menus that copy or swap
 * channel configurations. An event cell is drawn by DescribeEventCell, gets its editor from
 * CreateEventCellEditor and is written back by StoreEventCellEditor; the first two ask
 * EventCellApplies, so a cell greyed as unsupported also has no editor. Type, log mode and
 * acknowledge mode share the event's Flags byte, and their setters replace just their own bits.
 */
#include "configurator/core/Channelframes.h"

#include <algorithm>

#include "platform/Format.h"
#include "platform/StringTable.h"

namespace Configurator {

namespace {

// LoadStr finds these by number. 132 to 135 must stay in a row as caption, hint, caption, hint,
// because AddCopyAllAndChosen counts on from the first. The %0:s form lets one name fill both
// places in a hint.
const rtl::StringTable ChannelFrameTexts({
    {130, "канал %s"},
    {131, "Копировать в канал %0:s|Копировать текущую конфигурацию в канал %0:s"},
    {132, "во все каналы"},
    {133, "Копировать во все каналы|Копировать текущую конфигурацию во все каналы"},
    {134, "выбрать каналы..."},
    {135, "Копировать в другие каналы|Копировать текущую конфигурацию в другие каналы"},
    {142, "канал %s"},
    {143, "Поменять конфигурацию с каналом %0:s|Поменять конфигурацию текущего канала с каналом %0:s"},
});

// The stored field has two bits and so can hold 3, for which there is no text; it shows as the
// first.
std::string ModeFieldText(unsigned value, const char* const (&texts)[3]) { return texts[value < 3 ? value : 0]; }

// With a count of 3, -1 becomes 0 and 5 becomes 2. The count must be at least 1, as std::clamp
// needs its lower bound not above the upper.
std::uint8_t Held(int index, int count) { return static_cast<std::uint8_t>(std::clamp(index, 0, count - 1)); }

using TChannelHostChooser = THostMenuChooser<TChannelFrameHost>;

}  // namespace

std::string EventLogModeText(const TRegChannelEvent& event) { return ModeFieldText(event.LogMode(), EventLogModeTexts); }
std::string EventAckModeText(const TRegChannelEvent& event) { return ModeFieldText(event.AckMode(), EventAckModeTexts); }

bool IsEventActive(const TRegChannelEvent& event) {
    // An action counts through the low byte of its packed job: 0x0500 alone leaves the event
    // inactive.
    return event.LogMode() != 0 || (event.Jobs[0] & 0xFF) != 0 || (event.Jobs[1] & 0xFF) != 0;
}

void PaintEventCell(rtl::TGridCellLook& look, const TRegChannelEvent& event, bool numberCell, bool focused) {
    if (focused || look.Background == rtl::TGridBackground::Red) return;
    // An active event turns even a greyed cell green; an idle one keeps ButtonFace but drops any
    // other colour, such as an earlier green.
    if (IsEventActive(event))
        look.Background = rtl::TGridBackground::LightGreen;
    else if (look.Background != rtl::TGridBackground::ButtonFace)
        look.Background = numberCell ? rtl::TGridBackground::ButtonFace : rtl::TGridBackground::Window;
}

void SetEventType(TRegChannelEvent& event, int type, int count) {
    // The type takes bits 0 to 3: Flags 0x92 with type 5 of 8 becomes 0x95. A count above 16 would
    // let it spill into the log mode bits.
    event.Flags = static_cast<std::uint8_t>((event.Flags & 0xF0) | Held(type, std::max(count, 1)));
}

void SetEventLogMode(TRegChannelEvent& event, int index) {
    // Bits 4 and 5: 0x95 with index 2 becomes 0xA5.
    event.Flags = static_cast<std::uint8_t>((event.Flags & ~0x30) | (Held(index, 3) << 4));
}

void SetEventAckMode(TRegChannelEvent& event, int index) {
    // Bits 6 and 7: 0xA5 with index 1 becomes 0x65.
    event.Flags = static_cast<std::uint8_t>((event.Flags & ~0xC0) | (Held(index, 3) << 6));
}

void GreyCell(rtl::TGridCellLook& look, bool focused) {
    if (!focused) look.Background = rtl::TGridBackground::ButtonFace;
}

// Runs after the channel items are in place: the entry for all goes to the end and the chosen one
// to the front, giving chosen, line, channels, line, all.
void AddCopyAllAndChosen(TMenuItem& copy, std::int32_t allTag, std::int32_t chosenTag, int firstText) {
    AddMenuSeparator(copy);
    AddMenuItem(copy, rtl::LoadStr(firstText), allTag).Hint = rtl::LoadStr(firstText + 1);
    TMenuItem chosen;
    chosen.Caption = rtl::LoadStr(firstText + 2);
    chosen.Tag = chosenTag;
    chosen.Hint = rtl::LoadStr(firstText + 3);
    TMenuItem line;
    line.Separator = true;
    copy.Items.insert(copy.Items.begin(), {chosen, line});
}

void AddCopySwapMenus(TMenuItem& menu, const std::vector<TChannelTarget>& copyTargets,
                      const std::vector<TChannelTarget>& swapTargets) {
    AddMenuSeparator(menu);
    AddMenuItem(menu, "копировать в", 0);
    AddMenuSeparator(menu);
    AddMenuItem(menu, "поменять с", 0);
    // Taken once the four entries are in, since adding more could move the items and leave the
    // references dangling. Counting from the end gives swap, separator, copy.
    TMenuItem& copy = menu.Items[menu.Items.size() - 3];
    TMenuItem& swap = menu.Items.back();
    for (const TChannelTarget& t : copyTargets)
        AddMenuItem(copy, rtl::Format(rtl::LoadStr(130), t.Name), CopyTagBase | t.Index).Hint =
            rtl::Format(rtl::LoadStr(131), t.Name);
    for (const TChannelTarget& t : swapTargets)
        AddMenuItem(swap, rtl::Format(rtl::LoadStr(142), t.Name), SwapTagBase | t.Index).Hint =
            rtl::Format(rtl::LoadStr(143), t.Name);
    if (copy.Items.empty()) {
        copy.Enabled = false;
    } else {
        AddCopyAllAndChosen(copy, CopyAllTag, CopyChosenTag, 132);
    }
    swap.Enabled = !swap.Items.empty();
}

// Looks at direct children only. The pointer may go stale when the menu's items change.
const TMenuItem* FindSubmenu(const TMenuItem& menu, const std::string& caption) {
    for (const TMenuItem& item : menu.Items)
        if (!item.Separator && item.Caption == caption) return &item;
    return nullptr;
}

bool PickFrameEventAction(TChannelFrameHost& host, const TRegConfig& config, TRegJob& job,
                          rtl::TGridEditor& button) {
    TChannelHostChooser chooser(host);
    if (!PickEventAction(chooser, config, eakChannel, job)) return false;
    button.Text = config.GetEventJobTextPacked(job, false);
    return true;
}

namespace {

bool EventCellApplies(const TRegInfo& info, TEventCell cell) {
    if (cell == ecLogMode || cell == ecAckMode) return info.HasEventLogOptions();
    if (cell == ecOnDelay || cell == ecOffDelay) return info.HasEventOffDelay();
    return true;
}

}  // namespace

void DescribeEventCell(const TRegConfig& config, const TRegChannelEvent& event, TEventCell cell, bool focused,
                       rtl::TGridCellLook& look) {
    if (!EventCellApplies(config.Info, cell)) return GreyCell(look, focused);
    switch (cell) {
        case ecLogMode: look.Text = EventLogModeText(event); break;
        case ecAckMode: look.Text = EventAckModeText(event); break;
        case ecOnDelay:
        case ecOffDelay:
            look.Text = config.Info.TimeStepsToTextCopy(cell == ecOnDelay ? event.OnDelay : event.OffDelay);
            look.HAlign = rtl::TGridHAlign::Right;
            break;
        case ecAction1:
        case ecAction2:
            // Needs ecAction2 to come right after ecAction1, giving indexes 0 and 1.
            look.Text = config.GetEventJobTextPacked(event.Jobs[cell - ecAction1], false);
            look.ButtonLook = true;
            look.HAlign = rtl::TGridHAlign::Center;
            break;
    }
}

bool CreateEventCellEditor(const TRegConfig& config, const TRegChannelEvent& event, TEventCell cell,
                           rtl::TGridEditor& e) {
    if (!EventCellApplies(config.Info, cell)) return false;
    using K = rtl::TGridEditorKind;
    switch (cell) {
        case ecLogMode:
        case ecAckMode: {
            const auto& texts = cell == ecLogMode ? EventLogModeTexts : EventAckModeTexts;
            e.Kind = K::Combo;
            e.Items.assign(std::begin(texts), std::end(texts));
            const int index = cell == ecLogMode ? event.LogMode() : event.AckMode();
            // Mode 3 selects the first text, matching what the cell shows through ModeFieldText.
            e.ItemIndex = index < 3 ? index : 0;
            return true;
        }
        case ecOnDelay:
        case ecOffDelay:
            e = GridNumberEditor(SetupDelayEdit(config, cell == ecOnDelay ? event.OnDelay : event.OffDelay), K::Numeric);
            return true;
        case ecAction1:
        case ecAction2:
            e.Kind = K::Button;
            e.Text = config.GetEventJobTextPacked(event.Jobs[cell - ecAction1], false);
            return true;
    }
    return false;
}

// False does not mean that nothing was stored: the delays are written and still give false.
// Actions are not stored here; PickFrameEventAction works on the job itself. Support is not tested
// again, as CreateEventCellEditor has already refused such cells.
bool StoreEventCellEditor(const TRegConfig& config, TRegChannelEvent& event, TEventCell cell,
                          const rtl::TGridEditor& e) {
    switch (cell) {
        case ecLogMode: SetEventLogMode(event, e.ItemIndex); return true;
        case ecAckMode: SetEventAckMode(event, e.ItemIndex); return true;
        case ecOnDelay: event.OnDelay = StoreDelayEdit(config, e.Number); return false;
        case ecOffDelay: event.OffDelay = StoreDelayEdit(config, e.Number); return false;
        default: return false;
    }
}

}  // namespace Configurator
