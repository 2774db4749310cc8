#pragma once
// "Отчет по сумматорам": a recorder's totaliser report in a read-only grid,
// the current, hourly, daily and monthly rows one after another, with the
// number of decimals of its values, and its export as a CSV file.

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class EditorGrid;
class QAction;
class QFileDialog;
class QSpinBox;
class QStatusBar;
class TRegistratorReport;

namespace Configurator {

class TReportGridSource;

class TTTLReportViewerDialog : public QDialog {
    Q_OBJECT
public:
    explicit TTTLReportViewerDialog(QWidget* owner = nullptr);
    ~TTTLReportViewerDialog() override;

    // The file's name without its folder, or empty; set before SetReport.
    std::string FileName;
    int Digits = 1;

    // Borrowed; kept while the dialog is open. Its value texts are rebuilt
    // with the dialog's number of decimals.
    void SetReport(TRegistratorReport* report);
    TRegistratorReport* Report() const noexcept { return FReport; }

    void ExportActionExecute();
    // Writes the CSV to target; raises on a failure, the target then as it was.
    void ExportTo(const std::string& target) const;

    EditorGrid* Grid() const noexcept { return Grid1; }
    QSpinBox* DigitsEdit() const noexcept { return edtNumDec; }
    QAction* ExportAction() const noexcept { return FExport; }
    QAction* ExitAction() const noexcept { return FExit; }

    std::function<bool(QFileDialog&)> RunSaveDialog;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool Exportable() const;
    void LayoutGrid();
    void DigitsChanged(int digits);

    TRegistratorReport* FReport = nullptr;
    std::unique_ptr<TReportGridSource> FSource;
    EditorGrid* Grid1 = nullptr;
    QSpinBox* edtNumDec = nullptr;
    QAction* FExport = nullptr;
    QAction* FExit = nullptr;
    QStatusBar* FStatus = nullptr;
};

}  // namespace Configurator
