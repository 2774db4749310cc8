/*
 * Edits the settings for reaching a recorder over a serial line or Ethernet. The public fields
 * hold the state: showEvent copies them into the controls, and ButtonOKClick checks the chosen
 * page and copies its controls back before it accepts. The scan handlers skip the controls' checks
 * and fill the fields straight from the owner's callbacks. LoadSettings and SaveSettings carry the
 * fields to and from the registry, so loading belongs before the dialog is shown. The list of
 * recent Ethernet addresses has no field of its own and lives in ComboBox7.
 */
#include "ui/Regmodbussetupdialogunit.h"

#include <QComboBox>
#include <algorithm>
#include <optional>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

#include "ModbusMaster/ModbusMaster.h"
#include "base/Enumports.h"
#include "ui/Portwatcher.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/Registry.h"
#include "platform/StringList.h"
#include "ui/Helpcontext.h"
#include "ui/Messageboxes.h"

namespace {

// The text is also the lookup key: showEvent finds the stored rate by its decimal text and OK
// turns the text back with toInt, so an entry must be a bare number. The first entry is the one
// shown while BaudRate is still 0.
const char* const BaudRates[] = {"1200", "9600", "19200", "38400", "57600", "115200", "230400"};

constexpr const char* TimeoutHint =
    "Таймаут ожидания ответа от регистратора, секунды\r\nДля надежной связи при наличии "
    "промежуточных узлов на линии связи может потребоваться увеличить значение таймаута";

// The validator lets through zero to six digits, so the value fits an int and can't be negative,
// but an empty edit passes too. The range is checked only in ButtonOKClick.
QLineEdit* DigitsEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,6}"), e));
    return e;
}

// The number in the edit, or nothing when it is empty.
std::optional<int> EditNumber(const QLineEdit* e) {
    bool ok = false;
    const int v = e->text().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Numbers are kept as strings, matching SaveSettings. A missing value or text that is no number
// leaves the current setting, so defaults survive a partly filled key.
int ReadNumber(rtl::TRegistry& reg, const char* name, int current) {
    if (!reg.ValueExists(name)) return current;
    return rtl::StrToIntDef(reg.ReadString(name), current);
}

std::string ReadText(rtl::TRegistry& reg, const char* name, const std::string& current) {
    return reg.ValueExists(name) ? reg.ReadString(name) : current;
}

}  // namespace

