#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/Exception.h"
#include "viewer/trend/Trendprintqt.h"
#include "viewer/trend/TrendPrintFixture.h"

using namespace TrendView;

namespace {

QString PdfText(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(20000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

class TrendPrintPdfTest : public QObject {
    Q_OBJECT
private slots:
    void PagesCarryTheirNumbersTitleAndTimes() {
        QTemporaryDir dir;
        const QString file = qEnvironmentVariableIsSet("TREND_PDF_OUT") ? qEnvironmentVariable("TREND_PDF_OUT")
                                                                         : dir.filePath(QStringLiteral("trend.pdf"));
        TrendPrintFixture::View view;
        int pages = 0, expected = 0;
        {
            QPdfWriter pdf(file);
            pdf.setPageSize(QPageSize(QPageSize::A4));
            pdf.setPageOrientation(QPageLayout::Landscape);
            pdf.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
            pdf.setResolution(600);
            QImage probe(1, 1, QImage::Format_RGB32);
            QPainter pp(&probe);
            TQtPageCanvas metrics(pp);
            const QRectF r = pdf.pageLayout().paintRect(QPageLayout::Millimeter);
            expected = static_cast<int>(
                view.P.Pages(metrics, {0, 0, int(r.width() * 100), int(r.height() * 100)}).size());
            pages = PrintTrend(view.P, pdf);
        }
        QCOMPARE(pages, expected);
        // 40 min at 1 min per cm over some 23 cm of axis: two pages.
        QCOMPARE(pages, 2);
        const QString text = PdfText(file);
        if (text.isEmpty()) QSKIP("pdftotext gave nothing");
        const int p1 = text.indexOf(QStringLiteral("Страница 1")), p2 = text.indexOf(QStringLiteral("Страница 2"));
        QVERIFY2(p1 >= 0 && p2 > p1, qPrintable(text.left(400)));
        QVERIFY(text.contains(QStringLiteral("Котельная №2")));
        QVERIFY(text.contains(QStringLiteral("8:00:00 05.03.2024 - 8:40:00 05.03.2024")));
        QVERIFY(text.contains(QStringLiteral("08:00:00")));
        QVERIFY(text.contains(QStringLiteral("Температура воды")));
        QVERIFY(text.count(QStringLiteral("\f")) >= 1);
    }

    void AHugePrintIsRefusedWithItsPageCount() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("big.pdf"));
        TrendPrintFixture::View view;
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

QTEST_MAIN(TrendPrintPdfTest)
#include "TrendPrintPdfTest.moc"
