// The report dialog driven through its buttons: the template buttons'
// flags and closing, the browser, the refusals in order and the subtotal
// period's bounds.

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "report/Reportengine.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "ui/Messageboxes.h"
#include "ui/ModalBoxes.h"
#include "viewer/Reportdialog.h"
#include "viewer/core/Dialogchecks.h"

using namespace Viewer;

namespace {

constexpr const char* TemplateText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report version=\"1\">\n"
    "  <page size=\"A4\" orientation=\"portrait\" left=\"10\" top=\"10\" right=\"10\" bottom=\"10\"/>\n"
    "  <title height=\"10\">\n    <text x=\"0\" y=\"0\" w=\"190\" h=\"8\">Отчет</text>\n  </title>\n</report>\n";

QString WriteFile(const testsupport::TempDir& dir, const char* name, const char* text) {
    const QString path = QString::fromStdString(dir.File(name));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(text);
    return path;
}

void ValidRange(TReportDialog& d) {
    d.DateTimePicker1->setDate(QDate(2024, 3, 5));
    d.DateTimePicker2->setTime(QTime(0, 0));
    d.DateTimePicker3->setDate(QDate(2024, 3, 6));
    d.DateTimePicker4->setTime(QTime(0, 0));
}

}  // namespace

class ReportDialogTest : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempSettings> FSettings;
    testsupport::TempDir FDir;

