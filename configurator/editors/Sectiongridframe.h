#pragma once
// What the pages made of one EditorGrid share: the grid filling the page,
// the menus of its buttons opened under the pressed button, the layout a
// grid source computes given to the grid, and the focusing of a cell with
// its editor open.

#include <QWidget>

#include <functional>

#include "configurator/core/Configframe.h"
#include "configurator/core/Uicommon.h"
#include "ui/EditorGrid.h"

namespace Configurator {

class TSectionGridFrame : public QWidget, public TConfigFrame, protected TMenuChooser {
public:
    TSectionGridFrame(QWidget* parent, const QString& name, const EditorGrid::TOptions& options,
                      const rtl::TGridLayout& designed);
    ~TSectionGridFrame() override;

    void EndEdit() override { FGrid->EndEdit(); }
    void RepaintGrids() override { FGrid->InvalidateGrid(); }
    EditorGrid& Grid() const noexcept { return *FGrid; }

    // A grid's options with the moves it allows.
    static EditorGrid::TOptions MovingOptions(bool rows, bool cols) {
        EditorGrid::TOptions options;
        options.RowMoving = rows;
        options.ColMoving = cols;
        return options;
    }
    // The layout a grid source is designed with.
    template <class Cells>
    static rtl::TGridLayout DesignedOf() {
        rtl::TGridLayout layout;
        Cells::DesignedLayout(layout);
        return layout;
    }

protected:
    // Binds the cells to the configuration and lays the grid out as they say.
    template <class Cells>
    void BindCells(Cells& cells, TRegConfig* config) {
        cells.SetConfig(config);
        Bind(cells, [&cells](rtl::TGridLayout& layout) { return cells.Layout(layout); });
    }
    // Binds the source and lays the grid out when layout says so (it gets
    // the grid's present layout to change).
    void Bind(rtl::TGridSource& source, const std::function<bool(rtl::TGridLayout&)>& layout);
    // Focuses the cell and opens its editor.
    void FocusGridCell(const rtl::TGridCell& cell);
    // The same for the cell of an event action the cells know.
    template <class Cells>
    void FocusActionCell(const Cells& cells, unsigned object, unsigned event, unsigned action) {
        rtl::TGridCell cell;
        if (cells.ActionCell(object, event, action, cell)) FocusGridCell(cell);
    }
    std::optional<std::int32_t> Choose(const TMenuItem& menu) override;

private:
    EditorGrid* FGrid = nullptr;
};

}  // namespace Configurator
