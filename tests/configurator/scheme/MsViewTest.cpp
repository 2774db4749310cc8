// The scheme view driven with the mouse and the keys as a user would.

#include <QApplication>
#include <QScrollBar>
#include <QtTest>

#include <ucl/ucl.h>

#include <memory>

#include "configurator/scheme/Msviewunit.h"
#include "model/Regconfig.h"
#include "support/SchemePageForge.h"
#include "support/ScreenshotFolder.h"
#include "support/WindowTests.h"
#include "ui/ModalBoxes.h"

using namespace Configurator;
using testsupport::SchemeWidget;

namespace {

TRegMSConfigPageItem PageWith(std::vector<TRegMSWidgetItem> widgets) {
    TRegMSConfigPageItem page;
    page.Header[1] = PaletteIndex(0x804000);
    page.Widgets = std::move(widgets);
    page.Header[0] = static_cast<std::uint8_t>(page.Widgets.size());
    return page;
}

}  // namespace

class MsViewTest : public QObject {
    Q_OBJECT

    TRegConfig config;
    std::unique_ptr<TMSView> view;

    TMSPageDocument& Doc() { return view->Document(); }
    QWidget* Surface() { return view->viewport(); }
    TMSRect Bounds(int i) { return Doc().Widgets().Items(i).BoundsRect; }

