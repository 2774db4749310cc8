#include "viewer/Connectdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "archive/Database.h"
#include "platform/Registry.h"
#include "platform/RegistryIniFile.h"
#include "ui/Helpcontext.h"
#include "ui/Messageboxes.h"
#include "ui/Messageboxprompt.h"
#include "viewer/Passwordstore.h"
#include "viewer/core/Sqlserverlist.h"
#include "viewer/core/Viewerstartup.h"

namespace Viewer {

namespace {

void Wipe(std::string& secret) { std::fill(secret.begin(), secret.end(), '\0'); }

TDropDownComboBox* EditableList() {
    auto* box = new TDropDownComboBox;
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

}  // namespace

void TDropDownComboBox::showPopup() {
    if (OnDropDown) OnDropDown();
    QComboBox::showPopup();
}

TConnectDialog::TConnectDialog(QWidget* owner, Db::TConnection& connection) : TConnectDialog(owner) {
    TargetConnection = &connection;
}

TConnectDialog::TConnectDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("ConnectDialog"));
    setWindowTitle(QStringLiteral("Подключение к MS SQL Server"));
    ComboBox1 = new QComboBox;
    ComboBox1->addItems({QStringLiteral("Windows"), QStringLiteral("Server")});
    Edit1 = new QLineEdit;
    Edit2 = new QLineEdit;
    Edit2->setEchoMode(QLineEdit::Password);
    ComboBox2 = EditableList();
    ComboBox3 = EditableList();
    CheckBox1 = new QCheckBox(QStringLiteral("Подключаться при &запуске"));
    auto* form = new QFormLayout;
    const auto row = [form](const char* caption, QWidget* field) {
        auto* label = new QLabel(QString::fromUtf8(caption));
        label->setBuddy(field);
        form->addRow(label, field);
    };
    row("&Аутентификация", ComboBox1);
    row("П&ользователь", Edit1);
    row("П&ароль", Edit2);
    row("&Сервер", ComboBox2);
    row("&База данных", ComboBox3);
    form->addRow(CheckBox1);
    ComboBox2->setMinimumWidth(240);

    Button1 = new QPushButton(QStringLiteral("&Создать"));
    Button2 = new QPushButton(QStringLiteral("&Подключиться"));
    Button3 = new QPushButton(QStringLiteral("Отмена"));
    Button2->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    ListServers = [] { return ConfiguredServers(DefaultServerConfigFiles()); };
    ShowHelp = [](int topic) { return ShowHelpContext(topic); };
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TConnectDialog::ComboBox1Change);
    ComboBox2->OnDropDown = [this] { ComboBox2DropDown(); };
    ComboBox3->OnDropDown = [this] { ComboBox3DropDown(); };
    connect(Button1, &QPushButton::clicked, this, &TConnectDialog::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TConnectDialog::Button2Click);
    connect(Button3, &QPushButton::clicked, this, [this] { done(mrCancel); });
    ComboBox1Change();
}

void TConnectDialog::showEvent(QShowEvent* event) {
    LoadSettings();
    QDialog::showEvent(event);
}

void TConnectDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (StoreSettings) SaveSettings();
}

void TConnectDialog::LoadSettings() {
    rtl::TRegistryIniFile ini(ViewerKey, rtl::KEY_READ);
    ComboBox1->setCurrentIndex(ini.ReadInteger(ConnectionSection, "Auth", ComboBox1->currentIndex()) != 0 ? 1 : 0);
    ComboBox1Change();
    Edit1->setText(QString::fromStdString(ini.ReadString(ConnectionSection, "User", Edit1->text().toStdString())));
    ComboBox2->setEditText(
        QString::fromStdString(ini.ReadString(ConnectionSection, "Server", ComboBox2->currentText().toStdString())));
    ComboBox3->setEditText(
        QString::fromStdString(ini.ReadString(ConnectionSection, "Database", ComboBox3->currentText().toStdString())));
    CheckBox1->setChecked(ini.ReadBool(ConnectionSection, "AutoConnect", CheckBox1->isChecked()));
    if (!CheckBox1->isChecked() || !ServerLogin()) return;
    std::string error;
    auto stored = TPasswordStore::Read(ComboBox2->currentText().trimmed().toStdString(),
                                       ComboBox3->currentText().trimmed().toStdString(), Edit1->text().toStdString(), error);
    if (stored) {
        Edit2->setText(QString::fromStdString(*stored));
        Wipe(*stored);
    }
    if (!error.empty()) ShowErrorBox(this, error);
}

