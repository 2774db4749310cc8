#pragma once
// The discrete input section's page: the frame model on a grid.

#include "configurator/core/Configdiframe.h"
#include "configurator/editors/Channelframewidget.h"

namespace Configurator {

class TConfigDIFrame final : public TChannelFrameWidget {
    Q_OBJECT
public:
    explicit TConfigDIFrame(QWidget* parent = nullptr);
    void SetConfig(TRegConfig* config) override;
    bool Validate() override;
    void FocusEventAction(unsigned channel, unsigned event, unsigned action) override;
    TDIFrameModel& Model() noexcept { return FModel; }

private:
    TDIFrameModel FModel;
};

}  // namespace Configurator
