#include <QDir>
#include <memory>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include "ModalBoxes.h"
#include "support/ScreenshotFolder.h"
#include "support/WindowTests.h"
#include "ui/Regprogressdialogunit.h"

namespace {

// Runs the dialog modally; Inside acts once the loop is running.
int RunModal(TProgressDialog& dialog, std::function<void()> Inside) {
    QTimer::singleShot(0, [Inside] { Inside(); });
    return dialog.exec();
}

// Rejects a message box should one open next; tells whether one did.
std::shared_ptr<bool> RejectNextBox() {
    auto shown = std::make_shared<bool>(false);
    QTimer::singleShot(0, [shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            *shown = true;
            box->reject();
        }
    });
    return shown;
}

}  // namespace

class ProgressDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QApplication::setApplicationDisplayName(QStringLiteral("Tallo")); }

    void answersOtherThanYesKeepTheRun_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("no") << QStringLiteral("Нет");
        QTest::newRow("cancel") << QStringLiteral("Отмена");
    }
    void answersOtherThanYesKeepTheRun() {
        QFETCH(QString, answer);
        TProgressDialog dialog;
        int cancels = 0;
        dialog.OnCancel = [&](TProgressDialog*) { ++cancels; };
        SeenBox seen;
        const int result = RunModal(dialog, [&] {
            AnswerNextBox(seen, [answer](QMessageBox& box) { PressButton(box, answer); });
            QTest::keyClick(&dialog, Qt::Key_Escape);
            QVERIFY(dialog.isVisible());
            QVERIFY(!dialog.AbortRequested());
            dialog.Finish(1);
        });
        QVERIFY(seen.Shown);
        QCOMPARE(seen.Text, QStringLiteral("Прервать процесс?"));
        QCOMPARE(seen.Title, QStringLiteral("Tallo"));
        QCOMPARE(seen.Icon, QMessageBox::Question);
        QCOMPARE(seen.Buttons, (QStringList{"Да", "Нет", "Отмена"}));
        QCOMPARE(result, 1);
        QCOMPARE(cancels, 0);
    }

    void yesWaitsForTheHandler() {
        TProgressDialog dialog;
        int cancels = 0;
        dialog.OnCancel = [&](TProgressDialog*) { ++cancels; };
        SeenBox seen;
        const int result = RunModal(dialog, [&] {
            AnswerNextBox(seen, [](QMessageBox& box) { PressButton(box, "Да"); });
            dialog.Button1->click();
            QVERIFY(dialog.isVisible());
            QVERIFY(dialog.AbortRequested());
            // A second press while the worker stops asks nothing.
            const auto second = RejectNextBox();
            dialog.Button1->click();
            QCoreApplication::processEvents();
            QVERIFY(!*second);
            QVERIFY(dialog.isVisible());
            dialog.Finish(2);
        });
        QCOMPARE(cancels, 1);
        QCOMPARE(result, 2);
    }

    void yesWithoutHandlerClosesWithCancel() {
        TProgressDialog dialog;
        SeenBox seen;
        const int result = RunModal(dialog, [&] {
            AnswerNextBox(seen, [](QMessageBox& box) { PressButton(box, "Да"); });
            dialog.Button1->click();
        });
        QCOMPARE(result, 2);
    }

    void finishCodes_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("result");
        QTest::newRow("success") << 0 << "OK" << 1;
        QTest::newRow("failed, kept open") << 3 << "Отмена" << 2;
    }
    void finishCodes() {
        QFETCH(int, code);
        QFETCH(QString, caption);
        QFETCH(int, result);
        TProgressDialog dialog;
        std::shared_ptr<bool> asked;
        const int r = RunModal(dialog, [&] {
            dialog.AddLine("Чтение конфигурации");
            dialog.Finish(code);
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.Button1->text(), caption);
            QCOMPARE(dialog.Memo1->toPlainText(), QStringLiteral("Чтение конфигурации"));
            asked = RejectNextBox();
            dialog.Button1->click();
        });
        QCOMPARE(r, result);
        QApplication::processEvents();
        QVERIFY(!*asked);
    }

    void closeBoxAsksAndNoKeepsTheRun() {
        TProgressDialog dialog;
        SeenBox no, yes;
        int cancels = 0;
        dialog.OnCancel = [&](TProgressDialog*) { ++cancels; };
        const int result = RunModal(dialog, [&] {
            AnswerNextBox(no, [](QMessageBox& box) { PressButton(box, "Нет"); });
            dialog.close();
            QVERIFY(no.Shown);
            QVERIFY(dialog.isVisible());
            AnswerNextBox(yes, [](QMessageBox& box) { PressButton(box, "Да"); });
            dialog.close();
        });
        QVERIFY(yes.Shown);
        QCOMPARE(result, 2);
        QCOMPARE(cancels, 1);
    }

    void resetBringsTheQuestionBack() {
        TProgressDialog dialog;
        dialog.ProgressBar1->setMaximum(10);
        dialog.ProgressBar1->setValue(7);
        dialog.AddLine("Ошибка связи");
        dialog.Finish(3);
        dialog.Reset();
        QCOMPARE(dialog.Memo1->toPlainText(), QString());
        QVERIFY(dialog.ProgressBar1->value() <= 0);
        QCOMPARE(dialog.Button1->text(), QStringLiteral("Отмена"));
        SeenBox seen;
        const int result = RunModal(dialog, [&] {
            AnswerNextBox(seen, [](QMessageBox& box) { PressButton(box, "Нет"); });
            dialog.Button1->click();
            dialog.Finish(1);
        });
        QVERIFY(seen.Shown);
        QCOMPARE(result, 1);
    }

    // A line naming the recorder is read whole; one wider than the screen
    // takes the screen's width and the rest scrolls.
    void aLongLineWidensTheWindowWithinItsScreen() {
        TProgressDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const int narrow = dialog.width();
        dialog.AddLine("Запись конфигурации в регистратор Дорвел-540-Р9Т-4АВ-8АВ №1041 (2.1.160), адрес 127.0.0.1:5020");
        QTRY_VERIFY(dialog.width() > narrow);
        QTRY_COMPARE(dialog.Memo1->horizontalScrollBar()->maximum(), 0);
        const QRect screen = dialog.screen()->availableGeometry();
        QVERIFY(screen.contains(dialog.frameGeometry()));

        dialog.AddLine(std::string(300, 'W'));
        QTRY_COMPARE(dialog.frameGeometry().width(), screen.width());
        QVERIFY(screen.contains(dialog.frameGeometry()));
        QTRY_VERIFY(dialog.Memo1->horizontalScrollBar()->maximum() > 0);
        // Shorter lines after it leave the window as it is.
        const int wide = dialog.width();
        dialog.AddLine("готово");
        QCOMPARE(dialog.width(), wide);
    }

    void screenshot() {
        TProgressDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Чтение конфигурации"));
        dialog.ProgressBar1->setMaximum(20);
        dialog.ProgressBar1->setValue(13);
        for (const char* line : {"Подключение к регистратору...", "Чтение информации об устройстве",
                                 "Регистратор Дорвел-540-Р9Т-4АВ-8АВ №1041, версия ПО 2.1.160",
                                 "Чтение конфигурации аналоговых входов", "Чтение конфигурации регуляторов"})
            dialog.AddLine(line);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QString dir = testsupport::ScreenshotFolder();
        if (QDir(dir).exists()) QVERIFY(dialog.grab().save(dir + "/progress-dialog.png"));
    }
};

RS_WINDOW_TEST(ProgressDialogTest);
#include "ProgressDialogTest.moc"
