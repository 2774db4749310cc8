#pragma once
// The analog output section's page: the frame model on a grid.

#include "configurator/core/Configaoframe.h"
#include "configurator/editors/Channelframewidget.h"

namespace Configurator {

class TConfigAOFrame final : public TChannelFrameWidget {
    Q_OBJECT
public:
    explicit TConfigAOFrame(QWidget* parent = nullptr);
    void SetConfig(TRegConfig* config) override;
    bool Validate() override;
    void FocusEventAction(unsigned channel, unsigned event, unsigned action) override;
    TAOFrameModel& Model() noexcept { return FModel; }

private:
    TAOFrameModel FModel;
};

}  // namespace Configurator
