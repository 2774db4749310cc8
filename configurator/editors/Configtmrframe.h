#pragma once
// The timer page: one row per timer.

#include "configurator/core/Configtmrgrid.h"
#include "configurator/editors/Sectiongridframe.h"

namespace Configurator {

class TConfigTMRFrame final : public TSectionGridFrame {
    Q_OBJECT
public:
    explicit TConfigTMRFrame(QWidget* parent = nullptr);
    // An open editor is stored while the cells still live.
    ~TConfigTMRFrame() override { Grid().SetSource(nullptr); }

    // A device without timers leaves the grid as designed.
    void SetConfig(TRegConfig* config) override;
    bool Validate() override;
    // A timer has one expiry: the event is not used.
    void FocusEventAction(unsigned timer, unsigned event, unsigned action) override;
    TConfigTMRGrid& Cells() noexcept { return FCells; }

private:
    TConfigTMRGrid FCells{*this};
};

}  // namespace Configurator
