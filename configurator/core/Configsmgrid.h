#pragma once
// The summator page's grid, laid out crosswise: one column per summator,
// one row per setting (source, work, period, value, units, label and two
// set-point events with two actions each).

#include "configurator/core/Uicommon.h"
#include "platform/Grid.h"

namespace Configurator {

enum TSMGridRow : int {
    smrSource = 1,
    smrWork,
    smrPeriod,
    smrValue,
    smrUnits,
    smrLabel,
    smrEvent1,
    smrType1,
    smrSetpoint1,
    smrAction11,
    smrAction12,
    smrEvent2,
    smrType2,
    smrSetpoint2,
    smrAction21,
    smrAction22,
    smrRowCount
};

class TConfigSMGrid : public rtl::TGridSource {
public:
    explicit TConfigSMGrid(TMenuChooser& chooser) : FChooser(chooser) {}
    void SetConfig(TRegConfig* config) noexcept { FConfig = config; }
    // The designed layout the page starts with.
    static void DesignedLayout(rtl::TGridLayout& layout);
    // False, the layout untouched, when the device has no summators.
    bool Layout(rtl::TGridLayout& layout) const;
    unsigned Count() const;
    // The cell of an event action; false when there is no such action.
    bool ActionCell(unsigned summator, unsigned event, unsigned action, rtl::TGridCell& cell) const;

    void DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) override;
    bool CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) override;
    void StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) override;
    void EditorButtonClick(int Col, int Row, rtl::TGridEditor& Editor) override;
    void ExchangeCols(int Col1, int Col2) override;

private:
    TRegSMConfig* Summator(int Col) const;
    void DescribeData(const TRegSMConfig& sm, int Row, bool Focused, rtl::TGridCellLook& Look) const;

    TMenuChooser& FChooser;
    TRegConfig* FConfig = nullptr;
};

}  // namespace Configurator
