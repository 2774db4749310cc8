#pragma once
// The editor of one label row: its recorder and channel (picked with the
// recorder and channel pickers, or cleared), its type, user and text. The
// caller puts the data module's label row into insert or edit state, fills
// the date and time pickers, and after OK takes the time from them and
// posts; the dialog only edits the pending row.

#include <QDialog>

class QAction;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace Viewer {

class TChannelSelectDialog;
class TDeviceSelectDialog;
class TRowSetEditor;

class TLabelDialog : public QDialog {
    Q_OBJECT
public:
    // labels: the label row set (the data module's dsLabels); the pickers
    // are the program's own instances.
    TLabelDialog(TRowSetEditor& labels, TDeviceSelectDialog& deviceSelect, TChannelSelectDialog& channelSelect,
                 QWidget* owner = nullptr);

    void FormShow();
    void Button7Click();  // "&Сейчас"
    void Button5Click();  // OK
    void AssignDeviceActionExecute();
    void ClearDeviceActionExecute();
    void AssignChannelActionExecute();
    void ClearChannelActionExecute();
    // The clear actions follow their fields.
    void UpdateActions();

    QLineEdit* DeviceEdit = nullptr;
    QLineEdit* ChannelEdit = nullptr;
    QAction* AssignDeviceAction = nullptr;
    QAction* ClearDeviceAction = nullptr;
    QAction* AssignChannelAction = nullptr;
    QAction* ClearChannelAction = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;  // date
    QTimeEdit* DateTimePicker2 = nullptr;  // time of day
    QPushButton* Button7 = nullptr;        // "&Сейчас"
    QComboBox* TypeBox = nullptr;
    QComboBox* UserBox = nullptr;
    QLineEdit* TextEdit = nullptr;
    QPushButton* Button5 = nullptr;  // OK
    QPushButton* Button6 = nullptr;  // Отмена

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool FieldIsNull(const char* name);
    void Assign(const char* field, std::int64_t value);
    void Clear(const char* field);
    QPushButton* ActionButton(QAction* action);

    TRowSetEditor& FLabels;
    TDeviceSelectDialog& FDeviceSelect;
    TChannelSelectDialog& FChannelSelect;
};

}  // namespace Viewer
