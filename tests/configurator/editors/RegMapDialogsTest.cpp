// The Modbus register map and CAN channel map windows over a configuration:
// the page shown, the links, and the save beside an existing file.

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>

#include <filesystem>
#include <fstream>

#include "configurator/core/Canchannelmap.h"
#include "configurator/core/Modbusregmap.h"
#include "configurator/editors/Regmapdialogs.h"
#include "confreport/Htmlwriter.h"
#include "support/ConfigBuilder.h"
#include "support/ProgramProcess.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "ui/Htmlpane.h"
#include "ui/ModalBoxes.h"

namespace {

using namespace Configurator;

std::unique_ptr<TRegConfig> MapConfig() {
    testsupport::ConfigBuilder b(RegVersion(2, 1, 140, 0));
    b.AI(6).AO(2).DI(4).DO(2).Device().Options(1u << 7);
    auto c = b.Make();
    c->DeviceDescription = "Котельная №2";
    c->AI[0].Label = "Температура воды";
    c->DO[1].Label = "Насос";
    return c;
}

class RegMapDialogsTest : public QObject {
    Q_OBJECT

    testsupport::TempSettings FSettings;

private Q_SLOTS:
    void modbusMapShowsThePageAndFollowsLinks() {
        auto config = MapConfig();
        TModbusRegMapDialog d(*config);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.windowTitle(), QString("Карта регистров протокола Modbus"));
        TStringWriter expected;
        BuildModbusRegMapHtml(expected, *config);
        QCOMPARE(d.Pane()->DocumentSource(), expected.Text());
        QVERIFY(d.Pane()->toPlainText().contains("Котельная №2"));
        QVERIFY(d.Pane()->hasFocus());

        QList<QUrl> opened;
        d.Pane()->OpenExternal = [&](const QUrl& url) { opened << url; };
        QCOMPARE(d.Pane()->verticalScrollBar()->value(), 0);
        Q_EMIT d.Pane()->anchorClicked(QUrl("#id_coils"));
        QVERIFY(d.Pane()->verticalScrollBar()->value() > 0);
        QVERIFY(opened.isEmpty());
        Q_EMIT d.Pane()->anchorClicked(QUrl("https://modbus.org/"));
        QCOMPARE(opened.size(), 1);

        Q_EMIT d.Pane()->highlighted(QUrl("https://modbus.org/"));
        QCOMPARE(d.StatusBar()->currentMessage(), QString("https://modbus.org/"));
        Q_EMIT d.Pane()->highlighted(QUrl("#id_inputreg"));
        QCOMPARE(d.StatusBar()->currentMessage(), QString());
        // The hint of the action under the mouse.
        QToolBar* bar = d.findChild<QToolBar*>();
        QVERIFY(bar);
        QVERIFY(d.SaveAction()->showStatusText(bar->widgetForAction(d.SaveAction())));
        QCOMPARE(d.StatusBar()->currentMessage(), QString("Сохранить в файл"));

        const QString out = qEnvironmentVariableIsSet("RS_SCREENSHOTS")
                                ? qEnvironmentVariable("RS_SOURCE_DIR") + "/docs/screenshots"
                                : qEnvironmentVariable("RS_BINARY_DIR");
        Q_EMIT d.Pane()->anchorClicked(QUrl("#id_inputreg"));
        if (QDir(out).exists()) QVERIFY(d.grab().save(out + "/modbus-reg-map.png"));
        d.ExitAction()->trigger();
        QVERIFY(!d.isVisible());
    }

    void saveKeepsTheOldFileAsBackup() {
        auto config = MapConfig();
        TCANChannelMapDialog d(*config);
        testsupport::TempDir dir;
        const std::string target = dir.File("map.htm");
        { std::ofstream(target, std::ios::binary) << "old"; }
        QString offered;
        d.RunSaveDialog = [&](QFileDialog& dialog) {
            offered = QFileInfo(dialog.selectedFiles().value(0)).fileName();
            dialog.selectFile(QString::fromStdString(target));
            return true;
        };
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.windowTitle(), QString("Карта каналов для протокола CAN"));
        QVERIFY(d.Pane()->toPlainText().contains("Температура воды"));
        const QString out = qEnvironmentVariableIsSet("RS_SCREENSHOTS")
                                ? qEnvironmentVariable("RS_SOURCE_DIR") + "/docs/screenshots"
                                : qEnvironmentVariable("RS_BINARY_DIR");
        if (QDir(out).exists()) QVERIFY(d.grab().save(out + "/can-channel-map.png"));
        d.SaveAction()->trigger();
        QCOMPARE(offered, QString::fromStdString(CanChannelMapFileName(*config)) + ".htm");
        QVERIFY(offered.startsWith("Карта каналов для протокола CAN "));
        QCOMPARE(testsupport::ReadFile(target), d.Pane()->DocumentSource());
        QCOMPARE(testsupport::ReadFile(target + ".bak"), std::string("old"));

        // A failed save shows why and leaves the file as it was.
        std::filesystem::remove(target + ".bak");
        std::filesystem::create_directories(target + ".bak/kept");
        { std::ofstream(target, std::ios::binary) << "kept"; }
        SeenBox box;
        AnswerNextBox(box, [](QMessageBox& b) { PressButton(b, QStringLiteral("OK")); });
        d.SaveAction()->trigger();
        QVERIFY(box.Shown);
        QCOMPARE(box.Icon, QMessageBox::Critical);
        QCOMPARE(testsupport::ReadFile(target), std::string("kept"));
        QVERIFY(d.isVisible());
    }

    void placementIsKeptAcrossRuns() {
        auto config = MapConfig();
        {
            TModbusRegMapDialog d(*config);
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            d.resize(700, 480);
            d.ExitAction()->trigger();
        }
        TModbusRegMapDialog again(*config);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.size(), QSize(700, 480));
        // Each window keeps its own.
        TCANChannelMapDialog other(*config);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(other.size() != QSize(700, 480));
    }

    void cancelledSaveWritesNothing() {
        auto config = MapConfig();
        TModbusRegMapDialog d(*config);
        testsupport::TempDir dir;
        d.RunSaveDialog = [](QFileDialog&) { return false; };
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.SaveAction()->trigger();
        QVERIFY(std::filesystem::is_empty(dir.Path));
    }
};

}  // namespace

RS_WINDOW_TEST(RegMapDialogsTest);
#include "RegMapDialogsTest.moc"
