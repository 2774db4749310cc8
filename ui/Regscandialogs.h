#pragma once
// The two device-scan forms: the serial Modbus scan and the recorder
// discovery on the local network. Each lists what it found; the user picks
// one row (or several) with OK or a double click and the caller takes
// SelectedResults. The program makes each form once and keeps it.

#include <QDialog>
#include <QFrame>
#include <QHostAddress>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/StringTable.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTimer;
class QUdpSocket;
class QVBoxLayout;
class TMBSetupDialog2;
class TPortWatcher;

namespace ModbusMaster {
class CModbusRTU;
}
namespace rtl {
class TCustomIniFile;
}
namespace RegSynchronizer {
class TRSScanThread;
struct TRSScanReport;
}  // namespace RegSynchronizer

inline const rtl::StringTable ScanDialogTexts({
    {1607, "Введите параметры и нажмите \"Сканировать сеть\""},
    {1608, "Выберите скорость (скорости) связи для сканирования"},
    {1609, "Выберите контроль четности для сканирования"},
    {1610, "Выберите количество стоповых бит для сканирования"},
    {1611, "Сканирование завершено. Найдено %s."},
    {1612, "Остановить процесс сканирования?"},
    {1613, "Список найденных устройств пуст. Выполните сканирование сети."},
    {1614, "Выберите устройство из списка"},
    {1615, "%u @ %s-%u-%s-%u / %u мс"},
});

// Message 1611 with the count of devices found and its word.
std::string ScanFinishedText(unsigned found);

// Check boxes in a framed grid of a few columns, each named by its text.
class TCheckListBox : public QFrame {
    Q_OBJECT
public:
    TCheckListBox(QWidget* Parent, const char* Name, const std::vector<QString>& Items, int Columns);
    int count() const { return static_cast<int>(FBoxes.size()); }
    QCheckBox* item(int Index) const { return FBoxes[static_cast<std::size_t>(Index)]; }
    std::vector<int> CheckedRows() const;

private:
    std::vector<QCheckBox*> FBoxes;
};

// What the serial scans of every program share: a typed number past a
// box's range taken back into it; the scan's inputs checked, the first one
// missing focused and said. Their port lists follow ShowPortChoice and
// FollowPortList (ui/Portwatcher.h).
void ClampIntoRange(QSpinBox* Box);
bool CheckSerialScanInputs(QWidget* Form, QComboBox* Port, TCheckListBox* Rates, TCheckListBox* Parities,
                           TCheckListBox* StopBits);

// The list, the choice and the buttons both forms share.
class TScanListDialog : public QDialog {
    Q_OBJECT
public:
    // Set before showing: several rows may be chosen.
    bool AllowMultiSelect = false;

    QLabel* Label9;
    QTreeWidget* ListView1;
    QPushButton* Button1;  // starts (and on the serial form stops) a scan
    QPushButton* Button3;  // clear the list
    QPushButton* Button4;  // OK
    QPushButton* Button5;  // cancel

protected:
    TScanListDialog(QWidget* Owner, const QString& Caption, const char* Name, int HelpContext);
    void showEvent(QShowEvent* Event) override;
    // A row numbered after those before it.
    void AddRow(const std::string& Address, const std::string& Description);
    // Rows to hand over, in row order.
    virtual void TakeRows(const std::vector<int>& Rows) = 0;
    virtual void ClearResults() = 0;
    // False keeps the dialog open: a running scan the user wants to go on.
    virtual bool MayLeave() { return true; }
    // Placement and the width of the address column, in the form's screen section.
    void LoadPlacement(rtl::TCustomIniFile& Ini);
    void SavePlacement(rtl::TCustomIniFile& Ini);
    // The layout between the status lines above and the list below.
    QVBoxLayout* Top;

private:
    void OKActionExecute();
    void ListView1DblClick();
    void Choose();
};

class TScanRSDialog : public TScanListDialog {
    Q_OBJECT
public:
    struct TScanResultItem {
        std::string Port;
        std::uint32_t BaudRate = 0;
        std::uint32_t Parity = 0;    // 0 none, 1 odd, 2 even
        std::uint32_t StopBits = 0;  // 0 one, 1 two
        std::uint32_t Address = 0;
        bool Found = false;  // identified; false for a device that answered with an exception
        std::string Name;    // the identification texts of the row
    };

