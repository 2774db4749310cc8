// The remote indicator pages driven with keys, clicks and their dialogs.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

#include "base/cp1251.h"
#include "configurator/editors/Configkvd2frameunit.h"
#include "configurator/editors/Kvd2dialogsunit.h"
#include "configurator/editors/Kvd2setupdialogunit.h"
#include "model/Registratorinfo.h"
#include "support/ConfigBuilder.h"
#include "support/ScreenshotFolder.h"
#include "support/ScriptedPrompt.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "ui/Actionupdater.h"
#include "ui/Messageboxprompt.h"
#include "ui/ModalBoxes.h"

using namespace Configurator;

namespace {

std::unique_ptr<TRegConfig> KVD2FrameConfig() {
    testsupport::ConfigBuilder builder(RegVersion(2, 1, 140));
    builder.AI(2).DI(2).Device().Options(1u << 24 | 1u << 27);
    return builder.Make();
}

QStringList ColumnTexts(const QTreeWidget* list, int column) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(column);
    return texts;
}

int CurrentRow(const QTreeWidget* list) {
    return list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : -1;
}

void AddScreens(TRegConfig& config, TKVD2Key key, std::initializer_list<std::uint32_t> times) {
    for (std::uint32_t t : times) config.KVD2v1.Devices[key].Displays.emplace_back().DisplayTime = t;
}

}  // namespace

class Kvd2FrameTest : public QObject {
    Q_OBJECT
    testsupport::TempSettings settings;
    std::unique_ptr<TRegConfig> config;
    std::unique_ptr<TConfigKVD2Frame> frame;

    void Open(TConfigKVD2Frame* page) {
        frame.reset(page);
        frame->resize(520, 600);
        frame->SetConfig(config.get());
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        frame->Updater().Update();
    }

private Q_SLOTS:
    void init() { config = KVD2FrameConfig(); }
    void cleanup() { frame.reset(); }

