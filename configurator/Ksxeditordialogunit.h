#pragma once
// The script editor: the program's text with its colouring, the file and
// edit commands, and the compiler's messages in a dockable panel. Compiling
// runs the compiler in-process; the image of the last successful run is
// what the program page takes when the dialog is left with Exit.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/Recentfiles.h"
#include "configurator/core/Ksxeditor.h"

class QAction;
class QDockWidget;
class QLabel;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class TActionUpdater;

namespace Configurator {

class TSynPSynHighlighter;
struct TFileRequest;

class TKsxEditorDialog final : public QDialog {
    Q_OBJECT
public:
    explicit TKsxEditorDialog(QWidget* owner = nullptr);
    ~TKsxEditorDialog() override;

    // Set by the caller before each show: passed to the compiler as "-X".
    std::uint32_t SizeLimit = 65536;
    // The image of the last successful compilation; empty after a failed one.
    std::vector<std::uint8_t> ImageStream;

    const std::vector<ksc::TCompilerMsg>& Messages() const noexcept { return FMessages; }
    void AddLogLine(const std::string& text);
    void AddCompilerMsg(const ksc::TCompilerMsg& message);

    // File commands.
    void FileNew();
    void FileOpen();
    void OpenFile(const std::string& name);
    // False when nothing was saved.
    bool FileSave();
    bool SaveAsQuery();
    void Compile();
    // Leaves the dialog: OK after a successful compilation, else Cancel.
    void FileExit();
    bool QuerySave(bool closing);

    QPlainTextEdit* Editor() const noexcept { return Edit1; }
    QPlainTextEdit* MessagePanel() const noexcept { return CompilerMsgMemo; }
    QDockWidget* MessageDock() const noexcept { return FMessageDock; }
    QAction* Action(const std::string& name) const;
    TActionUpdater& Updater() const noexcept { return *FUpdater; }
    const std::string& FileName() const noexcept { return FFileName; }
    int CompileResult() const noexcept { return FCompileResult; }
    const TRecentFiles& RecentFiles() const noexcept { return FRecent; }
    // "name [*] - title", the star while the text has unsaved edits.
    QString Caption() const;

    // Where a file name is asked for; tests put their answer here. False
    // when the user cancelled.
    std::function<bool(TFileRequest& request)> AskFileName;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void CreateActions();
    void CreateMenus();
    void UpdateRecentMenu();
    void LoadTemplate();
    void UpdateCaption();
    void TextChanged();
    void PaintMessageLines();
    void SaveLines(const std::string& name);
    bool RunFileDialog(TFileRequest& request);
    void LoadSettings();
    void SaveSettings();
    void Finish(int result);

    QMainWindow* FWindow = nullptr;
    QPlainTextEdit* Edit1 = nullptr;
    QPlainTextEdit* CompilerMsgMemo = nullptr;
    QDockWidget* FMessageDock = nullptr;
    TSynPSynHighlighter* FHighlighter = nullptr;
    QLabel* FStatus1 = nullptr;
    QLabel* FStatus2 = nullptr;
    QMenu* FFileMenu = nullptr;
    QAction* FRecentSeparator = nullptr;
    std::vector<QAction*> FRecentActions;
    std::map<std::string, QAction*> FActions;
    TActionUpdater* FUpdater = nullptr;
    TRecentFiles FRecent;

    std::string FFileName;
    TScriptEncoding FEncoding = TScriptEncoding::Cp1251;
    bool FUntitled = true;
    bool FSaveEnabled = true;
    bool FChangedSinceCompile = false;
    int FCompileResult = 0;  // 0 none, 1 succeeded, 2 failed
    bool FLoading = false;
    std::vector<ksc::TCompilerMsg> FMessages;
};

}  // namespace Configurator
