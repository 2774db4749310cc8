// The display frames' windows: the colour swatches as pixels, one click on
// a slot's channel opening the picker under its button, row and column
// drags, and the check that focuses a tablo cell.

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "configurator/editors/Configdisplayframeunit.h"
#include "configurator/editors/Configdisplaypageframeunit.h"
#include "configurator/editors/Configtabloframeunit.h"
#include "configurator/editors/ModalMenus.h"
#include "support/ConfigBuilder.h"
#include "support/ScreenshotFolder.h"
#include "support/ScriptedPrompt.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "ui/EditorGrid.h"
#include "ui/GridClicks.h"

using namespace Configurator;
using PGC = TDisplayPageFrameModel::TCol;

namespace {

std::unique_ptr<TRegConfig> DisplayWindowPlant() {
    auto config = testsupport::ConfigBuilder(RegVersion(2, 1, 140))
                      .AI(4)
                      .AO(2)
                      .DI(2)
                      .Summators(2)
                      .Counters(2)
                      .Pages(3, 16)
                      .Tablo()
                      .Schemes()
                      .Make();
    config->Info.BuildDerivedTables();
    for (unsigned p = 0; p < 3; ++p) config->DisplayPages[p].Label = "стр. " + std::to_string(p + 1);
    return config;
}

// Drags the fixed cell of a row (or of a column, in the header) to another.
void DragLine(EditorGrid& grid, bool rows, int from, int to) {
    auto [w, a] = rows ? CellSpot(grid, 0, from) : CellSpot(grid, from, 0);
    const QPoint b = (rows ? CellSpot(grid, 0, to) : CellSpot(grid, to, 0)).second;
    QTest::mousePress(w, Qt::LeftButton, {}, a);
    QTest::mouseMove(w, (a + b) / 2);
    QTest::mouseMove(w, b);
    QTest::mouseRelease(w, Qt::LeftButton, {}, b);
}

template <class Frame>
std::unique_ptr<Frame> ShownFrame(TRegConfig& config, QSize size) {
    auto frame = std::make_unique<Frame>();
    frame->SetConfig(&config);
    frame->resize(size);
    frame->show();
    [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(frame.get());
    return frame;
}

}  // namespace

class DisplayFramesWindowTest : public QObject {
    Q_OBJECT
    testsupport::TempSettings settings;

private Q_SLOTS:
    void initTestCase() { QApplication::setApplicationDisplayName(QStringLiteral("Mervane")); }

