// The discrete input signal dialog over a configuration, typed into as a
// user would: the controls of each mode, what OK writes, and a refusal
// that writes nothing.

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <memory>
#include <vector>

#include "configurator/core/ChannelFixtures.h"
#include "configurator/editors/Disignaldialogunit.h"
#include "support/WindowTests.h"
#include "ui/Editwidgets.h"
#include "ui/Helpcontext.h"
#include "ui/ModalBoxes.h"

namespace {

std::unique_ptr<TDISignalDialog> DIDialog(TRegConfig& config, unsigned channel, std::uint8_t mode,
                                          std::uint8_t protocol = 0, std::uint8_t eth = 0) {
    auto dialog = std::make_unique<TDISignalDialog>();
    dialog->Config = &config;
    dialog->Channel = int(channel);
    dialog->SignalPos = config.Info.DIChannels[channel].IndexOfMode(mode);
    dialog->ModbusProtocol = protocol;
    dialog->EthProtocol = eth;
    dialog->show();
    [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(dialog.get());
    return dialog;
}

void RetypeDI(QWidget* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

QString DIBoxAfterClick(QPushButton* button) {
    SeenBox seen;
    AnswerNextBox(seen, [](QMessageBox& box) { box.accept(); });
    QTest::mouseClick(button, Qt::LeftButton);
    [[maybe_unused]] const bool shown = QTest::qWaitFor([&] { return seen.Shown; }, 5000);
    return seen.Text;
}

}  // namespace

class DISignalDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setApplicationDisplayName(QStringLiteral("Mervane")); }

    void f1AsksForTheDiscreteInputsTopic() {
        std::vector<int> asked;
        SetHelpHandler([&](int context) { asked.push_back(context); });
        auto config = frametest::ChannelPlant();
        auto dialog = DIDialog(*config, 9, 2, 1);
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        dialog->RNetChannelEdit->setFocus();
        QTest::keyClick(dialog->RNetChannelEdit, Qt::Key_F1);
        SetHelpHandler(nullptr);
        QCOMPARE(asked, std::vector<int>{164});
    }

    void rnetShowsItsGroupAndLeavesTheModbusRegister() {
        auto config = frametest::ChannelPlant();
        config->DI[9].ModbusRegisterAddress = 123;
        auto dialog = DIDialog(*config, 9, 2, 1);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Параметры сигнала"));
        QCOMPARE(dialog->SignalEdit->text(), QStringLiteral("RS-485: RNet"));
        QVERIFY(dialog->InterfaceCombo->isVisible() && dialog->DeviceAddressEdit->isVisible());
        QVERIFY(dialog->RNetChannelEdit->isVisible() && dialog->RNetRegisterEdit->isVisible() &&
                dialog->RNetBitEdit->isVisible());
        QVERIFY(!dialog->RegisterTypeCombo->isVisible() && !dialog->HashEdit->isVisible() &&
                !dialog->FilterEdit->isVisible() && !dialog->IPAddressEdit->isVisible());
        QCOMPARE(dialog->DeviceAddressEdit->value(), 1);  // stored 0
        RetypeDI(dialog->RNetChannelEdit, QStringLiteral("12"));
        RetypeDI(dialog->RNetRegisterEdit, QStringLiteral("4321"));
        const QString out = qEnvironmentVariableIsSet("RS_SCREENSHOTS")
                                ? qEnvironmentVariable("RS_SOURCE_DIR") + "/docs/screenshots"
                                : qEnvironmentVariable("RS_BINARY_DIR");
        if (QDir(out).exists()) QVERIFY(dialog->grab().save(out + "/di-signal-dialog.png"));
        RetypeDI(dialog->DeviceAddressEdit, QStringLiteral("0"));  // held to the first address

        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        const TRegDIConfig& di = config->DI[9];
        QCOMPARE(di.RNetChannel, 12u);
        QCOMPARE(di.RNetRegisterAddress, 4321u);
        QCOMPARE(di.SerialDeviceAddress, 0u);
        QCOMPARE(di.ModbusRegisterAddress, 123u);
    }

