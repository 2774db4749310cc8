#pragma once
// The regulator frame without its widgets. The grid is transposed: every
// regulator is a column and every setting a row, under two fixed columns
// of group and row labels. Which rows apply follows the regulator's mode;
// rows that do not apply are grey, get no editor and keep their values.
// The mode button's menu copies and swaps regulators, four pickers choose
// the channels, column moves swap regulators, and the section's check
// runs the settings and then the cascades.

#include <functional>
#include <string>

#include "configurator/core/Channelframes.h"

namespace Configurator {

enum TCtlRow : int {
    crLabel = 0, crMode, crSource, crSetpoint, crSPMin, crSPMax, crSPRate, crExpr, crFeedback, crPosition,
    crDeadband, crPb, crTi, crTd, crFFGain, crKc, crTdFilter, crAntiWindup, crKb, crMeoCycle, crMeoTravel,
    crMeoSwitch, crMeoBacklash, crMeoOpen, crMeoClose, crOutLow, crOutHigh, crOutBias, crOutRate, crCPb,
    crAlarmAction, crAlarmValue, crAccess0, crAccess3 = crAccess0 + 3, crRowCount
};

// Swaps two regulators with every reference to them: the set-point
// sources of all regulators, the analog outputs a regulator drives and the
// discrete outputs driven by one, so that a cascade and its outputs follow
// the settings they were made for.
void SwapRegulators(TRegConfig& config, unsigned a, unsigned b);

class TCtlFrameModel final : public rtl::TGridSource {
public:
    static constexpr int FixedCols = 2, FixedRows = 1;
    static constexpr int DefaultColWidth = 120;

    explicit TCtlFrameModel(TChannelFrameHost& host) : FHost(host) {}

    // Builds the pickers; a device without regulators keeps the former
    // layout.
    void SetConfig(TRegConfig* config);
    const rtl::TGridLayout& Layout() const noexcept { return FLayout; }
    unsigned Count() const;

    // Whether a data row applies to the regulator in its present mode.
    bool Applies(unsigned regulator, int row) const;
    TMenuItem ModeMenu(unsigned regulator) const;
    // The pickers as they open for the regulator's button in that row.
    TMenuItem PickerMenu(unsigned regulator, int row);

    // Pass 1 checks each regulator's settings, pass 2 the cascades. The
    // first finding is reported through the focus and the prompt after
    // OnError and gives false; a question answered No goes on.
    bool Validate(TEditorFocus& focus, TPrompt& prompt);
    std::function<void()> OnError;

    void DescribeCell(int col, int row, bool focused, rtl::TGridCellLook& look) override;
    bool CreateEditor(int col, int row, rtl::TGridEditor& editor) override;
    void StoreEditor(int col, int row, const rtl::TGridEditor& editor) override;
    void EditorButtonClick(int col, int row, rtl::TGridEditor& editor) override;
    bool CanMoveRow(int, int) override { return false; }
    bool CanMoveCol(int from, int to) override;
    void ExchangeCols(int col1, int col2) override;

private:
    TRegCtlConfig* Regulator(int col) const;
    void DescribeLabel(int col, int row, rtl::TGridCellLook& look) const;
    void DescribeValue(TRegCtlConfig& ctl, int row, rtl::TGridCellLook& look) const;
    void ModeButtonClick(unsigned regulator, rtl::TGridEditor& editor);
    void PickerButtonClick(unsigned regulator, int row, rtl::TGridEditor& editor);
    void CopyTo(unsigned regulator, unsigned target);
    void CopyToChosen(unsigned regulator);
    std::string ButtonText(const TRegCtlConfig& ctl, int row) const;

    TChannelFrameHost& FHost;
    TRegConfig* FConfig = nullptr;
    rtl::TGridLayout FLayout;
    TMenuItem FSourceMenu, FFeedbackMenu, FPositionMenu, FSignalMenu;
};

}  // namespace Configurator
