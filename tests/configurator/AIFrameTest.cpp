// The analog input page in the configurator's main window: a configuration
// file opened from the command line lays the grid out for its inputs, the
// cells show the channels, and the window can lead the user to an action.

#include <QtTest>

#include "configurator/MainFormFixture.h"
#include "configurator/editors/Configaiframe.h"
#include "support/ScreenshotFolder.h"
#include "support/WindowTests.h"
#include "ui/GridTexts.h"
#include "ui/EditorGrid.h"

using namespace configuratortest;

namespace {

const char* const AISignalNames[] = {"4-20 мА", "0-5 мА", "0-10 В", "Сопротивление", "Термопара", "ТС"};

// Firmware 2.1.160 with 16 analog inputs in a few of their signals.
std::unique_ptr<TRegConfig> AIFixture() {
    testsupport::ConfigBuilder builder(RegVersion(2, 1, 160));
    builder.AI(16).DI(4).Pages(4, 16);
    builder.Device().Signals({1, 2, 3, 4, 6, 7}).Options(1u << 7).Masks(0x0F, 0x1FFF, 0x01, 0x1F, 0x7F, 0);
    auto c = builder.Make();
    c->Info.FactoryNumber = 4711;
    for (std::size_t i = 0; i < c->Info.Signals.size(); ++i) c->Info.Signals[i].Name = AISignalNames[i];
    const char* const labels[] = {"Печь 1, верх", "Печь 1, низ", "Давление пара", "Расход воды"};
    for (unsigned i = 0; i < c->AI.size(); ++i) {
        TRegAIConfig& ai = c->AI[i];
        ai.Signal = static_cast<std::uint8_t>(i % 6);
        ai.Label = i < 4 ? labels[i] : "";
        ai.TCType = 6;
        ai.RTDType = 0;
        ai.Wiring = 1;
    }
    c->AI[2].Function = 1;
    c->AI[2].Units = "МПа";
    c->AI[2].Digits = 2;
    c->AI[1].Events[0].LogMode = 1;
    c->AI[1].Events[1].Jobs[0] = MakeJob(1, 0);
    return c;
}

TConfigAIFrame& AIFrame(TMainForm& form) {
    auto* frame = dynamic_cast<TConfigAIFrame*>(form.FrameOf(skAI).Frame);
    if (!frame) qFatal("the analog input page is not the analog input frame");
    return *frame;
}

}  // namespace

class AIFrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void OpensFromTheCommandLine() {
        testsupport::TempSettings settings;
        testsupport::TScriptedPrompt prompt;
        testsupport::TempDir dir;
        const std::string file = SaveFixture(*AIFixture(), dir.File("ai16.cfg"));
        TMainForm form({file});
        form.resize(1680, 720);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.SelectNode({skAI, 0}));
        TConfigAIFrame& frame = AIFrame(form);
        QCOMPARE(form.Pages()->currentWidget(), static_cast<QWidget*>(&frame));
        EditorGrid& grid = frame.Grid();
        QCOMPARE(grid.RowCount(), 4 * 16 + 2);
        QCOMPARE(grid.ColCount(), 24);
        QCOMPARE(grid.Layout().DesignedColWidth(aicCANTx), 35);
        QCOMPARE(grid.ColWidth(aicRms), 0);
        QCOMPARE(grid.Layout().DesignedColWidth(aicOnDelay), 112);
        // The widths hold the texts of the window's font: no header, signal
        // name or parameter caption is cut.
        QTRY_VERIFY2(CutTexts(grid).isEmpty(), qPrintable(CutTexts(grid).join("; ")));
        QVERIFY(grid.ColWidth(aicOnDelay) > 112);

        // What the grid draws comes from the opened file.
        rtl::TGridCellLook look;
        frame.Cells().DescribeCell(aicDescription, AIGridRow(2, 0), false, look);
        QCOMPARE(QString::fromStdString(look.Text), QString("Давление пара"));
        look = {};
        frame.Cells().DescribeCell(aicSignal, AIGridRow(4, 0), false, look);
        QCOMPARE(QString::fromStdString(look.Text), QString("ТХА (K)"));
        QVERIFY(prompt.Shown.empty());

        // A click selects the cell under it.
        const QRect cell = grid.CellRect(aicDescription, AIGridRow(1, 0));
        QVERIFY(!cell.isEmpty());
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center() - grid.viewport()->pos());
        QTRY_COMPARE(grid.Col(), int(aicDescription));
        QCOMPARE(grid.Row(), AIGridRow(1, 0));

        const QString out = testsupport::ScreenshotFolder();
        QVERIFY(form.grab().save(out + "/mervane-ai-page.png"));
    }

    void FocusesAnEventAction() {
        testsupport::TempSettings settings;
        testsupport::TScriptedPrompt prompt;
        auto config = AIFixture();
        TConfigAIFrame frame;
        frame.resize(900, 500);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.SetConfig(config.get());
        frame.FocusEventAction(9, 3, 1);
        EditorGrid& grid = frame.Grid();
        QTRY_VERIFY(grid.hasFocus());
        QCOMPARE(grid.Col(), int(aicAction2));
        QCOMPARE(grid.Row(), AIGridRow(9, 3));
        QVERIFY(!grid.CellRect(aicAction2, AIGridRow(9, 3)).isEmpty());  // scrolled into view

        // A place outside the grid leaves the focus where it was.
        frame.FocusEventAction(16, 0, 0);
        frame.FocusEventAction(0, 0, 2);
        QCOMPARE(grid.Row(), AIGridRow(9, 3));

        // A device without analog inputs keeps the layout it had.
        TRegConfig empty;
        frame.SetConfig(&empty);
        QCOMPARE(grid.RowCount(), 4 * 16 + 2);
        rtl::TGridCellLook look;
        frame.Cells().DescribeCell(aicSignal, AIGridRow(0, 0), false, look);
        QVERIFY(look.Text.empty());

        // A smaller device lays the grid out anew.
        auto four = testsupport::ConfigBuilder(RegVersion(2, 1, 20)).AI(4).Make();
        frame.SetConfig(four.get());
        QCOMPARE(grid.RowCount(), 4 * 4 + 2);
        QCOMPARE(grid.ColWidth(aicCANTx), 0);
        QCOMPARE(grid.ColWidth(aicLogMode), 0);
        QVERIFY(prompt.Shown.empty());
    }
};

RS_WINDOW_TEST(AIFrameTest);
#include "AIFrameTest.moc"
