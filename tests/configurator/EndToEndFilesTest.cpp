// The configurator end to end on files: a configuration of each firmware
// line opened through the file dialog, every node of the tree visited with
// the keys, one value changed in every page through the page's own editor,
// saved, opened again and compared with the fixture as the comparison
// window compares: exactly the changed fields differ.

#include <QApplication>

#include <filesystem>
#include <functional>
#include <memory>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "compare/Compareconfigs.h"
#include "configurator/Configksxframeunit.h"
#include "configurator/Ksxeditordialogunit.h"
#include "configurator/MainFormFixture.h"
#include "configurator/core/Configaigrid.h"
#include "configurator/core/Configaoframe.h"
#include "configurator/core/Configcpframe.h"
#include "configurator/core/Configctgrid.h"
#include "configurator/core/Configctlframe.h"
#include "configurator/core/Configdiframe.h"
#include "configurator/core/Configdisplayframe.h"
#include "configurator/core/Configdisplaypageframe.h"
#include "configurator/core/Configdoframe.h"
#include "configurator/core/Configipframe.h"
#include "configurator/core/Configschedulegrid.h"
#include "configurator/core/Configsmgrid.h"
#include "configurator/core/Configtmrgrid.h"
#include "configurator/core/Configttlgrid.h"
#include "configurator/editors/Configgeneralframe.h"
#include "configurator/editors/Configkvd2frameunit.h"
#include "configurator/editors/Kvd2dialogsunit.h"
#include "support/SchemePageForge.h"
#include "support/ScreenshotFolder.h"
#include "support/WindowTests.h"
#include "tests/compare/CompareHtmlRows.h"
#include "ui/EditorGrid.h"
#include "ui/Editwidgets.h"
#include "ui/GridClicks.h"
#include "ui/ModalBoxes.h"

using namespace configuratortest;
using testsupport::ScreenshotFolder;

namespace {

enum class TEndToEndLine { Line1x, Line20, Line21, Line22, Line21Bare };

std::unique_ptr<TRegConfig> EndToEndFixture(TEndToEndLine line) {
    const bool is1x = line == TEndToEndLine::Line1x;
    const std::uint32_t firmware = line == TEndToEndLine::Line1x   ? RegVersion(1, 8, 1)
                                   : line == TEndToEndLine::Line20 ? RegVersion(2, 0, 5)
                                   : line == TEndToEndLine::Line22 ? RegVersion(2, 2, 1)
                                                                   : RegVersion(2, 1, 160);
    testsupport::ConfigBuilder b(firmware);
    if (line == TEndToEndLine::Line21Bare) {
        b.AI(0).DI(2).Pages(1, 16);
    } else {
        b.AI(4).AO(is1x ? 0 : 2).DI(3).DO(is1x ? 8 : 4).PowerSupplies(is1x ? 0 : 2);
        b.Pages(2, line == TEndToEndLine::Line21 ? 16 : is1x || line == TEndToEndLine::Line22 ? 6 : 12);
        b.Schedule();
        // A recorder has its tablo page from 2.1 on.
        if (line != TEndToEndLine::Line1x && line != TEndToEndLine::Line20) b.Tablo();
    }
    if (is1x) b.Device().Model(6);
    if (is1x) b.RTDNominals(0x7F);
    // The summators', counters' and timers' capability bits go with them.
    if (line == TEndToEndLine::Line1x || line == TEndToEndLine::Line20)
        b.Summators(2).Counters(2).Device().Options(1u << 1 | 1u << 2);
    if (line == TEndToEndLine::Line21) {
        b.Totalisers(3).Timers(2).Regulators(2).Schemes().UserTables(2).TagFields(4);
        b.Device().Options(1u << 3 | 1u << 10 | 1u << 15 | 1u << 24 | 1u << 27);
    }
    if (line == TEndToEndLine::Line22) b.Totalisers(3).Timers(2).Device().Options(1u << 3);
    auto c = b.Make();
    c->Info.FactoryNumber = 4711;
    if (line == TEndToEndLine::Line21) {
        c->Info.SchemeWord |= 1;
        testsupport::GiveSchemeScreen(c->Info, 320, 240, 16);
        c->Info.BuildDerivedTables();
        c->MS.Pages[1] = testsupport::SchemePage(23, 2, 320, 240, testsupport::PackedSchemePicture(320, 240));
        c->MS.Pages[1].Widgets = {testsupport::SchemeWidget(5, 10, 10, 80, 30)};
        c->MS.Pages[1].Header[0] = 1;
        TRegCPConfigItem panel;
        panel.Address = 2;
        panel.Time = 5;
        panel.Text = "T=%5.1a1";
        c->CP.Items = {panel};
        c->KVD2v1.AddDevice({9, 1})->Displays.emplace_back().DisplayTime = 2;
    }
    testsupport::ShowFirstChannel(*c);
    return c;
}

// Answers the next popup menu until `watch` is dropped: with `choose`, by
// its first entry that is neither checked nor a submenu, else the first
// such entry of its first submenu; else, or with nothing to choose, by
// closing it as Escape would.
void EndToEndClickFreeEntry(QMenu& menu, const std::shared_ptr<bool>& shown, bool choose);
void EndToEndAnswerMenu(std::weak_ptr<bool> watch, bool choose, QMenu* inside = nullptr) {
    QTimer::singleShot(0, [watch, choose, inside] {
        auto shown = watch.lock();
        if (!shown) return;
        auto* menu = inside ? inside : qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) return EndToEndAnswerMenu(watch, choose, inside);
        EndToEndClickFreeEntry(*menu, shown, choose);
    });
}
void EndToEndClickFreeEntry(QMenu& menu, const std::shared_ptr<bool>& shown, bool choose) {
    for (QAction* a : menu.actions())
        if (choose && !a->isSeparator() && !a->menu() && a->isEnabled() && !a->isChecked()) {
            *shown = true;
            QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(a).center());
            return;
        }
    for (QAction* a : menu.actions())
        if (choose && a->menu() && a->isEnabled()) {
            menu.setActiveAction(a);
            QTest::keyClick(&menu, Qt::Key_Right);
            return EndToEndAnswerMenu(shown, choose, a->menu());
        }
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

