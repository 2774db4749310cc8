// The live measurement window against an emulated recorder: the reads of
// every firmware band as the device logged them, the values shown, the
// period, closing, the error box, and quick starts and stops.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QtTest>

#include <cstring>
#include <memory>
#include <thread>

#include "ModbusMaster/ModbusMaster.h"
#include "configurator/core/Measureplan.h"
#include "configurator/core/Measurethread.h"
#include "configurator/editors/Measuredialogunit.h"
#include "model/Regconfig.h"
#include "platform/FormatSettings.h"
#include "support/AIConfigForge.h"
#include "support/ConfigBuilder.h"
#include "support/EmulatorSession.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "tools/recorder-emulator/CoilFunctions.h"
#include "tools/recorder-emulator/RecorderLive.h"
#include "ui/Mainthread.h"
#include "ui/ModalBoxes.h"

using namespace Configurator;
using testsupport::EmulatorSession;
using testsupport::Link;

namespace {

// One read request as the recorder received it: the function code, the first address and the
// number of items. The defaulted comparison is what lets FirstPoll recognise the start of the next
// poll.
struct TMeasureRequest {
    int Function, Start, Count;
    bool operator==(const TMeasureRequest&) const = default;
};

// Turns a whole list into one string such as "(4,0,4)(2,0,2)", so a single compare checks number,
// order and content, and a failure prints both lists in full.
QString MeasureRequestText(const std::vector<TMeasureRequest>& list) {
    QString s;
    for (const auto& r : list) s += QStringLiteral("(%1,%2,%3)").arg(r.Function).arg(r.Start).arg(r.Count);
    return s;
}

// A recorder whose live side answers the measurement's reads on TCP.
struct TLiveRecorder {
    // Sets up the emulated device first and opens the link to it last. The counts have to match
    // those of the config given to the dialog, as the dialog plans its reads from the config and
    // the recorder answers from these. With changing set to false the values stay as the test sets
    // them.
    TLiveRecorder(std::uint32_t firmware, const TMeasureCounts& c, bool changing = true)
        : Session(Link::Tcp, 1, "measure"), Live(std::make_shared<emulator::RecorderLive>(Session.Dev(), firmware)) {
        Counts.AI = static_cast<std::uint16_t>(c.AI);
        Counts.AO = static_cast<std::uint16_t>(c.AO);
        Counts.DI = static_cast<std::uint16_t>(c.DI);
        Counts.DO = static_cast<std::uint16_t>(c.DO);
        Live->SetCounts(Counts);
        emulator::InstallCoils(Session.Dev(), Live->BitStore());
        if (changing) emulator::RunChangingValues(Session.Dev(), Live, Counts);
        Transport = Session.NewLink(Link::Tcp);
        Transport->SetReplyTimeout(2000);
    }
    // The reads of the first poll: the requests up to the second that
    // opens a poll as the first did.
    std::vector<TMeasureRequest> FirstPoll() {
        // Relies on a poll not repeating its own first request, since that is taken as the start
        // of the next one. With a single poll in the log all its reads are returned, and with an
        // empty log the list is empty.
        std::vector<TMeasureRequest> out;
        for (const auto& r : Session.Emulator().GetDevice().Requests()) {
            // A read request is five bytes: the function, two for the address and two for the
            // count. Anything of another length is passed over.
            if (r.Pdu.size() != 5) continue;
            // Both numbers come high byte first: an address of 1, 44 is 1 * 256 + 44 = 300.
            const TMeasureRequest q{r.Pdu[0], r.Pdu[1] << 8 | r.Pdu[2], r.Pdu[3] << 8 | r.Pdu[4]};
            if (!out.empty() && q == out.front()) break;
            out.push_back(q);
        }
        return out;
    }
    // The order of the members matters: Live is built from Session's device, so Session must come
    // first. Destruction runs backwards, so the link goes before the emulator it talks to.
    EmulatorSession Session;
    std::shared_ptr<emulator::RecorderLive> Live;
    emulator::LiveCounts Counts;
    std::unique_ptr<ModbusMaster::CBaseModbus> Transport;
};

std::unique_ptr<TRegConfig> MeasuredConfig(std::uint32_t firmware, const TMeasureCounts& c) {
    return testsupport::ConfigBuilder(firmware).AI(c.AI).AO(c.AO).DI(c.DI).DO(c.DO).Make();
}

// The dialog gets plain pointers to the link and the config and owns neither. Callers therefore
// declare config and recorder before the dialog, which is then destroyed first. The pointers are
// set before show().
std::unique_ptr<TMeasureDialog> OpenMeasureDialog(TLiveRecorder& rec, TRegConfig& config) {
    auto dialog = std::make_unique<TMeasureDialog>();
    dialog->Transport = rec.Transport.get();
    dialog->Unit = 1;
    dialog->Config = &config;
    dialog->show();
    // QVERIFY cannot be used here, because it returns without a value and this function has one to
    // return. A window that never appears shows up in the caller's later checks.
    [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(dialog.get());
    return dialog;
}

// Asks MeasureRows for the rows again instead of assuming an order of kinds, and returns -1 for a
// channel the config does not have.
int MeasureRowOf(const TMeasureDialog& d, TMeasureKind kind, std::uint32_t channel) {
    const auto rows = MeasureRows(*d.Config);
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].Kind == kind && rows[r].Channel == channel) return static_cast<int>(r);
    return -1;
}