    void onlyTheSetUpWithoutAConfiguration() {
        config = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).NotLoaded().Make();
        Open(new TConfigKVD2Frame(nullptr));
        const QList<QAction*> actions = frame->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
        for (QAction* a : actions) {
            QCOMPARE(a->property("category").toString(), QStringLiteral("KVD2"));
            QCOMPARE(a->isEnabled(), a == frame->KVD2SetupAction);
        }
        QCOMPARE(actions.size(), 10);
        QVERIFY(frame->pmKVD2Config->parent() == frame.get());
        QVERIFY(frame->lvKVD2Device->actions().isEmpty());
    }

    void insertProposesTheFocusedAddressAndATakenKeyFocusesItsHolder() {
        config->KVD2v1.AddDevice({247, 1});
        config->KVD2v1.AddDevice({3, 0});
        Open(new TConfigKVD2Frame(nullptr));
        QCOMPARE(ColumnTexts(frame->lvKVD2Device, 0), (QStringList{"3", "247"}));
        QCOMPARE(ColumnTexts(frame->lvKVD2Device, 1), (QStringList{"RS-485 №1", "RS-485 №2"}));
        QCOMPARE(CurrentRow(frame->lvKVD2Device), 0);
        frame->lvKVD2Device->setCurrentItem(frame->lvKVD2Device->topLevelItem(1));

        testsupport::TScriptedPrompt prompt;
        int proposed = -1, proposedInterface = -1;
        WhenShown<TKVD2DeviceDialog>([&](TKVD2DeviceDialog& d) {
            proposed = d.edtAddress->value();
            proposedInterface = d.cbbInterface->currentIndex();
            d.edtAddress->setValue(3);
            d.cbbInterface->setCurrentIndex(0);
            d.btnOk->click();
        });
        frame->lvKVD2Device->setFocus();
        QTest::keyClick(frame->lvKVD2Device, Qt::Key_Insert);
        QCOMPARE(proposed, 247);
        QCOMPARE(proposedInterface, 1);
        QCOMPARE(prompt.Shown.size(), std::size_t(1));
        QCOMPARE(prompt.Shown[0].second, std::string("Табло с адресом 3 (интерфейс RS-485 №1) уже есть в конфигурации"));
        QCOMPARE(config->KVD2v1.Devices.size(), std::size_t(2));
        QCOMPARE(CurrentRow(frame->lvKVD2Device), 0);

        // Enter edits: the device moves to a free key and keeps its row's focus.
        WhenShown<TKVD2DeviceDialog>([](TKVD2DeviceDialog& d) {
            d.edtAddress->setValue(100);
            d.btnOk->click();
        });
        QTest::keyClick(frame->lvKVD2Device, Qt::Key_Return);
        QCOMPARE(ColumnTexts(frame->lvKVD2Device, 0), (QStringList{"100", "247"}));
        QCOMPARE(CurrentRow(frame->lvKVD2Device), 0);
    }

    void keysAndDoubleClickOnTheScreens() {
        AddScreens(*config, {4, 0}, {1, 2, 3});
        Open(new TConfigKVD2Frame(nullptr));
        QTreeWidget* screens = frame->lvKVD2Display;
        QCOMPARE(CurrentRow(screens), 0);
        screens->setFocus();
        QTest::keyClick(screens, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(ColumnTexts(screens, 1), (QStringList{"2", "1", "3"}));
        QCOMPARE(CurrentRow(screens), 1);
        QTest::keyClick(screens, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(ColumnTexts(screens, 1), (QStringList{"1", "2", "3"}));
        QCOMPARE(CurrentRow(screens), 0);
        QTest::keyClick(screens, Qt::Key_Up, Qt::ControlModifier);  // the first stays first
        QCOMPARE(ColumnTexts(screens, 1), (QStringList{"1", "2", "3"}));

        testsupport::TScriptedPrompt prompt;  // the empty screen's question answered Yes
        WhenShown<TKVD2ItemDialog>([](TKVD2ItemDialog& d) {
            d.edtDisplayTime->setValue(9);
            d.btnOk->click();
        });
        QTest::keyClick(screens, Qt::Key_Return);
        QCOMPARE(ColumnTexts(screens, 1), (QStringList{"9", "2", "3"}));

        bool opened = false;
        WhenShown<TKVD2ItemDialog>([&opened](TKVD2ItemDialog& d) {
            opened = true;
            d.edtDisplayTime->setValue(7);
            d.btnCancel->click();
        });
        const QRect cell = screens->visualItemRect(screens->topLevelItem(2));
        QTest::mouseClick(screens->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(screens->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(opened);
        QCOMPARE(ColumnTexts(screens, 1), (QStringList{"9", "2", "3"}));

        WhenShown<TKVD2ItemDialog>([](TKVD2ItemDialog& d) { d.btnOk->click(); });
        QTest::keyClick(screens, Qt::Key_Insert);  // after the focused screen, with its time
        QCOMPARE(ColumnTexts(screens, 1), (QStringList{"9", "2", "3", "3"}));
        QCOMPARE(CurrentRow(screens), 3);

        QTest::keyClick(screens, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(ColumnTexts(screens, 0), (QStringList{"1", "2", "3"}));
        QCOMPARE(CurrentRow(screens), 2);  // the new last row
        QCOMPARE(config->KVD2v1.Devices.begin()->second.Displays.size(), std::size_t(3));
    }

    void deletingTheOnlyDeviceLeavesNoFocus() {
        AddScreens(*config, {4, 0}, {1});
        Open(new TConfigKVD2Frame(nullptr));
        frame->lvKVD2Device->setFocus();
        QTest::keyClick(frame->lvKVD2Device, Qt::Key_Delete);  // without Ctrl: nothing
        QCOMPARE(frame->lvKVD2Device->topLevelItemCount(), 1);
        QTest::keyClick(frame->lvKVD2Device, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(frame->lvKVD2Device->topLevelItemCount(), 0);
        QVERIFY(!frame->lvKVD2Device->currentItem());
        QCOMPARE(frame->lvKVD2Display->topLevelItemCount(), 0);
        QVERIFY(config->KVD2v1.Devices.empty());
        frame->Updater().Update();
        QVERIFY(!frame->KVD2TabloEditAction->isEnabled());
        QVERIFY(!frame->KVD2DisplayAddAction->isEnabled());
        QVERIFY(frame->KVD2TabloAddAction->isEnabled());
    }

    void abortOnTheZeroTimeWarningShowsTheScreen() {
        AddScreens(*config, {2, 0}, {5});
        AddScreens(*config, {5, 0}, {3, 0, 4});
        Open(new TConfigKVD2Frame(nullptr));
        int shown = 0;
        frame->OnError = [&](TConfigFrame&) { ++shown; };
        TMessageBoxPrompt boxes(frame.get());
        TPrompt* previous = SetPrompt(&boxes);

        SeenBox box;
        AnswerNextBox(box, [](QMessageBox& b) { PressButton(b, QStringLiteral("Пропустить")); });
        QVERIFY(frame->Validate());
        QVERIFY(box.Shown);
        QCOMPARE(box.Icon, QMessageBox::Information);
        QCOMPARE(box.Buttons, (QStringList{"Повтор", "Прервать", "Пропустить"}));
        QVERIFY(box.Text.startsWith(QStringLiteral("Настройки Табло:")));
        QCOMPARE(shown, 0);

        AnswerNextBox(box, [](QMessageBox& b) { PressButton(b, QStringLiteral("Прервать")); });
        QVERIFY(!frame->Validate());
        SetPrompt(previous);
        QCOMPARE(shown, 1);
        QCOMPARE(frame->lvKVD2Device->currentItem()->text(0), QStringLiteral("5"));
        QCOMPARE(CurrentRow(frame->lvKVD2Display), 1);
    }

    void theSetUpTakesTheFocusedAddress() {
        config->KVD2v1.AddDevice({6, 0});
        Open(new TConfigKVD2Frame(nullptr));
        int address = -1;
        WhenShown<TKVD2SetupDialog>([&](TKVD2SetupDialog& d) {
            address = d.edtParamAddress->value();
            d.reject();
        });
        QPushButton* setup = nullptr;
        for (QPushButton* b : frame->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Параметры табло")) setup = b;
        QVERIFY(setup);
        QTest::mouseClick(setup, Qt::LeftButton);
        QCOMPARE(address, 6);
    }

    void secondGenerationScreensAreExpressions() {
        config->KVD2v2.AddDevice({8, 1});
        Open(new TConfigKVD2v2Frame(nullptr));
        QCOMPARE(frame->objectName(), QStringLiteral("ConfigKVD2v2Frame"));
        WhenShown<TKVD2Displayv2Dialog>([](TKVD2Displayv2Dialog& d) {
            d.edtDisplayTime->setValue(4);
            d.edtExprText->setText(QStringLiteral("1+2"));
            d.btnOk->click();
        });
        frame->lvKVD2Display->setFocus();
        QTest::keyClick(frame->lvKVD2Display, Qt::Key_Insert);
        QCOMPARE(ColumnTexts(frame->lvKVD2Display, 1), (QStringList{"4"}));
        QCOMPARE(ColumnTexts(frame->lvKVD2Display, 2), (QStringList{"1+2"}));
        QCOMPARE(config->KVD2v2.Devices.begin()->second.Displays[0].Text, std::string("1+2"));
        QVERIFY(config->KVD2v1.Devices.empty());
    }

    void screenshot() {
        config->KVD2v1.AddDevice({1, 0});
        config->KVD2v1.AddDevice({2, 1});
        auto& screens = config->KVD2v1.Devices[{1, 0}].Displays;
        screens.resize(2);
        screens[0].DisplayTime = 5;
        auto analog = std::make_unique<TRegKVD2v1Config::TRegKVD2ConfigElementAnalog>();
        screens[0].Elements.push_back(std::move(analog));
        auto text = std::make_unique<TRegKVD2v1Config::TRegKVD2ConfigElementText>();
        text->Text = utf8_to_cp1251(" °C");
        screens[0].Elements.push_back(std::move(text));
        screens[1].DisplayTime = 3;
        screens[1].Elements.push_back(std::make_unique<TRegKVD2v1Config::TRegKVD2ConfigElementDiscrete>());
        Open(new TConfigKVD2Frame(nullptr));
        const QString out = testsupport::ScreenshotFolder();
        if (QDir(out).exists()) QVERIFY(frame->grab().save(out + "/kvd2-page.png"));

        // The second generation's page: its screens are expressions.
        config->KVD2v2.AddDevice({3, 0});
        auto& expressions = config->KVD2v2.Devices[{3, 0}].Displays;
        expressions.resize(2);
        expressions[0].DisplayTime = 5;
        expressions[0].Text = "(AI1+AI2)/2";
        expressions[1].DisplayTime = 3;
        expressions[1].Text = "DI1";
        Open(new TConfigKVD2v2Frame(nullptr));
        QCOMPARE(ColumnTexts(frame->lvKVD2Display, 2), (QStringList{"(AI1+AI2)/2", "DI1"}));
        if (QDir(out).exists()) QVERIFY(frame->grab().save(out + "/kvd2-v2-page.png"));
    }
};

RS_WINDOW_TEST(Kvd2FrameTest);

#include "Kvd2FrameTest.moc"
