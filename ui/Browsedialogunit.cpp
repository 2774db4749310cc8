#include "ui/Browsedialogunit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>

#include "ui/Messageboxes.h"

TBrowseFolderDialog::TBrowseFolderDialog(QWidget* Owner, const QString& Title, bool AllowNewFolder)
    : TFileDialog(Owner, Title) {
    setOption(QFileDialog::ShowDirsOnly);
    setFileMode(QFileDialog::Directory);
    setAcceptMode(QFileDialog::AcceptOpen);
    if (!AllowNewFolder) {
        setOption(QFileDialog::ReadOnly);
        if (auto* button = findChild<QAbstractButton*>(QStringLiteral("newFolderButton")))
            button->hide();
    }
}

void TBrowseFolderDialog::accept() {
    const QStringList files = selectedFiles();
    const QString path = files.isEmpty() ? QString() : files.first();
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        QFileDialog::accept();
        return;
    }
    QString typed = path;
    if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); edit && !edit->text().isEmpty())
        typed = edit->text();
    std::string text = rtl::LoadStr(3000) + "\n \"" + typed.toStdString() + "\"";
    ShowErrorBox(this, text);
}

bool BrowseForFolder(std::string& Folder, bool AllowNewFolder, const std::string& Title) {
    TBrowseFolderDialog dialog(QApplication::activeWindow(), QString::fromStdString(Title),
                               AllowNewFolder);
    if (!Folder.empty()) dialog.setDirectory(QString::fromStdString(Folder));
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;
    Folder = files.first().toStdString();
    return true;
}
