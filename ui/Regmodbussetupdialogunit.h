#pragma once
// How the PC reaches a recorder: a serial line or Ethernet. The owner reads
// the public settings after OK to build its transport; they are kept in
// the settings store under the key the owner passes.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "platform/StringTable.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TPortWatcher;

inline const rtl::StringTable ModbusSetupTexts{{
    {1600, "Введите максимальное время ожидания (таймаут) ответа от регистратора - значение от %d до %d секунд"},
    {1601, "Выберите порт для связи с регистратором"},
    {1602, "Выберите скорость порта для связи с регистратором"},
    {1603, "Выберите режим контроля четности для связи с регистратором"},
    {1604, "Выберите количество стоповых бит для связи с регистратором"},
    {1605, "Ошибка. Введите значение от %d до %d"},
    {1606, "Введите адрес регистратора"},
}};

// A recorder a network scan found, as far as the set-up takes it over.
struct TMBScanChoice {
    std::string SerialPort;
    int BaudRate = 0;
    int Parity = 0;
    int StopBits = 0;
    int UnitAddress = 1;
    std::string EthAddress;
};

class TMBSetupDialog2 : public QDialog {
    Q_OBJECT
public:
    explicit TMBSetupDialog2(QWidget* Owner = nullptr);

    int Interface = 0;  // 0 serial line, 1 Ethernet
    std::string SerialPort;
    int BaudRate = 0;
    int Parity = 0;    // 0 none, 1 odd, 2 even
    int StopBits = 0;  // 0 one, 1 two
    int UnitAddress = 0;
    int SerialTimeout = 10;
    std::string EthAddress;
    int EthTimeout = 10;
    // The lowest unit address the field takes: 0, the broadcast, only for
    // a command that expects no answer.
    int LowestAddress = MinAddress;

    void LoadSettings(const std::string& Key);
    void SaveSettings(const std::string& Key) const;

    // The scan dialogs; each returns the chosen recorder, or nothing when
    // the user cancelled. Unset: the scan buttons are disabled.
    std::function<std::optional<TMBScanChoice>(const std::string& Port)> ScanSerial;
    std::function<std::optional<TMBScanChoice>()> ScanEthernet;

    // Takes the port list anew, as the watch does every second while the
    // dialog is shown: the list follows the system, the typed text stays,
    // and only a listed port that left empties the field.
    void RefreshPorts();
    const TPortWatcher& PortWatch() const { return *FPortWatch; }

    QRadioButton* RadioSerial;
    QRadioButton* RadioEthernet;
    QGroupBox* GroupBox1;
    QComboBox* ComboBox5;  // port
    QComboBox* ComboBox1;  // baud rate
    QComboBox* ComboBox3;  // parity
    QComboBox* ComboBox4;  // stop bits
    QLineEdit* Edit1;      // unit address
    QLineEdit* edtRtuTimeout;
    QPushButton* Button5;
    QGroupBox* GroupBox3;
    QComboBox* ComboBox7;  // Ethernet address and the recently used ones
    QLineEdit* edtEthTimeout;
    QPushButton* Button6;
    QPushButton* Button1;
    QPushButton* Button2;

    static constexpr int MinAddress = 1, MaxAddress = 247;
    static constexpr int MinTimeout = 1, MaxTimeout = 200;
    // Newest first; a new address beyond these drops the oldest.
    static constexpr int MaxRecentAddresses = 9;
    // F1 opens this topic of the program's help.
    static constexpr int HelpContextId = 121;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void ShowInterface();
    void ButtonOKClick();
    void ScanSerialClick();
    void ScanEthernetClick();
    void RememberAddress(const QString& Address);
    void PortsChanged(const QStringList& Ports, const QStringList& Previous);
    TPortWatcher* FPortWatch;
};
