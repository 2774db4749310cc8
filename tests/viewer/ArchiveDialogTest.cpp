// The archive browser driven as a user does: the recorder list, the date
// bounds and the refresh button, marking and deleting rows, the popups.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>

#include "platform/RegistryIniFile.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "ui/ModalBoxes.h"
#include "ui/Actionupdater.h"
#include "ui/Utilsunit.h"
#include "viewer/Archivedialog.h"
#include "viewer/Datagrid.h"
#include "viewer/Rowsetmodel.h"
#include "viewer/Tapedataform.h"
#include "viewer/Viewconfigdialog.h"
#include "viewer/core/ViewerArchiveFixture.h"
#include "viewer/core/Viewerstartup.h"

using namespace viewertest;
using Viewer::TArchiveDialog;
using Viewer::TDataGrid;

class ArchiveDialogTest : public QObject {
    Q_OBJECT
    testsupport::TempSettings Settings;

    std::string Db(TViewerArchive& a, const std::string& sql) {
        return archivemodeltest::QueryText(a.Module.Connection1, sql);
    }
    // The grid's column of a field, top to bottom, joined by ",".
    QString Column(TDataGrid& grid, const std::string& field) {
        const int c = grid.FieldColumn(field);
        QStringList out;
        for (int r = 0; r < grid.model()->rowCount(); ++r) out << grid.model()->index(r, c).data().toString();
        return out.join(',');
    }
    // Clicks the recorder's row and lets the pages follow.
    // By name, or by serial when column is 1.
    void ChooseRecorder(TArchiveDialog& d, const QString& name, int column = 0) {
        TDataGrid& devices = *d.Grid(0);
        for (int r = 0; r < devices.model()->rowCount(); ++r)
            if (devices.model()->index(r, column).data().toString() == name) {
                const QRect cell = devices.visualRect(devices.model()->index(r, column));
                QTest::mouseClick(devices.viewport(), Qt::LeftButton, {}, cell.center());
                QTRY_VERIFY_WITH_TIMEOUT(!d.Browser().Follow().Pending(), 3000);
                return;
            }
        QFAIL("no such recorder");
    }
    bool Bold(TArchiveDialog& d) { return d.RefreshButton()->font().bold(); }
    // Asks the grid's delete through its Delete key and answers the box.
    SeenBox DeleteBy(TDataGrid& grid, const QString& answer) {
        SeenBox seen;
        AnswerNextBox(seen, [answer](QMessageBox& box) { PressButton(box, answer); });
        grid.window()->activateWindow();
        (void)QTest::qWaitForWindowActive(grid.window());
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_Delete);
        // A box that never came would leave the answer waiting for the next one.
        if (!seen.Shown) qFatal("no question was asked");
        return seen;
    }

    struct TOpen {
        TViewerArchive Archive;
        TArchiveDialog Dialog;
        TOpen() {
            Dialog.SetConnection(&Archive.Module.Connection1);
            Dialog.show();
        }
    };

