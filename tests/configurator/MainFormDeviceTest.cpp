// The main window's whole-configuration check, its connection dialog, the
// commands that replace the configuration by a generated one, the
// comparisons with a file and a tape, and the firmware file check.

#include "MainFormFixture.h"
#include "support/ConfigFileForge.h"
#include "support/NonFiles.h"
#include "support/TapeForge.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <fstream>

#include "ModbusMaster/ModbusMaster.h"
#include "configurator/Compareconfigdialogunit.h"
#include "configurator/core/Mainformstartup.h"
#include "platform/RegistryIniFile.h"
#include "support/WindowTests.h"
#include "ui/ModalBoxes.h"
#include "ui/Regmodbussetupdialogunit.h"

using namespace configuratortest;
using testsupport::ConfigBuilder;

namespace {

// Fills the shown dialog, presses OK and closes an error box it raises;
// true when the dialog took the entry.
bool FillAndAccept(TMBSetupDialog2& dialog, const std::function<void()>& fill, QString* error = nullptr) {
    QTimer::singleShot(0, [&] {
        fill();
        QTimer::singleShot(0, [error] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                if (error) *error = box->text();
                PressButton(*box, "OK");
            }
        });
        dialog.Button1->click();
        if (dialog.isVisible()) dialog.reject();
    });
    return dialog.exec() == QDialog::Accepted;
}

void FillSerial(TMBSetupDialog2& dialog, const QString& port, const QString& address) {
    dialog.RadioSerial->setChecked(true);
    dialog.ComboBox5->setEditText(port);
    dialog.ComboBox1->setCurrentIndex(dialog.ComboBox1->findText("115200"));
    dialog.Edit1->setText(address);
}

std::vector<std::string> Calls(const TWindow& w, const std::string& op) {
    std::vector<std::string> r;
    for (const std::string& c : w.Log.Calls)
        if (c.find(":" + op) != std::string::npos) r.push_back(c);
    return r;
}

std::unique_ptr<TRegConfig> FullDevice() {
    auto c = ConfigBuilder(RegVersion(2, 1, 140))
                 .AI(2).AO(1).DI(1).DO(2).Summators(1).Counters(1).Totalisers(1).Timers(1).Regulators(1)
                 .Pages(2, 16).Tablo().TagFields(1).UserTables(1)
                 .Make();
    c->Info.FactoryNumber = 17;
    c->DisplayPages[0].Channels[0].Channel = {ckAI, 0};
    return c;
}

// The comparison the window opened, as the test saw it.
struct TSeenComparison {
    int Count = 0;
    std::string Source1, Source2;
    std::uint32_t Factory2 = 0;
};

void WatchComparisons(TWindow& w, TSeenComparison& seen) {
    w.Form.RunCompareDialog = [&seen](TCompareConfigDialog& d) {
        ++seen.Count;
        seen.Source1 = d.Source1;
        seen.Source2 = d.Source2;
        seen.Factory2 = d.Config2 ? d.Config2->Info.FactoryNumber : 0;
    };
}

}  // namespace

class MainFormDeviceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setApplicationDisplayName(QStringLiteral("Mervane")); }

    void ValidateAllAsksTheFramesInTheirOrder() {
        TWindow w;
        w.Show(*FullDevice());
        w.Log.Calls.clear();
        QVERIFY(w.Form.ValidateAll());
        const std::vector<std::string> expected{"3:Validate",  "4:Validate",  "5:Validate",  "6:Validate",
                                                "9:Validate",  "10:Validate", "11:Validate", "12:Validate",
                                                "18:Validate", "22:Validate", "23:Validate", "24:Validate",
                                                "14:Validate", "20:Validate"};
        QCOMPARE(Calls(w, "Validate"), expected);
        QVERIFY(w.Prompt.Shown.empty());

        // A refusing frame ends the check: nothing after it is asked.
        w.Log.ValidateResult[skTTL] = false;
        w.Log.Calls.clear();
        QVERIFY(!w.Form.ValidateAll());
        QCOMPARE(Calls(w, "Validate"), std::vector<std::string>(expected.begin(), expected.begin() + 7));
    }

    void ValidateAllSendsAnEventActionFindingToItsCell() {
        TWindow w;
        auto c = FullDevice();
        c->AI[1].Events[3].Jobs[1] = MakeJob(jtCTSet, 4);
        w.Show(*c);
        w.Log.Calls.clear();
        w.Prompt.Answers = {TPromptAnswer::Yes};
        QVERIFY(!w.Form.ValidateAll());
        QCOMPARE(w.Form.GetSelectedNode().Kind, std::uint16_t(skAI));
        QCOMPARE(Calls(w, "Focus"), std::vector<std::string>{"3:Focus1.3.1"});
        // The channels' frames ran first; the pages' never did.
        QCOMPARE(Calls(w, "Validate").back(), std::string("18:Validate"));
    }

    void ValidateAllWantsAChannelCollectedAndOneShown() {
        {
            // No inputs and outputs at all: the first page is all there is.
            TWindow w;
            auto c = ConfigBuilder(RegVersion(2, 1, 140)).AI(0).Pages(2, 16).Make();
            w.Show(*c);
            QVERIFY(!w.Form.ValidateAll());
            QCOMPARE(w.Errors(), std::vector<std::string>{
                                     "Ошибка. Требуется задать конфигурацию каналов для сбора данных"});
            QCOMPARE(w.Form.GetSelectedNode().Kind, std::uint16_t(skDisplayPage));
            QVERIFY(Calls(w, "Validate").empty() || Calls(w, "Validate").back() != "22:Validate");
        }
        {
            TWindow w;
            auto c = FullDevice();
            c->DisplayPages[0].Channels[0].Channel = {};
            w.Show(*c);
            w.Form.SelectNode({skDI, 0});
            w.Log.Calls.clear();
            QVERIFY(!w.Form.ValidateAll());
            QCOMPARE(w.Errors(), std::vector<std::string>{"Ошибка. Требуется не менее одного канала для отображения"});
            QCOMPARE(w.Form.GetSelectedNode().Packed(), (TNodeKey{skDisplayPage, 0}).Packed());
            // Both page frames were asked, nothing after them.
            QCOMPARE(Calls(w, "Validate").back(), std::string("23:Validate"));
        }
    }

    void ConnectDialogOffersAddressZeroOnlyForTheClock() {
        TWindow w;
        TMBSetupDialog2 setup;
        w.Form.ConnectionSetup = &setup;
        setup.BaudRate = 115200;
        QString error;
        int lowest = -1;
        w.Form.RunConnectDialog = [&](TMBSetupDialog2& d) {
            lowest = d.LowestAddress;
            return FillAndAccept(d, [&] { FillSerial(d, "/dev/ttyS0", "0"); }, &error);
        };
        std::unique_ptr<ModbusMaster::CBaseModbus> transport;
        std::uint8_t unit = 99;
        QVERIFY(!w.Form.ConnectDialog(transport, unit, false));
        QCOMPARE(lowest, 1);
        QCOMPARE(error, QStringLiteral("Ошибка. Введите значение от 1 до 247"));
        QVERIFY(!transport);

        error.clear();
        QVERIFY(w.Form.ConnectDialog(transport, unit, true));
        QCOMPARE(lowest, 0);
        QVERIFY(error.isEmpty());
        QCOMPARE(unit, std::uint8_t(0));
        QCOMPARE(QString::fromStdString(transport->Name()), QStringLiteral("/dev/ttyS0"));
    }

    void SerialAddressBecomesTheDefaultAndNetworkKeepsIt() {
        TWindow w;
        TMBSetupDialog2 setup;
        w.Form.ConnectionSetup = &setup;
        setup.BaudRate = 115200;
        QString shownAddress;
        w.Form.RunConnectDialog = [&](TMBSetupDialog2& d) {
            return FillAndAccept(d, [&] {
                shownAddress = d.Edit1->text();
                FillSerial(d, "/dev/ttyS1", "17");
            });
        };
        std::unique_ptr<ModbusMaster::CBaseModbus> transport;
        std::uint8_t unit = 0;
        QVERIFY(w.Form.ConnectDialog(transport, unit, false));
        QCOMPARE(unit, std::uint8_t(17));
        QCOMPARE(w.Form.DeviceAddress, 17u);
        QCOMPARE(transport->GetReplyTimeout(), 10000u);
        QVERIFY(w.Form.ConnectDialog(transport, unit, false));
        QCOMPARE(shownAddress, QStringLiteral("17"));

        w.Form.RunConnectDialog = [&](TMBSetupDialog2& d) {
            return FillAndAccept(d, [&] {
                d.RadioEthernet->setChecked(true);
                d.ComboBox7->setEditText("mbtcp://127.0.0.1:1502");
                d.Edit1->setText("33");
            });
        };
        QVERIFY(w.Form.ConnectDialog(transport, unit, true));
        QCOMPARE(unit, std::uint8_t(1));
        QCOMPARE(w.Form.DeviceAddress, 17u);
        w.Form.SaveSettings(ConfiguratorKey);
        rtl::TRegistryIniFile ini(ConfiguratorKey, rtl::KEY_READ);
        QCOMPARE(ini.ReadInteger("", "DeviceAddress", 0), 17);

        // A time-out of 0 seconds still waits a second.
        w.Form.RunConnectDialog = [](TMBSetupDialog2& d) {
            d.Interface = 0;
            d.SerialPort = "/dev/ttyS2";
            d.UnitAddress = 5;
            d.SerialTimeout = 0;
            return true;
        };
        QVERIFY(w.Form.ConnectDialog(transport, unit, false));
        QCOMPARE(transport->GetReplyTimeout(), 1000u);
        w.Form.RunConnectDialog = [](TMBSetupDialog2&) { return false; };
        transport.reset();
        QVERIFY(!w.Form.ConnectDialog(transport, unit, false));
        QVERIFY(!transport);
    }

    void ResetAsksAndKeepsSnapshotAndName() {
        TWindow w;
        auto c = FullDevice();
        c->DIOLogSpeed = 1;
        c->DeviceDescription = "Котельная";
        const std::string file = SaveFixture(*c, w.Dir.File("plant.cfg"));
        w.Form.OpenFile(file, fkConfig);
        const TRegConfig opened = w.Form.Document().Config;
        w.Prompt.Answers = {TPromptAnswer::No};
        w.Form.Action("CfgResetAction")->trigger();
        QVERIFY(w.Form.Document().Config == opened);
        QCOMPARE(w.Prompt.Shown.back().second, std::string("Сбросить конфигурацию в начальное состояние?"));

        w.Prompt.Answers = {TPromptAnswer::Yes};
        w.Form.Action("CfgResetAction")->trigger();
        TRegConfig defaults = opened;
        defaults.SetDefaults();
        QVERIFY(w.Form.Document().Config == defaults);
        QVERIFY(w.Form.Document().Snapshot == opened);
        QVERIFY(w.Form.Document().Modified());
        QCOMPARE(w.Form.Document().FileName, file);
        QVERIFY(w.Form.Document().Named);
    }

    void TrainingBuildsTheTestSetup() {
        TWindow w({"-tt"});
        auto c = FullDevice();
        w.Show(*c);
        w.Form.Updater().Update();
        QVERIFY(w.Form.Action("TTAction")->isVisible());
        QVERIFY(w.Form.Action("TTAction")->isEnabled());
        w.Form.Action("TTAction")->trigger();
        // The synthetic device lacks a signal the set-up wants: what was set
        // before it stays, and the error is shown.
        TRegConfig expected = *c;
        std::string error;
        try {
            expected.MakeTestConfig();
        } catch (const std::exception& e) {
            error = e.what();
        }
        QVERIFY(!error.empty());
        QVERIFY(w.Form.Document().Config == expected);
        QVERIFY(!(w.Form.Document().Config == *c));
        QVERIFY(w.Form.Document().Snapshot == *c);
        QCOMPARE(w.Prompt.Shown.size(), std::size_t(1));
        QCOMPARE(w.Prompt.Shown[0], (std::pair<std::string, std::string>{"exception", error}));
        QVERIFY(w.Item({skAI, 0}));
    }

    void CompareWithAFileAndADamagedOne() {
        TWindow w;
        TSeenComparison seen;
        WatchComparisons(w, seen);
        w.Show(*FullDevice());
        w.Form.Document().Title = "правка";
        auto other = FullDevice();
        other->Info.FactoryNumber = 900;
        const std::string good = SaveFixture(*other, w.Dir.File("other.cfg"));
        const std::string bad = w.Dir.File("bad.cfg");
        {
            // A head that promises a configuration and nothing after it.
            const forge::Bytes head = forge::Rcf2Head(0, RegVersion(2, 1, 140));
            std::ofstream(bad, std::ios::binary)
                .write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
        }
        std::vector<TFileRequest> asked;
        std::string answer = good;
        w.Form.AskFileName = [&](TFileRequest& r) {
            asked.push_back(r);
            r.FileName = answer;
            return true;
        };
        w.Form.Action("CompareWithCfgAction")->trigger();
        QCOMPARE(seen.Count, 1);
        QCOMPARE(seen.Source1, std::string("правка"));
        QCOMPARE(seen.Source2, std::string("other.cfg"));
        QCOMPARE(seen.Factory2, 900u);
        QCOMPARE(asked.back().Filter, std::string("Конфигурация регистратора (*.cfg)|*.cfg"));
        QCOMPARE(asked.back().FileName, std::string());

        answer = bad;
        w.Form.Action("CompareWithCfgAction")->trigger();
        QCOMPARE(seen.Count, 1);
        QCOMPARE(asked.back().FileName, good);
        QCOMPARE(w.Errors().back(), "Ошибка чтения файла \"" + bad + "\"\nФайл повреждён.");
        // The damaged file is not remembered.
        answer = good;
        w.Form.Action("CompareWithCfgAction")->trigger();
        QCOMPARE(asked.back().FileName, good);
        QCOMPARE(seen.Count, 2);
    }

    void CompareWithATape() {
        TWindow w;
        TSeenComparison seen;
        WatchComparisons(w, seen);
        auto edited = FullDevice();
        w.Show(*edited);
        auto recorded = ConfigBuilder(0x02019D00).AI(4).DI(2).Pages(2, 16).Make();
        recorded->Info.FactoryNumber = 4660;
        const forge::Bytes bytes = forge::WholeTapeV2(*recorded, 0x02019D00, 0, 4660, 0x2A, 0, {}, {});
        const std::string tape = w.Dir.File("tape.540");
        std::ofstream(tape, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        std::string filter;
        w.Form.AskFileName = [&](TFileRequest& r) {
            filter = r.Filter + " " + r.DefaultExt;
            r.FileName = tape;
            return true;
        };
        w.Form.Action("CompareWithTapeCfgAction")->trigger();
        QCOMPARE(filter, std::string("Файл архива (*.540)|*.540 540"));
        QVERIFY2(w.Prompt.Shown.empty(), w.Prompt.Shown.empty() ? "" : w.Prompt.Shown.back().second.c_str());
        QCOMPARE(seen.Count, 1);
        QCOMPARE(seen.Source2, std::string("tape.540"));
        QCOMPARE(seen.Factory2, 4660u);
    }

    void UpgradeFileIsCheckedBeforeAnyConnection() {
        TWindow w;
        int connects = 0;
        std::vector<std::uint8_t> handed;
        w.Form.RunConnectDialog = [&](TMBSetupDialog2& d) {
            ++connects;
            d.Interface = 1;
            d.EthAddress = "mbtcp://127.0.0.1:1502";
            return true;
        };
        w.Form.UpgradeDeviceFirmware = [&](ModbusMaster::CBaseModbus&, std::uint8_t, const std::vector<std::uint8_t>& i) {
            handed = i;
        };
        const auto file = [&](const std::string& name, const std::string& head, std::size_t size) {
            std::string bytes = head;
            bytes.resize(size, '\x5A');
            std::ofstream(w.Dir.File(name), std::ios::binary) << bytes;
            return w.Dir.File(name);
        };
        std::string answer;
        std::string filter;
        w.Form.AskFileName = [&](TFileRequest& r) {
            filter = r.Filter;
            r.FileName = answer;
            return true;
        };
        for (const std::string& bad : {file("short.up", "U208", 63), file("long.up", "U208", (1 << 20) + 1),
                                       file("other.up", "U209", 64)}) {
            answer = bad;
            w.Form.Action("UpgradeAction")->trigger();
            QCOMPARE(w.Errors().back(), std::string("Некорректный файл обновления"));
        }
        // A name that is no file is told by what it is, and a pipe does not
        // hold the window.
        const auto others = testsupport::MakeNonFiles(w.Dir.Path.string(), ".up");
        for (const auto& other : others) {
            answer = other.Path;
            testsupport::TFifoWatchdog watchdog(other.Path);
            w.Form.Action("UpgradeAction")->trigger();
            QVERIFY2(!watchdog.Stop(), other.What);
            const std::string told = "Не удалось открыть файл \"" + other.Path + "\": " + other.Reason;
            QVERIFY2(w.Errors().back().rfind(told, 0) == 0, w.Errors().back().c_str());
        }
        QCOMPARE(connects, 0);
        QCOMPARE(filter, std::string("Файл обновления ПО (*.up)|*.up"));
        answer = file("good.up", "U208", 64);
        w.Form.Action("UpgradeAction")->trigger();
        QCOMPARE(connects, 1);
        QCOMPARE(handed.size(), std::size_t(60));
        QCOMPARE(w.Errors().size(), std::size_t(3) + others.size());
    }
};

RS_WINDOW_TEST(MainFormDeviceTest);
#include "MainFormDeviceTest.moc"