// Builds the controls without any settings in them; those arrive in showEvent. The widgets are
// public, but the Qt parent chain owns and deletes them.
TMBSetupDialog2::TMBSetupDialog2(QWidget* Owner) : QDialog(Owner) {
    setWindowTitle(QStringLiteral("Настройки"));
    SetHelpContext(this, HelpContextId);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto* interfaceBox = new QGroupBox(QStringLiteral("Интерфейс"), this);
    RadioSerial = new QRadioButton(QStringLiteral("RS-485/RS-232"), interfaceBox);
    RadioEthernet = new QRadioButton(QStringLiteral("Ethernet"), interfaceBox);
    auto* radios = new QHBoxLayout(interfaceBox);
    radios->addWidget(RadioSerial);
    radios->addWidget(RadioEthernet);

    GroupBox1 = new QGroupBox(QStringLiteral("Параметры соединения"), this);
    ComboBox5 = new QComboBox(GroupBox1);
    ComboBox5->setObjectName("ComboBox5");
    ComboBox5->setEditable(true);
    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setObjectName("ComboBox1");
    for (const char* rate : BaudRates) ComboBox1->addItem(rate);
    ComboBox3 = new QComboBox(GroupBox1);
    ComboBox3->setObjectName("ComboBox3");
    ComboBox3->addItems({QStringLiteral("нет"), QStringLiteral("нечетный"), QStringLiteral("четный")});
    ComboBox4 = new QComboBox(GroupBox1);
    ComboBox4->setObjectName("ComboBox4");
    ComboBox4->addItems({"1", "2"});
    Edit1 = DigitsEdit(GroupBox1, "Edit1");
    edtRtuTimeout = DigitsEdit(GroupBox1, "edtRtuTimeout");
    Button5 = new QPushButton(QStringLiteral("Сканировать сеть"), GroupBox1);
    auto* serial = new QFormLayout(GroupBox1);
    // The "&" letters in the captions work only through the buddy: Alt with that letter moves the
    // focus to the paired control. The label starts without a parent and gets one from the form's
    // layout.
    const auto row = [](QFormLayout* form, const QString& text, QWidget* w) {
        auto* label = new QLabel(text);
        label->setBuddy(w);
        form->addRow(label, w);
    };
    row(serial, QStringLiteral("&Порт"), ComboBox5);
    row(serial, QStringLiteral("&Скорость"), ComboBox1);
    row(serial, QStringLiteral("&Контроль четности"), ComboBox3);
    row(serial, QStringLiteral("С&топовые биты"), ComboBox4);
    row(serial, QStringLiteral("&Адрес устройства"), Edit1);
    row(serial, QStringLiteral("Таймаут о&твета, сек"), edtRtuTimeout);
    serial->addRow(Button5);

    GroupBox3 = new QGroupBox(QStringLiteral("Параметры соединения"), this);
    ComboBox7 = new QComboBox(GroupBox3);
    ComboBox7->setObjectName("ComboBox7");
    ComboBox7->setEditable(true);
    // Enter in the edit must not add unchecked text to the list, because SaveSettings stores the
    // list as it stands. New entries come through RememberAddress.
    ComboBox7->setInsertPolicy(QComboBox::NoInsert);
    ComboBox7->setMinimumWidth(220);
    edtEthTimeout = DigitsEdit(GroupBox3, "edtEthTimeout");
    Button6 = new QPushButton(QStringLiteral("Сканировать сеть"), GroupBox3);
    auto* eth = new QFormLayout(GroupBox3);
    row(eth, QStringLiteral("Адр&ес"), ComboBox7);
    row(eth, QStringLiteral("Таймаут о&твета, сек"), edtEthTimeout);
    eth->addRow(Button6);

    for (QLineEdit* e : {edtRtuTimeout, edtEthTimeout}) {
        e->setPlaceholderText(QStringLiteral("введите значение"));
        e->setToolTip(QString::fromUtf8(TimeoutHint));
    }

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto* main = new QVBoxLayout(this);
    main->addWidget(interfaceBox);
    main->addWidget(GroupBox1);
    main->addWidget(GroupBox3);
    main->addLayout(buttons);
    // The window follows the layout's size hint, so it shrinks or grows when ShowInterface swaps
    // the two groups.
    main->setSizeConstraint(QLayout::SetFixedSize);

    // Switching the radios toggles both of them, so ShowInterface runs twice for one click; it
    // only derives visibility from the current state, so the repeat changes nothing.
    connect(RadioSerial, &QRadioButton::toggled, this, [this] { ShowInterface(); });
    connect(RadioEthernet, &QRadioButton::toggled, this, [this] { ShowInterface(); });
    connect(Button1, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button5, &QPushButton::clicked, this, [this] { ScanSerialClick(); });
    connect(Button6, &QPushButton::clicked, this, [this] { ScanEthernetClick(); });

    // Ports come and go with their adapters.
    FPortWatch = new TPortWatcher(this);
    connect(FPortWatch, &TPortWatcher::PortsChanged, this,
            [this](const QStringList& ports, const QStringList& previous) { PortsChanged(ports, previous); });
    // No radio is checked yet at this point, which ShowInterface treats as the serial line.
    ShowInterface();
}

// Both conditions test the same radio, so exactly one group is shown, even when neither radio is
// checked.
void TMBSetupDialog2::ShowInterface() {
    GroupBox1->setVisible(!RadioEthernet->isChecked());
    GroupBox3->setVisible(RadioEthernet->isChecked());
}

void TMBSetupDialog2::RefreshPorts() { FPortWatch->Check(); }

// Both lists are passed on so that a port that has just left can be told from text the user typed.
void TMBSetupDialog2::PortsChanged(const QStringList& Ports, const QStringList& Previous) {
    FollowPortList(ComboBox5, Ports, Previous);
}

