#pragma once
// The two dialogs of a discrete output: its signal settings (what drives
// it, the PWM period and minimal pulse, on older firmware the PWM device
// type) and the interface through which an output on an external device
// is driven. Each writes into the output on OK only.

#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TRegConfig;
class TRegDOConfig;
class TSpinEdit;

class TDOSignalDialog : public QDialog {
    Q_OBJECT
public:
    explicit TDOSignalDialog(QWidget* Owner = nullptr);

    TRegConfig* Config = nullptr;
    int Channel = -1;
    int ControlIndex = -1;  // position of the output's control source in the device's list

    QLineEdit* ChannelEdit;
    QLineEdit* ControlTypeEdit;
    QLineEdit* RegulatorEdit;
    QLineEdit* ModeEdit;
    TSpinEdit* PeriodEdit;
    TSpinEdit* MinPulseEdit;
    QComboBox* DeviceTypeCombo;
    QPushButton* OKButton;
    QPushButton* CancelButton;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void OKExecute();
    std::vector<QWidget*> FRegulatorRow, FPWMRows, FDeviceTypeRow;
};

class TDOControlExtDialog : public QDialog {
    Q_OBJECT
public:
    // The output stays the caller's and must outlive the dialog.
    TDOControlExtDialog(QWidget* Owner, TRegDOConfig& Output);

    QLineEdit* ChannelEdit;
    QLineEdit* ControlTypeEdit;
    QComboBox* InterfaceCombo;
    QComboBox* ProtocolCombo;
    QSpinBox* DeviceAddressEdit;
    QComboBox* RegisterTypeCombo;
    QSpinBox* RegisterAddressEdit;
    QPushButton* OKButton;
    QPushButton* CancelButton;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void InterfaceChanged();
    void OKExecute();

    TRegDOConfig& FOutput;
    std::vector<QWidget*> FTarget;  // the serial target controls with their labels
};
