#include "viewer/Archivedialog.h"

#include "archivemodel/Regarchive.h"

#include "viewer/Viewconfigdialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QHideEvent>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/DateTime.h"
#include "platform/RegistryIniFile.h"
#include "ui/Actionupdater.h"
#include "ui/Messageboxes.h"
#include "ui/Utilsunit.h"
#include "viewer/Datagrid.h"
#include "viewer/Rowsetmodel.h"
#include "viewer/Tapedataform.h"
#include "viewer/core/Viewerstartup.h"

namespace Viewer {

namespace {

constexpr const char* PageCaptions[BrowserPageCount] = {"Список &лент", "&Журнал событий", "С&умматоры", "&Метки"};

// The sorts of a grid that has no stored layout.
const std::vector<TSortMarker> InitialSorts[5] = {
    {{"name", false}}, {{"tstart", false}}, {{"tstart", false}}, {{"ntime", false}}, {{"id", false}}};

// The grid's columns: the fields with the set's labels, times wide enough.
std::vector<TDataGridColumn> ColumnsOf(const std::vector<std::string>& fields) {
    std::vector<TDataGridColumn> columns;
    for (const std::string& f : fields) {
        const bool time = f == "tstart" || f == "tstop" || f == "ntime" || f == "rtime";
        columns.push_back({f, {}, time ? 150 : f == "chname" || f == "comment" || f == "description" ? 140 : 80});
    }
    // The first column also holds the mark's box.
    if (!columns.empty()) columns.front().Width += 30;
    return columns;
}

double DateTimeOf(const QDateTime& t) {
    const QDate d = t.date();
    const QTime h = t.time();
    return rtl::EncodeDateTime(d.year(), d.month(), d.day(), h.hour(), h.minute(), h.second(), 0);
}

bool HasRows(const RegArchive::TRegDataSet& set) { return set.Active() && !set.IsEmpty(); }

// The grid and its navigator bar (the grids only browse), under a label
// when there is one.
QWidget* GridPane(TDataGrid* grid, QLabel* label) {
    auto* pane = new QWidget;
    auto* box = new QVBoxLayout(pane);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    if (label) {
        label->setBuddy(grid);
        box->addWidget(label);
    }
    auto* navigator = new TDataNavigator(*grid, pane);
    for (QAction* a : {navigator->EditAction, navigator->Post, navigator->CancelAction}) a->setVisible(false);
    navigator->Refresh->setToolTip(QStringLiteral("Обновить данные"));
    box->addWidget(navigator);
    box->addWidget(grid, 1);
    return pane;
}

}  // namespace

TArchiveDialog::TArchiveDialog(QWidget* owner, TDetailDelay::TClock clock) : QDialog(owner), FBrowser(std::move(clock)) {
    setObjectName(QStringLiteral("ArchiveDialog"));
    setWindowTitle(QStringLiteral("Просмотр архива"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    resize(1100, 640);
    CreateControls();
    CreateActions();
    PageControl1->setCurrentIndex(0);
    FFollowTimer = new QTimer(this);
    FFollowTimer->setInterval(50);
    connect(FFollowTimer, &QTimer::timeout, this, [this] {
        try {
            FBrowser.PollDetails();
        } catch (const std::exception& e) {
            ShowErrorBox(this, e.what());
        }
    });
}

TArchiveDialog::~TArchiveDialog() {
    // The grids' models hold the browser's editors: they go first.
    for (TDataGrid*& g : FGrids) {
        delete g;
        g = nullptr;
    }
}

void TArchiveDialog::CreateControls() {
    const auto grid = [this](int index, TRowSetEditor& editor, const std::vector<std::string>& fields, bool multi) {
        auto* g = new TDataGrid(editor, ColumnsOf(fields));
        g->setObjectName(QStringLiteral("DBGrid%1").arg(index + 1));
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->SetMarksAllowed(multi);
        g->SetSortMarkers(InitialSorts[index]);
        editor.SetIndexFieldNames(SortIndexText(g->SortMarkers()));
        FGrids[static_cast<std::size_t>(index)] = g;
        return g;
    };
    grid(0, FBrowser.dsDevice, TArchiveBrowser::DeviceFields(), false);
    for (int p = 0; p < BrowserPageCount; ++p) {
        const auto page = static_cast<TBrowserPage>(p);
        grid(p + 1, FBrowser.PageEditor(page), TArchiveBrowser::PageFields(page), true);
    }

    FBeginBox = new QCheckBox(QStringLiteral("не раньше"));
    FEndBox = new QCheckBox(QStringLiteral("не позже"));
    const QDate today = QDate::currentDate();
    DateTimePicker1 = new QDateTimeEdit(QDateTime(today, QTime(0, 0)));
    DateTimePicker2 = new QDateTimeEdit(QDateTime(today, QTime(23, 59, 59)));
    for (QDateTimeEdit* picker : {DateTimePicker1, DateTimePicker2}) {
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        connect(picker, &QDateTimeEdit::dateTimeChanged, this, &TArchiveDialog::DateTimePicker1Change);
    }
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    for (QCheckBox* box : {FBeginBox, FEndBox})
        connect(box, &QCheckBox::toggled, this, &TArchiveDialog::DateTimePicker1Change);
    Button3 = new QPushButton(QStringLiteral("&Обновить"));
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setAutoDefault(false);

    auto* bounds = new QHBoxLayout;
    bounds->addWidget(FBeginBox);
    bounds->addWidget(DateTimePicker1);
    bounds->addSpacing(12);
    bounds->addWidget(FEndBox);
    bounds->addWidget(DateTimePicker2);
    bounds->addSpacing(12);
    bounds->addWidget(Button3);
    bounds->addStretch(1);

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    for (int p = 0; p < BrowserPageCount; ++p)
        PageControl1->addTab(GridPane(FGrids[static_cast<std::size_t>(p) + 1], nullptr), QString::fromUtf8(PageCaptions[p]));

    auto* right = new QWidget;
    auto* rightBox = new QVBoxLayout(right);
    rightBox->setContentsMargins(0, 0, 0, 0);
    rightBox->addLayout(bounds);
    rightBox->addWidget(PageControl1, 1);

    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(GridPane(FGrids[0], new QLabel(QStringLiteral("&Регистратор"))));
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    split->setSizes({280, 820});

    auto* buttons = new QDialogButtonBox;
    Button1 = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    Button2 = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Button1->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addWidget(buttons);
}

void TArchiveDialog::CreateActions() {
    const auto make = [this](const char* name, const char* caption, const char* hint) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromUtf8(name));
        a->setToolTip(QString::fromUtf8(hint));
        a->setStatusTip(QString::fromUtf8(hint));
        return a;
    };
    RefreshAction = make("RefreshAction", "&Обновить", "Обновить");
    TapeConfigAction = make("TapeConfigAction", "Конфигурация", "Просмотр конфигурации");
    TapeConfigAction->setStatusTip(QStringLiteral("Просмотр конфигурации выбранной ленты"));
    TapeViewDataAction = make("TapeViewDataAction", "Данные", "Просмотр архивных данных");
    TapeDeleteAction = make("TapeDeleteAction", "Удалить", "Удалить ленту из архива");
    EventDeleteAction = make("EventDeleteAction", "Удалить", "Удалить событие из архива измерений");
    TagDeleteAction = make("TagDeleteAction", "Удалить", "Удалить метку из архива измерений");
    DeviceDeleteAction = make("DeviceDeleteAction", "Удалить", "Удалить регистратор из архива");

    connect(Button3, &QPushButton::clicked, RefreshAction, &QAction::trigger);
    connect(RefreshAction, &QAction::triggered, this, &TArchiveDialog::RefreshActionExecute);
    connect(TapeConfigAction, &QAction::triggered, this, &TArchiveDialog::TapeConfigActionExecute);
    connect(TapeViewDataAction, &QAction::triggered, this, &TArchiveDialog::TapeViewDataActionExecute);
    connect(TapeDeleteAction, &QAction::triggered, this, [this] { DeleteSelectedRows(*FGrids[1], TArchiveBrowser::TapeQuestion); });
    connect(EventDeleteAction, &QAction::triggered, this, [this] { DeleteSelectedRows(*FGrids[2], TArchiveBrowser::EventQuestion); });
    connect(TagDeleteAction, &QAction::triggered, this, [this] { DeleteSelectedRows(*FGrids[4], TArchiveBrowser::TagQuestion); });
    connect(DeviceDeleteAction, &QAction::triggered, this, [this] { DeleteSelectedRows(*FGrids[0], TArchiveBrowser::DeviceQuestion); });

    FTapeMenu = new QMenu(this);
    FTapeMenu->addAction(TapeConfigAction);
    FTapeMenu->addSeparator();
    FTapeMenu->addAction(TapeViewDataAction);
    FTapeMenu->addSeparator();
    FTapeMenu->addAction(TapeDeleteAction);
    const auto popup = [this](TDataGrid* grid, QMenu* menu) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this, [this, grid, menu](const QPoint& at) {
            FUpdater->Update();
            menu->popup(grid->viewport()->mapToGlobal(at));
        });
    };
    popup(FGrids[1], FTapeMenu);
    const auto single = [this](QAction* action) {
        auto* menu = new QMenu(this);
        menu->addAction(action);
        return menu;
    };
    popup(FGrids[0], single(DeviceDeleteAction));
    popup(FGrids[2], single(EventDeleteAction));
    popup(FGrids[4], single(TagDeleteAction));
    // The delete key of a grid runs its delete action.
    for (auto [grid, action] : {std::pair{FGrids[0], DeviceDeleteAction}, std::pair{FGrids[1], TapeDeleteAction},
                                std::pair{FGrids[2], EventDeleteAction}, std::pair{FGrids[4], TagDeleteAction}}) {
        action->setShortcut(QKeySequence::Delete);
        action->setShortcutContext(Qt::WidgetShortcut);
        grid->addAction(action);
    }

    FUpdater = new TActionUpdater(this);
    FUpdater->Add(RefreshAction, [this] { return FBrowser.DeviceQuery.Active(); });
    const auto tapes = [this] { return HasRows(FBrowser.TapeQuery); };
    FUpdater->Add(TapeConfigAction, tapes);
    FUpdater->Add(TapeViewDataAction, tapes);
    FUpdater->Add(TapeDeleteAction, tapes);
    FUpdater->Add(EventDeleteAction, [this] { return HasRows(FBrowser.EventLogQuery); });
    FUpdater->Add(TagDeleteAction, [this] { return HasRows(FBrowser.TagsQuery); });
    FUpdater->Add(DeviceDeleteAction, [this] { return HasRows(FBrowser.DeviceQuery); });
    connect(RefreshAction, &QAction::changed, this, [this] { Button3->setEnabled(RefreshAction->isEnabled()); });
}

