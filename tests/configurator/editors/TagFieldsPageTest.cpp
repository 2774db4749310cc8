// The tag field page and its two parameter dialogs, driven through their
// widgets: a click on a parameter button opens its dialog, OK stores what it
// holds, and each dialog stays open until its input is acceptable.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QtTest>

#include "configurator/editors/Configtagsframe.h"
#include "configurator/editors/Tagparamdialogs.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "support/ScreenshotFolder.h"
#include "support/WindowTests.h"
#include "ui/EditorGrid.h"
#include "ui/GridClicks.h"
#include "ui/ModalBoxes.h"

using namespace Configurator;

namespace {

// Reads the stored parameter text of one field straight from the config, so the checks see what a
// dialog saved and not what the page displays. The field index counts from 0 and is not
// range-checked here.
std::string Params(const TRegConfig& c, unsigned field) {
    std::string text;
    FixedCharsToString(c.TagFields[field].Params.data(), TagParamsLength, text);
    return text;
}

// Writes type and parameters behind the page's back, which tells no widget to repaint. A test that
// calls it after SetConfig has to invalidate the grid itself.
void SetField(TRegConfig& c, unsigned field, std::uint8_t type, const std::string& params) {
    c.TagFields[field].Type = type;
    StringToFixedChars(params, c.TagFields[field].Params.data(), TagParamsLength);
}

}  // namespace

class TagFieldsPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ParameterButtonsOpenTheirDialogs() {
        auto c = testsupport::ConfigBuilder(RegVersion(2, 1, 160)).TagFields(4).Make();
        SetField(*c, 0, 2, "a;;b");
        SetField(*c, 1, 3, "5;x");
        // The frame works on a raw pointer to the config. It is declared after c and so destroyed
        // before it, and that order has to stay.
        TConfigTagsFrame frame;
        frame.resize(600, 300);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.SetConfig(c.get());
        EditorGrid& grid = frame.Grid();
        // Four tag fields plus the heading row.
        QCOMPARE(grid.RowCount(), 5);

        bool listSeen = false;
        // The handler is registered before the click, because it is what presses OK once the
        // dialog has opened.
        WhenShown<TTagListParamDialog>([&](TTagListParamDialog& d) {
            listSeen = true;
            // Each semicolon starts a new line, so "a;;b" gives three lines and the empty middle
            // value is kept.
            QCOMPARE(d.Memo1->toPlainText(), QString("a\n\nb"));
            // The newline after c must not add a fourth, empty value: the stored text below is
            // "a;b;c", without a closing semicolon.
            d.Memo1->setPlainText("a\nb\nc\n");
            QTest::mouseClick(d.OKButton, Qt::LeftButton);
        });
        // Row 0 is the heading, so grid row 1 edits field 0 and row 2 edits field 1. Column 3
        // holds the parameter button.
        ClickCell(grid, 3, 1);
        QTRY_VERIFY(listSeen);
        QTRY_COMPARE(QString::fromStdString(Params(*c, 0)), QString("a;b;c"));

        bool numbersSeen = false;
        WhenShown<TTagIntParamDialog>([&](TTagIntParamDialog& d) {
            numbersSeen = true;
            // Of "5;x" the first part reads as 5. The x is no number and the third part is absent,
            // and both show as 0 instead of stopping the dialog from opening.
            QCOMPARE(d.Edit1->text(), QString("5"));
            QCOMPARE(d.Edit2->text(), QString("0"));
            QCOMPARE(d.Edit3->text(), QString("0"));
            // Changing one number rewrites the whole text: the unreadable x is replaced by the 0
            // that was displayed, giving "5;0;100".
            d.Edit3->setText("100");
            QTest::mouseClick(d.OKButton, Qt::LeftButton);
        });
        ClickCell(grid, 3, 2);
        QTRY_VERIFY(numbersSeen);
        QTRY_COMPARE(QString::fromStdString(Params(*c, 1)), QString("5;0;100"));
        StringToFixedChars("Смена", c->TagFields[0].Name.data(), TagNameLength);
        StringToFixedChars("Партия", c->TagFields[1].Name.data(), TagNameLength);
        SetField(*c, 2, 1, "");
        StringToFixedChars("Оператор", c->TagFields[2].Name.data(), TagNameLength);
        // The names and the third field were written directly into the config, so the grid has to
        // be told to draw them before the picture is taken.
        grid.InvalidateGrid();
        const QString out = testsupport::ScreenshotFolder();
        QVERIFY(frame.grab().save(out + "/mervane-tags-page.png"));

