#include "configurator/editors/Ttlreportviewerdialog.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QShowEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "configurator/core/Mainformstartup.h"
#include "configurator/core/Recordviewers.h"
#include "configurator/editors/Recordviewerparts.h"
#include "configurator/editors/Uicommonwidgets.h"
#include "platform/RegistryIniFile.h"
#include "records/Regreport.h"
#include "ui/EditorGrid.h"
#include "ui/Utilsunit.h"

namespace Configurator {

namespace {

// The float format of the report's value texts: fixed decimals.
constexpr std::uint8_t ReportValueFormat = 3;

}  // namespace

TTTLReportViewerDialog::TTTLReportViewerDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("TTLReportViewerDialog"));
    setWindowTitle(QStringLiteral("Отчет по сумматорам"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    resize(820, 520);

    const TRecordViewerBar bar = MakeRecordViewerBar(*this, "Экспорт в файл", "Экспорт отчета в файл");
    FExport = bar.Export;
    FExit = bar.Exit;

    auto* panel = new QWidget(this);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 4, 8, 4);
    auto* label = new QLabel(QStringLiteral("Число десятичных &знаков"), panel);
    edtNumDec = new QSpinBox(panel);
    edtNumDec->setObjectName(QStringLiteral("edtNumDec"));
    edtNumDec->setRange(ReportMinDigits, ReportMaxDigits);
    edtNumDec->setValue(Digits);
    label->setBuddy(edtNumDec);
    row->addWidget(label);
    row->addWidget(edtNumDec);
    row->addStretch(1);

    Grid1 = MakeRecordViewerGrid(*this, true);
    FStatus = new QStatusBar(this);
    FStatus->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar.Bar);
    layout->addWidget(panel);
    layout->addWidget(Grid1, 1);
    layout->addWidget(FStatus);

    RunSaveDialog = [](QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    connect(FExport, &QAction::triggered, this, &TTTLReportViewerDialog::ExportActionExecute);
    connect(edtNumDec, &QSpinBox::valueChanged, this, &TTTLReportViewerDialog::DigitsChanged);
    FExport->setEnabled(false);
}

TTTLReportViewerDialog::~TTTLReportViewerDialog() { Grid1->SetSource(nullptr); }

bool TTTLReportViewerDialog::Exportable() const { return FReport && ReportHasData(*FReport); }

void TTTLReportViewerDialog::SetReport(TRegistratorReport* report) {
    FReport = report;
    FExport->setEnabled(Exportable());
    if (!Exportable()) return;
    setWindowTitle(QString::fromStdString(ReportViewerCaption(*FReport, FileName)));
    FReport->FormatValues(ReportValueFormat, Digits);
    LayoutGrid();
}

void TTTLReportViewerDialog::LayoutGrid() {
    Grid1->SetSource(nullptr);
    FSource = std::make_unique<TReportGridSource>(*FReport);
    Grid1->BeginUpdate();
    Grid1->SetSource(FSource.get());
    Grid1->SetSize(FSource->ColCount(), FSource->RowCount());
    Grid1->SetFixed(ReportFixedCols, ReportHeaderRows);
    Grid1->ClearSpans();
    Grid1->SetCellSpan(0, 0, 1, ReportHeaderRows);
    Grid1->SetCellSpan(1, 0, 1, ReportHeaderRows);
    Grid1->SetColWidth(1, 2 * Grid1->Layout().DefaultColWidth());
    for (int col = ReportFixedCols; col < FSource->ColCount(); ++col) Grid1->SetColWidth(col, ReportTTLColWidth);
    Grid1->EndUpdate();
}

void TTTLReportViewerDialog::DigitsChanged(int digits) {
    Digits = digits;
    if (!Exportable()) return;
    FReport->FormatValues(ReportValueFormat, Digits);
    Grid1->InvalidateGrid();
}

bool TTTLReportViewerDialog::event(QEvent* event) { return ShowStatusTip(event, FStatus) || QDialog::event(event); }

void TTTLReportViewerDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        rtl::TRegistryIniFile ini(ConfiguratorKey, rtl::KEY_READ);
        LoadFormPlacementByName(this, ini);
        edtNumDec->setValue(
            ClampReportDigits(ini.ReadInteger(ReportViewerSection, ReportDigitsValue, ReportDefaultDigits)));
    }
    QDialog::showEvent(event);
}

void TTTLReportViewerDialog::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) {
        rtl::TRegistryIniFile ini(ConfiguratorKey, rtl::KEY_WRITE);
        SaveFormPlacementByName(this, ini);
        ini.WriteInteger(ReportViewerSection, ReportDigitsValue, edtNumDec->value());
    }
    QDialog::hideEvent(event);
}

void TTTLReportViewerDialog::ExportTo(const std::string& target) const {
    if (Exportable()) ExportReportFile(*FReport, target);
}

void TTTLReportViewerDialog::ExportActionExecute() {
    if (!Exportable()) return;
    RunCsvExport(*this, ReportExportFileName(*FReport), RunSaveDialog,
                 [this](const std::string& target) { ExportTo(target); });
}

}  // namespace Configurator
