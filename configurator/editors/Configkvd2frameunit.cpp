/*
 * Shows the devices in an upper list and the screens of the focused device in a lower one, and
 * hands the edits to FPage. FPage calls back into this widget to open dialogs, refill the lists
 * and move the focus. Buttons, double clicks and list keys share the same actions, whose enabled
 * state FUpdater works out from the focused rows. A device is known by the key stored in its row,
 * a screen by its position. A change of the current device refills the screen list, so the device
 * row must be settled before a screen is focused.
 */
#include "configurator/editors/Configkvd2frameunit.h"

#include <QAction>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "configurator/editors/Kvd2dialogsunit.h"
#include "configurator/editors/Kvd2setupdialogunit.h"
#include "ui/Actionupdater.h"
#include "ui/Qtext.h"
#include "ui/Utilsunit.h"

using namespace Configurator;

namespace {

// The rows of a list as data roles: a device row's key.
constexpr int KVD2DataRole = Qt::UserRole;

// Ignores a row outside the list, so callers may pass row 0 for an empty list.
void KVD2FocusRow(QTreeWidget* list, int row) {
    if (row < 0 || row >= list->topLevelItemCount()) return;
    QTreeWidgetItem* item = list->topLevelItem(row);
    list->setCurrentItem(item);
    // Deletion goes by the selection and the other actions by the current item, so both are set to
    // the same row.
    item->setSelected(true);
    list->scrollToItem(item);
}

QTreeWidget* KVD2List(QWidget* parent, const char* name, const QStringList& headers, std::initializer_list<int> widths) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    SetUpReportList(list, headers);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    int column = 0;
    // Widths apply from the first column on; a column beyond the given widths keeps its default.
    for (const int w : widths) list->setColumnWidth(column++, w);
    return list;
}

// The buttons of both panels in one column width, that of the widest caption.
QPushButton* KVD2Button(QWidget* panel, QAction* action) {
    QPushButton* button = ActionButton(panel, action);
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("Параметры табло")) + 24);
    return button;
}

// A caption over the list, the buttons to its right.
void KVD2LayOutPanel(QWidget* panel, const QString& caption, QTreeWidget* list, QVBoxLayout* buttons) {
    buttons->addStretch(1);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(caption, panel), 0, 0);
    grid->addWidget(list, 1, 0);
    grid->addLayout(buttons, 1, 1);
}

}  // namespace

TConfigKVD2Frame::TConfigKVD2Frame(QWidget* parent, TKVD2Generation generation)
    : QWidget(parent), FPage(generation, *this), FUpdater(new TActionUpdater(this)) {
    setObjectName(generation == TKVD2Generation::First ? QStringLiteral("ConfigKVD2Frame")
                                                       : QStringLiteral("ConfigKVD2v2Frame"));
    FPage.OnValidateError = [this] { ReportError(); };
    // The panels below build their buttons from these actions, so the actions must exist first.
    CreateActions();
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(DevicePanel());
    splitter->addWidget(DisplayPanel());
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({156, 440});
    splitter->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);

    // Connected before the updater because Qt runs slots in connection order: the screen list is
    // refilled first, and the action states are then worked out from the new rows.
    connect(lvKVD2Device, &QTreeWidget::currentItemChanged, this, &TConfigKVD2Frame::DeviceChanged);
    for (QTreeWidget* list : {lvKVD2Device, lvKVD2Display}) {
        list->installEventFilter(this);
        connect(list, &QTreeWidget::itemSelectionChanged, FUpdater, &TActionUpdater::Update);
        connect(list, &QTreeWidget::currentItemChanged, FUpdater, &TActionUpdater::Update);
    }
    connect(lvKVD2Device, &QTreeWidget::itemDoubleClicked, this, [this] {
        // A double click bypasses the button, so the enabled state is checked here before the edit
        // starts.
        if (KVD2TabloEditAction->isEnabled()) KVD2TabloEditAction->trigger();
    });
    connect(lvKVD2Display, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (KVD2DisplayEditAction->isEnabled()) KVD2DisplayEditAction->trigger();
    });
    FUpdater->Update();
}

QAction* TConfigKVD2Frame::MakeAction(const char* name, const QString& caption) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setProperty("category", QStringLiteral("KVD2"));
    return action;
}

