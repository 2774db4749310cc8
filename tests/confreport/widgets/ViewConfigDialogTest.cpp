// The configuration view: its page, the saved file and the way to the report.

// The model before Qt: Qt's keyword macros would rewrite its names.
#include "confreport/widgets/Configreportdialog.h"
#include "confreport/widgets/Viewconfigdialog.h"
#include "support/ConfigBuilder.h"
#include "support/TempDir.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

using testsupport::ConfigBuilder;

class ViewConfigDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { DestroyConfigReportDialog(); }

    void PageSaveAndPrint() {
        auto c = ConfigBuilder(RegVersion(2, 1, 151)).AI(2).DI(1).Make();
        c->ChannelsLoaded = 1;
        c->DeviceDescription = "Котельная №2";
        TViewConfigDialog d;
        d.SetConfig(c.get(), "прибор 3 на COM1");
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const QString text = d.Pane()->toPlainText();
        QVERIFY(text.contains("Аналоговые входы"));
        QVERIFY(text.contains("Котельная №2"));
        QVERIFY(d.Pane()->hasFocus());

        testsupport::TempDir dir;
        const QString file = QString::fromStdString(dir.File("котельная"));
        d.AskSaveFile = [file] { return file; };
        d.SaveAction()->trigger();
        QFile saved(file + ".htm");
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll().toStdString(), d.PageText());

        // "Печать" opens the report dialog for this configuration and source.
        bool opened = false;
        QTimer::singleShot(0, [&] {
            opened = ConfigReportDialog && ConfigReportDialog->isVisible() && ConfigReportDialog->Config() == c.get();
            if (ConfigReportDialog) QTest::mouseClick(ConfigReportDialog->CancelButton(), Qt::LeftButton);
        });
        d.PrintAction()->trigger();
        QVERIFY(opened);
    }
};

QTEST_MAIN(ViewConfigDialogTest)
#include "ViewConfigDialogTest.moc"
