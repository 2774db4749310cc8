// The main window's two imports: a native archive folder and another
// archive database, each into the open archive.

#include "viewer/Mainform.h"

#include "ui/Actionupdater.h"
#include "viewer/Importarchiveform.h"
#include "viewer/Importdialog.h"
#include "viewer/trend/Trendview.h"

namespace Viewer {

void TMainForm::SetUpImportActions() {
    const auto open = [this] { return FArchive->IsConnected(); };
    FUpdater->Add(Handle("ImportAction", &TMainForm::ImportActionExecute), open);
    FUpdater->Add(Handle("ImportDataAction", &TMainForm::ImportDataActionExecute), open);
}

void TMainForm::ImportActionExecute() {
    if (!FArchive->IsConnected()) return;
    TImportDialog dialog(this);
    dialog.SetConnection(FArchive->Connection);
    dialog.FFolder = FImportPath;
    if (dialog.exec() != QDialog::Accepted) return;
    FImportPath = dialog.FFolder;
    RefreshAfterImport(false);
}

void TMainForm::ImportDataActionExecute() {
    if (!FArchive->IsConnected()) return;
    TImportArchiveForm form(this);
    form.FTargetConnection = FArchive->Connection;
    form.exec();
    // Whatever the result: each finished run has committed its rows.
    RefreshAfterImport(true);
}

void TMainForm::RefreshAfterImport(bool views) {
    if (!FArchive->IsConnected()) return;
    // Re-reading the views reloads the current one with its period.
    if (views && FArchive->View)
        FArchive->View->Refresh();
    else
        FArchive->Refresh();
    FTrendView->Rebuild();
    FUpdater->Update();
}

}  // namespace Viewer
