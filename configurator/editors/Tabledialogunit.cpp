/*
 * Edits a table of x and f(x) points in a grid. The grid has no copy of the data: its source reads
 * and writes Table directly, and the caller finds the result there after the dialog is accepted.
 * Each button action except Cancel first ends the open cell editor, so a value still being typed
 * is dealt with before Table is changed, exported or checked. Whatever changes the number of
 * points then goes through SizeGrid, which brings the grid and the buttons back in line.
 */
#include "configurator/editors/Tabledialogunit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "configurator/editors/Exchangefiledialogs.h"
#include "platform/Format.h"
#include "ui/EditorGrid.h"
#include "ui/Messageboxes.h"

// Maps grid cells to points: row 0 holds the headers, column 0 the point numbers, and row r shows
// Points[r - 1]. Row 3, column 2 is therefore Points[2].Y.
class TTableDialog::TSource final : public rtl::TGridSource {
public:
    explicit TSource(TTableDialog& dialog) : FDialog(dialog) {}

    void DescribeCell(int Col, int Row, bool, rtl::TGridCellLook& Look) override {
        if (Row == 0) {
            static const char* const headers[] = {"", "x", "f(x)"};
            Look.Text = headers[Col];
            Look.HAlign = rtl::TGridHAlign::Center;
            return;
        }
        if (Col == 0) {
            Look.Text = std::to_string(Row);
            Look.HAlign = rtl::TGridHAlign::Center;
            return;
        }
        const TRegTablePoint32& p = FDialog.Table.Points[static_cast<std::size_t>(Row - 1)];
        // Eight significant digits hide the float's binary tail: a stored 0.1 is about
        // 0.10000000149 and prints as 0.1.
        Look.Text = rtl::Format("%.8g", static_cast<double>(Col == 1 ? p.X : p.Y));
        Look.HAlign = rtl::TGridHAlign::Right;
    }

    bool CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) override {
        // Headers, point numbers and rows past the last point get no editor. StoreEditor indexes
        // without a check of its own and relies on this refusal.
        if (Col < 1 || Row < 1 || Row > FDialog.Table.Rows()) return false;
        const TRegTablePoint32& p = FDialog.Table.Points[static_cast<std::size_t>(Row - 1)];
        Editor.Kind = rtl::TGridEditorKind::Numeric;
        Editor.Format = "0.######";
        // Both limits are exact in a float, so a number entered at the limit is stored without
        // rounding up to 1000000.
        Editor.Min = -999999.875;
        Editor.Max = 999999.875;
        // Rounding to seven decimals in double removes the float's tail before editing: 0.1
        // arrives as about 1000000.0149 after scaling, is rounded to 1000000 and becomes 0.1
        // again.
        Editor.Number = std::round((Col == 1 ? p.X : p.Y) * 1e7) / 1e7;
        return true;
    }

    void StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) override {
        TRegTablePoint32& p = FDialog.Table.Points[static_cast<std::size_t>(Row - 1)];
        (Col == 1 ? p.X : p.Y) = static_cast<float>(Editor.Number);
    }

private:
    TTableDialog& FDialog;
};

