#include "configurator/editors/Aocontrolextdialogunit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "configurator/core/Aooutputforms.h"
#include "configurator/editors/Uicommonwidgets.h"
#include "model/Regconfig.h"
#include "model/Regdescribetext.h"
#include "ui/Messageboxes.h"
#include "ui/Qtext.h"

namespace {

const char* const ControlProtocolTexts[] = {"Modbus RTU"};
const char* const ControlRegisterTypeTexts[] = {"Holding register"};

}  // namespace

TAOControlExtDialog::TAOControlExtDialog(QWidget* Owner, TRegAOConfig& Channel) : QDialog(Owner), FChannel(Channel) {
    using L = TAOControlLimits;
    setObjectName(QStringLiteral("AOControlExtDialog"));
    setWindowTitle(QStringLiteral("Параметры управления"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    ChannelText = new QLabel(this);
    ControlText = new QLabel(this);
    InterfaceCombo = new QComboBox(this);
    auto* head = new QFormLayout;
    head->addRow(QStringLiteral("Канал"), ChannelText);
    head->addRow(QStringLiteral("Управление"), ControlText);
    head->addRow(QStringLiteral("Управление через интерфейс"), InterfaceCombo);

    FTarget = new QWidget(this);
    ProtocolCombo = new QComboBox(FTarget);
    FillComboItemsFixed(*ProtocolCombo, ControlProtocolTexts, 1, 0);
    DeviceAddressEdit = new QSpinBox(FTarget);
    DeviceAddressEdit->setRange(L::MinDeviceAddress, L::MaxDeviceAddress);
    RegisterTypeCombo = new QComboBox(FTarget);
    FillComboItemsFixed(*RegisterTypeCombo, ControlRegisterTypeTexts, 1, 0);
    RegisterAddressEdit = new QSpinBox(FTarget);
    RegisterAddressEdit->setRange(0, L::MaxRegisterAddress);
    ValueTypeCombo = new QComboBox(FTarget);
    FillComboItemsFixed(*ValueTypeCombo, ModbusValueTypeTexts, L::ValueTypes, 0);
    auto* target = new QFormLayout(FTarget);
    target->setContentsMargins(0, 0, 0, 0);
    target->addRow(QStringLiteral("Протокол связи"), ProtocolCombo);
    target->addRow(QStringLiteral("Адрес устройства"), DeviceAddressEdit);
    target->addRow(QStringLiteral("Тип регистра"), RegisterTypeCombo);
    target->addRow(QStringLiteral("Адрес регистра"), RegisterAddressEdit);
    target->addRow(QStringLiteral("Тип значения"), ValueTypeCombo);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(FTarget);
    layout->addStretch();
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(InterfaceCombo, &QComboBox::currentIndexChanged, this, [this] { InterfaceChanged(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKExecute(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TAOControlExtDialog::showEvent(QShowEvent* Event) {
    if (!Event->spontaneous()) {
        ChannelText->setText(Q(FChannel.NameText()));
        ControlText->setText(Q(FChannel.ControlTypeText()));
        const TAOControlForm form = LoadAOControlForm(FChannel);
        SelectComboIndexFixed(*InterfaceCombo, InfoOf(FChannel.Owner).InterfaceNames, form.Interface);
        SelectComboIndex(*ProtocolCombo, form.Protocol);
        DeviceAddressEdit->setValue(form.DeviceAddress);
        RegisterTypeCombo->setCurrentIndex(0);
        RegisterAddressEdit->setValue(form.RegisterAddress);
        SelectComboIndex(*ValueTypeCombo, form.ValueType);
        InterfaceChanged();
    }
    QDialog::showEvent(Event);
}

void TAOControlExtDialog::InterfaceChanged() {
    FTarget->setVisible(ShowsAOControlTarget(FChannel, InterfaceCombo->currentIndex()));
}

void TAOControlExtDialog::OKExecute() {
    TAOControlForm form;
    form.Interface = InterfaceCombo->currentIndex();
    form.Protocol = ProtocolCombo->currentIndex();
    form.DeviceAddress = DeviceAddressEdit->value();
    form.RegisterAddress = RegisterAddressEdit->value();
    form.ValueType = ValueTypeCombo->currentIndex();
    if (const auto refusal = StoreAOControlForm(FChannel, form)) {
        InterfaceCombo->setFocus();
        ShowErrorBox(this, *refusal);
        return;
    }
    accept();
}
