#pragma once
// The remote text panel scan: find requests over an address range at the
// chosen baud rates, run by a worker thread on the form's own master; the
// user takes one found panel (or several) with OK or a double click.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "configurator/core/CPMaster.h"
#include "configurator/core/CPScanThread.h"
#include "ui/Regscandialogs.h"

class TScanCPDialog : public TScanListDialog {
    Q_OBJECT
public:
    explicit TScanCPDialog(QWidget* Owner = nullptr);
    // Joins a scan still in its last probe: it borrows the master.
    ~TScanCPDialog() override;

    CPMaster::TCPMaster Master;
    std::vector<TScanResultItem> Results;
    std::vector<TScanResultItem> Choice;
    std::uint32_t FoundCount = 0;

    QLabel* Label8;
    QProgressBar* ProgressBar1;
    QGroupBox* GroupBox1;
    QComboBox* ComboBox1;          // port
    TCheckListBox* CheckListBox1;  // baud rates
    TCheckListBox* CheckListBox2;  // parities
    TCheckListBox* CheckListBox3;  // stop bits
    QSpinBox* Edit1;               // first address
    QSpinBox* Edit2;               // last address
    QSpinBox* Edit3;               // reply time-out, ms

    void LoadSettings(const std::string& KeyPath);
    void SaveSettings(const std::string& KeyPath);
    bool IsScanning() const { return FScanThread != nullptr; }
    void StopScan();
    void OnScanEvent(unsigned Kind, const std::string& Text);

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void reject() override;
    void TakeRows(const std::vector<int>& Rows) override;
    void ClearResults() override;
    bool MayLeave() override;

private:
    void StartScan();
    void SetScanning(bool Scanning);
    void PortsChanged(const QStringList& Ports, const QStringList& Previous);

    // The running scan, and a stopped one until it has ended.
    std::unique_ptr<TCPScanThread> FScanThread;
    std::unique_ptr<TCPScanThread> FStopped;
    TPortWatcher* FPorts;
};
