#include "configurator/editors/Disignaldialogunit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "configurator/core/Disignalform.h"
#include "configurator/editors/Uicommonwidgets.h"
#include "model/Regconfig.h"
#include "ui/Editwidgets.h"
#include "ui/Helpcontext.h"
#include "ui/Messageboxes.h"
#include "ui/Qtext.h"

namespace {

QSpinBox* NewDISpin(QWidget* parent, int low, int high) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(low, high);
    spin->setKeyboardTracking(false);
    return spin;
}

template <std::size_t N>
QComboBox* NewDICombo(QWidget* parent, const char* const (&texts)[N]) {
    auto* combo = new QComboBox(parent);
    FillComboItemsFixed(*combo, texts, static_cast<int>(N), -1);
    return combo;
}

QLineEdit* NewReadOnlyLine(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setBackgroundRole(QPalette::Button);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    edit->setPalette(palette);
    return edit;
}

QLineEdit* NewUpperLine(QWidget* parent, int maxLength, const QString& hint) {
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(maxLength);
    edit->setToolTip(hint);
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        if (text == text.toUpper()) return;
        const int caret = edit->cursorPosition();
        edit->setText(text.toUpper());
        edit->setCursorPosition(caret);
    });
    return edit;
}

}  // namespace

void TDISignalDialog::TRow::Show(bool On) const {
    Label->setVisible(On);
    Field->setVisible(On);
}

