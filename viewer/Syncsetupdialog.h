#pragma once
// The synchronisation list editor: one grid row per recorder with its
// switches and in-place editors, entries added, edited and deleted through
// the connection set-up form, recorders taken from the scans, and the
// list imported from or exported to an .ncf file. It edits a copy; the
// synchronisation dialog takes it back on OK.

#include <QDialog>
#include <memory>

class EditorGrid;
class QPushButton;
class TScanEthDialog;
class TScanRSDialog;

namespace RegSynchronizer {
class TSyncList;
struct TSyncDeviceItem;
class TSyncSetupGrid;
}  // namespace RegSynchronizer

class TSyncSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSyncSetupDialog(QWidget* Owner = nullptr);
    ~TSyncSetupDialog() override;

    RegSynchronizer::TSyncList& List() { return *FList; }
    // The program's scan forms; without them the editor makes its own.
    TScanRSDialog* ScanRSDialog = nullptr;
    TScanEthDialog* ScanEthDialog = nullptr;
    // The set-up form the entries are edited in; tests answer it.
    std::function<int(class TMBSetupDialog2&)> RunSetupForm;

    EditorGrid* Grid1;
    QPushButton* ScanRTUButton;
    QPushButton* ScanEthButton;
    QPushButton* AddButton;
    QPushButton* EditButton;
    QPushButton* DeleteButton;
    QPushButton* ImportButton;
    QPushButton* ExportButton;
    QPushButton* OKButton;
    QPushButton* CancelButton;

    bool EditEntry(RegSynchronizer::TSyncDeviceItem& Entry);
    void UpdateRowCount();

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void AddActionExecute();
    void EditActionExecute();
    void DeleteActionExecute();
    void ScanRTUActionExecute();
    void ScanEthActionExecute();
    void ImportActionExecute();
    void ExportActionExecute();
    void UpdateActions();
    int SelectedEntry() const;

    std::unique_ptr<RegSynchronizer::TSyncList> FList;
    std::unique_ptr<RegSynchronizer::TSyncSetupGrid> FSource;
    std::unique_ptr<TScanRSDialog> FOwnScanRS;
    std::unique_ptr<TScanEthDialog> FOwnScanEth;
};