private Q_SLOTS:
    void init() {
        FSettings.reset();
        FSettings = std::make_unique<testsupport::TempSettings>();
    }
    void cleanup() { FSettings.reset(); }

    void NewTemplateNeedsNoFile() {
        Report::TReport report;
        report.LoadFromText(TemplateText, "t");
        TReportDialog d;
        d.Report = &report;
        ValidRange(d);
        d.Edit3->setText("");
        WhenShown<TReportDialog>([](TReportDialog& d) {
            QVERIFY(!d.DesignMode && !d.NewTemplate);
            d.Button2->click();
        });
        QCOMPARE(d.exec(), int(mrOk));
        QVERIFY(d.DesignMode);
        QVERIFY(d.NewTemplate);
        QVERIFY(!report.HasTemplate());
        // The flags hold for that run only.
        WhenShown<TReportDialog>([](TReportDialog& d) {
            QVERIFY(!d.DesignMode && !d.NewTemplate);
            d.Button5->click();
        });
        QCOMPARE(d.exec(), int(mrCancel));
    }

    void EditWithAMissingFileBrowsesAndACancelStaysQuiet() {
        Report::TReport report;
        TReportDialog d;
        d.Report = &report;
        ValidRange(d);
        d.Edit3->setText(QString::fromStdString(FDir.File("gone/old.rrt")));
        QStringList asked;
        d.BrowseTemplate = [&](const QString& folder, const QString& file) {
            asked << folder << file;
            return QString();
        };
        BoxCatcher boxes;
        WhenShown<TReportDialog>([](TReportDialog& d) {
            d.Button3->click();
            QVERIFY(d.isVisible());
            d.Button5->click();
        });
        QCOMPARE(d.exec(), int(mrCancel));
        QCOMPARE(asked, (QStringList{QString::fromStdString(FDir.File("gone")), "old.rrt"}));
        QVERIFY(boxes.Texts.isEmpty());
        QVERIFY(!d.DesignMode);

        // The chosen file is loaded and the dialog closes for the editor.
        const QString good = WriteFile(FDir, "good.rrt", TemplateText);
        d.BrowseTemplate = [&](const QString&, const QString&) { return good; };
        WhenShown<TReportDialog>([](TReportDialog& d) { d.Button3->click(); });
        QCOMPARE(d.exec(), int(mrOk));
        QCOMPARE(d.Edit3->text(), good);
        QVERIFY(d.DesignMode && !d.NewTemplate);
        QVERIFY(report.HasTemplate());
    }

    void AFailedConfirmationKeepsTheButtonsFlags() {
        Report::TReport report;
        TReportDialog d;
        d.Report = &report;
        d.Edit3->setText(WriteFile(FDir, "good.rrt", TemplateText));
        d.DateTimePicker1->setDate(QDate(2024, 3, 6));
        d.DateTimePicker3->setDate(QDate(2024, 3, 5));
        SeenBox box;
        WhenShown<TReportDialog>([&box](TReportDialog& d) {
            AnswerNextBox(box, [&d](QMessageBox& b) {
                b.accept();
                QTimer::singleShot(0, &d, [&d] {
                    QVERIFY(d.DesignMode);
                    QVERIFY(!d.NewTemplate);
                    ValidRange(d);
                    d.Button4->click();
                });
            });
            d.Button3->click();
        });
        QCOMPARE(d.exec(), int(mrOk));
        QCOMPARE(box.Text, QString::fromUtf8(RangeMessage));
        QVERIFY(d.DesignMode);
    }

    void RefusalsOfOk() {
        const QString good = WriteFile(FDir, "good.rrt", TemplateText);
        const QString foreign = WriteFile(FDir, "old.fr3", "<TfrxReport/>");
        const struct {
            QString File;
            int StartDay, EndDay;
            bool Subtotals;
            int Hours, Minutes;
            const char* Message;  // nullptr: accepted
        } cases[] = {
            {QString::fromStdString(FDir.File("none.rrt")), 1, 0, true, 0, 0, "Указанный файл шаблона не найден"},
            {good, 2, 2, true, 0, 0, RangeMessage},
            {good, 1, 2, true, 0, 0, "Указан некорректный период расчета промежуточных итогов"},
            {good, 1, 2, false, 0, 0, nullptr},
            {good, 1, 2, true, 0, 1, nullptr},
            {good, 1, 2, true, 300, 75, nullptr},  // held at 255 h 60 min
            {foreign, 1, 2, false, 0, 0, ""},       // a foreign template: its own sentence
        };
        for (const auto& c : cases) {
            TReportDialog d;
            d.Edit3->setText(c.File);
            d.DateTimePicker1->setDate(QDate(2024, 3, 4 + c.StartDay));
            d.DateTimePicker3->setDate(QDate(2024, 3, 4 + c.EndDay));
            d.CheckBox1->setChecked(c.Subtotals);
            d.Edit1->setValue(c.Hours);
            d.Edit2->setValue(c.Minutes);
            SeenBox box;
            // A box is answered only where one is due: an answer left waiting
            // would outlive the case.
            WhenShown<TReportDialog>([&box, expected = c.Message != nullptr](TReportDialog& d) {
                if (expected)
                    AnswerNextBox(box, [&d](QMessageBox& b) {
                        b.accept();
                        d.Button5->click();
                    });
                d.Button4->click();
            });
            const int result = d.exec();
            if (!c.Message) {
                QCOMPARE(result, int(mrOk));
                QVERIFY(!d.DesignMode && !d.NewTemplate);
                continue;
            }
            QCOMPARE(result, int(mrCancel));
            QCOMPARE(box.Icon, QMessageBox::Critical);
            if (*c.Message)
                QCOMPARE(box.Text, QString::fromUtf8(c.Message));
            else
                QVERIFY2(box.Text.contains(".fr3") && box.Text.contains("*.rrt"), qPrintable(box.Text));
        }
    }

    void SubtotalPeriodBoundsAndStoredForms() {
        TReportDialog d;
        QCOMPARE(d.Edit1->value(), 1);
        QCOMPARE(d.Edit2->value(), 0);
        QCOMPARE(d.UpDown1, d.Edit1);
        d.Edit1->setValue(1000);
        d.Edit2->setValue(99);
        QCOMPARE(d.Edit1->value(), 255);
        QCOMPARE(d.Edit2->value(), 60);
        QCOMPARE(d.SubtotalMinutes(), 255 * 60 + 60);
        d.SetSubtotalMinutes(125);
        QCOMPARE(d.Edit1->value(), 2);
        QCOMPARE(d.Edit2->value(), 5);
        d.SetTotaliserKinds(2 | 8);
        QVERIFY(d.cbTTLReportHour->isChecked() && !d.cbTTLReportDay->isChecked() && d.cbTTLReportMonth->isChecked());
        QCOMPARE(d.TotaliserKinds(), 10);
        // The editors take digits only.
        d.Edit1->selectAll();
        QTest::keyClicks(d.Edit1, "1a2");
        QCOMPARE(d.Edit1->value(), 12);
    }

    void AnEditFailureFocusesTheField() {
        Report::TReport report;
        TReportDialog d;
        d.Report = &report;
        ValidRange(d);
        d.Edit3->setText(WriteFile(FDir, "broken.rrt", "<report version=\"1\"><unclosed>"));
        SeenBox box;
        QWidget* focused = nullptr;
        WhenShown<TReportDialog>([&](TReportDialog& d) {
            AnswerNextBox(box, [&](QMessageBox& b) {
                focused = d.focusWidget();
                b.accept();
                d.Button5->click();
            });
            d.Button3->click();
        });
        QCOMPARE(d.exec(), int(mrCancel));
        QVERIFY2(box.Text.startsWith("Ошибка открытия файла шаблона отчета\n"), qPrintable(box.Text));
        QCOMPARE(focused, d.Edit3);
        QVERIFY(!d.DesignMode);
    }

    void Screenshot() {
        TReportDialog d;
        ValidRange(d);
        d.Edit3->setText("/home/operator/Шаблоны/Суточный отчет.rrt");
        d.ListView1->AddRow({"Котельная", "AI1 (Давление пара)", "Магистраль 1"}, 11, true);
        d.show();
        QVERIFY(d.grab().save(qEnvironmentVariable("RS_BINARY_DIR") + "/report-dialog.png"));
    }
};

RS_WINDOW_TEST(ReportDialogTest);
#include "ReportDialogTest.moc"
