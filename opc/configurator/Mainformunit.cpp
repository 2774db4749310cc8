#include "opc/configurator/Mainformunit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "opc/configurator/Aboutdialogunit.h"
#include "opc/configurator/Devicedialogunit.h"
#include "opc/configurator/Netdialogunits.h"
#include "opc/configurator/model/Quandreloapply.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Registry.h"
#include "ui/Browsedialogunit.h"
#include "ui/Columnfit.h"
#include "ui/Helpcontext.h"
#include "ui/Messageboxes.h"
#include "ui/Qtext.h"

namespace {

const char* const ParityNames[] = {"нет", "нечетный", "четный"};

// The object a row stands for (not owned).
constexpr int PointerRole = Qt::UserRole;

template <class T>
T* RowObject(const QTreeWidgetItem* item) {
    return item ? static_cast<T*>(item->data(0, PointerRole).value<void*>()) : nullptr;
}

QTreeWidget* MakeList(const QStringList& heads, const std::vector<int>& widths) {
    auto* list = new QTreeWidget;
    list->setRootIsDecorated(false);
    list->setHeaderLabels(heads);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSortingEnabled(true);
    list->sortByColumn(0, Qt::AscendingOrder);
    list->header()->setSectionsClickable(false);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (std::size_t i = 0; i < widths.size(); ++i) list->setColumnWidth(static_cast<int>(i) + 1, widths[i]);
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    FitColumnsToTexts(*list);
    return list;
}

void FocusIndex(QTreeWidget* list, int index) {
    index = std::min(index, list->topLevelItemCount() - 1);
    if (index < 0) {
        list->setCurrentItem(nullptr);
        return;
    }
    list->setCurrentItem(list->topLevelItem(index));
    list->topLevelItem(index)->setSelected(true);
}

}  // namespace

TMainForm::TMainForm(const QStringList& Arguments, QWidget* Parent) : QMainWindow(Parent) {
    setWindowTitle(QStringLiteral("Quandrelo - Настройка OPC сервера"));
    setMinimumSize(380, 300);
    resize(820, 460);
    SetHelpContext(this, 158);

    BuildActions();
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    Label3 = new QLabel;
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setWordWrap(true);
    Label3->setAutoFillBackground(true);
    QPalette pal = Label3->palette();
    pal.setColor(QPalette::Window, Qt::white);
    Label3->setPalette(pal);
    Label3->setMinimumHeight(40);
    layout->addWidget(Label3);
    PageControl1 = new QTabWidget;
    PageControl1->addTab(BuildDevicesTab(), QStringLiteral("Параметры устройств"));
    PageControl1->addTab(BuildSyncTab(), QStringLiteral("Синхронизация архива измерений"));
    PageControl1->addTab(BuildTimeTab(), QStringLiteral("Синхронизация времени"));
    layout->addWidget(PageControl1, 1);
    setCentralWidget(central);
    BuildMenus();

    StatusPanel1 = new QLabel;
    StatusPanel2 = new QLabel;
    StatusPanel2->setMinimumWidth(200);
    statusBar()->addWidget(StatusPanel1, 1);
    statusBar()->addPermanentWidget(StatusPanel2);

    Config.LoadFromRegistry();
    ShowSettings();
    FillNetworkList();
    ShowCounts();
    // A damaged store shows only what could be read: the user is told so
    // and where, over the window once it is up.
    if (const std::string damage = MachineStoreDamageText(); !damage.empty()) {
        Label3->setText(Q(damage));
        QTimer::singleShot(0, this, [this, damage] { ShowErrorBox(this, damage); });
    } else {
        Label3->setText(QStringLiteral("Заполните список сетей и подключенных устройств"));
    }

    const std::pair<QAction*, int> adds[] = {
        {DeviceAddAction, 0}, {DeviceAddLDNAction, 3}, {DeviceWenxAddAction, 2}, {actDeviceAddTresko, 1}};
    for (auto [action, type] : adds) {
        action->setText(Q(rtl::Format(rtl::LoadStr(55), DeviceTypeName(type))));
        action->setToolTip(Q(rtl::Format(rtl::LoadStr(56), DeviceTypeName(type))));
        action->setStatusTip(action->toolTip());
    }
    bool tresko = false;
    for (const QString& a : Arguments)
        if ((a.startsWith('-') || a.startsWith('/')) && a.mid(1).compare(QStringLiteral("tresko"), Qt::CaseInsensitive) == 0)
            tresko = true;
    actDeviceAddTresko->setVisible(tresko);
    ReadServiceMark();
    setAcceptDrops(true);
    UpdateActions();
}

