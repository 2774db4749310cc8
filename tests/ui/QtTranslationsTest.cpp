// Qt's own dialogs speak Russian once the program has installed Qt's
// catalogues.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "support/WindowTests.h"
#include "ui/Qttranslations.h"

class QtTranslationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void FileDialogAndButtonsInRussian() {
        QVERIFY(InstallQtTranslations(*QCoreApplication::instance()));
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QString("Отмена"));
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* lookIn = dialog.findChild<QLabel*>("lookInLabel");
        QVERIFY(lookIn);
        QCOMPARE(lookIn->text(), QCoreApplication::translate("QFileDialog", "Look in:"));
        QVERIFY(lookIn->text() != QString("Look in:"));
        auto* box = dialog.findChild<QDialogButtonBox*>("buttonBox");
        QVERIFY(box);
        QCOMPARE(box->button(QDialogButtonBox::Cancel)->text(), QString("Отмена"));
        QStringList texts;
        for (QAbstractButton* b : box->buttons()) texts << b->text();
        QVERIFY2(!texts.contains("&Open") && !texts.contains("Open"), qPrintable(texts.join('|')));
        dialog.reject();
    }
};

RS_WINDOW_TEST(QtTranslationsTest);
#include "QtTranslationsTest.moc"
