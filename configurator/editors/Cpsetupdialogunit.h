#pragma once
// The serial settings of a remote text panel: port, baud rate and bus
// address, typed or taken from a scan. The caller owns the master; on OK
// it reads the master's port, rate, parity and stop bits and Address.

#include <QDialog>
#include <string>

namespace CPMaster {
class TCPMaster;
}
class QComboBox;
class QLineEdit;
class QPushButton;
class TPortWatcher;
class TScanCPDialog;

class TCPSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCPSetupDialog(QWidget* Owner = nullptr);
    ~TCPSetupDialog() override;

    TScanCPDialog* ScanDialog;
    CPMaster::TCPMaster* Master = nullptr;
    int Address = 1;
    std::string RegKey;

    QComboBox* ComboBox1;  // port
    QComboBox* ComboBox2;  // baud rate
    QLineEdit* Edit1;      // address
    QPushButton* Button1;  // scan
    QPushButton* Button2;  // OK
    QPushButton* Button3;  // cancel

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void OKExecute();
    void ScanExecute();

    TPortWatcher* FPorts;
};
