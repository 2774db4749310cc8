#pragma once
// The discrete output frame without its widgets: one row per output under
// two header rows (the device's own outputs, then those on external
// devices), the control menu with its regulator submenu, copy and swap
// among outputs of the same kind, the signal and external control dialogs,
// row moves, and the section's check.

#include <functional>
#include <string>
#include <vector>

#include "configurator/core/Channelframes.h"

namespace Configurator {

class TDOFrameModel final : public rtl::TGridSource {
public:
    enum TCol : int {
        colName = 0, colControl, colExpr, colMode, colParams, colDeviceType, colPolarity, colAlarmAction,
        colAlarmValue, colExternal, colLabel, colCount
    };
    static constexpr int FixedRows = 2;

    explicit TDOFrameModel(TChannelFrameHost& host) : FHost(host) {}

    // A device whose firmware edits no discrete outputs, or that has none,
    // keeps the former layout.
    void SetConfig(TRegConfig* config);
    const rtl::TGridLayout& Layout() const noexcept { return FLayout; }

    // The regulator's full name for an output it drives, else the source's.
    std::string ControlText(unsigned output) const;
    TMenuItem ControlMenu(unsigned output) const;

    bool Validate(TEditorFocus& focus, TPrompt& prompt);
    std::function<void()> OnError;

    void DescribeCell(int col, int row, bool focused, rtl::TGridCellLook& look) override;
    bool CreateEditor(int col, int row, rtl::TGridEditor& editor) override;
    void StoreEditor(int col, int row, const rtl::TGridEditor& editor) override;
    void EditorButtonClick(int col, int row, rtl::TGridEditor& editor) override;
    // Refused when the move would exchange a device output with an
    // external one.
    bool CanMoveRow(int from, int to) override;
    void ExchangeRows(int row1, int row2) override;

private:
    unsigned Count() const;
    bool Edited() const;
    bool HasTypeColumn() const;
    std::string OutputName(unsigned output) const;
    std::vector<int> SameKindOutputs(unsigned output) const;
    void DescribeData(int col, unsigned n, bool focused, rtl::TGridCellLook& look) const;
    void DescribeOutputCells(int col, unsigned n, bool focused, rtl::TGridCellLook& look) const;
    void ControlButtonClick(unsigned n, rtl::TGridEditor& editor);
    void CopyTo(unsigned n, int target);
    void CopyToChosen(unsigned n);
    bool Fail(TEditorFocus& focus, TPrompt& prompt, int col, unsigned n, const std::string& message);

    TChannelFrameHost& FHost;
    TRegConfig* FConfig = nullptr;
    rtl::TGridLayout FLayout;
};

}  // namespace Configurator
