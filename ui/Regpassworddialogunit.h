#pragma once
// The login prompt before a protected recorder operation.

#include <QDialog>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

enum class TPasswordCheck { Ok, Empty, BadCharacters };

// The recorder takes the space to the small z only. The characters are
// checked as typed, before any conversion to the 8-bit code page, so a
// character that code page lacks is refused rather than sent as "?".
TPasswordCheck CheckPasswordText(const QString& Password);

class TRegPasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit TRegPasswordDialog(QWidget* Owner);

    // The password's bytes for the login; every character passed the check,
    // so they are the same in every 8-bit code page.
    std::string Password() const;

    QLineEdit* EditConnection;
    QLineEdit* EditDevice;
    QLineEdit* EditUser;
    QLineEdit* EditPassword;
    QCheckBox* CheckBoxStore;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;

    void accept() override;
};
