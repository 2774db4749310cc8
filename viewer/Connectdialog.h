#pragma once
// "Подключение к MS SQL Server": the login kind, user, password, server
// and database for the caller's connection, which it fills without
// connecting; the result tells connect (mrOk) from create (mrYes). The
// entries live in the viewer's section "Connection"; the password only in
// the keyring, and only while the viewer reconnects with a server login
// at start-up.

#include <QComboBox>
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "ui/Messageboxes.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace Db {
class TConnection;
}

namespace Viewer {

inline constexpr const char* ConnectionSection = "Connection";

// An editable list that fills itself just before it drops down.
class TDropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override;
};

class TConnectDialog : public QDialog {
    Q_OBJECT
public:
    explicit TConnectDialog(QWidget* owner = nullptr);
    TConnectDialog(QWidget* owner, Db::TConnection& connection);

    // Not owned; set by the caller before showing.
    Db::TConnection* TargetConnection = nullptr;
    // Cleared by callers that must not change the stored section.
    bool StoreSettings = true;
    // The servers the server list offers; the FreeTDS and ODBC
    // configuration by default.
    std::function<std::vector<std::string>()> ListServers;
    // Opens a help topic; false when it cannot be shown.
    std::function<bool(int topic)> ShowHelp;
    // Connects (or creates, for mrYes) with the settings just filled in;
    // false keeps the dialog open with its entries for another try. None:
    // the dialog closes and the caller connects.
    std::function<bool(int result)> OnConfirm;

    QComboBox* ComboBox1;  // 0 "Windows", 1 "Server"
    QLineEdit* Edit1;      // user
    QLineEdit* Edit2;      // password
    TDropDownComboBox* ComboBox2;  // server
    TDropDownComboBox* ComboBox3;  // database
    QCheckBox* CheckBox1;  // reconnect at start-up
    QPushButton* Button1;  // "&Создать"
    QPushButton* Button2;  // "&Подключиться"
    QPushButton* Button3;  // "Отмена"

    void LoadSettings();
    void SaveSettings();
    void ComboBox1Change();
    void ComboBox2DropDown();
    void ComboBox3DropDown();
    void Button1Click() { Confirm(mrYes); }
    void Button2Click() { Confirm(mrOk); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool ServerLogin() const { return ComboBox1->currentIndex() == 1; }
    void Confirm(int result);
};

}  // namespace Viewer
