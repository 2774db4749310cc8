#pragma once
// The analog input page: one grid of four rows per channel over the
// configuration's analog inputs; what each cell shows is TConfigAIGrid's.

#include <QWidget>

#include "configurator/core/Configaigrid.h"
#include "configurator/core/Configframe.h"

class EditorGrid;

namespace Configurator {

class TConfigAIFrame final : public QWidget, public TConfigFrame {
    Q_OBJECT
public:
    explicit TConfigAIFrame(QWidget* parent = nullptr);
    ~TConfigAIFrame() override;

    // A configuration without analog inputs keeps the grid as it was.
    void SetConfig(TRegConfig* config) override;
    void EndEdit() override;
    // Leads the user to action `action` (0 or 1) of set-point `event` of
    // channel `channel`; a place outside the grid is ignored.
    void FocusEventAction(unsigned channel, unsigned event, unsigned action) override;
    void RepaintGrids() override;

    EditorGrid& Grid() const noexcept { return *FGrid; }
    TConfigAIGrid& Cells() noexcept { return FCells; }

private:
    TRegConfig* FConfig = nullptr;
    TConfigAIGrid FCells;
    EditorGrid* FGrid = nullptr;
};

}  // namespace Configurator
