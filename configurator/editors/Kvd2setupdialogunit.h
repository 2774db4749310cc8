#pragma once
// The remote indicator set-up: reads and writes the indicator's own
// brightness, font, address and speed over Modbus RTU from a serial port
// of the computer, apart from the configuration. The exchanges block the
// dialog while they run; the port is open only during one of them.

#include <QDialog>

#include <optional>

#include "configurator/core/Kvd2setup.h"

class QComboBox;
class QPushButton;
class QSpinBox;
class TPortWatcher;

class TKVD2SetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit TKVD2SetupDialog(QWidget* Owner = nullptr);

    // The focused device's address: both address edits show it, whatever is stored.
    void SetDeviceAddress(int Address) { FDeviceAddress = Address; }

    QComboBox* cbbConnPort;
    QComboBox* cbbConnBaudrate;
    QSpinBox* edtConnAddress;
    QComboBox* cbbParamBaudrate;
    QSpinBox* edtParamAddress;
    QSpinBox* edtParamFontSize;
    QSpinBox* edtParamBrightness;
    QPushButton* btnRead;
    QPushButton* btnWrite;
    QPushButton* btnExit;

    // The controls as the user left them, and back.
    Configurator::TKVD2SetupForm FormValues() const;
    void ShowFormValues(const Configurator::TKVD2SetupForm& Form);

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void ReadClick();
    void WriteClick();
    void Refuse(const Configurator::TKVD2Refusal& Refusal);
    void PortsChanged(const QStringList& Ports, const QStringList& Previous);

    std::optional<int> FDeviceAddress;
    TPortWatcher* FPortWatch;
};

// Shows the set-up modally over the owner, with the focused device's
// address when there is one; the remote indicator pages' "Параметры табло".
void ShowKVD2SetupDialog(QWidget* Owner, std::optional<int> DeviceAddress);
