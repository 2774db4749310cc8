#pragma once
// The SQL Server connection dialog in its least form: authentication,
// user, password, server, database and the start-up option, kept in the
// viewer's section "Connection". The viewer's dialogs issue replaces it
// with the full dialog; its interface stays.

#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace Db {
class TConnection;
}

namespace Viewer {

inline constexpr const char* ConnectionSection = "Connection";

class TConnectDialog : public QDialog {
    Q_OBJECT
public:
    explicit TConnectDialog(QWidget* owner, Db::TConnection& connection);
    // Cleared by callers that must not change the stored section.
    bool SaveSettings = true;

    QComboBox* ComboBox1;  // 0 "Windows", 1 "Server"
    QLineEdit* EditUser;
    QLineEdit* EditPassword;
    QLineEdit* EditServer;
    QLineEdit* EditDatabase;
    QCheckBox* CheckBox1;
    QPushButton* Button1;  // "&Создать"
    QPushButton* ButtonConnect;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Finish(int result);
    Db::TConnection& FConnection;
};

}  // namespace Viewer
