#pragma once
// The folder picker of the archive import and the archive folder choice.

#include <string>

#include "platform/StringTable.h"
#include "ui/Filedialog.h"

inline const rtl::StringTable BrowseDialogTexts({{3000, "Некорректное имя:"}});

// A directory-mode file dialog that refuses a typed name that is not a
// folder with an error box and stays open.
class TBrowseFolderDialog : public TFileDialog {
    Q_OBJECT
public:
    TBrowseFolderDialog(QWidget* Owner, const QString& Title, bool AllowNewFolder);

    void accept() override;
};

// Shows the picker over the active window, opened at Folder when it is
// given. On OK the chosen path replaces Folder and the result is true; on
// cancel Folder stays as it was.
bool BrowseForFolder(std::string& Folder, bool AllowNewFolder, const std::string& Title);