    void Open(std::vector<TRegMSWidgetItem> widgets) {
        view = std::make_unique<TMSView>();
        view->resize(420, 320);
        view->LoadPage(config, PageWith(std::move(widgets)));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void Press(QPoint p, Qt::KeyboardModifiers m = {}) { QTest::mousePress(Surface(), Qt::LeftButton, m, p); }
    void MoveTo(QPoint p) { QTest::mouseMove(Surface(), p); }
    void Release(QPoint p) { QTest::mouseRelease(Surface(), Qt::LeftButton, {}, p); }
    void Click(QPoint p, Qt::KeyboardModifiers m = {}) { QTest::mouseClick(Surface(), Qt::LeftButton, m, p); }
    static int Far() { return QApplication::startDragDistance() + 10; }

private Q_SLOTS:
    void initTestCase() {
        QCOMPARE(ucl_init(), UCL_E_OK);
        testsupport::GiveSchemeScreen(config.Info, 320, 240);
    }
    void cleanup() { view.reset(); }

    void ctrlClickOnTheEmptyPageKeepsTheSelection() {
        Open({SchemeWidget(0, 20, 20, 40, 40), SchemeWidget(0, 100, 20, 40, 40)});
        Click({40, 40});
        Click({120, 40}, Qt::ControlModifier);
        QCOMPARE(Doc().SelectedIndices(), (std::vector<int>{0, 1}));
        Click({250, 200}, Qt::ControlModifier);
        QCOMPARE(Doc().SelectedIndices(), (std::vector<int>{0, 1}));
        Click({250, 200}, Qt::ShiftModifier);
        QCOMPARE(Doc().SelectedIndices(), (std::vector<int>{0, 1}));
        // Shift takes a selected widget out again.
        Click({40, 40}, Qt::ShiftModifier);
        QCOMPARE(Doc().SelectedIndices(), (std::vector<int>{1}));
        Click({250, 200});
        QVERIFY(Doc().Selection().empty());
        QVERIFY(!Doc().Modified());
    }

    void aClickOnAnotherWidgetMakesItTheOnlyOneToResize() {
        Open({SchemeWidget(0, 20, 20, 40, 40), SchemeWidget(0, 100, 20, 40, 40), SchemeWidget(0, 200, 100, 40, 40)});
        Click({40, 40});
        Click({120, 40}, Qt::ControlModifier);
        Press({220, 140});  // the bottom edge of the third
        QCOMPARE(Doc().SelectedIndices(), std::vector<int>{2});
        QCOMPARE(Surface()->cursor().shape(), Qt::SizeVerCursor);
        MoveTo({220, 140 + Far()});
        Release({220, 140 + Far()});
        QCOMPARE(Bounds(2), (TMSRect{200, 100, 240, 140 + Far()}));
        QCOMPARE(Bounds(0), (TMSRect{20, 20, 60, 60}));
    }

    void aBlockStopsAtTheLeftEdgeAndMovesOnlyPastThatPoint() {
        const int d = QApplication::startDragDistance();
        if (d > 15) QSKIP("the drag distance leaves no room on this page");
        Open({SchemeWidget(0, 20, 20, 30, 30), SchemeWidget(0, 60, 20, 30, 30)});
        Click({30, 30});
        Click({70, 30}, Qt::ControlModifier);
        Press({75, 35});
        MoveTo({74, 35});
        QCOMPARE(Bounds(0).Left, 20);  // not yet a drag
        MoveTo({75 - d, 35});           // the first step moves by the whole distance
        QCOMPARE(Bounds(0).Left, 20 - d);
        MoveTo({35, 35});  // against the edge: the block stops here
        QCOMPARE(Bounds(0).Left, 0);
        QCOMPARE(Bounds(1).Left, 40);
        MoveTo({25, 35});
        MoveTo({33, 35});  // back right, not yet past the stop
        QCOMPARE(Bounds(0).Left, 0);
        MoveTo({40, 35});
        QCOMPARE(Bounds(0).Left, 5);
        QCOMPARE(Bounds(1).Left, 45);
        Release({40, 35});
        QVERIFY(Doc().Modified());
        Doc().Undo();
        QCOMPARE(Bounds(0).Left, 20);
        QCOMPARE(Bounds(1).Left, 60);
        QVERIFY(!Doc().CanUndo());
    }

    void leftEdgeDraggedPastTheRightStopsTenPixelsShort() {
        Open({SchemeWidget(0, 100, 100, 30, 30)});
        Click({115, 115});
        Press({100, 115});
        MoveTo({125, 115});
        QCOMPARE(Bounds(0), (TMSRect{120, 100, 130, 130}));
        Release({125, 115});
    }

    void rightEdgeStopsAtThePageWidth() {
        Open({SchemeWidget(0, 280, 100, 30, 30)});
        Click({295, 115});
        Press({310, 115});
        MoveTo({360, 115});
        QCOMPARE(Bounds(0), (TMSRect{280, 100, 320, 130}));
        QCOMPARE(Surface()->cursor().shape(), Qt::SizeHorCursor);
        Release({360, 115});
        QCOMPARE(Surface()->cursor().shape(), Qt::ArrowCursor);
    }

    void keyStepsStopAtTheirLimits() {
        Open({SchemeWidget(0, 0, 50, 10, 30), SchemeWidget(0, 290, 100, 30, 30)});
        int moves = 0;
        Doc().OnWidgetMove = [&](TMSWidgetItem&) { ++moves; };
        Click({5, 60});
        QTest::keyClick(view.get(), Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(Bounds(0), (TMSRect{0, 50, 10, 80}));
        QTest::keyClick(view.get(), Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(Bounds(0), (TMSRect{0, 50, 10, 80}));
        QCOMPARE(moves, 0);
        QVERIFY(!Doc().Modified());
        QTest::keyClick(view.get(), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(Bounds(0), (TMSRect{1, 50, 11, 80}));
        QTest::keyClick(view.get(), Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(Bounds(0), (TMSRect{1, 50, 11, 81}));
        QCOMPARE(moves, 2);
        // The arrow alone goes to the widget on the right; key steps record nothing.
        QTest::keyClick(view.get(), Qt::Key_Right);
        QCOMPARE(Doc().SelectedIndices(), std::vector<int>{1});
        QTest::keyClick(view.get(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(Bounds(1), (TMSRect{290, 100, 320, 130}));
        QVERIFY(!Doc().CanUndo());
    }

    void withWidgetsHiddenClicksSelectNothingButTheCursorIsReported() {
        Open({SchemeWidget(0, 20, 20, 40, 40), SchemeWidget(0, 100, 20, 40, 40)});
        Click({40, 40});
        view->SetShowWidgets(false);
        QPoint heard{-1, -1};
        Doc().OnCursorMove = [&](int x, int y) { heard = {x, y}; };
        // The keys still act on what was selected before.
        QTest::keyClick(view.get(), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(Bounds(0).Left, 21);
        Click({120, 40}, Qt::ControlModifier);
        QCOMPARE(Doc().SelectedIndices(), std::vector<int>{0});
        Click({120, 40});
        QVERIFY(Doc().Selection().empty());
        MoveTo({123, 45});
        QCOMPARE(heard, QPoint(123, 45));
        // Nothing to grab either: a press and a move drag nothing.
        Press({40, 40});
        MoveTo({40 + Far(), 40});
        Release({40 + Far(), 40});
        QCOMPARE(Bounds(0).Left, 21);
    }

    void aDragThatEndsWhereItStartedIsOneUndoStep() {
        Open({SchemeWidget(0, 100, 100, 40, 40)});
        Click({120, 120});
        Press({120, 120});
        MoveTo({120 + Far(), 120});
        QCOMPARE(Bounds(0).Left, 100 + Far());
        MoveTo({120, 120});
        Release({120, 120});
        QCOMPARE(Bounds(0).Left, 100);
        QVERIFY(Doc().CanUndo());
        Doc().Undo();
        QVERIFY(!Doc().CanUndo());
        // A press that never travels far enough is no drag and no step.
        Press({120, 120});
        MoveTo({121, 120});
        Release({121, 120});
        QCOMPARE(Bounds(0).Left, 100);
        QVERIFY(!Doc().CanUndo());
    }

    void clicksAreInPagePointsWhenScrolled() {
        Open({SchemeWidget(0, 120, 20, 40, 40), SchemeWidget(0, 280, 200, 30, 30)});
        view->resize(200, 150);
        QTRY_VERIFY(view->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(view->horizontalScrollBar()->maximum() + view->viewport()->width(), 320);
        view->horizontalScrollBar()->setValue(100);
        QCOMPARE(Doc().HorzPos(), 100);
        QPoint heard;
        Doc().OnCursorMove = [&](int x, int y) { heard = {x, y}; };
        Click({30, 30});
        QCOMPARE(Doc().SelectedIndices(), std::vector<int>{0});
        MoveTo({31, 32});
        QCOMPARE(heard, QPoint(131, 32));
        // A widget added left of the view brings the view back to it.
        Doc().AddWidget(SchemeWidget(0, 10, 20, 30, 30));
        QCOMPARE(Doc().HorzPos(), 10);
        QCOMPARE(view->horizontalScrollBar()->value(), 10);
    }

    void aDamagedPictureOpensWithAWarning() {
        const auto fixtures = testsupport::SchemePageFixtures();
        const auto& damaged = fixtures[5];
        QCOMPARE(QString::fromStdString(damaged.Name), QStringLiteral("damaged"));
        view = std::make_unique<TMSView>();
        SeenBox box;
        AnswerNextBox(box, [](QMessageBox& b) { PressButton(b, QStringLiteral("OK")); });
        view->LoadPage(config, damaged.Page);
        QVERIFY(box.Shown);
        QCOMPARE(box.Icon, QMessageBox::Warning);
        QVERIFY(box.Text.contains(QStringLiteral("повреждено")));
        const QImage image = view->GetBackgroundImage();
        QCOMPARE(image.format(), QImage::Format_Indexed8);
        QCOMPARE(image.size(), QSize(320, 240));
        QCOMPARE(image.pixelIndex(0, 0), int(testsupport::SchemePicturePixels(320, 240)[0]));
        QCOMPARE(image.pixelIndex(319, 239), 0);
    }

    void aPictureOfAWidthOffTheRowPaddingShowsAndComesBack() {
        testsupport::GiveSchemeScreen(config.Info, 321, 240);
        view = std::make_unique<TMSView>();
        view->LoadPage(config, PageWith({}));
        QImage picture(321, 240, QImage::Format_RGB32);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 321; ++x) picture.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
        view->SetBackgroundImage(picture);
        const QImage shown = view->GetBackgroundImage();
        for (QPoint p : {QPoint(0, 0), QPoint(320, 0), QPoint(320, 239), QPoint(17, 133)}) {
            const QRgb c = picture.pixel(p);
            const std::uint32_t colour = qRed(c) | qGreen(c) << 8 | qBlue(c) << 16;
            QCOMPARE(shown.pixelIndex(p), int(PaletteIndex(colour)));
        }
        testsupport::GiveSchemeScreen(config.Info, 320, 240);
    }

    void picture() {
        // The crowded 800 × 480 page, with a band of margin right and below.
        TRegConfig busy;
        testsupport::GiveBusySchemeDevice(busy.Info);
        view = std::make_unique<TMSView>();
        view->resize(824, 504);
        view->LoadPage(busy, testsupport::BusySchemePage());
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        for (const int i : testsupport::BusySchemeSelection()) Doc().SelectWidget(i);
        const QString out = testsupport::ScreenshotFolder();
        QVERIFY(view->grab().save(out + "/scheme-view.png"));
    }
};

RS_WINDOW_TEST(MsViewTest);

#include "MsViewTest.moc"
