#pragma once
// The schedule page: one row per schedule item, dragged rows moving the
// items' settings.

#include "configurator/core/Configschedulegrid.h"
#include "configurator/editors/Sectiongridframe.h"

namespace Configurator {

class TConfigScheduleFrame final : public TSectionGridFrame {
    Q_OBJECT
public:
    explicit TConfigScheduleFrame(QWidget* parent = nullptr);
    // An open editor is stored while the cells still live.
    ~TConfigScheduleFrame() override { Grid().SetSource(nullptr); }

    // Below firmware 1.6 the grid is left as it was.
    void SetConfig(TRegConfig* config) override;
    // The schedule has no check of its own: Validate keeps its default.
    void FocusEventAction(unsigned item, unsigned event, unsigned action) override;
    TConfigScheduleGrid& Cells() noexcept { return FCells; }

private:
    TConfigScheduleGrid FCells{*this};
};

}  // namespace Configurator
