#pragma once
// The Modbus register map and CAN channel map windows: the page built from
// the edited configuration in the HTML pane, saved as an ".htm" file.

// The model before Qt: Qt's keyword macros would rewrite its names.
#include "model/Regconfig.h"

#include <QDialog>

#include <functional>
#include <string>

class QAction;
class QFileDialog;
class QStatusBar;
class THtmlPane;
class TTextWriter;

namespace Configurator {

// The window both maps share; a map gives its page and its file name.
class TRegMapDialog : public QDialog {
    Q_OBJECT
public:
    ~TRegMapDialog() override;

    // Builds the page afresh into the pane.
    void ShowPage();
    // Writes the page to target through a temporary file, the old file kept
    // as ".bak". Raises on a failure; the target then stays as it was.
    void SaveTo(const std::string& target) const;
    void SaveActionExecute();

    THtmlPane* Pane() const noexcept { return FPane; }
    QStatusBar* StatusBar() const noexcept { return FStatus; }
    QAction* SaveAction() const noexcept { return FSave; }
    QAction* ExitAction() const noexcept { return FExit; }

    // Runs the prepared save dialog; true when the user chose a file. Tests
    // answer here.
    std::function<bool(QFileDialog&)> RunSaveDialog;

protected:
    bool event(QEvent* event) override;
    using TBuild = void (*)(TTextWriter&, const TRegConfig&);
    using TFileName = std::string (*)(const TRegConfig&);
    TRegMapDialog(const TRegConfig& config, const char* objectName, const char* caption, TBuild build,
                  TFileName fileName, QWidget* owner);

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    const TRegConfig& FConfig;
    TBuild FBuild;
    TFileName FFileName;
    THtmlPane* FPane = nullptr;
    QStatusBar* FStatus = nullptr;
    QAction* FSave = nullptr;
    QAction* FExit = nullptr;
};

// "Карта регистров протокола Modbus".
class TModbusRegMapDialog : public TRegMapDialog {
    Q_OBJECT
public:
    explicit TModbusRegMapDialog(const TRegConfig& config, QWidget* owner = nullptr);
};

// "Карта каналов для протокола CAN".
class TCANChannelMapDialog : public TRegMapDialog {
    Q_OBJECT
public:
    explicit TCANChannelMapDialog(const TRegConfig& config, QWidget* owner = nullptr);
};

}  // namespace Configurator