// Refills the controls from the fields on showing, so what the owner or LoadSettings put there
// beforehand is what the user sees.
void TMBSetupDialog2::showEvent(QShowEvent* Event) {
    FPortWatch->Start();
    ShowPortChoice(ComboBox5, FPortWatch->Ports(), QString::fromStdString(SerialPort));
    // A rate never chosen (the first run) is the list's first; a stored one
    // the list lacks shows none, and OK asks for one.
    ComboBox1->setCurrentIndex(BaudRate == 0 ? 0 : ComboBox1->findText(QString::number(BaudRate)));
    // Any stored code other than 0 and 1 is shown as even parity, so the index is always valid
    // here.
    ComboBox3->setCurrentIndex(Parity == 0 ? 0 : Parity == 1 ? 1 : 2);
    // StopBits is a code and not a count: 1 selects the item "2", and everything else selects the
    // item "1".
    ComboBox4->setCurrentIndex(StopBits == 1 ? 1 : 0);
    ComboBox7->setEditText(QString::fromStdString(EthAddress));
    ComboBox7->lineEdit()->selectAll();
    // An address outside the range is pulled to its nearest end: with the default LowestAddress of
    // 1, a stored 0 shows as 1 and 300 shows as 247. std::clamp needs LowestAddress to be no
    // greater than MaxAddress.
    Edit1->setText(QString::number(std::clamp(UnitAddress, LowestAddress, MaxAddress)));
    Edit1->selectAll();
    // The timeouts are shown unclamped. A stored 500 appears as it is, and OK then refuses it
    // because it exceeds 200.
    edtRtuTimeout->setText(QString::number(SerialTimeout));
    edtEthTimeout->setText(QString::number(EthTimeout));
    (Interface == 1 ? RadioEthernet : RadioSerial)->setChecked(true);
    // setChecked emits no signal when the radio already has that state, so the groups are set
    // explicitly.
    ShowInterface();
    // An unset std::function converts to false. The callbacks have to be assigned before the
    // dialog is shown, as the buttons are not updated later.
    Button5->setEnabled(bool(ScanSerial));
    Button6->setEnabled(bool(ScanEthernet));
    QDialog::showEvent(Event);
}

// Counterpart of the Start in showEvent: the ports are watched only while the dialog is shown.
void TMBSetupDialog2::hideEvent(QHideEvent* Event) {
    FPortWatch->Stop();
    QDialog::hideEvent(Event);
}

// An address already listed keeps its place. Otherwise the list is cut to eight entries and the
// new one goes on top: with nine entries the last is dropped and the count is nine again. The cut
// is a loop because LoadSettings does not limit what it reads.
void TMBSetupDialog2::RememberAddress(const QString& Address) {
    if (ComboBox7->findText(Address) >= 0) return;
    while (ComboBox7->count() >= MaxRecentAddresses) ComboBox7->removeItem(ComboBox7->count() - 1);
    ComboBox7->insertItem(0, Address);
    // Removing or inserting items can change the current item and with it the edit text, so the
    // address is put back.
    ComboBox7->setEditText(Address);
}

// Checks only the chosen interface's controls, in their order on screen, and stops at the first
// that fails with the dialog still open. The connection fields of that interface are written after
// all its checks have passed, so a refused entry never leaves them half updated.
void TMBSetupDialog2::ButtonOKClick() {
    if (!RadioSerial->isChecked() && !RadioEthernet->isChecked()) return;
    Interface = RadioEthernet->isChecked() ? 1 : 0;
    const auto fail = [this](QWidget* control, const std::string& text) {
        control->setFocus();
        ShowErrorBox(this, text);
    };
    // An empty edit yields no number and fails just like one out of range; 1 and 200 themselves
    // are accepted.
    const auto timeoutOk = [](const QLineEdit* e) {
        const auto v = EditNumber(e);
        return v && *v >= MinTimeout && *v <= MaxTimeout;
    };
    const std::string timeoutText = rtl::Format(rtl::LoadStr(1600), MinTimeout, MaxTimeout);
    if (Interface == 0) {
        const auto address = EditNumber(Edit1);
        if (ComboBox5->currentText().isEmpty()) return fail(ComboBox5, rtl::LoadStr(1601));
        // The index is -1 when showEvent did not find the stored rate in the list.
        if (ComboBox1->currentIndex() < 0) return fail(ComboBox1, rtl::LoadStr(1602));
        if (ComboBox3->currentIndex() < 0) return fail(ComboBox3, rtl::LoadStr(1603));
        if (ComboBox4->currentIndex() < 0) return fail(ComboBox4, rtl::LoadStr(1604));
        if (!address || *address < LowestAddress || *address > MaxAddress)
            return fail(Edit1, rtl::Format(rtl::LoadStr(1605), LowestAddress, MaxAddress));
        if (!timeoutOk(edtRtuTimeout)) return fail(edtRtuTimeout, timeoutText);
        SerialPort = ComboBox5->currentText().toStdString();
        UnitAddress = *address;
        BaudRate = ComboBox1->currentText().toInt();
        Parity = ComboBox3->currentIndex();
        StopBits = ComboBox4->currentIndex() == 1 ? 1 : 0;
        // Dereferencing relies on timeoutOk having passed above, which proves that the edit holds
        // a number.
        SerialTimeout = *EditNumber(edtRtuTimeout);
    } else {
        // Trimmed before the check, so the stored and the remembered address carry no outer spaces
        // and a stray space makes no second list entry.
        const QString address = ComboBox7->currentText().trimmed();
        if (address.isEmpty()) return fail(ComboBox7, rtl::LoadStr(1606));
        // The returned text is both verdict and message: empty means accepted, anything else is
        // shown to the user.
        if (const std::string error = ModbusMaster::EthAddressError(address.toStdString()); !error.empty())
            return fail(ComboBox7, error);
        if (!timeoutOk(edtEthTimeout)) return fail(edtEthTimeout, timeoutText);
        EthAddress = address.toStdString();
        RememberAddress(address);
        EthTimeout = *EditNumber(edtEthTimeout);
    }
    accept();
}

