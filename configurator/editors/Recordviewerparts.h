#pragma once
// What the record viewers share: their toolbar, their read-only grid and
// the CSV export's save prompt.

#include <functional>
#include <string>

class EditorGrid;
class QAction;
class QDialog;
class QFileDialog;
class QToolBar;
class QWidget;

namespace Configurator {

struct TRecordViewerBar {
    QToolBar* Bar = nullptr;
    QAction* Export = nullptr;
    QAction* Exit = nullptr;
};

// "Экспорт" with its hint and status text, "Выход" on Escape closing the
// dialog.
TRecordViewerBar MakeRecordViewerBar(QDialog& dialog, const char* exportHint, const char* exportStatus);
// Named "Grid1", no editors, range selection.
EditorGrid* MakeRecordViewerGrid(QWidget& owner, bool colMoving);

// Offers the proposed name in the CSV save prompt and writes the chosen
// file; a failure is shown, the dialog stays open.
void RunCsvExport(QWidget& owner, const std::string& proposedName,
                  const std::function<bool(QFileDialog&)>& runDialog,
                  const std::function<void(const std::string& target)>& write);

}  // namespace Configurator
