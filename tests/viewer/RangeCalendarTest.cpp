#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include "CalendarClicks.h"
#include "support/WindowTests.h"
#include "viewer/Rangecalendar.h"

using Viewer::TRangeCalendar;

class RangeCalendarTest : public QObject {
    Q_OBJECT
    static void Click(TRangeCalendar& c, QDate day, Qt::KeyboardModifiers mods = {}) { ClickCalendarDay(c, day, mods); }

private Q_SLOTS:
    void ClicksPickADayOrStretchARange() {
        TRangeCalendar c;
        c.resize(320, 240);
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        c.setCurrentPage(2024, 3);
        QSignalSpy clicked(&c, &TRangeCalendar::SelectionClicked);
        Click(c, QDate(2024, 3, 5));
        QCOMPARE(c.SelectionStart(), QDate(2024, 3, 5));
        QCOMPARE(c.SelectionEnd(), QDate(2024, 3, 5));
        Click(c, QDate(2024, 3, 12), Qt::ShiftModifier);
        QCOMPARE(c.SelectionStart(), QDate(2024, 3, 5));
        QCOMPARE(c.SelectionEnd(), QDate(2024, 3, 12));
        // Stretching back from the anchor.
        Click(c, QDate(2024, 3, 2), Qt::ShiftModifier);
        QCOMPARE(c.SelectionStart(), QDate(2024, 3, 2));
        QCOMPARE(c.SelectionEnd(), QDate(2024, 3, 5));
        QCOMPARE(clicked.count(), 3);
        // Without multi-selection Shift picks one day.
        c.SetMultiSelect(false);
        Click(c, QDate(2024, 3, 20), Qt::ShiftModifier);
        QCOMPARE(c.SelectionStart(), QDate(2024, 3, 20));
        QCOMPARE(c.SelectionEnd(), QDate(2024, 3, 20));
    }

    void ShiftWithArrowKeysStretches() {
        TRangeCalendar c;
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        QVERIFY(c.SetDate(QDate(2024, 3, 10)));
        auto* view = c.findChild<QTableView*>();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(c.SelectionStart(), QDate(2024, 3, 10));
        QCOMPARE(c.SelectionEnd(), QDate(2024, 3, 12));
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(c.SelectionStart(), QDate(2024, 3, 19));
        QCOMPARE(c.SelectionEnd(), QDate(2024, 3, 19));
    }

    void CodeSelectionsStayWithinTheLimits() {
        TRangeCalendar c;
        c.SetLimits(QDate(2024, 1, 1), QDate(2025, 12, 31));
        QVERIFY(c.SetSelection(QDate(2024, 1, 1), QDate(2024, 12, 31)));  // 366 days of a leap year
        QCOMPARE(c.SelectedDays(), 366);
        const struct {
            QDate First, Last;
        } refused[] = {
            {QDate(2024, 1, 1), QDate(2025, 1, 1)},    // 367 days
            {QDate(2023, 12, 31), QDate(2024, 1, 2)},  // before the minimum
            {QDate(2025, 12, 30), QDate(2026, 1, 1)},  // after the maximum
            {QDate(2024, 5, 2), QDate(2024, 5, 1)},    // reversed
            {QDate(), QDate(2024, 5, 1)},
        };
        for (const auto& r : refused) {
            QVERIFY(!c.SetSelection(r.First, r.Last));
            QCOMPARE(c.SelectionStart(), QDate(2024, 1, 1));
            QCOMPARE(c.SelectionEnd(), QDate(2024, 12, 31));
        }
        QVERIFY(!c.SetSelectionEnd(QDate(2025, 1, 1)));
        QVERIFY(c.SetSelectionEnd(QDate(2024, 1, 3)));
        QCOMPARE(c.SelectionEnd(), QDate(2024, 1, 3));
        // Narrower limits pull the selection in.
        c.SetLimits(QDate(2024, 1, 2), QDate(2024, 1, 2));
        QCOMPARE(c.SelectionStart(), QDate(2024, 1, 2));
        QCOMPARE(c.SelectionEnd(), QDate(2024, 1, 2));
        QCOMPARE(c.selectedDate(), QDate(2024, 1, 2));
    }

    void ALongShiftClickIsCutToAYearFromTheAnchor() {
        TRangeCalendar c;
        c.resize(320, 240);
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        QVERIFY(c.SetDate(QDate(2023, 3, 1)));
        c.setCurrentPage(2024, 3);
        Click(c, QDate(2024, 3, 20), Qt::ShiftModifier);
        QCOMPARE(c.SelectionStart(), QDate(2023, 3, 1));
        QCOMPARE(c.SelectedDays(), TRangeCalendar::MaxDays);
        QCOMPARE(c.SelectionEnd(), QDate(2024, 2, 29));
    }

    void SingleDayModeFromCode() {
        TRangeCalendar c;
        QVERIFY(c.SetSelection(QDate(2024, 3, 1), QDate(2024, 3, 3)));
        c.SetMultiSelect(false);
        QCOMPARE(c.SelectionEnd(), QDate(2024, 3, 1));
        QVERIFY(!c.SetSelection(QDate(2024, 3, 1), QDate(2024, 3, 3)));
        QVERIFY(c.SetSelectionEnd(QDate(2024, 3, 8)));
        QCOMPARE(c.SelectionStart(), QDate(2024, 3, 8));
        c.SetMultiSelect(true);
        QVERIFY(c.SetSelectionEnd(QDate(2024, 3, 9)));
        QCOMPARE(c.SelectionStart(), QDate(2024, 3, 8));
        QCOMPARE(c.SelectedDays(), 2);
    }
};

RS_WINDOW_TEST(RangeCalendarTest);
#include "RangeCalendarTest.moc"
