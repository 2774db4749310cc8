/*
 * Prints the fixture's view to PDF and checks the result from outside, with the pdftotext and
 * pdftoppm programs. The first test checks the page count, the text and a small picture of page 1;
 * the second checks that a print of far too many pages throws. Environment variables can send the
 * PDF and the page picture somewhere lasting, and RS_SOURCE_DIR locates the reference picture.
 */
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/Exception.h"
#include "support/WindowTests.h"
#include "viewer/trend/Trendprintqt.h"
#include "viewer/trend/TrendPrintFixture.h"

using namespace TrendView;

namespace {

// Gives an empty string when the program cannot start or needs over 20 seconds, which the caller
// takes as a reason to skip.
QString PdfText(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(20000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

class TrendPrintPdfTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void PagesCarryTheirNumbersTitleAndTimes() {
        QTemporaryDir dir;
        const QString file = qEnvironmentVariableIsSet("TREND_PDF_OUT") ? qEnvironmentVariable("TREND_PDF_OUT")
                                                                         : dir.filePath(QStringLiteral("trend.pdf"));
        TrendPrintFixture::View view;
        int pages = 0, expected = 0;
        {
            // The inner block ends the writer's life, which completes the file before other
            // programs read it.
            QPdfWriter pdf(file);
            pdf.setPageSize(QPageSize(QPageSize::A4));
            pdf.setPageOrientation(QPageLayout::Landscape);
            pdf.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
            pdf.setResolution(600);
            // A painter on a single pixel is enough here, as this canvas only serves Pages for
            // measuring.
            QImage probe(1, 1, QImage::Format_RGB32);
            QPainter pp(&probe);
            TQtPageCanvas metrics(pp);
            const QRectF r = pdf.pageLayout().paintRect(QPageLayout::Millimeter);
            // Hundredths of a millimetre: landscape A4 less 10 mm on each side is about 27700 by
            // 19000.
            expected = static_cast<int>(
                view.P.Pages(metrics, {0, 0, int(r.width() * 100), int(r.height() * 100)}).size());
            pages = PrintTrend(view.P, pdf);
        }
        QCOMPARE(pages, expected);
        // 40 min at 1 min per cm over some 23 cm of axis: two pages.
        QCOMPARE(pages, 2);
        const QString text = PdfText(file);
        // Leaves the whole test, so the picture comparison is skipped as well.
        if (text.isEmpty()) QSKIP("pdftotext gave nothing");
        const int p1 = text.indexOf(QStringLiteral("Страница 1")), p2 = text.indexOf(QStringLiteral("Страница 2"));
        QVERIFY2(p1 >= 0 && p2 > p1, qPrintable(text.left(400)));
        QVERIFY(text.contains(QStringLiteral("Котельная №2")));
        QVERIFY(text.contains(QStringLiteral("8:00:00 05.03.2024 - 8:40:00 05.03.2024")));
        QVERIFY(text.contains(QStringLiteral("08:00:00")));
        QVERIFY(text.contains(QStringLiteral("Температура воды")));
        QVERIFY(text.count(QStringLiteral("\f")) >= 1);

        // Page 1 against its picture, allowing for the rasteriser's and the
        // fonts' small differences.
        QProcess ppm;
        const QString stem = dir.filePath(QStringLiteral("page"));
        // Page 1 only, at 30 dots per inch; -singlefile makes the name stem.png with no page
        // number added.
        ppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-f"),
                                               QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                               QStringLiteral("-singlefile"), QStringLiteral("-png"), file, stem});
        QVERIFY(ppm.waitForFinished(20000));
        const QImage page = QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
        const QString goldenFile = qEnvironmentVariable("RS_SOURCE_DIR") + QStringLiteral("/tests/viewer/trend/data/trend-page1.png");
        // Saved before the reference is checked, so a first reference can be made when none
        // exists.
        if (qEnvironmentVariableIsSet("TREND_GOLDEN_OUT")) page.save(qEnvironmentVariable("TREND_GOLDEN_OUT"));
        const QImage golden = QImage(goldenFile).convertToFormat(QImage::Format_Grayscale8);
        QVERIFY2(!golden.isNull(), qPrintable(goldenFile));
        QCOMPARE(page.size(), golden.size());
        // A pixel counts as different beyond 64 of 255 grey levels. Of about 351 by 248 pixels,
        // some 217 may differ.
        qint64 diff = 0, dark = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const int a = page.pixelColor(x, y).value(), b = golden.pixelColor(x, y).value();
                diff += std::abs(a - b) > 64;
                dark += b < 128;
            }
        QVERIFY(dark > 1000);  // the golden page is not blank
        qInfo("pixels apart: %lld of %d", diff, page.width() * page.height());
        QVERIFY2(diff < page.width() * page.height() / 400, qPrintable(QString::number(diff)));
    }

    void AHugePrintIsRefusedWithItsPageCount() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("big.pdf"));
        TrendPrintFixture::View view;
        // 43200 minutes make 43200 cm. Even with the sheet's long side of 29.7 cm per page that is
        // over 1400 pages, past the limit of 1000.
        view.P.Source.RangeEnd = view.P.Source.RangeStart + 30;  // 30 days at 1 min per cm
        QPdfWriter pdf(file);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        try {
            PrintTrend(view.P, pdf);
            QFAIL("accepted");
        } catch (const rtl::Exception& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("не больше 1000")), e.what());
        }
    }
};

RS_WINDOW_TEST(TrendPrintPdfTest);
#include "TrendPrintPdfTest.moc"
