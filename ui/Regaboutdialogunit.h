#pragma once
// The about box of the viewer and the configurator.

#include <QDialog>
#include <string>

#include "platform/StringTable.h"

class QLabel;
class QPushButton;

inline const rtl::StringTable AboutDialogTexts({
    {1305, "Варноко-ТиЭЛ-208Д:\t2.0.0 - %3:u.%4:u.%5:u\nВарноко-ТиЭЛ-Р9:  \t2.0.0 - %3:u.%4:u.%5:u\n"
           "Варноко-ТиЭЛ-Р4,3:\t%6:u.%7:u.%8:u - %0:u.%1:u.%2:u"},
    {1306, "Версия %u.%u.%u.%u"},
    {1307, "© %u"},
});

// The about boxes' settings: values "MakerLine" (a format taking the year)
// and "SupportEMail" of the key SOFTWARE\RecorderSuite\About under
// HKEY_LOCAL_MACHINE; empty when missing or unreadable.
struct TAboutSettings {
    std::string MakerLine;
    std::string SupportEMail;
};
TAboutSettings ReadAboutSettings();
// The maker's line with the year in its place (the default notice when unset).
std::string AboutMakerText(const TAboutSettings& Settings, unsigned Year);

class TRegAboutDialog : public QDialog {
    Q_OBJECT
public:
    // Description is the program's one-line description from its own texts.
    // The maker's line and the support address are settings: values
    // "MakerLine" (a format taking the year) and "SupportEMail" of the key
    // SOFTWARE\RecorderSuite\About under HKEY_LOCAL_MACHINE.
    TRegAboutDialog(QWidget* Owner, const std::string& ProgramName, const std::string& Description);

    QLabel* LabelName;
    QLabel* LabelDescription;
    QLabel* LabelVersion;
    QLabel* LabelMaker;
    QLabel* LinkSupport;  // empty when no address is set
    QLabel* LabelVersions;
    QPushButton* ButtonOK;

    // Escape and the close box end it as OK does.
    void reject() override { accept(); }

private:
    void OpenLink();
};
