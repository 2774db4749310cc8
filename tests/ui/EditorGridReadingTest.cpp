// The editor grid as its user reads it: every text whole in the window's
// font over the widths the frame gave, and the cells, their headers and
// the current cell through assistive technology as a screen reader asks.

#include <QAccessible>
#include <QHeaderView>
#include <QVBoxLayout>
#include <QtTest>

#include <string>
#include <vector>

#include "GridClicks.h"
#include "GridTexts.h"
#include "support/WindowTests.h"
#include "ui/EditorGrid.h"
#include "ui/EditorGridParts.h"

namespace {

// An analog input page in miniature: a group over two captions, a header
// that wraps over both header rows, a check box column, a hidden column
// and a column designed wide; three channels, the middle one a resistance
// thermometer with the longest texts.
class TReadingSource : public rtl::TGridSource {
public:
    std::vector<std::string> Names{"Печь 1", "Печь 2", "Пар"};

    void DescribeCell(int Col, int Row, bool, rtl::TGridCellLook& L) override {
        if (Row < 2) {
            static const char* const lower[] = {"", "тип", "параметр", "", "", "", "", ""};
            static const char* const upper[] = {"", "Сигнал", "", "НПИ, ВПИ, Разрядность", "Вкл.", "Описание",
                                                "Скрыто", "гистерезис"};
            L.Text = Row == 1 ? lower[Col] : upper[Col];
            L.WordWrap = true;
            L.HAlign = rtl::TGridHAlign::Center;
            return;
        }
        const int ch = Row - 2;
        switch (Col) {
        case 0: L.Text = "АВ" + std::to_string(ch + 1); break;
        case 1: L.Text = ch == 1 ? "Pt 1.391 (П)" : "20 мА", L.ButtonLook = true; break;
        case 2: L.Text = ch == 1 ? "измерение txc" : ""; break;
        case 3: L.Text = "100,00", L.HAlign = rtl::TGridHAlign::Right; break;
        case 4: L.CheckBox = true, L.Checked = ch != 1; break;
        case 5: L.Text = Names[static_cast<std::size_t>(ch)]; break;
        case 6: L.Text = "никто не видит этот длинный текст"; break;
        default: L.Text = "0,5"; break;
        }
    }
};

struct TReadingFixture {
    TReadingSource Source;
    QWidget Window;
    EditorGrid* Grid;

    TReadingFixture() {
        auto* box = new QVBoxLayout(&Window);
        Grid = new EditorGrid(&Window);
        box->addWidget(Grid);
        Grid->BeginUpdate();
        Grid->SetSize(8, 5);
        Grid->SetFixed(1, 2);
        for (int c = 0; c < 7; ++c) Grid->SetColWidth(c, 30);
        Grid->SetColWidth(6, 0);
        Grid->SetColWidth(7, 120);
        Grid->SetCellSpan(0, 0, 1, 2);
        Grid->SetCellSpan(1, 0, 2, 1);
        for (int c = 3; c < 8; ++c) Grid->SetCellSpan(c, 0, 1, 2);
        Grid->EndUpdate();
        Grid->SetSource(&Source);
        Window.resize(900, 300);
    }
    ~TReadingFixture() { Grid->SetSource(nullptr); }
    bool Show() {
        Window.show();
        Window.activateWindow();
        return QTest::qWaitForWindowActive(&Window);
    }
    // Drags the right edge of a scrolling column by Dx.
    void DragEdge(int Col, int Dx) {
        QWidget* top = Grid->horizontalHeader()->viewport();
        const QRect r = Grid->CellRect(Col, 1);
        const QPoint edge = top->mapFrom(Grid, QPoint(r.right() + 1, r.center().y()));
        QTest::mousePress(top, Qt::LeftButton, {}, edge);
        QTest::mouseMove(top, edge + QPoint(Dx, 0));
        QTest::mouseRelease(top, Qt::LeftButton, {}, edge + QPoint(Dx, 0));
    }
};

}  // namespace

class EditorGridReadingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void columnsGrowToTheirTextsUntilTheUserSizesThem() {
        TReadingFixture f;
        QVERIFY(f.Show());
        EditorGrid& grid = *f.Grid;
        QTRY_VERIFY2(CutTexts(grid).isEmpty(), qPrintable(CutTexts(grid).join(QStringLiteral("; "))));
        QCOMPARE(grid.ColWidth(6), 0);              // a hidden column stays hidden
        QCOMPARE(grid.ColWidth(7), 120);            // a wide enough one keeps its width
        QCOMPARE(grid.Layout().DesignedColWidth(5), 30);
        QVERIFY(grid.ColWidth(4) < 45);             // a check box asks for its box alone

        // New content widens its column.
        const int was = grid.ColWidth(5);
        f.Source.Names[2] = "Давление пара в котле";
        grid.InvalidateRow(4);
        QTRY_VERIFY(grid.ColWidth(5) > was);
        QVERIFY2(CutTexts(grid).isEmpty(), qPrintable(CutTexts(grid).join(QStringLiteral("; "))));

        // The user's narrower width holds over later changes.
        const int grown = grid.ColWidth(5);
        f.DragEdge(5, -80);
        const int dragged = grid.ColWidth(5);
        QCOMPARE(dragged, grown - 80);
        grid.InvalidateGrid();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(grid.ColWidth(5), dragged);

