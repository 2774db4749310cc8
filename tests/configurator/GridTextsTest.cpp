// The configurator's grids as a user meets them in the Linux fonts: a
// configuration with a page of every kind opened from the command line,
// the section tree walked with the arrow keys, and on every page each grid
// shows its headers and cells whole; a screen reader reads the analog
// inputs as a table.

#include <QAccessible>
#include <QtTest>

#include "configurator/MainFormFixture.h"
#include "configurator/editors/Configaiframe.h"
#include "support/SchemePageForge.h"
#include "support/WindowTests.h"
#include "ui/EditorGrid.h"
#include "ui/GridClicks.h"
#include "ui/GridTexts.h"

using namespace configuratortest;

namespace {

const char* const GridSignalNames[] = {"4-20 мА", "0-5 мА", "0-10 В", "Сопротивление", "Термопара", "ТС"};

// Firmware 2.1.160 with a section of every kind, the analog inputs in
// every signal with the longest parameter captions.
std::unique_ptr<TRegConfig> EveryPageFixture() {
    testsupport::ConfigBuilder b(RegVersion(2, 1, 160));
    b.AI(8).AO(2).DI(3).DO(4).PowerSupplies(2).Pages(2, 16).Schedule().Tablo();
    b.Summators(2).Counters(2).Totalisers(3).Timers(2).Regulators(2).Schemes().UserTables(2).TagFields(4);
    b.Device().Signals({1, 2, 3, 4, 6, 7}).Masks(0x0F, 0x1FFF, 0x01, 0x1F, 0x7F, 0);
    b.Device().Options(1u << 1 | 1u << 2 | 1u << 3 | 1u << 7 | 1u << 10 | 1u << 15 | 1u << 24 | 1u << 27);
    auto c = b.Make();
    c->Info.FactoryNumber = 4711;
    for (std::size_t i = 0; i < c->Info.Signals.size(); ++i) c->Info.Signals[i].Name = GridSignalNames[i];
    for (unsigned i = 0; i < c->AI.size(); ++i) {
        TRegAIConfig& ai = c->AI[i];
        ai.Signal = static_cast<std::uint8_t>(i % 6);
        ai.TCType = 6;
        ai.Wiring = 1;
    }
    c->AI[0].Label = "Давление пара в котле";
    c->AI[2].Function = 1;
    c->AI[2].Units = "МПа";
    c->AI[1].Events[0].LogMode = 1;
    c->Info.SchemeWord |= 1;
    testsupport::GiveSchemeScreen(c->Info, 320, 240, 16);
    c->Info.BuildDerivedTables();
    TRegCPConfigItem panel;
    panel.Address = 2;
    panel.Time = 5;
    panel.Text = "T=%5.1a1";
    c->CP.Items = {panel};
    testsupport::ShowFirstChannel(*c);
    return c;
}

// The shell with the fixture opened from its file, as large as a user's screen.
struct TOpened {
    explicit TOpened(const TRegConfig& config)
        : File(SaveFixture(config, Dir.File("every.cfg"))), Shell({File}, {1600, 900}) {}
    testsupport::TempDir Dir;
    std::string File;
    TPagesShell Shell;
    TMainForm& Form = Shell.Form;
};

}  // namespace

class GridTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyPageShowsItsTextsWhole() {
        TOpened w(*EveryPageFixture());
        QTreeWidget* tree = w.Form.Tree();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(0)).center());
        QStringList cut, pages;
        int grids = 0;
        for (int step = 0; step < 200; ++step) {
            QTreeWidgetItem* item = tree->currentItem();
            QVERIFY(item);
            if (item->childCount() > 0 && !item->isExpanded()) QTest::keyClick(tree, Qt::Key_Right);
            QCoreApplication::processEvents();
            QWidget* page = w.Form.Pages()->currentWidget();
            for (EditorGrid* grid : page->findChildren<EditorGrid*>()) {
                if (!grid->isVisible()) continue;
                ++grids;
                pages << item->text(0);
                // The grid measures its texts once the page has laid it out.
                [[maybe_unused]] const bool whole = QTest::qWaitFor([&] { return CutTexts(*grid).isEmpty(); }, 2000);
                for (const QString& c : CutTexts(*grid)) cut << item->text(0) + " / " + grid->objectName() + ": " + c;
            }
            QTest::keyClick(tree, Qt::Key_Down);
            if (tree->currentItem() == item) break;
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
        // The walk met the grid pages: inputs, outputs, functions, displays, tables.
        QVERIFY2(grids >= 12, qPrintable(pages.join(", ")));
        QVERIFY(w.Shell.Prompt.Shown.empty());
    }

    void aScreenReaderReadsTheAnalogInputs() {
        TOpened w(*EveryPageFixture());
        QTreeWidget* tree = w.Form.Tree();
        QTreeWidgetItem* inputs = nullptr;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0) == QStringLiteral("Аналоговые входы")) inputs = *it;
        QVERIFY(inputs);
        tree->expandAll();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(inputs).center());
        auto* frame = dynamic_cast<TConfigAIFrame*>(w.Form.Pages()->currentWidget());
        QVERIFY(frame);
        EditorGrid& grid = frame->Grid();

        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&grid);
        QVERIFY(iface);
        QAccessibleTableInterface* table = iface->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 4 * 8);
        const int signal = aicSignal - grid.FixedCols();
        QCOMPARE(table->columnDescription(signal), QStringLiteral("Сигнал, тип"));
        QCOMPARE(table->columnDescription(aicDescription - grid.FixedCols()), QStringLiteral("Описание"));
        QCOMPARE(table->rowDescription(0), QStringLiteral("АВ1"));
        QCOMPARE(table->cellAt(0, aicDescription - grid.FixedCols())->text(QAccessible::Name),
                 QStringLiteral("Давление пара в котле"));
        QCOMPARE(table->cellAt(4 * 4, signal)->text(QAccessible::Name), QStringLiteral("ТХА (K)"));

        // The cell the user clicks is the one focused for the reader.
        ClickCell(grid, aicDescription, AIGridRow(1, 0));
        QTRY_COMPARE(grid.Row(), AIGridRow(1, 0));
        QAccessibleInterface* focused = iface->focusChild();
        QVERIFY(focused);
        QVERIFY(focused->state().focused);
        QAccessibleTableCellInterface* place = focused->tableCellInterface();
        QVERIFY(place);
        QCOMPARE(place->rowIndex(), AIGridRow(1, 0) - grid.FixedRows());
        QCOMPARE(place->columnHeaderCells().front()->text(QAccessible::Name), QStringLiteral("Описание"));
        QCOMPARE(place->rowHeaderCells().front()->text(QAccessible::Name), QStringLiteral("АВ2"));
    }
};

RS_WINDOW_TEST(GridTextsTest);
#include "GridTextsTest.moc"