// Changes one cell through the editor its click opens: a line edit gets
// the text, a combo its next entry, a check box toggles, a button's menu
// gives its first free entry. False when no such editor came.
bool EndToEndEditCell(EditorGrid& grid, int col, int row, const char* text = nullptr) {
    auto menuShown = std::make_shared<bool>(false);
    // Scrolled into view, as a user would.
    grid.scrollTo(grid.model()->index(row - grid.FixedRows(), col - grid.FixedCols()));
    EndToEndAnswerMenu(menuShown, !text);
    ClickCell(grid, col, row);
    QWidget* editor = grid.Editor();
    if (auto* box = dynamic_cast<TButtonEdit*>(editor)) editor = box->Edit;
    if (text) {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line) return false;
        line->selectAll();
        line->insert(QString::fromUtf8(text));  // as typed: the test keys are ASCII only
        QTest::keyClick(line, Qt::Key_Return);
        return true;
    }
    // A check box toggles on the click and stores as its editor closes.
    if (qobject_cast<QCheckBox*>(editor)) return true;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        QTest::keyClick(combo, Qt::Key_Down);
        return true;
    }
    if (auto* button = qobject_cast<QPushButton*>(editor); button && !*menuShown) {
        menuShown = std::make_shared<bool>(false);
        EndToEndAnswerMenu(menuShown, true);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    return QTest::qWaitFor([&menuShown] { return *menuShown; }, 2000);
}

EditorGrid& EndToEndGrid(QWidget& page) { return *page.findChild<EditorGrid*>(); }

bool EndToEndNextEntry(QComboBox* combo) {
    if (!combo || !combo->isEnabled() || combo->currentIndex() + 1 >= combo->count()) return false;
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    return true;
}

