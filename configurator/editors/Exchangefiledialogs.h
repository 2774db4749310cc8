#pragma once
// The file dialogs of the editors' exchange files: a filter in pairs
// ("text|pattern"), a default extension, the question before an existing
// file is replaced, and an existing file required for reading.

#include <string>

class QWidget;

// False when the user cancelled; fileName then stays as it was.
bool AskExportFileName(QWidget* owner, const std::string& filter, const std::string& defaultExt, std::string& fileName);
bool AskImportFileName(QWidget* owner, const std::string& filter, const std::string& defaultExt, std::string& fileName);
