#pragma once
// "Параметры табло": reads and writes one panel's brightness and writes it
// a new address and speed, over the caller's panel master. The port is
// open only during one read or write; the dialog's address and the
// master's rate stay as they were, so later actions still reach the panel
// where it was.

#include <QDialog>

namespace CPMaster {
class TCPMaster;
}
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace Configurator {
struct TCPPanelMessage;
}

class TCPBrightnessDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCPBrightnessDialog(QWidget* Owner = nullptr);

    CPMaster::TCPMaster* Master = nullptr;  // not owned
    unsigned Address = 1;

    QSlider* TrackBar1;
    QLabel* Label2;        // the track bar's position
    QComboBox* ComboBox1;  // speed code
    QSpinBox* Edit1;       // new address
    QPushButton* ReadButton;
    QPushButton* WriteButton;
    QPushButton* ExitButton;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void ReadActionExecute();
    void WriteActionExecute();
    void Show(const Configurator::TCPPanelMessage& message);
};
