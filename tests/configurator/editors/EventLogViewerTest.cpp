// The event-log viewer over logs read from event-log files: its grid,
// caption, colours and CSV export, driven through its own actions.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QtTest>

#include <filesystem>
#include <fstream>

#include "base/cp1251.h"
#include "configurator/core/Eventlogview.h"
#include "configurator/core/Mainformdocument.h"
#include "configurator/editors/Eventlogviewerdialog.h"
#include "model/Regconfig.h"
#include "platform/FormatSettings.h"
#include "platform/Stream.h"
#include "records/FixtureEventRing.h"
#include "records/Regcsvexport.h"
#include "support/FolderForge.h"
#include "support/ProgramProcess.h"
#include "ui/GridTexts.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "ui/EditorGrid.h"
#include "ui/ModalBoxes.h"

namespace {

using namespace Configurator;

// The value's upper 24 bits as the record carries them.
void PutValue(evfix::Slot& s, std::uint32_t bits) {
    s.Tail[0] = std::uint8_t(bits >> 8);
    s.Tail[1] = std::uint8_t(bits >> 16);
    s.Tail[2] = std::uint8_t(bits >> 24);
}

evfix::Slot Event(unsigned minute, std::uint8_t type, std::uint32_t valueBits, bool ack, bool alarm) {
    evfix::Slot s;
    s.Begin = {6, 5, 24, 10, minute, 15, 30, 0};
    PutValue(s, valueBits);
    s.Tail[3] = 1;  // channel
    s.Tail[4] = std::uint8_t((ack ? 1 : 0) | (alarm ? 2 : 0));
    s.Tail[5] = type;
    return s;
}

// An event-log file of serial 321 with the given events.
void WriteLogFile(const std::string& path, const std::vector<evfix::Slot>& events) {
    TRegConfig cfg;
    folderforge::MakeConfig(cfg);
    TRegEventLog log;
    log.SetVersion(folderforge::Firmware);
    log.SetInfo(&cfg.Info);
    evfix::HeaderFields h;
    h.Serial = 321;
    h.Vendor = 0;
    h.Version = folderforge::Firmware;
    h.Capacity = 8;
    h.Count = static_cast<std::uint32_t>(events.size());
    h.LastId = h.Count;
    std::vector<std::pair<std::size_t, evfix::Slot>> slots;
    for (std::size_t i = 0; i < events.size(); ++i) slots.push_back({i, events[i]});
    const auto header = evfix::HeaderV2(h);
    const auto ring = evfix::Ring(8, slots);
    log.SetHeaderFromDevice(header.data(), header.size());
    log.SetRecordsFromDevice(ring.data(), ring.size());
    rtl::TFileStream out(path, rtl::fmCreate);
    log.SaveToStream(out);
}

std::vector<evfix::Slot> MixedEvents() {
    evfix::Slot first = Event(1, 3, 0x41400000, true, false);  // 12
    first.Tape = 0x1A;
    first.EndDate = evfix::Stamp{6, 5, 24}.Date();
    first.EndTime = evfix::Stamp{6, 5, 24, 10, 2, 0, 0}.Time();
    return {first, Event(2, 25, 0, false, false), Event(3, 3, 0x7FC00000, false, true),
            Event(4, 3, 0x7F800000, false, false)};
}

QString CellText(TEventLogViewerDialog& d, int col, int row) {
    rtl::TGridCellLook look;
    d.Grid()->Source()->DescribeCell(col, row, false, look);
    return QString::fromStdString(look.Text);
}

rtl::TGridBackground CellBackground(TEventLogViewerDialog& d, int col, int row) {
    rtl::TGridCellLook look;
    d.Grid()->Source()->DescribeCell(col, row, false, look);
    return look.Background;
}

// The colour painted just inside the cell's corner.
QColor PaintedColour(TEventLogViewerDialog& d, int col, int row) {
    const QRect r = d.Grid()->CellRect(col, row);
    const QImage image = d.Grid()->grab().toImage();
    return image.pixelColor(r.topLeft() + QPoint(3, 3));
}

class EventLogViewerTest : public QObject {
    Q_OBJECT

    testsupport::TempSettings FSettings;
    rtl::ScopedFormatSettings FFormats;

private Q_SLOTS:
    void initTestCase() {
        FFormats.Settings().DateSeparator = '.';
        FFormats.Settings().TimeSeparator = ':';
        FFormats.Settings().DecimalSeparator = ',';
    }

