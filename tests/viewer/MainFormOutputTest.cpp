// The main window's exports as a user runs them: the export dialog, the
// save dialog's proposal, the progress window to its end, its cancel and
// an error; and the printed report from its dialog to PDF pages.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <cstdio>
#include <fstream>

#include "archivemodel/TrendArchive.h"
#include "report/Reportengine.h"
#include "report/Reportexport.h"
#include "report/widgets/Reportpreview.h"
#include "support/ScreenshotFolder.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "ui/Actionupdater.h"
#include "ui/Mainthread.h"
#include "ui/Messageboxes.h"
#include "ui/ModalBoxes.h"
#include "ui/Regprogressdialogunit.h"
#include "ui/Savetextdialog.h"
#include "platform/FileSystem.h"
#include "platform/RegistryIniFile.h"
#include "viewer/Exportdialogs.h"
#include "viewer/Mainform.h"
#include "viewer/Reportdialog.h"
#include "viewer/Viewconfigdialog.h"
#include "viewer/core/Datamodule.h"
#include "viewer/core/PeriodSamplesFixture.h"
#include "viewer/core/ViewerArchiveFixture.h"

using namespace viewertest;

namespace {

// The fixture with view 1 named so that its file name needs mending.
void MakeNamedArchive(const std::string& path) {
    MakeViewerArchive(path);
    Db::TConnection c;
    c.SetProviderName("SQLite");
    c.SetDatabase(path);
    c.Connect();
    c.ExecSQL("UPDATE history SET name='a/b:c' WHERE id=1");
}

// The sample archive (analog input 1 constant at 5.0 over 3600 ticks of
// 100 ms from 10:00 on 10 March 2024) with an event, a totaliser record
// and a tag of that day; the view's name holds an apostrophe.
void MakeReportArchive(const std::string& path) {
    MakeSampleArchive(path, rtl::EncodeDateTime(2024, 3, 10, 10, 0, 0, 0), 3600);
    const std::string dev = "(SELECT id FROM device LIMIT 1)";
    archivemodeltest::ExecOn(path, "UPDATE data SET vmin=0, vmax=65532, vfmt=0 WHERE ch_type=0;");
    archivemodeltest::ReplaceSamples(path, "ch_type=0 AND ch_index=0", std::vector<std::uint16_t>(3601, 6));
    archivemodeltest::ExecOn(
        path,
        "UPDATE history SET name='день ''север''' WHERE id=1;"
        "INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index, name) VALUES (" + dev +
            ", 4, 0, 0, 0, 'расход');"
        "INSERT INTO history_ch (history_id, vindex, chinfo_id, prec) VALUES (1, 9, last_insert_rowid(), 2);"
        "INSERT INTO report (chinfo_id, period, ntime, value, counter) VALUES ((SELECT id FROM chinfo WHERE "
        "ch_type=4), 1, " + std::to_string(MinutesAt(2024, 3, 10, 11)) + ", 42.5, 1);"
        "INSERT INTO history_event (history_id, vindex, device_id) VALUES (1, 0, " + dev + ");"
        "INSERT INTO eventlog (device_id, event_id, type, tstart) VALUES (" + dev + ", 77, 0, " +
            std::to_string(At(2024, 3, 10, 10, 30)) + ");"
        "INSERT INTO labels (device_id, type, tagid, rtime, description) VALUES (" + dev + ", 1, 5, " +
            std::to_string(At(2024, 3, 10, 10, 15)) + ", 'обход');");
}

// A template of every dataset and the view's variables.
constexpr const char* ReportTemplate = R"(<report version="1">
  <title height="12">
    <text x="0" y="0" w="180" h="5">Вид: [Вид]</text>
    <text x="0" y="6" w="180" h="5">Разбивка: [РазбивкаN]</text>
  </title>
  <data dataset="Журнал"><row height="5"><text x="0" y="0" w="180" h="5">Событие [Журнал."id"]</text></row></data>
  <data dataset="Сумматоры"><row height="5"><text x="0" y="0" w="180" h="5">Сумматор [Сумматоры."значение"]</text></row></data>
  <data dataset="Метки"><row height="5"><text x="0" y="0" w="180" h="5">Метка [Метки."текст"]</text></row></data>
  <data dataset="Расчет2"><row height="5"><text x="0" y="0" w="180" h="5" format="%.0f">Итог [Расчет2."АВ1_сумма"] среднее [Расчет2."АВ1_среднее"] время [Расчет2."АВ1_время"]</text></row></data>
  <data dataset="Расчет"><row height="5"><text x="0" y="0" w="180" h="5">Канал [Расчет."Канал"] [Расчет."отсчеты"]</text></row></data>
</report>
)";

