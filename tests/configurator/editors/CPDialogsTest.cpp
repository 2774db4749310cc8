// The remote text panels' brightness dialog against the emulator's panel,
// and the text picker, driven as a user would.

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

#include "configurator/core/CPMaster.h"
#include "configurator/editors/Cpbrightnessdialogunit.h"
#include "configurator/editors/Cpexprdialogunit.h"
#include "support/ConfigBuilder.h"
#include "support/WindowTests.h"
#include "tools/recorder-emulator/TextPanel.h"
#include "ui/ModalBoxes.h"

namespace {

QString CPShotFolder() {
    return qEnvironmentVariableIsSet("RS_SCREENSHOTS") ? qEnvironmentVariable("RS_SOURCE_DIR") + "/docs/screenshots"
                                                       : qEnvironmentVariable("RS_BINARY_DIR");
}

// The boxes a click brings up, one after another, each answered with OK;
// none when the click shows nothing. The watch ends with the click.
QList<SeenBox> CPBoxesOfClick(QAbstractButton* button) {
    QList<SeenBox> seen;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->property("cpAnswered").toBool()) return;
        box->setProperty("cpAnswered", true);
        SeenBox one;
        one.Shown = true;
        one.Title = box->windowTitle();
        one.Text = box->text();
        one.Icon = box->icon();
        seen << one;
        PressButton(*box, QStringLiteral("OK"));
    });
    watch.start();
    QTest::mouseClick(button, Qt::LeftButton);
    return seen;
}

// The text of the one box a click brings up, empty for none.
QString CPBoxOfClick(QAbstractButton* button) {
    const QList<SeenBox> seen = CPBoxesOfClick(button);
    return seen.size() == 1 ? seen[0].Text : seen.isEmpty() ? QString() : QStringLiteral("<%1 boxes>").arg(seen.size());
}

