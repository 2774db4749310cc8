// The user table page and its point editor, driven through their widgets:
// the limits of Add and Delete, import and its messages, the OK checks that
// keep the dialog open, and the page's check of the point limits.

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

#include <fstream>

#include "configurator/editors/Configusertablesframe.h"
#include "configurator/editors/Usertabledialog.h"
#include "support/ConfigBuilder.h"
#include "support/ScreenshotFolder.h"
#include "support/ScriptedPrompt.h"
#include "support/TempDir.h"
#include "support/WindowTests.h"
#include "ui/EditorGrid.h"
#include "ui/ModalBoxes.h"

using namespace Configurator;

namespace {

TRegUserTable TableOf(std::initializer_list<TRegTablePoint32> points) {
    TRegUserTable t;
    for (const auto& p : points) {
        t.AddPoint();
        t.Points.back() = p;
    }
    return t;
}

void PressYes(QMessageBox& b) { PressButton(b, QStringLiteral("Да")); }

}  // namespace

class UserTableDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void AddAndDeleteFollowThePoints() {
        TUserTableDialog dialog(nullptr);
        dialog.SetTable(TRegUserTable());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.Grid1->RowCount(), 2);  // one empty row
        dialog.Grid1->FocusCell(1, 1);
        QTest::mouseClick(dialog.DeleteButton, Qt::LeftButton);
        QVERIFY(dialog.Table.Points.empty());
        QVERIFY(dialog.AddButton->isEnabled());
        QTest::mouseClick(dialog.AddButton, Qt::LeftButton);
        QTest::mouseClick(dialog.AddButton, Qt::LeftButton);
        QCOMPARE(dialog.Table.Points.size(), std::size_t(2));
        QCOMPARE(dialog.Grid1->RowCount(), 3);
        dialog.Grid1->FocusCell(1, 2);
        QTest::mouseClick(dialog.DeleteButton, Qt::LeftButton);
        QCOMPARE(dialog.Table.Points.size(), std::size_t(1));

        TRegUserTable full;
        for (int k = 0; k < 2000; ++k) full.AddPoint();
        dialog.SetTable(full);
        QVERIFY(!dialog.AddButton->isEnabled());
        QTest::mouseClick(dialog.AddButton, Qt::LeftButton);
        QCOMPARE(dialog.Table.Points.size(), std::size_t(2000));
    }

    void ImportShowsItsCountOrItsError() {
        testsupport::TScriptedPrompt prompt;
        testsupport::TempDir dir;
        const std::string good = dir.File("good.csv"), bad = dir.File("bad.csv");
        std::ofstream(good, std::ios::binary) << "\xEF\xBB\xBF" << "1;10\n2;20\n3;30\n";
        std::ofstream(bad, std::ios::binary) << "1;10\n2 20\n";
        TUserTableDialog dialog(nullptr);
        dialog.SetTable(TableOf({{7, 7}}));
        std::string answer = bad;
        dialog.AskFileName = [&](bool save) { return save ? std::string() : answer; };
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        QTest::mouseClick(dialog.ImportButton, Qt::LeftButton);
        QCOMPARE(prompt.Shown.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(prompt.Shown[0].second),
                 QString("Ошибка (строка 2). Строка не содержит разделителя значений \";\""));
        QCOMPARE(dialog.Table.Points.size(), std::size_t(1));
        QVERIFY(dialog.isVisible());

        answer = good;
        QTest::mouseClick(dialog.ImportButton, Qt::LeftButton);
        QCOMPARE(prompt.Shown.back().first, std::string("information"));
        QCOMPARE(QString::fromStdString(prompt.Shown.back().second), QString("Загружено 3 точки"));
        QCOMPARE(dialog.Grid1->RowCount(), 4);
        QCOMPARE(dialog.Table.Points[2].Y, 30.0f);
    }

    void OkSortsFirstAndRefusesRepeatedArguments() {
        TUserTableDialog dialog(nullptr);
        dialog.SetTable(TableOf({{3, 1}, {1, 2}, {2, 3}, {1, 4}}));
        dialog.chkLinInterp->setChecked(true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        SeenBox sort;
        AnswerNextBox(sort, PressYes);
        QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
        QVERIFY(sort.Shown);
        QVERIFY(sort.Text.startsWith("Точки в табличной функции должны быть отсортированы"));
        QVERIFY(dialog.isVisible());
        // Stable: the two points of x = 1 keep their order.
        QCOMPARE(dialog.Table.Points[0].Y, 2.0f);
        QCOMPARE(dialog.Table.Points[1].Y, 4.0f);

        SeenBox twice;
        AnswerNextBox(twice, [](QMessageBox& b) { b.accept(); });
        QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
        QCOMPARE(twice.Text, QString("В таблице не допускается наличие двух одинаковых аргументов (см. точки №1 и №2)"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.Grid1->Col(), 1);
        QCOMPARE(dialog.Grid1->Row(), 1);

        dialog.Table.Points[1].X = 1.5f;
        QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Table.Header[2], std::uint8_t(1));
    }

    void PageEditsAndChecksItsTables() {
        auto c = testsupport::ConfigBuilder(RegVersion(2, 1, 160)).UserTables(8).Make();
        c->UserTables.Tables[1].SetName("Плотность");
        TConfigUserTablesFrame frame;
        frame.resize(600, 360);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.SetConfig(c.get());
        QCOMPARE(frame.Grid().RowCount(), 9);
        frame.Grid().FocusCell(2, 2);
        QTRY_VERIFY(frame.EditAction()->isEnabled());

        QString caption;
        frame.OnEditorShown = [&](TUserTableDialog& d) {
            caption = d.windowTitle();
            QTimer::singleShot(0, &d, [&d] {
                QTest::mouseClick(d.AddButton, Qt::LeftButton);
                QTest::mouseClick(d.OKButton, Qt::LeftButton);
            });
        };
        frame.EditAction()->trigger();
        QCOMPARE(caption, QString("Табличная функция tb2(x) [Плотность]"));
        QCOMPARE(c->UserTables.Tables[1].Points.size(), std::size_t(1));

        for (int k = 0; k < 2000; ++k) c->UserTables.Tables[3].AddPoint();
        QVERIFY(frame.Validate());
        c->UserTables.Tables[3].AddPoint();
        int reported = 0;
        frame.OnError = [&](TConfigFrame&) { ++reported; };
        SeenBox box;
        AnswerNextBox(box, [](QMessageBox& b) { b.accept(); });
        QVERIFY(!frame.Validate());
        QCOMPARE(reported, 1);
        QVERIFY(box.Text.contains("В функции tb4(x) сейчас 2001 точка."));
        QCOMPARE(frame.Grid().Row(), 4);

        TUserTableDialog dialog(nullptr);
        dialog.SetTable(TableOf({{0, 0}, {10, 4.5f}, {20, 12.25f}, {50, 40}}));
        dialog.setWindowTitle("Табличная функция tb2(x) [Плотность]");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QString out = testsupport::ScreenshotFolder();
        QVERIFY(dialog.grab().save(out + "/user-table-dialog.png"));
        QVERIFY(frame.grab().save(out + "/mervane-user-tables-page.png"));
    }
};

RS_WINDOW_TEST(UserTableDialogTest);
#include "UserTableDialogTest.moc"
