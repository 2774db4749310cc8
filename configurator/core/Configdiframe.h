#pragma once
// The discrete input frame without its widgets: two rows per input (the
// second carries event 2), the signal menu with its protocol submenus and
// the copy and swap of inputs that support each other's mode, the event
// mode menu of the input, the pickers of the actions, and the section's
// check (expression, then the off-delay question).

#include <functional>
#include <string>

#include "configurator/core/Channelframes.h"

namespace Configurator {

class TDIFrameModel final : public rtl::TGridSource {
public:
    enum TCol : int {
        colName = 0, colSignal, colParams, colExpr, colLabel, colEventNo, colEventType, colLogMode, colAckMode,
        colOnDelay, colOffDelay, colAction1, colAction2, colCount
    };
    static constexpr int FixedRows = 2;

    explicit TDIFrameModel(TChannelFrameHost& host) : FHost(host) {}

    // A device without discrete inputs keeps the former layout.
    void SetConfig(TRegConfig* config);
    const rtl::TGridLayout& Layout() const noexcept { return FLayout; }

    // The signal text of the type button: the mode's name, or the
    // protocol's for the polled modes.
    std::string SignalText(unsigned channel) const;
    TMenuItem SignalMenu(unsigned channel) const;
    TMenuItem EventTypeMenu(unsigned channel, unsigned event) const;

    bool Validate(TEditorFocus& focus, TPrompt& prompt);
    std::function<void()> OnError;

    void DescribeCell(int col, int row, bool focused, rtl::TGridCellLook& look) override;
    bool CreateEditor(int col, int row, rtl::TGridEditor& editor) override;
    void StoreEditor(int col, int row, const rtl::TGridEditor& editor) override;
    void EditorButtonClick(int col, int row, rtl::TGridEditor& editor) override;
    // Inputs stay where they are: their modes are bound to the position.
    bool CanMoveRow(int, int) override { return false; }

private:
    unsigned Count() const;
    // The channel and event of a data row; false outside them.
    bool Locate(int row, unsigned& channel, unsigned& event) const;
    std::uint8_t ModeOf(unsigned channel) const;
    bool HasExpression(unsigned channel) const;
    bool Supports(unsigned channel, std::uint8_t mode) const;
    std::string ChannelName(unsigned channel) const;
    void DescribeData(int col, unsigned ch, unsigned ev, bool focused, rtl::TGridCellLook& look) const;
    void RepaintChannel(unsigned channel);
    void SignalButtonClick(unsigned ch, rtl::TGridEditor& editor);
    void CopyToChosen(unsigned ch);
    void ChooseMode(unsigned ch, int position, std::uint8_t protocol);

    TChannelFrameHost& FHost;
    TRegConfig* FConfig = nullptr;
    rtl::TGridLayout FLayout;
};

}  // namespace Configurator