// The script page's editor compiles its program and exits, which stores
// the image.
bool EndToEndCompileProgram(QWidget& page) {
    auto& frame = dynamic_cast<TConfigKSXFrame&>(page);
    bool stored = false;
    QTimer::singleShot(0, &frame, [&frame, &stored] {
        QTRY_VERIFY(frame.Dialog() && frame.Dialog()->isVisible());
        frame.Dialog()->Action("CompileAction")->trigger();
        stored = !frame.Dialog()->ImageStream.empty();
        frame.Dialog()->Action("FileExitAction")->trigger();
    });
    for (auto* b : frame.findChildren<QPushButton*>())
        if (b->text() == "Редактор" && b->isEnabled()) QTest::mouseClick(b, Qt::LeftButton);
    return stored;
}

// Runs the dialog an action of a page opens: filled in, then OK.
template <class Dialog>
bool EndToEndRunPageDialog(QAction* action, std::function<void(Dialog&)> fill) {
    bool shown = false;
    WhenShown<Dialog>([&shown, fill](Dialog& d) {
        shown = true;
        fill(d);
        d.btnOk->click();
    });
    action->trigger();
    return shown;
}

TConfigKVD2Frame& EndToEndIndicators(QWidget& page) { return dynamic_cast<TConfigKVD2Frame&>(page); }

// How each page is edited; a kind missing here has nothing a user edits
// on its page (the roots, the active events overview).
struct TEndToEndEdit {
    TSectionKind Kind;
    std::function<bool(QWidget& page)> Edit;
};

const TEndToEndEdit EndToEndEdits[] = {
    {skAI, [](QWidget& p) { return EndToEndEditCell(EndToEndGrid(p), aicDescription, AIGridRow(0, 0), "насос"); }},
    {skAO, [](QWidget& p) { return EndToEndEditCell(EndToEndGrid(p), TAOFrameModel::colDescription, 2, "клапан"); }},
    {skDI, [](QWidget& p) { return EndToEndEditCell(EndToEndGrid(p), TDIFrameModel::colLabel, 2, "дверь"); }},
    {skDO, [](QWidget& p) { return EndToEndEditCell(EndToEndGrid(p), TDOFrameModel::colLabel, 2, "сирена"); }},
    // The delay where the firmware has one, else the first action.
    {skIP,
     [](QWidget& p) {
         return EndToEndEditCell(EndToEndGrid(p), TIPFrameModel::colOnDelay, 1, "3") ||
                EndToEndEditCell(EndToEndGrid(p), TIPFrameModel::colAction1, 1);
     }},
    {skSM, [](QWidget& p) { return EndToEndEditCell(EndToEndGrid(p), 1, smrLabel, "смена"); }},
    {skCT, [](QWidget& p) { return EndToEndEditCell(EndToEndGrid(p), 1, ctrLabel, "пуски"); }},
    {skTTL, [](QWidget& p) { return EndToEndEditCell(EndToEndGrid(p), ttcLabel, 2, "пар"); }},
    {skTMR, [](QWidget& p) { return EndToEndEditCell(EndToEndGrid(p), tmcLabel, 1, "продувка"); }},
    {skSchedule, [](QWidget& p) { return EndToEndEditCell(EndToEndGrid(p), sccEnabled, 2); }},
    {skCtl, [](QWidget& p) { return EndToEndEditCell(EndToEndGrid(p), 2, crLabel + 1, "котёл"); }},
    {skCP, [](QWidget& p) { return EndToEndEditCell(EndToEndGrid(p), TCPFrameModel::colTime, 1, "7"); }},
    {skUserTables, [](QWidget& p) { return EndToEndEditCell(EndToEndGrid(p), 2, 1, "градуировка"); }},
    {skDisplay, [](QWidget& p) { return EndToEndEditCell(EndToEndGrid(p), TDisplayFrameModel::colBackground, 1); }},
    // A channel for the second trend, else, with no channel left, the colour
    // of the first.
    {skDisplayPage,
     [](QWidget& p) {
         return EndToEndEditCell(EndToEndGrid(p), TDisplayPageFrameModel::colChannel, 2) ||
                EndToEndEditCell(EndToEndGrid(p), TDisplayPageFrameModel::colColor, 1);
     }},
    {skTablo, [](QWidget& p) { return EndToEndEditCell(EndToEndGrid(p), 1, 1); }},
    {skKSX, EndToEndCompileProgram},
    // A screen for the first indicator of the first generation, an
    // indicator of the second.
    {skKVD2,
     [](QWidget& p) {
         return EndToEndRunPageDialog<TKVD2ItemDialog>(EndToEndIndicators(p).KVD2DisplayAddAction,
                                                       [](TKVD2ItemDialog& d) { d.edtDisplayTime->setValue(6); });
     }},
    {skKVD2v2,
     [](QWidget& p) {
         return EndToEndRunPageDialog<TKVD2DeviceDialog>(EndToEndIndicators(p).KVD2TabloAddAction,
                                                         [](TKVD2DeviceDialog& d) { d.edtAddress->setValue(30); });
     }},
    {skGeneral, [](QWidget& p) { return EndToEndNextEntry(static_cast<TConfigGeneralFrame&>(p).cbbDIOLogSpeed); }},
};

