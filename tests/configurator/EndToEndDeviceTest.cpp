// The configurator as a whole, as a user drives it against an emulated
// recorder: read, edit, write and read again over TCP and over RTU on a
// pseudo-terminal with no difference left; the clock set and read back;
// the live values; the recorder's events in the event-log viewer; a
// firmware upload from the menu.

#include "EndToEndProgram.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "ModbusMaster/ModbusMaster.h"
#include "compare/Compareconfigs.h"
#include "configurator/Mainform.h"
#include "configurator/core/Eventlogview.h"
#include "configurator/core/Measurethread.h"
#include "configurator/editors/Configgeneralframe.h"
#include "configurator/editors/Eventlogviewerdialog.h"
#include "configurator/editors/Measuredialogunit.h"
#include "operations/Regconfigop.h"
#include "platform/Format.h"
#include "platform/Grid.h"
#include "platform/Stream.h"
#include "records/FixtureEventRing.h"
#include "records/Regeventlog.h"
#include "support/WindowTests.h"
#include "tools/recorder-emulator/RecorderLive.h"
#include "tools/recorder-emulator/UpgradeFunction.h"
#include "ui/Mainthread.h"
#include "ui/Regupgradethreadunit.h"

using namespace configuratortest;
using namespace Configurator;
using testsupport::Link;

namespace {

// Counts occurrences that don't overlap, since the search resumes behind each hit: "aa" is found
// twice in "aaaa". The part must not be empty, or the position would never move on.
int EndToEndCount(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

}  // namespace

// Each test builds its own emulated recorder and program, so no configuration, clock or prompt
// carries over from one to the next. Only the main-thread object is shared.
class EndToEndDeviceTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TQtMainThread> main;

private Q_SLOTS:
    void initTestCase() {
        QApplication::setApplicationDisplayName(QStringLiteral("Mervane"));
        main = std::make_unique<TQtMainThread>();
    }

    void ReadEditWriteReadShowsNoDifference_data() {
        QTest::addColumn<int>("link");
        // The same scenario runs once per link, and the link's name becomes the row name, so a
        // failure tells which transport it happened on.
        for (Link link : {Link::Tcp, Link::Pty}) QTest::newRow(testsupport::LinkName(link)) << int(link);
    }

