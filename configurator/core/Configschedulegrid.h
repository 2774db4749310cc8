#pragma once
// The schedule page's grid: one row per schedule item under two header
// rows (switch, repeat, start time and day, duration, two actions). The day
// cell follows the repeat mode: none for hourly and daily items, a weekday,
// a day of the month or a day and month of the year.

#include <string>

#include "configurator/core/Uicommon.h"
#include "platform/Grid.h"

namespace Configurator {

enum TScheduleGridCol : int {
    sccNumber = 0,
    sccEnabled,
    sccRepeat,
    sccStart,
    sccDay,
    sccDuration,
    sccAction1,
    sccAction2,
    sccColCount
};

// "%u:%u" of a time editor's text, each number saturating; false unless
// both are read.
bool ReadScheduleTime(const std::string& text, unsigned& hours, unsigned& minutes);

class TConfigScheduleGrid : public rtl::TGridSource {
public:
    static constexpr int FixedRows = 2;

    explicit TConfigScheduleGrid(TMenuChooser& chooser) : FChooser(chooser) {}
    void SetConfig(TRegConfig* config) noexcept { FConfig = config; }
    static void DesignedLayout(rtl::TGridLayout& layout);
    // False, the layout untouched, below firmware 1.6.
    bool Layout(rtl::TGridLayout& layout) const;
    unsigned Count() const;
    // The span a header cell answers: 1 × 2 for the single headers, 2 × 1
    // for "запуск", 0 × 0 for the cells they cover, 1 × 1 elsewhere.
    static rtl::TGridSpan HeaderSpan(int col, int row);
    // The cell of an item's action; false when there is no such action.
    bool ActionCell(unsigned item, unsigned event, unsigned action, rtl::TGridCell& cell) const;

    void DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) override;
    bool CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) override;
    void StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) override;
    void EditorButtonClick(int Col, int Row, rtl::TGridEditor& Editor) override;
    void ResizeEditor(int Col, int Row, rtl::TGridRect& Rect) override;
    bool CanMoveRow(int From, int To) override;
    // The items move with their rows; the numbers stay in order.
    void ExchangeRows(int Row1, int Row2) override;

private:
    static void LayOutScheduleHeader(rtl::TGridLayout& layout);
    TRegScheduleItemConfig* Item(int Row) const;
    void DescribeDay(const TRegScheduleItemConfig& item, bool Focused, rtl::TGridCellLook& Look) const;
    bool CreateDayEditor(const TRegScheduleItemConfig& item, rtl::TGridEditor& Editor) const;
    void StoreDay(TRegScheduleItemConfig& item, const rtl::TGridEditor& Editor) const;
    void StoreDuration(TRegScheduleItemConfig& item, const std::string& text) const;

    TMenuChooser& FChooser;
    TRegConfig* FConfig = nullptr;
};

}  // namespace Configurator
