// The four export dialogs driven through their controls: the refusals in
// their order, the format samples, the calendar and the range, the step
// list, the list actions and which dialog keeps its placement.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "platform/RegistryIniFile.h"
#include "platform/StringList.h"
#include "support/ScreenshotFolder.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "ui/Messageboxes.h"
#include "ui/ModalBoxes.h"
#include "viewer/Exportdialogs.h"
#include "viewer/Rangecalendar.h"
#include "viewer/core/Viewerstartup.h"

using namespace Viewer;

namespace {

// The cell of a day in the shown month's grid (row 0 and column 0 are the
// headers; the widget shows a full week of the month before).
QRect DayCell(TRangeCalendar& c, QDate day) {
    // The calendar's days live in an inner table view, found by its type. The day must belong to
    // the month shown or to the days shown around it.
    auto* view = c.findChild<QTableView*>();
    const QDate first(c.yearShown(), c.monthShown(), 1);
    // Weeks begin on Monday here. March 2024 begins on a Friday, so the offset is 4; the 12th is
    // 11 days on, index 15, which is row 3, column 2, a Tuesday.
    int offset = first.dayOfWeek() - 1;
    // A month that begins on a Monday starts one row lower. For 1 April 2024 the offset is 7,
    // which gives row 2, column 1.
    if (offset == 0) offset = 7;
    const int index = offset + static_cast<int>(first.daysTo(day));
    return view->visualRect(view->model()->index(1 + index / 7, 1 + index % 7));
}

void ClickDay(TRangeCalendar& c, QDate day) {
    // visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
    // view.
    QTest::mouseClick(c.findChild<QTableView*>()->viewport(), Qt::LeftButton, {}, DayCell(c, day).center());
}

// The odd pickers hold the dates and the even ones the times. A range is thus spread over four
// controls: 1 and 2 for the start, 3 and 4 for the end.
void SetRange(TExportDialogBase& d, QDateTime start, QDateTime end) {
    d.DateTimePicker1->setDate(start.date());
    d.DateTimePicker2->setTime(start.time());
    d.DateTimePicker3->setDate(end.date());
    d.DateTimePicker4->setTime(end.time());
}

// Twelve hours apart on one day, a valid range for the tests that are about something else.
const QDateTime Morning(QDate(2024, 3, 5), QTime(8, 0));
const QDateTime Evening(QDate(2024, 3, 5), QTime(20, 0));

// Presses OK once the dialog is up; the refusal box is recorded and
// closed, then the dialog is cancelled. The dialog's result comes back.
int PressOk(TExportDialogBase& d, SeenBox& box, QWidget** focused = nullptr) {
    // Queued before exec(), which does not return until the dialog has closed; the steps run
    // inside its event loop.
    WhenShown<TExportDialogBase>([&box, focused](TExportDialogBase& d) {
        // The answer is arranged before the click, because click() is held up for as long as the
        // refusal box is open.
        AnswerNextBox(box, [&d, focused](QMessageBox& b) {
            // Read while the box is still up, so it tells where the dialog had put the focus by
            // the time it refused.
            if (focused) *focused = d.focusWidget();
            b.accept();
            // Without this Cancel the refused dialog would stay open and exec() would not return.
            d.Button2->click();
        });
        d.Button1->click();
    });
    return d.exec();
}

// Presses OK where no box is due; one that shows up all the same is
// closed, and the dialog then cancelled.
int PressOkAccepted(TExportDialogBase& d) {
    WhenShown<TExportDialogBase>([](TExportDialogBase& d) {
        // An unexpected box would block click() below. After three seconds the timer fires in the
        // box's own event loop and rejects it, so the test fails on its result instead of hanging.
        // If no box comes, the timer dies with this function before it is due.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) b->reject();
        });
        guard.start(3000);
        d.Button1->click();
        // Still visible means that OK was refused; Cancel ends exec() with a result other than
        // mrOk.
        if (d.isVisible()) d.Button2->click();
    });
    return d.exec();
}

