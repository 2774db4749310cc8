#pragma once
// The viewer's configuration view in its least form: the configuration as
// an HTML page, saved as a file or printed through the configuration report.

// The model before Qt: Qt's keyword macros would rewrite its names.
#include "model/Regconfig.h"

#include <QDialog>

#include <functional>
#include <string>

class QAction;
class QTextBrowser;

class TViewConfigDialog : public QDialog {
    Q_OBJECT
public:
    explicit TViewConfigDialog(QWidget* owner = nullptr);

    // Borrowed; set before the dialog is shown.
    void SetConfig(TRegConfig* config, std::string sourceName);

    QTextBrowser* Pane() const noexcept { return FPane; }
    QAction* SaveAction() const noexcept { return FSave; }
    QAction* PrintAction() const noexcept { return FPrint; }
    const std::string& PageText() const noexcept { return FPage; }

    // Writes the page in UTF-8; false with the error shown on a failure.
    bool SaveTo(const QString& fileName);

    // Where the page goes; empty: cancelled. A save dialog by default.
    std::function<QString()> AskSaveFile;
    // Opens the configuration report for the shown configuration.
    std::function<void(TRegConfig*, const std::string&)> OpenReport;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TRegConfig* FConfig = nullptr;
    std::string FSourceName;
    std::string FPage;
    QTextBrowser* FPane = nullptr;
    QAction* FSave = nullptr;
    QAction* FPrint = nullptr;
};
