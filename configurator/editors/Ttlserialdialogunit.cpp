#include "configurator/editors/Ttlserialdialogunit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "base/Prompt.h"
#include "model/Regconfig.h"
#include "platform/StringList.h"
#include "ui/Editwidgets.h"

namespace Configurator {

namespace {

QComboBox* FixedCombo(QWidget* parent, const QStringList& items) {
    auto* combo = new QComboBox(parent);
    combo->addItems(items);
    return combo;
}

TSpinEdit* WholeNumberEdit(QWidget* parent) {
    auto* edit = new TSpinEdit(parent);
    edit->setDecimals(0);
    // Any number is typed; OK names the range a wrong one must keep to.
    edit->SetRange(0, 0);
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return edit;
}

}  // namespace

TTTLSerialDialog::TTTLSerialDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("TTLSerialDialog"));
    setWindowTitle(QStringLiteral("Параметры подключения"));
    cbbInterface = new QComboBox(this);
    cbbProtocol = FixedCombo(this, {QStringLiteral("Modbus RTU")});
    edtDevAddress = WholeNumberEdit(this);
    edtDevAddress->setToolTip(QStringLiteral("Адрес устройства в сети"));
    cbbRegType = FixedCombo(this, {QStringLiteral("Input register"), QStringLiteral("Holding register")});
    edtRegAddress = WholeNumberEdit(this);
    cbbValueType = FixedCombo(this, {QStringLiteral("Kremix sum")});

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Интерфейс"), cbbInterface);
    form->addRow(QStringLiteral("Протокол"), cbbProtocol);
    form->addRow(QStringLiteral("Адрес устройства"), edtDevAddress);
    form->addRow(QStringLiteral("Тип регистра"), cbbRegType);
    form->addRow(QStringLiteral("Адрес регистра"), edtRegAddress);
    form->addRow(QStringLiteral("Тип значения"), cbbValueType);

    auto* buttons = new QDialogButtonBox(this);
    btnOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addWidget(buttons);
    setMinimumWidth(320);
}

void TTTLSerialDialog::showEvent(QShowEvent* event) {
    cbbInterface->clear();
    if (FConfig) {
        const rtl::TStringList& names = FConfig->Info.SerialPortNames;
        for (int i = 0; i < names.Count(); ++i)
            cbbInterface->addItem(QString::fromStdString(names[i]), static_cast<int>(names.Objects(i)));
    }
    cbbInterface->setCurrentIndex(cbbInterface->findData(static_cast<int>(Values.Interface)));
    cbbProtocol->setCurrentIndex(Values.Protocol < cbbProtocol->count() ? Values.Protocol : -1);
    edtDevAddress->SetValue(static_cast<double>(Values.Address) + 1);
    cbbRegType->setCurrentIndex(Values.RegisterType < 2 ? static_cast<int>(Values.RegisterType) : -1);
    edtRegAddress->SetValue(Values.Register);
    cbbValueType->setCurrentIndex(Values.ValueType < cbbValueType->count() ? Values.ValueType : -1);
    QDialog::showEvent(event);
}

bool TTTLSerialDialog::CheckSpinRange(TSpinEdit& edit, int min, int max) {
    const std::optional<std::string> refusal = CheckTTLConnectionNumber(edit.value(), min, max);
    if (!refusal) return true;
    edit.selectAll();
    edit.setFocus();
    Prompt().ReportError(*refusal, false);
    return false;
}

void TTTLSerialDialog::btnOkClick() {
    if (cbbInterface->currentIndex() < 0) {
        cbbInterface->setFocus();
        Prompt().ReportError("Выберите интерфейс для связи", false);
        return;
    }
    if (!CheckSpinRange(*edtDevAddress, TTLMinAddress, TTLMaxAddress)) return;
    if (!CheckSpinRange(*edtRegAddress, 0, TTLMaxRegister)) return;
    TTTLConnection c;
    c.Interface = static_cast<std::uint8_t>(cbbInterface->currentData().toInt());
    c.Protocol = static_cast<std::uint8_t>(std::max(cbbProtocol->currentIndex(), 0));
    c.Address = static_cast<std::uint32_t>(std::clamp<double>(std::trunc(edtDevAddress->value()), TTLMinAddress,
                                                              TTLMaxAddress)) - 1;
    c.RegisterType = static_cast<std::uint32_t>(std::max(cbbRegType->currentIndex(), 0));
    c.Register = static_cast<std::uint16_t>(std::clamp<double>(std::trunc(edtRegAddress->value()), 0, TTLMaxRegister));
    c.ValueType = static_cast<std::uint8_t>(std::max(cbbValueType->currentIndex(), 0));
    Values = c;
    accept();
}

}  // namespace Configurator