void CPDoubleClickEntry(QTreeWidget* list, int row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    list->setCurrentItem(item);
    // A page just brought up lays its list out on the next pass.
    [[maybe_unused]] const bool laidOut = QTest::qWaitFor([&] { return !list->visualItemRect(item).isEmpty(); }, 2000);
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

class CPDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<emulator::TextPanel> panel;
    CPMaster::TCPMaster master;

    void StartPanel(std::uint8_t brightness) {
        panel = std::make_unique<emulator::TextPanel>(1, emulator::LineGate{115200, 0, 1}, brightness);
        panel->Start();
        master.PortName = panel->PtyPath();
        master.BaudRate = 115200;
        master.Timeout = 300;
    }

private Q_SLOTS:
    void initTestCase() { QApplication::setApplicationDisplayName(QStringLiteral("Mervane")); }
    void cleanup() { panel.reset(); }

    void theSpeedListOpensAtTheMastersRate() {
        const std::pair<std::uint32_t, int> cases[] = {{115200, 0}, {57600, 1}, {9600, 4}, {1200, -1}, {230400, -1}};
        for (const auto& [rate, index] : cases) {
            master.BaudRate = rate;
            TCPBrightnessDialog dialog;
            dialog.Master = &master;
            dialog.Address = 17;
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QCOMPARE(dialog.ComboBox1->currentIndex(), index);
            QCOMPARE(dialog.Edit1->value(), 17);
            QCOMPARE(dialog.TrackBar1->minimum(), -1);
            QCOMPARE(dialog.TrackBar1->maximum(), 31);
        }
    }

    void readAndWriteTalkToThePanel() {
        StartPanel(12);
        TCPBrightnessDialog dialog;
        dialog.Master = &master;
        dialog.Address = 1;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(CPBoxOfClick(dialog.ReadButton), QString());
        QCOMPARE(dialog.TrackBar1->value(), 12);
        QCOMPARE(dialog.Label2->text(), QStringLiteral("12"));
        QVERIFY(!master.IsOpen());

        dialog.TrackBar1->setValue(-1);
        QCOMPARE(dialog.Label2->text(), QStringLiteral("-1"));
        QCOMPARE(CPBoxOfClick(dialog.WriteButton), QString());
        QCOMPARE(panel->Brightnesses(), std::vector<std::uint8_t>(24, 0xFF));
        dialog.TrackBar1->setValue(5);
        QCOMPARE(CPBoxOfClick(dialog.ReadButton), QString());
        QCOMPARE(dialog.TrackBar1->value(), -1);
        QVERIFY(!master.IsOpen());

        // A new address and speed: later actions still go where the panel was.
        dialog.Edit1->setValue(5);
        dialog.ComboBox1->setCurrentIndex(1);
        QCOMPARE(CPBoxOfClick(dialog.WriteButton), QString());
        QCOMPARE(int(panel->Address()), 5);
        QCOMPARE(panel->Baud(), 57600u);
        QCOMPARE(master.BaudRate, 115200u);
        QCOMPARE(dialog.Address, 1u);

        // The panel now hears nothing at the old rate: no confirmation.
        dialog.TrackBar1->setValue(31);
        const QList<SeenBox> boxes = CPBoxesOfClick(dialog.WriteButton);
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].Text, QStringLiteral("Ошибка записи {1} [4]"));
        QCOMPARE(boxes[0].Icon, QMessageBox::Critical);
        QCOMPARE(boxes[0].Title, QStringLiteral("Mervane"));
        QCOMPARE(boxes[1].Text, QStringLiteral("Табло не подтвердило смену адреса и скорости [4]. "
                                               "Проверьте связь с новыми параметрами."));
        QCOMPARE(boxes[1].Icon, QMessageBox::Information);
        QVERIFY(!master.IsOpen());
        QTest::mouseClick(dialog.ExitButton, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void faultsAreToldAndNoSpeedSendsNothing() {
        StartPanel(9);
        TCPBrightnessDialog dialog;
        dialog.Master = &master;
        dialog.Address = 1;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        panel->ScriptReply(emulator::PanelReply::Silence);
        QCOMPARE(CPBoxOfClick(dialog.ReadButton), QStringLiteral("Ошибка чтения [4]"));
        QCOMPARE(dialog.TrackBar1->value(), 0);

        dialog.ComboBox1->setCurrentIndex(-1);
        const std::size_t heard = panel->Requests().size();
        QCOMPARE(CPBoxOfClick(dialog.WriteButton), QStringLiteral("Выберите скорость"));
        QCOMPARE(panel->Requests().size(), heard);
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(dialog.ComboBox1));

        master.PortName = "/dev/no-such-panel-port";
        QCOMPARE(CPBoxOfClick(dialog.ReadButton), QStringLiteral("Connect error [2]"));
        dialog.ComboBox1->setCurrentIndex(0);
        QCOMPARE(CPBoxOfClick(dialog.WriteButton), QStringLiteral("Connect error [2]"));
        QVERIFY(!master.IsOpen());
    }

    void thePickerShowsTheDevicesChannelPages() {
        auto config = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).AI(3).DI(2).DO(1).Make();
        TCPExprDialog dialog;
        dialog.Config = config.get();
        dialog.Text = "abc";
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QList<bool> shown{true, false, true, true, true, true};
        for (int page = 0; page < 6; ++page) QCOMPARE(dialog.PageControl1->isTabVisible(page), shown[page]);
        QCOMPARE(dialog.PageControl1->tabText(4), QStringLiteral("&Спецсимволы"));
        QCOMPARE(dialog.ListViews[0]->topLevelItemCount(), 3);
        QCOMPARE(dialog.ListViews[0]->currentItem(), dialog.ListViews[0]->topLevelItem(0));
        QCOMPARE(dialog.ListViews[4]->headerItem()->text(0), QStringLiteral("Символ"));
        QCOMPARE(dialog.ListViews[4]->topLevelItem(3)->text(1), QStringLiteral("Размер шрифта: 16"));
        QCOMPARE(dialog.Edit1->selectedText(), QStringLiteral("abc"));
        QVERIFY(dialog.HelpText->toPlainText().startsWith(QStringLiteral("Формат значения:")));

        auto outputs = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).AO(2).Make();
        dialog.hide();
        dialog.Config = outputs.get();
        dialog.show();
        QVERIFY(dialog.PageControl1->isTabVisible(1));
        QVERIFY(!dialog.PageControl1->isTabVisible(2));
        QCOMPARE(dialog.ListViews[1]->topLevelItem(1)->text(0), QStringLiteral("e2"));
    }

    void entriesGoInAtTheCaret() {
        auto config = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).AI(3).Make();
        TCPExprDialog dialog;
        dialog.Config = config.get();
        dialog.Text = "abc";
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.Edit1->setCursorPosition(2);
        dialog.PageControl1->setCurrentIndex(4);
        CPDoubleClickEntry(dialog.ListViews[4], 3);
        QCOMPARE(dialog.Edit1->text(), QStringLiteral("ab\\2c"));
        QCOMPARE(dialog.Edit1->cursorPosition(), 4);
        QVERIFY(!dialog.Edit1->hasSelectedText());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.Edit1));

        // The menu's "Вставить" acts on the active page; a selection is replaced.
        dialog.Edit1->setSelection(0, 2);
        dialog.PageControl1->setCurrentIndex(0);
        dialog.ListViews[0]->setFocus();
        dialog.ListViews[0]->setCurrentItem(dialog.ListViews[0]->topLevelItem(2));
        dialog.PopupMenu1->actions().front()->trigger();
        QCOMPARE(dialog.Edit1->text(), QStringLiteral("%a3\\2c"));
        QCOMPARE(dialog.Edit1->cursorPosition(), 3);
        dialog.PageControl1->setCurrentIndex(5);
        dialog.PopupMenu1->actions().front()->trigger();
        QCOMPARE(dialog.Edit1->text(), QStringLiteral("%a3\\2c"));
    }

    void okChecksTheTextAsThePanelWillGetIt() {
        auto config = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).AI(1).Make();
        TCPExprDialog dialog;
        dialog.Config = config.get();
        const struct {
            QString Text;
            QString Refusal;
        } cases[] = {
            {QString(65, u'x'), QStringLiteral("Текст слишком длинный (макс. 64 символа)")},
            {QString(), QStringLiteral("Не задан текст")},
            {QStringLiteral("Жук"), QStringLiteral("Недопустимый символ в позиции 1")},
            {QStringLiteral("café"), QStringLiteral("Недопустимый символ в позиции 4")},
        };
        for (const auto& c : cases) {
            dialog.Text = c.Text.toStdString();
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QCOMPARE(dialog.Edit1->text(), c.Text);  // handed in whole, for OK to judge
            dialog.Edit1->deselect();
            QCOMPARE(CPBoxOfClick(dialog.Button1), c.Refusal);
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(dialog.Edit1));
            dialog.hide();
        }
        dialog.show();
        // Typing stops at 64 characters.
        dialog.Edit1->clear();
        QTest::keyClicks(dialog.Edit1, QString(66, u'y'));
        QCOMPARE(dialog.Edit1->text(), QString(64, u'y'));
        dialog.Edit1->setText(QString(64, u'z'));
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Text, std::string(64, 'z'));

        dialog.Text = "kept";
        dialog.show();
        dialog.Edit1->setText(QStringLiteral("changed"));
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.Text, std::string("kept"));
    }

    void screenshots() {
        const QString out = CPShotFolder();
        if (!QDir(out).exists()) return;
        StartPanel(20);
        TCPBrightnessDialog brightness;
        brightness.Master = &master;
        brightness.Address = 1;
        brightness.show();
        QVERIFY(QTest::qWaitForWindowExposed(&brightness));
        QCOMPARE(CPBoxOfClick(brightness.ReadButton), QString());
        QVERIFY(brightness.grab().save(out + "/cp-brightness-dialog.png"));

        auto config = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).AI(4).DI(2).DO(2).Make();
        TCPExprDialog picker;
        picker.Config = config.get();
        picker.Text = "T=%5.1a1 \\2%d1";
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        picker.PageControl1->setCurrentIndex(4);
        picker.Edit1->setCursorPosition(3);
        QVERIFY(picker.grab().save(out + "/cp-expr-dialog.png"));
    }
};

RS_WINDOW_TEST(CPDialogsTest);

#include "CPDialogsTest.moc"