    void emptyLogShowsOnlyTheHeaders() {
        testsupport::TempDir dir;
        const std::string path = dir.File("log.evt");
        WriteLogFile(path, {});
        TRegEventLog log;
        ReadEventLogFile(path, log);
        TEventLogViewerDialog d(log, "log.evt");
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.Grid()->RowCount(), 2);
        QCOMPARE(d.Grid()->FixedRows(), 2);
        QCOMPARE(d.Grid()->FixedCols(), 1);
        QCOMPARE(d.Grid()->ColCount(), 9);
        QVERIFY(!d.ExportAction()->isEnabled());
        QCOMPARE(CellText(d, 5, 0), QString("Время"));
        QCOMPARE(CellText(d, 5, 1), QString("начало"));
        QCOMPARE(CellText(d, 6, 1), QString("окончание"));
        QCOMPARE(CellText(d, 3, 1), QString("Тип"));
        QCOMPARE(d.Grid()->CellRect(5, 0).width(), d.Grid()->CellRect(5, 1).width() + d.Grid()->CellRect(6, 1).width());
        QCOMPARE(d.Grid()->CellRect(0, 0).height(), d.Grid()->RowHeight(0) + d.Grid()->RowHeight(1));
        // At least the set widths; more where the font's texts need it.
        for (auto [col, width] : {std::pair{1, 100}, {2, 100}, {5, 130}, {6, 130}}) {
            QCOMPARE(d.Grid()->Layout().DesignedColWidth(col), width);
            QVERIFY(d.Grid()->ColWidth(col) >= width);
        }
        QTRY_VERIFY2(CutTexts(*d.Grid()).isEmpty(), qPrintable(CutTexts(*d.Grid()).join("; ")));
        QVERIFY(d.windowTitle().startsWith("Журнал событий регистратора №321 от "));
        QVERIFY(d.windowTitle().endsWith(" [log.evt]"));
    }

    void theLongestTypesAndDatesShowWhole() {
        testsupport::TempDir dir;
        const std::string path = dir.File("long.evt");
        // Types 0 and 14 have the longest names; the dates have hundredths.
        WriteLogFile(path, {Event(1, 0, 0, true, false), Event(2, 14, 0, false, true), Event(3, 3, 0x41400000, false, false)});
        TRegEventLog log;
        ReadEventLogFile(path, log);
        TEventLogViewerDialog d(log, "long.evt");
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(CellText(d, 3, 2), QString("Регистратор"));
        QCOMPARE(CellText(d, 3, 3), QString("Обрыв/замык-е"));
        QTRY_VERIFY2(CutTexts(*d.Grid()).isEmpty(), qPrintable(CutTexts(*d.Grid()).join("; ")));
        QVERIFY(d.Grid()->ColWidth(3) > d.Grid()->Layout().DesignedColWidth(3));
    }

    void eventsShowMarkedWhereInvalid() {
        testsupport::TempDir dir;
        const std::string path = dir.File("mixed.evt");
        WriteLogFile(path, MixedEvents());
        TRegEventLog log;
        ReadEventLogFile(path, log);
        QCOMPARE(log.Items.size(), size_t(4));
        // The reader drops a record whose begin is impossible; a log from
        // elsewhere may still carry one, and it is shown, not refused.
        log.Items[1].Begin.date = rdt_make_date(24, 2, 31);
        TEventLogViewerDialog d(log, "");
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.Grid()->RowCount(), 6);
        QVERIFY(d.ExportAction()->isEnabled());
        QVERIFY(d.windowTitle().startsWith("Журнал событий регистратора №321 от "));
        QVERIFY(!d.windowTitle().contains('['));

        // first event: acknowledged, with an end, a tape and a finite value
        // The ring gives the numbers; the rows keep the log's order.
        QCOMPARE(CellText(d, 0, 2), QString::number(log.Items[0].EventId));
        QVERIFY(!CellText(d, 1, 2).isEmpty());
        QCOMPARE(CellText(d, 3, 2), QString("В"));
        QCOMPARE(CellText(d, 5, 2), QString("06.05.2024 10:01:15,30"));
        QCOMPARE(CellText(d, 6, 2), QString("06.05.2024 10:02:00,00"));
        QCOMPARE(CellText(d, 8, 2), QString("0000001A"));
        QCOMPARE(CellBackground(d, 7, 2), rtl::TGridBackground::Default);
        QCOMPARE(CellText(d, 7, 2), QString("12"));
        // type 25 on red, no end, no tape; the impossible date on red
        QCOMPARE(CellText(d, 3, 3), QString("25"));
        QCOMPARE(CellBackground(d, 3, 3), rtl::TGridBackground::Red);
        QCOMPARE(PaintedColour(d, 3, 3), QColor(255, 0, 0));
        QCOMPARE(CellText(d, 5, 3), QString("31.02.2024 10:02:15,30"));
        QCOMPARE(CellBackground(d, 5, 3), rtl::TGridBackground::Red);
        QCOMPARE(CellText(d, 6, 3), QString());
        QCOMPARE(CellText(d, 8, 3), QString());
        QCOMPARE(CellBackground(d, 5, 2), rtl::TGridBackground::Default);
        // NaN on red with the alarm marked red; plus infinity on yellow
        QCOMPARE(CellBackground(d, 7, 4), rtl::TGridBackground::Red);
        QCOMPARE(CellBackground(d, 4, 4), rtl::TGridBackground::Red);
        QCOMPARE(CellBackground(d, 4, 2), rtl::TGridBackground::Default);
        QCOMPARE(CellBackground(d, 7, 5), rtl::TGridBackground::Yellow);
        QCOMPARE(PaintedColour(d, 7, 5), QColor(255, 255, 0));

