#include "configurator/editors/Exchangefiledialogs.h"

#include <QFileDialog>

#include "ui/Filedialog.h"
#include "ui/Qtext.h"
#include "ui/Savetextdialog.h"

namespace {

bool AskFileName(QWidget* owner, bool save, const std::string& filter, const std::string& defaultExt,
                 std::string& fileName) {
    TFileDialog dialog(owner);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(FileDialogNameFilters(Q(filter)));
    dialog.setDefaultSuffix(Q(defaultExt));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    fileName = dialog.selectedFiles().front().toStdString();
    return true;
}

}  // namespace

bool AskExportFileName(QWidget* owner, const std::string& filter, const std::string& defaultExt, std::string& fileName) {
    return AskFileName(owner, true, filter, defaultExt, fileName);
}

bool AskImportFileName(QWidget* owner, const std::string& filter, const std::string& defaultExt, std::string& fileName) {
    return AskFileName(owner, false, filter, defaultExt, fileName);
}
