#pragma once
// The counter page: one column per counter, dragged columns moving the
// counters' settings.

#include "configurator/core/Configctgrid.h"
#include "configurator/editors/Sectiongridframe.h"

namespace Configurator {

class TConfigCTFrame final : public TSectionGridFrame {
    Q_OBJECT
public:
    explicit TConfigCTFrame(QWidget* parent = nullptr);
    // An open editor is stored while the cells still live.
    ~TConfigCTFrame() override { Grid().SetSource(nullptr); }

    // A device without counters leaves the grid as it was.
    void SetConfig(TRegConfig* config) override;
    // Counters have no check of their own: Validate keeps its default.
    void FocusEventAction(unsigned counter, unsigned event, unsigned action) override;
    TConfigCTGrid& Cells() noexcept { return FCells; }

private:
    TConfigCTGrid FCells{*this};
};

}  // namespace Configurator
