#pragma once
// "Конфигурация": one recorder configuration as an HTML page, saved as the
// page (".htm", UTF-8) or as the configuration's text export (".ini",
// UTF-16LE), and printed through the program's one configuration report
// dialog. Also the opening of the configuration stored with a tape, which
// the archive browser, the tape data window and the main window share.

// The model before Qt: Qt's keyword macros would rewrite its names.
#include "model/Regconfig.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QFileDialog;
class QStatusBar;
class THtmlPane;

namespace Db {
class TConnection;
}

class TViewConfigDialog : public QDialog {
    Q_OBJECT
public:
    enum TSaveForm { SaveHtml = 0, SaveIni = 1 };

    explicit TViewConfigDialog(QWidget* owner = nullptr);
    ~TViewConfigDialog() override;

    // Borrowed; valid while the window is open.
    TRegConfig* Config = nullptr;
    // The page title and the default name when saving (a tape's file name).
    std::string FileName;
    void SetConfig(TRegConfig* config, std::string fileName) {
        Config = config;
        FileName = std::move(fileName);
    }

    // Writes the page for Config into the pane.
    void ShowConfig();
    // Writes the target in the form, the old file kept as ".bak". Raises
    // rtl::Exception on a failure; the target then stays as it was.
    void SaveTo(const std::string& target, TSaveForm form) const;

    THtmlPane* Pane() const noexcept { return FPane; }
    QStatusBar* StatusBar() const noexcept { return FStatus; }
    QAction* SaveAction() const noexcept { return FSave; }
    QAction* PrintAction() const noexcept { return FPrint; }
    QAction* ExitAction() const noexcept { return FExit; }

    // Runs the prepared save dialog; true when the user chose a file. Tests
    // answer here.
    std::function<bool(QFileDialog&)> RunSaveDialog;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void SaveActionExecute();
    void PrintActionExecute();

    THtmlPane* FPane = nullptr;
    QStatusBar* FStatus = nullptr;
    QAction* FSave = nullptr;
    QAction* FPrint = nullptr;
    QAction* FExit = nullptr;
};

// Reads the configuration stored with tape row tapeRowId and shows it in
// a TViewConfigDialog over owner, titled with the tape's file name. A
// missing row or block, a configuration error and a database error are
// shown in error boxes; other errors reach the caller.
void ShowStoredTapeConfig(QWidget* owner, Db::TConnection& connection, std::int64_t tapeRowId);
