#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

#include "support/TempDir.h"
#include "ui/Textexportdialog.h"

class TextExportDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void FileFormatAndEncodingComeBack() {
        testsupport::TempDir dir;
        const struct {
            int Filter, Encoding;
            const char* Suffix;
        } cases[] = {{1, 2, ".txt"}, {2, 0, ".csv"}, {2, 1, ".csv"}};
        for (const auto& c : cases) {
            TTextExportSaveDialog dialog(nullptr);
            dialog.setDirectory(QString::fromStdString(dir.Path.string()));
            QCOMPARE(dialog.EncodingBox->count(), 3);
            QCOMPARE(dialog.EncodingBox->itemText(0), QString("Windows-1251"));
            dialog.SetFilterIndex(c.Filter);
            dialog.open();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // As a user does: the encoding from the box, a bare name typed.
            dialog.EncodingBox->setCurrentIndex(c.Encoding);
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setFocus();
            QTest::keyClicks(name, "export");
            QTest::keyClick(name, Qt::Key_Return);
            QTRY_VERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.FilterIndex(), c.Filter);
            QCOMPARE(dialog.EncodingIndex(), c.Encoding);
            QCOMPARE(dialog.FileName(), dir.File(std::string("export") + c.Suffix));
        }
    }

    void OutOfRangeEncodingChoosesNone() {
        TTextExportSaveDialog dialog(nullptr);
        for (int index : {3, 7, -5}) {
            dialog.SetEncodingIndex(index);
            QCOMPARE(dialog.EncodingIndex(), -1);
        }
        dialog.SetEncodingIndex(1);
        QCOMPARE(dialog.EncodingIndex(), 1);
    }
};

QTEST_MAIN(TextExportDialogTest)
#include "TextExportDialogTest.moc"
