// The HTML pane: link protocols, in-page anchors, web links and the status
// text under the mouse; a long page shown before it is all laid out; text
// selected with the mouse and copied; links reached by Tab.

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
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

// The pane's rows of a long table, each "строка N".
std::string LongPage(int rows) {
    std::string html = "<html><body><h2>Начало</h2><table border=1 width=100%>";
    for (int i = 0; i < rows; ++i)
        html += "<tr><td>строка " + std::to_string(i) + "</td><td>значение " + std::to_string(i * 7) + "</td></tr>";
    return html + "</table><p>конец</p></body></html>";
}

class HtmlPaneLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ShowsTheTopAtOnceAndLaysOutTheRestWhileUp() {
        THtmlPane pane;
        pane.resize(400, 300);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QSignalSpy laidOut(&pane, &THtmlPane::PageLaidOut);
        pane.SetDocumentSource(LongPage(20000));
        // Only the first screens are laid out when the page is given.
        QVERIFY(!pane.LaidOut());
        QVERIFY(pane.verticalScrollBar()->maximum() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(laidOut.size() == 1, 20000);
        QVERIFY(pane.LaidOut());
        const int height = pane.verticalScrollBar()->maximum();
        QVERIFY(height > 20000 * 10);
        // End goes to the end; its text is there.
        QTest::keyClick(&pane, Qt::Key_End);
        QCOMPARE(pane.verticalScrollBar()->value(), height);
        QVERIFY(pane.toPlainText().endsWith("конец"));
        QVERIFY(pane.toPlainText().contains("строка 19999\tзначение 139993"));

        // A short page is laid out at once.
        pane.SetDocumentSource(LongPage(3));
        QVERIFY(pane.LaidOut());
        QCOMPARE(laidOut.size(), 2);
    }

    void MouseSelectsAndCopies() {
        THtmlPane pane;
        pane.resize(400, 300);
        pane.SetDocumentSource("<html><body><p>первая строка текста</p><p>вторая строка</p></body></html>");
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QWidget* view = pane.viewport();
        // From above the first line to right of the second.
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(1, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(390, 50), view->mapToGlobal(QPointF(390, 50)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(390, 50));
        QCOMPARE(pane.SelectedText(), QString("первая строка текста\nвторая строка"));
        QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("первая строка текста\nвторая строка"));

        QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(pane.SelectedText(), QString("первая"));
        QTest::keyClick(&pane, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(pane.SelectedText(), pane.toPlainText());
        // A plain click clears the selection.
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(pane.SelectedText(), QString());
    }

    void TabGoesFromLinkToLinkAndEnterFollows() {
        THtmlPane pane;
        pane.resize(300, 200);
        std::string html = "<html><body><p><a href=\"#end\">вниз</a> и <a href=\"https://example.org/\">сайт</a></p>";
        for (int i = 0; i < 100; ++i) html += "<p>строка " + std::to_string(i) + "</p>";
        html += "<p><a name=\"end\"></a>конец</p></body></html>";
        pane.SetDocumentSource(html);
        QList<QUrl> opened;
        pane.OpenExternal = [&](const QUrl& url) { opened << url; };
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.setFocus();
        QSignalSpy clicked(&pane, &THtmlPane::anchorClicked);
        QTest::keyClick(&pane, Qt::Key_Tab);
        QTest::keyClick(&pane, Qt::Key_Tab);
        QTest::keyClick(&pane, Qt::Key_Return);
        QCOMPARE(opened, QList<QUrl>{QUrl("https://example.org/")});
        QTest::keyClick(&pane, Qt::Key_Backtab);
        QCOMPARE(pane.verticalScrollBar()->value(), 0);
        QTest::keyClick(&pane, Qt::Key_Return);
        QCOMPARE(clicked.size(), 2);
        QCOMPARE(clicked.back()[0].toUrl(), QUrl("#end"));
        QVERIFY(pane.verticalScrollBar()->value() > 0);
    }

    void ClickOnALinkFollowsItAndAResizeKeepsTheTopText() {
        THtmlPane pane;
        pane.resize(300, 200);
        std::string html = "<html><body><p><a href=\"#k\">к строке 150</a></p>";
        for (int i = 0; i < 300; ++i)
            html += (i == 150 ? "<p><a name=\"k\"></a>" : "<p>") + std::string("строка ") + std::to_string(i) +
                    " с текстом, который переносится на узкой панели</p>";
        html += "</body></html>";
        pane.SetDocumentSource(html);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        const std::optional<QRect> link = pane.LinkArea("#k");
        QVERIFY(link);
        QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, link->center());
        const int top = pane.verticalScrollBar()->value();
        QVERIFY(top > 0);
        const QPoint corner(6, 4);
        QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {}, corner);
        QCOMPARE(pane.SelectedText(), QString("строка"));
        pane.resize(200, 200);
        QTRY_VERIFY(pane.LaidOut());
        // The line at the top is still the anchor's, further down the page.
        QVERIFY(pane.verticalScrollBar()->value() > top);
        QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {}, QPoint(60, 4));
        QCOMPARE(pane.SelectedText(), QString("150"));
    }
};

RS_WINDOW_TEST(HtmlPaneTest);
RS_WINDOW_TEST(HtmlPaneLayoutTest);
#include "HtmlPaneTest.moc"
