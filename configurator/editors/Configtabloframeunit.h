#pragma once
// The page of the "Табло" node: background, description and the table of
// 8 rows by 4 columns of channels.

#include "configurator/core/Configtabloframe.h"
#include "configurator/editors/Channelframewidget.h"
#include "ui/Editwidgets.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace Configurator {

class TConfigDisplayTabloFrame final : public TChannelFrameWidget {
    Q_OBJECT
public:
    explicit TConfigDisplayTabloFrame(QWidget* parent = nullptr);
    ~TConfigDisplayTabloFrame() override;
    void SetConfig(TRegConfig* config) override;
    bool Apply() override;
    bool Validate() override;
    void RepaintGrids() override;
    TTabloFrameModel& Model() noexcept { return FModel; }
    QComboBox* BackgroundCombo() const noexcept { return FBackground; }
    QLineEdit* LabelEdit() const noexcept { return FLabel; }

private:
    TTabloFrameModel FModel;
    QComboBox* FBackground;
    TTextEdit* FLabel;
    QLabel* FLabelLabel;
};

}  // namespace Configurator
