#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>

#include "platform/IniFile.h"
#include "support/WindowTests.h"
#include "viewer/trend/Printpreviewdialog.h"
#include "viewer/trend/Printsettingsdialog.h"
#include "viewer/trend/TrendPrintFixture.h"

using namespace TrendView;

namespace {

// Closes the next message box and gives back its text.
QString CloseNextMessage(QString* out) {
    QTimer::singleShot(0, [out] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                *out = box->text();
                box->accept();
                return;
            }
    });
    return {};
}

struct Dialog {
    TrendPrintFixture::View view;
    rtl::TIniDocument ini;
    TPrintSettingsDialog d{view.P, ini};
    Dialog() {
        d.SetPeriod(QDate(2024, 3, 1), QDate(2024, 3, 20));
        d.SetDays(QDate(2024, 3, 5), QDate(2024, 3, 6));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
    }
};

}  // namespace

class PrintDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ShortRangesAreRefused_data() {
        QTest::addColumn<int>("endMs");
        QTest::newRow("equal") << 0;
        QTest::newRow("half a second") << 500;
        QTest::newRow("end before start") << -60000;
    }
    void ShortRangesAreRefused() {
        QFETCH(int, endMs);
        Dialog t;
        t.d.SetDays(QDate(2024, 3, 5), QDate(2024, 3, 5));
        t.d.StartTime->setTime(QTime(10, 0));
        t.d.EndTime->setTime(QTime(10, 0).addMSecs(endMs));
        t.d.EndDate->setFocus();
        const double before = t.view.P.Source.RangeStart;
        QString message;
        CloseNextMessage(&message);
        QVERIFY(!t.d.ApplySettings());
        QCOMPARE(message, QStringLiteral("Границы промежутка времени указаны неверно"));
        QTRY_COMPARE(t.d.focusWidget(), static_cast<QWidget*>(t.d.StartDate));
        QCOMPARE(t.view.P.Source.RangeStart, before);
        // One second is enough.
        t.d.EndTime->setTime(QTime(10, 0, 1));
        QVERIFY(t.d.ApplySettings());
        QCOMPARE(std::llround((t.view.P.Source.RangeEnd - t.view.P.Source.RangeStart) * 86400), 1LL);
    }

    void CalendarDaysSetTheRangeAndKeepTimes() {
        Dialog t;
        t.d.StartTime->setTime(QTime(7, 30));
        t.d.EndTime->setTime(QTime(6, 15));
        t.d.Calendar->setCurrentPage(2024, 3);
        // A click on the 8th, then Shift and a click on the 11th.
        Q_EMIT t.d.Calendar->clicked(QDate(2024, 3, 8));
        QCOMPARE(t.d.StartDate->date(), QDate(2024, 3, 8));
        QCOMPARE(t.d.EndDate->date(), QDate(2024, 3, 9));
        t.d.Calendar->SetSelection(QDate(2024, 3, 8), QDate(2024, 3, 11));
        Q_EMIT t.d.Calendar->RangeClicked();
        QCOMPARE(t.d.StartDate->date(), QDate(2024, 3, 8));
        QCOMPARE(t.d.EndDate->date(), QDate(2024, 3, 12));
        QCOMPARE(t.d.StartTime->time(), QTime(7, 30));
        QCOMPARE(t.d.EndTime->time(), QTime(6, 15));
        QCOMPARE(t.d.Calendar->minimumDate(), QDate(2024, 3, 1));
        QCOMPARE(t.d.Calendar->maximumDate(), QDate(2024, 3, 20));
    }

    void AutoScaleDisablesItsControlsButKeepsTheirValues() {
        Dialog t;
        QTest::mouseClick(t.d.ScaleManual, Qt::LeftButton, {}, QPoint(5, t.d.ScaleManual->height() / 2));
        QVERIFY(t.d.ScaleValue->isEnabled());
        t.d.ScaleValue->setValue(15);
        t.d.ScaleUnits->setCurrentIndex(0);
        QTest::mouseClick(t.d.ScaleAuto, Qt::LeftButton, {}, QPoint(5, t.d.ScaleAuto->height() / 2));
        QVERIFY(!t.d.ScaleValue->isEnabled());
        QVERIFY(!t.d.ScaleUnits->isEnabled());
        QVERIFY(t.d.ApplySettings());
        QCOMPARE(t.view.P.Settings.ScaleMode, 0);
        QCOMPARE(t.view.P.Settings.ScaleValue, 15);
        QCOMPARE(t.view.P.Settings.ScaleUnits, 0);
        QCOMPARE(t.d.FontEdits[0]->text(), QStringLiteral("Arial, 12"));
    }

    void PrintWritesThePagesWithoutThePreview() {
        QTemporaryDir dir;
        Dialog t;
        t.d.SetDays(QDate(2024, 3, 5), QDate(2024, 3, 5));
        t.d.StartTime->setTime(QTime(8, 0));
        t.d.EndTime->setTime(QTime(8, 40));
        QTest::mouseClick(t.d.ScaleManual, Qt::LeftButton, {}, QPoint(5, t.d.ScaleManual->height() / 2));
        t.d.ScaleValue->setValue(1);
        t.d.ScaleUnits->setCurrentIndex(1);
        const QString file = dir.filePath(QStringLiteral("print.pdf"));
        t.d.PreviewDialog->ConfirmPrint = [&](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(file);
            p.setPageOrientation(QPageLayout::Landscape);
            return true;
        };
        QTest::mouseClick(t.d.PrintButton, Qt::LeftButton);
        QCOMPARE(t.d.result(), int(QDialog::Accepted));
        QVERIFY(!t.d.PreviewDialog->isVisible());
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(20000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(text.contains(QStringLiteral("Страница 2")), qPrintable(text.left(300)));
        QVERIFY(text.indexOf(QStringLiteral("Страница 1")) < text.indexOf(QStringLiteral("Страница 2")));

        // A cancelled print dialog keeps the settings dialog open.
        Dialog again;
        again.d.PreviewDialog->ConfirmPrint = [](QPrinter&) { return false; };
        QTest::mouseClick(again.d.PrintButton, Qt::LeftButton);
        QVERIFY(again.d.isVisible());
    }

    void StoredZoomReopensAndOnePageDisablesPaging() {
        TrendPrintFixture::View view(600);
        view.P.Settings.ScaleMode = 0;
        rtl::TIniDocument ini;
        ini.WriteInteger("PrintPreviewDialog", "zoom", -2);
        TPrintPreviewDialog d(ini);
        d.Previewer = &view.P;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTRY_COMPARE(d.Preview()->pageCount(), 1);
        QCOMPARE(d.ZoomList()->currentText(), QStringLiteral("По высоте"));
        for (QAction* a : {d.PageFirst, d.PagePrev, d.PageNext, d.PageLast}) QVERIFY(!a->isEnabled());
        QVERIFY(d.ZoomWhole->isEnabled());
        d.Preview()->setZoomMode(QPrintPreviewWidget::CustomZoom);
        d.Preview()->setZoomFactor(1.2);
        d.hide();
        QCOMPARE(ini.ReadInteger("PrintPreviewDialog", "zoom", 0), 120);
        d.show();
        QCOMPARE(d.ZoomList()->currentIndex(), -1);
        d.hide();
    }

    void SeveralPagesEnablePaging() {
        TrendPrintFixture::View view;
        rtl::TIniDocument ini;
        TPrintPreviewDialog d(ini);
        d.Previewer = &view.P;
        d.show();
        QTRY_VERIFY(d.Preview()->pageCount() >= 2);
        QVERIFY(!d.PageFirst->isEnabled());
        QVERIFY(d.PageNext->isEnabled());
        d.PageLast->trigger();
        QCOMPARE(d.Preview()->currentPage(), d.Preview()->pageCount());
        QVERIFY(!d.PageNext->isEnabled());
        QVERIFY(d.PagePrev->isEnabled());
        if (qEnvironmentVariableIsSet("TREND_SHOTS")) {
            d.resize(1100, 760);
            d.PageFirst->trigger();
            QTest::qWait(50);
            d.grab().save(qEnvironmentVariable("TREND_SHOTS") + "/preview.png");
        }
        d.hide();
    }

    // Without an installed printer the print system's PDF output stands in:
    // the settings dialog opens, its preview shows pages, and the settings
    // are kept.
    void PrintCommandWithoutAPrinterPrintsToPdf() {
        if (!QPrinterInfo::availablePrinters().isEmpty()) QSKIP("this machine has a printer");
        TrendPrintFixture::View view;
        rtl::TIniDocument ini;
        bool fed = false;
        QString message = "none";
        int pages = 0;
        std::function<void()> onSettings = [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                message = box->text();
                box->accept();
                return;
            }
            auto* d = qobject_cast<TPrintSettingsDialog*>(QApplication::activeModalWidget());
            if (!d) {
                QTimer::singleShot(10, onSettings);
                return;
            }
            QTimer::singleShot(0, [&] {
                auto* preview = qobject_cast<TPrintPreviewDialog*>(QApplication::activeModalWidget());
                if (auto* w = preview ? preview->findChild<QPrintPreviewWidget*>() : nullptr) pages = w->pageCount();
                if (preview) preview->reject();
            });
            d->PreviewButton->click();
            d->reject();
        };
        QTimer::singleShot(0, onSettings);
        RunTrendPrint(nullptr, view.P, ini, [&](TTrendPreviewer&) { fed = true; }, QDate(2024, 3, 5),
                      QDate(2024, 3, 5), QDate(2024, 3, 1), QDate(2024, 3, 20));
        QCOMPARE(message, QString("none"));
        QVERIFY(fed);
        QVERIFY(pages >= 1);
        QVERIFY(!ini.Text().empty());
    }

    void SettingsDialogShowsThePreviewersValues() {
        Dialog t;
        QCOMPARE(t.d.windowTitle(), QStringLiteral("Параметры печати"));
        QCOMPARE(t.d.TitleFormat->toPlainText(), QStringLiteral("%v\n%t %d - %T %D"));
        QCOMPARE(t.d.TagsArea->value(), 30);
        QVERIFY(t.d.ScaleManual->isChecked());  // the fixture prints at a fixed scale
        QCOMPARE(t.d.Calendar->SelectionStart(), QDate(2024, 3, 5));
        QCOMPARE(t.d.Calendar->SelectionEnd(), QDate(2024, 3, 5));
        const QImage shot = t.d.grab().toImage();
        QVERIFY(!shot.isNull());
        if (qEnvironmentVariableIsSet("TREND_SHOTS")) shot.save(qEnvironmentVariable("TREND_SHOTS") + "/settings.png");
    }
};

RS_WINDOW_TEST(PrintDialogsTest);
#include "PrintDialogsTest.moc"
