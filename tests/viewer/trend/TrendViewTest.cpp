#include <QScrollBar>
#include <QtTest>
#include <memory>

#include "platform/IniFile.h"
#include "viewer/trend/Trendview.h"

using namespace TrendView;
using RegArchive::ArchiveTime;

namespace {

ArchiveTime Stamp(int h, int m) {
    return ArchiveTime(TMbTimeStamp{0, 0, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(h), 5, 3, 2024});
}

// 1000 one-minute columns with three analog and two discrete channels.
struct Period {
    RegArchive::TRegPeriod P;
    Period() {
        P.Start = Stamp(0, 0);
        P.Stop = Stamp(16, 40);
        const TColor colors[] = {0x000000C0, 0x00008000, 0x00C00000};
        for (int i = 0; i < 3; ++i) {
            auto item = std::make_shared<RegArchive::TRegAnChannelItem>();
            item->Axis.Low = i == 2 ? -50 : 0;
            item->Axis.High = 100 * (i + 1);
            item->Axis.Prec = 1;
            item->Axis.Title = "АП" + std::to_string(i + 1) + ", °C";
            item->Axis.UpdateTexts();
            item->Color = colors[i];
            for (int c = 0; c < 1000; ++c) {
                const int lo = 20000 + 15000 * i + (c * 37 * (i + 1)) % 9000;
                item->Columns.push_back(static_cast<std::uint32_t>(lo | (lo + 900) << 16));
            }
            P.TrendAnalog.push_back(item);
        }
        P.Axes = {&P.TrendAnalog[0]->Axis, &P.TrendAnalog[1]->Axis, &P.TrendAnalog[2]->Axis};
        for (int i = 0; i < 2; ++i) {
            auto item = std::make_shared<RegArchive::TRegDnChannelItem>();
            item->Title = "ДВ" + std::to_string(i + 1);
            item->Color = i == 0 ? 0x00008080 : 0x00800080;
            for (int c = 0; c < 1000; ++c) {
                item->ColumnHasData.push_back(c % 300 < 250);
                item->ColumnValue.push_back((c / (40 + 20 * i)) % 2 == 0);
            }
            P.TrendDiscrete.push_back(item);
        }
    }
};

}  // namespace

class TrendViewTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Period> Data;
    std::unique_ptr<TTrendView> View;
    void Make(int direction = 0) {
        Data = std::make_unique<Period>();
        View = std::make_unique<TTrendView>();
        View->resize(640, 360);
        View->Archive = &Data->P;
        View->Labels = {{0, Stamp(1, 30)}, {3, Stamp(3, 0)}};
        View->SetModes(direction, 0, 0);
        View->show();
        QVERIFY(QTest::qWaitForWindowExposed(View.get()));
        View->Rebuild();
    }
    QScrollBar* TimeBar() const {
        return View->Geometry().Direction == 0 ? View->horizontalScrollBar() : View->verticalScrollBar();
    }
    QWidget* Port() const { return View->viewport(); }

