#pragma once
// The timer page's grid: one row per timer with its repeat mode, time,
// label, log mode and four expiry actions; and the check of what a file or
// a device brought in.

#include <functional>

#include "configurator/core/Uicommon.h"
#include "platform/Grid.h"

namespace Configurator {

enum TTMRGridCol : int {
    tmcName = 0,
    tmcRepeat,
    tmcTime,
    tmcLabel,
    tmcLog,
    tmcAction1,
    tmcAction4 = tmcAction1 + 3,
    tmcColCount
};

class TConfigTMRGrid : public rtl::TGridSource {
public:
    explicit TConfigTMRGrid(TMenuChooser& chooser) : FChooser(chooser) {}
    void SetConfig(TRegConfig* config) noexcept { FConfig = config; }
    static void DesignedLayout(rtl::TGridLayout& layout);
    // False, the layout untouched, when the device has no timers.
    bool Layout(rtl::TGridLayout& layout) const;
    unsigned Count() const;
    bool ActionCell(unsigned timer, unsigned action, rtl::TGridCell& cell) const;

    // Timer by timer, the repeat mode and then the time; the first fault
    // calls onError, sends the user to its cell with the message and gives
    // false.
    bool Validate(TEditorFocus& focus, TPrompt& prompt, const std::function<void()>& onError) const;

    void DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) override;
    bool CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) override;
    void StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) override;
    void EditorButtonClick(int Col, int Row, rtl::TGridEditor& Editor) override;
    void ExchangeRows(int Row1, int Row2) override;

private:
    TRegTMRConfig* Timer(int Row) const;

    TMenuChooser& FChooser;
    TRegConfig* FConfig = nullptr;
};

}  // namespace Configurator
