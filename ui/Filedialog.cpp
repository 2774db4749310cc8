/*
 * Runs Qt's own dialog to pick one file to open or save, with icons and type names that need no
 * file contents. Both static calls set up a dialog on the stack and hand it to one helper, which
 * runs it and passes the chosen filter back.
 */
#include "ui/Filedialog.h"

#include <QFileIconProvider>

namespace {

class TNameOnlyIconProvider final : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override {
        return QFileIconProvider::icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
    }
    QString type(const QFileInfo& info) const override {
        // The type is what follows the last dot: "a.tar.gz" gives "gz", a name without a dot an
        // empty text.
        return info.isDir() ? QStringLiteral("Папка") : info.suffix();
    }
};

// The dialog does not own its provider; one serves them all.
QFileIconProvider* NameOnlyIconProvider() {
    static auto* provider = new TNameOnlyIconProvider;
    return provider;
}

// SelectedFilter goes both ways: an empty one keeps the dialog's first filter, and a cancelled
// dialog leaves the caller's text as it was.
QString RunForOneFile(TFileDialog& dialog, QString* selectedFilter) {
    if (selectedFilter && !selectedFilter->isEmpty()) dialog.selectNameFilter(*selectedFilter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    if (selectedFilter) *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().front();
}

}  // namespace

TFileDialog::TFileDialog(QWidget* Owner, const QString& Caption, const QString& Folder, const QString& Filter)
    : QFileDialog(Owner, Caption, Folder, Filter) {
    // Set before the rest, since a native dialog would not use the icon provider.
    setOption(QFileDialog::DontUseNativeDialog);
    setIconProvider(NameOnlyIconProvider());
}

QString TFileDialog::GetOpenFileName(QWidget* Owner, const QString& Caption, const QString& Folder,
                                     const QString& Filter, QString* SelectedFilter) {
    TFileDialog dialog(Owner, Caption, Folder, Filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return RunForOneFile(dialog, SelectedFilter);
}

QString TFileDialog::GetSaveFileName(QWidget* Owner, const QString& Caption, const QString& Name,
                                     const QString& Filter, QString* SelectedFilter) {
    TFileDialog dialog(Owner, Caption, QString(), Filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A Name with an absolute path also moves the dialog to its folder.
    if (!Name.isEmpty()) dialog.selectFile(Name);
    return RunForOneFile(dialog, SelectedFilter);
}
