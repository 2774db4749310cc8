// The main window's two imports: the folder import with the folder it
// remembers, and the archive copy whose views the window lists afterwards.

#include <QAction>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "support/FolderForge.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "ui/Actionupdater.h"
#include "ui/Browsedialogunit.h"
#include "ui/Mainthread.h"
#include "ui/ModalBoxes.h"
#include "ui/Regprogressdialogunit.h"
#include "viewer/Importarchiveform.h"
#include "viewer/Importdialog.h"
#include "viewer/Mainform.h"
#include "viewer/core/ImportFixture.h"
#include "viewer/core/ViewerArchiveFixture.h"

using namespace viewertest;

namespace {

struct TWindow {
    TWindow() {
        Form.LoadViewerSettings();
        Form.BindArchive(Module);
        MakeViewerArchive(File);
    }
    std::int64_t Count(const std::string& table) {
        return importtest::Scalar(*Form.Archive().Connection, "SELECT count(*) FROM " + table);
    }
    archivemodeltest::TTempDataHome Home;
    testsupport::TempSettings Settings;
    archivemodeltest::TScriptedPrompt Prompt;
    testsupport::TempDir Dir;
    std::string File = Dir.File("plant.vtq");
    Viewer::TDataModule1 Module;
    Viewer::TMainForm Form;
};

}  // namespace

class MainFormImportTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TQtMainThread> main;

private Q_SLOTS:
    void initTestCase() {
        QApplication::setApplicationDisplayName(QStringLiteral("Tallo"));
        main = std::make_unique<TQtMainThread>();
    }

    void theActionsNeedAnOpenArchive() {
        TWindow w;
        w.Form.Updater().Update();
        QVERIFY(!w.Form.Action("ImportAction")->isEnabled());
        QVERIFY(!w.Form.Action("ImportDataAction")->isEnabled());
        QVERIFY(w.Form.OpenSQLiteDatabase(w.File, false));
        w.Form.Updater().Update();
        QVERIFY(w.Form.Action("ImportAction")->isEnabled());
        QVERIFY(w.Form.Action("ImportDataAction")->isEnabled());
    }

    void theFolderImportRemembersItsFolderOnlyOnOk() {
        TWindow w;
        QVERIFY(w.Form.OpenSQLiteDatabase(w.File, false));
        const QString root = QString::fromStdString(w.Dir.File("flash"));
        folderforge::MakeTree(root.toStdString());
        const std::int64_t tapes = w.Count("tape");
        w.Form.FImportPath = "/media/earlier";

        // Closed by its frame: nothing is remembered.
        std::string preset;
        WhenShown<Viewer::TImportDialog>([&](Viewer::TImportDialog& dialog) {
            preset = dialog.FFolder;
            dialog.reject();
        });
        w.Form.Action("ImportAction")->trigger();
        QCOMPARE(preset, std::string("/media/earlier"));
        QCOMPARE(w.Form.FImportPath, std::string("/media/earlier"));

        WhenShown<Viewer::TImportDialog>([&](Viewer::TImportDialog& dialog) {
            WhenShown<TBrowseFolderDialog>([root](TBrowseFolderDialog& browser) {
                ChooseInFileDialog(browser, root);
            });
            dialog.StartButton->click();
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.Thread().Busy() &&
                                         dialog.Memo1->toPlainText().endsWith(QStringLiteral("Готово.")),
                                     20000);
            dialog.ExitButton->click();
        });
        w.Form.Action("ImportAction")->trigger();
        QCOMPARE(QDir::cleanPath(QString::fromStdString(w.Form.FImportPath)), QDir::cleanPath(root));
        QVERIFY(w.Count("tape") > tapes);
    }

    void theArchiveCopyListsTheCopiedViews() {
        TWindow w;
        QVERIFY(w.Form.OpenSQLiteDatabase(w.File, false));
        const std::string source = w.Dir.File("source.vtq");
        {
            Db::TConnection s;
            importtest::OpenSQLite(s, source);
            importtest::FillSource(s);
        }
        const std::size_t views = w.Module.qView.RecordCount();
        bool ownTarget = false;
        WhenShown<Viewer::TImportArchiveForm>([&](Viewer::TImportArchiveForm& form) {
            ownTarget = form.FTargetConnection == w.Form.Archive().Connection;
            form.AskFileName = [source](const std::string&) { return source; };
            form.OpenFileAction->trigger();
            WhenShown<TProgressDialog>([](TProgressDialog& progress) {
                QTRY_VERIFY_WITH_TIMEOUT(progress.Finished(), 20000);
                progress.Button1->click();
            });
            form.ImportStartAction->trigger();
            form.ExitAction->trigger();
        });
        w.Form.Action("ImportDataAction")->trigger();
        QVERIFY(ownTarget);
        QCOMPARE(w.Module.qView.RecordCount(), views + 2);
    }
};

RS_WINDOW_TEST(MainFormImportTest);
#include "MainFormImportTest.moc"
