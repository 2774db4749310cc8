// Copy, cut and paste of scheme widgets through the system clipboard, and
// a picture pasted as the page background.

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtTest>

#include <ucl/ucl.h>

#include <memory>

#include "configurator/core/Msclipboard.h"
#include "configurator/scheme/Msviewunit.h"
#include "model/Regconfig.h"
#include "support/SchemePageForge.h"
#include "support/WindowTests.h"
#include "ui/ModalBoxes.h"

using namespace Configurator;
using testsupport::SchemeWidget;

class MsClipboardTest : public QObject {
    Q_OBJECT

    TRegConfig config;
    std::unique_ptr<TMSView> view;

    TMSPageDocument& Doc() { return view->Document(); }
    QClipboard& Clipboard() { return *QGuiApplication::clipboard(); }
    QByteArray Block() { return Clipboard().mimeData()->data(QString::fromLatin1(MSWidgetMimeType)); }

    void Open(std::vector<TRegMSWidgetItem> widgets) {
        TRegMSConfigPageItem page;
        page.Header[1] = 23;
        page.Widgets = std::move(widgets);
        page.Header[0] = static_cast<std::uint8_t>(page.Widgets.size());
        view = std::make_unique<TMSView>();
        view->resize(400, 300);
        view->LoadPage(config, page);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    std::vector<int> Lefts() {
        std::vector<int> out;
        for (int i = 0; i < Doc().Widgets().Count(); ++i) out.push_back(Doc().Widgets().Items(i).Left());
        return out;
    }
    void PutOnClipboard(const QByteArray* block, const QImage* image) {
        auto* data = new QMimeData;
        if (block) data->setData(QString::fromLatin1(MSWidgetMimeType), *block);
        if (image) data->setImageData(*image);
        Clipboard().setMimeData(data);
    }

private Q_SLOTS:
    void initTestCase() {
        QCOMPARE(ucl_init(), UCL_E_OK);
        testsupport::GiveSchemeScreen(config.Info, 320, 240);
    }
    void init() { Clipboard().clear(); }
    void cleanup() { view.reset(); }

    void copiedWidgetsPasteTenPixelsOnAsOneStep() {
        Open({SchemeWidget(mswPushButton, 20, 20, 40, 20), SchemeWidget(mswPushButton, 100, 40, 40, 20)});
        QVERIFY(!view->CanPaste());
        Doc().SelectAll();
        view->CopyToClipboard();
        QVERIFY(view->CanPaste());
        const QByteArray block = Block();
        QCOMPARE(block.left(12), QByteArray::fromHex("6B437546FFA0010202000000"));
        view->PasteFromClipboard();
        QCOMPARE(Lefts(), (std::vector<int>{20, 100, 30, 110}));
        QCOMPARE(Doc().Widgets().Items(3).Top(), 50);
        QCOMPARE(Doc().SelectedIndices(), (std::vector<int>{2, 3}));
        view->PasteFromClipboard();
        QCOMPARE(Lefts(), (std::vector<int>{20, 100, 30, 110, 30, 110}));
        Doc().Undo();
        Doc().Undo();
        QCOMPARE(Lefts(), (std::vector<int>{20, 100}));
        QVERIFY(!Doc().CanUndo());
    }

    void cutTakesTheWidgetsAwayAndPasteBringsThemBack() {
        Open({SchemeWidget(mswPushButton, 20, 20, 40, 20), SchemeWidget(mswPushButton, 100, 40, 60, 60)});
        Doc().SelectWidget(1);
        view->CutToClipboard();
        QCOMPARE(Lefts(), (std::vector<int>{20}));
        view->PasteFromClipboard();
        QCOMPARE(Lefts(), (std::vector<int>{20, 110}));
        QCOMPARE(Doc().Widgets().Items(1).Width(), 60);
        // The cut and the paste are a step each.
        Doc().Undo();
        Doc().Undo();
        QCOMPARE(Lefts(), (std::vector<int>{20, 100}));
    }

    void aPictureWinsOverWidgets() {
        Open({SchemeWidget(mswPushButton, 20, 20, 40, 20)});
        Doc().SelectAll();
        view->CopyToClipboard();
        const QByteArray block = Block();
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(qRgb(255, 0, 0));
        PutOnClipboard(&block, &picture);
        QVERIFY(view->CanPaste());
        view->PasteFromClipboard();
        QCOMPARE(Doc().Widgets().Count(), 1);
        QVERIFY(Doc().HasBackgroundImage());
        QVERIFY(Doc().Modified());
        QCOMPARE(QColor(view->GetBackgroundImage().pixel(5, 5)), QColor(255, 0, 0));
        Doc().Undo();
        QVERIFY(!Doc().HasBackgroundImage());
        // A picture alone can be pasted too; text cannot.
        PutOnClipboard(nullptr, &picture);
        QVERIFY(view->CanPaste());
        Clipboard().setText(QStringLiteral("text"));
        QVERIFY(!view->CanPaste());
        view->PasteFromClipboard();
        QVERIFY(!Doc().HasBackgroundImage());
    }

    void aBrokenBlockIsReportedAndChangesNothing() {
        Open({SchemeWidget(mswPushButton, 20, 20, 40, 20), SchemeWidget(mswPushButton, 100, 40, 40, 20)});
        Doc().SelectAll();
        view->CopyToClipboard();
        QByteArray block = Block();
        block[12 + 2 + 102] = 9;  // the second record's kind
        PutOnClipboard(&block, nullptr);
        Doc().ClearSelection();
        Doc().SelectWidget(1);
        SeenBox box;
        AnswerNextBox(box, [](QMessageBox& b) { PressButton(b, QStringLiteral("OK")); });
        view->PasteFromClipboard();
        QVERIFY(box.Shown);
        QCOMPARE(box.Icon, QMessageBox::Critical);
        QVERIFY2(box.Text.contains(QStringLiteral("повреждены")), qPrintable(box.Text));
        QCOMPARE(Lefts(), (std::vector<int>{20, 100}));
        QCOMPARE(Doc().SelectedIndices(), (std::vector<int>{1}));
        QVERIFY(!Doc().CanUndo());
        QVERIFY(!Doc().Modified());
    }
};

RS_WINDOW_TEST(MsClipboardTest);

#include "MsClipboardTest.moc"