TTableDialog::TTableDialog(QWidget* Owner) : QDialog(Owner), FSource(std::make_unique<TSource>(*this)) {
    setObjectName("TableDialog");
    setWindowTitle(QStringLiteral("Табличная функция"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(405, 262);
    resize(405, 330);

    Grid1 = new EditorGrid(this);
    Grid1->setObjectName("Grid1");
    // Three columns, with the header and one row until the first show sizes the grid to the table.
    Grid1->SetSize(3, 2);
    Grid1->SetFixed(1, 1);
    Grid1->SetDefaultColWidth(100);
    Grid1->SetColWidth(0, 40);
    Grid1->SetSource(FSource.get());

    const auto button = [this](const char* text, const char* name) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(name);
        return b;
    };
    AddButton = button("Добавить", "AddButton");
    DeleteButton = button("Удалить", "DeleteButton");
    ExportButton = button("Экспорт", "ExportButton");
    ImportButton = button("Импорт", "ImportButton");
    OKButton = button("OK", "OKButton");
    OKButton->setDefault(true);
    CancelButton = button("Отмена", "CancelButton");

    auto* side = new QVBoxLayout;
    for (QPushButton* b : {AddButton, DeleteButton, ExportButton, ImportButton}) side->addWidget(b);
    side->addStretch();
    side->addWidget(OKButton);
    side->addWidget(CancelButton);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(Grid1, 1);
    layout->addLayout(side);

    connect(AddButton, &QPushButton::clicked, this, [this] { AddItemActionExecute(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteItemActionExecute(); });
    connect(ExportButton, &QPushButton::clicked, this, [this] { ExportActionExecute(); });
    connect(ImportButton, &QPushButton::clicked, this, [this] { ImportActionExecute(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKActionExecute(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// FSource is destroyed before the QDialog base deletes its child widgets, so the grid must drop
// the pointer while the source still exists.
TTableDialog::~TTableDialog() { Grid1->SetSource(nullptr); }

void TTableDialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // Open comes before SizeGrid, which takes the row count and the button states from the table.
    Table.Open();
    SizeGrid();
}

void TTableDialog::SizeGrid() {
    // One row more than the points, for the header: 4 points need 5 rows.
    Grid1->SetRowCount(Table.Rows() + 1);
    Grid1->InvalidateGrid();
    UpdateActions();
}

void TTableDialog::UpdateActions() {
    AddButton->setEnabled(Table.CanAdd());
    // Grid rows start one above the points, so the cursor row is lowered by one. A cursor on the
    // header counts as the first point: max(0, 1) - 1 is 0.
    DeleteButton->setEnabled(Table.CanDelete(std::max(Grid1->Row(), 1) - 1));
}

void TTableDialog::AddItemActionExecute() {
    Grid1->EndEdit();
    Table.Add();
    SizeGrid();
}

void TTableDialog::DeleteItemActionExecute() {
    Grid1->EndEdit();
    const int row = Grid1->Row() - 1;
    // Checked again here, because the button state dates from the last UpdateActions and the
    // cursor may have moved since. A cursor on the header gives row -1.
    if (!Table.CanDelete(row)) return;
    Table.Delete(row);
    SizeGrid();
}

void TTableDialog::ExportActionExecute() {
    Grid1->EndEdit();
    std::string fileName;
    if (!AskExportFileName(this, TableFileFilter, "csv", fileName)) return;
    try {
        ExportTableFile(Table, fileName);
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
}

void TTableDialog::ImportActionExecute() {
    Grid1->EndEdit();
    std::string fileName;
    if (!AskImportFileName(this, TableFileFilter, "csv", fileName)) return;
    try {
        // Failure comes in two forms: an error returned by the import, and an exception. Both are
        // shown and leave without resizing the grid.
        if (const auto error = ImportTableFile(fileName, Table)) {
            ShowErrorBox(this, error->Message());
            return;
        }
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
        return;
    }
    SizeGrid();
}

void TTableDialog::OKActionExecute() {
    Grid1->EndEdit();
    // The empty table is refused first, so the order check and the sorting question only meet
    // tables with a point in them.
    if (Table.Count == 0) {
        ShowErrorBox(this, "Ошибка. Для табличной функции требуется не менее одной точки");
        return;
    }
    if (Table.InOrder()) {
        // Free slots are cleared only on the way out with success; a refused or cancelled OK
        // leaves them alone.
        Table.ZeroFreeSlots();
        accept();
        return;
    }
    const TMsgResult answer =
        MessageBox(this,
                   "Точки в табличной функции должны быть отсортированы по аргументу в порядке возрастания.\n"
                   "Отсортировать прямо сейчас?",
                   {}, TMsgButtons::YesNoCancel, TMsgIcon::Question);
    // No and Cancel both return to editing with the points as they are.
    if (answer != mrYes) return;
    // Yes sorts but does not close the window: the user sees the new order and presses OK again,
    // which then passes the order check. Sorting keeps the number of points, so a repaint is
    // enough and SizeGrid is not needed.
    Table.Sort();
    Grid1->InvalidateGrid();
}
