// The configuration page as the viewer's HTML pane shows it.

// The model before Qt: Qt's keyword macros would rewrite its names.
#include "confreport/Confightml.h"
#include "support/ConfigBuilder.h"
#include "support/ScreenshotFolder.h"
#include "support/WindowTests.h"

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTextBrowser>
#include <QtTest>

using testsupport::ConfigBuilder;

class ConfigPageViewTest : public QObject {
    Q_OBJECT

private slots:
    void pageLoadsAndAnchorsScroll() {
        auto c = ConfigBuilder(RegVersion(2, 1, 151, 2))
                     .AI(4).AO(2).DI(3).DO(3).PowerSupplies(1).UserTables(1)
                     .Regulators(2).Timers(2).Summators(2).Counters(2).Totalisers(2)
                     .Schedule().TagFields(2).Tablo().Pages(2, 3)
                     .Make();
        c->ChannelsLoaded = c->ExtrasLoaded = c->TTLLoaded = c->TMRLoaded = c->CtlLoaded = 1;
        c->ScheduleLoaded = c->TagFieldsLoaded = 1;
        c->DeviceDescription = "Котельная №2";
        c->AI[0].Label = "Температура подачи";
        c->Ctl[0].Mode = 1;
        c->Ctl[0].Label = "Контур отопления";
        c->DisplayPages[0].Channels.resize(3);
        c->DisplayPages[0].Channels[0].Channel = {ckAI, 0};
        c->Schedule[0].Enabled = 1;
        c->Schedule[0].Repeat = 4;
        c->Schedule[0].Day = 1;
        c->Schedule[0].Month = 11;

        TStringWriter writer;
        ConfigToHtml(*c, "/var/archive/котельная.rcf", &writer);

        QTextBrowser pane;
        pane.resize(1100, 800);
        pane.setHtml(QString::fromStdString(writer.Text()));
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));

        const QString text = pane.toPlainText();
        for (const char* heading : {"Информация", "Общие настройки", "Аналоговые входы", "Регуляторы", "Счетчики",
                                    "Расписание", "Настройки отображения", "Страница \"Табло\""})
            QVERIFY2(text.contains(QString::fromUtf8(heading)), heading);
        QVERIFY(text.contains(QString::fromUtf8("1 ноябрь")));

        // A link that holds only an anchor scrolls the pane to it.
        QCOMPARE(pane.verticalScrollBar()->value(), 0);
        pane.scrollToAnchor("id_display_page_0");
        QVERIFY(pane.verticalScrollBar()->value() > 0);

        pane.verticalScrollBar()->setValue(0);
        const QString out = testsupport::ScreenshotFolder();
        const QString shot = out + "/config-html-view.png";
        if (QDir(out).exists()) QVERIFY(pane.grab().save(shot));
    }
};

RS_WINDOW_TEST(ConfigPageViewTest);
#include "ConfigPageViewTest.moc"
