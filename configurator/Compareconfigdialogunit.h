#pragma once
// "Сравнение конфигурации": the comparison page of two configurations,
// saved as an ".htm" file or either configuration printed. The caller sets
// the two configurations (borrowed, never changed) and the texts that name
// where they come from, then shows the window modally.

#include <QDialog>

#include <functional>
#include <string>

class QAction;
class QFileDialog;
class QStatusBar;
class QToolBar;
class THtmlPane;
class TRegConfig;

class TCompareConfigDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCompareConfigDialog(QWidget* Owner = nullptr);
    ~TCompareConfigDialog() override;

    TRegConfig* Config1 = nullptr;  // left
    TRegConfig* Config2 = nullptr;  // right
    std::string Source1, Source2;

    QToolBar* ToolBar1;
    THtmlPane* HtmlViewer1;
    QStatusBar* StatusBar1;
    QAction* SaveAction;
    QAction* PrintfCfg1Action;
    QAction* PrintfCfg2Action;
    QAction* ExitAction;

    // Runs the save dialog; false when the user cancelled. The default
    // shows it modally.
    std::function<bool(QFileDialog&)> RunSaveDialog;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void ShowComparison();
    void SaveActionExecute();
    void PrintConfig(TRegConfig* Config, const std::string& Source);
    void UpdatePrintActions();

    bool FPageBuilt = false;
};
