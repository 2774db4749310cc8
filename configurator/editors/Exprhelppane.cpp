#include "configurator/editors/Exprhelppane.h"

#include <QFile>
#include <QLineEdit>
#include <QTextDocument>
#include <QUrl>

#include "configurator/core/Exprhelplinks.h"

TExprHelpPane::TExprHelpPane(QWidget* parent, QLineEdit* edit) : THtmlPane(parent), FEdit(edit) {
    // The pane's own handler leaves "app:" links alone; this one takes them.
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { ApplyExprHelpLink(*FEdit, *this, url.toString()); });
}

QVariant TExprHelpPane::loadResource(int type, const QUrl& name) {
    if (name.scheme() != QLatin1String("res")) return THtmlPane::loadResource(type, name);
    if (type != QTextDocument::ImageResource) return {};
    QFile file(QStringLiteral(":/mervane/help/%1.png").arg(name.path().toLower()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

bool ApplyExprHelpLink(QLineEdit& edit, THtmlPane& pane, const QString& link) {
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