void TConfigKVD2Frame::CreateActions() {
    KVD2TabloAddAction = MakeAction("KVD2TabloAddAction", QStringLiteral("Добавить"));
    KVD2TabloEditAction = MakeAction("KVD2TabloEditAction", QStringLiteral("Правка"));
    KVD2TabloDeleteAction = MakeAction("KVD2TabloDeleteAction", QStringLiteral("Удалить"));
    KVD2SetupAction = MakeAction("KVD2SetupAction", QStringLiteral("Параметры табло"));
    KVD2SetupAction->setToolTip(QStringLiteral("Установка яркости и параметров связи табло"));
    KVD2DisplayAddAction = MakeAction("KVD2DisplayAddAction", QStringLiteral("Добавить"));
    KVD2DisplayCopyAction = MakeAction("KVD2DisplayCopyAction", QStringLiteral("Копировать"));
    KVD2DisplayEditAction = MakeAction("KVD2DisplayEditAction", QStringLiteral("Правка"));
    KVD2DisplayDeleteAction = MakeAction("KVD2DisplayDeleteAction", QStringLiteral("Удалить"));
    KVD2DisplayUpAction = MakeAction("KVD2DisplayUpAction", QStringLiteral("Вверх"));
    KVD2DisplayDownAction = MakeAction("KVD2DisplayDownAction", QStringLiteral("Вниз"));

    const auto held = [this] { return FPage.Held(); };
    const auto device = [this] { return FPage.Held() && FocusedDevice(); };
    // Each condition adds to the one before: a held configuration, then a focused device, then a
    // focused screen.
    const auto screen = [this] { return FPage.Held() && FocusedDevice() && FocusedScreen(); };
    FUpdater->Add(KVD2TabloAddAction, held);
    FUpdater->Add(KVD2TabloEditAction, device);
    FUpdater->Add(KVD2TabloDeleteAction, device);
    // Stays enabled without a configuration or a device, since the set-up dialog can open with no
    // address.
    FUpdater->Add(KVD2SetupAction, [] { return true; });
    FUpdater->Add(KVD2DisplayAddAction, device);
    FUpdater->Add(KVD2DisplayCopyAction, screen);
    FUpdater->Add(KVD2DisplayEditAction, screen);
    FUpdater->Add(KVD2DisplayDeleteAction, screen);
    // The screen() test comes first, so FocusedScreen() has a value when it is dereferenced. Row 0
    // cannot move up.
    FUpdater->Add(KVD2DisplayUpAction, [screen, this] { return screen() && *FocusedScreen() > 0; });
    FUpdater->Add(KVD2DisplayDownAction, [screen, this] {
        // With three screens, row 2 gives 2 + 1 < 3, which is false, so the last screen cannot
        // move down.
        return screen() && *FocusedScreen() + 1 < lvKVD2Display->topLevelItemCount();
    });

    connect(KVD2TabloAddAction, &QAction::triggered, this, [this] { FPage.AddDevice(FocusedDevice()); });
    connect(KVD2TabloEditAction, &QAction::triggered, this, [this] {
        if (const auto d = FocusedDevice()) FPage.EditDevice(*d);
    });
    // Passes row positions, unlike editing and adding, which pass the focused row's stored key.
    connect(KVD2TabloDeleteAction, &QAction::triggered, this, [this] { FPage.DeleteDevices(RowsToDelete(lvKVD2Device)); });
    connect(KVD2SetupAction, &QAction::triggered, this, &TConfigKVD2Frame::SetupExecute);
    connect(KVD2DisplayAddAction, &QAction::triggered, this, [this] {
        if (const auto d = FocusedDevice()) FPage.AddScreen(*d, FocusedScreen());
    });
    // Wraps a screen action so that both focused rows are looked up when it is triggered, not when
    // it is connected, and nothing happens if either is missing.
    const auto onScreen = [this](auto act) {
        return [this, act] {
            const auto d = FocusedDevice();
            const auto s = FocusedScreen();
            if (d && s) act(*d, *s);
        };
    };
    connect(KVD2DisplayCopyAction, &QAction::triggered, this,
            onScreen([this](int d, int s) { FPage.CopyScreen(d, s); }));
    connect(KVD2DisplayEditAction, &QAction::triggered, this,
            onScreen([this](int d, int s) { FPage.EditScreen(d, s); }));
    connect(KVD2DisplayUpAction, &QAction::triggered, this,
            onScreen([this](int d, int s) { FPage.MoveScreen(d, s, -1); }));
    connect(KVD2DisplayDownAction, &QAction::triggered, this,
            onScreen([this](int d, int s) { FPage.MoveScreen(d, s, +1); }));
    connect(KVD2DisplayDeleteAction, &QAction::triggered, this, [this] {
        // Needs only the device here; RowsToDelete finds the screens and gives an empty list if
        // there are none.
        if (const auto d = FocusedDevice()) FPage.DeleteScreens(*d, RowsToDelete(lvKVD2Display));
    });

    pmKVD2Config = new QMenu(this);
    pmKVD2Config->setObjectName(QStringLiteral("pmKVD2Config"));
    pmKVD2Config->addAction(QStringLiteral("Правка"));
    pmKVD2Config->addSeparator();
    pmKVD2Config->addAction(QStringLiteral("Добавить"));
    pmKVD2Config->addAction(QStringLiteral("Удалить"));
    pmKVD2Config->addSeparator();
    pmKVD2Config->addAction(QStringLiteral("Вверх"));
    pmKVD2Config->addAction(QStringLiteral("Вниз"));
}

