// The HTML pane: link protocols, in-page anchors, web links and the status
// text under the mouse.

#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

#include "support/WindowTests.h"
#include "ui/Htmlpane.h"

class HtmlPaneTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void Protocols() {
        struct Case {
            const char* Link;
            const char* Protocol;
            bool Web;
        };
        const Case cases[] = {
            {"http://host/a", "http", true}, {"HTTPS://host", "HTTPS", true}, {"mailto:a@b", "mailto", false},
            {"ftp://x", "ftp", false},       {"c:\\file.htm", "", false},     {"#id_ai_1", "", false},
            {"page.htm#x", "", false},       {"h2:x", "h2", false},           {"http", "", false},
        };
        for (const Case& c : cases) {
            QCOMPARE(QString::fromStdString(LinkProtocol(c.Link)), QString(c.Protocol));
            QCOMPARE(IsWebLink(c.Link), c.Web);
        }
    }

    // A narrow table's headings wrap between words, never inside one.
    void HeadingsBreakOnlyBetweenWords() {
        THtmlPane pane;
        pane.resize(260, 300);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        const QString heads[] = {"Параметры", "Гистерезис", "Уставка", "Фильтр", "Запись в архив", "Задержка выкл"};
        std::string page = "<HTML><BODY><TABLE border=1><TR>";
        for (const QString& h : heads) page += "<TH>" + h.toStdString() + "</TH>";
        page += "</TR></TABLE></BODY></HTML>";
        pane.SetDocumentSource(page);
        pane.document()->setTextWidth(pane.viewport()->width());
        QStringList lines;
        for (QTextBlock b = pane.document()->begin(); b.isValid(); b = b.next()) {
            QTextLayout* layout = b.layout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                lines << b.text().mid(line.textStart(), line.textLength()).trimmed();
            }
        }
        QStringList words;
        for (const QString& h : heads) words << h.split(' ');
        for (const QString& l : lines)
            for (const QString& w : l.split(' ', Qt::SkipEmptyParts)) QVERIFY2(words.contains(w), qPrintable(lines.join('|')));
    }

    void AnchorsScrollWebLinksOpenOthersDoNothing() {
        THtmlPane pane;
        pane.resize(300, 200);
        std::string html = "<html><body><a href=\"#end\">вниз</a>";
        for (int i = 0; i < 200; ++i) html += "<p>строка " + std::to_string(i) + "</p>";
        html += "<a name=\"end\"></a><p>конец</p></body></html>";
        pane.SetDocumentSource(html);
        QCOMPARE(pane.DocumentSource(), html);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QList<QUrl> opened;
        pane.OpenExternal = [&](const QUrl& url) { opened << url; };

        QCOMPARE(pane.verticalScrollBar()->value(), 0);
        QVERIFY(pane.FollowLink("#end"));
        QVERIFY(pane.verticalScrollBar()->value() > 0);
        QVERIFY(opened.isEmpty());

        QVERIFY(pane.FollowLink("https://example.org/a"));
        QCOMPARE(opened, QList<QUrl>{QUrl("https://example.org/a")});
        QVERIFY(!pane.FollowLink("mailto:a@b"));
        QVERIFY(!pane.FollowLink("other.htm#end"));
        QCOMPARE(opened.size(), 1);
        // A click goes the same way.
        Q_EMIT pane.anchorClicked(QUrl("http://example.org/b"));
        QCOMPARE(opened.size(), 2);
    }

    void StatusTextShowsOnlyWebLinks() {
        THtmlPane pane;
        QSignalSpy spy(&pane, &THtmlPane::StatusText);
        Q_EMIT pane.highlighted(QUrl("HTTP://example.org/x"));
        Q_EMIT pane.highlighted(QUrl("mailto:a@b"));
        Q_EMIT pane.highlighted(QUrl("#id_ai_1"));
        QCOMPARE(spy.size(), 3);
        QCOMPARE(spy[0][0].toString(), QUrl("HTTP://example.org/x").toString());
        QCOMPARE(spy[1][0].toString(), QString());
        QCOMPARE(spy[2][0].toString(), QString());
    }
};

RS_WINDOW_TEST(HtmlPaneTest);
#include "HtmlPaneTest.moc"
