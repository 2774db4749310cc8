#include "viewer/Connectdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "archive/Database.h"
#include "platform/Registry.h"
#include "platform/RegistryIniFile.h"
#include "ui/Messageboxes.h"
#include "viewer/Passwordstore.h"
#include "viewer/core/Viewerstartup.h"

namespace Viewer {

TConnectDialog::TConnectDialog(QWidget* owner, Db::TConnection& connection) : QDialog(owner), FConnection(connection) {
    setObjectName(QStringLiteral("ConnectDialog"));
    setWindowTitle(QStringLiteral("Подключение к MS SQL Server"));
    auto* form = new QFormLayout;
    ComboBox1 = new QComboBox;
    ComboBox1->addItems({QStringLiteral("Windows"), QStringLiteral("Server")});
    EditUser = new QLineEdit;
    EditPassword = new QLineEdit;
    EditPassword->setEchoMode(QLineEdit::Password);
    EditServer = new QLineEdit;
    EditDatabase = new QLineEdit;
    CheckBox1 = new QCheckBox(QStringLiteral("Подключаться при &запуске"));
    form->addRow(QStringLiteral("Проверка подлинности:"), ComboBox1);
    form->addRow(QStringLiteral("Пользователь:"), EditUser);
    form->addRow(QStringLiteral("Пароль:"), EditPassword);
    form->addRow(QStringLiteral("Сервер:"), EditServer);
    form->addRow(QStringLiteral("База данных:"), EditDatabase);
    form->addRow(CheckBox1);
    auto* buttons = new QDialogButtonBox;
    Button1 = buttons->addButton(QStringLiteral("&Создать"), QDialogButtonBox::ActionRole);
    ButtonConnect = buttons->addButton(QStringLiteral("&Подключиться"), QDialogButtonBox::AcceptRole);
    ButtonConnect->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(Button1, &QPushButton::clicked, this, [this] { Finish(mrYes); });
    connect(ButtonConnect, &QPushButton::clicked, this, [this] { Finish(mrOk); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(mrCancel); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    const auto serverAuth = [this] { EditUser->setEnabled(ComboBox1->currentIndex() != 0); EditPassword->setEnabled(ComboBox1->currentIndex() != 0); };
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, serverAuth);
}

void TConnectDialog::showEvent(QShowEvent* event) {
    rtl::TRegistryIniFile ini(ViewerKey, rtl::KEY_READ);
    ComboBox1->setCurrentIndex(ini.ReadInteger(ConnectionSection, "Auth", 0) != 0 ? 1 : 0);
    EditUser->setText(QString::fromStdString(ini.ReadString(ConnectionSection, "User", "")));
    EditServer->setText(QString::fromStdString(ini.ReadString(ConnectionSection, "Server", "")));
    EditDatabase->setText(QString::fromStdString(ini.ReadString(ConnectionSection, "Database", "")));
    CheckBox1->setChecked(ini.ReadBool(ConnectionSection, "AutoConnect", false));
    EditUser->setEnabled(ComboBox1->currentIndex() != 0);
    EditPassword->setEnabled(ComboBox1->currentIndex() != 0);
    EditPassword->clear();
    if (CheckBox1->isChecked() && ComboBox1->currentIndex() != 0) {
        std::string error;
        auto stored = TPasswordStore::Read(EditServer->text().toStdString(), EditDatabase->text().toStdString(),
                                           EditUser->text().toStdString(), error);
        if (stored) EditPassword->setText(QString::fromStdString(*stored));
        if (!error.empty()) ShowErrorBox(this, error);
    }
    QDialog::showEvent(event);
}

void TConnectDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!SaveSettings) return;
    try {
        rtl::TRegistryIniFile ini(ViewerKey, rtl::KEY_WRITE);
        ini.WriteInteger(ConnectionSection, "Auth", ComboBox1->currentIndex());
        ini.WriteString(ConnectionSection, "User", EditUser->text().toStdString());
        ini.WriteString(ConnectionSection, "Server", EditServer->text().toStdString());
        ini.WriteString(ConnectionSection, "Database", EditDatabase->text().toStdString());
        ini.WriteBool(ConnectionSection, "AutoConnect", CheckBox1->isChecked());
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
    // The password never goes into the settings (an old one is removed),
    // only into the keyring, and only while it is needed at start-up.
    rtl::TRegistry key;
    if (key.OpenKey(std::string("\\") + ViewerKey + "\\" + ConnectionSection, false)) key.DeleteValue("pass");
    const std::string server = EditServer->text().trimmed().toStdString();
    const std::string database = EditDatabase->text().trimmed().toStdString();
    const std::string user = EditUser->text().toStdString();
    std::string error;
    if (CheckBox1->isChecked() && ComboBox1->currentIndex() != 0) {
        std::string password = EditPassword->text().toStdString();
        TPasswordStore::Write(server, database, user, password, error);
        std::fill(password.begin(), password.end(), '\0');
        if (!error.empty()) ShowErrorBox(this, error);
    } else {
        // Without a keyring there is nothing to remove.
        TPasswordStore::Remove(server, database, user, error);
    }
}

void TConnectDialog::Finish(int result) {
    const bool server = ComboBox1->currentIndex() != 0;
    const char* missing = server && EditUser->text().isEmpty()   ? "Введите имя пользователя"
                          : EditServer->text().trimmed().isEmpty() ? "Введите имя сервера базы данных"
                          : EditDatabase->text().trimmed().isEmpty() ? "Введите имя базы данных"
                                                                     : nullptr;
    if (missing) {
        ShowErrorBox(this, missing);
        return;
    }
    FConnection.SpecificOptions().SetValue("Authentication", server ? "auServer" : "auWindows");
    FConnection.SetUsername(EditUser->text().toStdString());
    std::string password = EditPassword->text().toStdString();
    FConnection.SetPassword(password);
    std::fill(password.begin(), password.end(), '\0');
    FConnection.SetServer(EditServer->text().trimmed().toStdString());
    FConnection.SetDatabase(EditDatabase->text().trimmed().toStdString());
    done(result);
}

}  // namespace Viewer
