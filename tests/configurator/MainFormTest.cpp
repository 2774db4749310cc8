#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QtTest>

#include <algorithm>
#include <filesystem>

#include "configurator/Mervaneapp.h"
#include "configurator/core/Mainformstartup.h"
#include "configurator/MainFormFixture.h"
#include "platform/Registry.h"
#include "platform/RegistryIniFile.h"
#include "support/WindowTests.h"
#include "ui/Utilsunit.h"

using namespace configuratortest;

namespace {

constexpr std::uint32_t BitTextPanels = 1u << 10;  // 113.2
constexpr std::uint32_t BitIndicators = 1u << 24;  // 115.0

void ClickItem(QTreeWidget* tree, QTreeWidgetItem* item) {
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

bool FailsCompression() noexcept { return false; }

}  // namespace

class MainFormTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void StartsEmpty() {
        TWindow w;
        QCOMPARE(w.Outline(), QStringList{"конфигурация не загружена"});
        QCOMPARE(w.Form.windowTitle(), QString("Mervane"));
        QVERIFY(w.Log.Calls.empty());  // an empty configuration binds no frame
        w.Form.Updater().Update();
        QVERIFY(!w.Form.Action("FileSaveAction")->isEnabled());
        QVERIFY(!w.Form.Action("FileSaveAsAction")->isEnabled());
        QVERIFY(!w.Form.Action("FilePrintAction")->isEnabled());
        QVERIFY(!w.Form.Action("FilePropertiesAction")->isEnabled());
        QVERIFY(w.Form.Action("FileOpenAction")->isEnabled());
        QVERIFY(!w.Form.Action("TTAction")->isVisible());
        QVERIFY(w.Prompt.Shown.empty());
    }