void TArchiveDialog::SetReadOnly() {
    for (QAction* a : {TapeDeleteAction, EventDeleteAction, TagDeleteAction, DeviceDeleteAction})
        FUpdater->Restrict(a, [] { return false; }, QString::fromUtf8(RegArchive::ReadOnlyHint));
    FUpdater->Update();
}

void TArchiveDialog::SetConnection(Db::TConnection* connection) { FBrowser.SetConnection(connection); }

void TArchiveDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        LoadFormPlacementByNameFromRegistry(this, ViewerKey);
        LoadGridLayouts(objectName().toStdString(), {FGrids.begin(), FGrids.end()});
        FBrowser.OpenDevices();
        SetRefreshBold(true);
        FGrids[0]->ApplySort();
        FFollowTimer->start();
        FUpdater->Update();
    }
    QDialog::showEvent(event);
}

void TArchiveDialog::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) {
        FFollowTimer->stop();
        FBrowser.CloseAll();
        if (CloseChannelQueries) CloseChannelQueries();
        SaveFormPlacementByNameToRegistry(this, ViewerKey);
        SaveGridLayouts(objectName().toStdString(), {FGrids.begin(), FGrids.end()});
    }
    QDialog::hideEvent(event);
}

void TArchiveDialog::SetRefreshBold(bool bold) {
    QFont font = Button3->font();
    font.setBold(bold);
    Button3->setFont(font);
}

