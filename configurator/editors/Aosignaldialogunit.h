#pragma once
// The settings of an analog output's signal source: the device polled on a
// serial interface or on Ethernet, the CAN node, or the PID regulator with
// the mapping of its output onto the output's range. The frame sets the
// five fields, runs the dialog, and on OK takes the three choices back;
// the dialog writes the source's own settings into the channel, all of
// them or, after a refusal, none.

#include <QDialog>

#include <cstdint>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TNumericEdit;
class TRegConfig;
struct TAOSignalForm;

class TAOSignalDialog : public QDialog {
    Q_OBJECT
public:
    explicit TAOSignalDialog(QWidget* Owner = nullptr);

    TRegConfig* Config = nullptr;
    int Channel = -1;
    int TypeIndex = -1;  // position in the device's list of output sources
    std::uint8_t SerialProtocol = 0;
    std::uint8_t EthProtocol = 0;

    QLabel* ChannelText;
    QLabel* SignalText;
    QComboBox* InterfaceCombo;
    QSpinBox* DeviceAddressEdit;
    QComboBox* RegisterTypeCombo;
    QSpinBox* RegisterAddressEdit;
    QComboBox* ValueTypeCombo;
    QSpinBox* RNetChannelEdit;
    QSpinBox* RNetRegisterEdit;
    QSpinBox* RNetDecimalsEdit;
    QLineEdit* HashEdit;
    QComboBox* OwenValueTypeCombo;
    QSpinBox* ElemerChannelEdit;
    QLineEdit* IPAddressEdit;
    QSpinBox* CANAddressEdit;
    QComboBox* CANChannelTypeCombo;
    QSpinBox* CANChannelEdit;
    QComboBox* RegulatorCombo;
    QComboBox* DeviceTypeCombo;
    TNumericEdit* PIDLowEdit;
    TNumericEdit* PIDHighEdit;
    TNumericEdit* OutputLowEdit;
    TNumericEdit* OutputHighEdit;
    QPushButton* OKButton;
    QPushButton* CancelButton;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    struct TRow {
        QLabel* Label;
        QWidget* Field;
    };
    TRow AddRow(QGridLayout* grid, const QString& caption, QWidget* field, const QString& hint = {});
    void ShowFields();
    void LoadFields(const TAOSignalForm& form);
    TAOSignalForm ReadFields() const;
    void OKExecute();

    TRow FInterface, FDeviceAddress, FRegisterType, FRegisterAddress, FValueType, FRNetChannel, FRNetRegister,
        FRNetDecimals, FHash, FOwenValueType, FElemerChannel, FIPAddress, FCANAddress, FCANChannelType,
        FCANChannel, FRegulator, FDeviceType;
    QWidget* FRangeBox;
};
