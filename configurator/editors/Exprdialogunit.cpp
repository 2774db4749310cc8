#include "configurator/editors/Exprdialogunit.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "base/cp1251.h"
#include "configurator/core/Exprhelplinks.h"
#include "configurator/core/Mainformstartup.h"
#include "configurator/editors/Keptdialog.h"
#include "model/Regconfig.h"
#include "model/Regmathhelpunit.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "ui/Helpcontext.h"
#include "ui/Htmlpane.h"
#include "ui/Messageboxes.h"
#include "ui/Qtext.h"
#include "ui/Utilsunit.h"

namespace {

const rtl::StringTable ExprDialogTexts({{1824, "Выражение корректно"}});

constexpr int ExprDialogHelpContext = 201;

QString FromCp1251(const std::string& text) { return QString::fromStdString(cp1251_full_to_utf8(text)); }

}  // namespace

TExprHelpPane::TExprHelpPane(QWidget* Parent) : QTextBrowser(Parent) {
    setObjectName(QStringLiteral("HtmlViewer1"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setWordWrapMode(QTextOption::WordWrap);
    OpenExternal = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

void TExprHelpPane::SetDocumentSource(std::string html) {
    FSource = std::move(html);
    setHtml(QString::fromStdString(FSource));
}

bool TExprHelpPane::FollowLink(const QString& link) {
    return FollowPageLink(
        link, [this](const QString& anchor) { scrollToAnchor(anchor); }, OpenExternal);
}

QVariant TExprHelpPane::loadResource(int Type, const QUrl& Name) {
    if (Name.scheme() != QLatin1String("res")) return QTextBrowser::loadResource(Type, Name);
    // The program's pictures are named in upper case, as the page's links
    // need not be; a missing one shows no picture.
    QFile picture(QStringLiteral(":/mervane/") + Name.path().toUpper());
    if (Name.path().isEmpty() || !picture.open(QIODevice::ReadOnly)) return {};
    return picture.readAll();
}

bool ApplyExprHelpLink(QLineEdit& edit, TExprHelpPane& pane, const QString& link) {
    const TExprHelpAction action = ExprHelpLinkAction(link.toStdString());
    switch (action.Kind) {
        case TExprHelpAction::Insert:
            edit.insert(QString::fromStdString(action.Text));  // replaces the selection
            edit.setCursorPosition(edit.cursorPosition() - action.CaretBack);
            edit.setFocus();
            break;
        case TExprHelpAction::Scroll: pane.scrollToAnchor(QString::fromStdString(action.Anchor)); break;
        case TExprHelpAction::Ignore:
        case TExprHelpAction::Browser: break;
    }
    return action.Kind != TExprHelpAction::Browser;
}

void LinkExprHelpPane(TExprHelpPane& pane, QLineEdit& edit) {
    QObject::connect(&pane, &QTextBrowser::anchorClicked, &pane, [&pane, &edit](const QUrl& url) {
        if (!ApplyExprHelpLink(edit, pane, url.toString())) pane.FollowLink(url.toString());
    });
}

TExprDialog::TExprDialog(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("ExprDialog"));
    setWindowTitle(QStringLiteral("Выражение"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    SetHelpContext(this, ExprDialogHelpContext);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->installEventFilter(this);
    auto* label = new QLabel(QStringLiteral("&Текст"), this);
    label->setBuddy(Edit1);
    HtmlViewer1 = new TExprHelpPane(this);
    CheckButton = new QPushButton(QStringLiteral("&Проверить"), this);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);

    auto* text = new QHBoxLayout;
    text->addWidget(label);
    text->addWidget(Edit1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CheckButton);
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(text);
    layout->addWidget(HtmlViewer1, 1);
    layout->addLayout(buttons);
    resize(720, 520);

    connect(OKButton, &QPushButton::clicked, this, [this] { OKExecute(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(CheckButton, &QPushButton::clicked, this, [this] { CheckExecute(); });
    connect(HtmlViewer1, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { HelpLinkClicked(url.toString(QUrl::FullyEncoded)); });
}

void TExprDialog::Prepare(const TRegConfig* Config, int Kind, const std::string& Text, int Mode,
                          const std::string& ChannelName) {
    FConfig = Config;
    FKind = Kind;
    FExpression = Text;
    FMode = Mode;
    FChannelName = ChannelName;
}

int TExprDialog::Execute(const TRegConfig* Config, int Kind, const std::string& Text, int Mode,
                         const std::string& ChannelName) {
    Prepare(Config, Kind, Text, Mode, ChannelName);
    return exec();
}

void TExprDialog::showEvent(QShowEvent* Event) {
    if (!Event->spontaneous()) {
        LoadFormPlacementByNameFromRegistry(this, Configurator::ConfiguratorKey);
        if (FConfig) {
            TMathHelpWriter page;
            MakeMathHelpPage(page, *FConfig, FKind, FMode, rtl::Utf8ToUtf16(FChannelName));
            HtmlViewer1->setHtml(QString::fromStdU16String(page.Text()));
        }
        const QString text = FromCp1251(FExpression);
        // A longer stored text is shown whole, not cut: the limit only
        // stops typing beyond it.
        if (FConfig) Edit1->setMaxLength(std::max<int>(FConfig->Info.MaxExpressionLength, int(text.size())));
        Edit1->setText(text);
        Edit1->selectAll();
        Edit1->setFocus();
    }
    QDialog::showEvent(Event);
}

void TExprDialog::hideEvent(QHideEvent* Event) {
    if (!Event->spontaneous()) SaveFormPlacementByNameToRegistry(this, Configurator::ConfiguratorKey);
    QDialog::hideEvent(Event);
}

bool TExprDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Edit1) {
        if (Event->type() == QEvent::FocusOut) {
            FKeptStart = Edit1->hasSelectedText() ? Edit1->selectionStart() : -1;
            FKeptLength = static_cast<int>(Edit1->selectedText().size());
        } else if (Event->type() == QEvent::FocusIn) {
            FKeptStart = -1;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

std::string TExprDialog::EditText() const { return utf8_to_cp1251(Edit1->text().toStdString()); }

bool TExprDialog::CheckExpression(const std::string& Text) {
    if (!FConfig) return false;
    const TRegInfo::TRegExprCheckResult result = FConfig->Info.CheckExpression(Text, FMode);
    if (result.Type == 0) return true;
    ShowErrorBox(this, rtl::Utf16ToUtf8(result.GetText()));
    Edit1->setFocus();
    if (result.Position >= 0 && static_cast<std::size_t>(result.Position) <= Text.size())
        Edit1->setCursorPosition(result.Position);
    return false;
}

void TExprDialog::OKExecute() {
    const std::string text = EditText();
    if (!CheckExpression(text)) return;
    FExpression = text;
    accept();
}

void TExprDialog::CheckExecute() {
    if (CheckExpression(EditText()))
        MessageBox(this, rtl::LoadStr(1824), std::string(), TMsgButtons::Ok, TMsgIcon::Information);
}

void TExprDialog::HelpLinkClicked(const QString& Link) {
    const TExprHelpAction action = ExprHelpLinkAction(Link.toStdString());
    switch (action.Kind) {
        case TExprHelpAction::Browser: HtmlViewer1->FollowLink(Link); break;
        case TExprHelpAction::Insert:
            if (!Edit1->hasFocus() && FKeptStart >= 0) Edit1->setSelection(FKeptStart, FKeptLength);
            Edit1->insert(Q(action.Text));
            Edit1->setCursorPosition(Edit1->cursorPosition() - action.CaretBack);
            Edit1->setFocus();
            break;
        case TExprHelpAction::Scroll: HtmlViewer1->scrollToAnchor(Q(action.Anchor)); break;
        case TExprHelpAction::Ignore: break;
    }
}

TExprDialog& SharedExprDialog() { return KeptDialog<TExprDialog>(); }

int ExecuteExprDialog(const TRegConfig* Config, int Kind, const std::string& ChannelName, std::string& Text,
                      int Mode) {
    TExprDialog& dialog = SharedExprDialog();
    const int result = dialog.Execute(Config, Kind, Text, Mode, ChannelName);
    if (result == QDialog::Accepted) Text = dialog.Expression();
    return result;
}

bool ExecuteExprDialogForControl(const TRegConfig* Config, int Kind, const std::string& ChannelName,
                                 QLineEdit* Edit, int Mode) {
    std::string text = utf8_to_cp1251(Edit->text().toStdString());
    if (ExecuteExprDialog(Config, Kind, ChannelName, text, Mode) != QDialog::Accepted) return false;
    Edit->setText(FromCp1251(text));
    return true;
}
