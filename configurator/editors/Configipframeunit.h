#pragma once
// The power-supply section's page: the frame model on a grid.

#include "configurator/core/Configipframe.h"
#include "configurator/editors/Channelframewidget.h"

namespace Configurator {

class TConfigIPFrame final : public TChannelFrameWidget {
    Q_OBJECT
public:
    explicit TConfigIPFrame(QWidget* parent = nullptr);
    void SetConfig(TRegConfig* config) override;
    void FocusEventAction(unsigned channel, unsigned event, unsigned action) override;
    TIPFrameModel& Model() noexcept { return FModel; }

private:
    TIPFrameModel FModel;
};

}  // namespace Configurator
