#include "configurator/editors/Cpbrightnessdialogunit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "configurator/core/CPMaster.h"
#include "configurator/core/Cppaneldialogs.h"
#include "ui/Messageboxes.h"

using namespace Configurator;

TCPBrightnessDialog::TCPBrightnessDialog(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("CPBrightnessDialog"));
    setWindowTitle(QStringLiteral("Параметры табло"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto* shown = new QGroupBox(QStringLiteral("Отображение"), this);
    TrackBar1 = new QSlider(Qt::Horizontal, shown);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setRange(CPBrightnessMin, CPBrightnessMax);
    TrackBar1->setValue(0);
    TrackBar1->setTickPosition(QSlider::TicksAbove);
    TrackBar1->setTickInterval(1);
    TrackBar1->setPageStep(4);
    TrackBar1->setMinimumWidth(240);
    Label2 = new QLabel(QStringLiteral("0"), shown);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setMinimumWidth(Label2->fontMetrics().horizontalAdvance(QStringLiteral("-00")));
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* shownRow = new QHBoxLayout(shown);
    shownRow->addWidget(new QLabel(QStringLiteral("Яркость"), shown));
    shownRow->addWidget(Label2);
    shownRow->addWidget(TrackBar1, 1);

    auto* link = new QGroupBox(QStringLiteral("Связь"), this);
    ComboBox1 = new QComboBox(link);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    for (std::uint32_t rate : CPPanelSpeeds) ComboBox1->addItem(QString::number(rate));
    Edit1 = new QSpinBox(link);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setRange(1, 254);
    Edit1->setValue(1);
    auto* form = new QFormLayout(link);
    auto* speedLabel = new QLabel(QStringLiteral("&Скорость"), link);
    speedLabel->setBuddy(ComboBox1);
    auto* addressLabel = new QLabel(QStringLiteral("&Адрес устройства"), link);
    addressLabel->setBuddy(Edit1);
    form->addRow(speedLabel, ComboBox1);
    form->addRow(addressLabel, Edit1);

    ReadButton = new QPushButton(QStringLiteral("&Прочитать"), this);
    ReadButton->setObjectName(QStringLiteral("ReadButton"));
    WriteButton = new QPushButton(QStringLiteral("&Записать"), this);
    WriteButton->setObjectName(QStringLiteral("WriteButton"));
    ExitButton = new QPushButton(QStringLiteral("Выход"), this);
    ExitButton->setObjectName(QStringLiteral("ExitButton"));
    for (QPushButton* b : {ReadButton, WriteButton, ExitButton}) b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ReadButton);
    buttons->addWidget(WriteButton);
    buttons->addWidget(ExitButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(shown);
    layout->addWidget(link);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(TrackBar1, &QSlider::valueChanged, this, [this](int value) { Label2->setText(QString::number(value)); });
    connect(ReadButton, &QPushButton::clicked, this, &TCPBrightnessDialog::ReadActionExecute);
    connect(WriteButton, &QPushButton::clicked, this, &TCPBrightnessDialog::WriteActionExecute);
    connect(ExitButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TCPBrightnessDialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    ComboBox1->setCurrentIndex(Master ? CPSpeedCode(Master->BaudRate) : -1);
    Edit1->setValue(int(Address));
}

void TCPBrightnessDialog::Show(const TCPPanelMessage& message) {
    MessageBox(this, message.Text, std::string(), TMsgButtons::Ok,
               message.Kind == TCPPanelMessage::Information ? TMsgIcon::Information : TMsgIcon::Error);
}

void TCPBrightnessDialog::ReadActionExecute() {
    if (!Master) return;
    const TCPPanelRead read = ReadPanelBrightness(*Master, std::uint8_t(Address));
    if (read.Brightness) TrackBar1->setValue(*read.Brightness);
    if (read.Message) Show(*read.Message);
}

void TCPBrightnessDialog::WriteActionExecute() {
    if (!Master) return;
    for (const TCPPanelMessage& message :
         WritePanelSettings(*Master, std::uint8_t(Address), TrackBar1->value(), Edit1->value(), ComboBox1->currentIndex()))
        Show(message);
    if (ComboBox1->currentIndex() < 0) ComboBox1->setFocus();
}
