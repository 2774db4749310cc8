// The channels of a configuration with their ticks: filled from a ".cfg"
// file through the toolbar, from a tape through the view editor's bulk
// add, and read from the recorder emulator over TCP; Space over a
// selection, the two refusals of "Добавить", a reload clearing the ticks
// and a configuration whose groups cannot be built.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>

#include <fstream>
#include <functional>

#include "archivemodel/CfgImportFixtures.h"
#include "archivemodel/Regcfgimp.h"
#include "support/ConfigPartsForge.h"
#include "support/EmulatorSession.h"
#include "support/ScreenshotFolder.h"
#include "support/TapeForge.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "tools/recorder-emulator/ConfigProfiles.h"
#include "tools/recorder-emulator/ControlRecords.h"
#include "ui/Colorcombo.h"
#include "ui/ModalBoxes.h"
#include "ui/Regmodbussetupdialogunit.h"
#include "operations/Regconfigop.h"
#include "viewer/Channelcfgdialog.h"
#include "viewer/Configloaders.h"
#include "viewer/Historyconfigdialog.h"
#include "viewer/Historylistgrid.h"
#include "viewer/core/ViewerArchiveFixture.h"

using namespace archivemodeltest;
using RegArchive::TRegCfgImp;

namespace {

// A 2.x recorder of every kind with its first page holding inputs, an
// output and a discrete input, saved as a ".cfg" file.
std::unique_ptr<TRegConfig> PlantConfig(const std::function<void(TRegConfig&)>& more = {}) {
    return ThroughFile(Recorder(Firmware2x).AI(3).AO(1).DI(2).DO(1).Summators(1).Counters(1).Make(),
                       [&](TRegConfig& c) {
                           c.DisplayPages[0].Label = "Котёл";
                           c.DI[0].ModeIndex = ActiveMode(c, 0);
                           SetSlot(c, 0, 0, ckAI, 0, 1);
                           SetSlot(c, 0, 1, ckAI, 0, 2);  // the same input twice on the page
                           SetSlot(c, 0, 2, ckDI, 0, 3);
                           if (more) more(c);
                       });
}

// Picks `file` in the next open-file dialog.
void ChooseFile(const std::string& file) {
    WhenShown<QFileDialog>([file](QFileDialog& d) {
        ChooseInFileDialog(d, QString::fromStdString(file));
    });
}

QStringList Groups(const QTreeWidget* list) {
    QStringList out;
    for (int g = 0; g < list->topLevelItemCount(); ++g)
        out << list->topLevelItem(g)->text(0) + QString(" %1").arg(list->topLevelItem(g)->childCount());
    return out;
}

QList<QTreeWidgetItem*> Items(const QTreeWidget* list) {
    QList<QTreeWidgetItem*> out;
    for (int g = 0; g < list->topLevelItemCount(); ++g)
        for (int i = 0; i < list->topLevelItem(g)->childCount(); ++i) out << list->topLevelItem(g)->child(i);
    return out;
}

int Ticked(const QTreeWidget* list) {
    int n = 0;
    for (QTreeWidgetItem* i : Items(list)) n += i->checkState(0) == Qt::Checked;
    return n;
}

struct TScene {
    TTempDataHome Home;
    testsupport::TempSettings Settings;
    testsupport::TempDir Dir;
    TScriptedPrompt Prompt;
};

}  // namespace

class ChannelCfgDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void FromAFileWithSpaceTicksAndTheRefusals() {
        TScene s;
        const std::string file = s.Dir.File("plant.cfg");
        const auto plant = PlantConfig();
        plant->SaveToFile(file);
        TRegCfgImp importer(nullptr);
        TRegConfig none;
        Viewer::TChannelCfgDialog d;
        d.SetImporter(&importer);
        d.SetConfig(none);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.ListView1->topLevelItemCount(), 0);
        d.AddAction->trigger();
        QVERIFY(d.isVisible());

        ChooseFile(file);
        d.OpenCfgAction->trigger();
        const QString model = QString::fromStdString(plant->Info.GetModelName());
        QCOMPARE(d.windowTitle(), "Конфигурация \"Котельная 2\" (№4711, " + model + ")");
        QCOMPARE(Groups(d.ListView1), (QStringList{"Аналоговые входы 3", "Аналоговые выходы 1", "Дискретные входы 2",
                                                   "Дискретные выходы 1", "Сумматоры 1", "Счетчики 1",
                                                   "Страница 1 (Котёл) 3", "Журнал событий 1"}));
        const QList<QTreeWidgetItem*> items = Items(d.ListView1);
        QTreeWidgetItem* page = d.ListView1->topLevelItem(6);
        QCOMPARE(page->child(0)->text(0), items[0]->text(0));  // listed under its kind and on the page
        QCOMPARE(page->child(1)->text(0), items[0]->text(0));
        QVERIFY(!plant->Info.TrendColors.empty());
        QVERIFY(!page->child(0)->icon(0).isNull());
        QVERIFY(items[0]->icon(0).isNull());
        const QImage square = page->child(0)->icon(0).pixmap(16, 16).toImage();
        QCOMPARE(square.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(square.pixelColor(8, 8).rgb() & 0xFFFFFF,
                 TColorCombo::ToQColor(static_cast<TColorCombo::TColor>(plant->Info.TrendColors[1])).rgb() & 0xFFFFFF);
        QCOMPARE(items[0]->text(6), QString("T1"));
        QCOMPARE(items.last()->text(0), "№4711 (" + model + ")");
        QCOMPARE(items.last()->text(1), QString());

        d.AddAction->trigger();  // nothing ticked
        QVERIFY(d.isVisible());

        // Five rows selected, one of them focused: Space ticks and unticks them together.
        d.ListView1->setFocus();
        for (int i = 0; i < 5; ++i) items[i]->setSelected(true);
        d.ListView1->setCurrentItem(items[2], 0, QItemSelectionModel::NoUpdate);
        QTest::keyClick(d.ListView1, Qt::Key_Space);
        QCOMPARE(Ticked(d.ListView1), 5);
        QTest::keyClick(d.ListView1, Qt::Key_Space);
        QCOMPARE(Ticked(d.ListView1), 0);
        QTest::keyClick(d.ListView1, Qt::Key_Space);
        QCOMPARE(Ticked(d.ListView1), 5);

        // A reload from the toolbar starts every tick afresh.
        ChooseFile(file);
        d.OpenCfgAction->trigger();
        QCOMPARE(Ticked(d.ListView1), 0);
        Items(d.ListView1)[1]->setCheckState(0, Qt::Checked);
        Items(d.ListView1).last()->setCheckState(0, Qt::Checked);
        d.AddAction->trigger();
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        int selected = 0;
        for (const auto& g : importer.Groups)
            for (const auto& e : g->Channels) selected += e.Selected;
        QCOMPARE(selected, 2);
        QVERIFY(importer.Groups[0]->Channels[1].Selected);
        QVERIFY(importer.Groups.back()->Channels[0].Selected);
        QCOMPARE(d.Config().Info.FactoryNumber, 4711u);

        QCOMPARE(s.Prompt.Shown.size(), size_t(2));
        QCOMPARE(s.Prompt.Shown[0].second, std::string("Конфигурация не загружена"));
        QCOMPARE(s.Prompt.Shown[1].second, std::string("Выберите каналы"));

        const QString out = testsupport::ScreenshotFolder();
        d.show();
        d.FillList();
        d.grab().save(out + "/channels-from-configuration.png");
    }

    void AConfigurationWhoseGroupsFailLeavesAnEmptyList() {
        TScene s;
        TRegCfgImp importer(nullptr);
        Viewer::TChannelCfgDialog d;
        d.SetImporter(&importer);
        d.show();
        d.LoadConfig(*PlantConfig());
        QVERIFY(d.ListView1->topLevelItemCount() > 0);
        // A signal position beyond the input's list: the groups cannot be built.
        auto damaged = PlantConfig();
        damaged->AI[1].Signal = 200;
        SeenBox box;
        AnswerNextBox(box, [](QMessageBox& b) { PressButton(b, "OK"); });
        d.LoadConfig(*damaged);
        QVERIFY(box.Shown);
        QVERIFY2(box.Text.startsWith("Ошибка загрузки конфигурации:\n"), qPrintable(box.Text));
        QCOMPARE(box.Icon, QMessageBox::Critical);
        QCOMPARE(d.ListView1->topLevelItemCount(), 0);
        QVERIFY(importer.Groups.empty());
    }

    void ReadFromTheRecorderEmulatorOverTcp() {
        TScene s;
        testsupport::ArchiveSession rec(emulator::MakeConfigProfile("2.1.100"), testsupport::Link::Tcp, 1, "cfgdlg");
        rec.Connect(testsupport::Link::Tcp, testsupport::SetupReplyTimeoutMs);
        // The recorder serves its own device information and a configuration of its own.
        TRegConfig served;
        Registrator::TRegConfigOp op;
        QVERIFY(op.ReadDeviceInfo(rec.Transport(), 1, {}, &served.Info));
        served.ResizeToDeviceInfo();
        served.SetDefaults();
        served.Empty = 0;
        served.DeviceDescription = "Насосная";
        emulator::InstallConfiguration(rec.Store(), served.Info.FirmwareVersion, testsupport::ExportConfigParts(served));
        const std::string url = "mbtcp://127.0.0.1:" + std::to_string(rec.Emulator().TcpPort());

        TMBSetupDialog2 setup;
        Viewer::ConnectionSetupDialog = &setup;
        struct TReset {
            ~TReset() { Viewer::ConnectionSetupDialog = nullptr; }
        } reset;
        WhenShown<TMBSetupDialog2>([url](TMBSetupDialog2& d) {
            d.RadioEthernet->click();
            d.ComboBox7->setEditText(QString::fromStdString(url));
            d.Button1->click();
        });
        TRegCfgImp importer(nullptr);
        Viewer::TChannelCfgDialog d;
        d.SetImporter(&importer);
        d.show();
        d.ReadFromRegAction->trigger();
        const QString model = QString::fromStdString(served.Info.GetModelName());
        QCOMPARE(d.windowTitle(), QString("Конфигурация \"Насосная\" (№%1, %2)").arg(served.Info.FactoryNumber).arg(model));
        QVERIFY(d.ListView1->topLevelItemCount() > 0);
        QCOMPARE(d.ListView1->topLevelItem(0)->text(0), QString("Аналоговые входы"));
        QCOMPARE(d.Config().DeviceDescription, std::string("Насосная"));
        QVERIFY(s.Prompt.Shown.empty());
    }
};

RS_WINDOW_TEST(ChannelCfgDialogTest);
#include "ChannelCfgDialogTest.moc"