// Reads the section names under the viewer's key, opened for reading, and copies them out because
// the list lives in this function alone.
std::vector<std::string> StoredSections() {
    rtl::TRegistryIniFile ini(ViewerKey, rtl::KEY_READ);
    rtl::TStringList sections;
    ini.ReadSections(sections);
    std::vector<std::string> out;
    for (int i = 0; i < sections.Count(); ++i) out.push_back(sections[i]);
    return out;
}

}  // namespace

class ExportDialogsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempSettings> FSettings;

    // Returns the base type, so that the makers of four different dialog classes fit into one
    // array.
    template <class Dialog>
    static std::unique_ptr<TExportDialogBase> Make() {
        return std::make_unique<Dialog>();
    }

private Q_SLOTS:
    void init() {
        // The old settings are dropped before the new ones are made. With the assignment alone the
        // old object's teardown would run after the new one's setup.
        FSettings.reset();
        FSettings = std::make_unique<testsupport::TempSettings>();
    }
    // Runs after a failed case as well, so temporary settings do not outlast their test.
    void cleanup() { FSettings.reset(); }

    void RangeMustStartBeforeItEnds() {
        const std::function<std::unique_ptr<TExportDialogBase>()> makers[] = {
            Make<TExportDialog>, Make<TExportEventLogDialog>, Make<TExportReportDialog>, Make<TExportTagsDialog>};
        for (const auto& make : makers) {
            // The edge and one step past it: 08:00 to 08:00 and 08:00 to 07:59:59 are both
            // refused, so the start must lie strictly before the end.
            for (const QDateTime& end : {Morning, Morning.addSecs(-1)}) {
                auto d = make();
                SetRange(*d, Morning, end);
                SeenBox box;
                QWidget* focused = nullptr;
                QCOMPARE(PressOk(*d, box, &focused), int(mrCancel));
                QCOMPARE(box.Text, QString::fromUtf8(RangeMessage));
                QCOMPARE(box.Icon, QMessageBox::Information);
                // The focus may rest on the date control or on the line edit inside it; both count
                // as the start date.
                QVERIFY2(focused == d->DateTimePicker1 || (focused && focused->parentWidget() == d->DateTimePicker1),
                         qPrintable(d->objectName()));
            }
        }
    }

    void SelectionRefusalsComeInOrder() {
        TExportReportDialog report;
        SetRange(report, Morning, Evening);
        // Starting from the last page makes the later jump to the list's page visible.
        report.PageControl1->setCurrentIndex(report.PageControl1->count() - 1);
        SeenBox box;
        PressOk(report, box);
        QCOMPARE(box.Text, QString("Выберите тип(ы) отчета"));
        // Bit 2 stands for one report kind and reads back as 4 below. With a kind chosen the next
        // refusal in line, the missing channels, comes up.
        report.SetReportKinds(1 << 2);
        PressOk(report, box);
        QCOMPARE(box.Text, QString("Выберите каналы для экспорта"));
        // The list's page comes to the front.
        QCOMPARE(report.PageControl1->currentWidget(), report.ListView1->parentWidget());
        QCOMPARE(report.ReportKinds(), 4);

        TExportEventLogDialog events;
        SetRange(events, Morning, Evening);
        PressOk(events, box);
        QCOMPARE(box.Text, QString("Выберите регистраторы для экспорта"));
        // One ticked row lifts the refusal, and its id 7 must come back from CheckedIds.
        events.ListView1->AddRow({"Котельная"}, 7, true);
        QCOMPARE(PressOkAccepted(events), int(mrOk));
        QCOMPARE(events.ListView1->CheckedIds(), std::vector<std::int64_t>{7});

        TExportTagsDialog tags;
        // One second is enough for a valid range, and this dialog accepts it with nothing picked
        // from a list.
        SetRange(tags, Morning, Morning.addSecs(1));
        QCOMPARE(PressOkAccepted(tags), int(mrOk));
    }

    void SamplesAndFormatsAsTyped() {
        TExportDialog d;
        SetRange(d, Morning, Evening);
        d.ListView1->AddRow({"Р1", "AI1 (Давление)", ""}, 11, true);
        d.ComboBox2->setEditText("");
        d.ComboBox3->setEditText("hh:nn:ss,xx");
        WhenShown<TExportDialog>([](TExportDialog& d) {
            // An empty date format is shown as the sample of "ddddd", though the field itself
            // stays empty.
            QCOMPARE(d.Label5->text().toStdString(), FormatSample("ddddd", "", d.SampleTime));
            QCOMPARE(d.Label7->text(), QString::fromUtf8(FormatErrorSample));
            // The selected text is replaced by the first key, so the sample is tried with "hh:nn"
            // alone; the next keys append and make the format faulty again.
            d.ComboBox3->lineEdit()->selectAll();
            QTest::keyClicks(d.ComboBox3->lineEdit(), "hh:nn");
            QCOMPARE(d.Label7->text().toStdString(), FormatSample("hh:nn", "", d.SampleTime));
            QTest::keyClicks(d.ComboBox3->lineEdit(), ":ss,zz");
            QCOMPARE(d.Label7->text(), QString::fromUtf8(FormatErrorSample));
            d.Button1->click();
        });
        // A faulty format does not hold OK back; both go on as typed.
        QCOMPARE(d.exec(), int(mrOk));
        QCOMPARE(d.ComboBox2->currentText(), QString());
        QCOMPARE(d.ComboBox3->currentText(), QString("hh:nn:ss,zz"));
        QCOMPARE(d.ComboBox2->lineEdit()->maxLength(), 64);
    }

    void CalendarClickSetsTheDayAndTheNextKeepingTimes() {
        TExportTagsDialog d;
        SetRange(d, QDateTime(QDate(2024, 3, 5), QTime(10, 30)), QDateTime(QDate(2024, 3, 9), QTime(12, 15)));
        WhenShown<TExportTagsDialog>([](TExportTagsDialog& d) {
            // The calendar shows the range it was given.
            QCOMPARE(d.MonthCalendar1->SelectionStart(), QDate(2024, 3, 5));
            QCOMPARE(d.MonthCalendar1->SelectionEnd(), QDate(2024, 3, 9));
            // One click sets both dates, the clicked day and the day after it. The times 10:30 and
            // 12:15 must not move.
            ClickDay(*d.MonthCalendar1, QDate(2024, 3, 12));
            QCOMPARE(d.DateTimePicker1->date(), QDate(2024, 3, 12));
            QCOMPARE(d.DateTimePicker3->date(), QDate(2024, 3, 13));
            QCOMPARE(d.DateTimePicker2->time(), QTime(10, 30));
            QCOMPARE(d.DateTimePicker4->time(), QTime(12, 15));
            // A new start date selects that day alone, so does a new end date.
            d.DateTimePicker1->setDate(QDate(2024, 3, 20));
            QCOMPARE(d.MonthCalendar1->SelectionStart(), QDate(2024, 3, 20));
            QCOMPARE(d.MonthCalendar1->SelectionEnd(), QDate(2024, 3, 20));
            d.DateTimePicker3->setDate(QDate(2024, 3, 25));
            QCOMPARE(d.MonthCalendar1->SelectionEnd(), QDate(2024, 3, 20));
            d.Button1->click();
        });
        QCOMPARE(d.exec(), int(mrOk));
        // The range start is a day number plus a fraction of the day: 10:30 is 10.5 / 24 = 0.4375.
        QCOMPARE(d.RangeStart(), DayOf(QDate(2024, 3, 20)) + 10.5 / 24);
    }

    void StepListHasItsFourteenSteps() {
        TExportDialog d;
        QCOMPARE(d.ComboBox1->count(), 14);
        QCOMPARE(d.ComboBox1->currentIndex(), 0);
        // Steps are counted in tenths of a second: the first is 1, ten minutes are 600 seconds or
        // 6000, and 25 is the entry of 2.5 seconds.
        QCOMPARE(d.PeriodTenths(), 1);
        d.ComboBox1->setCurrentIndex(13);
        QCOMPARE(d.ComboBox1->currentText(), QString("10 мин"));
        QCOMPARE(d.PeriodTenths(), 6000);
        d.SetPeriodTenths(25);
        QCOMPARE(d.ComboBox1->currentText(), QString("2,5 сек"));
        QCOMPARE(d.RadioGroup1->ItemIndex(), 0);
        QVERIFY(d.CheckBox1->isChecked());
    }

    void ListActionsToggleAllNoneAndInvert() {
        TExportDialog d;
        TCheckListView& list = *d.ListView1;
        // With no rows there is nothing to act on. Rows enable the three actions for the whole
        // list, while the toggle also waits for a current row.
        QVERIFY(!list.ToggleAction->isEnabled());
        QVERIFY(!list.AllOnAction->isEnabled());
        list.AddRow({"Р1", "AI1", ""}, 11, true);
        list.AddRow({"Р1", "AI2", ""}, 12, false);
        list.AddRow({"Р2", "DI1", ""}, 21, false);
        QVERIFY(list.AllOnAction->isEnabled() && list.AllOffAction->isEnabled() && list.AllToggleAction->isEnabled());
        list.setCurrentItem(list.topLevelItem(1));
        QVERIFY(list.ToggleAction->isEnabled());
        // The toggle action mirrors the tick of the current row, and AI2 was added without one.
        QVERIFY(!list.ToggleAction->isChecked());
        list.ToggleAction->trigger();
        QCOMPARE(list.CheckedIds(), (std::vector<std::int64_t>{11, 12}));
        QVERIFY(list.ToggleAction->isChecked());
        // Inverting 11 and 12 on, 21 off leaves 21 alone.
        list.AllToggleAction->trigger();
        QCOMPARE(list.CheckedIds(), (std::vector<std::int64_t>{21}));
        list.AllOnAction->trigger();
        QCOMPARE(list.CheckedIds(), (std::vector<std::int64_t>{11, 12, 21}));
        list.AllOffAction->trigger();
        QVERIFY(list.CheckedIds().empty());
        QVERIFY(!list.ToggleAction->isChecked());
    }

    void OnlyTheValuesExportKeepsItsPlacement() {
        TExportDialog values;
        TExportEventLogDialog events;
        TExportReportDialog report;
        TExportTagsDialog tags;
        // The type is spelled out because the four addresses have different pointer types, from
        // which no common list type can be deduced.
        for (QDialog* d : std::initializer_list<QDialog*>{&values, &events, &report, &tags}) {
            d->show();
            // Showing and hiding is all it takes for the placement to be stored; no dialog is
            // accepted or cancelled here.
            d->hide();
        }
        const auto sections = StoredSections();
        const auto has = [&](const char* name) {
            return std::any_of(sections.begin(), sections.end(),
                               [&](const std::string& s) { return s.rfind(name, 0) == 0; });
        };
        QVERIFY(has("ExportDialog"));
        QVERIFY(!has("ExportEventLogDialog"));
        QVERIFY(!has("ExportReportDialog"));
        QVERIFY(!has("ExportTagsDialog"));
    }

    void Screenshot() {
        TExportDialog d;
        SetRange(d, Morning, Evening);
        d.ListView1->AddRow({"Котельная", "AI1 (Давление пара)", "Магистраль 1"}, 11, true);
        d.ListView1->AddRow({"Котельная", "AI2 (Температура)", ""}, 12, false);
        d.ListView1->AddRow({"Насосная", "DI1 (Насос 1)", "Пуск/стоп"}, 21, true);
        d.show();
        QVERIFY(d.grab().save(testsupport::ScreenshotFolder() + "/export-dialog.png"));
        TExportReportDialog r;
        r.show();
        QVERIFY(r.grab().save(qEnvironmentVariable("RS_BINARY_DIR") + "/export-report-dialog.png"));
        TExportTagsDialog t;
        t.show();
        QVERIFY(t.grab().save(qEnvironmentVariable("RS_BINARY_DIR") + "/export-tags-dialog.png"));
        // The dialog is still open from the first picture; the second one takes its other page.
        d.PageControl1->setCurrentIndex(1);
        QVERIFY(d.grab().save(qEnvironmentVariable("RS_BINARY_DIR") + "/export-dialog-header.png"));
    }
};

RS_WINDOW_TEST(ExportDialogsTest);
#include "ExportDialogsTest.moc"
