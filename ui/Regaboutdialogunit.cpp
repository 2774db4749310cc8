#include "ui/Regaboutdialogunit.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Format.h"
#include "platform/Registry.h"
#include "ui/Messageboxes.h"
#include "ui/Qtext.h"

TAboutSettings ReadAboutSettings() {
    TAboutSettings settings;
    try {
        rtl::TRegistry reg(rtl::KEY_READ);
        reg.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
        if (reg.OpenKeyReadOnly("\\SOFTWARE\\RecorderSuite\\About")) {
            settings.MakerLine = reg.ReadString("MakerLine");
            settings.SupportEMail = reg.ReadString("SupportEMail");
        }
    } catch (const rtl::Exception&) {
        // A damaged settings file leaves the defaults.
    }
    return settings;
}

std::string AboutMakerText(const TAboutSettings& Settings, unsigned Year) {
    try {
        return rtl::Format(Settings.MakerLine.empty() ? rtl::LoadStr(1307) : Settings.MakerLine, Year);
    } catch (const rtl::Exception&) {
        return Settings.MakerLine;  // a line without a place for the year
    }
}

TRegAboutDialog::TRegAboutDialog(QWidget* Owner, const std::string& ProgramName,
                                 const std::string& Description)
    : QDialog(Owner) {
    setWindowTitle(QStringLiteral("О программе"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    const TAboutSettings settings = ReadAboutSettings();
    const std::string maker = AboutMakerText(settings, static_cast<unsigned>(QDate::currentDate().year()));

    LabelName = new QLabel(Q(ProgramName));
    QFont big = LabelName->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.6);
    LabelName->setFont(big);
    LabelDescription = new QLabel(Q(Description));
    LabelVersion = new QLabel(Q(rtl::Format(rtl::LoadStr(1306), 2u, 1u, 160u, 120u)));
    LabelMaker = new QLabel(Q(maker));
    LinkSupport = new QLabel;
    if (!settings.SupportEMail.empty()) {
        const QString address = Q(settings.SupportEMail);
        LinkSupport->setText(QStringLiteral("<a href=\"mailto:%1\">%2</a>")
                                 .arg(address.toHtmlEscaped(), address.toHtmlEscaped()));
        LinkSupport->setToolTip(QStringLiteral("mailto:") + address);
        LinkSupport->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        connect(LinkSupport, &QLabel::linkActivated, this, [this] { OpenLink(); });
    }
    auto* caption = new QLabel(QStringLiteral("Поддерживаемые версии ПО регистраторов:"));
    LabelVersions = new QLabel(
        Q(rtl::Format(rtl::LoadStr(1305), 1u, 10u, 20u, 2u, 1u, 160u, 1u, 3u, 0u)));
    LabelVersions->setTextFormat(Qt::PlainText);

    ButtonOK = new QPushButton(QStringLiteral("OK"));
    ButtonOK->setDefault(true);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    for (QWidget* w : {static_cast<QWidget*>(LabelName), static_cast<QWidget*>(LabelDescription),
                       static_cast<QWidget*>(LabelVersion), static_cast<QWidget*>(LabelMaker),
                       static_cast<QWidget*>(LinkSupport), static_cast<QWidget*>(caption),
                       static_cast<QWidget*>(LabelVersions)})
        layout->addWidget(w);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TRegAboutDialog::OpenLink() { OpenMailLink(LinkSupport->toolTip().toStdString()); }