TDISignalDialog::TDISignalDialog(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("DISignalDialog"));
    setWindowTitle(QStringLiteral("Параметры сигнала"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    SetHelpContext(this, 164);

    ChannelEdit = NewReadOnlyLine(this);
    SignalEdit = NewReadOnlyLine(this);
    InterfaceCombo = new QComboBox(this);
    ModuleAddressEdit = NewDISpin(this, 0, 31);
    FilterEdit = new TSpinEdit(this);
    FilterLHEdit = new TSpinEdit(this);
    ControlCombo = new QComboBox(this);
    DeviceAddressEdit = NewDISpin(this, TDISignalLimits::MinDeviceAddress, TDISignalLimits::MaxDeviceAddress);
    IPAddressEdit = NewUpperLine(this, 15, QStringLiteral("IP адрес опрашиваемого устройства"));
    ModuleChannelTypeCombo = new QComboBox(this);
    FilterHLEdit = new TSpinEdit(this);
    RegisterTypeCombo = NewDICombo(this, DIRegisterTypeNames);
    RNetChannelEdit = NewDISpin(this, 0, TDISignalLimits::MaxRNetChannel);
    HashEdit = NewUpperLine(this, 4, QStringLiteral("Hash-код значения"));
    ModuleChannelEdit = NewDISpin(this, 0, 31);
    SensorTypeCombo = NewDICombo(this, DISensorTypeNames);
    RegisterAddressEdit = NewDISpin(this, 0, TDISignalLimits::MaxRegisterAddress);
    RNetRegisterEdit = NewDISpin(this, 0, TDISignalLimits::MaxRNetRegister);
    ValueTypeCombo = NewDICombo(this, DIValueTypeNames);
    BitNumberEdit = NewDISpin(this, TDISignalLimits::MinBit, TDISignalLimits::MaxBit);
    RNetBitEdit = NewDISpin(this, 0, TDISignalLimits::MaxRNetBit);

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    AddRow(grid, QStringLiteral("Канал"), ChannelEdit);
    AddRow(grid, QStringLiteral("Сигнал"), SignalEdit);
    FInterface = AddRow(grid, QStringLiteral("Интерфейс"), InterfaceCombo);
    FModuleAddress = AddRow(grid, QStringLiteral("Адрес устройства"), ModuleAddressEdit,
                            QStringLiteral("Адрес устройства в сети"));
    FFilter = AddRow(grid, QStringLiteral("Фильтр, мс"), FilterEdit);
    FFilterLH = AddRow(grid, QStringLiteral("Фильтр Н→В, с"), FilterLHEdit);
    FControl = AddRow(grid, QStringLiteral("Управление"), ControlCombo);
    FDeviceAddress = AddRow(grid, QStringLiteral("Адрес устройства"), DeviceAddressEdit,
                            QStringLiteral("Адрес устройства в сети"));
    FIPAddress = AddRow(grid, QStringLiteral("IP адрес"), IPAddressEdit);
    FModuleChannelType = AddRow(grid, QStringLiteral("Тип канала"), ModuleChannelTypeCombo);
    FFilterHL = AddRow(grid, QStringLiteral("Фильтр В→Н, с"), FilterHLEdit);
    FRegisterType = AddRow(grid, QStringLiteral("Тип регистра"), RegisterTypeCombo);
    FRNetChannel = AddRow(grid, QStringLiteral("Канал"), RNetChannelEdit);
    FHash = AddRow(grid, QStringLiteral("Hash"), HashEdit);
    FModuleChannel = AddRow(grid, QStringLiteral("Канал"), ModuleChannelEdit);
    FSensorType = AddRow(grid, QStringLiteral("Тип сенсора"), SensorTypeCombo);
    FRegisterAddress = AddRow(grid, QStringLiteral("Адрес регистра"), RegisterAddressEdit);
    FRNetRegister = AddRow(grid, QStringLiteral("Адрес регистра"), RNetRegisterEdit);
    FValueType = AddRow(grid, QStringLiteral("Тип значения"), ValueTypeCombo);
    FBitNumber = AddRow(grid, QStringLiteral("Номер бита"), BitNumberEdit);
    FRNetBit = AddRow(grid, QStringLiteral("Номер бита"), RNetBitEdit, QStringLiteral("Номер бита"));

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
    setMinimumWidth(300);

    connect(RegisterTypeCombo, &QComboBox::currentIndexChanged, this, [this] { RegisterTypeChanged(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKExecute(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TDISignalDialog::TRow TDISignalDialog::AddRow(QGridLayout* grid, const QString& caption, QWidget* field,
                                              const QString& hint) {
    const int row = grid->rowCount();
    auto* label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(field);
    if (!hint.isEmpty()) field->setToolTip(hint);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    return {label, field};
}

void TDISignalDialog::showEvent(QShowEvent* Event) {
    if (!Event->spontaneous() && Config && Channel >= 0) {
        const TDISignalLimits limits = DISignalLimits(*Config);
        ModuleAddressEdit->setRange(0, limits.MaxModuleAddress);
        ModuleChannelEdit->setRange(0, limits.MaxModuleChannel);
        FillComboItemsFixed(*ModuleChannelTypeCombo, DIModuleChannelTypeNames, limits.ModuleChannelTypes, -1);
        InterfaceCombo->clear();
        for (int i = 1; i <= limits.Interfaces; ++i) InterfaceCombo->addItem(QString::number(i));
        ControlCombo->clear();
        const rtl::TStringList& controls = Config->Info.StateControlNames;
        for (int i = 0; i < controls.Count(); ++i) ControlCombo->addItem(Q(controls[i]));
        LoadFields(LoadDISignalForm(*Config, {unsigned(Channel), SignalPos, ModbusProtocol, EthProtocol}));
        ShowGroups();
    }
    QDialog::showEvent(Event);
}

void TDISignalDialog::ShowGroups() {
    const TDISignalLayout l = DISignalLayout(*Config, {unsigned(Channel), SignalPos, ModbusProtocol, EthProtocol});
    ChannelEdit->setText(Q(l.ChannelName));
    SignalEdit->setText(Q(l.SignalText));
    FInterface.Show(l.Serial);
    FDeviceAddress.Show(l.Serial);
    FFilter.Show(l.Filter1);
    FFilterLH.Show(l.Filter2);
    FFilterHL.Show(l.Filter2);
    FSensorType.Show(l.Sensor);
    FIPAddress.Show(l.Ethernet);
    for (const TRow* row : {&FRNetChannel, &FRNetRegister, &FRNetBit}) row->Show(l.RNet);
    FHash.Show(l.Hash);
    FValueType.Show(l.Hash);
    for (const TRow* row : {&FModuleAddress, &FModuleChannelType, &FModuleChannel}) row->Show(l.Module);
    FControl.Show(l.Control);
    FRegisterType.Show(l.Register);
    FRegisterAddress.Show(l.Register);
    FRegisterShown = l.Register;
    RegisterTypeChanged();
}

void TDISignalDialog::RegisterTypeChanged() {
    FBitNumber.Show(FRegisterShown && DIRegisterHasBit(RegisterTypeCombo->currentIndex()));
}

void TDISignalDialog::LoadFields(const TDISignalForm& form) {
    ApplyNumberSetup(*FilterEdit, form.Filter);
    ApplyNumberSetup(*FilterLHEdit, form.FilterLH);
    ApplyNumberSetup(*FilterHLEdit, form.FilterHL);
    SelectComboIndex(*SensorTypeCombo, form.SensorType);
    SelectComboIndex(*InterfaceCombo, form.Interface);
    DeviceAddressEdit->setValue(form.DeviceAddress);
    SelectComboIndex(*RegisterTypeCombo, form.RegisterType);
    RegisterAddressEdit->setValue(form.RegisterAddress);
    BitNumberEdit->setValue(form.BitNumber);
    RNetChannelEdit->setValue(form.RNetChannel);
    RNetRegisterEdit->setValue(form.RNetRegister);
    RNetBitEdit->setValue(form.RNetBit);
    HashEdit->setText(Q(form.Hash));
    SelectComboIndex(*ValueTypeCombo, form.ValueType);
    IPAddressEdit->setText(Q(form.IPAddress));
    ModuleAddressEdit->setValue(form.ModuleAddress);
    SelectComboIndex(*ModuleChannelTypeCombo, form.ModuleChannelType);
    ModuleChannelEdit->setValue(form.ModuleChannel);
    SelectComboIndex(*ControlCombo, form.StateControl);
}

TDISignalForm TDISignalDialog::ReadFields() const {
    TDISignalForm form = LoadDISignalForm(*Config, {unsigned(Channel), SignalPos, ModbusProtocol, EthProtocol});
    form.Filter.Value = FilterEdit->value();
    form.FilterLH.Value = FilterLHEdit->value();
    form.FilterHL.Value = FilterHLEdit->value();
    form.SensorType = SensorTypeCombo->currentIndex();
    form.Interface = InterfaceCombo->currentIndex();
    form.DeviceAddress = DeviceAddressEdit->value();
    form.RegisterType = RegisterTypeCombo->currentIndex();
    form.RegisterAddress = RegisterAddressEdit->value();
    form.BitNumber = BitNumberEdit->value();
    form.RNetChannel = RNetChannelEdit->value();
    form.RNetRegister = RNetRegisterEdit->value();
    form.RNetBit = RNetBitEdit->value();
    form.Hash = HashEdit->text().toStdString();
    form.ValueType = ValueTypeCombo->currentIndex();
    form.IPAddress = IPAddressEdit->text().toStdString();
    form.ModuleAddress = ModuleAddressEdit->value();
    form.ModuleChannelType = ModuleChannelTypeCombo->currentIndex();
    form.ModuleChannel = ModuleChannelEdit->value();
    form.StateControl = ControlCombo->currentIndex();
    return form;
}

void TDISignalDialog::OKExecute() {
    if (!Config || Channel < 0) return;
    // A value still being typed counts as typed.
    for (QAbstractSpinBox* spin : findChildren<QAbstractSpinBox*>()) spin->interpretText();
    const auto refusal = StoreDISignalForm(*Config, {unsigned(Channel), SignalPos, ModbusProtocol, EthProtocol},
                                           ReadFields());
    if (!refusal) {
        accept();
        return;
    }
    QWidget* at = nullptr;
    switch (refusal->Field) {
        case TDISignalField::SensorType: at = SensorTypeCombo; break;
        case TDISignalField::Hash: at = HashEdit; break;
        case TDISignalField::IPAddress: at = IPAddressEdit; break;
        case TDISignalField::None: break;
    }
    if (at) at->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(at)) line->selectAll();
    ShowErrorBox(this, refusal->Message, refusal->Field != TDISignalField::Hash);
}
