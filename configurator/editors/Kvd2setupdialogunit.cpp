#include "configurator/editors/Kvd2setupdialogunit.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <exception>

#include "configurator/core/Mainformstartup.h"
#include "platform/RegistryIniFile.h"
#include "ui/Editwidgets.h"
#include "ui/Messageboxes.h"
#include "ui/Messageboxprompt.h"
#include "ui/Portwatcher.h"
#include "ui/Qtext.h"

using namespace Configurator;

namespace {

const char* const kKVD2AddressHint = "Адрес табло в сети Modbus (от 1 до 8)";

QSpinBox* KVD2Number(QWidget* Parent, const char* Name, int Min, int Max, int Value) {
    QSpinBox* box = MakeNumberBox(Parent, Name, Min, Max, Value);
    box->setMinimumWidth(90);
    return box;
}

QComboBox* KVD2BaudCombo(QWidget* Parent, const char* Name) {
    auto* combo = new QComboBox(Parent);
    combo->setObjectName(Name);
    for (std::uint32_t baud : KVD2BaudRates) combo->addItem(QString::number(baud), baud);
    combo->setCurrentIndex(0);
    return combo;
}

// A number text into the box; anything else leaves the box as it is.
void ShowKVD2Number(QSpinBox* Box, const std::string& Text) {
    bool ok = false;
    const int value = Q(Text).toInt(&ok);
    if (ok) Box->setValue(value);
}

// The wait cursor for an exchange that blocks the window.
class TKVD2BusyCursor {
public:
    TKVD2BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TKVD2BusyCursor() { QApplication::restoreOverrideCursor(); }
    TKVD2BusyCursor(const TKVD2BusyCursor&) = delete;
    TKVD2BusyCursor& operator=(const TKVD2BusyCursor&) = delete;
};

}  // namespace

