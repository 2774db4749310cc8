#pragma once
// The regulator section's page: the transposed frame model on a grid whose
// regulator columns can be dragged into another order.

#include "configurator/core/Configctlframe.h"
#include "configurator/editors/Channelframewidget.h"

namespace Configurator {

class TConfigCtlFrame final : public TChannelFrameWidget {
    Q_OBJECT
public:
    explicit TConfigCtlFrame(QWidget* parent = nullptr);
    void SetConfig(TRegConfig* config) override;
    bool Validate() override;
    TCtlFrameModel& Model() noexcept { return FModel; }

private:
    TCtlFrameModel FModel;
};

}  // namespace Configurator
