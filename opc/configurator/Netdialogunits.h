#pragma once
// The dialogs of one network: a serial line (tag, port, rate, parity, stop
// bits, time sync) and an Ethernet network (tag, address, time sync). They
// write the network only when OK passes every check.

#include <QDialog>

#include "opc/configurator/model/Quandrelounit.h"
#include "platform/StringTable.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;

inline const rtl::StringTable NetDialogTexts{{
    {46, "Введите OPC-тэг сети"},
    {47, "Введенный OPC-тэг сети уже существует в списке сетей"},
    {48, "Некорректный OPC-тэг сети"},
    {49, "Введите адрес"},
    {50, "Введите имя порта"},
    {51, "Введенное имя порта уже существует в списке сетей"},
    {52, "Некорректное имя порта"},
    {53, "Задайте скорость связи"},
    {54, "Задайте контроль четности"},
}};

class TNetSerialDialog : public QDialog {
    Q_OBJECT
public:
    TNetSerialDialog(QWidget* Owner, const TQuandrelo& Config, TOPCCfgNetwork& Network, bool IsNew);

    QLineEdit* Edit1;
    QComboBox* ComboBox1;  // port
    QComboBox* ComboBox2;  // rate
    QComboBox* ComboBox3;  // parity
    QComboBox* ComboBox4;  // stop bits
    QCheckBox* CheckBox1;
    QPushButton* Button1;
    QPushButton* Button2;

    // Reads the ports again; the typed port stays only while it is listed.
    // The one place the port list follows the computer's ports.
    void PortsChanged();

private:
    void Button1Click();
    QStringList FPorts;
    QTimer* FPortTimer;
    const TQuandrelo& FConfig;
    TOPCCfgNetwork& FNetwork;
    bool FIsNew;
};

class TNetEthernetDialog : public QDialog {
    Q_OBJECT
public:
    TNetEthernetDialog(QWidget* Owner, const TQuandrelo& Config, TOPCCfgNetwork& Network, bool IsNew);

    QLineEdit* Edit1;
    QLineEdit* Edit2;  // host
    QCheckBox* CheckBox1;
    QPushButton* Button1;
    QPushButton* Button2;

private:
    void Button1Click();
    const TQuandrelo& FConfig;
    TOPCCfgNetwork& FNetwork;
    bool FIsNew;
};