TKVD2SetupDialog::TKVD2SetupDialog(QWidget* Owner) : QDialog(Owner), FPortWatch(new TPortWatcher(this)) {
    setObjectName("KVD2SetupDialog");
    setWindowTitle(QStringLiteral("Настройка табло КВД-2"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto* conn = new QGroupBox(QStringLiteral("Параметры связи с табло"), this);
    cbbConnPort = new QComboBox(conn);
    cbbConnPort->setObjectName("cbbConnPort");
    cbbConnPort->setEditable(true);
    cbbConnPort->setInsertPolicy(QComboBox::NoInsert);
    cbbConnPort->setMinimumContentsLength(12);
    cbbConnPort->lineEdit()->setPlaceholderText(QStringLiteral("выберите порт"));
    cbbConnBaudrate = KVD2BaudCombo(conn, "cbbConnBaudrate");
    edtConnAddress = KVD2Number(conn, "edtConnAddress", 1, 247, 1);
    edtConnAddress->setToolTip(QString::fromUtf8(kKVD2AddressHint));
    auto* connForm = new QFormLayout(conn);
    connForm->addRow(QStringLiteral("COM-&порт"), cbbConnPort);
    connForm->addRow(QStringLiteral("&Скорость"), cbbConnBaudrate);
    connForm->addRow(QStringLiteral("&Адрес"), edtConnAddress);

    auto* param = new QGroupBox(QStringLiteral("Настройки табло"), this);
    cbbParamBaudrate = KVD2BaudCombo(param, "cbbParamBaudrate");
    edtParamAddress = KVD2Number(param, "edtParamAddress", 1, 247, 1);
    edtParamAddress->setToolTip(QString::fromUtf8(kKVD2AddressHint));
    edtParamFontSize = KVD2Number(param, "edtParamFontSize", 0, 10, 0);
    edtParamBrightness = KVD2Number(param, "edtParamBrightness", 0, 255, 0);
    auto* paramForm = new QFormLayout(param);
    paramForm->addRow(QStringLiteral("С&корость"), cbbParamBaudrate);
    paramForm->addRow(QStringLiteral("А&дрес"), edtParamAddress);
    paramForm->addRow(QStringLiteral("&Размер шрифта"), edtParamFontSize);
    paramForm->addRow(QStringLiteral("&Яркость"), edtParamBrightness);

    btnRead = new QPushButton(QStringLiteral("Прочитать из табло"), this);
    btnRead->setObjectName("btnRead");
    btnWrite = new QPushButton(QStringLiteral("Записать в табло"), this);
    btnWrite->setObjectName("btnWrite");
    btnExit = new QPushButton(QStringLiteral("Выход"), this);
    btnExit->setObjectName("btnExit");
    btnExit->setDefault(true);

    auto* groups = new QHBoxLayout;
    // Room for a port's path on the left.
    groups->addWidget(conn, 5);
    groups->addWidget(param, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnRead);
    buttons->addWidget(btnWrite);
    buttons->addStretch();
    buttons->addWidget(btnExit);
    auto* main = new QVBoxLayout(this);
    main->addLayout(groups);
    main->addStretch();
    main->addLayout(buttons);
    setFixedSize(553, 247);

    connect(btnRead, &QPushButton::clicked, this, [this] { ReadClick(); });
    connect(btnWrite, &QPushButton::clicked, this, [this] { WriteClick(); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::accept);
    connect(FPortWatch, &TPortWatcher::PortsChanged, this,
            [this](const QStringList& ports, const QStringList& previous) { PortsChanged(ports, previous); });
}

TKVD2SetupForm TKVD2SetupDialog::FormValues() const {
    TKVD2SetupForm form;
    form.Port = cbbConnPort->currentText().toStdString();
    form.ConnBaudIndex = cbbConnBaudrate->currentIndex();
    form.ConnAddress = edtConnAddress->cleanText().toStdString();
    form.ParamBaudIndex = cbbParamBaudrate->currentIndex();
    form.ParamAddress = edtParamAddress->cleanText().toStdString();
    form.ParamFontSize = edtParamFontSize->cleanText().toStdString();
    form.ParamBrightness = edtParamBrightness->cleanText().toStdString();
    return form;
}

void TKVD2SetupDialog::ShowFormValues(const TKVD2SetupForm& Form) {
    cbbConnPort->setEditText(Q(Form.Port));
    cbbConnBaudrate->setCurrentIndex(Form.ConnBaudIndex);
    ShowKVD2Number(edtConnAddress, Form.ConnAddress);
    cbbParamBaudrate->setCurrentIndex(Form.ParamBaudIndex);
    ShowKVD2Number(edtParamAddress, Form.ParamAddress);
    ShowKVD2Number(edtParamFontSize, Form.ParamFontSize);
    ShowKVD2Number(edtParamBrightness, Form.ParamBrightness);
}

void TKVD2SetupDialog::showEvent(QShowEvent* Event) {
    FPortWatch->Start();
    SetPortItems(cbbConnPort, FPortWatch->Ports());
    TKVD2SetupForm form = FormValues();
    LoadKVD2Setup(rtl::TRegistryIniFile(ConfiguratorKey, rtl::KEY_READ), FDeviceAddress, form);
    ShowFormValues(form);
    QDialog::showEvent(Event);
}

void TKVD2SetupDialog::hideEvent(QHideEvent* Event) {
    FPortWatch->Stop();
    try {
        rtl::TRegistryIniFile ini(ConfiguratorKey, rtl::KEY_WRITE);
        SaveKVD2Setup(ini, FormValues());
    } catch (const std::exception& e) {
        // The dialog closes all the same; only the values are not kept.
        TMessageBoxPrompt(this).ShowException(e);
    }
    QDialog::hideEvent(Event);
}

void TKVD2SetupDialog::PortsChanged(const QStringList& Ports, const QStringList& Previous) {
    const QString text = cbbConnPort->currentText();
    SetPortItems(cbbConnPort, Ports);
    // The adapter in use was unplugged; a name being typed is left alone.
    if (Previous.contains(text) && !Ports.contains(text)) cbbConnPort->setEditText(QString());
}

void TKVD2SetupDialog::Refuse(const TKVD2Refusal& Refusal) {
    QWidget* control = nullptr;
    switch (Refusal.Field) {
        case TKVD2Field::Port: control = cbbConnPort; break;
        case TKVD2Field::ConnAddress: control = edtConnAddress; break;
        case TKVD2Field::ParamBaudrate: control = cbbParamBaudrate; break;
        case TKVD2Field::ParamAddress: control = edtParamAddress; break;
        case TKVD2Field::FontSize: control = edtParamFontSize; break;
        case TKVD2Field::Brightness: control = edtParamBrightness; break;
    }
    control->setFocus();
    ShowErrorBox(this, Refusal.Text);
}

void TKVD2SetupDialog::ReadClick() {
    TKVD2SetupForm form = FormValues();
    TKVD2Connection connection;
    if (const auto refusal = CheckKVD2Connection(form, connection)) return Refuse(*refusal);
    try {
        TKVD2Settings settings;
        {
            TKVD2BusyCursor busy;
            settings = ReadKVD2Settings(connection);
        }
        ShowKVD2Settings(settings, form);
        ShowFormValues(form);
    } catch (const std::exception& e) {
        TMessageBoxPrompt(this).ShowException(e);
        return;
    }
    MessageBox(this, "Настройки загружены из табло", "", TMsgButtons::Ok, TMsgIcon::Information);
}

void TKVD2SetupDialog::WriteClick() {
    TKVD2Connection connection;
    TKVD2Settings settings;
    if (const auto refusal = CheckKVD2Write(FormValues(), connection, settings)) return Refuse(*refusal);
    try {
        TKVD2BusyCursor busy;
        WriteKVD2Settings(connection, settings);
    } catch (const std::exception& e) {
        TMessageBoxPrompt(this).ShowException(e);
        return;
    }
    MessageBox(this, "Настройки записаны табло", "", TMsgButtons::Ok, TMsgIcon::Information);
}

void ShowKVD2SetupDialog(QWidget* Owner, std::optional<int> DeviceAddress) {
    TKVD2SetupDialog dialog(Owner);
    if (DeviceAddress) dialog.SetDeviceAddress(*DeviceAddress);
    dialog.exec();
}
