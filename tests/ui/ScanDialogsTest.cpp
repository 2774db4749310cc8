// The scan forms as the connection set-up uses them: the choice from the
// list of found devices, its hand-over to the set-up dialog, and the help
// topic F1 asks for.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <vector>

#include "ModalBoxes.h"
#include "ui/Helpcontext.h"
#include "ui/Regmodbussetupdialogunit.h"
#include "ui/Regscandialogs.h"

namespace {

using RSItem = TScanRSDialog::TScanResultItem;

RSItem Found(const char* port, std::uint32_t baud, std::uint32_t parity, std::uint32_t stop, std::uint32_t address) {
    RSItem item;
    item.Port = port;
    item.BaudRate = baud;
    item.Parity = parity;
    item.StopBits = stop;
    item.Address = address;
    item.Found = true;
    item.Name = "Регистратор";
    return item;
}

// Acts on the next modal form of that class once it is up.
template <class Form>
void WhenShown(std::function<void(Form&)> Act) {
    QTimer::singleShot(0, [Act] {
        if (auto* form = qobject_cast<Form*>(QApplication::activeModalWidget()))
            Act(*form);
        else
            WhenShown<Form>(Act);
    });
}

}  // namespace

class ScanDialogsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString port;

private Q_SLOTS:
    void initTestCase() {
        QApplication::setApplicationDisplayName(QStringLiteral("Tallo"));
        qputenv("RS_SETTINGS_USER", (dir.path() + "/settings.txt").toUtf8());
        // The port the user typed is only kept while the system lists it.
        port = dir.path() + "/ttyUSB1";
        QFile f(port);
        QVERIFY(f.open(QIODevice::WriteOnly));
        qputenv("RS_SERIAL_PORTS", port.toUtf8());
    }

    void serialScanHandsTheChosenDeviceOver() {
        TScanRSDialog scan;
        scan.AllowMultiSelect = true;  // the set-up asks for one device whatever was set before
        scan.AddResult(Found("ttyUSB0", 9600, 0, 0, 1));
        scan.AddResult(Found("ttyUSB1", 115200, 2, 1, 17));
        TMBSetupDialog2 setup;
        setup.SerialPort = port.toStdString();
        setup.SerialTimeout = 33;
        ConnectScanDialogs(setup, &scan, nullptr);

        std::string portAsked;
        bool single = false;
        WhenShown<TScanRSDialog>([&](TScanRSDialog& form) {
            portAsked = form.Port;
            single = form.ListView1->selectionMode() == QAbstractItemView::SingleSelection;
            form.ListView1->setCurrentItem(form.ListView1->topLevelItem(1));
            form.Button4->click();
        });
        QTimer::singleShot(0, [&] {
            QVERIFY(setup.Button5->isEnabled());
            QVERIFY(!setup.Button6->isEnabled());
            setup.Button5->click();
        });
        QCOMPARE(setup.exec(), int(QDialog::Accepted));
        QCOMPARE(portAsked, port.toStdString());
        QVERIFY(single);
        QCOMPARE(setup.Interface, 0);
        QCOMPARE(setup.SerialPort, std::string("ttyUSB1"));
        QCOMPARE(setup.BaudRate, 115200);
        QCOMPARE(setup.Parity, 2);
        QCOMPARE(setup.StopBits, 1);
        QCOMPARE(setup.UnitAddress, 17);
        QCOMPARE(setup.SerialTimeout, 33);
    }

    void ethernetScanHandsTheAddressOver() {
        TScanEthDialog scan;
        scan.AddResult({"192.168.0.10", 0, true, "Котельная"});
        TMBSetupDialog2 setup;
        setup.Interface = 0;
        ConnectScanDialogs(setup, nullptr, &scan);
        WhenShown<TScanEthDialog>([](TScanEthDialog& form) {
            form.ListView1->setCurrentItem(form.ListView1->topLevelItem(0));
            Q_EMIT form.ListView1->itemDoubleClicked(form.ListView1->topLevelItem(0), 1);
        });
        QTimer::singleShot(0, [&] { setup.Button6->click(); });
        QCOMPARE(setup.exec(), int(QDialog::Accepted));
        QCOMPARE(setup.Interface, 1);
        QVERIFY(setup.RadioEthernet->isChecked());
        QCOMPARE(setup.EthAddress, std::string("192.168.0.10"));
        QCOMPARE(setup.ComboBox7->itemText(0), QStringLiteral("192.168.0.10"));
    }

    void cancelledScanKeepsTheSetupOpen() {
        TScanEthDialog scan;
        scan.AddResult({"192.168.0.10", 0, true, ""});
        TMBSetupDialog2 setup;
        setup.EthAddress = "10.0.0.1";
        ConnectScanDialogs(setup, nullptr, &scan);
        bool stillOpen = false;
        WhenShown<TScanEthDialog>([&](TScanEthDialog& form) {
            form.Button5->click();
            QTimer::singleShot(0, [&] {
                stillOpen = setup.isVisible();
                setup.reject();
            });
        });
        QTimer::singleShot(0, [&] { setup.Button6->click(); });
        QCOMPARE(setup.exec(), int(QDialog::Rejected));
        QVERIFY(stillOpen);
        QCOMPARE(setup.EthAddress, std::string("10.0.0.1"));
    }

    void choiceRules_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QList<int>>("selected");  // rows selected before OK
        QTest::addColumn<int>("focused");           // -1 none
        QTest::addColumn<QString>("error");
        QTest::addColumn<QList<int>>("chosen");     // addresses handed over
        QTest::newRow("empty list") << 0 << false << QList<int>{} << -1
                                    << "Список найденных устройств пуст. Выполните сканирование сети."
                                    << QList<int>{};
        QTest::newRow("nothing focused") << 2 << false << QList<int>{} << -1
                                         << "Выберите устройство из списка" << QList<int>{};
        QTest::newRow("focused row only") << 3 << false << QList<int>{} << 2 << "" << QList<int>{3};
        QTest::newRow("selected rows in order") << 3 << true << QList<int>{2, 0} << 2 << ""
                                                << QList<int>{1, 3};
    }
    void choiceRules() {
        QFETCH(int, rows);
        QFETCH(bool, multi);
        QFETCH(QList<int>, selected);
        QFETCH(int, focused);
        QFETCH(QString, error);
        QFETCH(QList<int>, chosen);
        TScanRSDialog scan;
        scan.AllowMultiSelect = multi;
        for (int i = 0; i < rows; ++i) scan.AddResult(Found("ttyS0", 9600, 0, 0, static_cast<std::uint32_t>(i + 1)));
        scan.SelectedResults.push_back(Found("old", 1200, 0, 0, 99));
        SeenBox box;
        QTimer::singleShot(0, [&] {
            if (focused >= 0)
                scan.ListView1->setCurrentItem(scan.ListView1->topLevelItem(focused), 0,
                                               QItemSelectionModel::NoUpdate);
            scan.ListView1->clearSelection();
            for (int row : selected) scan.ListView1->topLevelItem(row)->setSelected(true);
            AnswerNextBox(box, [](QMessageBox& b) { PressButton(b, QStringLiteral("OK")); });
            scan.Button4->click();
            if (scan.isVisible()) scan.reject();
        });
        const int result = scan.exec();
        QCOMPARE(box.Shown ? box.Text : QString(), error);
        QList<int> handed;
        for (const auto& item : scan.SelectedResults) handed << static_cast<int>(item.Address);
        if (error.isEmpty()) {
            QCOMPARE(result, int(QDialog::Accepted));
            QCOMPARE(handed, chosen);
        } else {
            // A refused choice keeps what was chosen before.
            QCOMPARE(result, int(QDialog::Rejected));
            QCOMPARE(handed, QList<int>{99});
        }
    }

    void clearEmptiesListAndResults() {
        TScanEthDialog scan;
        scan.AddResult({"10.0.0.2", 0, true, ""});
        scan.Button3->click();
        QCOMPARE(scan.ListView1->topLevelItemCount(), 0);
        QVERIFY(scan.Results.empty());
    }

    void screenshot() {
        TScanRSDialog scan;
        scan.AddResult(Found("ttyUSB0", 9600, 0, 0, 1));
        scan.AddResult(Found("ttyUSB0", 115200, 2, 0, 17));
        scan.show();
        scan.ListView1->setCurrentItem(scan.ListView1->topLevelItem(1));
        QVERIFY(QTest::qWaitForWindowExposed(&scan));
        const QString out = qEnvironmentVariable("RS_SOURCE_DIR") + "/docs/screenshots";
        if (QDir(out).exists()) QVERIFY(scan.grab().save(out + "/scan-rs-dialog.png"));
    }

    void f1AsksForTheFormsTopic() {
        std::vector<int> asked;
        SetHelpHandler([&](int context) { asked.push_back(context); });
        TMBSetupDialog2 setup;
        TScanRSDialog serial;
        TScanEthDialog ethernet;
        QCOMPARE(HelpContext(&setup), 121);
        QCOMPARE(HelpContext(setup.edtRtuTimeout), 121);
        setup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&setup));
        setup.edtRtuTimeout->setFocus();
        QTest::keyClick(&setup, Qt::Key_F1);
        for (QWidget* form : std::initializer_list<QWidget*>{&serial, &ethernet}) {
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form));
            QTest::keyClick(form, Qt::Key_F1);
        }
        QCOMPARE(asked, (std::vector<int>{121, 122, 123}));

        // Without a help system F1 is simply not answered.
        SetHelpHandler(nullptr);
        QVERIFY(!ShowHelpContext(121));
        QTest::keyClick(&setup, Qt::Key_F1);
        QCOMPARE(asked.size(), std::size_t{3});
    }
};

QTEST_MAIN(ScanDialogsTest)
#include "ScanDialogsTest.moc"
