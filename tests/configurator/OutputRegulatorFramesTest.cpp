// The discrete output and regulator pages in the configurator's window,
// driven with the mouse: one click opens a button cell's menu, a dragged
// regulator column, a file opened from the command line, and a save that
// stops on a regulator's finding.

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

#include "configurator/MainFormFixture.h"
#include "configurator/Mainform.h"
#include "configurator/editors/Configctlframeunit.h"
#include "configurator/editors/Configdoframeunit.h"
#include "configurator/editors/ModalMenus.h"
#include "support/ConfigBuilder.h"
#include "support/TempDir.h"
#include "support/WindowTests.h"
#include "ui/EditorGrid.h"
#include "ui/GridClicks.h"

using namespace Configurator;

namespace {

constexpr std::uint32_t ORFOptions = 1u << 6 | 1u << 7 | 1u << 17 | 1u << 25 | 1u << 30;
constexpr std::uint32_t ORFRegulatorSource = 4;

// 2.1.160.0 with four regulators (the first two PID, the third an actuator
// regulator), two PWM outputs driven by them and two external outputs.
std::unique_ptr<TRegConfig> ORFPlant() {
    testsupport::ConfigBuilder builder(RegVersion(2, 1, 160, 0));
    builder.AI(4).DI(2).DO(4, 2).Regulators(4).Pages(2, 16);
    builder.Device().Options(ORFOptions).SerialPorts(2, 0x0E);
    auto config = builder.Make();
    TRegInfo& info = config->Info;
    for (unsigned i = 4; i < 6; ++i) {
        info.DOChannels[i].Kind = 2;
        info.DOChannels[i].BuildName(i);
    }
    info.BuildDerivedTables();
    info.FactoryNumber = 4711;
    testsupport::ShowFirstChannel(*config);
    for (std::uint8_t s = 0; s < info.AIChannels[0].SignalCount && !config->AI[0].IsOn(); ++s) config->AI[0].Signal = s;
    const char* labels[] = {"котёл", "дымосос", "задвижка", ""};
    for (unsigned i = 0; i < 4; ++i) {
        TRegCtlConfig& c = config->Ctl[i];
        c.Mode = i < 2 ? 1 : i == 2 ? 2 : 0;
        c.Label = labels[i];
    }
    for (unsigned n = 0; n < 2; ++n) {
        config->DO[n].Mode = domPWMHeat;
        config->DO[n].ControlTypeIndex = ORFRegulatorSource;
        config->DO[n].RegulatorIndex = n;
    }
    config->DO[4].ExtInterface = 1;
    config->DO[4].ExtSerialDeviceAddress = 5;
    return config;
}

using TORShell = configuratortest::TPagesShell;

QStringList ORMenuOfCell(EditorGrid& grid, int col, int row) {
    SeenMenu seen;
    AnswerNextMenu(seen, [](QMenu& menu) { menu.close(); });
    ClickCell(grid, col, row);
    [[maybe_unused]] const bool shown = QTest::qWaitFor([&] { return seen.Shown; }, 5000);
    return seen.Captions;
}

QString ORShotFolder() {
    return qEnvironmentVariableIsSet("RS_SCREENSHOTS") ? qEnvironmentVariable("RS_SOURCE_DIR") + "/docs/screenshots"
                                                       : qEnvironmentVariable("RS_BINARY_DIR");
}

int ORRow(int r) { return r + TCtlFrameModel::FixedRows; }

}  // namespace

class OutputRegulatorFramesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setApplicationDisplayName(QStringLiteral("Mervane")); }

    void oneClickOpensTheMenuOfAButtonCell() {
        TORShell shell;
        shell.Load(*ORFPlant());
        auto& ctl = shell.Page<TConfigCtlFrame>(skCtl);
        const QStringList mode = ORMenuOfCell(*ctl.Grid(), 3, ORRow(crMode));
        QVERIFY2(mode.contains(QStringLiteral("ПДД (МЭО)")), qPrintable(mode.join('|')));
        QVERIFY(mode.contains(QStringLiteral("поменять с")));
        const QStringList source = ORMenuOfCell(*ctl.Grid(), 2, ORRow(crSource));
        QVERIFY2(source.contains(QStringLiteral("константа")), qPrintable(source.join('|')));

        auto& out = shell.Page<TConfigDOFrame>(skDO);
        const QStringList control = ORMenuOfCell(*out.Grid(), TDOFrameModel::colControl, 2);
        QVERIFY2(control.contains(QStringLiteral("регулятор")), qPrintable(control.join('|')));
        QVERIFY(shell.Prompt.Shown.empty());
    }

    void aDraggedRegulatorColumnMovesTheSettingsNotTheNames() {
        TORShell shell;
        shell.Load(*ORFPlant());
        auto& ctl = shell.Page<TConfigCtlFrame>(skCtl);
        EditorGrid& grid = *ctl.Grid();
        QTRY_VERIFY(!grid.CellRect(4, 0).isEmpty());
        auto [w, a] = CellSpot(grid, 4, 0);
        const QPoint b = CellSpot(grid, 2, 0).second;
        QTest::mousePress(w, Qt::LeftButton, {}, a);
        QTest::mouseMove(w, b);
        QTest::mouseRelease(w, Qt::LeftButton, {}, b);
        QCOMPARE(shell.Config().Ctl[0].Label, std::string("задвижка"));
        QCOMPARE(shell.Config().Ctl[1].Label, std::string("котёл"));
        QCOMPARE(shell.Config().Ctl[2].Label, std::string("дымосос"));
        // The outputs follow the regulators that drive them.
        QCOMPARE(shell.Config().DO[0].RegulatorIndex, 1u);
        QCOMPARE(shell.Config().DO[1].RegulatorIndex, 2u);
        rtl::TGridCellLook header;
        ctl.Model().DescribeCell(2, 0, false, header);
        QCOMPARE(header.Text, std::string("Рег1"));
    }

    void anOutputIsFocusedOnItsControlButton() {
        TORShell shell;
        shell.Load(*ORFPlant());
        auto& out = shell.Page<TConfigDOFrame>(skDO);
        out.FocusChannel(3);
        QCOMPARE(out.Grid()->Col(), int(TDOFrameModel::colControl));
        QCOMPARE(out.Grid()->Row(), 3 + TDOFrameModel::FixedRows);
        QVERIFY(out.Grid()->Editor());
    }

    void theFileShowsBothPagesAndASaveStopsOnARegulator() {
        testsupport::TempDir dir;
        const std::string file = dir.File("plant.cfg");
        ORFPlant()->SaveToFile(file);
        TORShell shell({file});
        QVERIFY(shell.Prompt.Shown.empty());
        for (TSectionKind kind : {skDO, skCtl}) {
            QVERIFY(shell.Form.SelectNode({kind, 0}));
            QCOMPARE(shell.Form.Pages()->currentWidget(), shell.Form.FrameOf(kind).Page);
        }
        auto& out = shell.Page<TConfigDOFrame>(skDO);
        QCOMPARE(out.Grid()->ColCount(), 11);
        QCOMPARE(out.Grid()->RowCount(), 8);
        QVERIFY(shell.Form.FileSaveActionExecute());
        QVERIFY(shell.Prompt.Shown.empty());

        shell.Config().Ctl[1].SetpointMax = shell.Config().Ctl[1].SetpointMin;
        shell.Form.SelectNode({skDO, 0});
        QVERIFY(!shell.Form.FileSaveActionExecute());
        QCOMPARE(shell.Form.GetSelectedNode().Kind, std::uint16_t(skCtl));
        auto* ctl = dynamic_cast<TConfigCtlFrame*>(shell.Form.FrameOf(skCtl).Frame);
        QCOMPARE(shell.Form.Pages()->currentWidget(), static_cast<QWidget*>(ctl));
        QCOMPARE(ctl->Grid()->Col(), 3);
        QCOMPARE(ctl->Grid()->Row(), ORRow(crSPMax));
        QVERIFY(ctl->Grid()->Editor());
        QCOMPARE(shell.Prompt.Shown.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(shell.Prompt.Shown[0].second),
                 QStringLiteral("Конфигурация \"Рег2\": SP.макс должно быть больше SP.мин"));
    }

    void screenshots() {
        const QString out = ORShotFolder();
        if (!QDir(out).exists()) return;
        TORShell shell;
        shell.Form.resize(1280, 1100);
        shell.Load(*ORFPlant());
        auto& ctl = shell.Page<TConfigCtlFrame>(skCtl);
        QTRY_VERIFY(!ctl.Grid()->CellRect(2, 1).isEmpty());
        QVERIFY(ctl.grab().save(out + "/mervane-ctl-frame.png"));
        shell.Form.resize(1750, 500);
        auto& doFrame = shell.Page<TConfigDOFrame>(skDO);
        QTRY_VERIFY(!doFrame.Grid()->CellRect(1, 2).isEmpty());
        QVERIFY(doFrame.grab().save(out + "/mervane-do-frame.png"));
    }
};

RS_WINDOW_TEST(OutputRegulatorFramesTest);
#include "OutputRegulatorFramesTest.moc"
