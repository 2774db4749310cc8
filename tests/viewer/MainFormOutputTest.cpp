// The main window's exports as a user runs them: the export dialog, the
// save dialog's proposal, the progress window to its end, its cancel and
// an error.

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "support/TempSettings.h"
#include "ui/Actionupdater.h"
#include "ui/Mainthread.h"
#include "ui/Messageboxes.h"
#include "ui/ModalBoxes.h"
#include "ui/Regprogressdialogunit.h"
#include "ui/Savetextdialog.h"
#include "platform/FileSystem.h"
#include "viewer/Exportdialogs.h"
#include "viewer/Mainform.h"
#include "viewer/core/Datamodule.h"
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

struct TWindow {
    TWindow() {
        Form.LoadViewerSettings();
        Form.BindArchive(Module);
        MakeNamedArchive(File);
        Form.show();
        if (!Form.OpenSQLiteDatabase(File, false)) throw std::runtime_error("archive not opened");
        for (int i = 0; i < 200 && Module.DetailDelay().Pending(); ++i) QTest::qWait(10);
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
void FinishProgress(QString& lines) {
    WhenShown<TProgressDialog>([&lines](TProgressDialog& p) {
        for (int i = 0; i < 500 && !p.Finished(); ++i) QTest::qWait(10);
        lines = p.Memo1->toPlainText();
        p.Button1->click();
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
        FinishProgress(lines);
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
        ConfirmRange<Viewer::TExportDialog>(1, 31, [](Viewer::TExportDialog& d) { d.SetPeriodTenths(1); });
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
};

QTEST_MAIN(MainFormOutputTest)
#include "MainFormOutputTest.moc"
