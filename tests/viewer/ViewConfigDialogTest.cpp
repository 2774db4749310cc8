// The configuration window: its page, the two save forms with the backup,
// the status bar under links, and the one report dialog for every print.

// The model before Qt: Qt's keyword macros would rewrite its names.
#include "confreport/widgets/Configreportdialog.h"
#include "support/ConfigBuilder.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include "operations/Regconfigexport.h"
#include "platform/IniFile.h"
#include "support/ScreenshotFolder.h"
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

    // The points of a user table, a table in a cell of the section's table,
    // show as a table of their own: the header and each point on a line,
    // their columns one under another.
    void UserTablePointsShowAsATable() {
        auto c = ConfigBuilder(RegVersion(2, 1, 151)).AI(1).UserTables(2).Make();
        c->ChannelsLoaded = 1;
        c->UserTables.Tables[0].SetName("Расход по перепаду");
        c->UserTables.Tables[0].Points = {{0.25f, 12.5f}, {0.75f, 37.5f}, {1.5f, 80}};
        c->UserTables.Tables[1].Points = {{2, 3}};
        TViewConfigDialog d;
        d.SetConfig(c.get(), "0000002A.540");
        d.resize(800, 500);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QAccessibleInterface* pane = QAccessible::queryAccessibleInterface(d.Pane());
        QVERIFY(pane && pane->textInterface());
        QAccessibleTextInterface* text = pane->textInterface();
        const QString all = text->text(0, text->characterCount());
        QVERIFY(all.contains("№\tx\tf(x)\n1\t0,25\t12,5\n2\t0,75\t37,5\n3\t1,5\t80"));
        const auto box = [&](const QString& s, int from = 0) {
            const int at = all.indexOf(s, from);
            return at < 0 ? QRect() : text->characterRect(at);
        };
        const int points = all.indexOf("f(x)");
        text->scrollToSubstring(points, all.indexOf("1,5", points));
        const QRect header = box("№", points - 8), fx = box("f(x)"), first = box("0,25"), value = box("12,5"),
                    second = box("0,75"), last = box("80", points);
        QVERIFY(header.isValid() && fx.isValid() && first.isValid() && last.isValid());
        QCOMPARE(fx.top(), header.top());
        QVERIFY(fx.left() > header.left());
        QCOMPARE(value.top(), first.top());
        QVERIFY(value.left() > first.left());
        QVERIFY(first.top() > header.bottom());
        QCOMPARE(second.left(), first.left());
        QVERIFY(second.top() > first.top());
        QCOMPARE(last.left(), value.left());
        // The table's name stands beside the points, in the outer row.
        QVERIFY(box("Расход по перепаду").right() < header.left());
        QVERIFY(d.grab().save(testsupport::ScreenshotFolder() + "/tallo-config-user-tables.png"));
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