void TMainForm::BuildActions() {
    auto make = [this](const char* caption, const char* tip, const char* status) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setToolTip(QString::fromUtf8(tip));
        a->setStatusTip(QString::fromUtf8(status ? status : tip));
        return a;
    };
    ConfigApplyAction = make("Применить", "Применить конфигурацию", "Применить текущую конфигурацию");
    ServiceModeAction = make("Запуск в режиме службы Windows", "Запускать OPC-сервер в режиме службы Windows", nullptr);
    ServiceModeAction->setCheckable(true);
    ConfigImportAction = make("Импорт", "Импорт конфигурации", "Импорт конфигурации сервера из файла");
    ConfigExportAction = make("Экспорт", "Экспорт конфигурации", "Экспорт конфигурации сервера в файл");
    FileExitAction = make("В&ыход", "Выход", "Завершение работы с приложением");
    NetAddSerialAction = make("Добавить сеть RS-485", "Добавить сеть регистраторов для связи по RS-485", nullptr);
    NetAddEthernetAction = make("Добавить сеть Ethernet", "Добавить сеть регистраторов для связи по Ethernet", nullptr);
    NetEditAction = make("Изменить", "Изменить параметры сети регистраторов", nullptr);
    NetDeleteAction = make("Удалить", "Удалить сеть регистраторов из конфигурации", nullptr);
    DeviceAddAction = make("", "", nullptr);
    DeviceAddLDNAction = make("", "", nullptr);
    DeviceWenxAddAction = make("", "", nullptr);
    actDeviceAddTresko = make("", "", nullptr);
    DeviceEditAction = make("Изменить", "Изменить параметры регистратора", nullptr);
    DeviceDeleteAction = make("Удалить", "Удалить регистратор из конфигурации", nullptr);
    HelpContentsAction = make("&Вызов справки", "Справка", "Вывод справки о текущей операции либо команде");
    HelpContentsAction->setShortcut(QKeySequence(Qt::Key_F1));
    HelpAboutAction = make("&О программе...", "О программе", "Вывод сведений о программе, ее версии и авторских правах");

    connect(ConfigApplyAction, &QAction::triggered, this, [this] { ApplyConfig(true); });
    connect(ServiceModeAction, &QAction::triggered, this, [this] { SwitchServiceMode(); });
    connect(ConfigImportAction, &QAction::triggered, this, [this] { ImportConfig(); });
    connect(ConfigExportAction, &QAction::triggered, this, [this] { ExportConfig(); });
    connect(FileExitAction, &QAction::triggered, this, &QWidget::close);
    connect(NetAddSerialAction, &QAction::triggered, this, [this] { AddNetwork(0); });
    connect(NetAddEthernetAction, &QAction::triggered, this, [this] { AddNetwork(1); });
    connect(NetEditAction, &QAction::triggered, this, [this] { EditNetwork(); });
    connect(NetDeleteAction, &QAction::triggered, this, [this] { DeleteNetworks(); });
    connect(DeviceAddAction, &QAction::triggered, this, [this] { AddDeviceOfType(0); });
    connect(DeviceAddLDNAction, &QAction::triggered, this, [this] { AddDeviceOfType(3); });
    connect(DeviceWenxAddAction, &QAction::triggered, this, [this] { AddDeviceOfType(2); });
    connect(actDeviceAddTresko, &QAction::triggered, this, [this] { ChooseControllerModel(); });
    connect(DeviceEditAction, &QAction::triggered, this, [this] { EditDevice(); });
    connect(DeviceDeleteAction, &QAction::triggered, this, [this] { DeleteDevices(); });
    connect(HelpContentsAction, &QAction::triggered, this, [this] { ShowHelpForFocus(this); });
    connect(HelpAboutAction, &QAction::triggered, this, [this] { ShowAbout(); });
}

