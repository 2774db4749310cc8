// The main window's recorder commands against an emulated recorder: the
// read that replaces the configuration, the write behind its model and
// factory-number question with the backup and comparison links, the
// measurement that needs a completed write, and the broadcast clock.

#include "DeviceDialogDriver.h"
#include "MainFormFixture.h"
#include "support/ConfigPartsForge.h"
#include "support/EmulatorSession.h"
#include "tools/recorder-emulator/ConfigProfiles.h"
#include "tools/recorder-emulator/ControlRecords.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <deque>

#include "ModbusMaster/ModbusMaster.h"
#include "configurator/Compareconfigdialogunit.h"
#include "operations/Regconfigop.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/Registry.h"
#include "support/ScreenshotFolder.h"
#include "support/WindowTests.h"
#include "ui/Mainthread.h"
#include "ui/ModalBoxes.h"
#include "ui/Regcfgthreadunit.h"
#include "ui/Regmodbussetupdialogunit.h"
#include "ui/Regprogressdialogunit.h"

using namespace configuratortest;
using testsupport::EmulatorSession;
using testsupport::Link;

namespace {

constexpr std::uint8_t RecorderUnit = 1;

// A recorder as the comparisons and the window's title name it.
QString RecorderText(TConfiguredRecorder& rec) {
    return QString::fromStdString(rtl::Format("%s №%u, %s", rec.Served.Info.GetModelName(), rec.Served.Info.FactoryNumber,
                                              rec.Session.Transport().GetFullDescription(RecorderUnit)));
}

void ConnectOverNetwork(TWindow& w, const std::string& url) {
    w.Form.RunConnectDialog = [url](TMBSetupDialog2& d) {
        d.Interface = 1;
        d.EthAddress = url;
        d.EthTimeout = 5;
        return true;
    };
}

}  // namespace

class MainFormRecorderTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TQtMainThread> main;

