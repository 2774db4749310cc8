#include "configurator/editors/Usertabledialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Prompt.h"
#include "ui/EditorGrid.h"
#include "ui/Filedialog.h"
#include "ui/Messageboxes.h"
#include "ui/Qtext.h"

namespace {

// Byte 0 of the header's flag word: linear interpolation between points.
constexpr std::size_t InterpolationByte = 2;

const QString CsvFilter = QStringLiteral("CSV (разделители - точка с запятой) (*.csv)");

}  // namespace

TUserTableDialog::TUserTableDialog(QWidget* owner) : QDialog(owner) {
    setObjectName("UserTableDialog");
    setMinimumSize(405, 310);
    Grid1 = new EditorGrid(this);
    Grid1->setObjectName("Grid1");
    Grid1->SetSize(3, 2);
    Grid1->SetFixed(1, 1);
    Grid1->SetColWidth(0, 40);
    Grid1->SetColWidth(1, 100);
    Grid1->SetColWidth(2, 100);
    Grid1->SetSource(&FCells);

    chkLinInterp = new QCheckBox(QStringLiteral("Линейная интерполяция"), this);
    const auto button = [this](const char* text, const char* name, void (TUserTableDialog::*slot)()) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    AddButton = button("Добавить", "AddButton", &TUserTableDialog::AddClick);
    DeleteButton = button("Удалить", "DeleteButton", &TUserTableDialog::DeleteClick);
    ClearButton = button("Очистить", "ClearButton", &TUserTableDialog::ClearClick);
    ClearButton->setToolTip(QStringLiteral("Очистить таблицу"));
    ExportButton = button("Экспорт", "ExportButton", &TUserTableDialog::ExportClick);
    ImportButton = button("Импорт", "ImportButton", &TUserTableDialog::ImportClick);
    OKButton = button("OK", "OKButton", &TUserTableDialog::OKClick);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    CancelButton->setObjectName("CancelButton");
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* side = new QVBoxLayout;
    for (QPushButton* b : {AddButton, DeleteButton, ClearButton, ExportButton, ImportButton}) side->addWidget(b);
    side->addStretch();
    auto* body = new QHBoxLayout;
    body->addWidget(Grid1, 1);
    body->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chkLinInterp);
    bottom->addStretch();
    bottom->addWidget(OKButton);
    bottom->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(bottom);
    connect(Grid1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
    resize(420, 360);
}

TUserTableDialog::~TUserTableDialog() { Grid1->SetSource(nullptr); }

void TUserTableDialog::SetTable(const TRegUserTable& table) {
    Table = table;
    chkLinInterp->setChecked(Table.Header[InterpolationByte] != 0);
    Rebuild();
}

void TUserTableDialog::Rebuild() {
    Grid1->SetRowCount(FCells.RowCount());
    Grid1->InvalidateGrid();
    UpdateActions();
}

void TUserTableDialog::UpdateActions() {
    AddButton->setEnabled(FCells.CanAdd(MaxPoints));
    DeleteButton->setEnabled(Grid1->Row() >= 1);
    ClearButton->setEnabled(Grid1->RowCount() > 1);
}

void TUserTableDialog::AddClick() {
    if (!FCells.CanAdd(MaxPoints)) return;
    Grid1->EndEdit();
    Table.AddPoint();
    Rebuild();
}

void TUserTableDialog::DeleteClick() {
    const auto point = FCells.PointOfRow(Grid1->Row());
    if (!point) return;
    Grid1->EndEdit();
    Table.DeletePoint(*point);
    Rebuild();
}

void TUserTableDialog::ClearClick() {
    if (MessageBox(this, "Очистить таблицу?", "", TMsgButtons::YesNoCancel, TMsgIcon::Question, mrNo) != mrYes) return;
    Grid1->EndEdit();
    Table.Reset();
    Rebuild();
}

std::string TUserTableDialog::RunFileDialog(bool save) {
    if (AskFileName) return AskFileName(save);
    TFileDialog dialog(this);
    dialog.setNameFilter(CsvFilter);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
    return dialog.selectedFiles().front().toStdString();
}

void TUserTableDialog::ExportClick() {
    Grid1->EndEdit();
    const std::string file = RunFileDialog(true);
    if (file.empty()) return;
    try {
        Configurator::ExportUserTable(Table, file);
    } catch (const std::exception& e) {
        Prompt().ShowException(e);
    }
}

void TUserTableDialog::ImportClick() {
    Grid1->EndEdit();
    const std::string file = RunFileDialog(false);
    if (file.empty()) return;
    try {
        Configurator::ImportUserTable(Table, file, MaxPoints);
    } catch (const std::exception& e) {
        Prompt().ShowException(e);
        return;
    }
    Rebuild();
    Prompt().ShowInformation(Configurator::UserTableImportedText(Table.Points.size()));
}

void TUserTableDialog::OKClick() {
    Grid1->EndEdit();
    const Configurator::TUserTableOkCheck check = Configurator::CheckUserTableOk(Table);
    switch (check.Step) {
        case Configurator::TUserTableOkCheck::Unsorted:
            if (MessageBox(this, check.Message, "", TMsgButtons::YesNoCancel, TMsgIcon::Question, mrNo) == mrYes) {
                Table.SortPoints();
                Grid1->InvalidateGrid();
            }
            return;
        case Configurator::TUserTableOkCheck::DuplicateX:
            Grid1->FocusCell(1, static_cast<int>(check.Point) + 1);
            ShowErrorBox(this, check.Message);
            return;
        case Configurator::TUserTableOkCheck::Accept: break;
    }
    Table.Header[InterpolationByte] = chkLinInterp->isChecked() ? 1 : 0;
    accept();
}