    void swatchesShowFrameFillAndTheCrossOfNoColour() {
        auto config = DisplayWindowPlant();
        config->Info.TrendColors[1] = NoTrendColour;
        auto& slots = config->DisplayPages[0].Channels;
        for (unsigned i = 0; i < 3; ++i) slots[i].Channel = {ckAI, i};
        slots[0].Color = 0;    // the device's first colour
        slots[1].Color = 1;    // no colour
        slots[2].Color = 200;  // beyond the device's colours
        auto frame = ShownFrame<TConfigDisplayPageFrame>(*config, {700, 560});
        frame->ShowPage(0);
        EditorGrid& grid = *frame->Grid();
        QTRY_VERIFY(!grid.CellRect(PGC::colColor, 3).isEmpty());
        const QImage image = grid.grab().toImage();
        const std::uint32_t first = config->Info.TrendColors[0];
        const QColor firstColour(int(first & 0xFF), int(first >> 8 & 0xFF), int(first >> 16 & 0xFF));

        // The cell as painted, without the grid line at its right and bottom.
        const auto painted = [&](int row) { return grid.CellRect(PGC::colColor, row).adjusted(0, 0, -1, -1); };
        const QRect a = painted(1).adjusted(4, 4, -4, -4);
        QCOMPARE(image.pixelColor(a.left(), a.center().y()), QColor(Qt::black));
        QCOMPARE(image.pixelColor(a.center().x(), a.top()), QColor(Qt::black));
        QCOMPARE(image.pixelColor(a.center()), firstColour);
        QCOMPARE(image.pixelColor(a.right() - 1, a.bottom() - 1), firstColour);
        QCOMPARE(image.pixelColor(a.right(), a.center().y()), QColor(Qt::black));

        const QRect b = painted(2).adjusted(5, 5, -5, -5);
        QCOMPARE(image.pixelColor(b.topLeft()), QColor(Qt::red));
        QCOMPARE(image.pixelColor(b.bottomRight()), QColor(Qt::red));
        QCOMPARE(image.pixelColor(b.right(), b.top()), QColor(Qt::red));
        QCOMPARE(image.pixelColor(b.center().x(), b.top()), QColor(Qt::white));

        const QRect c = painted(3);
        const QRect cf = c.adjusted(4, 4, -4, -4);
        QCOMPARE(image.pixelColor(cf.left(), cf.center().y()), QColor(Qt::black));
        QCOMPARE(image.pixelColor(cf.center()), image.pixelColor(c.left() + 2, c.center().y()));

        // The colour editor draws its items the same way.
        ClickCell(grid, PGC::colColor, 2);
        auto* combo = qobject_cast<QComboBox*>(grid.Editor());
        QVERIFY(combo);
        QCOMPARE(combo->count(), int(config->Info.TrendColorCount));
        QCOMPARE(combo->currentIndex(), 1);
        const QImage face = combo->grab().toImage();
        bool red = false;
        for (int x = 0; x < face.width() && !red; ++x)
            for (int y = 0; y < face.height() && !red; ++y) red = face.pixelColor(x, y) == QColor(Qt::red);
        QVERIFY(red);
    }

    void aClickOnASlotsChannelOpensThePickerBelowItsButton() {
        auto config = DisplayWindowPlant();
        auto frame = ShownFrame<TConfigDisplayPageFrame>(*config, {700, 560});
        frame->ShowPage(1);
        EditorGrid& grid = *frame->Grid();
        SeenMenu seen;
        QPoint buttonBottom;
        AnswerNextMenu(seen, [&](QMenu& menu) {
            if (QWidget* editor = grid.Editor()) buttonBottom = editor->mapToGlobal(QPoint(0, editor->height()));
            menu.close();
        });
        ClickCell(grid, PGC::colChannel, 3);
        QTRY_VERIFY(seen.Shown);
        QVERIFY(qobject_cast<QPushButton*>(grid.Editor()));
        QVERIFY2(seen.Geometry.top() >= buttonBottom.y() - 1,
                 qPrintable(QStringLiteral("%1 above %2").arg(seen.Geometry.top()).arg(buttonBottom.y())));
        QVERIFY2(seen.Captions.join('|').contains(QStringLiteral("нет")), qPrintable(seen.Captions.join('|')));
        QVERIFY(config->DisplayPages[1].Channels[2].IsEmpty());

        // Choosing "нет" from the same button empties a slot.
        config->DisplayPages[1].Channels[2].Channel = {ckAI, 1};
        SeenMenu again;
        AnswerNextMenu(again, [](QMenu& menu) {
            for (QAction* a : menu.actions())
                if (a->text().trimmed() == QStringLiteral("нет")) {
                    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(a).center());
                    return;
                }
            menu.close();
        });
        auto* button = qobject_cast<QPushButton*>(grid.Editor());
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(again.Shown);
        QTRY_VERIFY(config->DisplayPages[1].Channels[2].IsEmpty());
        QCOMPARE(button->text().trimmed(), QStringLiteral("нет"));
    }

