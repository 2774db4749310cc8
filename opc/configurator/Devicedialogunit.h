#pragma once
// Edits one device of a network: tag, address, update period, retries,
// timeout and archive synchronisation. The values reach the device only
// when the caller copies them after OK.

#include <QDialog>
#include <cstdint>
#include <string>

#include "opc/configurator/model/Quandrelounit.h"
#include "platform/StringTable.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

inline const rtl::StringTable DeviceDialogTexts{{
    {31, "Некорректное значение"},
    {32, "Недопустимое значение"},
    {40, "Введите OPC-тэг устройства"},
    {41, "Введенный OPC-тэг устройства уже существует в данной сети"},
    {42, "Некорректный OPC-тэг устройства"},
    {43, "Введите адрес устройства"},
    {44, "Введенный адрес устройства уже существует в данной сети"},
    {45, "Некорректный адрес устройства"},
}};

// Reads the edit as a decimal integer (blanks allowed before it) within
// Lowest..Highest; otherwise shows string 31 or 32, focuses the edit and
// returns false. Shared with the network dialogs.
bool ReadIntInRange(QLineEdit* Edit, std::int32_t Lowest, std::int32_t Highest, std::int32_t& Value);
// Lets only digits be typed into the edit.
void SetDigitsOnly(QLineEdit* Edit);

class TDeviceDialog : public QDialog {
    Q_OBJECT
public:
    TDeviceDialog(QWidget* Owner, const TOPCCfgNetwork& Network, const TOPCCfgDevice& Device);

    std::string Name;
    std::int32_t Address, DataUpdateRate, RetryCount, Timeout;
    bool ArchiveSync;

    QLineEdit* Edit3;  // tag
    QLineEdit* Edit1;  // address
    QLineEdit* Edit2;  // data update rate
    QLineEdit* Edit4;  // retry count
    QLineEdit* Edit5;  // timeout
    QCheckBox* CheckBox1;
    QPushButton* Button1;
    QPushButton* Button2;

private:
    void Button1Click();

    const TOPCCfgNetwork& FNetwork;
    const TOPCCfgDevice& FDevice;
};
