/*
 * Runs EditorGrid in real windows with simulated mouse and keyboard input and checks what reaches
 * its rtl::TGridSource. The grid asks the source to describe cells while painting, asks it for an
 * editor when a cell is entered, and hands back changed content through StoreEditor when that
 * editor closes. The sources here keep records, logs or stored editors, so a test can tell a
 * missing store from a doubled one. Most tests build a TFixture, adjust it, call Show, and then
 * act through Click, Spot and Line. Painting is checked by grabbing the widget and reading pixels,
 * or by comparing it with a stored image.
 */
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ModalBoxes.h"
#include "support/WindowTests.h"
#include "ui/EditorGrid.h"

using rtl::TGridCellLook;
using rtl::TGridEditor;
using rtl::TGridEditorKind;

namespace {

// A frame in miniature: one record per data row, each with a number, a
// switch and a name; every call the grid makes is logged.
struct TRecord {
    // Travels with its record when rows are exchanged, so Ids() shows the order the moves
    // produced.
    int Id;
    double Number;
    bool On;
    std::string Name;
};

class TFixtureSource : public rtl::TGridSource {
public:
    std::vector<TRecord> Records;
    // Must equal the grid's number of fixed rows, because Of() subtracts it to find the record. A
    // test that changes one has to change the other.
    int FixedRows = 1;
    std::vector<std::string> Log;
    std::vector<std::pair<int, int>> Exchanges;
    bool RefuseMoves = false;
    int Presses = 0;
    std::set<int> FixedDrawn;  // data rows whose fixed cell was drawn
    std::function<void(int, int)> ThrowOnStore;  // set to make StoreEditor throw

    // Takes a grid row, not a record index: with one fixed row, row 2 is Records[1]. A fixed row
    // or one past the records makes at() throw instead of reading a wrong record.
    TRecord& Of(int Row) { return Records.at(Row - FixedRows); }

    // Fixed cells are answered first and return early, so Of() is reached only for data rows.
    // Column 0 shows the grid row number, not the record's Id, and therefore does not move with a
    // dragged record.
    void DescribeCell(int Col, int Row, bool, TGridCellLook& Look) override {
        if (Col == 0 && Row >= FixedRows) FixedDrawn.insert(Row);
        if (Row < FixedRows || Col == 0) {
            Look.Text = Row < FixedRows ? "H" + std::to_string(Col) : std::to_string(Row);
            Look.HAlign = rtl::TGridHAlign::Center;
            return;
        }
        const TRecord& r = Of(Row);
        switch (Col) {
        case 1: Look.Text = std::to_string(r.Id); break;
        case 2: Look.Text = std::to_string(r.Number); break;
        case 3: Look.CheckBox = true, Look.Checked = r.On; break;
        case 4: Look.Text = "…", Look.ButtonLook = true; break;
        default: Look.Text = r.Name; break;
        }
    }
    // Returning false leaves the cell without an editor; that holds for the fixed cells and the Id
    // column. Columns 5 and up all edit Name, column 6 in upper case, so a store in one changes
    // what the others show.
    bool CreateEditor(int Col, int Row, TGridEditor& E) override {
        if (Row < FixedRows || Col <= 1) return false;
        const TRecord& r = Of(Row);
        switch (Col) {
        case 2: E.Kind = TGridEditorKind::Numeric, E.Number = r.Number, E.Min = -1000, E.Max = 1000, E.Format = "0.0#"; break;
        case 3: E.Kind = TGridEditorKind::CheckBox, E.Checked = r.On; break;
        case 4: E.Kind = TGridEditorKind::Button, E.Text = "…"; break;
        default: E.Kind = TGridEditorKind::Text, E.Text = r.Name, E.MaxLength = 8, E.UpperCase = Col == 6; break;
        }
        return true;
    }
    // The call is logged before anything can throw, so a failed store still leaves its log line
    // while the record stays as it was. A store for column 4 would be logged too but would change
    // no record.
    void StoreEditor(int Col, int Row, const TGridEditor& E) override {
        Log.push_back("store " + std::to_string(Col) + "," + std::to_string(Row));
        if (ThrowOnStore) ThrowOnStore(Col, Row);
        TRecord& r = Of(Row);
        if (Col == 2) r.Number = E.Number;
        else if (Col == 3) r.On = E.Checked;
        else if (Col >= 5) r.Name = E.Text;
    }
    // Changes the text in the editor it is given and not the record, so a test can see whether the
    // grid puts the new text back on the open button.
    void EditorButtonClick(int, int Row, TGridEditor& E) override {
        ++Presses;
        E.Text = "pressed " + std::to_string(Row);
    }
    bool CanMoveRow(int, int) override { return !RefuseMoves; }
    bool CanMoveCol(int, int) override { return !RefuseMoves; }
    // Carries out the swap at once. A drag over several rows arrives as a chain of neighbour
    // swaps, and each one relies on the order the one before it left.
    void ExchangeRows(int A, int B) override {
        Exchanges.emplace_back(A, B);
        std::swap(Of(A), Of(B));
    }
    // Columns are logged in the same list as rows but nothing is swapped, as the meaning of a
    // column is fixed in DescribeCell.
    void ExchangeCols(int A, int B) override { Exchanges.emplace_back(A, B); }

    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (const auto& r : Records) ids.push_back(r.Id);
        return ids;
    }
};