QWidget* TMainForm::BuildDevicesTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* netBar = new QToolBar;
    netBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    netBar->addActions({NetAddSerialAction, NetAddEthernetAction});
    netBar->addSeparator();
    netBar->addActions({NetEditAction, NetDeleteAction});
    ListView1 = MakeList({QStringLiteral("Тэг сети"), QStringLiteral("Порт/адрес"), QStringLiteral("Синхр. время")},
                         {250, 100});
    auto* sep1 = new QAction(this);
    sep1->setSeparator(true);
    ListView1->addActions({NetAddSerialAction, NetAddEthernetAction, sep1, NetEditAction, NetDeleteAction});
    auto* devBar = new QToolBar;
    devBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    devBar->addActions({DeviceAddAction, DeviceAddLDNAction, DeviceWenxAddAction, actDeviceAddTresko});
    devBar->addSeparator();
    devBar->addAction(DeviceEditAction);
    devBar->addSeparator();
    devBar->addAction(DeviceDeleteAction);
    ListView2 = MakeList({QStringLiteral("Тэг устройства"), QStringLiteral("Адрес"), QStringLiteral("Обновл. данных"),
                          QStringLiteral("Перезапрос"), QStringLiteral("Таймаут"), QStringLiteral("Синхр. архива")},
                         {60, 120, 90, 70, 110});
    auto* sep2 = new QAction(this);
    sep2->setSeparator(true);
    ListView2->addActions({DeviceAddAction, DeviceWenxAddAction, DeviceAddLDNAction, actDeviceAddTresko, sep2,
                           DeviceEditAction, DeviceDeleteAction});
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this] {
        FillDeviceList();
        UpdateActions();
    });
    connect(ListView2, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { EditNetwork(); });
    connect(ListView2, &QTreeWidget::itemDoubleClicked, this, [this] { EditDevice(); });

    auto* top = new QWidget;
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(netBar);
    topLayout->addWidget(ListView1);
    auto* bottom = new QWidget;
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addWidget(devBar);
    bottomLayout->addWidget(ListView2);
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(top);
    splitter->addWidget(bottom);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter);
    return tab;
}

QWidget* TMainForm::BuildSyncTab() {
    auto* tab = new QWidget;
    SetHelpContext(tab, 159);
    auto* layout = new QGridLayout(tab);
    Edit1 = new QLineEdit;
    Button1 = new QPushButton(QStringLiteral("Выбрать"));
    auto* label = new QLabel(QStringLiteral("Каталог для синхронизации архива измерений"));
    label->setBuddy(Edit1);
    layout->addWidget(label, 0, 0, 1, 2);
    layout->addWidget(Edit1, 1, 0);
    layout->addWidget(Button1, 1, 1);
    layout->setRowStretch(2, 1);
    connect(Button1, &QPushButton::clicked, this, [this] { ChooseFolder(); });
    return tab;
}

QWidget* TMainForm::BuildTimeTab() {
    auto* tab = new QWidget;
    SetHelpContext(tab, 160);
    auto* layout = new QGridLayout(tab);
    CheckBox1 = new QCheckBox(QStringLiteral("Синхронизация времени включена"));
    layout->addWidget(CheckBox1, 0, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("значение")), 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("допустимые значения")), 1, 2);
    const std::pair<const char*, const char*> rows[] = {{"минуты", "0-59"},
                                                        {"часы", "0-23"},
                                                        {"день месяца", "1-31; , - *"},
                                                        {"месяц", "1-12; янв-дек;  , - *"},
                                                        {"день недели", "1-7; пн-вс; , - *"}};
    QLineEdit** edits[] = {&Edit2, &Edit3, &Edit4, &Edit5, &Edit6};
    for (int i = 0; i < 5; ++i) {
        *edits[i] = new QLineEdit;
        auto* label = new QLabel(QString::fromUtf8(rows[i].first));
        label->setBuddy(*edits[i]);
        layout->addWidget(label, i + 2, 0, Qt::AlignRight);
        layout->addWidget(*edits[i], i + 2, 1);
        layout->addWidget(new QLabel(QString::fromUtf8(rows[i].second)), i + 2, 2);
    }
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(7, 1);
    return tab;
}

