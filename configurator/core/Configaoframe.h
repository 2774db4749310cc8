#pragma once
// The analog output frame without its widgets: one grid row per output
// under two header rows, every cell drawn from the configuration and every
// editor stored straight into it; the control type menu with its protocol
// submenus, copy and swap within the output's kind (АЕ or ВЕ), the event
// type and action pickers, row moves, and the section's check.

#include <functional>
#include <string>

#include "configurator/core/Channelframes.h"

namespace Configurator {

class TAOFrameModel final : public rtl::TGridSource {
public:
    enum TCol : int {
        colName = 0, colType, colParams, colExpr, colLow, colHigh, colDigits, colUnits, colErrorAction,
        colErrorValue, colPeriod, colSampling, colCANTx, colExternal, colDescription, colEventNo,
        colEventType, colLogMode, colAckMode, colOnDelay, colOffDelay, colAction1, colAction2, colCount
    };
    static constexpr int FixedRows = 2;

    explicit TAOFrameModel(TChannelFrameHost& host);

    // Binds the configuration and lays the grid out; a device without
    // analog outputs keeps the former layout.
    void SetConfig(TRegConfig* config);
    TRegConfig* Config() const noexcept { return FConfig; }
    const rtl::TGridLayout& Layout() const noexcept { return FLayout; }

    // The text of the type column and the type button.
    std::string ControlTypeText(unsigned channel) const;
    // The menus as they open for a channel.
    TMenuItem TypeMenu(unsigned channel) const;
    TMenuItem EventTypeMenu(unsigned channel) const;

    // Checks every output; the first failure is reported through the focus
    // and the prompt after OnError, and gives false.
    bool Validate(TEditorFocus& focus, TPrompt& prompt);
    std::function<void()> OnError;

    void DescribeCell(int col, int row, bool focused, rtl::TGridCellLook& look) override;
    bool CreateEditor(int col, int row, rtl::TGridEditor& editor) override;
    void StoreEditor(int col, int row, const rtl::TGridEditor& editor) override;
    void EditorButtonClick(int col, int row, rtl::TGridEditor& editor) override;
    // Refused when the move would exchange outputs of the two kinds.
    bool CanMoveRow(int from, int to) override;
    void ExchangeRows(int row1, int row2) override;

private:
    unsigned Count() const;
    bool IsScaledOutput(unsigned channel) const;
    bool HasScaledOutputs() const;
    bool KeepsCurrentValue(unsigned channel) const;
    std::vector<int> SameKindOutputs(unsigned channel) const;
    void DescribeHeader(int col, int row, rtl::TGridCellLook& look) const;
    void DescribeData(int col, unsigned ch, bool focused, rtl::TGridCellLook& look) const;
    void DescribeValue(int col, unsigned ch, bool focused, rtl::TGridCellLook& look) const;
    void TypeButtonClick(unsigned ch, rtl::TGridEditor& editor);
    void CopyToChosen(unsigned ch);
    void RunSignalDialog(unsigned ch, const TAOSignalChoice& choice);
    void CopyTo(unsigned ch, int target);
    bool Fail(TEditorFocus& focus, TPrompt& prompt, int col, unsigned ch, const std::string& message);

    TChannelFrameHost& FHost;
    TRegConfig* FConfig = nullptr;
    rtl::TGridLayout FLayout;
};

}  // namespace Configurator
