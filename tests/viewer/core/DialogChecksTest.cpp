// The checks behind the export, report and settings dialogs, in the order
// the dialogs ask them.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "viewer/core/Dialogchecks.h"

using namespace Viewer;

namespace {

// A fixed time, 5 March 2024 09:05:07.43. The other fields are zeroed by the braces.
TMbTimeStamp Stamp() {
    TMbTimeStamp s{};
    s.Year = 2024, s.Month = 3, s.Day = 5, s.Hours = 9, s.Minutes = 5, s.Seconds = 7, s.Hundredths = 43;
    return s;
}

TEST(DialogChecks, SamplesFallBackToTheDefaultAndReportFaultyFormats) {
    const TMbTimeStamp t = Stamp();
    EXPECT_EQ(FormatSample("", DefaultDateFormat, t), FormatSample("ddddd", "", t));
    EXPECT_EQ(FormatSample("", DefaultTimeFormat, t), FormatSample("hh:nn:ss,x", "", t));
    // Without this line the comparison above would also pass if both calls returned the error
    // sample.
    EXPECT_NE(FormatSample("", DefaultTimeFormat, t), FormatErrorSample);
    EXPECT_EQ(FormatSample("yyyy", DefaultDateFormat, t), "2024");
    // A faulty format shows the error sample instead of falling back to the default. One x after
    // the comma is accepted, two are not.
    EXPECT_EQ(FormatSample("hh:nn:ss,xx", DefaultTimeFormat, t), FormatErrorSample);
    // What is stored: the empty field as the default, a faulty one as typed.
    EXPECT_EQ(FormatOrDefault("", DefaultDateFormat), "ddddd");
    EXPECT_EQ(FormatOrDefault("hh:nn:ss,xx", DefaultTimeFormat), "hh:nn:ss,xx");
}

TEST(DialogChecks, PeriodStepsRunFromOneTenthToTenMinutes) {
    ASSERT_EQ(ExportPeriodSteps.size(), 14u);
    // In tenths of a second: 1 is 0.1 s, 25 is 2.5 s and 6000 is 600 s, or ten minutes. The loop
    // checks both directions, so index and value must stay inverse to each other.
    const int tenths[] = {1, 2, 5, 10, 20, 25, 50, 100, 150, 300, 600, 1200, 3000, 6000};
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(PeriodStepTenths(i), tenths[i]) << i;
        EXPECT_EQ(PeriodStepIndex(tenths[i]), i) << tenths[i];
    }
    EXPECT_STREQ(ExportPeriodSteps[5].Caption, "2,5 сек");
    // An index just outside 0 to 13 gives the first step, 0.1 s.
    EXPECT_EQ(PeriodStepTenths(-1), 1);
    EXPECT_EQ(PeriodStepTenths(14), 1);
    // A value that is not in the table gives index 0, not the nearest step: 7 tenths does not
    // become 5 tenths at index 2.
    EXPECT_EQ(PeriodStepIndex(7), 0);
}

// The period is checked first, then the report kind, then the selection. The report row from 11 to
// 11 has all three faults and yields Range. Values ignores the kind tick, and Tags needs neither
// tick.
TEST(DialogChecks, ExportChecksComeInTheirOrder) {
    const struct {
        TExportKind Kind;
        double Start, End;
        bool KindTicked, RowTicked;
        TExportFault Fault;
    } cases[] = {
        {TExportKind::Values, 10, 10, true, true, TExportFault::Range},  // start equal to end
        {TExportKind::Values, 10.5, 10, true, true, TExportFault::Range},
        {TExportKind::Values, 10, 10.5, false, false, TExportFault::Selection},
        {TExportKind::Values, 10, 10.5, false, true, TExportFault::None},
        {TExportKind::Report, 10, 11, false, false, TExportFault::ReportKind},
        {TExportKind::Report, 10, 11, true, false, TExportFault::Selection},
        {TExportKind::Report, 11, 11, false, false, TExportFault::Range},
        {TExportKind::EventLog, 10, 11, false, false, TExportFault::Selection},
        {TExportKind::Tags, 10, 11, false, false, TExportFault::None},
        {TExportKind::Tags, 11, 10, false, false, TExportFault::Range},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckExport(c.Kind, c.Start, c.End, c.KindTicked, c.RowTicked), c.Fault)
            << static_cast<int>(c.Kind) << " " << c.Start << " " << c.End;
    // The same Selection fault reads differently by export kind: the event log asks for recorders,
    // the report for channels.
    EXPECT_STREQ(ExportFaultMessage(TExportKind::EventLog, TExportFault::Selection), "Выберите регистраторы для экспорта");
    EXPECT_STREQ(ExportFaultMessage(TExportKind::Report, TExportFault::Selection), "Выберите каналы для экспорта");
    EXPECT_STREQ(ExportFaultMessage(TExportKind::Report, TExportFault::ReportKind), "Выберите тип(ы) отчета");
}

