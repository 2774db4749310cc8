// The main window's own boxes, the program's "about" window and the file
// properties, opened through their menu commands and pictured.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "configurator/MainFormFixture.h"
#include "support/ScreenshotFolder.h"
#include "support/WindowTests.h"
#include "ui/ModalBoxes.h"
#include "ui/Regaboutdialogunit.h"

using namespace configuratortest;

class MainFormBoxPicturesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aboutNamesTheProgram() {
        TWindow w;
        w.Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Form));
        QString name, description;
        bool saved = false;
        WhenShown<TRegAboutDialog>([&](TRegAboutDialog& d) {
            name = d.LabelName->text();
            description = d.LabelDescription->text();
            saved = d.grab().save(testsupport::ScreenshotFolder() + "/mervane-about.png");
            QTest::mouseClick(d.ButtonOK, Qt::LeftButton);
        });
        w.Form.Action("HelpAboutAction")->trigger();
        QCOMPARE(name, QStringLiteral("Mervane"));
        QCOMPARE(description, QStringLiteral("Настройка регистраторов"));
        QVERIFY(saved);
    }

    // The box carries the file's path and time, so its picture is renewed
    // only on request.
    void propertiesBoxOfTheOpenFile() {
        TWindow w;
        const std::string file = SaveFixture(*PlantConfig(), w.Dir.File("plant.cfg"));
        w.Form.OpenFile(file, fkByExtension);
        w.Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Form));
        SeenBox box;
        bool saved = false;
        AnswerNextBox(box, [&saved](QMessageBox& b) {
            saved = b.grab().save(testsupport::ScreenshotFolder() + "/mervane-file-properties.png");
            PressButton(b, QStringLiteral("OK"));
        });
        w.Form.Action("FilePropertiesAction")->trigger();
        QVERIFY(box.Shown);
        QCOMPARE(box.Icon, QMessageBox::Information);
        QVERIFY2(box.Text.startsWith("Файл: " + QString::fromStdString(file)), qPrintable(box.Text));
        QVERIFY(saved);
    }
};

RS_WINDOW_TEST(MainFormBoxPicturesTest);

#include "MainFormBoxPicturesTest.moc"
