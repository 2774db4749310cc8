#include "opc/configurator/Devicedialogunit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "opc/configurator/model/Quandreloapply.h"
#include "ui/Messageboxes.h"

bool ReadIntInRange(QLineEdit* Edit, std::int32_t Lowest, std::int32_t Highest, std::int32_t& Value) {
    const std::string text = Edit->text().toStdString();
    int fault = 0;
    if (!IsIntegerText(text)) {
        fault = 31;
    } else {
        const long long v = std::stoll(text);
        if (v < Lowest || v > Highest) fault = 32;
        else Value = static_cast<std::int32_t>(v);
    }
    if (fault == 0) return true;
    ShowErrorBox(nullptr, rtl::LoadStr(fault));
    if (Edit->isEnabled()) Edit->setFocus();
    return false;
}

void SetDigitsOnly(QLineEdit* Edit) {
    Edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit));
}

TDeviceDialog::TDeviceDialog(QWidget* Owner, const TOPCCfgNetwork& Network, const TOPCCfgDevice& Device)
    : QDialog(Owner),
      Name(Device.name),
      Address(Device.address),
      DataUpdateRate(Device.data_updaterate),
      RetryCount(Device.retry_count),
      Timeout(Device.timeout),
      ArchiveSync(Device.sync),
      FNetwork(Network),
      FDevice(Device) {
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    auto row = [form](const char* label, QLineEdit* edit) {
        auto* l = new QLabel(QString::fromUtf8(label));
        l->setBuddy(edit);
        form->addRow(l, edit);
    };
    Edit3 = new QLineEdit(QString::fromStdString(Name));
    Edit1 = new QLineEdit(QString::number(Address));
    Edit2 = new QLineEdit(QString::number(DataUpdateRate));
    Edit4 = new QLineEdit(QString::number(RetryCount));
    Edit5 = new QLineEdit(QString::number(Timeout));
    row("Т&эг устройства", Edit3);
    row("&Адрес", Edit1);
    row("Обновл. &данных, мс", Edit2);
    row("&Перезапрос", Edit4);
    row("Тай&маут, мс", Edit5);
    for (QLineEdit* e : {Edit1, Edit2, Edit4, Edit5}) SetDigitsOnly(e);
    CheckBox1 = new QCheckBox(QStringLiteral("Синхронизация архива &измерений"));
    CheckBox1->setChecked(ArchiveSync);
    Button1 = new QPushButton(QStringLiteral("OK"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Отмена"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(CheckBox1);
    layout->addStretch();
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(300);
}

void TDeviceDialog::Button1Click() {
    const std::string name = Edit3->text().toStdString();
    const TCfgCheck check = name.empty() ? cfgEmpty : FNetwork.CheckDeviceName(&FDevice, name, false);
    if (check != cfgOk) {
        ShowErrorBox(nullptr, rtl::LoadStr(check == cfgEmpty ? 40 : check == cfgUsed ? 41 : 42));
        Edit3->setFocus();
        return;
    }
    Name = name;
    if (!ReadIntInRange(Edit1, 1, 247, Address) || !ReadIntInRange(Edit2, 100, 32000, DataUpdateRate) ||
        !ReadIntInRange(Edit4, 0, 16, RetryCount) || !ReadIntInRange(Edit5, 50, 32000, Timeout))
        return;
    ArchiveSync = CheckBox1->isChecked();
    const TCfgCheck address = FNetwork.CheckDeviceAddress(&FDevice, Address, false);
    if (address == cfgOk) {
        accept();
        return;
    }
    ShowErrorBox(nullptr, rtl::LoadStr(address == cfgEmpty ? 43 : address == cfgUsed ? 44 : 45));
    if (Edit1->isEnabled()) Edit1->setFocus();
}
