#include "configurator/editors/Cpsetupdialogunit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "configurator/core/CPMaster.h"
#include "configurator/core/CPScanThread.h"
#include "configurator/editors/Scancpdialogunit.h"
#include "platform/Format.h"
#include "ui/Messageboxes.h"
#include "ui/Portwatcher.h"
#include "ui/Qtext.h"
#include "ui/Regmodbussetupdialogunit.h"

namespace {

constexpr int kCPMinAddress = 1;
constexpr int kCPMaxAddress = 254;

}  // namespace

TCPSetupDialog::TCPSetupDialog(QWidget* Owner)
    : QDialog(Owner), ScanDialog(new TScanCPDialog(this)), FPorts(new TPortWatcher(this)) {
    setObjectName("CPSetupDialog");
    setWindowTitle(QStringLiteral("Настройки"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto* group = new QGroupBox(QStringLiteral("Параметры соединения"), this);
    ComboBox1 = new QComboBox(group);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(true);
    ComboBox1->setMinimumContentsLength(14);
    ComboBox2 = new QComboBox(group);
    ComboBox2->setObjectName("ComboBox2");
    for (std::uint32_t rate : CPBaudRates) ComboBox2->addItem(QString::number(rate));
    Edit1 = new QLineEdit(group);
    Edit1->setObjectName("Edit1");
    Edit1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), Edit1));
    Button1 = new QPushButton(QStringLiteral("Сканировать сеть"), group);
    Button1->setObjectName("Button1");
    auto* form = new QFormLayout(group);
    form->addRow(QStringLiteral("&Порт"), ComboBox1);
    form->addRow(QStringLiteral("&Скорость"), ComboBox2);
    form->addRow(QStringLiteral("&Адрес устройства"), Edit1);
    form->addRow(QString(), Button1);

    Button2 = new QPushButton(QStringLiteral("OK"), this);
    Button2->setDefault(true);
    Button3 = new QPushButton(QStringLiteral("Отмена"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Button1, &QPushButton::clicked, this, [this] { ScanExecute(); });
    connect(Button2, &QPushButton::clicked, this, [this] { OKExecute(); });
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
    connect(FPorts, &TPortWatcher::PortsChanged, this, [this] { SetPortItems(ComboBox1, FPorts->Ports()); });
}

TCPSetupDialog::~TCPSetupDialog() {
    // The scan form joins its thread before its master goes.
    delete ScanDialog;
}

void TCPSetupDialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    FPorts->Start();
    SetPortItems(ComboBox1, FPorts->Ports());
    const int port = Master ? ComboBox1->findText(Q(Master->PortName)) : -1;
    ComboBox1->setCurrentIndex(port);
    if (port < 0) ComboBox1->setEditText(QString());
    ComboBox2->setCurrentIndex(Master ? ComboBox2->findText(QString::number(Master->BaudRate)) : -1);
    Edit1->setText(QString::number(Address));
    Edit1->selectAll();
}

void TCPSetupDialog::hideEvent(QHideEvent* Event) {
    FPorts->Stop();
    QDialog::hideEvent(Event);
}

void TCPSetupDialog::OKExecute() {
    if (ComboBox1->currentText().isEmpty()) {
        ComboBox1->setFocus();
        ShowErrorBox(this, rtl::LoadStr(1601));
        return;
    }
    if (ComboBox2->currentIndex() < 0) {
        ComboBox2->setFocus();
        ShowErrorBox(this, rtl::LoadStr(1602));
        return;
    }
    bool ok = false;
    const int address = Edit1->text().toInt(&ok);
    if (!ok || address < kCPMinAddress || address > kCPMaxAddress) {
        Edit1->setFocus();
        Edit1->selectAll();
        ShowErrorBox(this, rtl::Format(rtl::LoadStr(1605), kCPMinAddress, kCPMaxAddress));
        return;
    }
    if (Master) {
        Master->PortName = ComboBox1->currentText().toStdString();
        Master->BaudRate = static_cast<std::uint32_t>(CPBaudRates[ComboBox2->currentIndex()]);
    }
    Address = address;
    accept();
}

void TCPSetupDialog::ScanExecute() {
    if (Master) ScanDialog->Master.PortName = Master->PortName;
    ScanDialog->LoadSettings(RegKey);
    if (ScanDialog->exec() != QDialog::Accepted || ScanDialog->Choice.empty()) return;
    const TScanResultItem& found = ScanDialog->Choice.front();
    if (Master) {
        Master->PortName = found.PortName;
        Master->BaudRate = found.BaudRate;
        Master->Parity = found.Parity;
        Master->StopBits = found.StopBits;
    }
    Address = static_cast<int>(found.Address);
    ScanDialog->SaveSettings(RegKey);
    accept();
}