// A window with the grid and a line edit to take the focus away.
struct TFixture {
    // Members are destroyed in reverse order, so Window deletes its child grid while the source
    // still exists.
    TFixtureSource Source;  // outlives the grid
    QWidget Window;
    EditorGrid* Grid;
    QLineEdit* Other;

    explicit TFixture(int Rows = 4) {
        auto* l = new QVBoxLayout(&Window);
        Grid = new EditorGrid(&Window);
        Other = new QLineEdit(&Window);
        l->addWidget(Grid);
        l->addWidget(Other);
        for (int i = 1; i <= Rows; ++i) Source.Records.push_back({i, i * 1.5, false, "n" + std::to_string(i)});
        Grid->SetSource(&Source);
        // One row more than the records, for the header row. Columns run from 0 to 6, which makes
        // column 6 of the last row the very last cell.
        Grid->SetSize(7, Rows + 1);
        Grid->SetFixed(1, 1);
        Window.resize(600, 300);
    }
    // Tests change the layout before this call when the first paint should already have it. The
    // focus is set after the window is exposed, and the event loop then runs once so that pending
    // focus and paint events do not land in the middle of a test.
    bool Show() {
        Window.show();
        Window.activateWindow();
        if (!QTest::qWaitForWindowExposed(&Window)) return false;
        Grid->setFocus();
        QCoreApplication::processEvents();
        return true;
    }
    // The centre of a cell in the widget that takes its clicks.
    std::pair<QWidget*, QPoint> Spot(int Col, int Row) const {
        // CellRect answers in the grid's coordinates, while the mouse events go to one of its
        // viewports, hence the mapFrom below. The row is tested first, so a cell in both the fixed
        // rows and the fixed columns goes to the horizontal header.
        const QRect r = Grid->CellRect(Col, Row);
        QWidget* target = Row < Grid->FixedRows() ? Grid->horizontalHeader()->viewport()
                          : Col < Grid->FixedCols() ? Grid->verticalHeader()->viewport()
                                                    : Grid->viewport();
        return {target, target->mapFrom(Grid, r.center())};
    }
    void Click(int Col, int Row) {
        auto [w, p] = Spot(Col, Row);
        QTest::mouseClick(w, Qt::LeftButton, {}, p);
    }
    // Null when no editor is open and also when the open one is another kind of widget, such as
    // the button of column 4.
    QLineEdit* Line() const { return qobject_cast<QLineEdit*>(Grid->Editor()); }
};

// Pixels that differ by more than a small amount in any channel.
int DifferentPixels(const QImage& A, const QImage& B) {
    // One more than the number of pixels in A, a count no real comparison can reach, so images of
    // different size exceed a tolerance given as a share of the area.
    if (A.size() != B.size()) return A.width() * A.height() + 1;
    int n = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x) {
            const QColor a = A.pixelColor(x, y), b = B.pixelColor(x, y);
            // The margin of 40 per channel lets slight differences in text smoothing pass, while a
            // shifted line or a wrong background still counts.
            if (std::abs(a.red() - b.red()) > 40 || std::abs(a.green() - b.green()) > 40 ||
                std::abs(a.blue() - b.blue()) > 40)
                ++n;
        }
    return n;
}

// The analog input frame's header on a small scale: a group over 10
// columns with captions below, a channel name down 7 rows, backgrounds.
class THeaderSource : public rtl::TGridSource {
public:
    void DescribeCell(int Col, int Row, bool, TGridCellLook& L) override {
        L.HAlign = rtl::TGridHAlign::Center;
        // The branches run from the header to the data and depend on that order: the captions of
        // columns 0 to 2 come before the group row, and column 0 is settled before the data
        // columns. Row 9 of column 0 gives number 2, as rows 2 to 8 belong to the first channel.
        if (Row < 2 && Col < 3) L.Text = Col == 0 ? "" : Col == 1 ? "Сигнал" : "Вкл.", L.WordWrap = true;
        else if (Row == 0) L.Text = "Событие";
        else if (Row == 1) L.Text = std::to_string(Col - 2);
        else if (Col == 0 && Row < 9) L.Text = "АВх1 (вход тока)", L.WordWrap = true, L.VAlign = rtl::TGridVAlign::Top;
        else if (Col == 0) L.Text = "АВх" + std::to_string(Row - 7);
        else if (Col == 1) L.Text = "4-20 мА", L.ButtonLook = true;
        else if (Col == 2) L.CheckBox = true, L.Checked = Row % 2 == 0;
        else {
            static const rtl::TGridBackground kinds[] = {rtl::TGridBackground::Default, rtl::TGridBackground::ButtonFace,
                                                         rtl::TGridBackground::Red, rtl::TGridBackground::Yellow,
                                                         rtl::TGridBackground::LightGreen};
            // Neighbouring cells get different backgrounds, so a cell painted one place off shows
            // up in the image. Row 2, column 3 gives 5 % 5 = 0, the default one; the cell to its
            // right gets the next kind.
            L.Background = kinds[(Col + Row) % 5];
            L.Text = std::to_string(Row * 10 + Col);
            L.HAlign = rtl::TGridHAlign::Right;
        }
    }
};

