#pragma once
// The configurator's about box: name, description, version, the maker's
// line and the support address as a mail link.

#include <QDialog>

class QLabel;
class QPushButton;

class TAboutDialog : public QDialog {
    Q_OBJECT
public:
    // The version is the application's (set by the program from its build).
    explicit TAboutDialog(QWidget* Owner);

    QLabel* Label2;  // program name
    QLabel* Label1;  // description
    QLabel* Label3;  // version line
    QLabel* Label4;  // maker's line
    QLabel* Label5;  // support address, empty when none is set
    QPushButton* Button1;
};
