// The remote indicator pages inside the configurator's main window: their
// tree nodes, the set-up command and a save and reopen of what was edited.

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QtTest>

#include "configurator/Mainform.h"
#include "configurator/editors/Configkvd2frameunit.h"
#include "configurator/editors/Kvd2dialogsunit.h"
#include "configurator/editors/Kvd2setupdialogunit.h"
#include "model/Registratorinfo.h"
#include "support/ConfigBuilder.h"
#include "support/ScriptedPrompt.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "ui/ModalBoxes.h"

using namespace Configurator;

namespace {

// Files hold both generations side by side from 2.1.157 on.
std::unique_ptr<TRegConfig> BothGenerations() {
    testsupport::ConfigBuilder builder(RegVersion(2, 1, 160));
    // Both bits are set so that the window offers both page nodes; the last test leaves them out
    // and expects neither.
    builder.AI(2).Pages(2, 16).Device().Options(1u << 24 | 1u << 27);
    auto config = builder.Make();
    testsupport::ShowFirstChannel(*config);
    config->Info.FactoryNumber = 4711;  // a file names its recorder
    return config;
}

// Compares the packed key kept in the item's user data. Null means that no node has the key, which
// the last test relies on.
QTreeWidgetItem* NodeOf(const TMainForm& form, TNodeKey key) {
    for (QTreeWidgetItemIterator it(form.Tree()); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toUInt() == key.Packed()) return *it;
    return nullptr;
}

// The pages of both generations pass this cast, and the test tells the second apart by a further
// cast to TConfigKVD2v2Frame. A page of another class gives null.
TConfigKVD2Frame* PageOf(TMainForm& form, TSectionKind kind) {
    return dynamic_cast<TConfigKVD2Frame*>(form.FrameOf(kind).Page);
}

}  // namespace

// QtTest runs the slots on one object in the order they are declared, so the settings, folder and
// prompt are shared by both slots.
class MainFormKvd2Test : public QObject {
    Q_OBJECT
    testsupport::TempSettings settings;
    testsupport::TempDir dir;
    testsupport::TScriptedPrompt prompt;

private Q_SLOTS:
    void bothNodesOpenTheirPagesAndEditsSurviveASave() {
        auto config = BothGenerations();
        // These numbers come back below: 9 as the address in the set-up dialog, 2 as the text in
        // the display list, and {9, 1} as the key of the reread device.
        config->KVD2v1.AddDevice({9, 1})->Displays.emplace_back().DisplayTime = 2;
        const std::string file = dir.File("tablo.cfg");
        config->SaveToFile(file);

        TMainForm form;
        // A question for a file name is answered as cancelled, so the save below has to go to the
        // name the file was opened under.
        form.AskFileName = [](TFileRequest&) { return false; };
        form.OpenFile(file, fkByExtension);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The message argument may be evaluated even when the check passes, so it must not index
        // an empty list.
        QVERIFY2(prompt.Shown.empty(), prompt.Shown.empty() ? "" : prompt.Shown[0].second.c_str());
        QTreeWidgetItem* first = NodeOf(form, {skKVD2, 0});
        QTreeWidgetItem* second = NodeOf(form, {skKVD2v2, 0});
        QVERIFY(first && second);
        QCOMPARE(first->text(0), QStringLiteral("Табло"));
        QCOMPARE(second->text(0), QStringLiteral("Табло"));
        TConfigKVD2Frame* v1 = PageOf(form, skKVD2);
        TConfigKVD2Frame* v2 = PageOf(form, skKVD2v2);
        QVERIFY(v1 && v2 && v1 != v2);
        QVERIFY(dynamic_cast<TConfigKVD2v2Frame*>(v2));

        form.Tree()->setCurrentItem(first);
        QCOMPARE(form.Pages()->currentWidget(), static_cast<QWidget*>(v1));
        QCOMPARE(v1->lvKVD2Device->topLevelItemCount(), 1);
        QCOMPARE(v1->lvKVD2Display->topLevelItem(0)->text(1), QStringLiteral("2"));

        // Stays -1 if the dialog does not appear, and the comparison with 9 then fails.
        int address = -1;
        // The handler has to be in place before trigger(): the address is compared right after
        // that call, so the dialog must open and close within it.
        WhenShown<TKVD2SetupDialog>([&](TKVD2SetupDialog& d) {
            address = d.edtConnAddress->value();
            d.reject();
        });
        v1->KVD2SetupAction->trigger();
        QCOMPARE(address, 9);

        // A second screen on the first page, a device with a screen on the other.
        WhenShown<TKVD2ItemDialog>([](TKVD2ItemDialog& d) {
            d.edtDisplayTime->setValue(6);
            d.btnOk->click();
        });
        v1->KVD2DisplayAddAction->trigger();
        form.Tree()->setCurrentItem(second);
        QCOMPARE(form.Pages()->currentWidget(), static_cast<QWidget*>(v2));
        WhenShown<TKVD2DeviceDialog>([](TKVD2DeviceDialog& d) {
            d.edtAddress->setValue(30);
            // Address 30 with interface index 1 becomes the key {30, 1} that is looked up after
            // the reread.
            d.cbbInterface->setCurrentIndex(1);
            d.btnOk->click();
        });
        v2->KVD2TabloAddAction->trigger();
        WhenShown<TKVD2Displayv2Dialog>([](TKVD2Displayv2Dialog& d) {
            d.edtDisplayTime->setValue(12);
            d.edtExprText->setText(QStringLiteral("2*(1+3)"));
            d.btnOk->click();
            // A dialog left open would keep trigger() from returning.
            if (d.isVisible()) d.reject();  // refused: the comparisons below tell
        });
        v2->KVD2DisplayAddAction->trigger();

        QVERIFY(form.FileSaveActionExecute());
        QVERIFY(prompt.Shown.size() <= 1);  // at most the empty screen's question

        // A separate object reads the file back, so the comparisons see what was written and not
        // what the form holds in memory. Sizes are compared before an element is indexed, because
        // a failed QCOMPARE leaves the slot.
        TRegConfig reread;
        reread.LoadFromFile(file);
        QCOMPARE(reread.KVD2v1.Devices.size(), std::size_t(1));
        const auto& screens = reread.KVD2v1.Devices.at({9, 1}).Displays;
        QCOMPARE(screens.size(), std::size_t(2));
        QCOMPARE(screens[1].DisplayTime, 6u);
        QCOMPARE(reread.KVD2v2.Devices.size(), std::size_t(1));
        const auto& expression = reread.KVD2v2.Devices.at({30, 1}).Displays;
        QCOMPARE(expression.size(), std::size_t(1));
        QCOMPARE(expression[0].DisplayTime, 12u);
        QCOMPARE(expression[0].Text, std::string("2*(1+3)"));
    }

    void withoutTheOptionBitsThereAreNoNodes() {
        TMainForm form;
        auto plain = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).AI(2).Make();
        // No file is involved here: the nodes are looked up right after this call, so the tree
        // must be up to date when it returns.
        form.ChangeWholeConfig([&] {
            form.Document().Config = *plain;
            form.Document().Snapshot = *plain;
        });
        QVERIFY(!NodeOf(form, {skKVD2, 0}));
        QVERIFY(!NodeOf(form, {skKVD2v2, 0}));
    }
};

RS_WINDOW_TEST(MainFormKvd2Test);

#include "MainFormKvd2Test.moc"