// The rows of the comparison page that differ or that one side lacks, as
// "section > channel > caption: left | right" without the anchors.
QStringList EndToEndDifferences(const TRegConfig& before, const TRegConfig& after) {
    std::string html;
    CompareConfigsToHtml(before, after, "1", html, "2");
    const auto plain = [](std::string text) {
        for (std::size_t at; (at = text.find('<')) != std::string::npos;) text.erase(at, text.find('>', at) - at + 1);
        return text;
    };
    QStringList out;
    std::vector<std::string> groups;
    for (const comparetest::HtmlRow& row : comparetest::ReadHtmlRows(html)) {
        if (row.Group) {
            groups.resize(std::size_t(row.Level));
            groups.push_back(plain(row.Caption));
            continue;
        }
        const bool oneSided = row.HasLeft() != row.HasRight();
        if (row.Mark != "&#8800;" && !oneSided) continue;
        std::string path;
        for (std::size_t i = 0; i < std::size_t(row.Level) && i < groups.size(); ++i) path += groups[i] + " > ";
        out << QString::fromStdString(path + plain(row.Caption) + ": " + plain(row.Left) + " | " + plain(row.Right));
    }
    return out;
}

// Opens the file through the File menu's open dialog.
void EndToEndOpen(TPagesShell& shell, const std::string& file) {
    // A first dialog starts in the current folder: the test's own.
    const QString before = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(std::filesystem::path(file).parent_path().string()));
    QString folder;
    WhenShown<QFileDialog>([file, &folder](QFileDialog& d) {
        folder = d.directory().absolutePath();
        ChooseInFileDialog(d, QString::fromStdString(file));
    });
    shell.Form.Action("FileOpenAction")->trigger();  // as the File menu's entry
    QDir::setCurrent(before);
    QCOMPARE(folder, QString::fromStdString(std::filesystem::path(file).parent_path().string()));
}

}  // namespace

