#pragma once
// The general settings page: plain controls over the recorder-wide
// settings, stored by Apply, with the CAN transmit period check.

#include <QWidget>

#include "configurator/core/Configframe.h"
#include "ui/Editwidgets.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace Configurator {

class TConfigGeneralFrame final : public QWidget, public TConfigFrame {
    Q_OBJECT
public:
    explicit TConfigGeneralFrame(QWidget* parent = nullptr);

    // Loads every control again.
    void SetConfig(TRegConfig* config) override;
    // Never refuses.
    bool Apply() override;
    // The controls keep their edits until Apply: nothing to end.
    void EndEdit() override {}
    bool Validate() override;

    QGroupBox* gbTape;
    QLabel* lblDisplayTimeScale;
    QComboBox* cbbDisplayTimeScale;
    QComboBox* cbbDIOLogSpeed;
    QCheckBox* chkBurnoutDetect;
    TTextEdit* edtDeviceDescription;
    QGroupBox* gbCAN;
    TSpinEdit* edtCAN_DI_Tx_Period;
    TSpinEdit* edtCAN_AI_Tx_Period;
    TSpinEdit* edtCAN_Rx_Timeout;

private:
    TRegConfig* FConfig = nullptr;
};

}  // namespace Configurator