// One row, one column per editor kind; the last stored content per column.
class TKindsSource : public rtl::TGridSource {
public:
    // Keyed by column, so a second store of the same column replaces the first. A column missing
    // here was not stored at all.
    std::map<int, TGridEditor> Stored;
    void DescribeCell(int Col, int, bool, TGridCellLook& L) override { L.Text = "c" + std::to_string(Col); }
    bool CreateEditor(int Col, int, TGridEditor& E) override {
        switch (Col) {
        case 1: E.Kind = TGridEditorKind::Combo, E.Items = {"нет", "событие", "авария"}, E.ItemIndex = 0; break;
        case 2: E.Kind = TGridEditorKind::Spin, E.Min = 1, E.Max = 247, E.Number = 247; break;
        case 3: E.Kind = TGridEditorKind::ButtonEdit, E.Text = "a+b"; break;
        case 4: E.Kind = TGridEditorKind::Mask, E.Mask = "00:00", E.Text = "08:30"; break;
        case 5: E.Kind = TGridEditorKind::Date, E.Format = "d MMM yyyy", E.Date = 45000.25; break;
        // Whole days count from 30 December 1899, so 45000 is 15 March 2023; the fraction .25 is
        // six in the morning, which the date editor does not show.
        case 6: E.Kind = TGridEditorKind::Text, E.DigitsOnly = true, E.MaxLength = 3; break;
        default: return false;
        }
        return true;
    }
    void StoreEditor(int Col, int, const TGridEditor& E) override { Stored[Col] = E; }
    // Appends to the text it receives, so the result also shows that the grid passed the editor's
    // current content.
    void EditorButtonClick(int, int, TGridEditor& E) override { E.Text += "*c"; }
};

}  // namespace

class EditorGridTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // Qt Test calls this once before the first test. A fixed style keeps the drawing and the
        // sizes of the controls from following the desktop's own style, on which the pixel checks
        // would depend.
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setApplicationDisplayName(QStringLiteral("Tallo"));
    }

    void clickOnACoveredCellFocusesItsOrigin() {
        TFixture f;
        // The arguments are column, row, then the number of columns and rows: this joins columns 5
        // and 6 of rows 2 and 3 under the origin (5, 2).
        f.Grid->SetCellSpan(5, 2, 2, 2);
        QVERIFY(f.Show());
        f.Click(6, 3);
        QCOMPARE(f.Grid->Col(), 5);
        QCOMPARE(f.Grid->Row(), 2);
        QVERIFY(f.Line());
        QCOMPARE(f.Line()->text(), QStringLiteral("n2"));
        QCOMPARE(f.Grid->CellAt(f.Grid->CellRect(6, 3).center()), (rtl::TGridCell{5, 2}));
    }

    void tabAndArrowsSkipAHiddenColumn_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("fromCol");
        QTest::addColumn<int>("toCol");
        QTest::newRow("tab") << int(Qt::Key_Tab) << 2 << 4;
        QTest::newRow("right") << int(Qt::Key_Right) << 2 << 4;
        QTest::newRow("left") << int(Qt::Key_Left) << 4 << 2;
        QTest::newRow("backtab") << int(Qt::Key_Backtab) << 4 << 2;
    }
    void tabAndArrowsSkipAHiddenColumn() {
        QFETCH(int, key);
        QFETCH(int, fromCol);
        QFETCH(int, toCol);
        TFixture f;
        // A width of zero is how a column is hidden. Column 3 lies between the two columns of each
        // data row, so a key that did not skip it would stop there.
        f.Grid->SetColWidth(3, 0);
        QVERIFY(f.Show());
        QVERIFY(f.Grid->CellRect(3, 1).isEmpty());
        f.Grid->FocusCell(fromCol, 1);
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target);
        // Inside a line edit an arrow first moves the cursor through the text. It leaves the cell
        // only from the end of the text, so the cursor is put there; the button of column 4 has no
        // cursor and is passed over.
        if (auto* line = qobject_cast<QLineEdit*>(target)) line->setCursorPosition(key == Qt::Key_Left ? 0 : line->text().size());
        QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(f.Grid->Col(), toCol);
        QCOMPARE(f.Grid->Row(), 1);
    }

    void enterMovesOnAndStores() {
        TFixture f;
        QVERIFY(f.Show());
        // Row 4 is the last row and column 5 the last but one, so the first Enter has one more
        // cell to go to and the second has none.
        f.Grid->FocusCell(5, 4);
        f.Line()->setText("abc");
        QTest::keyClick(f.Line(), Qt::Key_Return);
        QCOMPARE(f.Source.Of(4).Name, "abc");
        QCOMPARE((std::pair{f.Grid->Col(), f.Grid->Row()}), (std::pair{6, 4}));
        // At the very last cell Enter stays, and still stores.
        f.Line()->selectAll();
        QTest::keyClicks(f.Line(), "xyz");
        QTest::keyClick(f.Line(), Qt::Key_Enter);
        QCOMPARE(f.Source.Of(4).Name, "XYZ");  // an upper-case editor
        QCOMPARE(f.Grid->Col(), 6);
        // Down with wrap goes to the top of the next column.
        EditorGrid::TOptions o;
        o.EnterMovesDown = true;
        f.Grid->SetOptions(o);
        f.Grid->FocusCell(5, 4);
        QTest::keyClick(f.Line(), Qt::Key_Return);
        // Below row 4 there is nothing, so the move wraps to column 6 and to row 1, the first data
        // row, not to the header in row 0.
        QCOMPARE((std::pair{f.Grid->Col(), f.Grid->Row()}), (std::pair{6, 1}));
    }

    void escapeDropsTheChange() {
        TFixture f;
        QVERIFY(f.Show());
        f.Grid->FocusCell(5, 1);
        f.Line()->setText("changed");
        QTest::keyClick(f.Line(), Qt::Key_Escape);
        // Escape leaves an editor open on the old content. Moving on to the next row then has to
        // find nothing to store.
        QVERIFY(f.Line());
        QCOMPARE(f.Line()->text(), QStringLiteral("n1"));
        f.Grid->FocusCell(5, 2);
        QCOMPARE(f.Source.Of(1).Name, "n1");
        QVERIFY(f.Source.Log.empty());
    }

    void fixedRowsAndColumnsStayInViewAfterScrolling() {
        TFixture f(60);
        f.Grid->SetFixed(2, 2);
        // Kept equal to the two fixed rows set above; 60 records and two fixed rows make the 62
        // rows set next.
        f.Source.FixedRows = 2;
        f.Grid->SetRowCount(62);
        f.Grid->SetColCount(30);
        QVERIFY(f.Show());
        const QRect header = f.Grid->CellRect(5, 1), fixed = f.Grid->CellRect(1, 3);
        f.Grid->verticalScrollBar()->setValue(20);
        f.Grid->horizontalScrollBar()->setValue(400);
        QCoreApplication::processEvents();
        // Cell-wise scrolling: 20 rows down, the fixed rows where they were.
        QCOMPARE(f.Grid->CellRect(5, 22).top(), f.Grid->CellRect(5, 1).bottom() + 1);
        QCOMPARE(f.Grid->CellRect(1, 22).left(), fixed.left());
        QCOMPARE(f.Grid->CellRect(9, 1).top(), header.top());
        QVERIFY(f.Grid->CellRect(5, 3).isEmpty() || f.Grid->CellRect(5, 3).bottom() < header.bottom());
        // The fixed column draws the rows in view, not the ones scrolled away.
        f.Source.FixedDrawn.clear();
        f.Grid->grab();
        QVERIFY(f.Source.FixedDrawn.count(23));
        QVERIFY(!f.Source.FixedDrawn.count(3));
        const QRect left = f.Grid->CellRect(0, 23);
        QVERIFY(!left.isEmpty());
        QCOMPARE(f.Grid->CellAt(left.center()), (rtl::TGridCell{0, 23}));
    }

    void numericEditStoresOnEveryClose_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("another cell") << 0;
        QTest::newRow("focus out") << 1;
        QTest::newRow("EndEdit") << 2;
        QTest::newRow("re-layout") << 3;
        QTest::newRow("row move") << 4;
    }
    void numericEditStoresOnEveryClose() {
        QFETCH(int, how);
        TFixture f;
        QVERIFY(f.Show());
        f.Grid->FocusCell(2, 2);
        QVERIFY(f.Line());
        // Record 2 holds 2 * 1.5 = 3. The format 0.0# keeps one decimal and shows a second one
        // only when needed, so 3 reads 3,0 and 12.25 reads 12,25.
        QCOMPARE(f.Line()->text(), QStringLiteral("3,0"));
        f.Line()->selectAll();
        QTest::keyClicks(f.Line(), "12,25");
        if (how == 0) f.Click(5, 3);
        if (how == 1) f.Other->setFocus();
        if (how == 2) f.Grid->EndEdit();
        // The same number of rows again: the layout is set anew though nothing in it changes.
        if (how == 3) f.Grid->SetRowCount(f.Grid->RowCount());
        if (how == 4) {
            EditorGrid::TOptions o;
            o.RowMoving = true;
            f.Grid->SetOptions(o);
            // Drags row 3 past row 4, leaving row 2 where it is, so the edited cell and its record
            // still match in the checks below.
            auto [w, from] = f.Spot(0, 3);
            auto to = f.Spot(0, 4).second;
            QTest::mousePress(w, Qt::LeftButton, {}, from);
            QTest::mouseMove(w, to);
            QTest::mouseRelease(w, Qt::LeftButton, {}, to);
            QCOMPARE(f.Source.Exchanges.size(), std::size_t(1));
        }
        QCoreApplication::processEvents();
        // Exactly one store is expected. Closing can involve both a focus change and the action
        // that caused it, and a second store from either would add a line here.
        QCOMPARE(f.Source.Log, (std::vector<std::string>{"store 2,2"}));
        QCOMPARE(f.Source.Of(2).Number, 12.25);
        if (how == 0) QCOMPARE(f.Grid->Col(), 5);
        if (how == 1 || how == 2) QVERIFY(!f.Grid->Editor());
        if (how >= 3) {  // reopened where it was, on the stored value
            QVERIFY(f.Line());
            QCOMPARE(f.Line()->text(), QStringLiteral("12,25"));
        }
    }

    void anUnchangedEditorWritesNothingBack() {
        TFixture f;
        // The format shows 1.2345 with two decimals at most. Writing the shown text back would cut
        // the record to 1,23 just by walking through the cell.
        f.Source.Of(1).Number = 1.2345;  // more decimals than the format shows
        QVERIFY(f.Show());
        for (int col : {2, 3, 5, 2}) f.Grid->FocusCell(col, 1);
        f.Other->setFocus();
        f.Grid->setFocus();
        f.Grid->EndEdit();
        QVERIFY(f.Source.Log.empty());
        QCOMPARE(f.Source.Of(1).Number, 1.2345);
        // Out of the limits: the number is held to them.
        f.Grid->FocusCell(2, 1);
        // The cell is already the current one and EndEdit has closed its editor, so the editor is
        // asked for outright.
        f.Grid->SetEditorMode(true);
        f.Line()->setText("5000");
        f.Grid->EndEdit();
        // 5000 lies above the Max of 1000 given in CreateEditor, and the limit itself is stored.
        QCOMPARE(f.Source.Of(1).Number, 1000.0);
    }

    void aNonNumberIsRefusedWithAMessage() {
        TFixture f;
        QVERIFY(f.Show());
        f.Grid->FocusCell(2, 1);
        // A lone minus sign is the start of a number but not one yet, so it is a text a user can
        // leave behind.
        f.Line()->setText("-");
        SeenBox seen;
        // The answer is arranged before EndEdit, as a modal box waits for input and would
        // otherwise hold up the test.
        AnswerNextBox(seen, [](QMessageBox& box) { box.accept(); });
        f.Grid->EndEdit();
        QTRY_VERIFY(seen.Shown);
        QVERIFY(seen.Text.contains(QStringLiteral("не является числом")));
        QCOMPARE(f.Source.Of(1).Number, 1.5);
        QVERIFY(f.Source.Log.empty());
    }

    void oneClickFromAnotherControlPressesTheFocusedButtonCell() {
        TFixture f;
        QVERIFY(f.Show());
        f.Grid->FocusCell(4, 2);
        f.Other->setFocus();
        QTRY_VERIFY(!f.Grid->Editor());
        f.Click(4, 2);  // the focus comes back with the click on the cell it left
        // Zero would mean that the click was spent on bringing the focus back, two that both the
        // focus and the click pressed the button.
        QCOMPARE(f.Source.Presses, 1);
    }

    void oneClickPressesAButtonOrTogglesACheckBox() {
        TFixture f;
        QVERIFY(f.Show());
        f.Grid->FocusCell(5, 1);
        // The current cell is a text cell in another row, so this single click has to move there,
        // open the button and press it.
        f.Click(4, 2);
        QCOMPARE(f.Source.Presses, 1);
        auto* button = qobject_cast<QPushButton*>(f.Grid->Editor());
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("pressed 2"));
        // A menu for the button goes by the button's place on the screen.
        QCOMPARE(f.Grid->EditorScreenRect(), QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
        QVERIFY(f.Grid->EditorScreenRect().intersects(QRect(f.Grid->mapToGlobal(f.Grid->CellRect(4, 2).topLeft()),
                                                            f.Grid->CellRect(4, 2).size())));
        f.Click(3, 3);
        auto* box = qobject_cast<QCheckBox*>(f.Grid->Editor());
        QVERIFY(box);
        QVERIFY(box->isChecked());
        // Leaving the cell is what stores the box; until then the tick exists in the editor alone.
        f.Click(5, 3);
        QVERIFY(f.Source.Of(3).On);
        QCOMPARE(f.Source.Presses, 1);
        // The button press left no store behind, although it changed the editor's text, and
        // neither did the text cell that was left unchanged.
        QCOMPARE(f.Source.Log, (std::vector<std::string>{"store 3,3"}));
    }

    void draggingARowReportsAdjacentExchanges() {
        TFixture f;
        QVERIFY(f.Show());
        EditorGrid::TOptions o;
        o.RowMoving = true;
        f.Grid->SetOptions(o);
        auto [w, from] = f.Spot(0, 2);
        auto to = f.Spot(0, 4).second;
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        QTest::mouseMove(w, to);
        QTest::mouseRelease(w, Qt::LeftButton, {}, to);
        // Two rows down come as two swaps of neighbours. Record 2 is carried along by both: 1 2 3
        // 4 becomes 1 3 2 4 and then 1 3 4 2.
        QCOMPARE(f.Source.Exchanges, (std::vector<std::pair<int, int>>{{2, 3}, {3, 4}}));
        QCOMPARE(f.Source.Ids(), (std::vector<int>{1, 3, 4, 2}));
    }

    void aRefusedDragChangesNothing() {
        TFixture f;
        QVERIFY(f.Show());
        EditorGrid::TOptions o;
        o.RowMoving = o.ColMoving = true;
        f.Grid->SetOptions(o);
        f.Source.RefuseMoves = true;
        // A height unlike that of the other rows, so a row that moved in the view without the
        // source being asked to exchange it would be noticed.
        f.Grid->SetRowHeight(2, 30);
        // The first pair drags a row by the fixed column, the second a column by the header row.
        // The presses are at cell centres, because a press on an edge sizes a column instead.
        for (auto [a, b] : {std::pair{f.Spot(0, 2), f.Spot(0, 4)}, std::pair{f.Spot(2, 0), f.Spot(5, 0)}}) {
            QTest::mousePress(a.first, Qt::LeftButton, {}, a.second);
            QTest::mouseMove(a.first, b.second);
            QTest::mouseRelease(a.first, Qt::LeftButton, {}, b.second);
        }
        QVERIFY(f.Source.Exchanges.empty());
        QCOMPARE(f.Source.Ids(), (std::vector<int>{1, 2, 3, 4}));
        QCOMPARE(f.Grid->RowHeight(2), 30);
        // Allowed, a column move comes as exchanges too.
        f.Source.RefuseMoves = false;
        auto [w, from] = f.Spot(2, 0);
        auto to = f.Spot(5, 0).second;
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        QTest::mouseMove(w, to);
        QTest::mouseRelease(w, Qt::LeftButton, {}, to);
        // The list was still empty after the refused drags, so these three steps all come from the
        // column move.
        QCOMPARE(f.Source.Exchanges, (std::vector<std::pair<int, int>>{{2, 3}, {3, 4}, {4, 5}}));
    }

    void aDoubleHeightRowAndATwoRowSpanPaintAndHitRight() {
        TFixture f;
        f.Grid->SetRowHeight(2, 42);
        f.Grid->SetCellSpan(5, 3, 1, 2);
        QVERIFY(f.Show());
        const QRect tall = f.Grid->CellRect(1, 2), span = f.Grid->CellRect(5, 3), below = f.Grid->CellRect(5, 4);
        QCOMPARE(tall.height(), 42);
        QCOMPARE(f.Grid->CellRect(0, 2).height(), 42);  // the fixed column follows
        // The default row height is 21, and the joined cell has to cover both of its rows in full.
        QCOMPARE(span.height(), 21 * 2);
        // A covered cell reports the rectangle of the whole span, the same as its origin.
        QCOMPARE(span, below);
        QCOMPARE(f.Grid->CellRect(1, 3).top(), tall.bottom() + 1);
        // Hits: the lower half of the tall row is still row 2; the span's lower half is its origin.
        QCOMPARE(f.Grid->CellAt(QPoint(tall.center().x(), tall.bottom() - 2)), (rtl::TGridCell{1, 2}));
        QCOMPARE(f.Grid->CellAt(QPoint(span.center().x(), span.bottom() - 2)), (rtl::TGridCell{5, 3}));
        f.Click(5, 4);
        QCOMPARE((std::pair{f.Grid->Col(), f.Grid->Row()}), (std::pair{5, 3}));
        // The span's text is drawn once, across both rows: no grid line in its middle.
        f.Grid->FocusCell(2, 1);
        const QImage shot = f.Grid->grab().toImage();
        // Row 3's own bottom line would run at top + 20; the span's runs at its bottom.
        const QColor mid = shot.pixelColor(span.right() - 3, span.top() + 20);
        // Both samples lie in the same column of pixels: one where row 3 would end, one well
        // inside the cell. Equal colours mean no line was drawn between them, and the last check
        // proves that the line at the bottom is there.
        QCOMPARE(mid, shot.pixelColor(span.right() - 3, span.top() + 5));
        QVERIFY(shot.pixelColor(span.right() - 3, span.bottom()) != mid);
    }

    void anExceptionInAHandlerShowsABoxAndTheGridGoesOn() {
        TFixture f;
        QVERIFY(f.Show());
        // Stands for a handler that fails while saving, for instance on a bad value. The text of
        // the exception is what the box has to show.
        f.Source.ThrowOnStore = [](int, int) { throw std::runtime_error("Ошибка сохранения"); };
        f.Grid->FocusCell(5, 1);
        f.Line()->setText("bad");
        SeenBox seen;
        AnswerNextBox(seen, [](QMessageBox& box) { box.accept(); });
        f.Click(5, 2);
        QTRY_VERIFY(seen.Shown);
        QCOMPARE(seen.Text, QStringLiteral("Ошибка сохранения"));
        QCOMPARE(seen.Icon, QMessageBox::Critical);
        // Still working: the next store goes through.
        f.Source.ThrowOnStore = nullptr;
        // The failed store did not hold the user back: the clicked cell became the current one.
        QCOMPARE((std::pair{f.Grid->Col(), f.Grid->Row()}), (std::pair{5, 2}));
        QTRY_VERIFY(f.Line());
        f.Line()->setText("good");
        f.Grid->EndEdit();
        QCOMPARE(f.Source.Of(2).Name, "good");
    }

    void everyEditorKindStoresWhatTheUserChose() {
        TKindsSource source;
        QWidget window;
        auto* grid = new EditorGrid(&window);
        grid->SetSource(&source);
        grid->SetSize(7, 2);
        grid->resize(560, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        grid->setFocus();
        // Opening the next column closes the editor before it and so stores it. A pointer to an
        // editor is therefore used only until the next call, and the last column needs the EndEdit
        // below.
        auto open = [&](int col) {
            grid->FocusCell(col, 1);
            return grid->Editor();
        };
        qobject_cast<QComboBox*>(open(1))->setCurrentIndex(2);
        auto* spin = qobject_cast<QDoubleSpinBox*>(open(2));
        QVERIFY(spin);
        QCOMPARE(spin->value(), 247.0);
        spin->setValue(1);
        // This editor is a widget made of parts, so its button and its line are looked up as
        // children instead of casting the editor itself.
        QWidget* buttonEdit = open(3);
        buttonEdit->findChild<QToolButton*>()->click();
        QCOMPARE(buttonEdit->findChild<QLineEdit*>()->text(), QStringLiteral("a+b*c"));
        auto* mask = qobject_cast<QLineEdit*>(open(4));
        QCOMPARE(mask->text(), QStringLiteral("08:30"));
        mask->setCursorPosition(0);
        // The mask supplies the colon: four digits typed from the start turn 08:30 into 17:45.
        QTest::keyClicks(mask, "1745");
        auto* date = qobject_cast<QDateEdit*>(open(5));
        QCOMPARE(date->date(), QDate(2023, 3, 15));
        date->setDate(QDate(2023, 3, 16));
        auto* digits = qobject_cast<QLineEdit*>(open(6));
        // The letters are refused and the length of 3 is used up by 1, 2 and 3, so the 4 is
        // dropped as well.
        QTest::keyClicks(digits, "1a2b34");
        grid->EndEdit();
        QCOMPARE(source.Stored.at(1).ItemIndex, 2);
        QCOMPARE(source.Stored.at(2).Number, 1.0);
        QCOMPARE(source.Stored.at(3).Text, "a+b*c");
        QCOMPARE(source.Stored.at(4).Text, "17:45");
        QCOMPARE(source.Stored.at(5).Date, 45001.25);  // the time of day stays
        QCOMPARE(source.Stored.at(6).Text, "123");
        // Six columns, six entries: each editor was changed, and the one column without an editor,
        // the fixed column 0, stored nothing.
        QCOMPARE(source.Stored.size(), std::size_t(6));
    }

    void aReadOnlyGridSelectsRangesAndOpensNoEditor() {
        TFixture f;
        EditorGrid::TOptions o;
        o.ReadOnly = true;
        f.Grid->SetOptions(o);
        QVERIFY(f.Show());
        f.Click(2, 1);
        QVERIFY(!f.Grid->Editor());
        auto [w, p] = f.Spot(5, 3);
        // The plain click before set the corner the range starts from; Shift keeps it and moves
        // the opposite corner to (5, 3).
        QTest::mouseClick(w, Qt::LeftButton, Qt::ShiftModifier, p);
        const EditorGrid::TSelection s = f.Grid->Selection();
        QCOMPARE((std::vector<int>{s.Col1, s.Row1, s.Col2, s.Row2}), (std::vector<int>{2, 1, 5, 3}));
        QVERIFY(!f.Grid->Editor());
        QTest::keyClick(f.Grid, Qt::Key_Return);
        QVERIFY(f.Source.Log.empty());
    }

    void theUserSizesColumnsDownToTheMinimum() {
        TFixture f;
        QVERIFY(f.Show());
        QHeaderView* top = f.Grid->horizontalHeader();
        const QRect c2 = f.Grid->CellRect(2, 0);
        // The handle lies on the border between two columns. right() is the last pixel inside the
        // column, so one more is the border itself.
        const QPoint edge = top->viewport()->mapFrom(f.Grid, QPoint(c2.right() + 1, c2.center().y()));
        QTest::mousePress(top->viewport(), Qt::LeftButton, {}, edge);
        QTest::mouseMove(top->viewport(), edge + QPoint(30, 0));
        QTest::mouseRelease(top->viewport(), Qt::LeftButton, {}, edge + QPoint(30, 0));
        QCOMPARE(f.Grid->ColWidth(2), 100);
        // Measured afresh, because the first drag moved the border 30 pixels to the right.
        const QPoint wide = top->viewport()->mapFrom(f.Grid, QPoint(f.Grid->CellRect(2, 0).right() + 1, c2.center().y()));
        QTest::mousePress(top->viewport(), Qt::LeftButton, {}, wide);
        QTest::mouseMove(top->viewport(), wide - QPoint(95, 0));
        QTest::mouseRelease(top->viewport(), Qt::LeftButton, {}, wide - QPoint(95, 0));
        // From 100, a drag of 95 would leave 5 pixels; the column stops at 25.
        QCOMPARE(f.Grid->ColWidth(2), 25);
        // The fixed column is sized from the corner; the scrolling part moves along.
        const int dataLeft = f.Grid->CellRect(1, 1).left();
        // The corner over the fixed cells is a widget of its own, found by position, and takes
        // mouse positions in its own coordinates.
        QWidget* corner = f.Grid->childAt(f.Grid->CellRect(0, 0).center());
        QVERIFY(corner);
        const QPoint cornerEdge(f.Grid->ColWidth(0), 5);
        QTest::mousePress(corner, Qt::LeftButton, {}, cornerEdge);
        QTest::mouseMove(corner, cornerEdge + QPoint(20, 0));
        QTest::mouseRelease(corner, Qt::LeftButton, {}, cornerEdge + QPoint(20, 0));
        QCOMPARE(f.Grid->ColWidth(0), 90);
        QCOMPARE(f.Grid->CellRect(1, 1).left(), dataLeft + 20);
    }

    void pageKeysLeaveAnEditorAPageAway() {
        TFixture f(60);
        QVERIFY(f.Show());
        f.Grid->FocusCell(5, 1);
        QTest::keyClick(f.Line(), Qt::Key_PageDown);
        const int down = f.Grid->Row();
        // A page depends on how many rows fit the window, so the test asks for a clear jump and
        // not for an exact row.
        QVERIFY2(down > 5, qPrintable(QString::number(down)));
        QCOMPARE(f.Grid->Col(), 5);
        QVERIFY(f.Line());
        QTest::keyClick(f.Line(), Qt::Key_PageUp);
        QVERIFY(f.Grid->Row() < down);
    }

    void customPaintAndOwnerDrawnCombos() {
        class TSwatches : public rtl::TGridSource {
        public:
            bool Throw = false;
            void DescribeCell(int Col, int Row, bool, TGridCellLook& L) override {
                if (Throw && Col == 3 && Row == 1) throw std::runtime_error("Нет такого канала");
                // The source only marks the cell; the drawing itself comes from OnPaintCell, which
                // fills the cell with a colour no style would use.
                L.CustomPaint = Col == 1 && Row == 1;
                L.Text = "x";
            }
            bool CreateEditor(int Col, int, TGridEditor& E) override {
                if (Col != 2) return false;
                // The items are empty because their number is all the list needs; OnPaintComboItem
                // draws them by index.
                E.Kind = TGridEditorKind::Combo, E.OwnerDraw = true, E.Items = {"", "", ""}, E.ItemIndex = 1;
                return true;
            }
        } source;
        EditorGrid grid;
        grid.SetSource(&source);
        std::vector<int> comboItems;
        grid.OnPaintCell = [](QPainter& p, const QRect& r, int, int, bool) { p.fillRect(r, QColor(255, 0, 255)); };
        grid.OnPaintComboItem = [&](QPainter& p, const QRect& r, int, int, int item) {
            comboItems.push_back(item);
            p.fillRect(r, QColor(0, 0, 255));
        };
        grid.resize(400, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const QRect swatch = grid.CellRect(1, 1);
        QCOMPARE(grid.grab().toImage().pixelColor(swatch.center()), QColor(255, 0, 255));
        grid.setFocus();
        grid.FocusCell(2, 1);
        QVERIFY(qobject_cast<QComboBox*>(grid.Editor()));
        // Drops what was painted while the editor opened. The grab after it draws the closed
        // combo, whose first painted item must be the selected one, 1.
        comboItems.clear();
        const QImage face = grid.grab().toImage();
        QVERIFY(!comboItems.empty());
        QCOMPARE(comboItems.front(), 1);
        QCOMPARE(face.pixelColor(grid.CellRect(2, 1).center() - QPoint(6, 0)), QColor(0, 0, 255));
        // A description that throws while painting: one box after the paint, the rest still drawn.
        source.Throw = true;
        SeenBox seen;
        AnswerNextBox(seen, [](QMessageBox& box) { box.accept(); });
        const QImage broken = grid.grab().toImage();
        // A second failing paint before the box is awaited: it must not bring a box of its own.
        grid.grab();
        QTRY_VERIFY(seen.Shown);
        QCOMPARE(seen.Text, QStringLiteral("Нет такого канала"));
        QCOMPARE(broken.pixelColor(swatch.center()), QColor(255, 0, 255));
        // The same failure on the next paints asks no more.
        grid.grab();
        // Gives a box that would open late the time to appear before its absence is checked. The
        // source still throws at this point.
        QTest::qWait(20);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void aTwoLevelHeaderMatchesItsGoldenImage() {
        THeaderSource source;
        EditorGrid grid;
        grid.SetSource(&source);
        grid.BeginUpdate();  // the whole set-up reaches the view at once
        grid.SetSize(13, 11);
        grid.SetFixed(1, 2);
        grid.SetColWidth(0, 60);
        grid.SetColWidth(1, 76);
        grid.SetColWidth(2, 30);
        for (int c = 3; c < 13; ++c) grid.SetColWidth(c, 45);
        grid.SetCellSpan(0, 0, 1, 2);
        grid.SetCellSpan(1, 0, 1, 2);
        grid.SetCellSpan(2, 0, 1, 2);
        grid.SetCellSpan(3, 0, 10, 1);
        grid.SetCellSpan(0, 2, 1, 7);
        grid.SetCellSpan(4, 9, 5, 1);
        // The model counts the scrolling columns alone, without the fixed one. It keeps 4 until
        // EndUpdate and then has 13 - 1 = 12.
        QCOMPARE(grid.model()->columnCount(), 4);  // the view still has the first layout
        grid.EndUpdate();
        QCOMPARE(grid.model()->columnCount(), 12);
        grid.setFrameShape(QFrame::NoFrame);
        grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Room for all the columns, 60 + 76 + 30 + 10 * 45, and for 11 rows of 21, plus a narrow
        // strip that shows the area beyond the last cell. Without frame and scroll bars nothing
        // else takes up space.
        grid.resize(60 + 76 + 30 + 450 + 10, 21 * 11 + 4);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const QImage shot = grid.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QString dir = qEnvironmentVariable("RS_SOURCE_DIR") + QStringLiteral("/tests/ui/golden/");
        const QString golden = dir + QStringLiteral("EditorGridHeader.png");
        // With this variable set, the picture just taken becomes the expected one, and the
        // comparison below then reads it back.
        if (qEnvironmentVariableIsSet("RS_UPDATE_GOLDEN")) QVERIFY(shot.save(golden));
        QImage expected(golden);
        QVERIFY2(!expected.isNull(), qPrintable(golden));
        expected = expected.convertToFormat(QImage::Format_RGB32);
        const int differ = DifferentPixels(shot, expected);
        // Half a percent of the pixels may differ; for a picture of 626 by 235 that is 735. Beyond
        // it the actual picture is kept for a look at the difference.
        if (differ > shot.width() * shot.height() / 200)
            shot.save(qEnvironmentVariable("RS_BINARY_DIR") + QStringLiteral("/EditorGridHeader.actual.png"));
        QVERIFY2(differ <= shot.width() * shot.height() / 200, qPrintable(QString::number(differ)));
        // The group caption is drawn once over the ten columns: its centre lies mid-way.
        QCOMPARE(grid.CellRect(7, 0), grid.CellRect(3, 0));
        QCOMPARE(grid.CellRect(3, 0).width(), 450);
        QCOMPARE(grid.CellRect(2, 1), grid.CellRect(2, 0));
        // The channel name spans rows 2 to 8, so its last covered row reports the height of all
        // seven.
        QCOMPARE(grid.CellRect(0, 8).height(), 7 * 21);
    }
};

RS_WINDOW_TEST(EditorGridTest);
#include "EditorGridTest.moc"
