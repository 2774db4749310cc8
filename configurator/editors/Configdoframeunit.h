#pragma once
// The discrete output section's page: the frame model on a grid.

#include "configurator/core/Configdoframe.h"
#include "configurator/editors/Channelframewidget.h"

namespace Configurator {

class TConfigDOFrame final : public TChannelFrameWidget {
    Q_OBJECT
public:
    explicit TConfigDOFrame(QWidget* parent = nullptr);
    void SetConfig(TRegConfig* config) override;
    bool Validate() override;
    // The output's control button, its menu ready to open.
    void FocusChannel(unsigned output) override;
    TDOFrameModel& Model() noexcept { return FModel; }

private:
    TDOFrameModel FModel;
};

}  // namespace Configurator
