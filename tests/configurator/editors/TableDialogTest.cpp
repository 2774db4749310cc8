// The table function dialog driven by clicks and keys: rows, add and
// delete, the sort offer on OK, and the exchange file through the file
// dialogs.

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <fstream>
#include <sstream>

#include "configurator/editors/Tabledialogunit.h"
#include "support/ScreenshotFolder.h"
#include "support/TempDir.h"
#include "support/WindowTests.h"
#include "ui/EditorGrid.h"
#include "ui/GridClicks.h"
#include "ui/ModalBoxes.h"

namespace {

TAITable TableWithXs(std::initializer_list<float> xs) {
    TAITable t;
    for (float x : xs) t.Points[t.Count++] = TRegTablePoint32{x, x * 10};
    return t;
}

std::string CellText(EditorGrid& grid, int col, int row) {
    rtl::TGridCellLook look;
    grid.Source()->DescribeCell(col, row, false, look);
    return look.Text;
}

// Types the name into the next file dialog and accepts it.
void ChooseFile(const std::string& path) {
    WhenShown<QFileDialog>([path](QFileDialog& form) { ChooseInFileDialog(form, QString::fromStdString(path)); });
}

void WriteTableFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string TableFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

class TableDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setApplicationDisplayName(QStringLiteral("Mervane")); }

    void emptyTableShowsSlotZero() {
        TTableDialog dialog;
        dialog.Table.Points[0] = {4, 5};
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.Table.Count, std::uint8_t(1));
        QCOMPARE(dialog.Grid1->RowCount(), 2);
        QCOMPARE(CellText(*dialog.Grid1, 1, 1), std::string("4"));
        QVERIFY(!dialog.DeleteButton->isEnabled());
        QVERIFY(dialog.AddButton->isEnabled());
        QVERIFY(dialog.minimumWidth() >= 405 && dialog.minimumHeight() >= 262);
    }

    void addAndDeleteKeepTheLastSlot() {
        TTableDialog dialog;
        dialog.Table = TableWithXs({1, 2, 3});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ClickCell(*dialog.Grid1, 1, 2);
        QCOMPARE(dialog.Grid1->Row(), 2);
        QTest::mouseClick(dialog.DeleteButton, Qt::LeftButton);
        QCOMPARE(dialog.Grid1->RowCount(), 3);
        QCOMPARE(CellText(*dialog.Grid1, 1, 2), std::string("3"));
        QTest::mouseClick(dialog.AddButton, Qt::LeftButton);
        QCOMPARE(dialog.Grid1->RowCount(), 4);
        QCOMPARE(CellText(*dialog.Grid1, 1, 3), std::string("3"));
        QCOMPARE(CellText(*dialog.Grid1, 2, 3), std::string("30"));

        for (int i = 3; i < 14; ++i) QTest::mouseClick(dialog.AddButton, Qt::LeftButton);
        QCOMPARE(dialog.Table.Count, std::uint8_t(14));
        QVERIFY(!dialog.AddButton->isEnabled());
        QVERIFY(dialog.DeleteButton->isEnabled());
    }

    void typedValueIsStoredOnLeavingTheCell() {
        TTableDialog dialog;
        dialog.Table = TableWithXs({1, 2});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ClickCell(*dialog.Grid1, 2, 1);
        QTRY_VERIFY(dialog.Grid1->Editor() != nullptr);
        auto* edit = qobject_cast<QLineEdit*>(dialog.Grid1->Editor());
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(edit, "0,25");
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(dialog.Table.Points[0].Y, 0.25f);
        QCOMPARE(CellText(*dialog.Grid1, 2, 1), std::string("0,25"));
    }

    void unsortedPointsAreOfferedASort() {
        TTableDialog dialog;
        dialog.Table = TableWithXs({1, 3, 2});
        dialog.Table.Points[5] = {9, 9};  // a free slot
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        SeenBox no;
        AnswerNextBox(no, [](QMessageBox& b) { PressButton(b, QStringLiteral("Нет")); });
        QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
        QVERIFY(no.Shown);
        QCOMPARE(no.Buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Отмена")}));
        QVERIFY(no.Text.startsWith(QStringLiteral("Точки в табличной функции должны быть отсортированы")));
        QCOMPARE(no.Icon, QMessageBox::Question);
        QCOMPARE(no.Title, QStringLiteral("Mervane"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.Table.Points[1].X, 3.0f);

        SeenBox yes;
        AnswerNextBox(yes, [](QMessageBox& b) { PressButton(b, QStringLiteral("Да")); });
        QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
        QVERIFY(yes.Shown);
        QVERIFY(dialog.isVisible());
        QCOMPARE(CellText(*dialog.Grid1, 1, 2), std::string("2"));
        QCOMPARE(CellText(*dialog.Grid1, 2, 2), std::string("20"));
        QCOMPARE(CellText(*dialog.Grid1, 2, 3), std::string("30"));

        BoxCatcher none;
        QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(none.Texts.isEmpty());
        QCOMPARE(dialog.Table.Points[5], TRegTablePoint32{});
    }

    void equalArgumentsCloseAtOnce() {
        TTableDialog dialog;
        dialog.Table = TableWithXs({2, 2});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        BoxCatcher none;
        QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(none.Texts.isEmpty());
    }

    void cancelDropsTheEdits() {
        const TAITable channel = TableWithXs({1, 2});
        TTableDialog dialog;
        dialog.Table = channel;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.AddButton, Qt::LeftButton);
        QTest::mouseClick(dialog.CancelButton, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.Table.Count, std::uint8_t(3));  // the copy changed, the caller takes nothing
    }

    void importRefusesABadLineAndExportWritesTheFile() {
        testsupport::TempDir dir;
        const std::string file = dir.File("points.csv");
        TTableDialog dialog;
        dialog.Table = TableWithXs({7});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        WriteTableFile(file, "\xEF\xBB\xBF" "1;10\r\n2;20\r\n");
        ChooseFile(file);
        {
            BoxCatcher none;
            QTest::mouseClick(dialog.ImportButton, Qt::LeftButton);
            QVERIFY(none.Texts.isEmpty());
        }
        QCOMPARE(dialog.Table.Count, std::uint8_t(2));
        QCOMPARE(dialog.Grid1->RowCount(), 3);
        QCOMPARE(CellText(*dialog.Grid1, 2, 2), std::string("20"));

        WriteTableFile(file, "3;30\r\n1.5;2\r\n");
        ChooseFile(file);
        SeenBox refused;
        AnswerNextBox(refused, [](QMessageBox& b) { PressButton(b, QStringLiteral("OK")); });
        QTest::mouseClick(dialog.ImportButton, Qt::LeftButton);
        QCOMPARE(refused.Text, QStringLiteral("Ошибка (строка 2). Некорректный формат файла"));
        QCOMPARE(refused.Icon, QMessageBox::Critical);
        QCOMPARE(dialog.Table.Count, std::uint8_t(2));
        QCOMPARE(dialog.Table.Points[0].X, 1.0f);

        const std::string out = dir.File("out");
        ChooseFile(out);
        QTest::mouseClick(dialog.ExportButton, Qt::LeftButton);
        QCOMPARE(TableFileText(out + ".csv"), std::string("\xEF\xBB\xBF" "1;10\r\n2;20\r\n"));
    }

    void screenshot() {
        TTableDialog dialog;
        dialog.Table.Count = 5;
        const float xs[] = {0, 25.5f, 50, 75, 100};
        const float ys[] = {0, 12.125f, 40, 68.75f, 100};
        for (int i = 0; i < 5; ++i) dialog.Table.Points[static_cast<std::size_t>(i)] = {xs[i], ys[i]};
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ClickCell(*dialog.Grid1, 1, 2);
        const QString out = testsupport::ScreenshotFolder();
        if (QDir(out).exists()) QVERIFY(dialog.grab().save(out + "/table-function-dialog.png"));
    }
};

RS_WINDOW_TEST(TableDialogTest);
#include "TableDialogTest.moc"