std::string PdfText(const std::string& file) {
    std::string out;
    if (FILE* pipe = ::popen(("pdftotext -layout '" + file + "' -").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

using testsupport::ScreenshotFolder;

struct TWindow {
    explicit TWindow(void (*make)(const std::string&) = MakeNamedArchive) {
        Form.LoadViewerSettings();
        Form.BindArchive(Module);
        make(File);
        Form.show();
        if (!Form.OpenSQLiteDatabase(File, false)) throw std::runtime_error("archive not opened");
        if (!QTest::qWaitFor([this] { return !Module.DetailDelay().Pending(); }, 2000))
            throw std::runtime_error("the channel details still pending 2 s after the archive opened");
        Form.RunSaveTextDialog = [this](TSaveTextFileDialog& d) {
            Proposed = d.FileName;
            d.FileName = QString::fromStdString(Target);
            d.FilterIndex = 1;
            d.EncodingIndex = 2;
            return true;
        };
    }
    void Trigger(const char* action) {
        Form.Updater().Update();
        QAction* a = Form.Action(action);
        QVERIFY(a->isEnabled());
        a->trigger();
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const rtl::TSearchRec& r : rtl::FindFiles(Out.Path.string(), "*", 0)) names.push_back(r.Name);
        return names;
    }

    archivemodeltest::TTempDataHome Home;
    testsupport::TempSettings Settings;
    archivemodeltest::TScriptedPrompt Prompt;
    testsupport::TempDir Dir, Out;
    std::string File = Dir.File("plant.vtq");
    std::string Target = Out.File("out.txt");
    QString Proposed;
    Viewer::TDataModule1 Module;
    Viewer::TMainForm Form;
};

// Sets the export dialog's range to March 2024 from `first` to `last`
// and confirms it.
template <class Dialog>
void ConfirmRange(int first, int last, std::function<void(Dialog&)> more = {}) {
    WhenShown<Dialog>([first, last, more](Dialog& d) {
        d.DateTimePicker1->setDate(QDate(2024, 3, first));
        d.DateTimePicker3->setDate(QDate(2024, 3, last));
        if (more) more(d);
        d.Button1->click();
    });
}

// Waits for the progress window's end, keeps its lines and presses its
// button.
// `grab`: the window's picture under that name in the screenshot folder.
void FinishProgress(QString& lines, const char* grab = nullptr) {
    WhenShown<TProgressDialog>([&lines, grab](TProgressDialog& p) {
        const bool finished = QTest::qWaitFor([&p] { return p.Finished(); }, 5000);
        lines = p.Memo1->toPlainText();
        if (grab) p.grab().save(ScreenshotFolder() + "/" + grab);
        p.Button1->click();
        QVERIFY2(finished, qPrintable("the progress window had not finished after 5 s; its lines: " + lines));
    });
}

}  // namespace

class MainFormOutputTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TQtMainThread> main;

private Q_SLOTS:
    void initTestCase() {
        QApplication::setApplicationDisplayName(QStringLiteral("Tallo"));
        main = std::make_unique<TQtMainThread>();
    }

    void tagsExportRunsToItsEnd() {
        TWindow w;
        ConfirmRange<Viewer::TExportTagsDialog>(10, 12);
        QString lines;
        FinishProgress(lines, "tallo-export-progress.png");
        w.Trigger("ExportTagsAction");
        QCOMPARE(w.Proposed, QStringLiteral("a_b_c"));
        QCOMPARE(lines, QStringLiteral("экспорт меток...\nготово"));
        QCOMPARE(w.Form.ExportProgress().ProgressBar1->value(), 100);
        QCOMPARE(w.Files(), std::vector<std::string>{"out.txt"});
        QCOMPARE(w.Form.FExport.ExportTags.FileName, w.Target);
        QCOMPARE(w.Form.FExport.ExportTags.Encoding, &RegArchive::ExportEncoding(2));
        QVERIFY(w.Prompt.Shown.empty());
    }

    void eventLogExportTakesTheTickedRecorders() {
        TWindow w;
        std::vector<std::int64_t> listed;
        ConfirmRange<Viewer::TExportEventLogDialog>(10, 12, [&listed](Viewer::TExportEventLogDialog& d) {
            listed = d.ListView1->CheckedIds();
        });
        QString lines;
        FinishProgress(lines);
        w.Trigger("ExportEventLogAction");
        QCOMPARE(listed, std::vector<std::int64_t>{1});
        QCOMPARE(w.Form.FExport.ExportEventLog.DeviceIds, std::vector<std::int32_t>{1});
        QCOMPARE(lines, QStringLiteral("экспорт журнала событий...\nготово"));
        QCOMPARE(w.Files(), std::vector<std::string>{"out.txt"});
    }

    void cancelledValuesExportLeavesNothing() {
        TWindow w;
        // A month at a tenth of a second: far more rows than the run
        // gets to before the cancel.
        ConfirmRange<Viewer::TExportDialog>(1, 31, [](Viewer::TExportDialog& d) {
            d.SetPeriodTenths(1);
            d.grab().save(ScreenshotFolder() + "/tallo-export-dialog.png");
        });
        SeenBox asked;
        QString lines;
        int result = -1;
        WhenShown<TProgressDialog>([&](TProgressDialog& p) {
            AnswerNextBox(asked, [](QMessageBox& box) { PressButton(box, "Да"); });
            p.Button1->click();
            lines = p.Memo1->toPlainText();
        });
        w.Trigger("ExportDataAction");
        result = w.Form.ExportProgress().result();
        QVERIFY(asked.Shown);
        QCOMPARE(asked.Text, QStringLiteral("Прервать процесс?"));
        QCOMPARE(lines, QStringLiteral("экспорт данных...\nотмена"));
        QCOMPARE(result, static_cast<int>(mrCancel));
        QVERIFY(w.Files().empty());
        QCOMPARE(w.Form.FExport.Export.Period, 1);
        QCOMPARE(w.Form.FExport.Export.ChannelIds.size(), std::size_t{4});
    }

    void failedExportEndsInTheErrorState() {
        TWindow w;
        w.Target = w.Out.File("missing/out.txt");
        ConfirmRange<Viewer::TExportTagsDialog>(10, 12);
        QString lines;
        FinishProgress(lines);
        w.Trigger("ExportTagsAction");
        QCOMPARE(w.Prompt.Shown.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(w.Prompt.Shown[0].first), QStringLiteral("error"));
        QVERIFY(lines.startsWith(QStringLiteral("экспорт меток...\nошибка: ")));
        QVERIFY(!lines.contains(QStringLiteral("готово")));
        QCOMPARE(w.Form.ExportProgress().result(), static_cast<int>(mrCancel));
        QVERIFY(w.Files().empty());
    }

    void reportPrintsEveryDatasetToPdf() {
        TWindow w(MakeReportArchive);
        const std::string templ = w.Out.File("t.rrt");
        std::ofstream(templ) << ReportTemplate;
        WhenShown<Viewer::TReportDialog>([&templ](Viewer::TReportDialog& d) {
            d.DateTimePicker1->setDate(QDate(2024, 3, 10));
            d.DateTimePicker3->setDate(QDate(2024, 3, 11));
            d.Edit3->setText(QString::fromStdString(templ));
            d.CheckBox1->setChecked(false);
            d.Button4->click();
        });
        std::string pdf = w.Out.File("r.pdf");
        bool design = true;
        w.Form.ShowReport = [&](Report::TReport& report, bool editor) {
            design = editor;
            const Report::TPreparedReport prepared = report.Prepare();
            Report::ExportReport(prepared, Report::TExportFormat::Pdf, pdf);
            Report::TReportPreview preview(prepared);
            preview.resize(900, 700);
            preview.show();
            QVERIFY(preview.grab().save(ScreenshotFolder() + "/tallo-report-preview.png"));
        };
        w.Trigger("ReportAction");
        QVERIFY(!design);
        QVERIFY(w.Prompt.Shown.empty());
        const QString text = QString::fromStdString(PdfText(pdf));
        for (const char* want : {"Вид: день 'север'", "Разбивка: 0", "Событие 77", "Сумматор 42,5", "Метка обход",
                                 "Итог 18000 среднее 5 время 360", "Канал АВ1 3600"})
            QVERIFY2(text.contains(QString::fromUtf8(want)), qPrintable(QString::fromUtf8(want) + " in\n" + text));
        // The figures and the datasets go with the report.
        QVERIFY(w.Form.ReportEngine().Data().Datasets().empty());
        QCOMPARE(w.Form.FLastReportFile, templ);
    }

    void reportWithoutTemplateFileShowsTheError() {
        TWindow w(MakeReportArchive);
        const std::string broken = w.Out.File("broken.rrt");
        std::ofstream(broken) << "<report version=\"1\"><nonsense/></report>";
        WhenShown<Viewer::TReportDialog>([&broken](Viewer::TReportDialog& d) {
            d.Edit3->setText(QString::fromStdString(broken));
            d.Button4->click();
        });
        bool shown = false;
        w.Form.ShowReport = [&](Report::TReport&, bool) { shown = true; };
        w.Trigger("ReportAction");
        QVERIFY(!shown);
        QCOMPARE(w.Prompt.Shown.size(), std::size_t{1});
        QVERIFY(w.Form.ReportEngine().Data().Datasets().empty());
    }

    void tapeConfigurationOpensUnderTheTapesFileName() {
        TWindow w(MakeReportArchive);
        archivemodeltest::ExecOn(w.File, "UPDATE tape SET tape_id=255");
        w.Form.Updater().Update();
        QVERIFY(!w.Form.Action("ViewTapeConfigAction")->isEnabled());
        QVERIFY(w.Form.Archive().SetPeriod(rtl::EncodeDate(2024, 3, 10), rtl::EncodeDate(2024, 3, 11)));
        QVERIFY(w.Module.qTapeList.Active());
        QCOMPARE(w.Module.qTapeList.RecordCount(), std::size_t{1});
        std::string source;
        WhenShown<TViewConfigDialog>([&source](TViewConfigDialog& d) {
            source = d.FileName;
            d.reject();
        });
        w.Trigger("ViewTapeConfigAction");
        QCOMPARE(source, std::string("000000FF.540"));

        // The tape row gone under the list: the error, no window.
        archivemodeltest::ExecOn(w.File, "DELETE FROM tape");
        SeenBox box;
        AnswerNextBox(box, [](QMessageBox& b) { b.accept(); });
        w.Trigger("ViewTapeConfigAction");
        QVERIFY(box.Shown);
        QCOMPARE(box.Text, QStringLiteral("Ошибка загрузки конфигурации [2]"));
        QCOMPARE(box.Icon, QMessageBox::Critical);
    }

    // A period is needed; a printer is not: the PDF output stands in.
    void chartPrintWantsAPeriodButNoPrinter() {
        TWindow w(MakeReportArchive);
        w.Form.Archive().Period.Start = {};
        w.Form.Updater().Update();
        QVERIFY(!w.Form.Action("ChartPrintAction")->isEnabled());
        QVERIFY(w.Form.Archive().SetPeriod(rtl::EncodeDate(2024, 3, 10), rtl::EncodeDate(2024, 3, 11)));
        w.Form.Updater().Update();
        if (!QPrinterInfo::availablePrinters().isEmpty()) QSKIP("this machine has a printer");
        QString shown;
        WhenAnyShown([&](QWidget& m) {
            shown = m.windowTitle();
            if (auto* box = qobject_cast<QMessageBox*>(&m)) shown += ": " + box->text();
            m.close();
        });
        w.Trigger("ChartPrintAction");
        QCOMPARE(shown, QStringLiteral("Параметры печати"));
        rtl::TRegistryIniFile ini(Viewer::ViewerKey, rtl::KEY_READ);
        rtl::TStringList sections;
        ini.ReadSections(sections);
        QVERIFY(sections.IndexOf("PrintPreview") >= 0);
    }
};

RS_WINDOW_TEST(MainFormOutputTest);
#include "MainFormOutputTest.moc"
