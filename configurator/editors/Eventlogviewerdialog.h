#pragma once
// "Журнал событий": a recorder's event log in a read-only grid, one row per
// event, and its export as a CSV file.

#include "records/Regeventlog.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class EditorGrid;
class QAction;
class QFileDialog;
class QStatusBar;

namespace Configurator {

class TEventLogGridSource;

class TEventLogViewerDialog : public QDialog {
    Q_OBJECT
public:
    // The log is borrowed and must outlive the window; the source name is
    // the file's name without its folder, or empty.
    TEventLogViewerDialog(const TRegEventLog& log, std::string sourceName, QWidget* owner = nullptr);
    ~TEventLogViewerDialog() override;

    void ExportActionExecute();
    // Writes the CSV to target; raises on a failure, the target then as it was.
    void ExportTo(const std::string& target) const;

    EditorGrid* Grid() const noexcept { return Grid1; }
    QAction* ExportAction() const noexcept { return FExport; }
    QAction* ExitAction() const noexcept { return FExit; }
    QStatusBar* StatusBar() const noexcept { return FStatus; }

    // Runs the prepared save dialog; true when the user chose a file. Tests
    // answer here.
    std::function<bool(QFileDialog&)> RunSaveDialog;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void LayoutGrid();

    const TRegEventLog& FLog;
    std::string FSourceName;
    std::unique_ptr<TEventLogGridSource> FSource;
    EditorGrid* Grid1 = nullptr;
    QAction* FExport = nullptr;
    QAction* FExit = nullptr;
    QStatusBar* FStatus = nullptr;
};

}  // namespace Configurator
