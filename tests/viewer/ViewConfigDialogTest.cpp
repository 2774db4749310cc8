// The configuration window: its page, the two save forms with the backup,
// the status bar under links, and the one report dialog for every print.

// The model before Qt: Qt's keyword macros would rewrite its names.
#include "confreport/widgets/Configreportdialog.h"
#include "support/ConfigBuilder.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include "operations/Regconfigexport.h"
#include "platform/IniFile.h"
#include "support/WindowTests.h"
#include "ui/Htmlpane.h"
#include "ui/ModalBoxes.h"
#include "viewer/Viewconfigdialog.h"

using testsupport::ConfigBuilder;

class ViewConfigDialogTest : public QObject {
    Q_OBJECT
    testsupport::TempSettings Settings;

    static QByteArray Read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::unique_ptr<TRegConfig> Config() {
        auto c = ConfigBuilder(RegVersion(2, 1, 151)).AI(2).DI(1).Make();
        c->ChannelsLoaded = 1;
        c->DeviceDescription = "Котельная №2";
        return c;
    }

private Q_SLOTS:
    void cleanup() { DestroyConfigReportDialog(); }

    void ShowsThePageAndSavesBothForms() {
        auto c = Config();
        TViewConfigDialog d;
        d.SetConfig(c.get(), "0000002A.540");
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.windowTitle(), QString("Конфигурация"));
        QVERIFY(d.Pane()->toPlainText().contains("Котельная №2"));
        QVERIFY(d.Pane()->toPlainText().contains("0000002A.540"));
        QVERIFY(d.Pane()->hasFocus());
        QCOMPARE(d.SaveAction()->shortcut(), QKeySequence("Ctrl+S"));
        QCOMPARE(d.PrintAction()->shortcut(), QKeySequence("Ctrl+P"));

        testsupport::TempDir dir;
        const QString folder = QString::fromStdString(dir.Path.string());
        QString offered, suffix;
        QStringList filters;
        // The user keeps the offered name in the chosen filter.
        const auto answer = [&](const QString& filter) {
            d.RunSaveDialog = [&, filter](QFileDialog& f) {
                // The name without its extension; the dialog adds its default suffix.
                offered = QFileInfo(f.selectedFiles().value(0)).fileName();
                suffix = f.defaultSuffix();
                filters = f.nameFilters();
                f.setDirectory(folder);
                f.selectNameFilter(filter);
                f.selectFile(folder + "/0000002A" + (filter.contains("ini") ? ".ini" : ".htm"));
                return true;
            };
        };
        answer("Файлы HTML (*.htm)");
        d.SaveAction()->trigger();
        QCOMPARE(offered, QString("0000002A.htm"));
        QCOMPARE(suffix, QString("htm"));
        QCOMPARE(filters, QStringList({"Файлы HTML (*.htm)", "Файлы INI (*.ini)"}));
        const QString htm = folder + "/0000002A.htm";
        QCOMPARE(Read(htm).toStdString(), d.Pane()->DocumentSource());

        // Saving again keeps the old file as ".bak".
        d.SaveAction()->trigger();
        QCOMPARE(Read(htm + ".bak").toStdString(), d.Pane()->DocumentSource());

        answer("Файлы INI (*.ini)");
        d.SaveAction()->trigger();
        const QByteArray ini = Read(folder + "/0000002A.ini");
        rtl::TIniDocument expected;
        ExportConfigIni(*c, expected);
        QVERIFY(ini.startsWith("\xFF\xFE"));
        QCOMPARE(ini.toStdString(), expected.Utf16Bytes());

        // A cancelled dialog writes nothing.
        QFile::remove(htm);
        d.RunSaveDialog = [](QFileDialog&) { return false; };
        d.SaveAction()->trigger();
        QVERIFY(!QFile::exists(htm));
    }

    void StatusBarShowsWebLinksOnly() {
        auto c = Config();
        TViewConfigDialog d;
        d.SetConfig(c.get(), "x.540");
        d.show();
        Q_EMIT d.Pane()->highlighted(QUrl("https://example.org/help"));
        QCOMPARE(d.StatusBar()->currentMessage(), QString("https://example.org/help"));
        Q_EMIT d.Pane()->highlighted(QUrl("file:///etc/passwd"));
        QCOMPARE(d.StatusBar()->currentMessage(), QString());
        // "Выход" by its key closes with OK.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QTest::keyClick(d.Pane(), Qt::Key_Escape);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    void PrintingReusesTheOneReportDialog() {
        auto c = Config();
        TViewConfigDialog d;
        d.SetConfig(c.get(), "x.540");
        d.show();
        TConfigReportDialog* first = nullptr;
        WhenShown<TConfigReportDialog>([&](TConfigReportDialog& r) {
            first = &r;
            QVERIFY(r.Config() == c.get());
            r.ExcludeBox()->setChecked(true);
            r.CancelButton()->click();
        });
        d.PrintAction()->trigger();
        QVERIFY(first);
        bool kept = false;
        TConfigReportDialog* second = nullptr;
        WhenShown<TConfigReportDialog>([&](TConfigReportDialog& r) {
            second = &r;
            kept = r.ExcludeBox()->isChecked();
            r.CancelButton()->click();
        });
        d.PrintAction()->trigger();
        QCOMPARE(second, first);
        QVERIFY(kept);
    }

    void Screenshot() {
        const QString out = qEnvironmentVariableIsSet("RS_SCREENSHOTS") ? qEnvironmentVariable("RS_SOURCE_DIR") + "/docs/screenshots"
                                                                      : qEnvironmentVariable("RS_BINARY_DIR");
        auto c = Config();
        TViewConfigDialog d;
        d.SetConfig(c.get(), "0000002A.540");
        d.resize(800, 500);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.StatusBar()->showMessage("https://example.org/");
        QVERIFY(d.grab().save(out + "/tallo-config-window.png"));
    }
};

RS_WINDOW_TEST(ViewConfigDialogTest);
#include "ViewConfigDialogTest.moc"
