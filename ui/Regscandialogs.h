#pragma once
// The two device-scan forms as far as the connection set-up uses them: a
// list of the devices found, from which the user picks one (or several)
// with OK or a double click. The scan that fills the lists runs elsewhere
// and hands each find to AddResult.

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/StringTable.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class TMBSetupDialog2;

inline const rtl::StringTable ScanDialogTexts({
    {1613, "Список найденных устройств пуст. Выполните сканирование сети."},
    {1614, "Выберите устройство из списка"},
});

// The list, the choice and the buttons both forms share.
class TScanListDialog : public QDialog {
    Q_OBJECT
public:
    // Set before showing: several rows may be chosen.
    bool AllowMultiSelect = false;

    QLabel* Label9;
    QTreeWidget* ListView1;
    QPushButton* Button3;  // clear the list
    QPushButton* Button4;  // OK
    QPushButton* Button5;  // cancel

protected:
    TScanListDialog(QWidget* Owner, const QString& Caption, const char* Name, int HelpContext);
    void showEvent(QShowEvent* Event) override;
    void AddRow(const std::string& Address, const std::string& Description);
    // Rows to hand over, in row order; empty when the choice was refused.
    virtual void TakeRows(const std::vector<int>& Rows) = 0;
    virtual void ClearResults() = 0;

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
        std::string Name;
    };

    explicit TScanRSDialog(QWidget* Owner = nullptr);

    // Set before showing: the port to scan.
    std::string Port;
    std::vector<TScanResultItem> Results;
    std::vector<TScanResultItem> SelectedResults;

    void AddResult(const TScanResultItem& Item);

protected:
    void TakeRows(const std::vector<int>& Rows) override;
    void ClearResults() override { Results.clear(); }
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

    explicit TScanEthDialog(QWidget* Owner = nullptr);

    std::vector<TScanResultItem> Results;
    std::vector<TScanResultItem> SelectedResults;

    void AddResult(const TScanResultItem& Item);

protected:
    void TakeRows(const std::vector<int>& Rows) override;
    void ClearResults() override { Results.clear(); }
};

// Points the set-up dialog's scan buttons at the program's scan forms,
// each shown for one device; either may be null (its button stays off).
void ConnectScanDialogs(TMBSetupDialog2& Setup, TScanRSDialog* Serial, TScanEthDialog* Ethernet);
