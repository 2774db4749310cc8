#pragma once
// The counter page's grid, laid out crosswise: one column per counter, one
// row per setting (initial value, units, step, label and two set-point
// events with two actions each).

#include "configurator/core/Uicommon.h"
#include "platform/Grid.h"

namespace Configurator {

enum TCTGridRow : int {
    ctrValue = 1,
    ctrUnits,
    ctrStep,
    ctrLabel,
    ctrEvent1,
    ctrType1,
    ctrSetpoint1,
    ctrAction11,
    ctrAction12,
    ctrEvent2,
    ctrType2,
    ctrSetpoint2,
    ctrAction21,
    ctrAction22,
    ctrRowCount
};

class TConfigCTGrid : public rtl::TGridSource {
public:
    explicit TConfigCTGrid(TMenuChooser& chooser) : FChooser(chooser) {}
    void SetConfig(TRegConfig* config) noexcept { FConfig = config; }
    // The designed layout the page starts with.
    static void DesignedLayout(rtl::TGridLayout& layout);
    // False, the layout untouched, when the device has no counters.
    bool Layout(rtl::TGridLayout& layout) const;
    unsigned Count() const;
    // The cell of an event action; false when there is no such action.
    bool ActionCell(unsigned counter, unsigned event, unsigned action, rtl::TGridCell& cell) const;

    void DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) override;
    bool CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) override;
    void StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) override;
    void EditorButtonClick(int Col, int Row, rtl::TGridEditor& Editor) override;
    // The counters move with their columns; the names stay in place.
    void ExchangeCols(int Col1, int Col2) override;

private:
    TRegCTConfig* Counter(int Col) const;

    TMenuChooser& FChooser;
    TRegConfig* FConfig = nullptr;
};

}  // namespace Configurator
