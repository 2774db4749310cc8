#pragma once
// The configurator's main window: the networks and devices of the OPC
// server's configuration, the archive folder and the clock schedule, with
// apply, import and export.

#include <QMainWindow>
#include <string>

#include "opc/configurator/model/Quandrelounit.h"
#include "platform/StringTable.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QMenu;

inline const rtl::StringTable MainFormTexts{{
    {22, "Ошибка чтения файла \"%s\"\r\rВозможные причины:\r- файл имеет формат, который не поддерживается "
         "приложением;\r- файл повреждён;\r- файл открыт другим приложением, которое блокировало доступ к нему."},
    {23, "Ошибка чтения файла \"%s\":\r%s\r\rВозможные причины:\r- файл имеет формат, который не "
         "поддерживается приложением;\r- файл повреждён;\r- файл открыт другим приложением, которое "
         "блокировало доступ к нему."},
    {30, "Нажмите <Применить> для вступления изменений в силу"},
    {33, "Расписание: некорректное значение параметра \"минуты\""},
    {34, "Расписание: некорректное значение параметра \"часы\""},
    {35, "Расписание: некорректное значение параметра \"день месяца\""},
    {36, "Расписание: некорректное значение параметра \"месяц\""},
    {37, "Расписание: некорректное значение параметра \"день недели\""},
    {55, "Добавить %s"},
    {56, "Добавить %s в выбранную сеть"},
    {57, "Добавление \"%s\""},
}};

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // Arguments: the command line without the program (for the "tresko" switch).
    explicit TMainForm(const QStringList& Arguments, QWidget* Parent = nullptr);

    TQuandrelo Config;
    bool Modified = false;

    QLabel* Label3;  // the hint panel
    QTabWidget* PageControl1;
    QTreeWidget* ListView1;  // networks
    QTreeWidget* ListView2;  // devices of the focused network
    QLineEdit* Edit1;        // archive folder
    QPushButton* Button1;
    QCheckBox* CheckBox1;
    QLineEdit* Edit2;  // minute .. day of week
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    QLineEdit* Edit6;
    QLabel* StatusPanel1;
    QLabel* StatusPanel2;

    QAction* ConfigApplyAction;
    QAction* ServiceModeAction;
    QAction* ConfigImportAction;
    QAction* ConfigExportAction;
    QAction* FileExitAction;
    QAction* NetAddSerialAction;
    QAction* NetAddEthernetAction;
    QAction* NetEditAction;
    QAction* NetDeleteAction;
    QAction* DeviceAddAction;
    QAction* DeviceAddLDNAction;
    QAction* DeviceWenxAddAction;
    QAction* actDeviceAddTresko;
    QAction* DeviceEditAction;
    QAction* DeviceDeleteAction;
    QAction* HelpContentsAction;
    QAction* HelpAboutAction;

    // True when the store was written.
    bool ApplyConfig(bool ShowSuccess);
    // True when the file was read; on failure the window keeps what it had.
    bool LoadConfigFile(const std::string& FileName, bool ShowSuccess);
    // True when the file was written (the previous one kept as ".bak").
    bool ExportConfigFile(const std::string& FileName);
    bool AddDeviceOfType(int Type);

    TOPCCfgNetwork* FocusedNetwork() const;
    TOPCCfgDevice* FocusedDevice() const;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    QWidget* BuildDevicesTab();
    QWidget* BuildSyncTab();
    QWidget* BuildTimeTab();
    void BuildActions();
    void BuildMenus();
    void ReadServiceMark();

    void FillNetworkList();
    void FillDeviceList();
    void ShowSettings();
    void ShowCounts();
    void SetChanged();
    void UpdateActions();

    bool RunSerialNetworkDialog(const std::string& Title, bool IsNew, TOPCCfgNetwork& Network);
    bool RunEthernetNetworkDialog(const std::string& Title, bool IsNew, TOPCCfgNetwork& Network);
    bool RunDeviceDialog(const std::string& Title, TOPCCfgNetwork& Network, TOPCCfgDevice& Device);
    void AddNetwork(int Type);
    void EditNetwork();
    void DeleteNetworks();
    void EditDevice();
    void DeleteDevices();
    void ChooseControllerModel();
    void ImportConfig();
    void ExportConfig();
    void SwitchServiceMode();
    void ChooseFolder();
    void ShowAbout();
};
