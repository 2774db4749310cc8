// The template pane: a broken template shows where, a mended one previews
// after reload, the dictionary lists the run's data, saving replaces the file.
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "report/ReportFixture.h"
#include "report/widgets/Reportpreview.h"
#include "report/widgets/Reporttemplatepane.h"
#include "support/ScreenshotFolder.h"
#include "support/WindowTests.h"

using Report::TReportTemplatePane;

namespace {

void Write(const QString& file, const QByteArray& text) {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(file));
    f.write(text);
}

QByteArray Read(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Messages(TReportTemplatePane& pane) {
    QStringList out;
    auto* list = pane.findChild<QListWidget*>("MessageList");
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

void Press(TReportTemplatePane& pane, const char* name) {
    QTest::mouseClick(pane.findChild<QPushButton*>(name), Qt::LeftButton);
}

const QByteArray Broken = "<report>\n  <title height=\"5\">\n    <text>[ЗавНомер]</title>\n</report>\n";
const QByteArray Mended = "<report>\n  <title height=\"5\">\n    <text w=\"80\">[ЗавНомер]</text>\n  </title>\n"
                          "  <data dataset=\"Каналы\"><row height=\"5\"><text w=\"40\">[Каналы.\"Канал\"]</text></row></data>\n"
                          "</report>\n";

// A report over the fixture's data, which lives as long as the report.
struct TFixtureReport {
    reportfixture::TFixture Fixture;
    Report::TReport Report;
    TFixtureReport() { Fixture.Fill(Report.Data()); }
};

}  // namespace

class ReportTemplatePaneTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void BrokenTemplateShowsItsLineAndMendedOnePreviewsAfterReload() {
        QTemporaryDir dir;
        const QString file = dir.filePath("шаблон.rrt");
        Write(file, Broken);
        TFixtureReport filled;
        Report::TReport& report = filled.Report;
        TReportTemplatePane pane(report, file);
        pane.show();
        const QStringList broken = Messages(pane);
        QCOMPARE(broken.size(), 1);
        QVERIFY2(broken[0].startsWith("Ошибка. Строка 3, столбец"), qPrintable(broken[0]));
        QVERIFY2(broken[0].contains("теги не совпадают"), qPrintable(broken[0]));
        QCOMPARE(pane.findChild<QPlainTextEdit*>("TemplateEdit")->textCursor().blockNumber(), 2);

        Write(file, Mended);
        Press(pane, "ReloadButton");
        QCOMPARE(Messages(pane), QStringList{"Ошибок нет"});
        QCOMPARE(pane.TemplateText().toUtf8(), Mended);

        int pages = -1;
        QString first;
        QTimer::singleShot(0, &pane, [&] {
            auto* preview = qobject_cast<Report::TReportPreview*>(QApplication::activeModalWidget());
            if (!preview) return;
            pages = preview->Report().PageCount();
            first = preview->Report().Pages[0].Texts.value(0).Text;
            preview->accept();
        });
        Press(pane, "PreviewButton");
        QCOMPARE(pages, 1);
        QCOMPARE(first, QString("3000000000"));
    }

    void UnknownNamesAreListedWithTheirLines() {
        TFixtureReport filled;
        Report::TReport& report = filled.Report;
        TReportTemplatePane pane(report, QString());
        pane.SetTemplateText("<report>\n<band><text>[Нет]</text></band>\n"
                             "<data dataset=\"Каналы\"><row><text>[Каналы.\"нет\"]</text></row></data>\n</report>");
        Press(pane, "CheckButton");
        const QStringList m = Messages(pane);
        QCOMPARE(m.size(), 2);
        QVERIFY2(m[0].startsWith("Ошибка. Строка 2") && m[0].contains("\"Нет\""), qPrintable(m[0]));
        QVERIFY2(m[1].startsWith("Предупреждение. Строка 3") && m[1].contains("\"нет\""), qPrintable(m[1]));
        int opened = 0;
        QTimer::singleShot(0, &pane, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ++opened;
                modal->close();
            }
        });
        Press(pane, "PreviewButton");
        QCOMPARE(opened, 0);  // an error opens no preview
    }

    void DictionaryListsDatasetsFieldsAndVariables() {
        TFixtureReport filled;
        Report::TReport& report = filled.Report;
        TReportTemplatePane pane(report, QString());
        auto* tree = pane.findChild<QTreeWidget*>("DictionaryTree");
        QCOMPARE(tree->topLevelItemCount(), 2);
        QTreeWidgetItem* datasets = tree->topLevelItem(0);
        QCOMPARE(datasets->childCount(), 3);
        QCOMPARE(datasets->child(0)->text(0), QString("Каналы"));
        QCOMPARE(datasets->child(0)->childCount(), 9);
        QCOMPARE(datasets->child(2)->child(2)->text(0), QString("Канал"));
        QTreeWidgetItem* variables = tree->topLevelItem(1);
        QCOMPARE(variables->childCount(), 2);
        QCOMPARE(variables->child(1)->child(0)->text(0), QString("PageTablo"));
        QCOMPARE(variables->child(1)->child(0)->text(1), QString("логическое"));

        // A double click writes the reference at the cursor.
        auto* edit = pane.findChild<QPlainTextEdit*>("TemplateEdit");
        edit->clear();
        QTreeWidgetItem* field = datasets->child(0)->child(1);
        Q_EMIT tree->itemDoubleClicked(field, 0);
        QCOMPARE(edit->toPlainText(), QString("[Каналы.\"Канал\"]"));
    }

    void QueryDatasetShowsItsAliasesNotItsHiddenFields() {
        QTemporaryDir dir;
        Db::TConnection conn;
        conn.SetProviderName("SQLite");
        conn.SetDatabase(dir.filePath("archive.vtq").toStdString());
        RegArchive::CreateDatabase(conn);
        Db::TQuery query(&conn);
        query.SetSQL("SELECT ID, serial, model, name FROM device");
        Report::TReport report;
        report.Data().AddDataset(std::make_unique<Report::TQueryDataset>(
            "Регистраторы", "Регистраторы архива", query, std::vector<std::string>{"-ID", "serial=номер", "name=имя"}));
        TReportTemplatePane pane(report, QString());
        QTreeWidgetItem* dataset = pane.findChild<QTreeWidget*>("DictionaryTree")->topLevelItem(0)->child(0);
        QCOMPARE(dataset->text(1), QString("Регистраторы архива"));
        QStringList fields;
        for (int i = 0; i < dataset->childCount(); ++i) fields << dataset->child(i)->text(0);
        QCOMPARE(fields, (QStringList{"номер", "имя"}));
    }

    void SaveReplacesTheFile() {
        QTemporaryDir dir;
        const QString file = dir.filePath("шаблон.rrt");
        Write(file, Mended);
        TFixtureReport filled;
        Report::TReport& report = filled.Report;
        TReportTemplatePane pane(report, file);
        const QString edited = pane.TemplateText().replace("w=\"80\"", "w=\"90\"");
        pane.SetTemplateText(edited);
        Press(pane, "SaveButton");
        QCOMPARE(Read(file), edited.toUtf8());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"шаблон.rrt"});
    }

    void Screenshot() {
        TFixtureReport filled;
        Report::TReport& report = filled.Report;
        TReportTemplatePane pane(report, reportfixture::FixtureTemplate().c_str());
        pane.resize(1100, 700);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        const QString out = testsupport::ScreenshotFolder();
        const QString shot = out + "/report-template-pane.png";
        if (QDir(out).exists()) QVERIFY(pane.grab().save(shot));
    }
};

RS_WINDOW_TEST(ReportTemplatePaneTest);
#include "ReportTemplatePaneTest.moc"
