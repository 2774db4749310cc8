// The tags and totaliser report viewers over files laid out byte by byte:
// their grids, the report's decimals remembered between openings, and the
// CSV export driven through the toolbar.

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSpinBox>
#include <QtTest>

#include <filesystem>
#include <fstream>

#include "records/Regtags.h"
#include "base/cp1251.h"
#include "configurator/core/Mainformstartup.h"
#include "configurator/core/Recordviewers.h"
#include "configurator/editors/Tagsviewerdialog.h"
#include "configurator/editors/Ttlreportviewerdialog.h"
#include "platform/FormatSettings.h"
#include "platform/RegistryIniFile.h"
#include "records/Regreport.h"
#include "support/ProgramProcess.h"
#include "support/RecordViewerForge.h"
#include "support/ScreenshotFolder.h"
#include "support/StreamBytes.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "ui/EditorGrid.h"
#include "ui/ModalBoxes.h"

namespace {

using namespace Configurator;

// Asks the grid's source for the text instead of reading the screen, so it also works for columns
// of zero width and cells scrolled out of view. Column comes first, then row.
std::string Cell(EditorGrid& grid, int col, int row) {
    rtl::TGridCellLook look;
    grid.Source()->DescribeCell(col, row, false, look);
    return look.Text;
}

// The default of -1 means that nothing is stored. It cannot be mistaken for a number of decimals
// the viewer would save, as those start at 0.
int StoredDigits() {
    const rtl::TRegistryIniFile ini(ConfiguratorKey, rtl::KEY_READ);
    return ini.ReadInteger(ReportViewerSection, ReportDigitsValue, -1);
}

// Puts a value into the settings as an earlier session would have left it. It goes in unchecked,
// which lets a test store numbers the viewer itself would not offer.
void StoreDigits(int digits) {
    rtl::TRegistryIniFile ini(ConfiguratorKey, rtl::KEY_WRITE);
    ini.WriteInteger(ReportViewerSection, ReportDigitsValue, digits);
}

using testsupport::ScreenshotFolder;

// The slots share one object, and with it the settings and the formats, so a number of decimals
// stored by one test is still there for the next. The tests that check decimals therefore store
// their own starting value first.
class TagsReportViewersTest : public QObject {
    Q_OBJECT

    testsupport::TempSettings FSettings;
    rtl::ScopedFormatSettings FFormats;

    void LoadReport(TRegistratorReport& report) { testsupport::LoadFromBytes(report, viewerforge::ReportFile()); }

private Q_SLOTS:
    // Runs once before the tests. Fixing the separators makes the expected texts independent of
    // the machine's locale; the decimals checks look for the comma set here.
    void initTestCase() {
        FFormats.Settings().DateSeparator = '.';
        FFormats.Settings().TimeSeparator = ':';
        FFormats.Settings().DecimalSeparator = ',';
    }

    void tagsViewerHidesUnusedFields() {
        TRegTags tags;
        testsupport::LoadFromBytes(tags, viewerforge::TagsFile());
        TTagsViewerDialog d;
        // The dialog gets a pointer, so the tags are declared before it and outlive it. They are
        // set before show(), when the title and grid are checked.
        d.Tags = &tags;
        d.FileName = "t.tag";
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // The time between the number and the file name is left out of the check; the title's
        // start and end are compared separately.
        QVERIFY(d.windowTitle().startsWith("Архив меток регистратора №731 от "));
        QVERIFY(d.windowTitle().endsWith(" [t.tag]"));
        EditorGrid& grid = *d.Grid();
        QCOMPARE(grid.ColCount(), 7);
        QCOMPARE(grid.RowCount(), 3);
        QCOMPARE(grid.FixedCols(), 2);
        int shown = 0;
        // Of the seven columns the first two are fixed, which leaves five for the fields. Columns
        // 3 and 5 have zero width, so 2, 4 and 6 are the three counted. Hidden columns stay in the
        // grid, and the ones after them keep their indexes.
        for (int col = 2; col < grid.ColCount(); ++col) shown += grid.Layout().ColWidth(col) > 0 ? 1 : 0;
        QCOMPARE(shown, 3);
        QCOMPARE(grid.Layout().ColWidth(3), 0);
        QCOMPARE(grid.Layout().ColWidth(5), 0);
        QCOMPARE(Cell(grid, 4, 0), std::string("Масса"));
        QVERIFY(d.ExportAction()->isEnabled());
        const QString out = ScreenshotFolder();
        d.resize(700, 220);
        // The picture is a by-product here: without the folder the test goes on, but a failed save
        // into an existing one is an error.
        if (QDir(out).exists()) QVERIFY(d.grab().save(out + "/tags-viewer.png"));

        // An empty archive offers no export.
        TRegTags empty;
        TTagsViewerDialog e;
        e.Tags = &empty;
        e.show();
        QVERIFY(!e.ExportAction()->isEnabled());
    }