private slots:
    void keysScrollAlongTheTimeAxis() {
        for (int direction : {0, 1}) {
            Make(direction);
            const auto& g = View->Geometry();
            const int limit = g.ScrollLimit();
            QVERIFY(limit > 0);
            QTest::keyClick(View.get(), Qt::Key_End);
            QCOMPARE(g.ScrollPos, limit);
            QCOMPARE(TimeBar()->value(), limit);
            QTest::keyClick(View.get(), Qt::Key_Home);
            QCOMPARE(g.ScrollPos, 0);
            QTest::keyClick(View.get(), Qt::Key_PageDown);
            QCOMPARE(g.ScrollPos, g.PageSize);
            QTest::keyClick(View.get(), Qt::Key_PageUp);
            QCOMPARE(g.ScrollPos, 0);
            const int along = direction == 0 ? Qt::Key_Right : Qt::Key_Down;
            const int across = direction == 0 ? Qt::Key_Down : Qt::Key_Right;
            QTest::keyClick(View.get(), static_cast<Qt::Key>(across));
            QCOMPARE(g.ScrollPos, 0);
            QTest::keyClick(View.get(), static_cast<Qt::Key>(along));
            QCOMPARE(g.ScrollPos, 1);
        }
    }

    void cursorPlacementKeysAndResize() {
        Make();
        const auto& g = View->Geometry();
        QTest::keyClick(View.get(), Qt::Key_Left, Qt::ShiftModifier);  // hidden: neither moves nor scrolls
        QCOMPARE(g.CursorX, -1);
        QCOMPARE(g.ScrollPos, 0);
        std::vector<ArchiveTime> seen;
        View->OnCursorChange = [&](TCustomTrendView&, ArchiveTime t) { seen.push_back(t); };
        View->SetShowCursor(true);
        QCOMPARE(g.CursorX, (g.CursorRect.Left + g.CursorRect.Right) / 2);
        QCOMPARE(g.CursorY, (g.CursorRect.Top + g.CursorRect.Bottom) / 2);
        QCOMPARE(seen.size(), size_t{1});
        const int x = g.CursorX;
        QTest::keyClick(View.get(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(g.CursorX, x + 1);
        QCOMPARE(g.ScrollPos, 0);
        QCOMPARE(seen.size(), size_t{2});
        QCOMPARE(RegArchive::ArchiveTimeDiffTenths(seen.back(), Data->P.Start),
                 std::int64_t{g.CursorX - g.PlotRect.Left} * 600);
        View->resize(300, 200);
        QTRY_VERIFY(g.CursorRect.Right <= 300);
        QVERIFY(g.CursorX < g.CursorRect.Right);
        QVERIFY(g.CursorY < g.CursorRect.Bottom);
    }

    void draggingOneLineOrBoth() {
        Make();
        const auto& g = View->Geometry();
        View->SetShowCursor(true);
        const int x0 = g.CursorX, y0 = g.CursorY;
        // Grab the vertical line away from the horizontal one and drag it.
        QTest::mousePress(Port(), Qt::LeftButton, {}, QPoint(x0 + 2, g.CursorRect.Top + 5));
        QTest::mouseMove(Port(), QPoint(x0 + 40, g.CursorRect.Top + 30));
        QTest::mouseRelease(Port(), Qt::LeftButton, {}, QPoint(x0 + 40, g.CursorRect.Top + 30));
        QCOMPARE(g.CursorX, x0 + 40);
        QCOMPARE(g.CursorY, y0);
        // A click away from both lines moves both.
        QTest::mouseClick(Port(), Qt::LeftButton, {}, QPoint(g.CursorRect.Left + 10, g.CursorRect.Top + 10));
        QCOMPARE(g.CursorX, g.CursorRect.Left + 10);
        QCOMPARE(g.CursorY, g.CursorRect.Top + 10);
    }

    void rightButtonPanning() {
        Make();
        const auto& g = View->Geometry();
        const int y = g.PlotRect.Top + 20;
        QTest::mousePress(Port(), Qt::RightButton, {}, QPoint(g.PlotRect.Right - 5, y));
        for (int i = 0; i < 4; ++i) QTest::mouseMove(Port(), QPoint(g.PlotRect.Right - 5 - 150 * (i + 1) % 400, y));
        QTest::mouseMove(Port(), QPoint(g.PlotRect.Left, y));
        QTest::mouseRelease(Port(), Qt::RightButton, {}, QPoint(g.PlotRect.Left, y));
        QVERIFY(g.ScrollPos > 0);
        // Keep panning until the limit.
        for (int i = 0; i < 5 && g.ScrollPos < g.ScrollLimit(); ++i) {
            QTest::mousePress(Port(), Qt::RightButton, {}, QPoint(g.PlotRect.Right - 2, y));
            QTest::mouseMove(Port(), QPoint(g.PlotRect.Left, y));
            QTest::mouseRelease(Port(), Qt::RightButton, {}, QPoint(g.PlotRect.Left, y));
        }
        QCOMPARE(g.ScrollPos, g.ScrollMax - g.PageSize + 1);
        // The newest column stays in view after a rebuild.
        View->Rebuild();
        QCOMPARE(g.ScrollPos, g.ColumnCount - g.PageSize);
    }

    void noDataShowsOnlyColor() {
        Make();
        View->Archive = nullptr;
        View->Rebuild();
        View->SetShowCursor(true);
        const int x = View->Geometry().CursorX, y = View->Geometry().CursorY;
        QTest::mouseClick(Port(), Qt::LeftButton, {}, QPoint(x - 50, y - 30));
        QCOMPARE(View->Geometry().CursorX, x);
        QCOMPARE(View->Geometry().CursorY, y);
        QCOMPARE(View->horizontalScrollBar()->maximum(), 0);
        QTRY_VERIFY(!View->horizontalScrollBar()->isVisible());
        QVERIFY(!View->verticalScrollBar()->isVisible());
        const QImage shot = Port()->grab().toImage();
        const TColor c = View->Style.Colors.Color;
        QCOMPARE(shot.pixelColor(10, 10), QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }

    void settingsRoundTrip() {
        Make();
        View->SetModes(1, 1, 1);
        View->Style.Colors.GridColor = clNone;
        View->Style.TrendLineWidth = 2;
        View->SetShowTags(false);
        rtl::TIniDocument ini;
        View->SaveSettings(ini, "TrendView");
        TTrendView other;
        other.LoadSettings(ini, "TrendView");
        QCOMPARE(other.Geometry().Direction, 1);
        QCOMPARE(other.Geometry().TimeDirection, 1);
        QCOMPARE(other.Geometry().TrendMode, 1);
        QCOMPARE(other.Style.Colors.GridColor, clNone);
        QCOMPARE(other.Style.TrendLineWidth, 2);
        QCOMPARE(other.Style.ShowTags, false);
        // Stored modes out of range are clamped.
        ini.WriteInteger("TrendView", "Direction", 7);
        other.LoadSettings(ini, "TrendView");
        QCOMPARE(other.Geometry().Direction, 1);
    }

    void screenshots() {
        const char* names[2][2] = {{"trendview.png", "trendview-individual.png"},
                                   {"trendview-vertical.png", "trendview-vertical-individual.png"}};
        for (int direction : {0, 1})
            for (int mode : {0, 1}) {
                Make(direction);
                View->SetTrendMode(mode);
                View->SetShowCursor(true);
                const QImage shot = View->grab().toImage();
                // Every trace and the label mark reach the picture, inside the plot.
                const TRect& plot = View->Geometry().PlotRect;
                for (QColor want : {QColor(0xC0, 0, 0), QColor(0, 0x80, 0), QColor(0, 0, 0xC0), QColor(Qt::green)}) {
                    int found = 0;
                    for (int y = plot.Top; y < plot.Bottom; ++y)
                        for (int x = plot.Left; x < plot.Right; ++x) found += shot.pixelColor(x, y) == want;
                    QVERIFY2(found > 0, qPrintable(want.name()));
                }
                const QString dir = QString::fromLocal8Bit(qgetenv("RS_SOURCE_DIR")) + "/docs/screenshots/";
                if (qEnvironmentVariableIsSet("RS_WRITE_SCREENSHOTS")) shot.save(dir + names[direction][mode]);
            }
    }
};

QTEST_MAIN(TrendViewTest)
#include "TrendViewTest.moc"
