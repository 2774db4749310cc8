#pragma once
// The one dialog through which the channel editors copy a channel's
// settings to others: the source in a read-only line, the candidates in a
// list with check boxes. The caller fills both, runs it, and on OK copies
// to the channels of the ticked rows.

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QTreeWidget;

class TCopyConfigDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCopyConfigDialog(QWidget* Owner = nullptr);

    // The caller's protocol in one place: the source line, then one row
    // per candidate with its current settings and its channel index.
    void SetSource(const std::string& Text);
    void ClearRows();
    void AddRow(const std::string& Channel, const std::string& Settings, int Index);
    // Focuses and selects the first row, when there is one.
    void FocusFirstRow();
    // The indices of the ticked rows, in list order.
    std::vector<int> CheckedIndices() const;

    void OKActionExecute();
    void SelectAllActionExecute();
    void SelectNoneActionExecute();
    void InvertSelectionActionExecute();

    QLineEdit* Edit1;
    QTreeWidget* ListView1;
    QPushButton* SelectAllButton;
    QPushButton* SelectNoneButton;
    QPushButton* InvertButton;
    QPushButton* OKButton;
    QPushButton* CancelButton;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    template <class Tick>
    void SetTicks(Tick tick);
};

// The shared instance, created on first use and kept to the end of the run.
TCopyConfigDialog& SharedCopyConfigDialog();
