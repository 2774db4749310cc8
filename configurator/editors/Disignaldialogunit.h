#pragma once
// The signal settings of one discrete input: filters and sensor of a
// physical input, the polled device on a serial line or on Ethernet, the
// module channel, the state control. Only the mode's controls show; OK
// writes them into the channel when every check passes, and nothing
// otherwise.

#include <QDialog>

#include <cstdint>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TRegConfig;
class TSpinEdit;
struct TDISignalForm;

class TDISignalDialog : public QDialog {
    Q_OBJECT
public:
    explicit TDISignalDialog(QWidget* Owner = nullptr);

    TRegConfig* Config = nullptr;
    int Channel = -1;
    int SignalPos = -1;
    std::uint8_t ModbusProtocol = 0;
    std::uint8_t EthProtocol = 0;

    QLineEdit* ChannelEdit;
    QLineEdit* SignalEdit;
    QComboBox* InterfaceCombo;
    QSpinBox* ModuleAddressEdit;
    TSpinEdit* FilterEdit;
    TSpinEdit* FilterLHEdit;
    QComboBox* ControlCombo;
    QSpinBox* DeviceAddressEdit;
    QLineEdit* IPAddressEdit;
    QComboBox* ModuleChannelTypeCombo;
    TSpinEdit* FilterHLEdit;
    QComboBox* RegisterTypeCombo;
    QSpinBox* RNetChannelEdit;
    QLineEdit* HashEdit;
    QSpinBox* ModuleChannelEdit;
    QComboBox* SensorTypeCombo;
    QSpinBox* RegisterAddressEdit;
    QSpinBox* RNetRegisterEdit;
    QComboBox* ValueTypeCombo;
    QSpinBox* BitNumberEdit;
    QSpinBox* RNetBitEdit;
    QPushButton* OKButton;
    QPushButton* CancelButton;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    struct TRow {
        QLabel* Label;
        QWidget* Field;
        void Show(bool On) const;
    };
    TRow AddRow(QGridLayout* grid, const QString& caption, QWidget* field, const QString& hint = {});
    void ShowGroups();
    void LoadFields(const TDISignalForm& form);
    TDISignalForm ReadFields() const;
    void RegisterTypeChanged();
    void OKExecute();

    TRow FInterface, FModuleAddress, FFilter, FFilterLH, FControl, FDeviceAddress, FIPAddress, FModuleChannelType,
        FFilterHL, FRegisterType, FRNetChannel, FHash, FModuleChannel, FSensorType, FRegisterAddress, FRNetRegister,
        FValueType, FBitNumber, FRNetBit;
    bool FRegisterShown = false;
};
