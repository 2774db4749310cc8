#include <QtTest>

#include <stdexcept>

#include "ModalBoxes.h"
#include "support/WindowTests.h"
#include "ui/Messageboxprompt.h"

class MessageBoxPromptTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QApplication::setApplicationDisplayName(QStringLiteral("Tallo"));
        InstallMessageBoxPrompt();
    }

    // Each button of the question gives its answer; No is the default, so
    // Enter alone declines.
    void questionAnswers_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << "Да" << int(TPromptAnswer::Yes);
        QTest::newRow("no") << "Нет" << int(TPromptAnswer::No);
        QTest::newRow("cancel") << "Отмена" << int(TPromptAnswer::Cancel);
        QTest::newRow("enter") << "" << int(TPromptAnswer::No);
    }
    void questionAnswers() {
        QFETCH(QString, press);
        QFETCH(int, answer);
        SeenBox seen;
        AnswerNextBox(seen, [press](QMessageBox& box) {
            if (press.isEmpty()) {
                QTest::keyClick(&box, Qt::Key_Return);
                return;
            }
            for (QAbstractButton* b : box.buttons())
                if (b->text() == press) b->click();
        });
        QCOMPARE(int(Prompt().AskYesNoCancel("Обновить БД?")), answer);
        QVERIFY(seen.Shown);
        QCOMPARE(seen.Title, QStringLiteral("Tallo"));
        QCOMPARE(seen.Text, QStringLiteral("Обновить БД?"));
        QCOMPARE(seen.Icon, QMessageBox::Question);
        QCOMPARE(seen.Buttons, (QStringList{"Да", "Нет", "Отмена"}));
    }

    void noticesAndErrors() {
        const struct {
            std::function<void()> Show;
            const char* Text;
            QMessageBox::Icon Icon;
        } cases[] = {
            {[] { Prompt().ShowError("плохо"); }, "плохо", QMessageBox::Critical},
            {[] { Prompt().ShowInformation("готово"); }, "готово", QMessageBox::Information},
            {[] { Prompt().ShowException(std::runtime_error("сбой")); }, "сбой", QMessageBox::Critical},
        };
        for (const auto& c : cases) {
            SeenBox seen;
            AnswerNextBox(seen, [](QMessageBox& box) { box.buttons().first()->click(); });
            c.Show();
            QVERIFY(seen.Shown);
            QCOMPARE(seen.Text, QString::fromUtf8(c.Text));
            QCOMPARE(seen.Icon, c.Icon);
            QCOMPARE(seen.Title, QStringLiteral("Tallo"));
            QCOMPARE(seen.Buttons, QStringList{"OK"});
        }
    }
};

RS_WINDOW_TEST(MessageBoxPromptTest);
#include "MessageBoxPromptTest.moc"
