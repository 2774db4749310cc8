#pragma once
// What the frames of the channel sections share: the event cells (log and
// acknowledgement modes, delays, the two actions and their colouring), the
// copy and swap submenus of a channel, and the window services a frame
// model asks for (menus under the open editor, dialogs, repaints), so that
// a frame's whole behaviour runs the same under a test's scripted host as
// over the real windows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "configurator/core/Uicommon.h"
#include "model/Regconfig.h"
#include "platform/Grid.h"

struct TAOSignalChoice;

namespace Configurator {

// ---- Event cells ----

inline constexpr const char* EventLogModeTexts[] = {"нет", "событие", "авария"};
inline constexpr const char* EventAckModeTexts[] = {"нет", "авто", "ручн."};

// A stored 3 in the two-bit fields reads as the first entry, "нет".
std::string EventLogModeText(const TRegChannelEvent& event);
std::string EventAckModeText(const TRegChannelEvent& event);
// The logging or an action makes the event do something.
bool IsEventActive(const TRegChannelEvent& event);
// Light green for an active event; otherwise the number cell on button
// face and the others on the window colour. The focused cell keeps its own.
void PaintEventCell(rtl::TGridCellLook& look, const TRegChannelEvent& event, bool numberCell, bool focused);
// Field setters that keep the other bits of the flags byte; the index is
// held to the field's list.
void SetEventType(TRegChannelEvent& event, int type, int count);
void SetEventLogMode(TRegChannelEvent& event, int index);
void SetEventAckMode(TRegChannelEvent& event, int index);
// Button face unless focused.
void GreyCell(rtl::TGridCellLook& look, bool focused);

// The columns every channel frame gives an event, in this order: logging,
// acknowledgement, the two delays and the two actions. Logging and
// acknowledgement need the device's log options, the delays its off delay;
// without them the cell is grey and has no editor, its bits kept.
enum TEventCell : int { ecLogMode = 0, ecAckMode, ecOnDelay, ecOffDelay, ecAction1, ecAction2 };
void DescribeEventCell(const TRegConfig& config, const TRegChannelEvent& event, TEventCell cell, bool focused,
                       rtl::TGridCellLook& look);
bool CreateEventCellEditor(const TRegConfig& config, const TRegChannelEvent& event, TEventCell cell,
                           rtl::TGridEditor& editor);
// True when the row's look changes with the value (logging, acknowledgement).
bool StoreEventCellEditor(const TRegConfig& config, TRegChannelEvent& event, TEventCell cell,
                          const rtl::TGridEditor& editor);

// ---- Copy and swap ----

// Tags of the copy and swap submenus, apart from every other item of a
// channel's menu: a channel index in the low 16 bits.
inline constexpr std::int32_t CopyTagBase = 0x40000000;
inline constexpr std::int32_t SwapTagBase = 0x20000000;
inline constexpr std::int32_t CopyAllTag = CopyTagBase | 0xFFFF;
inline constexpr std::int32_t CopyChosenTag = CopyTagBase | 0xFFFE;
inline constexpr std::int32_t ParamsTag = 0x10000000;

struct TChannelTarget {
    int Index = 0;
    std::string Name;
};

// Closes a copy menu of targets: a separator and "all" at the end, "chosen"
// and a separator at the top; the texts are firstText (all) to firstText + 3
// (the chosen item's hint), captions before hints.
void AddCopyAllAndChosen(TMenuItem& copy, std::int32_t allTag, std::int32_t chosenTag, int firstText);
// Appends a separator, "копировать в", a separator and "поменять с" with
// the targets; the copy submenu gets "выбрать каналы..." first and "во все
// каналы" last, and a submenu without targets is disabled.
void AddCopySwapMenus(TMenuItem& menu, const std::vector<TChannelTarget>& copyTargets,
                      const std::vector<TChannelTarget>& swapTargets);
// The submenu item of that caption at the top level, null when absent.
const TMenuItem* FindSubmenu(const TMenuItem& menu, const std::string& caption);

// One candidate row of the copy dialog.
struct TCopyRow {
    std::string Channel;
    std::string Settings;
    int Index = 0;
};

// ---- Window services ----

class TChannelFrameHost {
public:
    virtual ~TChannelFrameHost() = default;
    // The menu under the open editor; none when the user closed it.
    virtual std::optional<std::int32_t> ChooseMenu(const TMenuItem& menu) = 0;
    // Grid row (fixed rows counted) to draw again from the model.
    virtual void RepaintRow(int row) = 0;
    // The copy dialog: the source line and the candidates; on OK the
    // ticked channels.
    virtual std::optional<std::vector<int>> ChooseCopyTargets(const std::string& source,
                                                              const std::vector<TCopyRow>& rows) = 0;
    // The expression editor over text (code page 1251); true on OK.
    virtual bool EditExpression(int kind, const std::string& channelName, std::string& text) = 0;
    // The analog output's source dialog; it writes the source's fields, and
    // on OK the choice holds what to take back.
    virtual bool EditAOSignal(unsigned channel, TAOSignalChoice& choice) = 0;
    // The analog output's external target dialog, writing on OK.
    virtual bool EditAOExternalTarget(unsigned channel) = 0;
    // The discrete input's signal dialog for the mode at that position of
    // the channel's list, writing the channel on OK.
    virtual bool EditDISignal(unsigned channel, int signalPos, std::uint8_t protocol, std::uint8_t ethProtocol) = 0;
    // The discrete output's signal dialog (PWM period and pulse) and its
    // external control dialog, each writing the output on OK.
    virtual bool EditDOSignal(unsigned channel) = 0;
    virtual bool EditDOExternalTarget(unsigned channel) = 0;
    // Grid column to draw again from the model (the regulator frame's
    // settings are columns).
    virtual void RepaintCol(int col) = 0;
};

// Picks the action of an event slot through the host's menu; true when one
// was chosen (and stored), its text then on the button.
bool PickFrameEventAction(TChannelFrameHost& host, const TRegConfig& config, TRegJob& job,
                          rtl::TGridEditor& button);

}  // namespace Configurator