    void ReadEditWriteReadShowsNoDifference() {
        QFETCH(int, link);
        TConfiguredRecorder rec{Link(link)};
        TEndToEndProgram p;
        EndToEndConnect(p.Form(), rec, Link(link));
        {
            // Each driver lives in a block around a single action, so its planned answers and
            // collected texts belong to that action alone.
            TDeviceDialogDriver driver;
            QVERIFY(EndToEndChoose(p.Form(), "CfgReadAction"));
            QVERIFY2(p.Prompt.Shown.empty(), qPrintable(EndToEndPromptText(p.Prompt)));
        }
        QCOMPARE(p.Form().Document().Config.DeviceDescription, std::string("Котельная 2"));

        // The edit a user makes: the description on the general page.
        QVERIFY(p.Form().SelectNode({skGeneral, 0}));
        // The cast is to a reference, so a frame of another type throws std::bad_cast instead of
        // handing back a null pointer. The reference is used again after the last read, to see
        // that the page follows the document.
        auto& general = dynamic_cast<TConfigGeneralFrame&>(*p.Form().FrameOf(skGeneral).Frame);
        QCOMPARE(general.edtDeviceDescription->text(), QStringLiteral("Котельная 2"));
        general.edtDeviceDescription->setFocus();
        // With everything selected, the insert below replaces the old description instead of
        // adding to it. The typed 5 then follows at the cursor, giving "Цех 5".
        general.edtDeviceDescription->selectAll();
        // Key clicks carry Latin letters only: the Cyrillic word is typed as
        // an input method would hand it over.
        general.edtDeviceDescription->insert(QStringLiteral("Цех "));
        QTest::keyClicks(general.edtDeviceDescription, QStringLiteral("5"));
        {
            // The question's comparison first: the configuration read from
            // this recorder and edited, against what the recorder holds.
            TDeviceDialogDriver driver;
            // Two answers for one command: the first opens the comparison, after which the
            // question comes back and the second confirms the write. The check for two texts below
            // proves that it was asked twice.
            driver.Boxes = {PressInBox("Сравнить обе конфигурации"), PressInBox("Да")};
            std::string written, held;
            // Stands in for the user looking at the comparison. It keeps only the two source
            // names, which are checked once the action has returned.
            driver.Compare = [&](TCompareConfigDialog& d) {
                written = d.Source1;
                held = d.Source2;
            };
            QVERIFY(EndToEndChoose(p.Form(), "CfgWriteAction"));
            QVERIFY2(p.Prompt.Shown.empty(), qPrintable(EndToEndPromptText(p.Prompt)));
            QVERIFY2(driver.Texts.size() == 2, qPrintable(driver.Lines.join('\n')));
            const std::string recorder =
                rtl::Format("%s №%u, %s", rec.Served.Info.GetModelName(), rec.Served.Info.FactoryNumber,
                            rec.Session.Transport().GetFullDescription(TConfiguredRecorder::Unit));
            QCOMPARE(held, recorder);
            // The configuration to be written still bears the title it got when it was read from
            // this recorder, so both sides have the same name and only the prefix tells them
            // apart.
            QCOMPARE(written, "Записываемая: " + recorder);
            QVERIFY(rec.Wrote());
            // A write can log an error without raising a prompt, so the progress lines are
            // searched as well.
            QVERIFY2(!driver.Lines.join('\n').contains(QStringLiteral("Ошибка")), qPrintable(driver.Lines.join('\n')));
        }
        // A copy, because the read at the end replaces the document and is then compared with this
        // state.
        const TRegConfig written = p.Form().Document().Config;
        QCOMPARE(written.DeviceDescription, std::string("Цех 5"));

        // Compared with the recorder: every row equal.
        std::string page;
        // Instead of showing the dialog, both configurations are rendered to HTML, where the
        // result can be counted as text.
        p.Form().RunCompareDialog = [&](TCompareConfigDialog& d) {
            CompareConfigsToHtml(*d.Config1, *d.Config2, d.Source1, page, d.Source2);
        };
        {
            TDeviceDialogDriver driver;
            QVERIFY(EndToEndChoose(p.Form(), "CompareWithRegAction"));
        }
        QVERIFY(!page.empty());
        // No row may be marked as different. A page without rows would satisfy that as well, so
        // the next check asks for more than ten equal marks, and the new description must appear
        // twice, once for each side.
        QCOMPARE(EndToEndCount(page, "class=cmprne"), 0);
        QVERIFY(EndToEndCount(page, ">=</TD>") > 10);
        QCOMPARE(EndToEndCount(page, "Цех 5"), 2);

        // Read again: the recorder holds what was written.
        if (p.Form().Document().Modified()) p.Prompt.Answers = {TPromptAnswer::No};
        {
            TDeviceDialogDriver driver;
            QVERIFY(EndToEndChoose(p.Form(), "CfgReadAction"));
        }
        // Compares the whole configuration, not just the edited field, so a value lost or altered
        // on the way to the recorder and back is caught here.
        QVERIFY(p.Form().Document().Config == written);
        QCOMPARE(general.edtDeviceDescription->text(), QStringLiteral("Цех 5"));
    }

    void ClockIsSetAndReadBackWithinASecond() {
        TConfiguredRecorder rec;
        auto live = emulator::InstallRecorderLive(rec.Session.Dev(), emulator::MakeConfigProfile("2.1.100"));
        emulator::RunRecorderClock(rec.Session.Dev(), live);
        // The recorder's clock is far off before the command.
        live->SetClock({10, 20, 30, 1, 2, 3});
        emulator::FollowClockRecords(*rec.Control, live);
        TEndToEndProgram p;
        EndToEndConnect(p.Form(), rec, Link::Tcp);
        {
            TDeviceDialogDriver driver;
            QVERIFY(EndToEndChoose(p.Form(), "TimeSetAction"));
            // Setting the clock asks no question, so no answer is planned and any box at all is a
            // failure.
            QVERIFY(driver.Texts.isEmpty());
            QVERIFY2(!driver.Lines.join('\n').contains(QStringLiteral("Ошибка")), qPrintable(driver.Lines.join('\n')));
        }
        QVERIFY(p.Prompt.Shown.empty());
        // The clock is read straight over the recorder's transport, past the program, so the
        // result doesn't rest on what the program says it has set.
        ModbusMaster::TModbusCommandReadRegisters clock(4, 80, 6);
        rec.Session.Transport().Transact(TConfiguredRecorder::Unit, clock);
        const std::int64_t device = ClockRegisterSeconds(clock);
        const std::int64_t computer = emulator::RecorderLive::ComputerLocalSeconds();
        // One second of tolerance covers a tick between setting the clock, reading it and taking
        // the computer's time. The difference may have either sign, hence the absolute value.
        QVERIFY2(std::llabs(device - computer) <= 1,
                 qPrintable(QStringLiteral("%1 against %2").arg(device).arg(computer)));
    }