        // A selected cell shows the selection, not its mark.
        QTest::mouseClick(d.Grid()->viewport(), Qt::LeftButton, {}, d.Grid()->CellRect(3, 3).center() -
                                                                        d.Grid()->viewport()->pos());
        QTRY_COMPARE(d.Grid()->Selection().Row1, 3);
        QVERIFY(PaintedColour(d, 3, 3) != QColor(255, 0, 0));

        const QString out = qEnvironmentVariableIsSet("RS_SCREENSHOTS")
                                ? qEnvironmentVariable("RS_SOURCE_DIR") + "/docs/screenshots"
                                : qEnvironmentVariable("RS_BINARY_DIR");
        d.resize(1000, 260);
        if (QDir(out).exists()) QVERIFY(d.grab().save(out + "/event-log-viewer.png"));
    }

    void exportWritesCp1251AndKeepsTheOldFile() {
        testsupport::TempDir dir;
        const std::string path = dir.File("mixed.evt");
        WriteLogFile(path, MixedEvents());
        TRegEventLog log;
        ReadEventLogFile(path, log);
        TEventLogViewerDialog d(log, "mixed.evt");
        const std::string target = dir.File("export.csv");
        { std::ofstream(target, std::ios::binary) << "old"; }
        QString offered;
        d.RunSaveDialog = [&](QFileDialog& dialog) {
            offered = dialog.selectedFiles().value(0);
            dialog.selectFile(QString::fromStdString(target));
            return true;
        };
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.ExportAction()->trigger();
        QVERIFY(QFileInfo(offered).fileName().startsWith("Журнал событий регистратора №321 от "));
        QCOMPARE(testsupport::ReadFile(target + ".bak"), std::string("old"));

        std::string expected;
        ExportEventLogToCSV(log, [&](std::string_view line) { expected += utf8_to_cp1251(line) + "\r\n"; });
        QCOMPARE(testsupport::ReadFile(target), expected);
        const std::string header = utf8_to_cp1251("№;ПТД;Авария;Тип;Источник;Начало/дата;Начало/время;"
                                                  "Начало/мсек;Окончание/дата;Окончание/время;Окончание/мсек;"
                                                  "Значение;Лента\r\n");
        QCOMPARE(QString::fromStdString(cp1251_to_utf8(testsupport::ReadFile(target).substr(0, header.size()))),
                 QString::fromStdString(cp1251_to_utf8(header)));
        QCOMPARE(static_cast<unsigned char>(testsupport::ReadFile(target)[0]), 0xB9u);  // "№" in code page 1251
    }

    void failedExportLeavesTheOldFile() {
        testsupport::TempDir dir;
        const std::string path = dir.File("mixed.evt");
        WriteLogFile(path, MixedEvents());
        TRegEventLog log;
        ReadEventLogFile(path, log);
        const std::string target = dir.File("export.csv");
        { std::ofstream(target, std::ios::binary) << "old"; }
        // A folder in the backup's place stops the replacement half way
        // (a read-only folder does not stop the superuser the tests may run as).
        std::filesystem::create_directories(target + ".bak/kept");
        TEventLogViewerDialog d(log, "mixed.evt");
        d.RunSaveDialog = [&](QFileDialog& dialog) {
            dialog.selectFile(QString::fromStdString(target));
            return true;
        };
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        SeenBox box;
        AnswerNextBox(box, [](QMessageBox& b) { PressButton(b, QStringLiteral("OK")); });
        d.ExportAction()->trigger();
        QVERIFY(box.Shown);
        QCOMPARE(box.Icon, QMessageBox::Critical);
        QVERIFY(!box.Text.isEmpty());
        QCOMPARE(testsupport::ReadFile(target), std::string("old"));
    }
};

}  // namespace

RS_WINDOW_TEST(EventLogViewerTest);
#include "EventLogViewerTest.moc"