    void coilHidesTheBitRowWhoseValueIsStillWritten() {
        auto config = frametest::ChannelPlant();
        config->DI[9].ModbusRegisterType = 3;
        config->DI[9].ModbusBit = 6;
        auto dialog = DIDialog(*config, 9, 2, 0);
        QVERIFY(dialog->BitNumberEdit->isVisible());
        QCOMPARE(dialog->BitNumberEdit->value(), 7);
        dialog->RegisterTypeCombo->setCurrentIndex(1);  // "Coil"
        QVERIFY(!dialog->BitNumberEdit->isVisible());
        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(config->DI[9].ModbusRegisterType, 1u);
        QCOMPARE(config->DI[9].ModbusBit, 6u);
    }

    void aRefusedOKWritesNothingAndCancelKeepsTheRecord() {
        auto config = frametest::ChannelPlant();
        const TRegDIConfig before = config->DI[9];
        auto dialog = DIDialog(*config, 9, 2, 2);
        QVERIFY(dialog->HashEdit->isVisible() && dialog->ValueTypeCombo->isVisible());
        QCOMPARE(dialog->HashEdit->text(), QStringLiteral("0000"));
        RetypeDI(dialog->DeviceAddressEdit, QStringLiteral("17"));
        RetypeDI(dialog->HashEdit, QStringLiteral("1g"));
        QCOMPARE(dialog->HashEdit->text(), QStringLiteral("1G"));
        QCOMPARE(DIBoxAfterClick(dialog->OKButton), QStringLiteral("Ошибка. Некорректное значение hash-кода (1G)"));
        QVERIFY(dialog->isVisible());
        QTRY_COMPARE(dialog->focusWidget(), static_cast<QWidget*>(dialog->HashEdit));
        QVERIFY(config->DI[9] == before);
        QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(config->DI[9] == before);

        auto again = DIDialog(*config, 9, 2, 2);
        RetypeDI(again->HashEdit, QStringLiteral("1a2b"));
        QTest::mouseClick(again->OKButton, Qt::LeftButton);
        QCOMPARE(again->result(), int(QDialog::Accepted));
        QCOMPARE(int(config->DI[9].OwenHash), 0x1A2B);
    }

    void aNamurInputAsksForItsSensorType() {
        auto config = frametest::ChannelPlant(RegVersion(2, 1, 160, 60));
        config->Info.MeasuringFirmwareVersion = RegVersion(2, 1, 140);
        config->DI[0].SensorType = 7;  // outside the list: nothing selected
        auto dialog = DIDialog(*config, 0, 1);
        QCOMPARE(dialog->SignalEdit->text(), QStringLiteral("дискретный (вход: ЧВ1)"));
        QVERIFY(dialog->FilterEdit->isVisible() && dialog->SensorTypeCombo->isVisible());
        QCOMPARE(dialog->SensorTypeCombo->currentIndex(), -1);
        RetypeDI(dialog->FilterEdit, QStringLiteral("40"));
        QCOMPARE(DIBoxAfterClick(dialog->OKButton), QStringLiteral("Выберите тип сенсора"));
        QCOMPARE(config->DI[0].FilterMs.Value, 0);
        dialog->SensorTypeCombo->setCurrentIndex(0);
        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(config->DI[0].FilterMs.Value, 40);
        QCOMPARE(int(config->DI[0].SensorType), 0);
    }

    // The two filter times of 0 to 2,50 s: a key that takes one past its top
    // is refused, the time shown stays, and OK writes what the fields show.
    void filterTimesRefuseKeysPastTheirTop() {
        auto config = frametest::ChannelPlant(RegVersion(2, 1, 160, 60));
        config->DI[0].SensorType = 0;
        config->DI[0].FilterOn.Value = 50;
        config->DI[0].FilterOff.Value = 120;
        auto dialog = DIDialog(*config, 0, 1);
        QVERIFY(dialog->FilterLHEdit->isVisible() && dialog->FilterHLEdit->isVisible());
        RetypeDI(dialog->FilterHLEdit, QStringLiteral("3"));
        QCOMPARE(dialog->FilterHLEdit->text(), QStringLiteral("1,20"));
        RetypeDI(dialog->FilterLHEdit, QStringLiteral("2,5"));
        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(config->DI[0].FilterOn.Value, 250);
        QCOMPARE(config->DI[0].FilterOff.Value, 120);
    }
};

RS_WINDOW_TEST(DISignalDialogTest);
#include "DISignalDialogTest.moc"
