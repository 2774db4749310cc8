// The viewer run as its main runs it: Qt's own dialogs in Russian, F1 on
// the help pages, and --help answered without a display.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QtTest>

#include <fstream>
#include <string>

#include "support/TempDir.h"
#include "support/TempSettings.h"
#include "support/WindowProgramRun.h"
#include "support/WindowTests.h"
#include "viewer/Mainform.h"
#include "viewer/Talloapp.h"

using testsupport::F1On;
using testsupport::ShownHelp;
using testsupport::TShownHelp;

class TalloProgramTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void qtOwnDialogsSpeakRussian() {
        testsupport::TempSettings settings;
        testsupport::TempDir dir;
        const std::string existing = dir.File("plant.vtq");
        std::ofstream(existing) << "не база";
        testsupport::TQtFileDialogTexts seen;
        testsupport::RunWindowProgramHere(
            Viewer::TalloProgram(), {},
            testsupport::ReadSaveDialogThenClose(testsupport::NamedAction("FileNewAction"), seen,
                                                 QString::fromStdString(existing)));
        QCOMPARE(seen.Labels, QStringList({"Перейти к:", "&Имя файла:", "Типы файлов:"}));
        QCOMPARE(seen.Buttons, QStringList({"&Сохранить", "Отмена"}));
        QVERIFY(seen.Overwrite.Shown);
        QCOMPARE(seen.Overwrite.Text, QString("plant.vtq уже существует.\nЗаменить его?"));
        QCOMPARE(seen.Overwrite.Buttons, QStringList({"&Да", "&Нет"}));
    }

    void f1ShowsTheHelpPages() {
        testsupport::TempSettings settings;
        TShownHelp onMain, inSetup;
        testsupport::RunWindowProgramHere(Viewer::TalloProgram(), {}, [&] {
            auto* form = testsupport::ProgramWindow<Viewer::TMainForm>();
            if (!form) return QApplication::closeAllWindows();
            onMain = F1On(form);
            testsupport::WhenModal<QDialog>([&](QDialog& setup) {
                inSetup = F1On(&setup);
                setup.close();
            });
            form->Action("SetupAction")->trigger();
            form->close();
        });
        QCOMPARE(onMain.Caption, QString("Справка Tallo"));
        QCOMPARE(onMain.Page, QString("Справка Tallo"));
        QCOMPARE(inSetup.Page, QString("Настройки"));
    }

    void helpSwitchPrintsTheUsageWithoutADisplay() {
        for (const char* option : {"--help", "-h", "-?"}) {
            const auto run = testsupport::RunWithoutDisplay("programs/tallo/tallo", {option});
            QCOMPARE(run.ExitCode, 0);
            QVERIFY2(run.Out.startsWith("Использование: tallo"), qPrintable(run.Out));
            QCOMPARE(run.Err, QString());
        }
    }
};

RS_WINDOW_TEST(TalloProgramTest);
#include "TalloProgramTest.moc"
