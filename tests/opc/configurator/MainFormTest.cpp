// The configurator's main window over a store in a temporary machine root,
// driven with clicks and keys.
#include <QAction>
#include <QDate>
#include <QCheckBox>
#include <QHeaderView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

#include "ConfiguratorTesting.h"
#include "opc/configurator/Aboutdialogunit.h"
#include "opc/configurator/Devicedialogunit.h"
#include "opc/configurator/Mainformunit.h"
#include "opc/configurator/Netdialogunits.h"
#include "support/OpcConfigFixture.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"

namespace {

const std::string Opc = "\\SOFTWARE\\Kelvarin\\Varnoko-TL\\OPC";

QString Q(const char* s) { return QString::fromUtf8(s); }

// Serial net01 and net03 on two ports, each with a recorder; device05 of
// net01 has address 5 and settings away from the defaults.
TQuandrelo TwoSerials() {
    TQuandrelo q;
    for (const char* name : {"net01", "net03"}) {
        auto n = std::make_unique<TOPCCfgNetwork>();
        n->name = name;
        n->port = std::string("/dev/tty_") + name;
        auto d = std::make_unique<TOPCCfgDevice>();
        d->name = "device05";
        d->address = 5;
        d->data_updaterate = 700;
        d->retry_count = 4;
        d->timeout = 900;
        d->sync = true;
        n->AddDevice(std::move(d));
        q.AddNetwork(std::move(n));
    }
    return q;
}

QStringList Captions(QTreeWidget* list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(0);
    return out;
}

QString Current(QTreeWidget* list) { return list->currentItem() ? list->currentItem()->text(0) : QString(); }

// The cells and captions of a list's sized columns (not the stretched
// ones) that their columns cut: a text with the item view's margins, or a
// caption with the header's, wider than the column.
QStringList CutCells(QTreeWidget* list) {
    QStringList cut;
    QHeaderView* header = list->header();
    const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    const int headerMargin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const QFontMetrics m(list->font());
    for (int c = 0; c < header->count(); ++c) {
        if (header->sectionResizeMode(c) == QHeaderView::Stretch || c == header->count() - 1) continue;
        const int width = header->sectionSize(c);
        if (header->fontMetrics().horizontalAdvance(list->headerItem()->text(c)) + headerMargin > width)
            cut << list->headerItem()->text(c);
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            if (m.horizontalAdvance(list->topLevelItem(r)->text(c)) + margin > width) cut << list->topLevelItem(r)->text(c);
    }
    return cut;
}

}  // namespace

class MainFormTest : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempSettings> machine;

    std::unique_ptr<TMainForm> Open(const TQuandrelo* stored, QStringList args = {}) {
        if (stored) stored->SaveToRegistry();
        auto form = std::make_unique<TMainForm>(args);
        form->show();
        return form;
    }

