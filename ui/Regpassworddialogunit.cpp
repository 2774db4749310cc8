/*
 * Asks for a password and lets the dialog close with OK only when CheckPasswordText accepts it.
 * The three read-only lines are left empty here for the owner to fill before showing. After
 * acceptance the owner reads Password() and the state of CheckBoxStore, which nothing in the
 * dialog acts on.
 */
#include "ui/Regpassworddialogunit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Messageboxes.h"

// The empty text needs its own test, since the loop would pass it as Ok. Codes 32 to 122 are
// accepted: "z" is 122 and passes, "{" is 123 and fails, as do Cyrillic letters.
TPasswordCheck CheckPasswordText(const QString& Password) {
    if (Password.isEmpty()) return TPasswordCheck::Empty;
    for (QChar c : Password)
        if (c.unicode() < 32 || c.unicode() > 122) return TPasswordCheck::BadCharacters;
    return TPasswordCheck::Ok;
}

TRegPasswordDialog::TRegPasswordDialog(QWidget* Owner) : QDialog(Owner) {
    setWindowTitle(QStringLiteral("Авторизация"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // These edits have no parent yet; the dialog takes them over when the form joins its main
    // layout.
    auto readOnly = [] {
        auto* edit = new QLineEdit;
        edit->setReadOnly(true);
        return edit;
    };
    EditConnection = readOnly();
    EditDevice = readOnly();
    EditUser = readOnly();
    EditPassword = new QLineEdit;
    EditPassword->setEchoMode(QLineEdit::Password);
    CheckBoxStore = new QCheckBox(QStringLiteral("Запомнить пароль до конца работы программы"));
    CheckBoxStore->setChecked(true);
    ButtonOK = new QPushButton(QStringLiteral("OK"));
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"));
    // Leads to the override below, so a click on OK, or Enter through the default button, can't
    // bypass the check.
    connect(ButtonOK, &QPushButton::clicked, this, &TRegPasswordDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Подключение"), EditConnection);
    form->addRow(QStringLiteral("Регистратор"), EditDevice);
    form->addRow(QStringLiteral("Доступ"), EditUser);
    form->addRow(QStringLiteral("Пароль"), EditPassword);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(CheckBoxStore);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    EditPassword->setFocus();
}

// Meaningful after acceptance: each character is then at most 122 and becomes exactly one byte.
std::string TRegPasswordDialog::Password() const { return EditPassword->text().toLatin1().toStdString(); }

// Only the Ok case reaches QDialog::accept. The other two show their message, keep the dialog open
// and return the focus to the password.
void TRegPasswordDialog::accept() {
    switch (CheckPasswordText(EditPassword->text())) {
        case TPasswordCheck::Empty:
            ShowErrorBox(this, "Введите пароль", true);
            break;
        case TPasswordCheck::BadCharacters:
            ShowErrorBox(this,
                         "Ошибка. Недопустимые символы в пароле.\nСледует использовать только цифры и "
                         "буквы латинского алфавита\n",
                         true);
            break;
        case TPasswordCheck::Ok:
            QDialog::accept();
            return;
    }
    EditPassword->setFocus();
}
