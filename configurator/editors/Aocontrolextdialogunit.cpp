#include "configurator/editors/Aocontrolextdialogunit.h"

#include <QComboBox>
#include <QGridLayout>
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
    ProtocolCombo = new QComboBox(this);
    FillComboItemsFixed(*ProtocolCombo, ControlProtocolTexts, 1, 0);
    DeviceAddressEdit = new QSpinBox(this);
    DeviceAddressEdit->setRange(L::MinDeviceAddress, L::MaxDeviceAddress);
    RegisterTypeCombo = new QComboBox(this);
    FillComboItemsFixed(*RegisterTypeCombo, ControlRegisterTypeTexts, 1, 0);
    RegisterAddressEdit = new QSpinBox(this);
    RegisterAddressEdit->setRange(0, L::MaxRegisterAddress);
    ValueTypeCombo = new QComboBox(this);
    FillComboItemsFixed(*ValueTypeCombo, ModbusValueTypeTexts, L::ValueTypes, 0);

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    const auto addRow = [this, grid](const char* caption, QWidget* field, bool target) {
        const int row = grid->rowCount();
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        if (target) FTarget.insert(FTarget.end(), {label, field});
    };
    addRow("Канал", ChannelText, false);
    addRow("Управление", ControlText, false);
    addRow("Управление через интерфейс", InterfaceCombo, false);
    addRow("Протокол связи", ProtocolCombo, true);
    addRow("Адрес устройства", DeviceAddressEdit, true);
    addRow("Тип регистра", RegisterTypeCombo, true);
    addRow("Адрес регистра", RegisterAddressEdit, true);
    addRow("Тип значения", ValueTypeCombo, true);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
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
    const bool shown = ShowsAOControlTarget(FChannel, InterfaceCombo->currentIndex());
    for (QWidget* w : FTarget) w->setVisible(shown);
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
