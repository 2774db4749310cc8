#pragma once
// Qt's own texts (file and print dialogs, standard buttons) in Russian, as
// the rest of the programs speak, whatever the system's language.

class QCoreApplication;

// Installs the Russian catalogues of Qt into the application; false when
// they are not installed (the dialogs then stay in English).
bool InstallQtTranslations(QCoreApplication& app);