    void TreeFollowsTheDevice() {
        struct Case {
            const char* what;
            std::unique_ptr<TRegConfig> config;
            QStringList outline;
        };
        auto full = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).AI(2).AO(1).DI(1).DO(1).Pages(1, 16).Make();
        auto old22 = testsupport::ConfigBuilder(RegVersion(2, 2, 1)).AI(2).DO(2).Pages(0, 6).Make();
        auto old15 = testsupport::ConfigBuilder(RegVersion(1, 5, 3)).AI(1).Schedule().Pages(0, 6).Make();
        auto bare = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).AI(0).Pages(0, 6).Make();
        const QStringList roots{"Регистратор №0", "Каналы", "Доп. функции", "Отображение", "Общие настройки",
                                "Активные события"};
        Case cases[] = {
            {"all channel pages", std::move(full),
             {"Регистратор №0", "Каналы", "  Аналоговые входы", "  Аналоговые выходы", "  Дискретные входы",
              "  Дискретные выходы", "Доп. функции", "Отображение", "  Страница 1", "Общие настройки",
              "Активные события"}},
            {"2.2.1: no discrete outputs", std::move(old22),
             {"Регистратор №0", "Каналы", "  Аналоговые входы", "Доп. функции", "Отображение", "Общие настройки",
              "Активные события"}},
            {"1.5: no schedule", std::move(old15),
             {"Регистратор №0", "Каналы", "  Аналоговые входы", "Доп. функции", "Отображение", "Общие настройки",
              "Активные события"}},
            {"none of them", std::move(bare), roots},
        };
        for (auto& c : cases) {
            TWindow w;
            w.Show(*c.config);
            QVERIFY2(w.Outline() == c.outline, c.what);
        }
    }

    void RootsCannotBeCollapsed() {
        TWindow w;
        w.Show(*PlantConfig());
        w.Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Form));
        QTreeWidgetItem* channels = w.Item({skChannels, 0});
        QVERIFY(channels && channels->isExpanded());
        ClickItem(w.Form.Tree(), channels);
        QTest::keyClick(w.Form.Tree(), Qt::Key_Left);
        QTest::mouseDClick(w.Form.Tree()->viewport(), Qt::LeftButton, {},
                           w.Form.Tree()->visualItemRect(channels).center());
        QVERIFY(channels->isExpanded());
        channels->setExpanded(false);  // nor from code
        QVERIFY(channels->isExpanded());
        for (int i = 0; i < channels->childCount(); ++i) QCOMPARE(channels->child(i)->childCount(), 0);
    }

    void TwoTabloNodesOpenTheirOwnPages() {
        TWindow w;
        auto c = PlantConfig();
        c->Info.Options |= BitTextPanels | BitIndicators;
        w.Show(*c);
        QTreeWidgetItem* panels = w.Item({skCP, 0});
        QTreeWidgetItem* indicators = w.Item({skKVD2, 0});
        QVERIFY(panels && indicators);
        QCOMPARE(panels->text(0), QString("Табло"));
        QCOMPARE(indicators->text(0), QString("Табло"));
        w.Form.Tree()->setCurrentItem(panels);
        QCOMPARE(w.Form.Pages()->currentWidget(), w.Form.FrameOf(skCP).Page);
        w.Form.Tree()->setCurrentItem(indicators);
        QCOMPARE(w.Form.Pages()->currentWidget(), w.Form.FrameOf(skKVD2).Page);
    }

    // A page is made when first needed and bound as it is made, but for the
    // two that size the window, made with it; a rebuild binds the pages made
    // by then in its order.
    void PagesAreMadeAsNeededAndRebuildsBindThemInOrder() {
        TWindow w;
        w.Show(*PlantConfig());
        // The selection falls to the analog inputs: their page alone is made.
        const std::string ai = std::to_string(unsigned(skAI)), ao = std::to_string(unsigned(skAO));
        const std::string unit = std::to_string(unsigned(skKVD2)), page = std::to_string(unsigned(skDisplayPage));
        QCOMPARE(w.Form.Pages()->currentWidget(), w.Form.FrameOf(skAI).Page);
        QVERIFY(w.Log.Calls == (std::vector<std::string>{unit + ":SetConfig", page + ":SetConfig", page + ":EndEdit",
                                                         unit + ":EndEdit", ai + ":SetConfig", ai + ":Repaint"}));
        QCOMPARE(w.Page(skAO).Config, &w.Form.Document().Config);
        QCOMPARE(w.Log.Calls.back(), ao + ":SetConfig");
        for (auto k = SetConfigOrder.rbegin(); k != SetConfigOrder.rend(); ++k) QVERIFY(w.Form.FrameOf(*k).Frame);
        w.Log.Calls.clear();
        w.Show(*PlantConfig());
        std::vector<std::string> bound;
        for (const auto& call : w.Log.Calls)
            if (call.ends_with(":SetConfig")) bound.push_back(call);
        std::vector<std::string> expected;
        for (TSectionKind k : SetConfigOrder) expected.push_back(std::to_string(unsigned(k)) + ":SetConfig");
        QVERIFY(bound == expected);
        QCOMPARE(w.Page(skAI).Config, &w.Form.Document().Config);
    }

    // Only a page that was made can hold input: the others are not asked.
    void OnlyMadePagesEndEditing() {
        TWindow w;
        w.Show(*PlantConfig());
        w.Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Form));
        ClickItem(w.Form.Tree(), w.Item({skAI, 0}));
        w.Log.Calls.clear();
        ClickItem(w.Form.Tree(), w.Item({skGeneral, 0}));
        QCOMPARE(w.Form.Pages()->currentWidget(), w.Form.FrameOf(skGeneral).Page);
        const std::string ai = std::to_string(unsigned(skAI)), general = std::to_string(unsigned(skGeneral));
        const std::string unit = std::to_string(unsigned(skKVD2)), page = std::to_string(unsigned(skDisplayPage));
        QVERIFY(w.Log.Calls == (std::vector<std::string>{ai + ":EndEdit", page + ":EndEdit", ai + ":EndEdit",
                                                         unit + ":EndEdit", general + ":SetConfig"}));
    }

    void SelectionIsRestoredOrFallsBack() {
        struct Case {
            const char* what;
            std::unique_ptr<TRegConfig> next;
            TNodeKey expected;
        } cases[] = {
            {"same node still there", PlantConfig(4, 2), {skGeneral, 0}},
            {"to analog inputs", PlantConfig(2, 0, 0), {skAI, 0}},
            {"to discrete inputs", PlantConfig(0, 2, 1), {skDI, 0}},
            {"to the first page", PlantConfig(0, 0, 2), {skDisplayPage, 0}},
            {"to the recorder", PlantConfig(0, 0, 0), {skRecorder, 0}},
        };
        for (auto& c : cases) {
            TWindow w;
            w.Show(*PlantConfig(4, 2, 3));
            // A node the next configuration lacks, except in the first case.
            const TNodeKey from = c.expected == TNodeKey{skGeneral, 0} ? TNodeKey{skGeneral, 0}
                                                                       : TNodeKey{skDisplayPage, 2};
            QVERIFY(w.Form.SelectNode(from));
            w.Show(*c.next);
            QVERIFY2(w.Form.GetSelectedNode() == c.expected, c.what);
            QCOMPARE(w.Form.Tree()->currentItem(), w.Item(c.expected));
        }
    }

    void PendingInputIsStoredBeforeAnotherNodeShows() {
        TWindow w;
        w.Show(*PlantConfig());
        // Every page made, so that every one is asked.
        for (TSectionKind k : SetConfigOrder) QVERIFY(w.Form.FrameOf(k).Frame);
        w.Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Form));
        ClickItem(w.Form.Tree(), w.Item({skAI, 0}));
        QCOMPARE(w.Form.Pages()->currentWidget(), w.Form.FrameOf(skAI).Page);
        w.Log.Calls.clear();
        ClickItem(w.Form.Tree(), w.Item({skGeneral, 0}));
        QCOMPARE(w.Form.Pages()->currentWidget(), w.Form.FrameOf(skGeneral).Page);
        // The analog input frame's commit first, then every frame ends
        // editing, the script frame's refresh last.
        QVERIFY(!w.Log.Calls.empty());
        QCOMPARE(w.Log.Calls.front(), std::string("3:EndEdit"));
        std::vector<std::string> expected{"3:EndEdit"};
        for (TSectionKind k : EndEditOrder) expected.push_back(std::to_string(unsigned(k)) + ":EndEdit");
        expected.push_back("19:UpdateView");
        QVERIFY(w.Log.Calls == expected);

        // From a page node: the page frame is told which page to show.
        w.Log.Calls.clear();
        ClickItem(w.Form.Tree(), w.Item({skDisplayPage, 1}));
        QCOMPARE(w.Log.Calls.front(), std::string("24:Apply"));
        QCOMPARE(w.Log.Calls.back(), std::string("22:ShowPage1"));
        QCOMPARE(w.Form.Pages()->currentWidget(), w.Form.FrameOf(skDisplayPage).Page);
    }

    void RefusedApplyKeepsItsNode() {
        TWindow w;
        w.Show(*PlantConfig());
        w.Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Form));
        ClickItem(w.Form.Tree(), w.Item({skDisplayPage, 0}));
        w.Log.ApplyResult[skDisplayPage] = false;
        w.Log.Calls.clear();
        ClickItem(w.Form.Tree(), w.Item({skAI, 0}));
        QCOMPARE(w.Form.GetSelectedNode(), (TNodeKey{skDisplayPage, 0}));
        QCOMPARE(w.Form.Pages()->currentWidget(), w.Form.FrameOf(skDisplayPage).Page);
        QVERIFY(w.Log.Calls == std::vector<std::string>{"22:Apply"});
        // Nor may the configuration be replaced or the window close.
        QVERIFY(!w.Form.ConfirmDiscardChanges());
        QVERIFY(!w.Form.close());
        w.Log.ApplyResult[skDisplayPage] = true;
        ClickItem(w.Form.Tree(), w.Item({skAI, 0}));
        QCOMPARE(w.Form.GetSelectedNode(), (TNodeKey{skAI, 0}));
    }

    void FrameErrorBringsItsNodeIntoView() {
        TWindow w;
        w.Show(*PlantConfig());
        QVERIFY(w.Form.SelectNode({skAI, 0}));
        w.Log.ShownPage = 1;
        w.Page(skDisplayPage).Fail();
        QCOMPARE(w.Form.GetSelectedNode(), (TNodeKey{skDisplayPage, 1}));
        w.Page(skGeneral).Fail();
        QCOMPARE(w.Form.GetSelectedNode(), (TNodeKey{skGeneral, 0}));
        QCOMPARE(w.Form.Pages()->currentWidget(), w.Form.FrameOf(skGeneral).Page);
        QVERIFY(!w.Page(skEvents).OnError);  // the events frame reports nothing
    }

    void TrainingItemFollowsTheSwitch() {
        for (const auto& [args, shown] : std::vector<std::pair<std::vector<std::string>, bool>>{
                 {{"-tt"}, true}, {{"-TT"}, true}, {{"-x"}, false}, {{}, false}, {{"/tt"}, false}}) {
            TWindow w(args);
            QCOMPARE(w.Form.Action("TTAction")->isVisible(), shown);
            QVERIFY(w.Form.Action("TTAction") != nullptr);
        }
        TWindow dash({"-x"});
        QVERIFY(dash.Prompt.Shown.empty());  // "-x" names no file
        QCOMPARE(dash.Form.windowTitle(), QString("Mervane"));
    }

    void CommandLineFileOpensDuringStartUp() {
        testsupport::TempDir dir;
        const std::string file = SaveFixture(*PlantConfig(), dir.File("plant.cfg"));
        {
            TWindow w({"-tt", file});
            QCOMPARE(w.Form.windowTitle(), QString("plant.cfg - Mervane"));
            QVERIFY(w.Form.Action("TTAction")->isVisible());
            QVERIFY(w.Prompt.Shown.empty());
        }
        const std::string missing = dir.File("missing.cfg");
        for (const std::string& name : {missing, std::string("/x")}) {
            TWindow w({name});
            QCOMPARE(w.Errors(), std::vector<std::string>{"Ошибка: файл \"" + name + "\" не найден."});
            QVERIFY(w.Form.Document().Config.Empty);
        }
    }

    void DeviceAddressIsClampedWhenRead() {
        for (const auto& [stored, read] : std::vector<std::pair<std::int32_t, std::uint32_t>>{
                 {0, 1}, {300, 247}, {-1, 247}, {247, 247}, {5, 5}}) {
            TWindow w;
            {
                rtl::TRegistryIniFile ini(ConfiguratorKey, rtl::KEY_WRITE);
                ini.WriteInteger("", "DeviceAddress", stored);
            }
            w.Form.LoadSettings(ConfiguratorKey);
            QCOMPARE(w.Form.DeviceAddress, read);
        }
        // Missing: the current address stays.
        TWindow w;
        w.Form.DeviceAddress = 17;
        w.Form.LoadSettings(ConfiguratorKey);
        QCOMPARE(w.Form.DeviceAddress, 17u);
    }

    void SettingsRoundTrip() {
        testsupport::TempDir dir;
        const std::string a = SaveFixture(*PlantConfig(), dir.File("a.cfg"));
        const std::string b = SaveFixture(*PlantConfig(2), dir.File("b.cfg"));
        testsupport::TempSettings settings;
        {
            TWindow w({}, false);
            w.Form.OpenFile(a, fkByExtension);
            w.Form.OpenFile(b, fkByExtension);
            w.Form.DeviceAddress = 33;
            w.Form.SaveSettings(ConfiguratorKey);
        }
        rtl::TRegistry key;
        QVERIFY(key.OpenKeyReadOnly(std::string(ConfiguratorKey) + "\\MRUList"));
        QCOMPARE(key.ReadString("MRU1"), b);
        QCOMPARE(key.ReadString("MRU2"), a);
        TWindow w({}, false);
        w.Form.LoadSettings(ConfiguratorKey);
        QCOMPARE(w.Form.DeviceAddress, 33u);
        QVERIFY(w.Form.RecentFiles().Items() == (std::vector<std::string>{b, a}));
    }

    void DroppedFilesOpenTheFirst() {
        TWindow w;
        std::vector<std::string> files;
        QList<QUrl> urls;
        for (const char* name : {"first.CFG", "second.cfg", "third.cfg"}) {
            files.push_back(SaveFixture(*PlantConfig(), w.Dir.File(name)));
            urls << QUrl::fromLocalFile(QString::fromStdString(files.back()));
        }
        w.Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Form));
        QMimeData mime;
        mime.setUrls(urls);
        // A drop goes where the drag entered and was taken.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(&w.Form, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(&w.Form, &drop);
        QCOMPARE(w.Form.windowTitle(), QString("first.CFG - Mervane"));
        QCOMPARE(w.Form.Document().FileName, files[0]);
        QVERIFY(w.Form.RecentFiles().Items() == std::vector<std::string>{files[0]});
    }

    void FailedCompressionCheckStillSavesTheSettings() {
        testsupport::TempSettings settings;
        testsupport::TScriptedPrompt prompt;
        QCOMPARE(RunConfigurator({}, FailsCompression), 0);
        QCOMPARE(prompt.Shown.size(), size_t(1));
        QCOMPARE(prompt.Shown[0].second, std::string("Внутренняя ошибка [87]"));
        rtl::TRegistry key;
        QVERIFY(key.OpenKeyReadOnly(ConfiguratorKey));
        QVERIFY(key.ValueExists("DeviceAddress"));
        QVERIFY(key.KeyExists(std::string(ConfiguratorKey) + "\\" + ScreenSectionName("MainForm")));
        QVERIFY(key.KeyExists(std::string(SharedDialogsKey)));
    }
};

RS_WINDOW_TEST(MainFormTest);
#include "MainFormTest.moc"
