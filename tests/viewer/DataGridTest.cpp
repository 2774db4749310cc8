#include <QAction>
#include <QtTest>

#include "PickerFixture.h"
#include "support/WindowTests.h"
#include "viewer/Deviceselectdialog.h"

using namespace pickertest;
using namespace Viewer;

namespace {

// The recorder picker as a host of a data grid and its navigator.
struct THost : TPickerArchive {
    THost() : Dialog(Archive.Module) {
        Dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Dialog));
        Grid().setFocus();
    }
    TDataGrid& Grid() { return *Dialog.DBGrid1; }
    std::int64_t CurrentId() { return Dialog.DeviceQuery.FieldByName("ID").AsLargeInt(); }
    TDeviceSelectDialog Dialog;
};

}  // namespace

class DataGridTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void TypingSearchesTheCurrentColumn() {
        THost h;
        auto& g = h.Grid();
        ClickCell(g, 0, 2);  // model column
        QTest::keyClicks(&g, "m2");
        QCOMPARE(h.CurrentId(), 2);
        QCOMPARE(g.SearchText(), QString("m2"));
        // A text no row starts with leaves the cursor.
        QTest::keyClicks(&g, "x");
        QCOMPARE(h.CurrentId(), 2);
        QCOMPARE(g.SearchText(), QString("m2"));
        // Moving starts the search over.
        ClickCell(g, 0, 1);
        QVERIFY(g.SearchText().isEmpty());
        QTest::keyClicks(&g, "12");
        QCOMPARE(h.CurrentId(), 1);
    }

    void CtrlFFindsTheNextRowContainingTheText() {
        THost h;
        auto& g = h.Grid();
        QStringList asked;
        QString answer = "5";
        g.AskFindText = [&](QString& text) {
            asked << text;
            text = answer;
            return !answer.isEmpty();
        };
        ClickCell(g, 0, 1);  // serial 9 (device 3), then 5678, 1234
        QTest::keyClick(&g, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(h.CurrentId(), 2);
        // Wraps round to the first row.
        answer = "9";
        QTest::keyClick(&g, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(h.CurrentId(), 3);
        answer.clear();
        QTest::keyClick(&g, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(h.CurrentId(), 3);
    }

    void TheNavigatorMovesAndCarriesItsHints() {
        THost h;
        auto& n = *h.Dialog.DBNavigator1;
        const QStringList hints = QString::fromStdString(rtl::LoadStr(1050)).split('\n');
        QCOMPARE(hints.size(), 12);
        const QList<QAction*> buttons{n.First, n.Prior, n.Next, n.Last, n.EditAction, n.Post, n.CancelAction, n.Refresh};
        const int lines[] = {0, 1, 2, 3, 6, 7, 8, 9};
        for (int i = 0; i < buttons.size(); ++i) QCOMPARE(buttons[i]->toolTip(), hints[lines[i]]);

        const auto shown = ShownKeys(h.Grid());
        n.First->trigger();
        QCOMPARE(h.CurrentId(), shown.front());
        n.UpdateButtons();
        QVERIFY(!n.Prior->isEnabled());
        n.Next->trigger();
        QCOMPARE(h.CurrentId(), shown[1]);
        n.Last->trigger();
        QCOMPARE(h.CurrentId(), shown.back());
        QVERIFY(!n.Next->isEnabled());
        QVERIFY(!n.Post->isEnabled());

        // Edit opens the name, post writes it, refresh keeps the row.
        n.EditAction->trigger();
        QVERIFY(h.Grid().Editing());
        QVERIFY(n.Post->isEnabled() && n.CancelAction->isEnabled());
        QLineEdit* editor = OpenEditor(h.Grid());
        QVERIFY(editor);
        editor->setText("ABC");
        n.Post->trigger();
        QVERIFY(!h.Grid().Editing());
        QCOMPARE(h.Scalar("SELECT name FROM device WHERE ID=" + std::to_string(h.CurrentId())), std::string("ABC"));
        const std::int64_t here = h.CurrentId();
        h.Archive.Module.Connection1.ExecSQL("UPDATE device SET name='Zeta' WHERE ID=" + std::to_string(here));
        n.Refresh->trigger();
        QCOMPARE(h.CurrentId(), here);
        QCOMPARE(h.Dialog.DeviceQuery.FieldByName("name").AsString(), std::string("Zeta"));
        n.EditAction->trigger();
        OpenEditor(h.Grid())->setText("dropped");
        n.CancelAction->trigger();
        QCOMPARE(h.Scalar("SELECT name FROM device WHERE ID=" + std::to_string(here)), std::string("Zeta"));
    }
};

RS_WINDOW_TEST(DataGridTest);
#include "DataGridTest.moc"