class EndToEndFilesTest : public QObject {
    Q_OBJECT
    // One folder for every case: a file dialog starts where the last one
    // was left, which must stay a folder of the test's own.
    testsupport::TempDir Folder;

private Q_SLOTS:
    void EveryPageEditedSavedAndCompared_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<QStringList>("expected");
        const QString ai = "Аналоговые входы > АВ1 > Описание:  | насос";
        const QString ao = "Аналоговые выходы > АЕ1 > Описание:  | клапан";
        const QString di = "Дискретные входы > ДВ1 > Описание:  | дверь";
        // A reference to a channel shows the channel's description, so
        // references to the described input read otherwise too.
        const QString background = "Экран > Страница 1 > Фон: черный | белый";
        const QString trend1 = "Экран > Страница 1 > Тренд 1 > Канал: АВ1 | АВ1 (насос)";
        // A trend given a channel brings its scale, colour and width along.
        QStringList trends;
        for (const char* page : {"1", "2"})
            for (const char* row : {"Канал:  нет | АВ1 (насос)", "Масштаб:  | 0,0 ... 20,0 мА", "Цвет:  | синий",
                                    "Толщина:  | 1"})
                trends << QString("Экран > Страница %1 > Тренд 2 > %2").arg(page, row);
        const QString tablo = "Экран > Страница \"Табло\" > Канал [1, 1]:  нет | АВ1 (насос)";
        const QStringList sm = {"Сумматоры > СМ1 > Канал: АВ1 | АВ1 (насос)", "Сумматоры > СМ1 > Описание:  | смена",
                                "Сумматоры > СМ2 > Канал: АВ1 | АВ1 (насос)"};
        const QString ct = "Счетчики > СЧ1 > Описание:  | пуски";
        const QString ttl = "Сумматоры > СМ1 > Описание:  | пар";
        const QString tmr = "Таймеры > Т1 > Описание:  | продувка";
        const QString schedule = "Расписание > №1 > Работа: выкл | вкл";
        const QString logSpeed = "Общие настройки > Период записи ДВ,Р: 1 сек. | 2,5 сек.";
        const QString supplyAction = "Источники питания ИП > ИП1 > Уставка №1 > Действие №1: нет | ";
        QTest::newRow("1.x") << int(TEndToEndLine::Line1x)
                             << QStringList{"Общие настройки > Период записи ДВ,Р: 0,1 сек. | 0,5 сек.", ai, di, background,
                                               trend1}
                                    + trends + sm + QStringList{ct, schedule};
        QTest::newRow("2.0") << int(TEndToEndLine::Line20)
                             << QStringList{logSpeed, ai, ao, di, supplyAction + "авария ПТД", background, trend1}
                                    + trends + sm + QStringList{ct, schedule};
        QTest::newRow("2.1 with every part")
            << int(TEndToEndLine::Line21)
            << QStringList{logSpeed, ai, ao, di, "Дискретные выходы > Выход №1 > Описание:  | сирена",
                           "Источники питания ИП > ИП1 > Уставка №1 > Задержка вкл: 0,0 | 3,0", background,
                           trend1}
                   + trends
                   + QStringList{tablo,
                                 // The compiled default program.
                                 "Программа > Code: 0 | 108", "Программа > RAM: 0 | 16384",
                                 "Программа > CRC: 00000000 | 66CBEDAE",
                                 "Таблицы > Таблица №1 > Описание:  | градуировка",
                                 "Регуляторы > Рег1 > Описание:  | котёл", ttl, tmr, schedule,
                                 "Табло > Экран №1 > Время, сек: 5 | 7",
                                 // The remote indicators of either generation.
                                 "Табло > №1 > Экран №2 > Время:  | 6", "Табло > №1 > Адрес:  | 30",
                                 "Табло > №1 > Интерфейс:  | RS-485 №1"};
        QTest::newRow("2.2") << int(TEndToEndLine::Line22)
                             << QStringList{logSpeed, ai, ao, di, supplyAction + "событие", background, trend1} + trends
                                    + QStringList{tablo, ttl, tmr, schedule};
        QTest::newRow("2.1 with discrete inputs only")
            << int(TEndToEndLine::Line21Bare)
            << QStringList{logSpeed, di, background, "Экран > Страница 1 > Тренд 1 > Канал: ДВ1 | ДВ1 (дверь)",
                           "Экран > Страница 1 > Тренд 1 > Цвет: синий | зеленый"};
    }

    void EveryPageEditedSavedAndCompared() {
        QFETCH(int, line);
        QFETCH(QStringList, expected);
        TPagesShell shell;
        const std::string name = std::to_string(line);
        const std::string fixture = SaveFixture(*EndToEndFixture(TEndToEndLine(line)), Folder.File(name + "-fixture.cfg"));
        const std::string file = SaveFixture(*EndToEndFixture(TEndToEndLine(line)), Folder.File(name + ".cfg"));
        EndToEndOpen(shell, file);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(shell.Form.Document().FileName, file);

        // Down the tree with the keys, each page edited once it shows.
        QTreeWidget* tree = shell.Form.Tree();
        tree->setFocus();
        tree->setCurrentItem(tree->topLevelItem(0));
        QStringList visited;
        std::vector<TNodeKey> skipped;
        for (QTreeWidgetItem* last = nullptr; tree->currentItem() != last;) {
            last = tree->currentItem();
            visited << last->text(0);
            const TNodeKey key = TNodeKey::FromPacked(last->data(0, Qt::UserRole).toUInt());
            QWidget* page = shell.Form.Pages()->currentWidget();
            if (HasFrame(TSectionKind(key.Kind))) QCOMPARE(page, shell.Form.FrameOf(TSectionKind(key.Kind)).Page);
            bool edited = false;
            for (const auto& e : EndToEndEdits)
                if (e.Kind == key.Kind) {
                    QVERIFY2(e.Edit(*page), qPrintable(last->text(0)));
                    edited = true;
                }
            if (!edited) skipped.push_back(key);
            tree->setFocus();
            if (last->childCount() && !last->isExpanded()) QTest::keyClick(tree, Qt::Key_Right);
            QTest::keyClick(tree, Qt::Key_Down);
        }
        // Every node was reached, and only the roots and the overview of
        // active events, which show nothing to edit, went unedited.
        QStringList nodes;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) nodes << (*it)->text(0);
        QCOMPARE(visited, nodes);
        for (const TNodeKey key : skipped) {
            const bool nothingToEdit = key.Kind == skRecorder || key.Kind == skChannels ||
                                       key.Kind == skFunctions || key.Kind == skEvents;
            QVERIFY2(nothingToEdit, qPrintable(QString::number(key.Kind)));
        }

        // The indicator screen added without elements asks once.
        const std::size_t asked = TEndToEndLine(line) == TEndToEndLine::Line21 ? 1 : 0;
        QCOMPARE(shell.Prompt.Shown.size(), asked);
        shell.Prompt.Shown.clear();

        QTRY_VERIFY(shell.Form.Action("FileSaveAction")->isEnabled());
        shell.Form.Action("FileSaveAction")->trigger();
        QVERIFY2(shell.Prompt.Shown.empty(), shell.Prompt.Shown.empty() ? "" : shell.Prompt.Shown[0].second.c_str());
        QVERIFY(!shell.Form.Document().Modified());

        EndToEndOpen(shell, file);
        if (QTest::currentTestFailed()) return;
        QVERIFY(!shell.Form.Document().Modified());
        TRegConfig before;
        before.LoadFromFile(fixture);
        const QStringList differences = EndToEndDifferences(before, shell.Config());
        if (differences != expected) qWarning("%s", qPrintable(differences.join("\n")));
        QCOMPARE(differences, expected);
        if (TEndToEndLine(line) == TEndToEndLine::Line21) {
            shell.Form.SelectNode({skDisplayPage, 0});
            QVERIFY(shell.Form.grab().save(ScreenshotFolder() + "/mervane-end-to-end.png"));
        }
    }

    // The window destroyed, not closed, with a cell editor open and changed:
    // the page stores the edit while the configuration still lives (it was
    // freed first).
    void DestroyedWithAnOpenCellEditor() {
        auto shell = std::make_unique<TPagesShell>();
        shell->Load(*EndToEndFixture(TEndToEndLine::Line21));
        auto& grid = EndToEndGrid(*shell->Form.FrameOf(skSchedule).Page);
        QVERIFY(shell->Form.SelectNode({skSchedule, 0}));
        const TRegConfig& config = shell->Config();
        const bool before = config.Schedule[0].Enabled != 0;
        ClickCell(grid, sccEnabled, 2);
        auto* box = qobject_cast<QCheckBox*>(grid.Editor());
        QVERIFY(box);
        QCOMPARE(box->isChecked(), !before);  // the click ticks the box it opens
        QCOMPARE(config.Schedule[0].Enabled != 0, before);  // still in the editor
        // The grid goes while the form's configuration lives: what it holds
        // then is what the page stored (the sanitizer build reads freed
        // memory here without the order).
        int storedAtTheEnd = -1;
        QObject::connect(&grid, &QObject::destroyed, [&] { storedAtTheEnd = config.Schedule[0].Enabled != 0; });
        shell.reset();
        QCOMPARE(storedAtTheEnd, int(!before));
    }
};

RS_WINDOW_TEST(EndToEndFilesTest);
#include "EndToEndFilesTest.moc"