        // Dragging row 2 onto row 1 swaps fields 1 and 0.
        QWidget* numbers = grid.verticalHeader()->viewport();
        // CellRect answers in the grid's coordinates while the mouse events go to the row header's
        // viewport, so both points are converted first.
        const QPoint from = numbers->mapFrom(&grid, grid.CellRect(0, 2).center());
        const QPoint to = numbers->mapFrom(&grid, grid.CellRect(0, 1).center());
        QTest::mousePress(numbers, Qt::LeftButton, {}, from);
        QTest::mouseMove(numbers, to);
        QTest::mouseRelease(numbers, Qt::LeftButton, {}, to);
        // Field 0 was type 2 before the drag and field 1 was type 3. The parameters have to travel
        // with the type, which the next two lines check in both directions.
        QTRY_COMPARE(int(c->TagFields[0].Type), 3);
        QCOMPARE(QString::fromStdString(Params(*c, 0)), QString("5;0;100"));
        QCOMPARE(QString::fromStdString(Params(*c, 1)), QString("a;b;c"));
    }

    // An empty list keeps the dialog open behind an error box. The same dialog then accepts a
    // single value, which shows that a refusal leaves it usable.
    void EmptyListIsRefused() {
        TTagListParamDialog dialog(nullptr);
        dialog.SetLines({});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        SeenBox box;
        // The answer is set up before the click, since the box waits for a reply while the click
        // is still being handled.
        AnswerNextBox(box, [](QMessageBox& b) { b.accept(); });
        QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
        QTRY_VERIFY(box.Shown);
        QCOMPARE(box.Text, QString("Список значений пуст"));
        QCOMPARE(box.Icon, QMessageBox::Critical);
        QVERIFY(dialog.isVisible());
        // QDialog::Rejected is also 0, so this alone would not tell a refusal from a cancel. The
        // visibility check above makes the difference.
        QCOMPARE(dialog.result(), 0);
        // The refusal puts the focus back on the memo, so the user can type the missing values at
        // once.
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(dialog.Memo1));

        dialog.Memo1->insertPlainText("один");
        QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Lines(), (std::vector<std::string>{"один"}));
    }

    void BadNumberIsRefused() {
        TTagIntParamDialog dialog(nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.Edit1->text(), QString("0"));
        QTest::keyClicks(dialog.Edit1, "-x12");  // only digits get through
        // The keys land after the 0 already there, so the minus and the x are dropped and "012" is
        // left.
        QCOMPARE(dialog.Edit1->text(), QString("012"));
        // An empty field counts as a bad number. The second of the three is emptied so that the
        // focus check below can tell it from the first.
        dialog.Edit2->clear();
        SeenBox box;
        AnswerNextBox(box, [](QMessageBox& b) { b.accept(); });
        QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
        QTRY_VERIFY(box.Shown);
        QCOMPARE(box.Text, QString("Указано некорректное числовое значение"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(dialog.Edit2));

        QTest::keyClicks(dialog.Edit2, "3");
        QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The leading zero does not make "012" octal: it reads as 12. The outer parentheses keep
        // the commas inside the braces from splitting the macro's arguments.
        QCOMPARE(dialog.Numbers(), (TTagNumbers{12, 3, 0}));

        const QString out = testsupport::ScreenshotFolder();
        TTagListParamDialog list(nullptr);
        list.SetLines({"утро", "день", "вечер"});
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY(list.grab().save(out + "/tag-list-param-dialog.png"));
        // Accepting has hidden the dialog, so it is filled again and shown a second time for its
        // picture.
        dialog.SetNumbers({10, 0, 100});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.grab().save(out + "/tag-int-param-dialog.png"));
    }
};

// The test class with Q_OBJECT is defined in this source file, so the moc output has to be
// included after it.
RS_WINDOW_TEST(TagFieldsPageTest);
#include "TagFieldsPageTest.moc"