// The channel must be in the config, since row -1 has no item to read. Column 1 is the value and
// column 2 its time; both are empty until a value has come.
QString MeasureCell(const TMeasureDialog& d, TMeasureKind kind, std::uint32_t channel, int column) {
    return d.List()->item(MeasureRowOf(d, kind, channel), column)->text();
}

// Copies the bits unchanged. SpecialValues needs two NaNs that differ only in their bits, which no
// float literal or comparison would keep apart.
float MeasureFloatOf(std::uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

constexpr std::uint32_t MeasureVersion(unsigned a, unsigned b, unsigned c, unsigned d = 0) {
    return a << 24 | b << 16 | c << 8 | d;
}

}  // namespace

// The main thread object and the temporary settings are made once in initTestCase, when the
// application already exists, and are shared by the tests. Config, recorder and dialog are made
// anew in each test.
class MeasureDialogTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TQtMainThread> main;
    std::unique_ptr<testsupport::TempSettings> settings;

private Q_SLOTS:
    void initTestCase() {
        QApplication::setApplicationDisplayName(QStringLiteral("Mervane"));
        main = std::make_unique<TQtMainThread>();
        settings = std::make_unique<testsupport::TempSettings>();
    }

    void ReadsOfEveryBand_data() {
        QTest::addColumn<unsigned>("firmware");
        QTest::addColumn<unsigned>("ai");
        QTest::addColumn<unsigned>("ao");
        QTest::addColumn<unsigned>("di");
        // The column cannot be called "do": QFETCH declares a variable of the column's name, and
        // that is a keyword.
        QTest::addColumn<unsigned>("dos");
        QTest::addColumn<QString>("expected");
        // Two inputs at two registers each give the count 4; the two discrete inputs and two
        // outputs are read one bit each.
        QTest::newRow("1.9.4") << MeasureVersion(1, 9, 4) << 2u << 0u << 2u << 2u << "(4,0,4)(2,0,2)(1,0,2)";
        // The first read holds 22 inputs, 22 * 2 = 44 registers. Input 23 needs a read of its own
        // at 120, and the next row, with 22 inputs, shows that read gone.
        QTest::newRow("23 AI on 2.1.0.0") << MeasureVersion(2, 1, 0) << 23u << 0u << 0u << 0u
                                          << "(4,0,44)(4,44,8)(4,120,2)";
        QTest::newRow("22 AI on 2.1.0.0") << MeasureVersion(2, 1, 0) << 22u << 0u << 0u << 0u << "(4,0,44)(4,44,8)";
        // The last build before 2.1.25.0. One step later the coil read (1,0,3) disappears and the
        // block at 44 grows from 8 registers to 10.
        QTest::newRow("2.1.24.255") << MeasureVersion(2, 1, 24, 255) << 1u << 1u << 2u << 3u
                                    << "(4,0,2)(4,44,8)(1,0,3)(3,0,2)";
        QTest::newRow("2.1.25.0") << MeasureVersion(2, 1, 25) << 1u << 1u << 2u << 3u << "(4,0,2)(4,44,10)(3,0,2)";
        // Both builds fetch the same 138 registers from 300 on and differ only in the split: 122 +
        // 16 here, 124 + 14 from 2.1.117.4. The second read starts where the first ends, at 422 or
        // 424.
        QTest::newRow("2.1.117.3") << MeasureVersion(2, 1, 117, 3) << 60u << 0u << 0u << 0u << "(4,300,122)(4,422,16)";
        QTest::newRow("2.1.117.4") << MeasureVersion(2, 1, 117, 4) << 60u << 0u << 0u << 0u << "(4,300,124)(4,424,14)";
        QTest::newRow("40 DI on 2.1.160.3") << MeasureVersion(2, 1, 160, 3) << 1u << 1u << 40u << 2u
                                            << "(4,300,22)(2,196,24)";
        QTest::newRow("40 DI on 2.1.160.2") << MeasureVersion(2, 1, 160, 2) << 1u << 1u << 40u << 2u << "(4,300,22)";
    }

    void ReadsOfEveryBand() {
        QFETCH(unsigned, firmware);
        QFETCH(unsigned, ai);
        QFETCH(unsigned, ao);
        QFETCH(unsigned, di);
        QFETCH(unsigned, dos);
        QFETCH(QString, expected);
        const TMeasureCounts counts{ai, ao, di, dos};
        auto config = MeasuredConfig(firmware, counts);
        // Makes sure the config really carries the wanted number of inputs; otherwise the reads
        // below would be checked for the wrong device.
        QCOMPARE(MeasureCounts(config->Info).AI, ai);
        TLiveRecorder rec(firmware, counts);
        auto dialog = OpenMeasureDialog(rec, *config);
        QCOMPARE(dialog->StatusBar()->currentMessage(),
                 QString::fromStdString(rec.Transport->GetDescription(1)));
        QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
        QVERIFY(dialog->Running());
        QCOMPARE(dialog->StartButton()->text(), QStringLiteral("&Стоп"));
        QVERIFY(!dialog->ExitButton()->isEnabled());
        // Two polls: the values change from one to the next.
        QTRY_VERIFY(dialog->Thread().PollCount() >= 1 && !MeasureCell(*dialog, TMeasureKind::AI, 0, 1).isEmpty());
        const QString first = MeasureCell(*dialog, TMeasureKind::AI, 0, 1);
        QVERIFY(!MeasureCell(*dialog, TMeasureKind::AI, 0, 2).isEmpty());
        // A changed value proves that a later poll reached the window as well. It needs the
        // changing values the recorder runs by default.
        QTRY_VERIFY(MeasureCell(*dialog, TMeasureKind::AI, 0, 1) != first);
        QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
        QVERIFY(!dialog->Running());
        QCOMPARE(dialog->StartButton()->text(), QStringLiteral("&Запуск"));
        // Read after the stop. A later poll does no harm, because FirstPoll ends at the first
        // repeat of the opening request.
        QCOMPARE(MeasureRequestText(rec.FirstPoll()), expected);

        if (di == 40) {
            // The inputs beyond 32 get a value (and its time) only where
            // they are read; an input in mode "нет" has no state text.
            const bool beyond = firmware >= MeasureVersion(2, 1, 160, 3);
            // Index 31 is the 32nd input, the last one that both builds read; 32 to 39 depend on
            // the firmware.
            QVERIFY(!MeasureCell(*dialog, TMeasureKind::DI, 31, 2).isEmpty());
            for (std::uint32_t i = 32; i < 40; ++i)
                QCOMPARE(MeasureCell(*dialog, TMeasureKind::DI, i, 2).isEmpty(), !beyond);
            QVERIFY(!MeasureCell(*dialog, TMeasureKind::DO, 1, 2).isEmpty());
        }
        // Measuring has stopped, so closing asks nothing and the window ends with result 1.
        dialog->ExitActionExecute();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), 1);
    }

    void SpecialValues() {
        rtl::ScopedFormatSettings pinned;
        // The expected texts have a decimal comma, so the separator is fixed here whatever the
        // system's locale is.
        pinned.Settings().DecimalSeparator = ',';
        const std::uint32_t firmware = MeasureVersion(2, 1, 140);
        auto config = testsupport::MakeAIConfig(firmware, 0, 2);
        config->AI[0].Signal = 8;
        // The scale runs from 0,0 to 100,0, as 1000 has one decimal. A value of 25 is therefore
        // 25% of the span.
        config->AI[0].ScaleLow = TRegValue7(0, 1);
        config->AI[0].ScaleHigh = TRegValue7(1000, 1);
        config->AI[1].Signal = 8;
        // Both ends are 50,0, a span of zero. A percentage would mean dividing by it, so the text
        // must be the bare value.
        config->AI[1].ScaleLow = TRegValue7(500, 1);
        config->AI[1].ScaleHigh = TRegValue7(500, 1);
        // The outputs are taken from a second config and moved into the first: count, names and
        // channels together, as the three have to agree.
        auto outputs = testsupport::ConfigBuilder(firmware).AI(2).AO(2).Make();
        config->Info.AOCount = outputs->Info.AOCount;
        config->Info.AONames = outputs->Info.AONames;
        config->AO = outputs->AO;
        // The copied channels still name the other config as their owner and must be pointed to
        // the one they now belong to.
        for (auto& ao : config->AO) ao.Owner = config.get();
        TLiveRecorder rec(firmware, MeasureCounts(config->Info), false);
        rec.Live->SetAnalogInput(0, 25.0f);
        rec.Live->SetAnalogInput(1, 50.0f);
        // Both patterns are NaN, yet the window has to tell them apart by their bits: all ones
        // reads "н/д", 0xFFC00000 reads "обрыв".
        rec.Live->SetAnalogOutput(0, MeasureFloatOf(0xFFFFFFFF));
        rec.Live->SetAnalogOutput(1, MeasureFloatOf(0xFFC00000));
        auto dialog = OpenMeasureDialog(rec, *config);
        QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
        QTRY_VERIFY(!MeasureCell(*dialog, TMeasureKind::AO, 1, 1).isEmpty());
        QCOMPARE(MeasureCell(*dialog, TMeasureKind::AI, 0, 1), QStringLiteral("25,0 (25,0%)"));
        QCOMPARE(MeasureCell(*dialog, TMeasureKind::AI, 1, 1), QStringLiteral("50,0"));
        QCOMPARE(MeasureCell(*dialog, TMeasureKind::AO, 0, 1), QStringLiteral("н/д"));
        QCOMPARE(MeasureCell(*dialog, TMeasureKind::AO, 1, 1), QStringLiteral("обрыв"));
        QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
    }

    void PeriodChangeAndClosing() {
        const std::uint32_t firmware = MeasureVersion(2, 1, 140);
        const TMeasureCounts counts{2, 0, 2, 2};
        auto config = MeasuredConfig(firmware, counts);
        TLiveRecorder rec(firmware, counts);
        auto dialog = OpenMeasureDialog(rec, *config);
        // Idle: a new period starts nothing.
        dialog->PeriodBox()->setCurrentIndex(7);  // 120 s
        // Waits the full 300 ms and expects no request at all to arrive.
        QVERIFY(!rec.Session.Dev().WaitForRequests(1, std::chrono::milliseconds(300)));
        QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
        // The first poll comes at the start and not after the first period; with 120 s to go the
        // count then rests at exactly 1.
        QTRY_COMPARE(dialog->Thread().PollCount(), std::uint64_t(1));
        // Running: another period ticks at once, long before 120 s.
        dialog->PeriodBox()->setCurrentIndex(6);
        QTRY_COMPARE(dialog->Thread().PollCount(), std::uint64_t(2));

        // Closing asks; No keeps the window measuring.
        SeenBox box;
        // The answer is armed before close(), because the question is asked and answered inside
        // that call.
        AnswerNextBox(box, [](QMessageBox& b) { PressButton(b, QStringLiteral("Нет")); });
        dialog->close();
        QVERIFY(box.Shown);
        QCOMPARE(box.Text, QStringLiteral("Прервать измерение?"));
        QCOMPARE(box.Icon, QMessageBox::Question);
        QCOMPARE(box.Buttons, (QStringList{"Да", "Нет", "Отмена"}));
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->Running());
        dialog->PeriodBox()->setCurrentIndex(0);
        // Two polls more than before the refused closing: the change of period can account for
        // one, the other has to come from the running timer.
        QTRY_VERIFY(dialog->Thread().PollCount() >= 4);
        SeenBox yes;
        AnswerNextBox(yes, [](QMessageBox& b) { PressButton(b, QStringLiteral("Да")); });
        dialog->close();
        QVERIFY(yes.Shown);
        QVERIFY(!dialog->isVisible());
        QVERIFY(!dialog->Running());
        // The stopped poller lets the connection go.
        QTRY_VERIFY(!rec.Transport->IsOpen());
    }

    void ErrorBoxRetryAndCancel() {
        const std::uint32_t firmware = MeasureVersion(2, 1, 140);
        const TMeasureCounts counts{2, 0, 2, 2};
        auto config = MeasuredConfig(firmware, counts);
        TLiveRecorder rec(firmware, counts);
        // Two reads with function 4 are answered with an exception, then the fault is used up. It
        // is in place before the start, so the very first poll fails.
        rec.Session.Dev().AddFault({emulator::FaultKind::Exception, 4, 1, 2, 2});
        auto dialog = OpenMeasureDialog(rec, *config);
        SeenBox retry;
        AnswerNextBox(retry, [](QMessageBox& b) { PressButton(b, QStringLiteral("Повтор")); });
        QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
        QTRY_VERIFY(retry.Shown);
        QVERIFY(retry.Text.startsWith(QStringLiteral("Ошибка ")));
        QCOMPARE(retry.Icon, QMessageBox::Critical);
        QCOMPARE(retry.Buttons, (QStringList{"Отмена", "Повтор"}));
        // Retry polls on: the second failure comes, then values.
        SeenBox cancel;
        // The second failure is answered with "Повтор" as well, whatever the variable is called;
        // only after it can values arrive.
        AnswerNextBox(cancel, [](QMessageBox& b) { PressButton(b, QStringLiteral("Повтор")); });
        QTRY_VERIFY(cancel.Shown);
        QTRY_VERIFY(!MeasureCell(*dialog, TMeasureKind::AI, 1, 1).isEmpty());
        QVERIFY(dialog->Running());
        // Cancel stops.
        rec.Session.Dev().AddFault({emulator::FaultKind::Exception, 4, 1, 0, 2});
        SeenBox stop;
        AnswerNextBox(stop, [](QMessageBox& b) { PressButton(b, QStringLiteral("Отмена")); });
        QTRY_VERIFY(stop.Shown);
        QTRY_VERIFY(!dialog->Running());
        QCOMPARE(dialog->StartButton()->text(), QStringLiteral("&Запуск"));
        QVERIFY(dialog->ExitButton()->isEnabled());
    }

    void QuickStartsAndStops() {
        const std::uint32_t firmware = MeasureVersion(2, 1, 20);
        const TMeasureCounts counts{4, 2, 4, 4};
        auto config = MeasuredConfig(firmware, counts);
        TLiveRecorder rec(firmware, counts);
        constexpr unsigned delayMs = 2;
        // Every reply is held back by 2 ms, which leaves a window for a stop to fall into the
        // middle of a poll and gives the log check its minimum distance.
        rec.Session.Dev().AddFault({emulator::FaultKind::Delay, -1, 1, 0, delayMs});
        auto dialog = OpenMeasureDialog(rec, *config);
        // The actions are called directly, without clicks, to keep stop and next start as close
        // together as possible. Even cycles let a poll finish first, odd ones stop at once.
        for (int cycle = 0; cycle < 1000; ++cycle) {
            const std::uint64_t before = dialog->Thread().PollCount();
            dialog->MeasureStartActionExecute();
            QVERIFY(dialog->Running());
            // Every other stop comes while a poll waits for its replies, so
            // the next start has one to wait for.
            if (cycle % 2 == 0) {
                // The loop does not process events, so the time limit is what turns a poll that
                // never ends into a failure instead of a hang.
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (dialog->Thread().PollCount() == before && std::chrono::steady_clock::now() < limit)
                    std::this_thread::yield();
                QVERIFY(dialog->Thread().PollCount() > before);
            }
            // Only 20 of the 1000 cycles let the window handle its pending events, so the others
            // run start and stop back to back.
            if (cycle % 50 == 0) QCoreApplication::processEvents();
            dialog->MeasureStopActionExecute();
        }
        // The last stop may have left a poll under way. It has to end before log and count are
        // compared, or the two would not match.
        dialog->Thread().WaitForPoll();
        QVERIFY(!dialog->Running());
        const auto log = rec.Session.Dev().Requests();
        QVERIFY(dialog->Thread().PollCount() > 0);
        // Every request came after the delayed reply of the one before: no
        // poll was sent while another waited for its reply.
        for (std::size_t i = 1; i < log.size(); ++i)
            QVERIFY2(log[i].At - log[i - 1].At >= std::chrono::milliseconds(delayMs), qPrintable(QString::number(i)));
        // The log is whole polls one after the other, each its table in order.
        const std::vector<emulator::Bytes> table = {
            {4, 0, 0, 0, 8}, {4, 0, 44, 0, 8}, {1, 0, 0, 0, 4}, {3, 0, 0, 0, 4}};
        // Each poll is four requests, so the log must be exactly four times the count. A poll cut
        // off by a stop would leave a remainder: a stop lets the poll under way run to its end.
        QCOMPARE(log.size(), table.size() * dialog->Thread().PollCount());
        // The table follows from the counts: four inputs take 8 registers, and the four outputs
        // and four discrete inputs take 4 items each. Position i must match entry i % 4.
        for (std::size_t i = 0; i < log.size(); ++i)
            QVERIFY2(log[i].Pdu == table[i % table.size()], qPrintable(QString::number(i)));
    }

    void Screenshot() {
        const std::uint32_t firmware = MeasureVersion(2, 1, 140);
        const TMeasureCounts counts{4, 2, 4, 3};
        auto config = MeasuredConfig(firmware, counts);
        config->DI[0].Label = "Насос 1";
        config->DI[1].Label = "Насос 2";
        config->DO[0].Label = "Авария";
        TLiveRecorder rec(firmware, counts);
        auto dialog = OpenMeasureDialog(rec, *config);
        QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
        // Output 2 is the last of the three, so the wait ends only when the table is filled down
        // to the outputs.
        QTRY_VERIFY(!MeasureCell(*dialog, TMeasureKind::DO, 2, 1).isEmpty());
        // RS_SCREENSHOTS sends the picture to the documentation in the source tree; otherwise it
        // goes to the build folder, and to the temporary folder when that is not set.
        const QString out = qEnvironmentVariableIsSet("RS_SCREENSHOTS")
                                ? qEnvironmentVariable("RS_SOURCE_DIR") + "/docs/screenshots"
                                : qEnvironmentVariable("RS_BINARY_DIR");
        // Grabbed during the run, between two polls.
        QVERIFY(dialog->grab().save(QDir(out.isEmpty() ? QDir::tempPath() : out).filePath("measure-dialog.png")));
        QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
    }
};

RS_WINDOW_TEST(MeasureDialogTest);

#include "MeasureDialogTest.moc"