QWidget* TConfigKVD2Frame::DevicePanel() {
    auto* panel = new QWidget(this);
    lvKVD2Device = KVD2List(panel, "lvKVD2Device",
                            {QStringLiteral("Адрес табло в сети"), QStringLiteral("Интерфейс для связи с табло")},
                            {140, 200});
    auto* buttons = new QVBoxLayout;
    for (QAction* a : {KVD2TabloAddAction, KVD2TabloEditAction, KVD2TabloDeleteAction, KVD2SetupAction})
        buttons->addWidget(KVD2Button(panel, a));
    KVD2LayOutPanel(panel, QStringLiteral("Список табло"), lvKVD2Device, buttons);
    return panel;
}

QWidget* TConfigKVD2Frame::DisplayPanel() {
    auto* panel = new QWidget(this);
    lvKVD2Display = KVD2List(panel, "lvKVD2Display",
                             {QStringLiteral("№"), QStringLiteral("Время отображения"), QStringLiteral("Текст")},
                             {40, 150, 170});
    auto* buttons = new QVBoxLayout;
    for (QAction* a : {KVD2DisplayAddAction, KVD2DisplayCopyAction, KVD2DisplayEditAction, KVD2DisplayDeleteAction})
        buttons->addWidget(KVD2Button(panel, a));
    buttons->addSpacing(16);
    buttons->addWidget(KVD2Button(panel, KVD2DisplayUpAction));
    buttons->addWidget(KVD2Button(panel, KVD2DisplayDownAction));
    KVD2LayOutPanel(panel, QStringLiteral("Список экранов в выбранном табло"), lvKVD2Display, buttons);
    return panel;
}

// ---- Lists ----

std::optional<int> TConfigKVD2Frame::FocusedDevice() const {
    const QTreeWidgetItem* item = lvKVD2Device->currentItem();
    if (!item) return std::nullopt;
    // This is the key stored by FillDeviceList, not the row's position, so it must not be used as
    // a row index.
    return item->data(0, KVD2DataRole).toInt();
}

std::optional<int> TConfigKVD2Frame::FocusedScreen() const {
    QTreeWidgetItem* item = lvKVD2Display->currentItem();
    if (!item) return std::nullopt;
    return lvKVD2Display->indexOfTopLevelItem(item);
}

std::vector<int> TConfigKVD2Frame::RowsToDelete(const QTreeWidget* list) {
    std::vector<int> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected()) rows.push_back(i);
    // The current row stands in only when nothing is selected. With rows 1 and 3 selected and row
    // 2 current, the result is 1 and 3; with no selection it is 2.
    if (rows.empty() && list->currentItem()) rows.push_back(list->indexOfTopLevelItem(list->currentItem()));
    return rows;
}

void TConfigKVD2Frame::FillDeviceList() {
    // Keeps DeviceChanged and the updater from running on a half-filled list. The screen list is
    // therefore cleared by hand, and callers call FUpdater->Update() themselves.
    const QSignalBlocker block(lvKVD2Device);
    lvKVD2Display->clear();
    lvKVD2Device->clear();
    for (const TKVD2DeviceRow& row : FPage.DeviceRows()) {
        auto* item = new QTreeWidgetItem({Q(row.Address), Q(row.Interface)});
        item->setData(0, KVD2DataRole, row.Data);
        lvKVD2Device->addTopLevelItem(item);
    }
    // With no current row left behind, the next focus counts as a change even on the same row, so
    // DeviceChanged runs and fills the screen list.
    lvKVD2Device->setCurrentItem(nullptr);
}

void TConfigKVD2Frame::FillDisplayList() {
    lvKVD2Display->clear();
    const auto device = FocusedDevice();
    // Without a focused device the screen list stays empty.
    if (!device) return;
    for (const TKVD2ScreenRow& row : FPage.ScreenRows(*device))
        lvKVD2Display->addTopLevelItem(new QTreeWidgetItem({Q(row.Number), Q(row.Time), Q(row.Text)}));
}

void TConfigKVD2Frame::DeviceChanged() {
    FillDisplayList();
    // Does nothing if the device has no screens.
    KVD2FocusRow(lvKVD2Display, 0);
}

void TConfigKVD2Frame::SetConfig(TRegConfig* config) {
    QTreeWidgetItem* current = lvKVD2Device->currentItem();
    // The position is taken before the refill deletes the item, and it is kept by row rather than
    // by key.
    const int remembered = current ? lvKVD2Device->indexOfTopLevelItem(current) : -1;
    FPage.SetConfig(config);
    FillDeviceList();
    const int count = lvKVD2Device->topLevelItemCount();
    // A remembered row 4 with only three devices left falls back to row 0, as does having had no
    // current row.
    if (count) KVD2FocusRow(lvKVD2Device, remembered >= 0 && remembered < count ? remembered : 0);
    // Needed for an empty list, where no row gets the focus and no signal reaches the updater.
    FUpdater->Update();
}

