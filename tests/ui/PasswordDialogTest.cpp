#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "ModalBoxes.h"
#include "support/WindowTests.h"
#include "ui/Regpassworddialogunit.h"

class PasswordDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QApplication::setApplicationDisplayName(QStringLiteral("Tallo")); }

    void characterTable_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("expected");
        const int ok = int(TPasswordCheck::Ok), bad = int(TPasswordCheck::BadCharacters);
        QTest::newRow("latin and digits") << "Admin2024" << ok;
        QTest::newRow("space") << " " << ok;
        QTest::newRow("signs 33-64") << "!\"#$%&'()*+,-./:;<=>?@" << ok;
        QTest::newRow("signs 91-96") << "[\\]^_`" << ok;
        QTest::newRow("small z") << "z" << ok;
        QTest::newRow("brace 123") << "a{" << bad;
        QTest::newRow("bar 124") << "|" << bad;
        QTest::newRow("brace 125") << "}" << bad;
        QTest::newRow("tilde 126") << "~" << bad;
        QTest::newRow("cyrillic") << "пароль" << bad;
        QTest::newRow("tab") << "a\tb" << bad;
        QTest::newRow("delete") << QString(QChar(127)) << bad;
        // Not in the 8-bit code page: once turned into '?', it would pass.
        QTest::newRow("outside the code page") << "ab中" << bad;
        QTest::newRow("euro sign") << "€" << bad;
        QTest::newRow("empty") << "" << int(TPasswordCheck::Empty);
    }
    void characterTable() {
        QFETCH(QString, password);
        QFETCH(int, expected);
        QCOMPARE(int(CheckPasswordText(password)), expected);
    }

    void formDefaults() {
        TRegPasswordDialog dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Авторизация"));
        QVERIFY(dialog.CheckBoxStore->isChecked());
        QCOMPARE(dialog.EditPassword->echoMode(), QLineEdit::Password);
        QVERIFY(dialog.EditConnection->isReadOnly());
        QVERIFY(dialog.EditDevice->isReadOnly());
        QVERIFY(dialog.EditUser->isReadOnly());
        QVERIFY(dialog.ButtonOK->isDefault());
    }

    void okRefusesUntilThePasswordIsValid_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << "Введите пароль";
        QTest::newRow("cyrillic") << "пар"
                                  << "Ошибка. Недопустимые символы в пароле.\nСледует использовать "
                                     "только цифры и буквы латинского алфавита\n";
        QTest::newRow("outside the code page") << "ab中" << "Ошибка. Недопустимые символы в пароле.\n"
                                                            "Следует использовать только цифры и "
                                                            "буквы латинского алфавита\n";
    }
    void okRefusesUntilThePasswordIsValid() {
        QFETCH(QString, password);
        QFETCH(QString, message);
        TRegPasswordDialog dialog(nullptr);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.EditPassword->setText(password);
        SeenBox seen;
        AnswerNextBox(seen, [](QMessageBox& box) { PressButton(box, "OK"); });
        dialog.ButtonOK->click();
        QVERIFY(seen.Shown);
        QCOMPARE(seen.Text, message);
        QCOMPARE(seen.Title, QStringLiteral("Tallo"));
        QCOMPARE(seen.Icon, QMessageBox::Critical);
        QVERIFY(seen.TopMost);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(dialog.EditPassword));

        dialog.EditPassword->setText(QStringLiteral("Pa ss_09"));
        dialog.CheckBoxStore->setChecked(false);
        dialog.ButtonOK->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(QString::fromStdString(dialog.Password()), QStringLiteral("Pa ss_09"));
        QVERIFY(!dialog.CheckBoxStore->isChecked());
    }

    void cancelClosesWithoutChecks() {
        TRegPasswordDialog dialog(nullptr);
        dialog.open();
        dialog.ButtonCancel->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
    }
};

RS_WINDOW_TEST(PasswordDialogTest);
#include "PasswordDialogTest.moc"
