// The analog output, power-supply and discrete input pages in the
// configurator's window, driven with the mouse: one click opens a cell's
// menu, the error action greys the value at once, row drags, the save
// check, and an edit that reaches the file.

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

#include "configurator/MainFormFixture.h"
#include "configurator/Mainform.h"
#include "configurator/core/ChannelFixtures.h"
#include "configurator/editors/Configaoframeunit.h"
#include "configurator/editors/Configdiframeunit.h"
#include "configurator/editors/Configipframeunit.h"
#include "configurator/editors/ModalMenus.h"
#include "support/ScriptedPrompt.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "ui/GridClicks.h"
#include "ui/EditorGrid.h"

using namespace Configurator;

namespace {

using TShell = configuratortest::TPagesShell;

void DragRow(EditorGrid& grid, int from, int to) {
    auto [w, a] = CellSpot(grid, 0, from);
    const QPoint b = CellSpot(grid, 0, to).second;
    QTest::mousePress(w, Qt::LeftButton, {}, a);
    QTest::mouseMove(w, b);
    QTest::mouseRelease(w, Qt::LeftButton, {}, b);
}

// The captions a click on the cell shows in its menu, which is closed.
QStringList MenuOfCell(EditorGrid& grid, int col, int row) {
    SeenMenu seen;
    AnswerNextMenu(seen, [](QMenu& menu) { menu.close(); });
    ClickCell(grid, col, row);
    [[maybe_unused]] const bool shown = QTest::qWaitFor([&] { return seen.Shown; }, 5000);
    return seen.Captions;
}

QString ShotFolder() {
    return qEnvironmentVariableIsSet("RS_SCREENSHOTS") ? qEnvironmentVariable("RS_SOURCE_DIR") + "/docs/screenshots"
                                                       : qEnvironmentVariable("RS_BINARY_DIR");
}

}  // namespace

class ChannelFramesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setApplicationDisplayName(QStringLiteral("Mervane")); }

    void oneClickOpensTheMenuOfATypeEventOrActionCell() {
        TShell shell;
        shell.Load(*frametest::ChannelPlant());
        auto& ao = shell.Page<TConfigAOFrame>(skAO);
        EditorGrid& grid = *ao.Grid();
        const QStringList type = MenuOfCell(grid, TAOFrameModel::colType, 2);
        QVERIFY2(type.contains(QStringLiteral("копировать в")), qPrintable(type.join('|')));
        QVERIFY(type.contains(QStringLiteral("параметры")));
        QCOMPARE(MenuOfCell(grid, TAOFrameModel::colEventType, 3), QStringList{QStringLiteral("Обрыв (Обрыв цепи)")});
        QCOMPARE(MenuOfCell(grid, TAOFrameModel::colAction2, 2).value(0), QStringLiteral("нет"));

        auto& di = shell.Page<TConfigDIFrame>(skDI);
        const QStringList signal = MenuOfCell(*di.Grid(), TDIFrameModel::colSignal, 2);
        QVERIFY(signal.contains(QStringLiteral("Ethernet")));
        QCOMPARE(MenuOfCell(*di.Grid(), TDIFrameModel::colEventType, 3).size(), 8);  // a NAMUR input, event 2

        auto& ip = shell.Page<TConfigIPFrame>(skIP);
        QCOMPARE(MenuOfCell(*ip.Grid(), TIPFrameModel::colEventType, 1),
                 QStringList{QStringLiteral("замыкание (Замыкание цепи ИП)")});
        QVERIFY(shell.Prompt.Shown.empty());
    }

    void keepingTheCurrentValueGreysTheValueCellAtOnce() {
        TShell shell;
        shell.Load(*frametest::ChannelPlant(RegVersion(2, 1, 160, 60)));
        auto& ao = shell.Page<TConfigAOFrame>(skAO);
        EditorGrid& grid = *ao.Grid();
        ClickCell(grid, TAOFrameModel::colErrorAction, 2);
        auto* combo = qobject_cast<QComboBox*>(grid.Editor());
        QVERIFY(combo);
        combo->setCurrentIndex(1);
        ClickCell(grid, TAOFrameModel::colErrorValue, 2);
        QCOMPARE(shell.Config().AO[0].ErrorMode, 1);
        QVERIFY2(!grid.Editor(), "no editor for a value that is not used");
        rtl::TGridCellLook look;
        ao.Model().DescribeCell(TAOFrameModel::colErrorValue, 2, false, look);
        QCOMPARE(int(look.Background), int(rtl::TGridBackground::ButtonFace));
    }

    void rowDragsSwapWithinTheOutputKind() {
        TShell shell;
        auto config = frametest::ChannelPlant(RegVersion(2, 1, 140), 3, 2);
        for (unsigned i = 0; i < 5; ++i) config->AO[i].Label = "выход " + std::to_string(i + 1);
        shell.Load(*config);
        auto& ao = shell.Page<TConfigAOFrame>(skAO);
        DragRow(*ao.Grid(), 4, 2);
        QCOMPARE(shell.Config().AO[0].Label, std::string("выход 3"));
        QCOMPARE(shell.Config().AO[1].Label, std::string("выход 1"));
        QCOMPARE(shell.Config().AO[2].Label, std::string("выход 2"));
        DragRow(*ao.Grid(), 4, 5);  // the last АЕ onto the first ВЕ
        QCOMPARE(shell.Config().AO[2].Label, std::string("выход 2"));
        QCOMPARE(shell.Config().AO[3].Label, std::string("выход 4"));

        auto& ip = shell.Page<TConfigIPFrame>(skIP);
        shell.Config().IP[0].Event.OffDelay = 9;
        DragRow(*ip.Grid(), 1, 2);
        QCOMPARE(int(shell.Config().IP[1].Event.OffDelay), 9);
    }

    void saveStopsOnTheAnalogOutputFrame() {
        TShell shell;
        auto config = frametest::ChannelPlant();
        config->AO[2].ScaleLow = {5, 1};
        config->AO[2].ScaleHigh = {50, 2};
        shell.Load(*config);
        shell.Form.SelectNode({skDI, 0});
        const std::string file = shell.Dir.File("plant.cfg");
        shell.Form.AskFileName = [&](TFileRequest& r) {
            r.FileName = file;
            return true;
        };
        QVERIFY(!shell.Form.FileSaveActionExecute());
        QVERIFY(!QFile::exists(QString::fromStdString(file)));
        QCOMPARE(shell.Form.GetSelectedNode().Kind, std::uint16_t(skAO));
        auto* ao = dynamic_cast<TConfigAOFrame*>(shell.Form.FrameOf(skAO).Frame);
        QCOMPARE(shell.Form.Pages()->currentWidget(), static_cast<QWidget*>(ao));
        QCOMPARE(ao->Grid()->Col(), int(TAOFrameModel::colLow));
        QCOMPARE(ao->Grid()->Row(), 4);
        QVERIFY(ao->Grid()->Editor());
        QCOMPARE(shell.Prompt.Shown.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(shell.Prompt.Shown[0].second),
                 QStringLiteral("Канал %1: значение НП должно быть меньше ВП")
                     .arg(QString::fromStdString(shell.Config().Info.AONames[2])));
    }

    void anEditReachesTheFileFromTheCommandLineWindow() {
        testsupport::TempDir dir;
        const std::string file = dir.File("plant.cfg");
        frametest::ChannelPlant()->SaveToFile(file);
        TShell shell({file});
        QVERIFY(shell.Prompt.Shown.empty());
        QCOMPARE(shell.Config().AO.size(), std::size_t(4));
        for (TSectionKind kind : {skAO, skIP, skDI}) {
            QVERIFY(shell.Form.SelectNode({kind, 0}));
            QCOMPARE(shell.Form.Pages()->currentWidget(), shell.Form.FrameOf(kind).Page);
        }
        auto& di = shell.Page<TConfigDIFrame>(skDI);
        ClickCell(*di.Grid(), TDIFrameModel::colLabel, 4);
        auto* line = qobject_cast<QLineEdit*>(di.Grid()->Editor());
        QVERIFY(line);
        line->insert(QStringLiteral("насос"));
        QTest::keyClick(line, Qt::Key_Return);
        QVERIFY(shell.Form.FileSaveActionExecute());
        TRegConfig again;
        again.LoadFromFile(file);
        QCOMPARE(again.DI[1].Label, std::string("насос"));
        QCOMPARE(again.Info.DIChannels[0].CounterKind, std::uint8_t(2));

        const QString out = ShotFolder();
        if (!QDir(out).exists()) return;
        shell.Form.resize(1280, 560);
        auto& ao = shell.Page<TConfigAOFrame>(skAO);
        QVERIFY(ao.grab().save(out + "/mervane-ao-frame.png"));
        QVERIFY(shell.Page<TConfigDIFrame>(skDI).grab().save(out + "/mervane-di-frame.png"));
        QVERIFY(shell.Page<TConfigIPFrame>(skIP).grab().save(out + "/mervane-ip-frame.png"));
    }
};

RS_WINDOW_TEST(ChannelFramesTest);
#include "ChannelFramesTest.moc"