bool TConfigKVD2Frame::Validate() { return FPage.Validate(); }

void TConfigKVD2Frame::SetupExecute() {
    std::optional<int> address;
    // The dialog takes a plain address, so it is extracted from the row's key; with no focused
    // device the address stays unset.
    if (const auto device = FocusedDevice()) address = static_cast<int>(KVD2KeyOf(*device).Address);
    ShowKVD2SetupDialog(this, address);
}

// ---- What the page asks ----

bool TConfigKVD2Frame::AskDevice(TKVD2Key& key) {
    // Config() is dereferenced, so the page must have a configuration when it asks. The key
    // changes only if the dialog is accepted.
    TKVD2DeviceDialog dialog(this, *FPage.Config(), key);
    if (dialog.exec() != QDialog::Accepted) return false;
    key = dialog.Key();
    return true;
}

bool TConfigKVD2Frame::AskScreen(TKVD2v1Screen& screen) {
    // The dialog is given the screen itself, and nothing is copied back here; only acceptance is
    // reported.
    TKVD2ItemDialog dialog(this, *FPage.Config(), screen);
    return dialog.exec() == QDialog::Accepted;
}

bool TConfigKVD2Frame::AskScreen(TKVD2v2Screen& screen) {
    TKVD2Displayv2Dialog dialog(this, *FPage.Config(), screen);
    return dialog.exec() == QDialog::Accepted;
}

// The focus is a device key, looked up among the new rows. If it is absent or not found, no device
// is current and the screen list stays empty.
void TConfigKVD2Frame::ShowDevices(std::optional<int> focus) {
    FillDeviceList();
    if (focus)
        for (int i = 0; i < lvKVD2Device->topLevelItemCount(); ++i)
            if (lvKVD2Device->topLevelItem(i)->data(0, KVD2DataRole).toInt() == *focus) KVD2FocusRow(lvKVD2Device, i);
    FUpdater->Update();
}

void TConfigKVD2Frame::ShowScreens(std::optional<int> focus) {
    FillDisplayList();
    lvKVD2Display->clearSelection();
    // Drops any current row before the requested one is focused, so without a focus the screen
    // actions end up disabled.
    lvKVD2Display->setCurrentItem(nullptr);
    if (focus) KVD2FocusRow(lvKVD2Display, *focus);
    FUpdater->Update();
}

void TConfigKVD2Frame::FocusDevice(int data) {
    // Clears earlier selections first, because a later deletion takes every selected row and not
    // just the focused one.
    lvKVD2Device->clearSelection();
    for (int i = 0; i < lvKVD2Device->topLevelItemCount(); ++i)
        if (lvKVD2Device->topLevelItem(i)->data(0, KVD2DataRole).toInt() == data) KVD2FocusRow(lvKVD2Device, i);
}

void TConfigKVD2Frame::FocusScreen(int row) {
    lvKVD2Display->clearSelection();
    KVD2FocusRow(lvKVD2Display, row);
}

void TConfigKVD2Frame::FocusDeviceList() { lvKVD2Device->setFocus(); }

void TConfigKVD2Frame::FocusScreenList() { lvKVD2Display->setFocus(); }

bool TConfigKVD2Frame::eventFilter(QObject* watched, QEvent* event) {
    const bool device = watched == lvKVD2Device;
    if ((!device && watched != lvKVD2Display) || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Enter on the numeric keypad arrives with the keypad modifier; without this mask it would
    // match neither branch below.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    QAction* action = nullptr;
    if (mods == Qt::ControlModifier) {
        if (key->key() == Qt::Key_Delete) action = device ? KVD2TabloDeleteAction : KVD2DisplayDeleteAction;
        else if (!device && key->key() == Qt::Key_Up) action = KVD2DisplayUpAction;
        else if (!device && key->key() == Qt::Key_Down) action = KVD2DisplayDownAction;
    } else if (mods == Qt::NoModifier) {
        if (key->key() == Qt::Key_Insert) action = device ? KVD2TabloAddAction : KVD2DisplayAddAction;
        else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            action = device ? KVD2TabloEditAction : KVD2DisplayEditAction;
    }
    if (!action) return QWidget::eventFilter(watched, event);
    // Brings the enabled state up to date with the rows before it decides whether the key may act.
    FUpdater->Update();
    if (action->isEnabled()) action->trigger();
    // The key is consumed even when its action is disabled, so the list does not respond to it in
    // its own way, as with Ctrl+Up on the first screen.
    return true;
}