    void pageRowsDragInAdjacentStepsAndTheTabloRowStays() {
        auto config = DisplayWindowPlant();
        auto frame = ShownFrame<TConfigDisplayFrame>(*config, {900, 360});
        EditorGrid& grid = *frame->Grid();
        QTRY_VERIFY(!grid.CellRect(0, 4).isEmpty());
        DragLine(grid, true, 3, 1);
        QCOMPARE(config->DisplayPages[0].Label, std::string("стр. 3"));
        QCOMPARE(config->DisplayPages[1].Label, std::string("стр. 1"));
        QCOMPARE(config->DisplayPages[2].Label, std::string("стр. 2"));
        DragLine(grid, true, 4, 1);  // the tablo row
        DragLine(grid, true, 1, 4);  // onto it
        QCOMPARE(config->DisplayPages[0].Label, std::string("стр. 3"));
        QCOMPARE(config->DisplayPages[2].Label, std::string("стр. 2"));

        // A description typed in the tablo row.
        ClickCell(grid, TDisplayFrameModel::colLabel, 4);
        auto* line = qobject_cast<QLineEdit*>(grid.Editor());
        QVERIFY(line);
        QCOMPARE(line->maxLength(), 23);
        line->setText(QStringLiteral("главный щит"));
        QTest::keyClick(line, Qt::Key_Return);
        QCOMPARE(config->Tablo.Label, std::string("главный щит"));
        QVERIFY(!frame->VisualAlarmCombo()->isEnabled());

        const QString out = testsupport::ScreenshotFolder();
        if (QDir(out).exists()) QVERIFY(frame->grab().save(out + "/mervane-display-frame.png"));
    }

    void tabloColumnsDragAndTheCheckFocusesTheCell() {
        auto config = DisplayWindowPlant();
        for (unsigned r = 0; r < 8; ++r) config->Tablo.GetCell(3, r).Kind = ckAI, config->Tablo.GetCell(3, r).Index = 1;
        auto frame = ShownFrame<TConfigDisplayTabloFrame>(*config, {560, 360});
        EditorGrid& grid = *frame->Grid();
        QTRY_VERIFY(!grid.CellRect(4, 0).isEmpty());
        DragLine(grid, false, 4, 1);
        for (unsigned r = 0; r < 8; ++r) QCOMPARE(int(config->Tablo.GetCell(0, r).Kind), int(ckAI));
        QCOMPARE(int(config->Tablo.GetCell(3, 0).Kind), int(ckNone));

        config->AI[1].Signal = 0xFF;
        testsupport::TScriptedPrompt prompt;
        QVERIFY(!frame->Validate());
        QCOMPARE(grid.Col(), 1);
        QCOMPARE(grid.Row(), 1);
        QVERIFY(grid.Editor());
        QCOMPARE(prompt.Shown.size(), std::size_t(1));
        QVERIFY(QString::fromStdString(prompt.Shown[0].second).startsWith(
            QStringLiteral("Ошибка. Страница \"Табло\", столбец №1, строка №1:\r")));

        const QString out = testsupport::ScreenshotFolder();
        if (QDir(out).exists()) QVERIFY(frame->grab().save(out + "/mervane-tablo-frame.png"));
    }

    void thePageFramesPicture() {
        auto config = DisplayWindowPlant();
        config->Info.TrendColors[3] = NoTrendColour;
        auto& slots = config->DisplayPages[0].Channels;
        const TRegChannelRef refs[] = {{ckAI, 0}, {ckAI, 1}, {ckAO, 0}, {ckDI, 0}, {ckAI, 2}};
        for (unsigned i = 0; i < 5; ++i) {
            slots[i].Channel = refs[i];
            slots[i].Color = std::uint8_t(i);
            slots[i].LineWidth = std::uint8_t(i % 3);
        }
        auto frame = ShownFrame<TConfigDisplayPageFrame>(*config, {640, 600});
        frame->ShowPage(0);
        QVERIFY(frame->SchemeButton()->isVisible());
        QVERIFY(frame->SchemeButton()->isEnabled());
        QVERIFY(frame->TrendModeCombo()->isVisible());
        QCOMPARE(frame->LabelEdit()->text(), QStringLiteral("стр. 1"));
        const QString out = testsupport::ScreenshotFolder();
        if (QDir(out).exists()) QVERIFY(frame->grab().save(out + "/mervane-display-page-frame.png"));
    }
};

RS_WINDOW_TEST(DisplayFramesWindowTest);

#include "DisplayFramesWindowTest.moc"
