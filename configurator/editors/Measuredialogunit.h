#pragma once
// "Измерение": the recorder's live values at a chosen period, one row per
// channel with its value, the time of the poll and its label. The poller
// is the window's TMeasureThread; the window only starts, stops and shows.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTableWidget;
class TRegConfig;

namespace ModbusMaster {
class CBaseModbus;
}

namespace Configurator {

class TMeasureThread;

class TMeasureDialog : public QDialog {
    Q_OBJECT
public:
    explicit TMeasureDialog(QWidget* owner = nullptr);
    ~TMeasureDialog() override;

    // Not owned; set before the window shows.
    ModbusMaster::CBaseModbus* Transport = nullptr;
    std::uint8_t Unit = 0;
    TRegConfig* Config = nullptr;

    void MeasureStartActionExecute();
    void MeasureStopActionExecute();
    void ComboBox1Change();
    void ExitActionExecute();
    bool Running() const noexcept { return FRunning; }

    TMeasureThread& Thread() const noexcept { return *FThread; }
    QComboBox* PeriodBox() const noexcept { return ComboBox1; }
    QPushButton* StartButton() const noexcept { return FStartButton; }
    QPushButton* ExitButton() const noexcept { return FExitButton; }
    QTableWidget* List() const noexcept { return ListView1; }
    QStatusBar* StatusBar() const noexcept { return StatusBar1; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void FormShow();
    bool FormCloseQuery();
    void StopMeasure();
    void ThreadError(const std::string& message);
    void UpdateGrid();
    void ShowRunning();

    std::unique_ptr<TMeasureThread> FThread;
    bool FRunning = false;
    bool FClosing = false;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* FStartButton = nullptr;
    QPushButton* FExitButton = nullptr;
    QTableWidget* ListView1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
};

// The window over a written configuration, modal; the transport stays the
// caller's.
void ShowMeasureDialog(QWidget* owner, ModbusMaster::CBaseModbus& transport, std::uint8_t unit, TRegConfig& config);

}  // namespace Configurator
