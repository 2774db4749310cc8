#pragma once
// The summator page: one column per summator of the older devices.

#include "configurator/core/Configsmgrid.h"
#include "configurator/editors/Sectiongridframe.h"

namespace Configurator {

class TConfigSMFrame final : public TSectionGridFrame {
    Q_OBJECT
public:
    explicit TConfigSMFrame(QWidget* parent = nullptr);
    // An open editor is stored while the cells still live.
    ~TConfigSMFrame() override { Grid().SetSource(nullptr); }

    // A device without summators leaves the grid as designed.
    void SetConfig(TRegConfig* config) override;
    void FocusEventAction(unsigned summator, unsigned event, unsigned action) override;
    TConfigSMGrid& Cells() noexcept { return FCells; }

private:
    TConfigSMGrid FCells{*this};
};

}  // namespace Configurator