private Q_SLOTS:
    void ShowsRecordersAndPagesAfterRefresh() {
        TOpen o;
        TArchiveDialog& d = o.Dialog;
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.windowTitle(), QString("Просмотр архива"));
        // Sorted by name: the unnamed recorders first.
        QCOMPARE(Column(*d.Grid(0), "name"), QString(",,Котельная"));
        QCOMPARE(QString::fromStdString(Viewer::SortIndexText(d.Grid(0)->SortMarkers())), QString("name ASC;"));
        QCOMPARE(d.Grid(0)->model()->headerData(0, Qt::Horizontal).toString(), QString("Имя ▲"));
        QCOMPARE(d.Pages()->currentIndex(), 0);
        QCOMPARE(d.Pages()->tabText(2), QString("С&умматоры"));
        QVERIFY(Bold(d));
        ChooseRecorder(d, "Котельная");
        QCOMPARE(d.Grid(1)->model()->rowCount(), 0);

        QTest::mouseClick(d.RefreshButton(), Qt::LeftButton);
        QVERIFY(!Bold(d));
        QCOMPARE(Column(*d.Grid(1), "tape_id"), QString("000000AB,000000AC,000000AD"));
        QStringList channels = Column(*d.Grid(3), "ChannelName").split(',');
        channels.sort();
        QCOMPARE(channels.join(','), QString(",,,СМ1,СМ1"));
        QCOMPARE(d.Grid(4)->model()->rowCount(), 2);

        // Another recorder: the pages follow it after a moment.
        ChooseRecorder(d, "5678", 1);
        QCOMPARE(Column(*d.Grid(2), "event_id"), QString("4"));
        QCOMPARE(Column(*d.Grid(1), "tape_id"), QString("000000AE"));
        ChooseRecorder(d, "Котельная");

        // A changed bound turns the button bold and leaves the pages.
        d.BeginPicker()->setDateTime(QDateTime(QDate(2024, 3, 10), QTime(12, 0)));
        QTest::mouseClick(d.BeginBox(), Qt::LeftButton);
        QVERIFY(Bold(d));
        QCOMPARE(d.Grid(1)->model()->rowCount(), 3);
        QTest::mouseClick(d.RefreshButton(), Qt::LeftButton);
        QCOMPARE(Column(*d.Grid(1), "tape_id"), QString("000000AD"));
        QCOMPARE(Column(*d.Grid(2), "event_id"), QString("2,3"));
    }

    void SortsOnSeveralColumns() {
        TOpen o;
        TArchiveDialog& d = o.Dialog;
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        ChooseRecorder(d, "Котельная");
        d.RefreshAction->trigger();
        d.Pages()->setCurrentIndex(2);
        TDataGrid& report = *d.Grid(3);
        QHeaderView* header = report.horizontalHeader();
        // Period descending, then value: a click, a second click, a Ctrl+click.
        // Apart by more than a double click's time, so each is a click.
        const auto click = [&](int column, Qt::KeyboardModifiers mods) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, mods,
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2),
                              QApplication::doubleClickInterval() + 50);
        };
        click(0, {});
        click(0, {});
        click(4, Qt::ControlModifier);
        QCOMPARE(QString::fromStdString(report.Editor().IndexFieldNames()), QString("period DESC;value ASC;"));
        QCOMPARE(Column(report, "value"), QString("3.14159,0.5,7,8,9"));
        bool closed = false;
        d.CloseChannelQueries = [&closed] { closed = true; };
        d.hide();
        QVERIFY(closed);
        // The markers come back with the layout.
        TArchiveDialog again;
        again.SetConnection(&o.Archive.Module.Connection1);
        again.show();
        QCOMPARE(QString::fromStdString(Viewer::SortIndexText(again.Grid(3)->SortMarkers())), QString("period DESC;value ASC;"));
    }

    void DeletesMarkedRows() {
        TOpen o;
        TArchiveDialog& d = o.Dialog;
        ChooseRecorder(d, "Котельная");
        d.RefreshAction->trigger();
        TDataGrid& tapes = *d.Grid(1);

        // One marked row: the question names the current one, and "Нет" keeps it.
        tapes.setCurrentIndex(tapes.model()->index(1, 0));
        tapes.ToggleMark(1);
        SeenBox seen = DeleteBy(tapes, "Нет");
        QVERIFY(seen.Shown);
        QCOMPARE(seen.Text, QString("Удалить ленту 172?"));
        QCOMPARE(seen.Title, QString("Tallo"));
        QCOMPARE(seen.Icon, QMessageBox::Question);
        QCOMPARE(seen.Buttons.size(), 3);
        QCOMPARE(tapes.model()->rowCount(), 3);

        // Two marked rows: the count.
        tapes.ToggleMark(0);
        seen = DeleteBy(tapes, "Да");
        QCOMPARE(seen.Text, QString("Удалить 2 выбранные ленты?"));
        QCOMPARE(Column(tapes, "tape_id"), QString("000000AD"));

        // Ctrl+A: all of them, in one transaction.
        o.Archive.Module.Connection1.ExecSQL("INSERT INTO tape (device_id, tape_id, filesize, tstart, tstop, gmc, tstime, swver) VALUES (1, 200, 1, 1, 2, 1, 0, 0)");
        d.RefreshAction->trigger();
        QCOMPARE(tapes.model()->rowCount(), 2);
        tapes.setFocus();
        QTest::keyClick(&tapes, Qt::Key_A, Qt::ControlModifier);
        seen = DeleteBy(tapes, "Да");
        QCOMPARE(seen.Text, QString("Удалить все выбранные ленты?"));
        QCOMPARE(tapes.model()->rowCount(), 0);
        QCOMPARE(Db(o.Archive, "SELECT tape_id FROM tape ORDER BY tape_id"), std::string("174\n175\n"));
        d.Updater().Update();
        QVERIFY(!d.TapeDeleteAction->isEnabled());
        QVERIFY(!d.TapeConfigAction->isEnabled());
    }

    void AFailedDeleteShowsTheErrorAndKeepsEveryRow() {
        TOpen o;
        TArchiveDialog& d = o.Dialog;
        o.Archive.Module.Connection1.ExecSQL(
            "CREATE TRIGGER refuse BEFORE DELETE ON eventlog WHEN old.event_id = 3 BEGIN SELECT RAISE(ABORT, 'refused'); END");
        ChooseRecorder(d, "Котельная");
        d.RefreshAction->trigger();
        d.Pages()->setCurrentIndex(1);
        TDataGrid& events = *d.Grid(2);
        events.setFocus();
        QTest::keyClick(&events, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(events.SelectionKind(), TDataGrid::TSelectionKind::All);
        SeenBox error;
        SeenBox seen;
        AnswerNextBox(seen, [&error](QMessageBox& box) {
            AnswerNextBox(error, [](QMessageBox& e) { e.accept(); });
            PressButton(box, "Да");
        });
        d.EventDeleteAction->trigger();
        QCOMPARE(seen.Text, QString("Удалить все выбранные события?"));
        QTRY_VERIFY(error.Shown);
        QVERIFY(error.Text.contains("refused"));
        QCOMPARE(error.Icon, QMessageBox::Critical);
        QCOMPARE(Column(events, "event_id"), QString("1,2,3"));
        QVERIFY(events.updatesEnabled());
        QCOMPARE(Db(o.Archive, "SELECT count(*) FROM eventlog"), std::string("4\n"));
    }

    void DeletingARecorderTakesWhatNamesIt() {
        TOpen o;
        TArchiveDialog& d = o.Dialog;
        ChooseRecorder(d, "Котельная");
        const SeenBox seen = DeleteBy(*d.Grid(0), "Да");
        QCOMPARE(seen.Text, QString("Удалить устройство Котельная?"));
        QStringList serials = Column(*d.Grid(0), "serial").split(',');
        serials.sort();
        QCOMPARE(serials.join(','), QString("5678,9"));
        QCOMPARE(Db(o.Archive, "SELECT count(*) FROM labels WHERE device_id = 1 OR chinfo_id <= 5"), std::string("0\n"));
        QCOMPARE(Db(o.Archive, "SELECT count(*) FROM history_ch WHERE chinfo_id <= 5"), std::string("0\n"));
        QCOMPARE(Db(o.Archive, "SELECT count(*) FROM history_event WHERE device_id = 1"), std::string("0\n"));
    }

    void PopupsAndTheTotaliserPage() {
        TOpen o;
        TArchiveDialog& d = o.Dialog;
        ChooseRecorder(d, "Котельная");
        d.Updater().Update();
        QVERIFY(!d.TapeViewDataAction->isEnabled());
        d.RefreshAction->trigger();
        d.Updater().Update();
        QVERIFY(d.TapeViewDataAction->isEnabled());
        QStringList items;
        for (QAction* a : d.TapeMenu()->actions()) items << (a->isSeparator() ? "-" : a->text());
        QCOMPARE(items.join('|'), QString("Конфигурация|-|Данные|-|Удалить"));
        // The totaliser page offers no popup and no delete.
        QCOMPARE(d.Grid(3)->contextMenuPolicy(), Qt::DefaultContextMenu);
        for (QAction* a : d.Grid(3)->actions()) QVERIFY(a->text() != "Удалить");
        d.Grid(3)->SelectAllRows();
        d.Grid(3)->setFocus();
        QTest::keyClick(d.Grid(3), Qt::Key_Delete);
        QCOMPARE(Db(o.Archive, "SELECT count(*) FROM report"), std::string("5\n"));

        // The fixture's tapes carry no stored blocks.
        SeenBox seen;
        AnswerNextBox(seen, [](QMessageBox& box) { box.accept(); });
        d.TapeConfigAction->trigger();
        QCOMPARE(seen.Text, QString("Ошибка загрузки конфигурации [2]"));
        QCOMPARE(seen.Icon, QMessageBox::Critical);
    }

    void OpensTheTapeDataWindowOnTheCurrentTape() {
        TOpen o;
        TArchiveDialog& d = o.Dialog;
        ChooseRecorder(d, "Котельная");
        d.RefreshAction->trigger();
        d.Grid(1)->setCurrentIndex(d.Grid(1)->model()->index(1, 0));
        d.ExportSettings.DateFmt = "dd.mm.yy";
        int asked = 0;
        d.SelectChannels = [&asked](std::int32_t, std::vector<Viewer::TTapeChannel>&) { return ++asked, false; };
        std::int32_t device = 0;
        std::string tape, dateFormat;
        WhenShown<Viewer::TTapeDataForm>([&](Viewer::TTapeDataForm& f) {
            device = f.DeviceId;
            tape = f.TapeList->Set().FieldByName("tape_id").AsString();
            dateFormat = f.ExportSettings().DateFmt;
            QCOMPARE(f.GetConnection(), d.GetConnection());
            f.SelectChannelsAction->trigger();
            // Stepping moves the browser's own list.
            f.NextTapeAction->trigger();
            f.ExitAction->trigger();
        });
        d.TapeViewDataAction->trigger();
        QCOMPARE(device, 1);
        QCOMPARE(tape, std::string("172"));
        QCOMPARE(dateFormat, std::string("dd.mm.yy"));
        QCOMPARE(asked, 1);
        QCOMPARE(d.Grid(1)->currentIndex().row(), 2);
    }

    void NavigatorMovesTheGrid() {
        TOpen o;
        TArchiveDialog& d = o.Dialog;
        ChooseRecorder(d, "Котельная");
        d.RefreshAction->trigger();
        TDataGrid& tapes = *d.Grid(1);
        QToolBar* bar = tapes.parentWidget()->findChild<QToolBar*>();
        QVERIFY(bar);
        QStringList hints;
        for (QAction* a : bar->actions())
            if (a->isVisible()) hints << a->toolTip();
        QCOMPARE(hints.join('|'), QString("Первая запись|Предыдущая запись|Следующая запись|Последняя запись|Обновить данные"));
        static_cast<Viewer::TDataNavigator*>(bar)->UpdateButtons();
        QAction* last = bar->actions()[3];
        QAction* prior = bar->actions()[1];
        last->trigger();
        QCOMPARE(tapes.currentIndex().row(), 2);
        QCOMPARE(d.Browser().TapeQuery.FieldByName("tape_id").AsInteger(), 173);
        static_cast<Viewer::TDataNavigator*>(bar)->UpdateButtons();
        prior->trigger();
        QCOMPARE(tapes.currentIndex().row(), 1);
    }

    void FindsText() {
        TOpen o;
        TArchiveDialog& d = o.Dialog;
        ChooseRecorder(d, "Котельная");
        d.RefreshAction->trigger();
        TDataGrid& tags = *d.Grid(4);
        d.Pages()->setCurrentIndex(3);
        tags.setCurrentIndex(tags.model()->index(1, tags.FieldColumn("description")));
        QVERIFY(tags.FindNext("ПЕРВ"));
        QCOMPARE(tags.currentIndex().row(), 0);
        QVERIFY(!tags.FindNext("нет такого"));
    }

    void Screenshot() {
        const QString out = qEnvironmentVariableIsSet("RS_SCREENSHOTS") ? qEnvironmentVariable("RS_SOURCE_DIR") + "/docs/screenshots"
                                                                      : qEnvironmentVariable("RS_BINARY_DIR");
        TOpen o;
        TArchiveDialog& d = o.Dialog;
        d.resize(1100, 480);
        ChooseRecorder(d, "Котельная");
        d.RefreshAction->trigger();
        d.Grid(1)->setCurrentIndex(d.Grid(1)->model()->index(1, 0));
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTest::qWait(300);  // the navigators follow the rows
        QVERIFY(d.grab().save(out + "/tallo-archive-browser.png"));
    }
};

RS_WINDOW_TEST(ArchiveDialogTest);
#include "ArchiveDialogTest.moc"