    explicit TScanRSDialog(QWidget* Owner = nullptr);
    // Waits for a scan still finishing its exchange: it borrows the transport.
    ~TScanRSDialog() override;

    // Set before showing: the port to preselect.
    std::string PreferredPort;
    std::vector<TScanResultItem> Results;
    std::vector<TScanResultItem> SelectedResults;
    std::uint32_t FoundCount = 0;

    QLabel* Label8;
    QProgressBar* ProgressBar1;
    QGroupBox* GroupBox1;
    QComboBox* ComboBox5;
    TCheckListBox* CheckListBox1;  // baud rates
    TCheckListBox* CheckListBox2;  // parities
    TCheckListBox* CheckListBox3;  // stop bits
    QSpinBox* Edit1;             // first address
    QSpinBox* Edit2;             // last address
    QSpinBox* Edit3;             // reply time-out, ms

    void LoadSettings(const std::string& KeyPath);
    void SaveSettings(const std::string& KeyPath);
    bool IsScanning() const { return FScanThread != nullptr; }
    void StopScan();
    // A report of a scan; one of a scan already stopped is ignored.
    void OnScanReport(std::uint64_t Scan, const RegSynchronizer::TRSScanReport& Report);

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void reject() override;
    void TakeRows(const std::vector<int>& Rows) override;
    void ClearResults() override;
    bool MayLeave() override;

private:
    void ScanRSStartActionExecute();
    void ScanRSStopActionExecute();
    void SetScanning(bool Scanning);
    void PortsChanged(const QStringList& Ports, const QStringList& Previous);
    void EndThread();

    std::shared_ptr<ModbusMaster::CModbusRTU> FTransport;
    // The running scan; a stopped one stays in FStopped until it has ended.
    std::unique_ptr<RegSynchronizer::TRSScanThread> FScanThread;
    std::unique_ptr<RegSynchronizer::TRSScanThread> FStopped;
    std::uint64_t FScanNumber = 0;
    TPortWatcher* FPorts;
};

class TScanEthDialog : public TScanListDialog {
    Q_OBJECT
public:
    struct TScanResultItem {
        std::string Host;  // dotted IPv4 address of the sender
        std::uint32_t ReplyWord = 0;
        bool Found = true;
        std::string Name;
    };
    // One received datagram.
    struct TEthScanRec {
        QHostAddress From;
        std::vector<std::uint8_t> Data;
    };

    explicit TScanEthDialog(QWidget* Owner = nullptr);
    ~TScanEthDialog() override;

    std::vector<TScanResultItem> Results;
    std::vector<TScanResultItem> SelectedResults;
    std::uint32_t RequestId = 0;
    // Where the request goes; tests point it at a loopback responder.
    QHostAddress Destination{QHostAddress::Broadcast};
    std::uint16_t DestinationPort;

    void LoadSettings(const std::string& KeyPath);
    void SaveSettings(const std::string& KeyPath);
    // Checks a reply and lists it when it is accepted.
    void AddReply(const TEthScanRec& Rec);

    // What the scan is doing: the hint, the search, then what it found once
    // the replies had time to come (later ones are listed still).
    QLabel* Label8;
    int ReplyWindowMs = 2000;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void TakeRows(const std::vector<int>& Rows) override;
    void ClearResults() override { Results.clear(); }

private:
    void ScanStartActionExecute();
    void ReadDatagrams();
    void CloseSocket();

    QUdpSocket* FSocket = nullptr;
    QTimer* FReplyWindow;
    unsigned FRepliesToRequest = 0;
    bool FScanned = false;  // a request went out since the dialog was made
};

// Points the set-up dialog's scan buttons at the program's scan forms,
// each shown for one device; either may be null (its button stays off).
void ConnectScanDialogs(TMBSetupDialog2& Setup, TScanRSDialog* Serial, TScanEthDialog* Ethernet);