// Takes the chosen recorder as the final answer and closes with OK. The controls are left alone
// because showEvent refills them next time. The choice carries no timeout, so SerialTimeout stays
// as it was.
void TMBSetupDialog2::ScanSerialClick() {
    if (!ScanSerial) return;
    const auto choice = ScanSerial(ComboBox5->currentText().toStdString());
    if (!choice) return;
    Interface = 0;
    SerialPort = choice->SerialPort;
    BaudRate = choice->BaudRate;
    Parity = choice->Parity;
    StopBits = choice->StopBits;
    UnitAddress = choice->UnitAddress;
    accept();
}

void TMBSetupDialog2::ScanEthernetClick() {
    if (!ScanEthernet) return;
    const auto choice = ScanEthernet();
    if (!choice) return;
    Interface = 1;
    RadioEthernet->setChecked(true);
    EthAddress = choice->EthAddress;
    RememberAddress(QString::fromStdString(EthAddress));
    // RememberAddress returns early for a listed address without touching the edit, so the text is
    // set here for both cases.
    ComboBox7->setEditText(QString::fromStdString(EthAddress));
    accept();
}

// A missing key or value leaves the field as it is. Values are taken without a range check;
// showEvent and OK deal with odd ones.
void TMBSetupDialog2::LoadSettings(const std::string& Key) {
    rtl::TRegistry reg;
    if (reg.OpenKeyReadOnly(Key + "\\MB")) {
        Interface = ReadNumber(reg, "if", Interface);
        SerialPort = ReadText(reg, "rtu_device", SerialPort);
        BaudRate = ReadNumber(reg, "rtu_baudrate", BaudRate);
        Parity = ReadNumber(reg, "rtu_parity", Parity);
        StopBits = ReadNumber(reg, "rtu_stopbits", StopBits);
        UnitAddress = ReadNumber(reg, "rtu_address", UnitAddress);
        SerialTimeout = ReadNumber(reg, "rtu_timeout", SerialTimeout);
        EthAddress = ReadText(reg, "tcp_device", EthAddress);
        reg.CloseKey();
    }
    // Done even when the second key can't be opened, so a repeated load replaces the recent
    // addresses instead of adding to them.
    ComboBox7->clear();
    if (reg.OpenKeyReadOnly(Key + "\\MBSetup")) {
        rtl::TStringList list;
        list.SetCommaText(ReadText(reg, "EthAddressMRU", ""));
        for (int i = 0; i < list.Count(); ++i) ComboBox7->addItem(QString::fromStdString(list.Strings(i)));
        EthTimeout = ReadNumber(reg, "EthTimeout", EthTimeout);
    }
}

// Stores the settings of both interfaces whichever is chosen, so switching back later finds the
// old values. EthTimeout goes under MBSetup and not beside rtu_timeout; LoadSettings expects the
// same split. A key that can't be opened is skipped without a report.
void TMBSetupDialog2::SaveSettings(const std::string& Key) const {
    rtl::TRegistry reg;
    if (reg.OpenKey(Key + "\\MB", true)) {
        reg.WriteString("if", std::to_string(Interface));
        reg.WriteString("rtu_device", SerialPort);
        reg.WriteString("rtu_baudrate", std::to_string(BaudRate));
        reg.WriteString("rtu_parity", std::to_string(Parity));
        reg.WriteString("rtu_stopbits", std::to_string(StopBits));
        reg.WriteString("rtu_address", std::to_string(UnitAddress));
        reg.WriteString("rtu_timeout", std::to_string(SerialTimeout));
        reg.WriteString("tcp_device", EthAddress);
        reg.CloseKey();
    }
    if (reg.OpenKey(Key + "\\MBSetup", true)) {
        rtl::TStringList list;
        // Item order is kept, so the newest address is again first after loading.
        for (int i = 0; i < ComboBox7->count(); ++i) list.Add(ComboBox7->itemText(i).toStdString());
        reg.WriteString("EthAddressMRU", list.CommaText());
        reg.WriteString("EthTimeout", std::to_string(EthTimeout));
    }
}