    void MeasurementShowsTheRecordersValues() {
        TConfiguredRecorder rec;
        auto live = emulator::InstallRecorderLive(rec.Session.Dev(), emulator::MakeConfigProfile("2.1.100"));
        // Both on 20 мА inputs measuring up to 22 мА: the first a little
        // past the top, the second beyond what its input measures.
        live->SetAnalogInput(0, 21.0f);
        // The second value is above the 22 мА limit, so the list is expected to show an overload
        // mark in place of a number.
        live->SetAnalogInput(1, 25.0f);
        TEndToEndProgram p;
        EndToEndConnect(p.Form(), rec, Link::Tcp);
        {
            TDeviceDialogDriver driver;
            QVERIFY(EndToEndChoose(p.Form(), "CfgReadAction"));
        }
        // The configuration has to be read first and must have arrived, as the measurement starts
        // from the open document.
        QVERIFY(!p.Form().Document().Config.Empty);
        TDeviceDialogDriver driver;
        driver.Boxes = {PressInBox("Да")};
        // Started, its first values seen, stopped, closed: a user's run.
        QStringList shown;
        // The driver calls this again and again while a dialog is open, and each call takes at
        // most one step: start, wait for values, note them, stop, close. Whether shown is filled
        // tells the way in from the way out, and the same button both starts and stops. Dialogs of
        // another type are rejected so that they can't hold up the test.
        driver.Other = [&](QDialog& d) {
            auto* m = qobject_cast<TMeasureDialog*>(&d);
            if (!m) return d.reject();
            if (!shown.isEmpty()) {
                if (m->Running()) return m->StartButton()->click();
                return m->ExitButton()->click();
            }
            if (!m->Running()) return m->StartButton()->click();
            // The order of the conditions matters: the row count is checked before the cell is
            // touched, because item() gives null for a row that isn't there. Returning without a
            // click simply waits for the next call.
            if (m->Thread().PollCount() < 1 || m->List()->rowCount() < 2 || m->List()->item(0, 1)->text().isEmpty())
                return;
            for (int row : {0, 1}) shown << m->List()->item(row, 0)->text() + ": " + m->List()->item(row, 1)->text();
        };
        QVERIFY(EndToEndChoose(p.Form(), "MeasureAction"));
        QVERIFY(rec.Wrote());
        QVERIFY2(p.Prompt.Shown.empty(), qPrintable(EndToEndPromptText(p.Prompt)));
        // 21 мА on a 20 мА input is 21 / 20 = 105%, still within the 22 мА it can measure, so a
        // number is shown. The second input's 25 мА is past that limit.
        QCOMPARE(shown, (QStringList{"АВ1: 21,0 мА (105,0%)", "АВ2: перегруз+"}));
    }