    void reportRowsAndDecimalsSurviveReopening() {
        // Starts from 1 so that the later change to 3 is a real change, whatever an earlier run or
        // test left in the settings.
        StoreDigits(1);
        TRegistratorReport report;
        LoadReport(report);
        {
            TTTLReportViewerDialog d;
            d.FileName = "r.rpt";
            d.SetReport(&report);
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            QCOMPARE(d.windowTitle(),
                     QString::fromStdString("Отчет по сумматорам регистратора №732 от " + report.ReportTimeText +
                                            " [r.rpt]"));
            EditorGrid& grid = *d.Grid();
            // Three heading rows and three data rows, so the data starts at row 3 and ends at row
            // 5.
            QCOMPARE(grid.RowCount(), 6);
            QCOMPARE(grid.ColCount(), 4);
            QCOMPARE(grid.FixedRows(), 3);
            QCOMPARE(Cell(grid, 0, 3), std::string("час"));
            QCOMPARE(Cell(grid, 0, 5), std::string("сутки"));
            // Row 5 is the daily line, and its time has to be that of the first record in
            // Tables[2].
            QCOMPARE(Cell(grid, 1, 5), report.Tables[2][0].TimeText);
            QCOMPARE(grid.Layout().ColWidth(1), 2 * grid.Layout().DefaultColWidth());
            // Kept at one decimal, to prove further down that the cell's text really changed with
            // the setting.
            const std::string before = Cell(grid, 2, 3);

            QSpinBox* digits = d.DigitsEdit();
            QCOMPARE(digits->value(), 1);
            digits->setFocus();
            // Selecting everything first makes the typed 3 replace the 1. Without it the key would
            // be added to the digit already there.
            QTest::keyClick(digits, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(digits, "3");
            // The new number counts as soon as the key is typed; neither Enter nor a change of
            // focus is needed.
            QCOMPARE(d.Digits, 3);
            for (int row = 3; row < 6; ++row) {
                const std::string text = Cell(grid, 2, row);
                // With three decimals the comma is the fourth character from the end: in "1,500"
                // the size is 5 and the comma stands at index 1. The size test comes first, so
                // that the index cannot run below zero, and it also asks for a digit before the
                // comma.
                QVERIFY2(text.size() > 4 && text[text.size() - 4] == ',', text.c_str());
            }
            QVERIFY(Cell(grid, 2, 3) != before);
            // A total with nothing to show stays blank instead of being formatted as zero.
            QVERIFY(Cell(grid, 3, 5).empty());

            const QString out = ScreenshotFolder();
            d.resize(760, 300);
            if (QDir(out).exists()) QVERIFY(d.grab().save(out + "/ttl-report-viewer.png"));
            d.close();
        }
        // Read after the dialog has been closed and destroyed, so the check does not depend on
        // which of the two steps saves the number.
        QCOMPARE(StoredDigits(), 3);
        TTTLReportViewerDialog again;
        again.SetReport(&report);
        again.show();
        QCOMPARE(again.DigitsEdit()->value(), 3);
        // Looks at a cell as well as the spin box, because the restored number has to reach the
        // formatting too.
        const std::string text = Cell(*again.Grid(), 2, 5);
        QVERIFY2(text.size() > 4 && text[text.size() - 4] == ',', text.c_str());
    }

    void storedDigitsAreClamped() {
        TRegistratorReport report;
        LoadReport(report);
        // The stored number is held to 0..15: 20 becomes 15 and -3 becomes 0. Every pass opens a
        // new dialog, since the setting is taken over on opening.
        for (const auto& [stored, shown] : {std::pair{20, 15}, std::pair{-3, 0}}) {
            StoreDigits(stored);
            TTTLReportViewerDialog d;
            d.SetReport(&report);
            d.show();
            QCOMPARE(d.DigitsEdit()->value(), shown);
            // Checked beside the spin box because a spin box limits its own value; the dialog's
            // number has to be limited as well.
            QCOMPARE(d.Digits, shown);
        }
    }

    // Exports over an existing file and checks three things: the name offered, the old content
    // kept under .bak, and the encoding of the new file.
    void reportExportKeepsTheOldFileAndWritesCp1251() {
        testsupport::TempDir dir;
        TRegistratorReport report;
        LoadReport(report);
        TTTLReportViewerDialog d;
        d.SetReport(&report);
        const std::string target = dir.File("report.csv");
        { std::ofstream(target, std::ios::binary) << "old"; }
        QString offered;
        // Stands in for running the save dialog, which would wait for a user. The offered name is
        // read before selectFile replaces it, and returning true counts as pressing Save.
        d.RunSaveDialog = [&](QFileDialog& dialog) {
            offered = dialog.selectedFiles().value(0);
            dialog.selectFile(QString::fromStdString(target));
            return true;
        };
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.ExportAction()->trigger();
        // The offered name is the window title's text with the time written as 09_30_15, since a
        // colon cannot stand in a Windows file name.
        QCOMPARE(QFileInfo(offered).fileName(), QString("Отчет по сумматорам регистратора №732 от 2012-03-14 09_30_15.csv"));
        QCOMPARE(testsupport::ReadFile(target + ".bak"), std::string("old"));
        const std::string bytes = testsupport::ReadFile(target);
        // The literals in this source are UTF-8, so they are converted before being compared with
        // the raw bytes. An export left in UTF-8 would fail here at the first word.
        QVERIFY(bytes.starts_with(utf8_to_cp1251("период;дата;время;")));
        QVERIFY(bytes.find(utf8_to_cp1251("Тепло")) != std::string::npos);
    }

    // The folder standing where the backup should go has a subfolder inside, so it is not empty
    // and a plain delete or rename cannot clear it away. The export has to give up without having
    // touched the old file.
    void failedTagsExportShowsTheErrorAndKeepsTheOldFile() {
        testsupport::TempDir dir;
        TRegTags tags;
        testsupport::LoadFromBytes(tags, viewerforge::TagsFile());
        const std::string target = dir.File("tags.csv");
        { std::ofstream(target, std::ios::binary) << "old"; }
        // A folder in the backup's place stops the replacement half way.
        std::filesystem::create_directories(target + ".bak/kept");
        TTagsViewerDialog d;
        d.Tags = &tags;
        d.RunSaveDialog = [&](QFileDialog& dialog) {
            dialog.selectFile(QString::fromStdString(target));
            return true;
        };
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        SeenBox box;
        // Has to be in place before trigger(), which returns after the error box has been
        // answered. That is also why the checks below need no waiting.
        AnswerNextBox(box, [](QMessageBox& b) { PressButton(b, QStringLiteral("OK")); });
        d.ExportAction()->trigger();
        QVERIFY(box.Shown);
        QCOMPARE(box.Icon, QMessageBox::Critical);
        // The old content is still under its own name: neither moved away nor partly overwritten.
        QCOMPARE(testsupport::ReadFile(target), std::string("old"));
        QVERIFY(d.isVisible());
    }
};

}  // namespace

// The class sits in the unnamed namespace above, which this file can still reach. The moc output
// has to follow the class definition.
RS_WINDOW_TEST(TagsReportViewersTest);
#include "TagsReportViewersTest.moc"