TEST(DialogChecks, CalendarSelectionEndsTheDayAfterItsLastDay) {
    // The end is exclusive, so choosing a single day still gives a range one day long, from 45000
    // to 45001.
    const TDayRange one = CalendarDayRange(45000, 45000);
    EXPECT_EQ(one.Start, 45000);
    EXPECT_EQ(one.End, 45001);
    // Times of day in the selection do not leak into the dates.
    const TDayRange week = CalendarDayRange(45000.75, 45006.25);
    EXPECT_EQ(week.Start, 45000);
    // The time of day is cut off before the day is added: 45006.25 becomes 45006, then 45007.
    EXPECT_EQ(week.End, 45007);
}

TEST(DialogChecks, ReportKindsAreBitsOneToThree) {
    // The three flags weigh 2, 4 and 8, so the last two together give 12.
    EXPECT_EQ(ReportKindBits({true, false, false}), 2);
    EXPECT_EQ(ReportKindBits({false, true, true}), 12);
    EXPECT_EQ(ReportKindBits({false, false, false}), 0);
    // The round trip keeps bits 1 to 3 and drops bit 0, so 15 comes back as 14 and 1 as 0.
    for (int bits = 0; bits < 16; ++bits) EXPECT_EQ(ReportKindBits(ReportKindsOf(bits)), bits & 14) << bits;
}

TEST(DialogChecks, ReportChecksAndTheSubtotalPeriod) {
    // The largest period is 255 hours and 60 minutes, 15360 minutes in total, so a full 60 is a
    // valid minutes entry.
    const TSubtotalPeriod zero{0, 0}, minute{0, 1}, largest{MaxSubtotalHours, MaxSubtotalMinutes};
    const struct {
        bool NewTemplate, Exists;
        double Start, End;
        bool Subtotals;
        TSubtotalPeriod Period;
        TReportFault Fault;
    } cases[] = {
        {false, false, 1, 0, true, zero, TReportFault::TemplateMissing},
        {true, false, 1, 2, false, zero, TReportFault::None},  // a new template needs no file
        {true, false, 2, 2, false, zero, TReportFault::Range},
        {false, true, 1, 2, true, zero, TReportFault::Subtotal},
        {false, true, 1, 2, false, zero, TReportFault::None},
        {false, true, 1, 2, true, minute, TReportFault::None},
        {false, true, 1, 2, true, largest, TReportFault::None},
    };
    // The first row has a missing template, a reversed period and a zero subtotal, and the missing
    // template wins. A zero period matters only when subtotals are switched on.
    for (const auto& c : cases)
        EXPECT_EQ(CheckReport(c.NewTemplate, c.Exists, c.Start, c.End, c.Subtotals, c.Period), c.Fault);
    EXPECT_EQ(SubtotalMinutes(largest), 255 * 60 + 60);
    const TSubtotalPeriod split = SplitSubtotalMinutes(125);
    EXPECT_EQ(split.Hours, 2);
    EXPECT_EQ(split.Minutes, 5);
    // Negative input gives zero, and input above the maximum, such as 1000 hours, is held at the
    // hour limit.
    EXPECT_EQ(SplitSubtotalMinutes(-5).Hours + SplitSubtotalMinutes(-5).Minutes, 0);
    EXPECT_EQ(SplitSubtotalMinutes(1000 * 60).Hours, MaxSubtotalHours);
}

// The extension is matched without regard to case and needs its dot, so a file named just "fr3" is
// accepted.
TEST(DialogChecks, ForeignTemplatesAreRefusedByName) {
    EXPECT_NE(TemplateFileRefusal("/home/op/Отчет.FR3"), "");
    EXPECT_NE(TemplateFileRefusal("a.fr3"), "");
    EXPECT_EQ(TemplateFileRefusal("/home/op/report.rrt"), "");
    EXPECT_EQ(TemplateFileRefusal("fr3"), "");
}

TEST(DialogChecks, RegistrationErrorNamesTheCodeAndItsText) {
    // The expected text takes its wording from strerror, so the test does not depend on how a
    // platform phrases EACCES.
    EXPECT_EQ(RegistrationErrorText(EACCES), std::string("Ошибка регистрации [") + std::to_string(EACCES) + "]\n" +
                                                 std::strerror(EACCES));
}

}  // namespace
