#pragma once
// The remote indicator page: the indicators of the configuration with
// their interfaces above, the screens of the focused one below, the
// device, screen and set-up commands. One page serves both generations;
// the generation picks the model, the screen dialog and the checks.

#include <QWidget>

#include "configurator/core/Configframe.h"
#include "configurator/core/Kvd2pages.h"

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TActionUpdater;

class TConfigKVD2Frame : public QWidget, public Configurator::TConfigFrame, private Configurator::TKVD2PageView {
    Q_OBJECT
public:
    explicit TConfigKVD2Frame(QWidget* parent, Configurator::TKVD2Generation generation =
                                                   Configurator::TKVD2Generation::First);

    void SetConfig(TRegConfig* config) override;
    // Every change is stored as it is made.
    void EndEdit() override {}
    bool Validate() override;

    QTreeWidget* lvKVD2Device;
    QTreeWidget* lvKVD2Display;
    QAction* KVD2TabloAddAction;
    QAction* KVD2TabloEditAction;
    QAction* KVD2TabloDeleteAction;
    QAction* KVD2SetupAction;
    QAction* KVD2DisplayAddAction;
    QAction* KVD2DisplayCopyAction;
    QAction* KVD2DisplayEditAction;
    QAction* KVD2DisplayDeleteAction;
    QAction* KVD2DisplayUpAction;
    QAction* KVD2DisplayDownAction;
    // Offered by no list, as the page has always had it.
    QMenu* pmKVD2Config;

    TActionUpdater& Updater() const noexcept { return *FUpdater; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* MakeAction(const char* name, const QString& caption);
    void CreateActions();
    QWidget* DevicePanel();
    QWidget* DisplayPanel();
    std::optional<int> FocusedDevice() const;
    std::optional<int> FocusedScreen() const;
    static std::vector<int> RowsToDelete(const QTreeWidget* list);
    void FillDeviceList();
    void FillDisplayList();
    void DeviceChanged();
    void SetupExecute();

    // TKVD2PageView
    bool AskDevice(Configurator::TKVD2Key& key) override;
    bool AskScreen(Configurator::TKVD2v1Screen& screen) override;
    bool AskScreen(Configurator::TKVD2v2Screen& screen) override;
    void ShowDevices(std::optional<int> focus) override;
    void ShowScreens(std::optional<int> focus) override;
    void FocusDevice(int data) override;
    void FocusScreen(int row) override;
    void FocusDeviceList() override;
    void FocusScreenList() override;

    Configurator::TKVD2Page FPage;
    TActionUpdater* FUpdater;
};

// The second generation's page under its own name.
class TConfigKVD2v2Frame final : public TConfigKVD2Frame {
    Q_OBJECT
public:
    explicit TConfigKVD2v2Frame(QWidget* parent)
        : TConfigKVD2Frame(parent, Configurator::TKVD2Generation::Second) {}
};