void TConnectDialog::SaveSettings() {
    try {
        rtl::TRegistryIniFile ini(ViewerKey, rtl::KEY_WRITE);
        ini.WriteInteger(ConnectionSection, "Auth", ComboBox1->currentIndex());
        ini.WriteString(ConnectionSection, "User", Edit1->text().toStdString());
        ini.WriteString(ConnectionSection, "Server", ComboBox2->currentText().toStdString());
        ini.WriteString(ConnectionSection, "Database", ComboBox3->currentText().toStdString());
        ini.WriteBool(ConnectionSection, "AutoConnect", CheckBox1->isChecked());
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
    // A password the settings may hold from before the keyring goes.
    rtl::TRegistry key;
    if (key.OpenKey(std::string("\\") + ViewerKey + "\\" + ConnectionSection, false)) key.DeleteValue("pass");
    const std::string server = ComboBox2->currentText().trimmed().toStdString();
    const std::string database = ComboBox3->currentText().trimmed().toStdString();
    const std::string user = Edit1->text().toStdString();
    std::string error;
    if (CheckBox1->isChecked() && ServerLogin()) {
        std::string password = Edit2->text().toStdString();
        TPasswordStore::Write(server, database, user, password, error);
        Wipe(password);
    } else {
        TPasswordStore::Remove(server, database, user, error);
        // Nothing is kept without a keyring: nothing to tell.
        error.clear();
    }
    if (!error.empty()) ShowErrorBox(this, error + "\nПароль не сохранен.");
}

void TConnectDialog::ComboBox1Change() {
    const bool server = ServerLogin();
    for (QLineEdit* field : {Edit1, Edit2}) {
        field->setEnabled(server);
        QPalette p = field->palette();
        p.setColor(QPalette::Base, QApplication::palette().color(server ? QPalette::Base : QPalette::Button));
        field->setPalette(p);
    }
    if (TargetConnection)
        TargetConnection->SpecificOptions().SetValue("Authentication", server ? "auServer" : "auWindows");
}

void TConnectDialog::ComboBox2DropDown() {
    const QString text = ComboBox2->currentText();
    ComboBox2->clear();
    for (const auto& s : ListServers ? ListServers() : std::vector<std::string>{})
        ComboBox2->addItem(QString::fromStdString(s));
    ComboBox2->setEditText(text);
}

void TConnectDialog::ComboBox3DropDown() {
    if (!TargetConnection) return;
    if (!ServerLogin()) {
        MessageBox(this, WindowsLoginRefusal, "", TMsgButtons::Ok, TMsgIcon::Error);
        return;
    }
    const QString text = ComboBox3->currentText();
    std::string password = Edit2->text().toStdString();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // A connection of the list's own: the caller's keeps its state and
        // database whatever the server answers.
        const auto names = ListServerDatabases(*TargetConnection, Edit1->text().toStdString(), password,
                                               ComboBox2->currentText().trimmed().toStdString());
        QApplication::restoreOverrideCursor();
        Wipe(password);
        ComboBox3->clear();
        for (const auto& n : names) ComboBox3->addItem(QString::fromStdString(n));
        ComboBox3->setEditText(text);
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        Wipe(password);
        ComboBox3->setEditText(text);
        if (!IsMissingODBCDriver(e)) {
            TMessageBoxPrompt(this).ShowException(e);
            return;
        }
        if (MessageBox(this, MissingDriverText(e.what(), ODBCDriverName(*TargetConnection)), "",
                       TMsgButtons::YesNoCancel, TMsgIcon::Error) == mrYes &&
            !(ShowHelp && ShowHelp(162)))
            MessageBox(this, "Не удалось открыть руководство пользователя Tallo.", "", TMsgButtons::Ok,
                       TMsgIcon::Error);
    }
}

void TConnectDialog::Confirm(int result) {
    const struct {
        bool Missing;
        QWidget* Field;
        const char* Message;
    } checks[] = {
        {ServerLogin() && Edit1->text().isEmpty(), Edit1, "Введите имя пользователя"},
        {ComboBox2->currentText().trimmed().isEmpty(), ComboBox2, "Введите имя сервера базы данных"},
        {ComboBox3->currentText().trimmed().isEmpty(), ComboBox3, "Введите имя базы данных"},
    };
    for (const auto& c : checks)
        if (c.Missing) {
            c.Field->setFocus();
            MessageBox(this, c.Message, "", TMsgButtons::Ok, TMsgIcon::Error);
            return;
        }
    if (TargetConnection) {
        Db::TConnection& c = *TargetConnection;
        try {
            c.SpecificOptions().SetValue("Authentication", ServerLogin() ? "auServer" : "auWindows");
            c.SetUsername(Edit1->text().toStdString());
            c.SetPassword(Edit2->text().toStdString());
            c.SetServer(ComboBox2->currentText().trimmed().toStdString());
            c.SetDatabase(ComboBox3->currentText().trimmed().toStdString());
        } catch (const std::exception& e) {
            // An open connection refuses new settings; the dialog stays.
            TMessageBoxPrompt(this).ShowException(e);
            return;
        }
    }
    if (OnConfirm && !OnConfirm(result)) return;
    done(result);
}

}  // namespace Viewer
