#include "opc/configurator/Netdialogunits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/Enumports.h"
#include "platform/StringList.h"
#include "ui/Helpcontext.h"
#include "ui/Messageboxes.h"

namespace {

QStringList ReadPorts() {
    rtl::TStringList list;
    EnumComPorts(&list);
    QStringList out;
    for (int i = 0; i < list.Count(); ++i) out << QString::fromStdString(list[i]);
    return out;
}

// The tag, the time-sync box and the buttons both dialogs share.
struct Frame {
    QFormLayout* form;
    QLineEdit* name;
    QCheckBox* sync;
    QPushButton* ok;
    QPushButton* cancel;
};

Frame BuildFrame(QDialog* dialog) {
    Frame f;
    f.form = new QFormLayout;
    f.form->setLabelAlignment(Qt::AlignRight);
    f.name = new QLineEdit;
    f.name->setMaxLength(32);
    auto* label = new QLabel(QStringLiteral("Т&эг сети"));
    label->setBuddy(f.name);
    f.form->addRow(label, f.name);
    f.sync = new QCheckBox(QStringLiteral("Синхронизация &времени"));
    f.ok = new QPushButton(QStringLiteral("OK"));
    f.ok->setDefault(true);
    f.cancel = new QPushButton(QStringLiteral("Отмена"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(f.ok);
    buttons->addWidget(f.cancel);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(f.form);
    layout->addWidget(f.sync);
    layout->addStretch();
    layout->addLayout(buttons);
    QObject::connect(f.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->setMinimumWidth(260);
    return f;
}

void AddRow(QFormLayout* form, const char* text, QWidget* field) {
    auto* label = new QLabel(QString::fromUtf8(text));
    label->setBuddy(field);
    form->addRow(label, field);
}

QComboBox* PickList(const QStringList& items) {
    auto* box = new QComboBox;
    box->addItems(items);
    return box;
}

// The tag checks both dialogs run first; false after the box.
bool CheckTag(QLineEdit* edit, const TQuandrelo& config, const TOPCCfgNetwork& network, bool isNew) {
    const std::string name = edit->text().toStdString();
    const TCfgCheck check = name.empty() ? cfgEmpty
                            : isNew      ? config.CheckNewNetworkName(name)
                                         : config.CheckNetworkName(&network, name);
    if (check == cfgOk) return true;
    ShowErrorBox(nullptr, rtl::LoadStr(check == cfgEmpty ? 46 : check == cfgUsed ? 47 : 48));
    edit->setFocus();
    return false;
}

}  // namespace

TNetSerialDialog::TNetSerialDialog(QWidget* Owner, const TQuandrelo& Config, TOPCCfgNetwork& Network, bool IsNew)
    : QDialog(Owner), FConfig(Config), FNetwork(Network), FIsNew(IsNew) {
    SetHelpContext(this, 161);
    Frame f = BuildFrame(this);
    Edit1 = f.name;
    CheckBox1 = f.sync;
    Button1 = f.ok;
    Button2 = f.cancel;
    ComboBox1 = new QComboBox;
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->lineEdit()->setMaxLength(32);
    ComboBox2 = PickList({"1200", "9600", "19200", "38400", "57600", "115200", "230400"});
    ComboBox3 = PickList({QStringLiteral("нет"), QStringLiteral("нечетный"), QStringLiteral("четный")});
    ComboBox4 = PickList({"1", "2"});
    AddRow(f.form, "&Порт", ComboBox1);
    AddRow(f.form, "&Скорость", ComboBox2);
    AddRow(f.form, "&Четность", ComboBox3);
    AddRow(f.form, "Стоп &бит", ComboBox4);

    FPorts = ReadPorts();
    ComboBox1->addItems(FPorts);
    Edit1->setText(QString::fromStdString(Network.name));
    ComboBox1->setEditText(!Network.port.empty() || FPorts.isEmpty() ? QString::fromStdString(Network.port)
                                                                      : FPorts.front());
    ComboBox2->setCurrentIndex(ComboBox2->findText(QString::number(Network.baudrate)));
    ComboBox3->setCurrentIndex(Network.parity >= 0 && Network.parity <= 2 ? Network.parity : -1);
    ComboBox4->setCurrentIndex(Network.stopbits == 0 ? 0 : 1);
    CheckBox1->setChecked(Network.TimeSync);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    // Ports come and go with adapters; until a shared watcher exists the
    // list is read again every half second and rebuilt when it changed.
    FPortTimer = new QTimer(this);
    connect(FPortTimer, &QTimer::timeout, this, [this] {
        if (ReadPorts() != FPorts) PortsChanged();
    });
    FPortTimer->start(500);
}

void TNetSerialDialog::PortsChanged() {
    const QString text = ComboBox1->currentText();
    FPorts = ReadPorts();
    {
        const QSignalBlocker block(ComboBox1);
        ComboBox1->clear();
        ComboBox1->addItems(FPorts);
    }
    ComboBox1->setEditText(FPorts.contains(text) ? text : QString());
}

void TNetSerialDialog::Button1Click() {
    if (!CheckTag(Edit1, FConfig, FNetwork, FIsNew)) return;
    const std::string port = ComboBox1->currentText().toStdString();
    const TCfgCheck check = port.empty() ? cfgEmpty : FConfig.CheckNetworkPort(&FNetwork, port, FIsNew);
    if (check != cfgOk) {
        ShowErrorBox(nullptr, rtl::LoadStr(check == cfgEmpty ? 50 : check == cfgUsed ? 51 : 52));
        ComboBox1->setFocus();
        return;
    }
    if (ComboBox2->currentIndex() < 0) {
        ShowErrorBox(nullptr, rtl::LoadStr(53));
        ComboBox2->setFocus();
        return;
    }
    if (ComboBox3->currentIndex() < 0) {
        ShowErrorBox(nullptr, rtl::LoadStr(54));
        ComboBox3->setFocus();
        return;
    }
    FNetwork.name = Edit1->text().toStdString();
    FNetwork.port = port;
    FNetwork.baudrate = ComboBox2->currentText().toInt();
    FNetwork.parity = ComboBox3->currentIndex();
    FNetwork.stopbits = ComboBox4->currentIndex();
    FNetwork.TimeSync = CheckBox1->isChecked();
    accept();
}

TNetEthernetDialog::TNetEthernetDialog(QWidget* Owner, const TQuandrelo& Config, TOPCCfgNetwork& Network, bool IsNew)
    : QDialog(Owner), FConfig(Config), FNetwork(Network), FIsNew(IsNew) {
    SetHelpContext(this, 162);
    Frame f = BuildFrame(this);
    Edit1 = f.name;
    CheckBox1 = f.sync;
    Button1 = f.ok;
    Button2 = f.cancel;
    Edit2 = new QLineEdit;
    Edit2->setMaxLength(32);
    AddRow(f.form, "&Адрес", Edit2);
    Edit1->setText(QString::fromStdString(Network.name));
    Edit2->setText(QString::fromStdString(Network.eth_host));
    CheckBox1->setChecked(Network.TimeSync);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TNetEthernetDialog::Button1Click() {
    if (!CheckTag(Edit1, FConfig, FNetwork, FIsNew)) return;
    if (Edit2->text().isEmpty()) {
        ShowErrorBox(nullptr, rtl::LoadStr(49));
        Edit2->setFocus();
        return;
    }
    FNetwork.name = Edit1->text().toStdString();
    FNetwork.eth_host = Edit2->text().toStdString();
    FNetwork.TimeSync = CheckBox1->isChecked();
    accept();
}
