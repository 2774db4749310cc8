#pragma once
// How an analog output is itself driven through one of the recorder's
// interfaces: the interface and, for a serial one, the Modbus target. The
// dialog writes into the channel on OK only.

#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TRegAOConfig;

class TAOControlExtDialog : public QDialog {
    Q_OBJECT
public:
    // The channel stays the caller's and must outlive the dialog.
    TAOControlExtDialog(QWidget* Owner, TRegAOConfig& Channel);

    QLabel* ChannelText;
    QLabel* ControlText;
    QComboBox* InterfaceCombo;
    QComboBox* ProtocolCombo;
    QSpinBox* DeviceAddressEdit;
    QComboBox* RegisterTypeCombo;
    QSpinBox* RegisterAddressEdit;
    QComboBox* ValueTypeCombo;
    QPushButton* OKButton;
    QPushButton* CancelButton;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void InterfaceChanged();
    void OKExecute();

    TRegAOConfig& FChannel;
    std::vector<QWidget*> FTarget;  // the Modbus target controls with their labels
};
