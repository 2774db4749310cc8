#pragma once
// The "Отображение" section's page: the visual alarm mode, the trend
// direction and the grid of display pages.

#include "configurator/core/Configdisplayframe.h"
#include "configurator/editors/Channelframewidget.h"

class QComboBox;
class QLabel;

namespace Configurator {

class TConfigDisplayFrame final : public TChannelFrameWidget {
    Q_OBJECT
public:
    explicit TConfigDisplayFrame(QWidget* parent = nullptr);
    ~TConfigDisplayFrame() override;
    void SetConfig(TRegConfig* config) override;
    bool Apply() override;
    void RepaintGrids() override;
    TDisplayFrameModel& Model() noexcept { return FModel; }
    QComboBox* VisualAlarmCombo() const noexcept { return FVisualAlarm; }
    QComboBox* TrendDirCombo() const noexcept { return FTrendDir; }

private:
    TDisplayFrameModel FModel;
    QComboBox* FVisualAlarm;
    QComboBox* FTrendDir;
    QLabel* FVisualAlarmLabel;
    QLabel* FTrendDirLabel;
};

}  // namespace Configurator