void TMainForm::BuildMenus() {
    QMenu* config = menuBar()->addMenu(QStringLiteral("&Конфигурация"));
    config->setStatusTip(QStringLiteral("Команды работы с конфигурацией"));
    config->addAction(ConfigApplyAction);
    config->addSeparator();
    config->addAction(ServiceModeAction);
    config->addSeparator();
    config->addActions({ConfigImportAction, ConfigExportAction});
    config->addSeparator();
    config->addAction(FileExitAction);
    QMenu* net = menuBar()->addMenu(QStringLiteral("Се&ть"));
    net->setStatusTip(QStringLiteral("Команды работы с сетями модулей"));
    net->addActions({NetAddSerialAction, NetAddEthernetAction, NetEditAction, NetDeleteAction});
    QMenu* dev = menuBar()->addMenu(QStringLiteral("&Устройство"));
    dev->setStatusTip(QStringLiteral("Команды работы с регистраторами в сети"));
    dev->addActions({DeviceAddAction, DeviceAddLDNAction, DeviceWenxAddAction, actDeviceAddTresko});
    dev->addSeparator();
    dev->addActions({DeviceEditAction, DeviceDeleteAction});
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Справка"));
    help->setStatusTip(QStringLiteral("Команды для просмотра справки"));
    help->addAction(HelpContentsAction);
    help->addSeparator();
    help->addAction(HelpAboutAction);

    QToolBar* tools = addToolBar(QStringLiteral("Tools"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools->setMovable(false);
    tools->addActions({ConfigImportAction, ConfigExportAction});
    tools->addSeparator();
    tools->addAction(ConfigApplyAction);
}

void TMainForm::ReadServiceMark() {
    bool on = false;
    try {
        rtl::TRegistry reg(rtl::KEY_READ);
        reg.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
        if (reg.OpenKeyReadOnly("\\" + std::string(OpcRegistryKey)) && reg.ValueExists("SERVICE"))
            on = reg.ReadInteger("SERVICE") != 0;
    } catch (const rtl::Exception&) {
        on = false;
    }
    ServiceModeAction->setChecked(on);
}

TOPCCfgNetwork* TMainForm::FocusedNetwork() const { return RowObject<TOPCCfgNetwork>(ListView1->currentItem()); }
TOPCCfgDevice* TMainForm::FocusedDevice() const { return RowObject<TOPCCfgDevice>(ListView2->currentItem()); }

void TMainForm::UpdateActions() {
    const bool net = FocusedNetwork() != nullptr;
    const bool dev = FocusedDevice() != nullptr;
    for (QAction* a : {NetEditAction, NetDeleteAction, DeviceAddAction, DeviceAddLDNAction, DeviceWenxAddAction,
                       actDeviceAddTresko})
        a->setEnabled(net);
    DeviceEditAction->setEnabled(dev);
    DeviceDeleteAction->setEnabled(dev);
}

void TMainForm::FillNetworkList() {
    const QSignalBlocker block(ListView1);
    const int focused = ListView1->currentItem() ? ListView1->indexOfTopLevelItem(ListView1->currentItem()) : -1;
    ListView1->clear();
    for (int i = 0; i < Config.NetworkCount(); ++i) {
        TOPCCfgNetwork& n = Config.Network(i);
        std::string where = n.eth_host;
        if (n.type == 0)
            where = rtl::Format("%s / %d / %s / %s", n.port, n.baudrate,
                                n.parity >= 0 && n.parity <= 2 ? ParityNames[n.parity] : "?",
                                n.stopbits == 0 ? "1" : "2");
        auto* item = new QTreeWidgetItem({Q(n.name), Q(where), n.TimeSync ? QStringLiteral("вкл") : QStringLiteral("выкл")});
        item->setData(0, PointerRole, QVariant::fromValue(static_cast<void*>(&n)));
        ListView1->addTopLevelItem(item);
    }
    FocusIndex(ListView1, std::max(focused, 0));
    FillDeviceList();
    UpdateActions();
}

void TMainForm::FillDeviceList() {
    const QSignalBlocker block(ListView2);
    const int focused = ListView2->currentItem() ? ListView2->indexOfTopLevelItem(ListView2->currentItem()) : -1;
    ListView2->clear();
    if (TOPCCfgNetwork* n = FocusedNetwork()) {
        for (int i = 0; i < n->DeviceCount(); ++i) {
            TOPCCfgDevice& d = n->Device(i);
            QString sync;
            if (d.type == 0) sync = d.sync ? QStringLiteral("вкл") : QStringLiteral("выкл");
            auto* item = new QTreeWidgetItem({Q(d.name + " (" + d.TypeName() + ")"), QString::number(d.address),
                                              QString::number(d.data_updaterate), QString::number(d.retry_count),
                                              QString::number(d.timeout), sync});
            item->setData(0, PointerRole, QVariant::fromValue(static_cast<void*>(&d)));
            ListView2->addTopLevelItem(item);
        }
    }
    FocusIndex(ListView2, std::max(focused, 0));
    UpdateActions();
}

void TMainForm::ShowSettings() {
    Edit1->setText(Q(Config.syncdir));
    CheckBox1->setChecked(Config.TimeSync);
    QLineEdit* edits[] = {Edit2, Edit3, Edit4, Edit5, Edit6};
    for (std::size_t i = 0; i < 5; ++i) edits[i]->setText(Q(Config.schedule[i]));
}

void TMainForm::ShowCounts() {
    StatusPanel2->setText(Q(rtl::Format("сетей: %u; устройств: %u", static_cast<unsigned>(Config.NetworkCount()),
                                        static_cast<unsigned>(Config.DeviceCount()))));
}

void TMainForm::SetChanged() {
    Modified = true;
    Label3->setText(Q(rtl::LoadStr(30)));
}