        // Until the frame lays the column out again; a larger font widens all.
        grid.SetColWidth(5, 30);
        QTRY_VERIFY2(CutTexts(grid).isEmpty(), qPrintable(CutTexts(grid).join(QStringLiteral("; "))));
        QFont large = grid.font();
        large.setPointSizeF(large.pointSizeF() * 1.2);  // the header rows still hold a line
        const int buttonWas = grid.ColWidth(1);
        grid.setFont(large);
        QTRY_VERIFY(grid.ColWidth(1) > buttonWas);
        QTRY_VERIFY2(CutTexts(grid).isEmpty(), qPrintable(CutTexts(grid).join(QStringLiteral("; "))));
    }

    // A measure remembers the widths it found: each must be the one a new
    // measure finds, whatever was measured before it, and a font set later
    // is measured by the next measure made.
    void aMeasureRemembersEachWidthByItsTextWeightAndHeight() {
        QWidget part;
        const auto look = [](const char* Text, bool Bold, bool Wrap) {
            rtl::TGridCellLook l;
            l.Text = Text;
            l.Bold = Bold;
            l.WordWrap = Wrap;
            return l;
        };
        const std::string wide = "Давление пара в котле";
        struct TCase {
            rtl::TGridCellLook Look;
            int Height;
        };
        const std::vector<TCase> cases{
            {look(wide.c_str(), false, false), 20}, {look(wide.c_str(), true, false), 20},
            {look(wide.c_str(), false, true), 60},  {look(wide.c_str(), false, true), 20},
            {look(wide.c_str(), true, true), 60},   {look("Пар", false, false), 20},
        };
        const editorgrid::TCellMeasure kept(part);
        std::vector<int> first;
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t i = 0; i < cases.size(); ++i) {
                const int need = kept.Need(cases[i].Look, cases[i].Height);
                QCOMPARE(need, editorgrid::TCellMeasure(part).Need(cases[i].Look, cases[i].Height));
                if (pass == 0) first.push_back(need);
            }
        QVERIFY(first[1] > first[0]);  // bold is wider than plain
        QVERIFY(first[2] < first[3]);  // three lines wrap narrower than one

        QFont large = part.font();
        large.setPointSizeF(large.pointSizeF() * 1.5);
        part.setFont(large);
        for (std::size_t i = 0; i < cases.size(); ++i)
            QVERIFY(editorgrid::TCellMeasure(part).Need(cases[i].Look, cases[i].Height) > first[i]);
    }

    void aScreenReaderReadsTheCellsTheirHeadersAndTheCurrentCell() {
        TReadingFixture f;
        QVERIFY(f.Show());
        EditorGrid& grid = *f.Grid;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&grid);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Table);
        QAccessibleTableInterface* table = iface->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->columnCount(), 7);
        QCOMPARE(table->rowCount(), 3);
        const QStringList captions{"Сигнал, тип", "Сигнал, параметр", "НПИ, ВПИ, Разрядность", "Вкл.", "Описание",
                                   "Скрыто", "гистерезис"};
        for (int c = 0; c < 7; ++c) QCOMPARE(table->columnDescription(c), captions[c]);
        QCOMPARE(table->rowDescription(1), QStringLiteral("АВ2"));

        QAccessibleInterface* cell = table->cellAt(1, 1);
        QVERIFY(cell);
        QCOMPARE(cell->role(), QAccessible::Cell);
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("измерение txc"));
        QAccessibleTableCellInterface* place = cell->tableCellInterface();
        QVERIFY(place);
        QCOMPARE(place->rowIndex(), 1);
        QCOMPARE(place->columnIndex(), 1);
        QCOMPARE(place->columnHeaderCells().size(), 1);
        QCOMPARE(place->columnHeaderCells().front()->text(QAccessible::Name), QStringLiteral("Сигнал, параметр"));
        QCOMPARE(place->columnHeaderCells().front()->role(), QAccessible::ColumnHeader);
        QCOMPARE(place->rowHeaderCells().front()->text(QAccessible::Name), QStringLiteral("АВ2"));
        QCOMPARE(iface->child(iface->indexOfChild(cell)), cell);
        QCOMPARE(iface->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
        QCOMPARE(table->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("20 мА"));
        QVERIFY(table->cellAt(0, 3)->state().checkable);
        QVERIFY(table->cellAt(0, 3)->state().checked);
        QVERIFY(!table->cellAt(1, 3)->state().checked);
        QVERIFY(table->cellAt(0, 5)->state().invisible);

        // The cell the user clicks is the focused one, and the focus follows the keys.
        ClickCell(grid, 5, 4);
        QTRY_COMPARE(grid.Row(), 4);
        QAccessibleInterface* focused = iface->focusChild();
        QVERIFY(focused);
        QCOMPARE(focused->text(QAccessible::Name), QStringLiteral("Пар"));
        QVERIFY(focused->state().focused);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTRY_COMPARE(grid.Row(), 3);
        QCOMPARE(iface->focusChild()->text(QAccessible::Name), QStringLiteral("Печь 2"));
        QVERIFY(iface->focusChild()->state().focused);
        QVERIFY(!focused->state().focused);
        // Qt's item view names the focused child by this index in its focus events.
        QCOMPARE(iface->indexOfChild(iface->focusChild()), (1 + 1) * (7 + 1) + 4 + 1);
    }
};

RS_WINDOW_TEST(EditorGridReadingTest);
#include "EditorGridReadingTest.moc"