private Q_SLOTS:
    void init() { machine = std::make_unique<testsupport::TempSettings>("RS_SETTINGS_MACHINE"); }
    void cleanup() { machine.reset(); }

    void startUpListsTheStoreAndDisablesWhatNeedsARow() {
        TQuandrelo plant = opcfixture::Plant();
        auto form = Open(&plant);
        QCOMPARE(Captions(form->ListView1), QStringList({"net01", "net02"}));
        QCOMPARE(form->ListView1->topLevelItem(0)->text(1), Q("/dev/ttyUSB0 / 38400 / четный / 2"));
        QCOMPARE(form->ListView1->topLevelItem(1)->text(1), Q("mbudp://10.0.0.7:5020"));
        QCOMPARE(Current(form->ListView1), Q("net01"));
        QCOMPARE(Captions(form->ListView2), QStringList({Q("device01 (ВАРНОКО-ТиЭЛ)"), Q("device02 (Треско-522)")}));
        QCOMPARE(form->ListView2->topLevelItem(1)->text(5), QString());  // no sync column for a controller
        QCOMPARE(form->StatusPanel2->text(), Q("сетей: 2; устройств: 3"));
        QCOMPARE(form->Edit5->text(), Q("янв-мар"));
        QVERIFY(form->ServiceModeAction->isChecked());
        QVERIFY(form->NetEditAction->isEnabled() && form->DeviceEditAction->isEnabled());
        QCOMPARE(form->DeviceAddAction->text(), Q("Добавить ВАРНОКО-ТиЭЛ"));
        QCOMPARE(form->DeviceAddLDNAction->toolTip(), Q("Добавить ВАРНОКО-ЛДН в выбранную сеть"));
        form->grab().save(qEnvironmentVariable("RS_BINARY_DIR") + "/quandrelo-main.png");
        form->PageControl1->setCurrentIndex(2);
        form->grab().save(qEnvironmentVariable("RS_BINARY_DIR") + "/quandrelo-time.png");
        form->PageControl1->setCurrentIndex(0);

        // The old store goes first: its guard puts the variable back as it found it.
        machine.reset();
        machine = std::make_unique<testsupport::TempSettings>("RS_SETTINGS_MACHINE");
        auto empty = Open(nullptr);
        QCOMPARE(empty->ListView1->topLevelItemCount(), 0);
        QCOMPARE(empty->StatusPanel2->text(), Q("сетей: 0; устройств: 0"));
        for (QAction* a : {empty->NetEditAction, empty->NetDeleteAction, empty->DeviceAddAction,
                           empty->DeviceAddLDNAction, empty->DeviceWenxAddAction, empty->DeviceEditAction,
                           empty->DeviceDeleteAction})
            QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        QVERIFY(empty->NetAddSerialAction->isEnabled());
        QVERIFY(!empty->ServiceModeAction->isChecked());
    }

    void theControllerSwitch_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("shown");
        QTest::newRow("none") << QStringList() << false;
        QTest::newRow("slash") << QStringList({"/tresko"}) << true;
        QTest::newRow("minus upper") << QStringList({"x", "-TRESKO"}) << true;
        QTest::newRow("bare word") << QStringList({"tresko"}) << false;
        QTest::newRow("longer") << QStringList({"-treskox"}) << false;
    }
    void theControllerSwitch() {
        QFETCH(QStringList, args);
        QFETCH(bool, shown);
        auto form = Open(nullptr, args);
        QCOMPARE(form->actDeviceAddTresko->isVisible(), shown);
    }

    void theModelChoiceAddsAController() {
        TQuandrelo q = TwoSerials();
        auto form = Open(&q, {"/tresko"});
        OnNextDialog<QDialog>([](QDialog& d) {
            auto radios = d.findChildren<QRadioButton*>();
            QCOMPARE(radios.size(), 7);
            QVERIFY(radios[0]->isChecked());
            QCOMPARE(radios[3]->text(), Q("Треско-562"));
            QTest::mouseClick(radios[3], Qt::LeftButton);
            OnNextDialog<TDeviceDialog>([](TDeviceDialog& dev) {
                QVERIFY(!dev.CheckBox1->isEnabled());
                QCOMPARE(dev.windowTitle(), Q("Добавление \"Треско-562\""));
                QTest::mouseClick(dev.Button1, Qt::LeftButton);
            });
            QTest::keyClick(&d, Qt::Key_Return);
        });
        form->actDeviceAddTresko->trigger();
        QCOMPARE(form->Config.Network(0).DeviceCount(), 2);
        QCOMPARE(form->Config.Network(0).Device(1).type, 7);
        QVERIFY(form->Modified);
    }

    void theArchiveSyncBoxIsForRecordersAlone() {
        TQuandrelo q = TwoSerials();
        auto form = Open(&q);
        for (int type = 0; type <= 10; ++type) {
            bool enabled = false;
            QString title;
            OnNextDialog<TDeviceDialog>([&](TDeviceDialog& d) {
                enabled = d.CheckBox1->isEnabled();
                title = d.windowTitle();
                d.reject();
            });
            QVERIFY(!form->AddDeviceOfType(type));
            QCOMPARE(enabled, type == 0);
            QCOMPARE(title, QString::fromStdString("Добавление \"" + DeviceTypeName(type) + "\""));
        }
        QCOMPARE(form->Config.DeviceCount(), 2);  // cancelled adds leave nothing
        QVERIFY(!form->Modified);
    }

    void longPortsAndNumbersShowWhole() {
        TQuandrelo q = TwoSerials();
        q.Network(0).port = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
        q.Network(0).Device(0).data_updaterate = 1000000;
        q.Network(0).Device(0).timeout = 100000;
        auto form = Open(&q);
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY2(CutCells(form->ListView1).isEmpty(), qPrintable(CutCells(form->ListView1).join("; ")));
        QTRY_VERIFY2(CutCells(form->ListView2).isEmpty(), qPrintable(CutCells(form->ListView2).join("; ")));
        // A column wider than its texts keeps the designed width.
        QTest::mouseClick(form->ListView1->viewport(), Qt::LeftButton, {},
                          form->ListView1->visualItemRect(form->ListView1->topLevelItem(1)).center());
        QTRY_COMPARE(Current(form->ListView1), Q("net03"));
        QTRY_VERIFY2(CutCells(form->ListView2).isEmpty(), qPrintable(CutCells(form->ListView2).join("; ")));
        QCOMPARE(form->ListView2->header()->sectionSize(2), 120);
    }

    void aboutShowsTheVersionTheMakerAndTheLink() {
        {
            rtl::TRegistry reg;
            reg.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
            QVERIFY(reg.OpenKey("\\SOFTWARE\\RecorderSuite\\About", true));
            reg.WriteString("MakerLine", "(c) %u Maker");
            reg.WriteString("SupportEMail", "help@example.org");
        }
        QCoreApplication::setApplicationVersion("1.4.0.49");
        auto form = Open(nullptr);
        QString version, maker, link;
        OnNextDialog<TAboutDialog>([&](TAboutDialog& d) {
            version = d.Label3->text();
            maker = d.Label4->text();
            link = d.Label5->toolTip();
            d.grab().save(qEnvironmentVariable("RS_BINARY_DIR") + "/quandrelo-about.png");
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        });
        form->HelpAboutAction->trigger();
        QCOMPARE(version, Q("Версия 1.4.0.49"));
        QCOMPARE(maker, QStringLiteral("(c) %1 Maker").arg(QDate::currentDate().year()));
        QCOMPARE(link, Q("mailto:help@example.org"));
    }

    void aSerialNetworkCopiedFromTheFocusedOneMustTakeAnotherPort() {
        TQuandrelo q = TwoSerials();
        auto form = Open(&q);
        QCOMPARE(Current(form->ListView1), Q("net01"));
        OnNextDialog<TNetSerialDialog>([](TNetSerialDialog& d) {
            QCOMPARE(d.Edit1->text(), Q("net02"));
            QCOMPARE(d.ComboBox1->currentText(), Q("/dev/tty_net01"));
            QCOMPARE(ClickForBox(d.Button1), Q("Введенное имя порта уже существует в списке сетей"));
            QVERIFY(d.isVisible());
            d.ComboBox1->setEditText({});
            QTest::keyClicks(d.ComboBox1, "/dev/ttyS7");
            QCOMPARE(ClickForBox(d.Button1), QString());
        });
        form->NetAddSerialAction->trigger();
        QCOMPARE(Captions(form->ListView1), QStringList({"net01", "net02", "net03"}));
        QCOMPARE(Current(form->ListView1), Q("net02"));
        QVERIFY(form->ListView1->currentItem()->isSelected());
        QCOMPARE(form->ListView2->topLevelItemCount(), 0);  // devices are never copied
        QCOMPARE(form->Config.Network(2).port, std::string("/dev/ttyS7"));
        QVERIFY(form->Modified);
        QCOMPARE(form->StatusPanel2->text(), Q("сетей: 3; устройств: 2"));

        OnNextDialog<TNetEthernetDialog>([](TNetEthernetDialog& d) { d.reject(); });
        form->NetAddEthernetAction->trigger();
        QCOMPARE(form->Config.NetworkCount(), 3);
    }

    void aDeviceAfterAddressFiveGetsSixAndItsSettings() {
        TQuandrelo q = TwoSerials();
        auto form = Open(&q);
        OnNextDialog<TDeviceDialog>([](TDeviceDialog& d) {
            QCOMPARE(d.Edit3->text(), Q("device01"));
            QCOMPARE(d.Edit1->text(), Q("6"));
            QCOMPARE(d.Edit2->text(), Q("700"));
            QCOMPARE(d.Edit4->text(), Q("4"));
            QCOMPARE(d.Edit5->text(), Q("900"));
            QVERIFY(d.CheckBox1->isEnabled() && d.CheckBox1->isChecked());
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        });
        form->DeviceAddAction->trigger();
        QCOMPARE(Current(form->ListView2), Q("device01 (ВАРНОКО-ТиЭЛ)"));
        QCOMPARE(form->Config.Network(0).Device(1).address, 6);
        QCOMPARE(form->ListView2->currentItem()->text(1), Q("6"));
    }

    void aSecondDeviceOfAnEthernetNetworkIsRefused() {
        TQuandrelo plant = opcfixture::Plant();
        auto form = Open(&plant);
        form->ListView1->setCurrentItem(form->ListView1->topLevelItem(1));
        OnNextDialog<TDeviceDialog>([](TDeviceDialog& d) {
            QVERIFY(!d.Edit1->isEnabled());
            QCOMPARE(d.Edit1->text(), Q("1"));
            QCOMPARE(ClickForBox(d.Button1), Q("Введенный адрес устройства уже существует в данной сети"));
        });
        form->DeviceWenxAddAction->trigger();
        QCOMPARE(form->Config.Network(1).DeviceCount(), 1);
        QVERIFY(!form->Modified);
    }

    void deletingNetworksAsksOnceAndOnlyYesActs() {
        auto q = std::make_unique<TQuandrelo>(TwoSerials());
        auto extra = std::make_unique<TOPCCfgNetwork>();
        extra->name = "net05";
        extra->type = 1;
        q->AddNetwork(std::move(extra));
        auto form = Open(q.get());
        for (int i = 0; i < 3; ++i) form->ListView1->topLevelItem(i)->setSelected(true);
        for (const char* answer : {"Нет", "Отмена"}) {
            SeenBox seen = WithBox([&] { form->NetDeleteAction->trigger(); }, Q(answer));
            QCOMPARE(seen.Text, Q("Удалить 3 выбранные сети?"));
            QCOMPARE(form->Config.NetworkCount(), 3);
        }
        QVERIFY(!form->Modified);
        WithBox([&] { form->NetDeleteAction->trigger(); }, Q("Да"));
        QCOMPARE(form->Config.NetworkCount(), 0);
        QCOMPARE(form->StatusPanel2->text(), Q("сетей: 0; устройств: 0"));
        QVERIFY(form->Modified);
        QVERIFY(!form->NetDeleteAction->isEnabled() && !form->DeviceAddAction->isEnabled());
    }

    void deletingTheLastRowFocusesTheOneBefore() {
        TQuandrelo q = TwoSerials();
        auto form = Open(&q);
        QTest::mouseClick(form->ListView1->viewport(), Qt::LeftButton, {},
                          form->ListView1->visualItemRect(form->ListView1->topLevelItem(1)).center());
        QCOMPARE(Current(form->ListView1), Q("net03"));
        SeenBox seen = WithBox([&] { form->NetDeleteAction->trigger(); }, Q("Да"));
        QCOMPARE(seen.Text, Q("Удалить сеть \"net03\"?"));
        QCOMPARE(Captions(form->ListView1), QStringList({"net01"}));
        QCOMPARE(Current(form->ListView1), Q("net01"));
        QCOMPARE(form->ListView2->topLevelItemCount(), 1);
        // The only device goes: nothing is left to focus.
        WithBox([&] { form->DeviceDeleteAction->trigger(); }, Q("Да"));
        QCOMPARE(form->ListView2->topLevelItemCount(), 0);
        QVERIFY(!form->DeviceEditAction->isEnabled());
        QCOMPARE(form->StatusPanel2->text(), Q("сетей: 1; устройств: 0"));
    }
};

RS_WINDOW_TEST(MainFormTest);
#include "MainFormTest.moc"
