#pragma once
// The expression help page beside an expression edit: its "app:" links
// insert a variable or a function into the edit or scroll the page to a
// description, and its "res:" pictures come from the program's resources.

#include "ui/Htmlpane.h"

class QLineEdit;

class TExprHelpPane : public THtmlPane {
    Q_OBJECT
public:
    // Links act on edit, which outlives the pane.
    TExprHelpPane(QWidget* parent, QLineEdit* edit);

protected:
    // A "res:NAME" picture is the resource ":/mervane/help/NAME.png"; none
    // when the program carries no such picture.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QLineEdit* FEdit;
};

// What a click on the link does to the edit: true when the link was the
// page's own, whether or not it changed anything.
bool ApplyExprHelpLink(QLineEdit& edit, THtmlPane& pane, const QString& link);
