// The save dialog of text files as a user fills it: the file type decides
// the extension of a name without one of its own, the encoding comes back by its index, and
// a cancel leaves every field as it was.

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include "support/TempDir.h"
#include "support/WindowTests.h"
#include "ui/ModalBoxes.h"
#include "ui/Savetextdialog.h"

class SaveTextDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typeAndEncodingComeBack() {
        testsupport::TempDir dir;
        const struct {
            int Filter, Encoding;
            const char *Typed, *Saved;
        } cases[] = {{1, 2, "export", "export.txt"},
                     {2, 0, "export", "export.csv"},
                     {2, 1, "export", "export.csv"},
                     // Dots of an address or a date are no extension; a real one is kept.
                     {1, 0, "log mbtcp___127.0.0.1_502", "log mbtcp___127.0.0.1_502.txt"},
                     {2, 0, "report.2024", "report.2024.csv"},
                     {1, 0, "notes.log", "notes.log"}};
        for (const auto& c : cases) {
            TSaveTextFileDialog dialog;
            dialog.Filter = QStringLiteral("Текстовый файл (*.txt)|*.txt|Файл CSV (*.csv)|*.csv");
            dialog.DefaultExt = QStringLiteral("txt");
            dialog.FilterIndex = c.Filter;
            dialog.FileName = QString::fromStdString(dir.Path.string()) + "/";
            int offered = 0;
            QString first;
            WhenShown<QFileDialog>([&](QFileDialog& form) {
                auto* box = form.findChild<QComboBox*>("EncodingCombo");
                offered = box->count();
                first = box->itemText(0);
                // As a user does: the encoding from the box, a bare name typed.
                box->setCurrentIndex(c.Encoding);
                auto* name = form.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                name->setFocus();
                name->clear();
                QTest::keyClicks(name, c.Typed);
                QTest::keyClick(name, Qt::Key_Return);
            });
            QVERIFY(dialog.Execute(nullptr));
            QCOMPARE(offered, 3);
            QCOMPARE(first, QStringLiteral("Windows-1251"));
            QCOMPARE(dialog.FilterIndex, c.Filter);
            QCOMPARE(dialog.EncodingIndex, c.Encoding);
            QCOMPARE(dialog.FileName.toStdString(), dir.File(c.Saved));
        }
    }

    void cancelKeepsTheFields() {
        TSaveTextFileDialog dialog;
        dialog.Filter = QStringLiteral("Файл CSV (*.csv)|*.csv");
        dialog.FileName = QStringLiteral("/tmp/old.csv");
        dialog.EncodingIndex = 7;  // outside the list: the first entry is shown
        int shown = -2;
        WhenShown<QFileDialog>([&](QFileDialog& form) {
            shown = form.findChild<QComboBox*>("EncodingCombo")->currentIndex();
            form.reject();
        });
        QVERIFY(!dialog.Execute(nullptr));
        QCOMPARE(shown, 0);
        QCOMPARE(dialog.FileName, QStringLiteral("/tmp/old.csv"));
        QCOMPARE(dialog.EncodingIndex, 7);
    }
};

RS_WINDOW_TEST(SaveTextDialogTest);
#include "SaveTextDialogTest.moc"
