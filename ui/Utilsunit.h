#pragma once
// Window placement per screen resolution, kept in the settings store, and
// two file-name helpers of the save and export paths.

#include <cstdint>
#include <memory>
#include <string>

namespace rtl {
class TRegistry;
}
class QWidget;

// Sections of named values, as a form's settings are kept.
class TCustomIniFile {
public:
    virtual ~TCustomIniFile() = default;
    virtual std::int32_t ReadInteger(const std::string& Section, const std::string& Ident,
                                     std::int32_t Default) = 0;
    virtual void WriteInteger(const std::string& Section, const std::string& Ident,
                              std::int32_t Value) = 0;
    virtual bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) {
        return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
    }
    virtual void WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
        WriteInteger(Section, Ident, Value ? 1 : 0);
    }
};

// An ini view of a key of the settings store under HKEY_CURRENT_USER:
// sections are subkeys of the key, values live in them.
class TRegistryIniFile : public TCustomIniFile {
public:
    TRegistryIniFile(const std::string& KeyPath, std::uint32_t Access);
    ~TRegistryIniFile() override;

    // A missing value, or one that is neither a number nor a numeric
    // string, gives the default.
    std::int32_t ReadInteger(const std::string& Section, const std::string& Ident,
                             std::int32_t Default) override;
    // Raises ERegistryException when the section cannot be created.
    void WriteInteger(const std::string& Section, const std::string& Ident,
                      std::int32_t Value) override;

private:
    std::string FKeyPath;
    std::unique_ptr<rtl::TRegistry> FRegistry;
};

// "section\ScreenWxH" for the primary screen's size in pixels.
std::string ScreenSectionName(const std::string& Section);
// "\ScreenWxH", for callers that build a whole key per resolution.
std::string ScreenKeySuffix();

// Left, Top and, for a resizable window, Width, Height and Maximized.
// Holding Shift while a window opens keeps its designed placement.
void LoadFormPlacement(QWidget* Form, TCustomIniFile& Ini, const std::string& Section);
// Saves the restored rectangle, so a maximized window comes back
// maximized over the place it had before. A widget that is not a window
// saves nothing.
void SaveFormPlacement(QWidget* Form, TCustomIniFile& Ini, const std::string& Section);
void LoadFormPlacementFromRegistry(QWidget* Form, const std::string& KeyPath,
                                   const std::string& Section);
void SaveFormPlacementToRegistry(QWidget* Form, const std::string& KeyPath,
                                 const std::string& Section);
// The same with the form's object name as the section.
void LoadFormPlacementByName(QWidget* Form, TCustomIniFile& Ini);
void SaveFormPlacementByName(QWidget* Form, TCustomIniFile& Ini);
void LoadFormPlacementByNameFromRegistry(QWidget* Form, const std::string& KeyPath);
void SaveFormPlacementByNameToRegistry(QWidget* Form, const std::string& KeyPath);

// True while Shift is held down.
bool IsShiftKeyDown();

// Control characters and " * / : < > ? \ | become "_".
std::string MakeValidFileName(const std::string& Text);
// Renames an existing file to its name with ".bak" added, replacing an
// older backup; failures leave the file as it was and are not reported.
void RenameToBackup(const std::string& FileName);
