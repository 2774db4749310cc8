/*
 * Builds the shared pieces of a record viewer window and runs its CSV save prompt. The toolbar
 * comes back with Exit already wired to the dialog, while Export is left for the caller to
 * connect. The prompt and the file writing are passed in as functions, so the export code here
 * only prepares the dialog, decides whether to go on and reports a failure.
 */
#include "configurator/editors/Recordviewerparts.h"

#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QStyle>
#include <QToolBar>

#include "configurator/editors/Uicommonwidgets.h"
#include "ui/EditorGrid.h"
#include "ui/Filedialog.h"
#include "ui/Messageboxes.h"

namespace Configurator {

TRecordViewerBar MakeRecordViewerBar(QDialog& dialog, const char* exportHint, const char* exportStatus) {
    TRecordViewerBar parts;
    parts.Bar = new QToolBar(&dialog);
    parts.Bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QStyle* style = dialog.style();
    parts.Export = parts.Bar->addAction(style->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Экспорт"));
    parts.Export->setObjectName(QStringLiteral("ExportAction"));
    parts.Export->setToolTip(QString::fromUtf8(exportHint));
    parts.Export->setStatusTip(QString::fromUtf8(exportStatus));
    parts.Bar->addSeparator();
    parts.Exit = parts.Bar->addAction(style->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Выход"));
    parts.Exit->setObjectName(QStringLiteral("ExitAction"));
    parts.Exit->setToolTip(QStringLiteral("Выход"));
    parts.Exit->setStatusTip(QStringLiteral("Выход"));
    parts.Exit->setShortcut(QKeySequence(Qt::Key_Escape));
    for (QAction* a : {parts.Export, parts.Exit}) a->setShortcutContext(Qt::WindowShortcut);
    // Escape is the shortcut of this action, so it ends the dialog with accept, not with the
    // reject that QDialog itself gives to that key.
    QObject::connect(parts.Exit, &QAction::triggered, &dialog, &QDialog::accept);
    return parts;
}

// The grid is a Qt child of owner, which deletes it; callers must not. Column moving is the one
// option that varies between viewers.
EditorGrid* MakeRecordViewerGrid(QWidget& owner, bool colMoving) {
    auto* grid = new EditorGrid(&owner);
    grid->setObjectName(QStringLiteral("Grid1"));
    EditorGrid::TOptions options;
    options.Editing = false;
    options.ReadOnly = true;
    options.ColSizing = true;
    options.ColMoving = colMoving;
    grid->SetOptions(options);
    SetupGridLook(*grid);
    return grid;
}

void RunCsvExport(QWidget& owner, const std::string& proposedName,
                  const std::function<bool(QFileDialog&)>& runDialog,
                  const std::function<void(const std::string& target)>& write) {
    TFileDialog dialog(&owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Файлы CSV (*.csv)"));
    // A name typed without an extension gets this one: "log" becomes "log.csv".
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // The old file is kept as ".bak": no question before replacing it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    try {
        dialog.selectFile(QString::fromStdString(proposedName));
        // The order of the tests matters: the selection is read only after the prompt has run and
        // was accepted. A missing runDialog counts as a cancel, and nothing is written.
        if (!runDialog || !runDialog(dialog) || dialog.selectedFiles().isEmpty()) return;
        write(dialog.selectedFiles().front().toStdString());
    } catch (const std::exception& e) {
        ShowErrorBox(&owner, e.what());
    }
}

}  // namespace Configurator
