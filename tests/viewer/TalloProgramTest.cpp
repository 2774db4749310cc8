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
        QCOMPARE(seen.Lines(), testsupport::RussianFileDialogLines("plant.vtq"));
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

    void titlesShowAsTheProgramSetsThem() {
        testsupport::TempSettings settings;
        QStringList shown;
        testsupport::RunWindowProgramHere(Viewer::TalloProgram(), {}, [&] {
            auto* form = testsupport::ProgramWindow<Viewer::TMainForm>();
            if (!form) return QApplication::closeAllWindows();
            shown = testsupport::ShownTitles(*form, form->Action("HelpAboutAction"));
            form->close();
        });
        QCOMPARE(shown, QStringList({"Tallo", "О программе"}));
    }

    void helpSwitchPrintsTheUsageWithoutADisplay() {
        const QString faults = testsupport::UsageRunFaults("programs/tallo/tallo", "tallo");
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }
};

RS_WINDOW_TEST(TalloProgramTest);
#include "TalloProgramTest.moc"
