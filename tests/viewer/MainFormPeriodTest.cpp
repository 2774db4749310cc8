/*
 * Drives the archive viewer's main window through its calendar, actions, grids and dialogs, and
 * checks the resulting period, table contents, database rows and saved pictures. Each test builds
 * a TWindow, which opens a freshly made archive and waits until the view's delayed reload has run.
 * A calendar click or a paging action then sets the archive's period, and the grids, trend view,
 * status bar and calendar selection are compared with it. Message boxes and dialogs block the
 * action that opens them, so their answers are set up before the trigger. Daylight saving is fixed
 * by an offset object created before the window where displayed times matter.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <filesystem>
#include <fstream>

#include "CalendarClicks.h"
#include "support/DstOffset.h"
#include "support/ScreenshotFolder.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "ui/Actionupdater.h"
#include "ui/ModalBoxes.h"
#include "viewer/Historyconfigdialog.h"
#include "viewer/Labeldialog.h"
#include "viewer/Mainform.h"
#include "viewer/Rangecalendar.h"
#include "viewer/core/Datamodule.h"
#include "viewer/core/PeriodSamplesFixture.h"
#include "viewer/core/ViewerArchiveFixture.h"
#include "viewer/trend/Trendview.h"

using namespace viewertest;
using RegArchive::ArchiveTime;

namespace {

// The window as the program puts it together, on a fresh settings store
// and data folder, with an archive made by `make` opened.
struct TWindow {
    // The steps run in dependency order: settings and the data module are attached first, the
    // archive file is written before it is opened, and the last wait leaves the channel list
    // loaded. Failure throws because a QVERIFY in here would by default just return from the
    // constructor and let the test carry on with a half-built window.
    explicit TWindow(const std::function<void(const std::string&)>& make = MakeViewerArchive) {
        Form.LoadViewerSettings();
        Form.BindArchive(Module);
        make(File);
        Form.resize(1100, 720);
        Form.show();
        if (!Form.OpenSQLiteDatabase(File, false)) throw std::runtime_error("archive not opened");
        WaitForView();
    }
    // The window's timer reloads the view once it stopped moving.
    void WaitForView() {
        // Waits up to 200 × 10 ms, about two seconds. qWait keeps the event loop running, without
        // which the timer could not fire; the check after the loop tells a timeout from a finished
        // reload.
        for (int i = 0; i < 200 && Module.DetailDelay().Pending(); ++i) QTest::qWait(10);
        if (Module.DetailDelay().Pending()) throw std::runtime_error("the view was not reloaded");
    }
    RegArchive::TRegArchive& Archive() { return Form.Archive(); }
    // Refreshes the action states before handing the action out. QAction::trigger does nothing on
    // a disabled action, so a stale state would swallow the trigger, and isEnabled or isChecked
    // would report the situation before the last step.
    QAction* Action(const char* name) {
        Form.Updater().Update();
        return Form.Action(name);
    }
    void ClickDay(QDate day, Qt::KeyboardModifiers mods = {}) { ClickCalendarDay(*Form.Calendar(), day, mods); }
    int Rows(int grid) { return Form.Grid(grid)->model()->rowCount(); }
    // The channel list's column of a title.
    int ChannelColumn(const QString& title) {
        // Looks the column up by its header text so the tests do not depend on the column order.
        // An unknown title gives -1, which callers check before using the result.
        QAbstractItemModel* m = Form.Grid(1)->model();
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == title) return c;
        return -1;
    }
    // The channel list's row of a view channel (history_ch id).
    int ChannelRow(std::int64_t id) {
        // Walks the rows in displayed order; RowAt turns a displayed row into the record number
        // that qChannel expects. The result is the displayed position, so it has to be looked up
        // again after the list is sorted differently. An id not in the list gives -1.
        for (std::size_t r = 0; r < Module.dsChannel.RowCount(); ++r) {
            const std::size_t row = Module.dsChannel.RowAt(r);
            if (Module.qChannel.Value(row, static_cast<std::size_t>(Module.qChannel.FieldIndex("ID"))).AsLargeInt() == id)
                return static_cast<int>(r);
        }
        return -1;
    }
    QString ChannelCell(int row, int column) {
        return Form.Grid(1)->model()->index(row, column).data().toString();
    }
    // The click goes to the viewport, since visualRect is given in viewport coordinates and the
    // table's own coordinates would be shifted by its headers.
    void ClickChannelCell(int row, int column, Qt::MouseButton button = Qt::LeftButton) {
        QTableView* g = Form.Grid(1);
        QTest::mouseClick(g->viewport(), button, {}, g->visualRect(g->model()->index(row, column)).center());
        QCoreApplication::processEvents();  // the click's handler runs queued
    }
    // Reads through the module's own connection. As the expected strings below show, each result
    // row ends with a newline and columns are joined with "|".
    std::string Db(const std::string& sql) { return archivemodeltest::QueryText(Module.Connection1, sql); }

    // The declaration order matters. File is built from Dir, and the temporary home and settings
    // have to be in place before Module and Form are constructed. Destruction runs in reverse, so
    // the form goes before the module it is bound to, and both go before the folder holding the
    // archive.
    archivemodeltest::TTempDataHome Home;
    testsupport::TempSettings Settings;
    archivemodeltest::TScriptedPrompt Prompt;
    testsupport::TempDir Dir;
    std::string File = Dir.File("plant.vtq");
    Viewer::TDataModule1 Module;
    Viewer::TMainForm Form;
};

// Midnight at the start of that day in March 2024. As a period's stop it names the day after the
// last one covered: the 10th alone runs from March(10) to March(11).
double March(int day) { return rtl::EncodeDate(2024, 3, day); }

// Both sample archives start at 10:00 recorder time, one on a winter date and one on a summer
// date, so that the same tape can be checked with and without the hour's shift.
void MakeDayArchive(const std::string& path) { MakeSampleArchive(path, rtl::EncodeDateTime(2024, 3, 10, 10, 0, 0, 0), 1000); }
void MakeJulyArchive(const std::string& path) { MakeSampleArchive(path, rtl::EncodeDateTime(2024, 7, 15, 10, 0, 0, 0), 1000); }

using testsupport::ScreenshotFolder;

}  // namespace

class MainFormPeriodTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void CalendarClickSetsThePeriodAndFillsThePages() {
        // With offset 0 the displayed time equals recorder time, so the expected days do not
        // depend on the time zone of the machine. It is declared before the window and therefore
        // outlives it.
        testsupport::DstOffset winter(0);
        TWindow w;
        // Opening an archive does not choose a period by itself; until a day is clicked the label
        // list stays empty.
        QVERIFY(w.Archive().Period.IsUnset());
        QCOMPARE(w.Rows(5), 0);
        w.ClickDay(QDate(2024, 3, 10));
        QCOMPARE(w.Archive().Period.StartTime, March(10));
        QCOMPARE(w.Archive().Period.StopTime, March(11));
        QCOMPARE(w.Rows(2), 2);  // events of recorder 1 that day
        QCOMPARE(w.Rows(3), 3);  // its totaliser records
        QCOMPARE(w.Rows(4), 4);  // tapes from midnight to midnight, both ends in, of recorders 1 and 2
        QCOMPARE(w.Rows(5), 2);  // labels
        // The table has one row per tenth of a second, whether or not there is data: 24 × 3600 ×
        // 10 = 864,000 for a day.
        QCOMPARE(w.Form.MeasurementGrid()->model()->rowCount(), 864'000);
        QCOMPARE(w.Form.FTrendView->Labels.size(), std::size_t{2});
        // Shift stretches the period over three days.
        w.ClickDay(QDate(2024, 3, 12), Qt::ShiftModifier);
        // The start stays on the 10th and the stop moves to the midnight after the 12th, which
        // makes three full days.
        QCOMPARE(w.Archive().Period.StopTime, March(13));
        QCOMPARE(w.Form.MeasurementGrid()->model()->rowCount(), 3 * 864'000);
        QCOMPARE(w.Rows(5), 3);
    }

    void PagingMovesTheCalendar() {
        testsupport::DstOffset winter(0);
        TWindow w;
        w.ClickDay(QDate(2024, 3, 10));
        // Paging moves from one stored record to another and not simply by a day. Each step checks
        // both the period and the calendar, because the selection has to follow a period that was
        // not set by clicking.
        w.Action("LabelsNextPageAction")->trigger();
        QCOMPARE(w.Archive().Period.StartTime, March(11));
        QCOMPARE(w.Form.Calendar()->SelectionStart(), QDate(2024, 3, 11));
        QCOMPARE(w.Form.Calendar()->SelectionEnd(), QDate(2024, 3, 11));
        QCOMPARE(w.Rows(5), 1);
        // Tape 173 covers the 11th's midnight and ends later: the day before.
        w.Action("TapeListPrevAction")->trigger();
        QCOMPARE(w.Archive().Period.StartTime, March(10));
        QCOMPARE(w.Form.Calendar()->SelectionStart(), QDate(2024, 3, 10));
        // From the 10th the last earlier stop is that midnight itself: unchanged, so the first tape's day.
        w.Action("TapeListPrevAction")->trigger();
        QCOMPARE(w.Archive().Period.StartTime, March(9));
        QCOMPARE(w.Form.Calendar()->SelectionStart(), QDate(2024, 3, 9));
        w.Action("EventPageLastAction")->trigger();
        QCOMPARE(w.Archive().Period.StartTime, March(11));
        QCOMPARE(w.Form.Calendar()->SelectionStart(), QDate(2024, 3, 11));
    }

    void AViewWithoutChannelsOffersTheViewEditor() {
        // The channels are removed after the archive is made and before the window opens it, so
        // the view is already empty on its first load.
        TWindow w([](const std::string& path) {
            MakeViewerArchive(path);
            archivemodeltest::ExecOn(path, "DELETE FROM history_ch WHERE history_id=1 AND chinfo_id IN (1, 2, 3, 6)");
        });
        // Starts at -2 so that the hook never having run can be told apart from any page it is
        // called with.
        int page = -2;
        w.Form.RunViewEditor = [&](int p) {
            page = p;
            return false;
        };
        const struct {
            const char* Button;
            int Page;
        } answers[] = {{"Нет", -2}, {"Отмена", -2}, {"Да", 1}};
        // The accepting answer has to come last: page keeps its value between rounds, so once it
        // is 1 the two refusals could no longer be checked against -2.
        for (const auto& a : answers) {
            SeenBox seen;
            AnswerNextBox(seen, [&](QMessageBox& box) { PressButton(box, a.Button); });
            w.Action("TapeListPrevAction")->trigger();
            QVERIFY(seen.Shown);
            QVERIFY(seen.Text.startsWith("Список каналов для текущего вида пуст"));
            QVERIFY(seen.Text.endsWith("Перейти к редактированию списка каналов?"));
            QCOMPARE(seen.Icon, QMessageBox::Question);
            QVERIFY(seen.TopMost);
            QCOMPARE(seen.Buttons.size(), 3);
            QCOMPARE(page, a.Page);
            // Holds for the accepting answer too, since the hook returns false: without a change
            // to the view the paging is given up and the period stays unset.
            QVERIFY(w.Archive().Period.IsUnset());
        }
        // The program's own view editor, on its analog page.
        w.Form.RunViewEditor = nullptr;
        int shownPage = -1;
        // Both handlers are set up before the single trigger below, because the question and then
        // the dialog appear while that call is still running. The dialog is rejected so that the
        // view stays unchanged.
        WhenShown<Viewer::THistoryConfigDialog>([&](Viewer::THistoryConfigDialog& d) {
            shownPage = d.PageControl1->currentIndex();
            d.reject();
        });
        SeenBox yes;
        AnswerNextBox(yes, [&](QMessageBox& box) { PressButton(box, "Да"); });
        w.Action("TapeListPrevAction")->trigger();
        QCOMPARE(shownPage, 1);
        QVERIFY(w.Archive().Period.IsUnset());
        QVERIFY(w.Prompt.Shown.empty());
        // The event pager has its recorder: no question.
        w.Action("EventPageFirstAction")->trigger();
        QCOMPARE(w.Archive().Period.StartTime, March(10));
    }

    void LabelsAddedEditedAndDeleted() {
        testsupport::DstOffset winter(0);
        TWindow w;
        w.ClickDay(QDate(2024, 3, 10));
        // At the cursor, wherever the control placed it, through the label dialog.
        w.Action("ShowCursorAction")->trigger();
        QVERIFY(w.Form.FTrendView->Geometry().ShowCursor);
        // Taken before the dialog opens, as the reference for both the pickers and the stored row.
        const ArchiveTime cursor = w.Form.FTrendView->GetCursorTime();
        QDateTime picked;
        WhenShown<Viewer::TLabelDialog>([&](Viewer::TLabelDialog& d) {
            // The pickers are read before the button click closes the dialog.
            picked = QDateTime(d.DateTimePicker1->date(), d.DateTimePicker2->time());
            QTest::keyClicks(d.TextEdit, "at cursor");
            d.Button5->click();
        });
        w.Action("LabelAddAction")->trigger();
        QVERIFY(w.Prompt.Shown.empty());
        const TMbTimeStamp c = cursor.Stamp();
        // The pickers keep the fraction of a second: hundredths × 10 gives the milliseconds that
        // QTime expects, so 37 hundredths become 370 ms.
        QCOMPARE(picked, QDateTime(QDate(c.Year, c.Month, c.Day), QTime(c.Hours, c.Minutes, c.Seconds, c.Hundredths * 10)));
        TMbTimeStamp stored = cursor.Stamp();
        // The stored label is cut to whole seconds, so the expected time drops the hundredths that
        // the pickers still showed.
        stored.Hundredths = 0;
        QCOMPARE(w.Db("SELECT rtime FROM labels WHERE description='at cursor'"),
                 std::to_string(ArchiveTime(stored).ColumnValue()) + "\n");
        // The two labels of the 10th plus the new one: the list is refreshed without another
        // calendar click.
        QCOMPARE(w.Rows(5), 3);
        const auto& marks = w.Form.FTrendView->Labels;
        QVERIFY(std::any_of(marks.begin(), marks.end(), [&](const TrendView::TTrendLabel& l) { return l.Time == ArchiveTime(stored); }));

        // Editing the first label without touching its time; the hook in
        // place of the dialog stores 12:34:56.78 as 12:34:56.
        Viewer::TLabelPickers shown;
        // The hook holds this by reference, so assigning a new function changes what the next edit
        // does without installing the hook again. The pickers are copied to shown before fill can
        // alter them.
        std::function<void(Viewer::TLabelPickers&)> fill;
        w.Form.RunLabelDialog = [&](Viewer::TLabelPickers& p) {
            shown = p;
            if (fill) fill(p);
            return true;
        };
        // Edit and delete work on the list's current row, so it has to be selected first.
        w.Form.Grid(5)->setCurrentIndex(w.Form.Grid(5)->model()->index(0, 0));
        const std::string before = w.Db("SELECT rtime FROM labels WHERE description='первая'");
        // Changes a field of the record while the edit is open and leaves the pickers alone, to
        // prove that saving does not rewrite the time.
        fill = [&](Viewer::TLabelPickers&) { w.Module.dsLabels.FieldByName("username").SetTextValue("правка"); };
        w.Action("LabelEditAction")->trigger();
        // Drops the newline from the earlier result and appends the second column: a row "123"
        // followed by a newline becomes "123|правка" and a newline. The time has to match digit
        // for digit.
        QCOMPARE(w.Db("SELECT rtime, username FROM labels WHERE description='первая'"),
                 before.substr(0, before.size() - 1) + "|правка\n");
        QCOMPARE(shown.Date, March(10));
        // 56 s and 780 ms go in; the expected value ends at 56 s because the fraction is dropped
        // on saving.
        fill = [&](Viewer::TLabelPickers& p) { p.Time = rtl::EncodeTime(12, 34, 56, 780); };
        w.Action("LabelEditAction")->trigger();
        QCOMPARE(w.Db("SELECT rtime FROM labels WHERE username='правка'"),
                 std::to_string(At(2024, 3, 10, 12, 34, 56)) + "\n");

        // Delete: No and Cancel keep it, Yes takes the selected one.
        QAbstractItemModel* list = w.Form.Grid(5)->model();
        // The label's time has just changed and another label was added, so row 0 need not be this
        // label any more. It is found again by its description in column 4.
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->index(r, 4).data().toString() == "первая") w.Form.Grid(5)->setCurrentIndex(list->index(r, 0));
        QCOMPARE(w.Form.Grid(5)->currentIndex().siblingAtColumn(4).data().toString(), QString("первая"));
        for (const char* button : {"Нет", "Отмена"}) {
            SeenBox seen;
            AnswerNextBox(seen, [&](QMessageBox& box) { PressButton(box, button); });
            w.Action("LabelDeleteAction")->trigger();
            QCOMPARE(seen.Text, QString("Удалить метку?"));
            // Counts the whole table and not just the period: three labels from the archive plus
            // the one added at the cursor.
            QCOMPARE(w.Db("SELECT count(*) FROM labels"), std::string("4\n"));
        }
        SeenBox seen;
        AnswerNextBox(seen, [&](QMessageBox& box) { PressButton(box, "Да"); });
        w.Action("LabelDeleteAction")->trigger();
        QCOMPARE(w.Db("SELECT count(*) FROM labels WHERE description='первая'"), std::string("0\n"));
        // Three labels were listed for the day and one is gone; the list and the trend marks both
        // have to drop it.
        QCOMPARE(w.Rows(5), 2);
        QCOMPARE(w.Form.FTrendView->Labels.size(), std::size_t{2});
    }

    void AViewSetsTheLayoutModesAboveZero() {
        // A stored 0 means "leave the current direction alone", so After equals Before. Other
        // values are the direction plus one: 2 gives 1, and 1 gives 0. In the last two cases
        // Before differs from the result, so a value that was not applied would show.
        const struct {
            int Stored, Before, After;
        } cases[] = {{0, 1, 1}, {0, 0, 0}, {2, 0, 1}, {1, 1, 0}};
        for (const auto& c : cases) {
            TWindow w([&](const std::string& path) {
                MakeViewerArchive(path);
                archivemodeltest::ExecOn(path, "UPDATE history SET trenddirection=" + std::to_string(c.Stored) +
                                                   ", timedirection=0, trendmode=0");
            });
            // Set after the window has opened, since loading the view has already applied the
            // stored value once. ViewAfterScroll then applies it again over this known starting
            // point.
            w.Form.FTrendView->SetDirection(c.Before);
            w.Archive().ViewAfterScroll();
            QCOMPARE(w.Form.FTrendView->Geometry().Direction, c.After);
            QCOMPARE(w.Action("TrendVertAction")->isChecked(), c.After == 1);
            QCOMPARE(w.Action("TrendHorzAction")->isChecked(), c.After == 0);
        }
    }

    void ZoomStopsAtTheScaleEnds() {
        TWindow w;
        w.ClickDay(QDate(2024, 3, 10));
        QComboBox* box = w.Form.ScaleBox();
        // The scales run from 0 to 8, so ten steps are more than enough to reach an end from
        // anywhere. The surplus triggers show that the index stops there and does not wrap or run
        // past it.
        for (int i = 0; i < 10; ++i) w.Action("ZoomInAction")->trigger();
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(w.Form.FTrendView->Geometry().Scale, 0);
        QVERIFY(!w.Action("ZoomInAction")->isEnabled());
        QVERIFY(w.Action("ZoomOutAction")->isEnabled());
        w.Action("ZoomOutAction")->trigger();
        QCOMPARE(box->currentIndex(), 1);
        // The scale is held in three places, the box, the trend view and the period, and they have
        // to agree after every way of changing it.
        QCOMPARE(w.Archive().Period.ScaleIndex, 1);
        for (int i = 0; i < 10; ++i) w.Action("ZoomOutAction")->trigger();
        QCOMPARE(box->currentIndex(), 8);
        QCOMPARE(w.Form.FTrendView->Geometry().Scale, 8);
        QCOMPARE(w.Archive().Period.ScaleIndex, 8);
        QVERIFY(!w.Action("ZoomOutAction")->isEnabled());
        // The box chooses as well.
        box->setCurrentIndex(3);
        // setCurrentIndex does not emit activated, which Qt sends for a user's choice, so the
        // signal is raised by hand to reach the form's handler.
        QMetaObject::invokeMethod(box, "activated", Q_ARG(int, 3));
        QCOMPARE(w.Form.FTrendView->Geometry().Scale, 3);
        QCOMPARE(w.Archive().Period.ScaleIndex, 3);
    }

    void ChannelListClicksToggleOnlyAnalogAndDiscreteRows() {
        TWindow w;
        w.ClickDay(QDate(2024, 3, 10));
        const int trend = w.ChannelColumn("график"), grid = w.ChannelColumn("таблица");
        QVERIFY(trend >= 0 && grid >= 0);
        // history_ch 5 is the totaliser S1, 1 the analog T1.
        const int totaliser = w.ChannelRow(5), analog = w.ChannelRow(1);
        QVERIFY(totaliser >= 0 && analog >= 0);
        // The full column count while every flag is still as the archive set it; the later checks
        // are relative to it.
        const int columns = w.Form.MeasurementGrid()->model()->columnCount();
        // A user's widening of the last column survives the rebuilds below.
        QTableView* table = w.Form.MeasurementGrid();
        table->setColumnWidth(columns - 1, 201);
        w.ClickChannelCell(totaliser, trend);
        w.ClickChannelCell(analog, trend, Qt::RightButton);
        // Neither click may change anything: the first hit a totaliser row, the second used the
        // right button on an analog row.
        QVERIFY(w.Archive().GetTrendFlag(1));
        QVERIFY(w.Archive().GetTrendFlag(5));
        w.ClickChannelCell(analog, trend);
        QVERIFY(!w.Archive().GetTrendFlag(1));
        // The two flags are independent. Taking the channel off the trend empties its cell in that
        // column but leaves its column in the measurement table, so the count stays the same.
        QVERIFY(w.Archive().GetGridFlag(1));
        QCOMPARE(w.ChannelCell(w.ChannelRow(1), trend), QString());
        QCOMPARE(w.Form.MeasurementGrid()->model()->columnCount(), columns);
        QCOMPARE(table->columnWidth(columns - 1), 201);
        w.ClickChannelCell(analog, grid);
        QVERIFY(!w.Archive().GetGridFlag(1));
        // Clearing the grid flag removes exactly this channel's column; column 0 keeps its width
        // of 150 through the rebuild.
        QCOMPARE(w.Form.MeasurementGrid()->model()->columnCount(), columns - 1);
        QCOMPARE(table->columnWidth(0), 150);
        // The pop-up actions on the current row and on all rows.
        w.Form.Grid(1)->setCurrentIndex(w.Form.Grid(1)->model()->index(analog, 0));
        QVERIFY(!w.Action("GridShowAction")->isChecked());
        w.Action("GridShowAction")->trigger();
        QCOMPARE(w.Form.MeasurementGrid()->model()->columnCount(), columns);
        w.Action("GridShowNoneAction")->trigger();
        // The one column left is the time column, which belongs to no channel. Inverting from
        // there brings all the channel columns back.
        QCOMPARE(w.Form.MeasurementGrid()->model()->columnCount(), 1);
        w.Action("GridInvertAction")->trigger();
        QCOMPARE(w.Form.MeasurementGrid()->model()->columnCount(), columns);
    }

    void CursorValuesAndTheStatusBar() {
        testsupport::DstOffset winter(0);
        TWindow w(MakeDayArchive);
        w.ClickDay(QDate(2024, 3, 10));
        const int value = w.ChannelColumn("значение");
        QVERIFY(value >= 0);
        const int ai1 = w.ChannelRow(SampleAI1Id), di = w.ChannelRow(SampleDIId);
        // Without a cursor, the value column and the status panel are empty; this differs from
        // "*", which marks a cursor at a time with no data.
        QCOMPARE(w.ChannelCell(ai1, value), QString());
        QCOMPARE(w.Form.StatusPanel(1)->text(), QString());

        w.Action("ShowCursorAction")->trigger();
        QVERIFY(w.Form.FTrendView->Geometry().ShowCursor);
        QVERIFY(!w.Form.StatusPanel(1)->text().isEmpty());
        // The default layout has the value column in sight.
        const QHeaderView* header = w.Form.Grid(1)->horizontalHeader();
        QVERIFY(header->sectionSize(value) >= 50);
        // The section's left edge in the viewport plus its width gives its right edge, which has
        // to lie within the visible width. The message prints all three numbers if it does not.
        QVERIFY2(header->sectionViewportPosition(value) + header->sectionSize(value) <= w.Form.Grid(1)->viewport()->width(),
                 qPrintable(QString("%1+%2 > %3").arg(header->sectionViewportPosition(value))
                                .arg(header->sectionSize(value)).arg(w.Form.Grid(1)->viewport()->width())));
        // The stamp lists its fields from the smallest up: hundredths, seconds, minutes, hours,
        // day, month, year. This one is 10:00:05.50, which is 5.5 s after the tape's start and so
        // tick 55 at ten ticks a second.
        w.Form.OnCursorChange(ArchiveTime(TMbTimeStamp{50, 5, 0, 10, 10, 3, 2024}));  // tick 55
        QCOMPARE(w.Form.StatusPanel(1)->text(), QString("10:00:05,5 10.03.2024"));
        const QString analogText = w.ChannelCell(ai1, value);
        QVERIFY(!analogText.isEmpty() && analogText != "*");
        QCOMPARE(w.ChannelCell(di, value), QString(forge::PredictedBit(55, 0) ? "1" : "0"));
        // Sorted the other way, each row still shows its own channel's value.
        w.Module.dsChannel.SetIndexFieldNames("vindex DESC");
        QCOMPARE(w.ChannelCell(w.ChannelRow(SampleAI1Id), value), analogText);
        QCOMPARE(w.ChannelCell(w.ChannelRow(SampleDIId), value), QString(forge::PredictedBit(55, 0) ? "1" : "0"));
        // Outside the tape: no data.
        w.Form.OnCursorChange(ArchiveTime(TMbTimeStamp{0, 0, 0, 12, 10, 3, 2024}));
        QCOMPARE(w.ChannelCell(w.ChannelRow(SampleAI1Id), value), QString("*"));
        // Hidden again: both empty.
        w.Action("ShowCursorAction")->trigger();
        QCOMPARE(w.ChannelCell(w.ChannelRow(SampleAI1Id), value), QString());
        QCOMPARE(w.Form.StatusPanel(1)->text(), QString());
    }

    void SummerTimeShowsAnHourLater() {
        testsupport::DstOffset summer(1);
        TWindow w(MakeJulyArchive);
        w.ClickDay(QDate(2024, 7, 15));
        // Local midnight on 15 July is 23:00 on the 14th in recorder time, because the display
        // runs one hour ahead. The period is kept in recorder time.
        QCOMPARE(w.Archive().Period.Start, ArchiveTime(TMbTimeStamp{0, 0, 0, 23, 14, 7, 2024}));
        QAbstractItemModel* table = w.Form.MeasurementGrid()->model();
        QCOMPARE(table->index(0, 0).data().toString(), QString("15.07.2024 00:00:00,0"));
        // 10:00:00 recorder time is row 11 hours in; shown as 11:00.
        QCOMPARE(table->index(11 * 36'000, 0).data().toString(), QString("15.07.2024 11:00:00,0"));
        QVERIFY(table->index(11 * 36'000, 1).data().toString() != "*");
        // One tenth of a second before the tape begins there is no value yet, which pins the shift
        // to the exact row.
        QCOMPARE(table->index(11 * 36'000 - 1, 1).data().toString(), QString("*"));
        w.Action("ShowCursorAction")->trigger();
        w.Form.OnCursorChange(ArchiveTime(TMbTimeStamp{0, 5, 0, 10, 15, 7, 2024}));
        QCOMPARE(w.Form.StatusPanel(1)->text(), QString("11:00:05,0 15.07.2024"));
    }

    void SavesThePictureBesideABackup() {
        TWindow w(MakeDayArchive);
        w.Form.Updater().Update();
        QVERIFY(!w.Action("TrendSaveToFileAction")->isEnabled());  // no period yet
        w.ClickDay(QDate(2024, 3, 10));
        QVERIFY(w.Action("TrendSaveToFileAction")->isEnabled());
        const std::string png = w.Dir.File("chart.png");
        { std::ofstream(png) << "old"; }
        w.Form.AskPictureFile = [&](std::string& file, int& filter) {
            // The name says .jpg while filter 2 stands for PNG. The filter wins: the extension is
            // replaced, chart.png is written, and the file that was there moves to chart.png.bak.
            file = w.Dir.File("chart.jpg");
            filter = 2;
            return true;
        };
        w.Action("TrendSaveToFileAction")->trigger();
        QVERIFY(w.Prompt.Shown.empty());
        QVERIFY(!std::filesystem::exists(w.Dir.File("chart.jpg")));
        QImage saved(QString::fromStdString(png), "PNG");
        QCOMPARE(saved.size(), w.Form.FTrendView->viewport()->size());
        std::ifstream old(png + ".bak");
        std::string text;
        old >> text;
        QCOMPARE(text, std::string("old"));
        // The other filters, and a folder that does not exist: an error, nothing lost.
        for (auto [filter, ext, format] : {std::tuple{1, ".bmp", "BMP"}, std::tuple{3, ".jpg", "JPG"}}) {
            w.Form.AskPictureFile = [&, filter = filter](std::string& file, int& f) {
                file = w.Dir.File("chart.png");
                f = filter;
                return true;
            };
            w.Action("TrendSaveToFileAction")->trigger();
            QVERIFY(!QImage(QString::fromStdString(w.Dir.File(std::string("chart") + ext)), format).isNull());
        }
        w.Form.AskPictureFile = [&](std::string& file, int& f) {
            file = w.Dir.File("missing/chart.png");
            f = 2;
            return true;
        };
        w.Action("TrendSaveToFileAction")->trigger();
        // The first prompt of the whole test: the earlier saves passed silently, and the failed
        // one reports once without creating the folder.
        QCOMPARE(w.Prompt.Shown.size(), std::size_t{1});
        QVERIFY(!std::filesystem::exists(w.Dir.File("missing")));
        w.Action("TrendCopyToClipboardAction")->trigger();
        QCOMPARE(QApplication::clipboard()->image().size(), w.Form.FTrendView->viewport()->size());
    }

    // Saves two pictures of the window for viewing by eye. The checks cover just the window being
    // exposed and the files being written, not what the pictures show.
    void Grabs() {
        testsupport::DstOffset winter(0);
        TWindow w(MakeDayArchive);
        w.ClickDay(QDate(2024, 3, 10));
        for (int i = 0; i < 3; ++i) w.Action("ZoomInAction")->trigger();  // a second a column
        // To the tape at 10:00, scrolled as the bar does.
        QScrollBar* bar = w.Form.FTrendView->horizontalScrollBar();
        // At a second a column, 10 × 3600 − 20 is 09:59:40, which leaves twenty empty columns
        // before the tape begins.
        bar->setSliderPosition(10 * 3600 - 20);
        bar->triggerAction(QAbstractSlider::SliderMove);
        w.Action("ShowCursorAction")->trigger();
        // The window has to be exposed and its pending events handled before it is grabbed, so
        // that the picture shows the scrolled state with the cursor.
        QVERIFY(QTest::qWaitForWindowExposed(&w.Form));
        QCoreApplication::processEvents();
        const QString out = ScreenshotFolder();
        QVERIFY(w.Form.grab().save(out + "/tallo-trend-page.png"));
        auto* pages = w.Form.findChild<QTabWidget*>("PageControl1");
        pages->setCurrentIndex(1);
        // Row 359,995 is 09:59:59.5, so five rows without data stand above the tape's first one.
        w.Form.MeasurementGrid()->scrollTo(w.Form.MeasurementGrid()->model()->index(10 * 36'000 - 5, 0),
                                           QAbstractItemView::PositionAtTop);
        QCoreApplication::processEvents();
        QVERIFY(w.Form.grab().save(out + "/tallo-measurement-table.png"));
    }
};

RS_WINDOW_TEST(MainFormPeriodTest);
#include "MainFormPeriodTest.moc"