private Q_SLOTS:
    void initTestCase() {
        QApplication::setApplicationDisplayName(QStringLiteral("Mervane"));
        main = std::make_unique<TQtMainThread>();
    }

    void ReadReplacesConfigurationAndSnapshot() {
        TConfiguredRecorder rec;
        TWindow w;
        ConnectOverNetwork(w, rec.Session.Transport().Name());
        const std::string file = SaveFixture(*PlantConfig(), w.Dir.File("open.cfg"));
        w.Form.OpenFile(file, fkConfig);
        w.Form.Document().Config.DIOLogSpeed = 2;
        w.Form.Document().Config.DeviceDescription = "правка";
        TDeviceDialogDriver driver;
        // The edited file is modified: the discard question comes first.
        w.Prompt.Answers = {TPromptAnswer::No};
        w.Form.Action("CfgReadAction")->trigger();
        QCOMPARE(w.Prompt.Shown.size(), std::size_t(1));
        QCOMPARE(w.Prompt.Shown[0].first, std::string("question"));
        TRegConfig& config = w.Form.Document().Config;
        QCOMPARE(config.DeviceDescription, std::string("Котельная 2"));
        QVERIFY(!config.Empty);
        QVERIFY(w.Form.Document().Snapshot == config);
        QVERIFY(!w.Form.Document().Modified());
        QCOMPARE(QString::fromStdString(w.Form.Document().Title), RecorderText(rec));
        QCOMPARE(w.Page(skAI).Config, &config);
        QVERIFY(w.Item({skAI, 0}));
        QCOMPARE(w.Form.windowTitle(), QStringLiteral("open.cfg - Mervane"));

        // Save does not put the recorder's configuration over the open file
        // unasked: it offers that file's name.
        std::vector<std::string> offered;
        w.Form.AskFileName = [&](TFileRequest& r) {
            offered.push_back(r.FileName);
            return false;
        };
        QVERIFY(!w.Form.FileSaveActionExecute());
        QCOMPARE(offered, std::vector<std::string>{file});
    }

    void WriteAsksAndResetsAfterwards() {
        TConfiguredRecorder rec;
        TWindow w;
        ConnectOverNetwork(w, rec.Session.Transport().Name());
        w.Show(rec.Served);
        int measured = 0;
        w.Form.ShowMeasureWindow = [&](ModbusMaster::CBaseModbus&, std::uint8_t unit, TRegConfig& c) {
            ++measured;
            QCOMPARE(unit, RecorderUnit);
            QCOMPARE(&c, &w.Form.Document().Config);
        };
        {
            // Declined: nothing written, and no measurement on it.
            TDeviceDialogDriver driver;
            driver.Boxes = {PressInBox("Отмена", true)};
            w.Form.Action("MeasureAction")->trigger();
            QCOMPARE(driver.Texts.size(), 1);
            QVERIFY(driver.Texts[0].startsWith(QStringLiteral("Записываемая конфигурация: ")));
            QVERIFY(!rec.Wrote());
            QCOMPARE(measured, 0);
        }
        {
            TDeviceDialogDriver driver;
            driver.Boxes = {PressInBox("Да")};
            w.Form.Action("MeasureAction")->trigger();
            QVERIFY(rec.Wrote());
            QCOMPARE(measured, 1);
            const auto records = rec.Control->Records();
            QVERIFY(!records.empty());
            QCOMPARE(int(records.back().Number), 3);  // the reset after the write
            QCOMPARE(records.back().Data[0] & 1, 1);
        }
    }

    void FactoryNumberAndModelQuestions() {
        TConfiguredRecorder rec;
        TWindow w;
        ConnectOverNetwork(w, rec.Session.Transport().Name());
        TRegConfig other = rec.Served;
        other.Info.FactoryNumber = rec.Served.Info.FactoryNumber + 1;
        w.Show(other);
        {
            TDeviceDialogDriver driver;
            driver.Boxes = {PressInBox("Отмена")};
            w.Form.Action("CfgWriteAction")->trigger();
            QCOMPARE(driver.Texts.size(), 1);
            QVERIFY(driver.Texts[0].startsWith(QStringLiteral("Заводской номер регистратора отличается:")));
            QVERIFY(!rec.Wrote());
        }
        // A model code the table lacks is refused without a question.
        other.Info.ModelCode = 9999;
        w.Show(other);
        {
            TDeviceDialogDriver driver;
            w.Form.Action("CfgWriteAction")->trigger();
            QVERIFY(driver.Texts.isEmpty());
            QVERIFY(!rec.Wrote());
            QCOMPARE(driver.Lines.last(),
                     QStringLiteral("Ошибка: Неизвестная модель (9999|%1)").arg(rec.Served.Info.ModelCode));
        }
        // Another model: compatible asks only the model question; one that
        // cannot take the configuration is blocked in a retry box.
        for (std::uint32_t model : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 21u, 50u, 51u}) {
            TRegConfig probe = rec.Served;
            probe.Info.ModelCode = model;
            const int code = static_cast<int>(probe.Info.CompareDevice(rec.Served.Info).Code);
            if (model == rec.Served.Info.ModelCode || (code != 1 && code != 2)) continue;
            other = rec.Served;
            other.Info.ModelCode = model;
            other.Info.FactoryNumber = rec.Served.Info.FactoryNumber + 5;
            w.Show(other);
            rec.Session.Dev().ClearLog();
            TDeviceDialogDriver driver;
            driver.Boxes = {PressInBox(code == 1 ? "Отмена" : "Повтор"), PressInBox("Отмена")};
            w.Form.Action("CfgWriteAction")->trigger();
            QVERIFY(!rec.Wrote());
            QVERIFY2(driver.Texts.size() >= 1, qPrintable(QString::number(model)));
            QVERIFY(driver.Texts[0].startsWith(QStringLiteral("Модель регистратора отличается:")));
            if (code == 1) {
                QCOMPARE(driver.Texts.size(), 1);
            } else {
                // Retry identified the recorder again and was refused again.
                QCOMPARE(driver.Texts.size(), 2);
                QVERIFY(driver.Texts[1].endsWith(QStringLiteral("Во избежание ошибок запись заблокирована")));
                QCOMPARE(rec.Count(43), 2);
            }
        }
    }

    void BackupAndComparisonLinks() {
        TConfiguredRecorder rec;
        TWindow w;
        ConnectOverNetwork(w, rec.Session.Transport().Name());
        w.Show(rec.Served);
        w.Form.Document().Config.DeviceDescription = "новое имя";
        w.Form.Document().Title = "правка.cfg";
        const std::string backup = w.Dir.File("backup.cfg");
        // The backup prompt opens in the working folder: one of the test's own.
        const QString before = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(w.Dir.Path.string()));
        TDeviceDialogDriver driver;
        QString left, right;
        driver.Compare = [&](TCompareConfigDialog& d) {
            left = QString::fromStdString(d.Source1);
            right = QString::fromStdString(d.Source2);
            const QString shot =
                testsupport::ScreenshotFolder() + "/mervane-write-comparison.png";
            if (qEnvironmentVariableIsSet("RS_SCREENSHOTS")) d.grab().save(shot);
        };
        driver.Boxes = {
            [](QMessageBox& box) {
                if (qEnvironmentVariableIsSet("RS_SCREENSHOTS"))
                    box.grab().save(testsupport::ScreenshotFolder() + "/mervane-write-confirmation.png");
                PressButton(box, "Сравнить обе конфигурации");
            },
            PressInBox("Сделать резервную копию"),  // its file prompt is cancelled
            PressInBox("Сделать резервную копию"),
        };
        driver.Files = {[](QFileDialog& f) { f.reject(); },
                        [&](QFileDialog& f) {
                            ChooseInFileDialog(f, QString::fromStdString(backup));
                        }};
        w.Form.Action("CfgWriteAction")->trigger();
        QDir::setCurrent(before);
        QCOMPARE(driver.Comparisons, 1);
        // The configuration to write by its role and file, the recorder by
        // its model, number and link.
        QCOMPARE(left, QStringLiteral("Записываемая: правка.cfg"));
        QCOMPARE(right, RecorderText(rec));
        QVERIFY(driver.Lines.contains(QStringLiteral("Чтение конфигурации из регистратора")));
        // The question came back after the comparison and after the
        // cancelled prompt; the backup then wrote without a further Yes.
        QCOMPARE(driver.Texts.size(), 3);
        QVERIFY(rec.Wrote());
        TRegConfig saved;
        saved.LoadFromFile(backup);
        QCOMPARE(saved.DeviceDescription, std::string("Котельная 2"));
    }

    void ComparisonReadShowsItsLineAndCancels() {
        TConfiguredRecorder rec;
        TWindow w;
        ConnectOverNetwork(w, rec.Session.Transport().Name());
        w.Show(rec.Served);
        w.Form.Document().Title = "правка.cfg";
        const auto held = [&] {
            for (const auto& r : rec.Session.Dev().Requests())
                if (r.Fault == emulator::FaultKind::Delay) return true;
            return false;
        };
        TDeviceDialogDriver driver;
        driver.Boxes = {
            [&](QMessageBox& box) {
                // The recorder's configuration read for the comparison holds
                // its third record, within the link's time-out.
                rec.Session.Dev().ClearLog();
                rec.Session.Dev().AddFault({emulator::FaultKind::Delay, 101, 3, 1, 4000});
                PressButton(box, "Сравнить обе конфигурации");
            },
            PressInBox("Да"),  // "Прервать процесс?"
        };
        QStringList linesWhenHeld;
        int barWhenHeld = -1;
        driver.Progress = [&](TProgressDialog& progress) {
            if (!held() || !linesWhenHeld.isEmpty()) return;
            linesWhenHeld = driver.Lines;
            barWhenHeld = progress.ProgressBar1->maximum();
            // Outside the driver's step, which answers the question it opens.
            QTimer::singleShot(0, &progress, [&progress] { progress.Button1->click(); });
        };
        w.Form.Action("CfgWriteAction")->trigger();
        QCOMPARE(linesWhenHeld.last(), QStringLiteral("Чтение конфигурации из регистратора"));
        QVERIFY(barWhenHeld > 0);
        // Cancelled before the held record came: no comparison, no write.
        QCOMPARE(driver.Comparisons, 0);
        QVERIFY(!rec.Wrote());
        QCOMPARE(driver.Texts.size(), 2);
        QCOMPARE(driver.Texts[1], QStringLiteral("Прервать процесс?"));
    }

    void StoredSwitchSkipsTheQuestion() {
        TConfiguredRecorder rec;
        TWindow w;
        ConnectOverNetwork(w, rec.Session.Transport().Name());
        w.Show(rec.Served);
        {
            rtl::TRegistry reg;
            QVERIFY(reg.OpenKey(ConfiguratorKeyForTest(), true));
            reg.WriteInteger("SupressWriteConfirmation", 1);
        }
        TDeviceDialogDriver driver;
        w.Form.Action("CfgWriteAction")->trigger();
        QVERIFY(driver.Texts.isEmpty());
        QVERIFY(rec.Wrote());
    }

    void BroadcastClockSendsOnlyTheClock() {
        TConfiguredRecorder rec(Link::Pty);
        rec.Session.Transport().Close();
        TWindow w;
        w.Form.RunConnectDialog = [&](TMBSetupDialog2& d) {
            d.Interface = 0;
            d.SerialPort = rec.Session.Emulator().PtyLink();
            d.BaudRate = 115200;
            d.UnitAddress = 0;
            d.SerialTimeout = 1;
            return true;
        };
        rec.Session.Dev().ClearLog();
        TDeviceDialogDriver driver;
        w.Form.Action("TimeSetAction")->trigger();
        QVERIFY(driver.Texts.isEmpty());
        QCOMPARE(driver.Lines.last(),
                 QStringLiteral("Время отправлено всем регистраторам линии (адрес 0), ответ не ожидается"));
        QTRY_COMPARE(rec.Session.Dev().Requests().size(), std::size_t(1));
        const auto request = rec.Session.Dev().Requests().front();
        QCOMPARE(int(request.Unit), 0);
        QCOMPARE(int(request.Pdu[0]), 102);
        QVERIFY(!request.Answered);
        QCOMPARE(int(rec.Control->Records().back().Number), 2);
    }

private:
    static std::string ConfiguratorKeyForTest() { return "\\SOFTWARE\\Kelvarin\\Mervane\\1.0"; }
};

RS_WINDOW_TEST(MainFormRecorderTest);
#include "MainFormRecorderTest.moc"
