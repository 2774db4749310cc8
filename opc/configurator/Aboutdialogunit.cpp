#include "opc/configurator/Aboutdialogunit.h"

#include <QCoreApplication>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Htmlutils.h"
#include "ui/Messageboxes.h"
#include "ui/Regaboutdialogunit.h"

TAboutDialog::TAboutDialog(QWidget* Owner) : QDialog(Owner) {
    setWindowTitle(QStringLiteral("О программе"));
    const TAboutSettings settings = ReadAboutSettings();
    Label2 = new QLabel(QStringLiteral("Quandrelo"));
    QFont big = Label2->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.6);
    Label2->setFont(big);
    Label1 = new QLabel(QStringLiteral("Конфигурирование OPC-сервера Варноко"));
    const QString version = QCoreApplication::applicationVersion();
    Label3 = new QLabel(version.isEmpty() ? QStringLiteral("Версия  1.0") : QStringLiteral("Версия %1").arg(version));
    Label4 = new QLabel(QString::fromStdString(
        AboutMakerText(settings, static_cast<unsigned>(QDate::currentDate().year()))));
    Label5 = new QLabel;
    if (!settings.SupportEMail.empty()) {
        const std::string escaped = HtmlEncodeText(settings.SupportEMail);
        Label5->setText(QString::fromStdString("<a href=\"mailto:" + escaped + "\">" + escaped + "</a>"));
        Label5->setToolTip(QStringLiteral("mailto:") + QString::fromStdString(settings.SupportEMail));
        Label5->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        connect(Label5, &QLabel::linkActivated, this,
                [this] { OpenMailLink(Label5->toolTip().toStdString()); });
    }
    for (QLabel* l : {Label2, Label1, Label3, Label4}) l->setTextFormat(Qt::PlainText);
    Button1 = new QPushButton(QStringLiteral("OK"));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    for (QLabel* l : {Label2, Label1, Label3, Label4, Label5}) layout->addWidget(l);
    layout->addStretch();
    layout->addWidget(Button1, 0, Qt::AlignRight);
    setMinimumSize(312, 189);
}
