#pragma once
// "Архив меток": a recorder's tags archive in a read-only grid, one row per
// tag record, and its export as a CSV file.

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class EditorGrid;
class QAction;
class QFileDialog;
class QStatusBar;
class TRegTags;

namespace Configurator {

class TTagsGridSource;

class TTagsViewerDialog : public QDialog {
    Q_OBJECT
public:
    explicit TTagsViewerDialog(QWidget* owner = nullptr);
    ~TTagsViewerDialog() override;

    // Borrowed; set before the dialog is shown and kept while it is open.
    const TRegTags* Tags = nullptr;
    // The file's name without its folder, or empty.
    std::string FileName;

    void ExportActionExecute();
    // Writes the CSV to target; raises on a failure, the target then as it was.
    void ExportTo(const std::string& target) const;

    EditorGrid* Grid() const noexcept { return Grid1; }
    QAction* ExportAction() const noexcept { return FExport; }
    QAction* ExitAction() const noexcept { return FExit; }

    // Runs the prepared save dialog; true when the user chose a file. Tests
    // answer here.
    std::function<bool(QFileDialog&)> RunSaveDialog;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool Exportable() const;
    void LayoutGrid();

    std::unique_ptr<TTagsGridSource> FSource;
    EditorGrid* Grid1 = nullptr;
    QAction* FExport = nullptr;
    QAction* FExit = nullptr;
    QStatusBar* FStatus = nullptr;
};

}  // namespace Configurator
