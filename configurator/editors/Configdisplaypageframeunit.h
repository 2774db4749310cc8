#pragma once
// The page of every "Страница N" node: the page's settings above, its
// channel slots in the grid, the copy menu and the scheme editor's button.

#include "configurator/core/Configdisplaypageframe.h"
#include "configurator/editors/Channelframewidget.h"
#include "ui/Editwidgets.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace Configurator {

class TConfigDisplayPageFrame final : public TChannelFrameWidget {
    Q_OBJECT
public:
    explicit TConfigDisplayPageFrame(QWidget* parent = nullptr);
    ~TConfigDisplayPageFrame() override;
    void SetConfig(TRegConfig* config) override;
    void ShowPage(unsigned page) override;
    unsigned ShownPage() const override;
    bool Apply() override;
    bool Validate() override;
    void RepaintGrids() override;
    TDisplayPageFrameModel& Model() noexcept { return FModel; }

    QComboBox* ViewCombo() const noexcept { return FView; }
    QComboBox* TrendModeCombo() const noexcept { return FTrendMode; }
    QLineEdit* LabelEdit() const noexcept { return FLabel; }
    QSpinBox* DivisionsEdit() const noexcept { return FDivisions; }
    QPushButton* CopyButton() const noexcept { return FCopy; }
    QPushButton* SchemeButton() const noexcept { return FScheme; }
    // The copy menu as the button shows it, then the choice's copy.
    void CopyButtonClick();
    void SchemeButtonClick();

private:
    void LoadControls();
    void UpdateSchemeButton();

    TDisplayPageFrameModel FModel;
    QComboBox *FView, *FTrendMode, *FDirection, *FBackground, *FTapeScale, *FShownSM, *FShownCT;
    TTextEdit* FLabel;
    QSpinBox* FDivisions;
    QPushButton *FCopy, *FScheme;
    QLabel *FTrendModeLabel, *FLabelLabel, *FDivisionsLabel, *FTapeScaleLabel, *FShownSMLabel, *FShownCTLabel;
    int FDivisionsShown = 0;
};

}  // namespace Configurator
