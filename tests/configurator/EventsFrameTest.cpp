// The events overview page in the main window: it lists the actions of the
// opened file and collects them again each time its node is shown.

#include <QtTest>

#include "configurator/MainFormFixture.h"
#include "configurator/editors/Configtagsframe.h"
#include "configurator/editors/Configusertablesframe.h"
#include "configurator/editors/Eventsframe.h"
#include "support/ScreenshotFolder.h"
#include "support/WindowTests.h"
#include "ui/EditorGrid.h"

using namespace configuratortest;

class EventsFrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ListsTheActionsOfTheOpenedFile() {
        testsupport::TempSettings settings;
        testsupport::TScriptedPrompt prompt;
        testsupport::TempDir dir;
        auto c = testsupport::ConfigBuilder(RegVersion(2, 1, 100)).AI(4).DI(2).Pages(4, 16).Make();
        c->Info.FactoryNumber = 4711;
        c->AI[0].Events[1].Jobs[0] = MakeJob(jtAlarm, 0);
        c->AI[2].Events[0].LogMode = 2;
        c->AI[0].Label = "Котёл";
        const std::string file = SaveFixture(*c, dir.File("events.cfg"));
        TMainForm form({file});
        form.resize(900, 500);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.SelectNode({skEvents, 0}));
        auto* frame = dynamic_cast<TEventsFrame*>(form.FrameOf(skEvents).Frame);
        QVERIFY(frame);
        QCOMPARE(form.Pages()->currentWidget(), static_cast<QWidget*>(frame));
        EditorGrid& grid = frame->Grid();
        QCOMPARE(grid.RowCount(), 2 + 2);
        QCOMPARE(grid.ColCount(), 8);
        QVERIFY(grid.Options().ReadOnly);
        rtl::TGridCellLook look;
        frame->Cells().DescribeCell(2, 3, false, look);
        QCOMPARE(QString::fromStdString(look.Text), QString("Журнал: авария"));

        // An action added elsewhere shows once the node is shown again.
        QVERIFY(form.SelectNode({skAI, 0}));
        form.Document().Config.DI[1].Events[0].Jobs[1] = MakeJob(jtAlarm, 0);
        QVERIFY(form.SelectNode({skEvents, 0}));
        QCOMPARE(grid.RowCount(), 2 + 3);

        // A click selects a row's cell without opening an editor.
        const QRect cell = grid.CellRect(3, 4);
        QVERIFY(!cell.isEmpty());
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center() - grid.viewport()->pos());
        QTRY_COMPARE(grid.Row(), 4);
        QVERIFY(!grid.Editor());
        QVERIFY(prompt.Shown.empty());
        // The page is made as it first shows: its columns fit their texts
        // in the queued work that runs before the window paints.
        QCoreApplication::sendPostedEvents();
        const QString out = testsupport::ScreenshotFolder();
        QVERIFY(form.grab().save(out + "/mervane-events-page.png"));
    }

    void TagAndUserTablePagesShowForTheirNodes() {
        testsupport::TempSettings settings;
        testsupport::TScriptedPrompt prompt;
        auto c = testsupport::ConfigBuilder(RegVersion(2, 1, 160)).AI(2).TagFields(6).UserTables(8).Pages(4, 16).Make();
        TMainForm form;
        form.ChangeWholeConfig([&] {
            form.Document().Config = *c;
            form.Document().Snapshot = *c;
        });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.SelectNode({skTags, 0}));
        auto* frame = dynamic_cast<TConfigTagsFrame*>(form.FrameOf(skTags).Frame);
        QVERIFY(frame);
        QCOMPARE(form.Pages()->currentWidget(), static_cast<QWidget*>(frame));
        QCOMPARE(frame->Grid().RowCount(), 6 + 1);

        QVERIFY(form.SelectNode({skUserTables, 0}));
        auto* tables = dynamic_cast<TConfigUserTablesFrame*>(form.FrameOf(skUserTables).Frame);
        QVERIFY(tables);
        QCOMPARE(form.Pages()->currentWidget(), static_cast<QWidget*>(tables));
        QCOMPARE(tables->Grid().RowCount(), 8 + 1);
        QVERIFY(prompt.Shown.empty());
    }
};

RS_WINDOW_TEST(EventsFrameTest);
#include "EventsFrameTest.moc"