void TArchiveDialog::DateTimePicker1Change() { SetRefreshBold(true); }

TBrowserRange TArchiveDialog::Range() const {
    TBrowserRange range;
    if (FBeginBox->isChecked()) range.Begin = DateTimeOf(DateTimePicker1->dateTime());
    if (FEndBox->isChecked()) range.End = DateTimeOf(DateTimePicker2->dateTime());
    return range;
}

void TArchiveDialog::RefreshActionExecute() {
    SetRefreshBold(false);
    try {
        FBrowser.Refresh(Range());
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
    // The statements carry no order: the grids' markers sort the rows.
    for (std::size_t g = 1; g < FGrids.size(); ++g) FGrids[g]->ApplySort();
    FUpdater->Update();
}

bool TArchiveDialog::DeleteSelectedRows(TDataGrid& grid, int question) {
    TRowSetEditor& editor = grid.Editor();
    RegArchive::TRegDataSet& set = editor.Set();
    if (!HasRows(set)) return false;
    TSelectionKind kind = TSelectionKind::None;
    std::vector<std::size_t> rows;
    switch (grid.SelectionKind()) {
        case TDataGrid::TSelectionKind::All:
            kind = TSelectionKind::All;
            for (std::size_t r = 0; r < set.RecordCount(); ++r) rows.push_back(r);
            break;
        case TDataGrid::TSelectionKind::Marked: {
            kind = TSelectionKind::Rows;
            const int key = set.FieldIndex(editor.KeyField());
            for (const std::int64_t k : grid.MarkedKeys())
                for (std::size_t r = 0; r < set.RecordCount(); ++r)
                    if (set.Value(r, static_cast<std::size_t>(key)).AsLargeInt() == k) rows.push_back(r);
            break;
        }
        case TDataGrid::TSelectionKind::Current: break;
    }
    if (rows.size() < 2 && kind != TSelectionKind::All) rows = {static_cast<std::size_t>(set.RecNo())};
    const std::string text = DeleteQuestion(question, kind, rows.size(), FBrowser.CurrentRowText(editor));
    if (MessageBox(this, text, ViewerTitle, TMsgButtons::YesNoCancel, TMsgIcon::Question, mrNo) != mrYes) return false;
    grid.setUpdatesEnabled(false);
    try {
        FBrowser.DeleteRows(editor, rows);
    } catch (const std::exception& e) {
        grid.setUpdatesEnabled(true);
        ShowErrorBox(this, e.what());
        return false;
    }
    grid.setUpdatesEnabled(true);
    grid.ClearMarks();
    FUpdater->Update();
    return true;
}

void TArchiveDialog::TapeConfigActionExecute() {
    if (!HasRows(FBrowser.TapeQuery) || !GetConnection()) return;
    ShowStoredTapeConfig(this, *GetConnection(), FBrowser.TapeQuery.FieldByName("ID").AsLargeInt());
}

void TArchiveDialog::TapeViewDataActionExecute() {
    if (!HasRows(FBrowser.TapeQuery)) return;
    TTapeDataForm form(this);
    form.SetConnection(GetConnection());
    form.ExportSettings().Assign(ExportSettings);
    form.DeviceId = static_cast<std::int32_t>(FBrowser.DeviceQuery.FieldByName("ID").AsLargeInt());
    form.TapeList = &FBrowser.dsTape;
    form.SelectChannels = SelectChannels;
    form.exec();
    // The window stepped through the list: the grid shows the last tape viewed.
    FGrids[1]->SyncCurrent();
}

}  // namespace Viewer