    void EventLogViewerShowsTheRecordersEvents() {
        // The recorder's event log downloaded into a file as the console
        // loader keeps it, then opened from the File menu.
        auto profile = emulator::MakeRecorderProfile("2.1.100");
        {
            // Three events a minute apart on 24 May, the ring counted down.
            std::vector<std::pair<std::size_t, evfix::Slot>> slots;
            // The loop puts i into the minutes, so the three events begin at 12:05, 12:06 and
            // 12:07, the times looked for at the end of the test.
            for (unsigned i = 0; i < 3; ++i) {
                evfix::Slot slot;
                slot.Begin = {24, 5, 24, 12, 5 + i, 0, 0, 0};
                slot.Tail[3] = 2;
                slots.push_back({i, slot});
            }
            evfix::HeaderFields h;
            // The header has to agree with the ring built below: the same capacity of 100 and a
            // count equal to the number of slots. The serial comes from the profile, which the
            // viewer's title is checked against.
            h.Serial = profile.FactoryNumber;
            h.Vendor = static_cast<std::uint8_t>(profile.Brand);
            h.Version = profile.Firmware;
            h.Capacity = 100;
            h.Count = 3;
            h.Head = 0;
            h.LastId = 3;
            h.Time = {24, 5, 24, 13, 0, 0, 0, 0};
            profile.Archive.EventHeader = evfix::HeaderV2(h);
            profile.Archive.EventRecords = evfix::Ring(100, slots);
        }
        // Created only after the archive has been put into the profile, since the session serves
        // what it is given here.
        testsupport::ArchiveSession rec(profile, Link::Tcp, TConfiguredRecorder::Unit, "events");
        Registrator::TRegConfigOp op;
        TRegEventLog downloaded;
        auto& link = rec.Connect(Link::Tcp, testsupport::SetupReplyTimeoutMs);
        TRegInfo info;
        // The device information comes first because the event log read takes it as an argument.
        op.ReadDeviceInfo(link, TConfiguredRecorder::Unit, {}, &info);
        QVERIFY(op.ReadEventLog(link, TConfiguredRecorder::Unit, {}, downloaded, &info));
        QCOMPARE(downloaded.Items.size(), std::size_t(3));
        TEndToEndProgram p;
        const std::string file = p.Dir.File("события.evt");
        {
            // The inner block closes the stream, so the file is complete before the program opens
            // it.
            rtl::TFileStream out(file, rtl::fmCreate);
            downloaded.SaveToStream(out);
        }
        p.Form().AskFileName = [&](TFileRequest& r) {
            r.FileName = file;
            r.FilterIndex = fkByExtension;
            return true;
        };
        // The rows as the viewer shows them, and as the downloaded log reads.
        QString title;
        QStringList shown, expected;
        // The expected rows come from the same kind of grid source as the viewer's, fed with the
        // log that never went through the file. Comparing the two tests saving and loading; the
        // wording of the cells is the same code on both sides.
        const TEventLogGridSource fromDevice(downloaded);
        // Joins the cell texts of one row with a bar, so that a mismatch prints as a readable
        // line.
        const auto rowText = [](rtl::TGridSource& source, int row) {
            QStringList cells;
            for (int col = 0; col < EventLogColCount; ++col) {
                rtl::TGridCellLook look;
                source.DescribeCell(col, row, false, look);
                cells << QString::fromStdString(look.Text);
            }
            return cells.join('|');
        };
        TDeviceDialogDriver driver;
        driver.Other = [&](QDialog& d) {
            auto* viewer = qobject_cast<TEventLogViewerDialog*>(&d);
            if (!viewer) return d.reject();
            title = viewer->windowTitle();
            // Header rows are skipped, and both lists are filled with the same row index, so a
            // change of order counts as a difference.
            for (int row = EventLogHeaderRows; row < viewer->Grid()->RowCount(); ++row) {
                shown << rowText(*viewer->Grid()->Source(), row);
                expected << rowText(const_cast<TEventLogGridSource&>(fromDevice), row);
            }
            viewer->ExitAction()->trigger();
        };
        QVERIFY(EndToEndChoose(p.Form(), "FileOpenAction"));
        QVERIFY2(p.Prompt.Shown.empty(), qPrintable(EndToEndPromptText(p.Prompt)));
        QVERIFY2(title.startsWith(QStringLiteral("Журнал событий регистратора №%1 от ").arg(profile.FactoryNumber)),
                 qPrintable(title));
        QVERIFY(title.endsWith(QStringLiteral(" [события.evt]")));
        // Also catches a viewer that never opened: shown and expected would then both be empty and
        // equal, but not three rows long.
        QCOMPARE(shown.size(), int(downloaded.Items.size()));
        QCOMPARE(shown, expected);
        // The recorder's times, a minute apart.
        for (const char* time : {"12:05:00", "12:06:00", "12:07:00"})
            QVERIFY2(shown.join('\n').contains(QLatin1String(time)), qPrintable(shown.join('\n')));
    }

    void FirmwareUploadFromTheMenuShowsItsProgress() {
        TConfiguredRecorder rec;
        auto upload = emulator::InstallUpgrade(rec.Session.Dev());
        TEndToEndProgram p;
        EndToEndConnect(p.Form(), rec, Link::Tcp);
        // 246 * 3 + 17 = 755 bytes, deliberately not a multiple of 246, so the upload also has to
        // carry a shorter remainder.
        std::vector<std::uint8_t> image(246 * 3 + 17);
        // The pattern repeats only every 256 bytes (1, 14, 27 and so on, modulo 256), so
        // neighbouring stretches of 246 bytes differ, and a lost or swapped one would show in the
        // comparison.
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13 + 1);
        const std::string file = p.Dir.File("test.up");
        {
            std::ofstream out(file, std::ios::binary);
            // These four characters stand before the image in the file only. The recorder is
            // expected to end up with the image alone, without them.
            out << "U208";
            out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        }
        p.Form().AskFileName = [&](TFileRequest& r) {
            r.FileName = file;
            return true;
        };
        TDeviceDialogDriver driver;
        driver.Boxes = {PressInBox("Да")};
        QVERIFY(EndToEndChoose(p.Form(), "UpgradeAction"));
        QVERIFY2(p.Prompt.Shown.empty(), qPrintable(EndToEndPromptText(p.Prompt)));
        QCOMPARE(upload->Image(), image);
        // The closing message takes up the last two progress lines; they are joined again and
        // compared with the text less its carriage returns.
        QCOMPARE(driver.Lines.mid(driver.Lines.size() - 2).join('\n'), QString::fromUtf8(UpgradeDoneText).remove('\r'));
        // Checked before the equality below, which a bar that was never set up would also meet
        // with zero on both sides.
        QVERIFY(driver.BarMaximum > 0);
        QCOMPARE(driver.BarValue, driver.BarMaximum);
    }
};

RS_WINDOW_TEST(EndToEndDeviceTest);
#include "EndToEndDeviceTest.moc"
