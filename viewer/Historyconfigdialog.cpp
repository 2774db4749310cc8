/*
 * Builds the tabbed view editor and ties it to the data module's view row and to four row-set
 * editors reached through FFlows. Showing the dialog opens the lists and fills the controls; from
 * then on a user's edit goes straight into the view row. List buttons run FFlows, which calls back
 * through TWindows when it needs a channel, a device or a display dialog. Leaving a grid or
 * pressing OK posts a row still being edited, and hiding closes the lists and the picker's queries
 * again.
 */
#include "viewer/Historyconfigdialog.h"

#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

#include <exception>

#include "archivemodel/Regcfgimp.h"
#include "platform/RegistryIniFile.h"
#include "ui/Actionupdater.h"
#include "ui/Messageboxes.h"
#include "ui/Utilsunit.h"
#include "ui/Colorcombo.h"
#include "viewer/Channelcfgdialog.h"
#include "viewer/Channeldialogs.h"
#include "viewer/Channelselectdialog.h"
#include "viewer/Deviceselectdialog.h"
#include "viewer/Configloaders.h"
#include "viewer/Historylistgrid.h"
#include "viewer/core/Datamodule.h"
#include "viewer/core/Viewerstartup.h"

namespace Viewer {

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

constexpr TViewList Lists[] = {TViewList::Analog, TViewList::Discrete, TViewList::Totaliser, TViewList::EventLog};
// The number indexes FGrids, FListActions and ActionPrefix, so those tables must follow the order
// of the enumeration.
int Index(TViewList list) { return static_cast<int>(list); }

// CreateListPage looks these field names up again to place its delegates and widths. It attaches
// delegates without checking for a missing column, so "color", "gridmode" and "prec" must stay in
// the lists that use them.
std::vector<TListColumn> Columns(TViewList list) {
    switch (list) {
        case TViewList::Analog:
            return {{"devname", "Регистратор", false},     {"ch_type", "канал", false},
                    {"chname", "описание", false},         {"color", "цвет", false},
                    {"lowvalue", "Ось значений|низ", true}, {"highvalue", "Ось значений|верх", true},
                    {"prec", "Ось значений|разрядность", true}, {"units", "Ось значений|ед. изм.", true},
                    {"gridmode", "сетка|режим", true},      {"gridparam", "сетка|шаг", true},
                    {"loff", "смещение|низ", true},         {"uoff", "смещение|верх", true},
                    {"description", "Комментарий", true}};
        case TViewList::Discrete:
            return {{"devname", "Регистратор", false}, {"ch_type", "канал", false}, {"chname", "описание", false},
                    {"color", "цвет", false},          {"description", "Комментарий", true}};
        case TViewList::Totaliser:
            return {{"devname", "Регистратор", false}, {"ch_type", "Канал", false}, {"chname", "Описание", false},
                    {"prec", "Отображение", true},     {"units", "Ед. изм.", true}, {"description", "Комментарий", true}};
        // Leaves the switch for the shared return below, so the event log shows the recorder
        // alone.
        case TViewList::EventLog: break;
    }
    return {{"devname", "Регистратор", false}};
}

// The prefix goes by list, the name and caption by button. List 1 with button 2 gives "DnCh" +
// "Delete" + "Action", that is "DnChDeleteAction".
const char* const ActionPrefix[] = {"AnCh", "DnCh", "TTLCh", "EvCh"};
const char* const ActionName[] = {"Add", "Edit", "Delete", "Up", "Down"};
const char* const ActionCaption[] = {"&Добавить", "&Правка", "&Удалить", "&Вверх", "В&низ"};

QPlainTextEdit* Legend(const QStringList& lines, QWidget* parent) {
    auto* legend = new QPlainTextEdit(lines.join(QLatin1Char('\n')), parent);
    legend->setReadOnly(true);
    legend->setFocusPolicy(Qt::NoFocus);
    legend->setFrameShape(QFrame::NoFrame);
    legend->setBackgroundRole(QPalette::Window);
    return legend;
}

}  // namespace

// The pickers the lists open, and the grid selection the flows clear.
class THistoryConfigDialog::TWindows final : public THistoryConfigWindows {
public:
    // The dialog is still under construction when this runs, so its reference may be stored here
    // but not used.
    TWindows(THistoryConfigDialog& dialog, THistoryConfigWindows* pickers) : FDialog(dialog), FPickers(pickers) {}

    // Given pickers answer in place of the dialogs below; the same holds for EditChannel and
    // SelectDevices. A cancelled choice returns false and leaves both output arguments as they
    // were.
    bool SelectChannels(int typeLo, int typeHi, std::vector<std::int64_t>& channels, bool& sameParams) override {
        if (FPickers) return FPickers->SelectChannels(typeLo, typeHi, channels, sameParams);
        TChannelSelectDialog& select = Select();
        select.setWindowTitle(U("Выбор канала"));
        select.TypeLo = typeLo;
        select.TypeHi = typeHi;
        select.MultiSelect = true;
        select.DeviceFixed = false;
        if (select.exec() != QDialog::Accepted) return false;
        // The ids are appended to what the caller already has in the vector, whereas SelectDevices
        // replaces its vector.
        for (const TChannelSelectDialog::TChannelRec& c : select.Channels) channels.push_back(c.ID);
        sameParams = select.SameParams;
        return true;
    }
    // The colour goes both ways: it preselects the colour field and is written back on OK. A
    // dialog without that field leaves it as given, and so does a cancel. Unlike the pickers, the
    // display dialog is made anew for each call.
    bool EditChannel(TViewList list, TRowSetEditor& editor, std::uint32_t& colour) override {
        if (FPickers) return FPickers->EditChannel(list, editor, colour);
        std::unique_ptr<TChannelDialog> d;
        switch (list) {
            case TViewList::Analog: d = std::make_unique<TAnChannelDialog>(FDialog.FModule, &FDialog); break;
            case TViewList::Discrete: d = std::make_unique<TDnChannelDialog>(FDialog.FModule, &FDialog); break;
            default: d = std::make_unique<TTTLChannelDialog>(FDialog.FModule, &FDialog); break;
        }
        if (d->ColorEdit1) d->ColorEdit1->SetSelectedColor(static_cast<TColorCombo::TColor>(colour));
        if (d->exec() != QDialog::Accepted) return false;
        if (d->ColorEdit1) colour = static_cast<std::uint32_t>(d->ColorEdit1->SelectedColor());
        return true;
    }
    bool SelectDevices(bool several, std::int64_t preselect, std::vector<std::int64_t>& devices) override {
        if (FPickers) return FPickers->SelectDevices(several, preselect, devices);
        TDeviceSelectDialog& select = DeviceSelect();
        select.AllowMulti = several;
        // Looking up the preselected device goes with the single choice; with several allowed,
        // LocateDevice is off although DeviceId is still set.
        select.LocateDevice = !several;
        select.DeviceId = preselect;
        if (select.exec() != QDialog::Accepted) return false;
        devices = select.Devices;
        return true;
    }
    // The dialog's own grid is cleared even when outside pickers are set, because the selection
    // lives in that grid; the pickers are told afterwards.
    void ClearSelection(TViewList list) override {
        FDialog.Grid(list)->ClearSelection();
        if (FPickers) FPickers->ClearSelection(list);
    }
    void SetPickers(THistoryConfigWindows* pickers) noexcept { FPickers = pickers; }
    // The picker's queries end with the caller's transaction.
    void CloseQueries() {
        // Tests the pointers instead of calling Select(), which would create a picker just to
        // close it.
        if (FDialog.ChannelSelectDialog)
            FDialog.ChannelSelectDialog->CloseQueries();
        else if (FOwnSelect)
            FOwnSelect->CloseQueries();
    }

private:
    TDeviceSelectDialog& DeviceSelect() {
        if (FDialog.DeviceSelectDialog) return *FDialog.DeviceSelectDialog;
        if (!FOwnDeviceSelect) FOwnDeviceSelect = std::make_unique<TDeviceSelectDialog>(FDialog.FModule, &FDialog);
        return *FOwnDeviceSelect;
    }
    // The program-wide picker is preferred. Otherwise one is made on first use and kept, so later
    // calls meet the same dialog with the state it was left in; this is why SelectChannels sets
    // its options again before each exec.
    TChannelSelectDialog& Select() {
        if (FDialog.ChannelSelectDialog) return *FDialog.ChannelSelectDialog;
        if (!FOwnSelect) FOwnSelect = std::make_unique<TChannelSelectDialog>(FDialog.FModule, &FDialog);
        return *FOwnSelect;
    }

    THistoryConfigDialog& FDialog;
    THistoryConfigWindows* FPickers;
    // These dialogs also have the main dialog as Qt parent. The pointers delete them while the
    // members are destroyed, before the parent's base destructor deletes its remaining children,
    // so they are not deleted twice.
    std::unique_ptr<TChannelSelectDialog> FOwnSelect;
    std::unique_ptr<TDeviceSelectDialog> FOwnDeviceSelect;
};

// FFlows is given *FWindows, so FWindows has to be declared before it in the class; members are
// initialised in the order of declaration, not in the order written here.
THistoryConfigDialog::THistoryConfigDialog(TDataModule1& module, THistoryConfigWindows* pickers, QWidget* owner)
    : QDialog(owner),
      FModule(module),
      FWindows(std::make_unique<TWindows>(*this, pickers)),
      FFlows(module, *FWindows) {
    setObjectName(QStringLiteral("HistoryConfigDialog"));
    setWindowTitle(U("Параметры вида"));
    setSizeGripEnabled(true);
    resize(1000, 500);
    // CreatePages registers its actions with the updater, and BindViewControls connects widgets
    // that CreatePages makes, so these three steps can't change places.
    FUpdater = new TActionUpdater(this);
    CreatePages();
    BindViewControls();
    PageControl1->setCurrentIndex(0);
}

THistoryConfigDialog::~THistoryConfigDialog() {
    // The grids' models leave the editors' notices as they found them.
    for (TListGrid* g : FGrids)
        if (g) g->setModel(nullptr);
    // The grids belong to Qt and live on until the base destructor, after the models are gone,
    // which is why they were detached first. Clearing here ends the models while FFlows and its
    // editors still exist.
    FModels.clear();
}

void THistoryConfigDialog::SetPickers(THistoryConfigWindows* pickers) { FWindows->SetPickers(pickers); }

// The order of the tabs gives the page numbers that Execute takes: 0 for the parameters, 1 to 4
// for the lists, 5 for the tags and 6 for the captions. Button1Click and showEvent also count on
// the parameters being page 0.
void THistoryConfigDialog::CreatePages() {
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(CreateParamsPage(), U("&Параметры"));
    PageControl1->addTab(CreateListPage(TViewList::Analog), U("&Аналоговые входы/выходы"));
    PageControl1->addTab(CreateListPage(TViewList::Discrete), U("&Дискретные  входы/выходы"));
    PageControl1->addTab(CreateListPage(TViewList::Totaliser), U("&Сумматоры"));
    PageControl1->addTab(CreateListPage(TViewList::EventLog), U("&Журнал событий"));
    PageControl1->addTab(CreateTagsPage(), U("&Метки"));
    PageControl1->addTab(CreateCaptionsPage(), U("Параметры отображения"));
    // The named grid pointers are copies of FGrids, which the CreateListPage calls above have just
    // filled.
    DBGrid1 = FGrids[0];
    DBGrid2 = FGrids[1];
    DBGrid3 = FGrids[2];
    DBGrid4 = FGrids[3];

    auto* buttons = new QHBoxLayout;
    auto fromAction = [&](const char* name, const char* caption, bool (*load)(TRegConfig&)) {
        auto* a = new QAction(U(caption), this);
        a->setObjectName(U(name));
        // The loader is captured by value because the connection outlives this function and the
        // helper's parameters.
        connect(a, &QAction::triggered, this, [this, load] { AddFrom(load); });
        FUpdater->Add(a, [this] { return FFlows.CanAddFromConfig(); });
        auto* b = new QToolButton(this);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        buttons->addWidget(b);
        return a;
    };
    AddFromCfgAction = fromAction("AddFromCfgAction", "Добавить из файла (.CFG)", &LoadConfigFromCfgFile);
    AddFromRegAction = fromAction("AddFromRegAction", "Добавить из регистратора", &ReadConfigFromRecorder);
    AddFromTapeAction = fromAction("AddFromTapeAction", "Добавить из ленты", &LoadConfigFromTapeFile);
    buttons->addStretch();
    Button1 = new QPushButton(U("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(U("Отмена"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    connect(Button1, &QPushButton::clicked, this, &THistoryConfigDialog::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);
}

QWidget* THistoryConfigDialog::CreateParamsPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* nameLabel = new QLabel(U("&название"), page);
    Edit1 = new QLineEdit(page);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(255);
    nameLabel->setBuddy(Edit1);
    layout->addWidget(nameLabel);
    layout->addWidget(Edit1);
    auto* groups = new QHBoxLayout;
    // Button ids count from 0 in the order of the captions, and the id itself is what goes into
    // the view row. The third caption of RadioGroup1, for instance, stores 2 in "trenddirection".
    // Putting a caption in another place would change the meaning of rows already stored.
    auto radioGroup = [&](const char* title, std::initializer_list<const char*> captions) {
        auto* box = new QGroupBox(U(title), page);
        auto* column = new QVBoxLayout(box);
        auto* group = new QButtonGroup(box);
        int id = 0;
        for (const char* c : captions) {
            auto* b = new QRadioButton(U(c), box);
            group->addButton(b, id++);
            column->addWidget(b);
        }
        column->addStretch();
        groups->addWidget(box);
        return group;
    };
    RadioGroup1 = radioGroup("Ориентация тренда", {"по умолчанию", "&горизонтальная", "&вертикальная"});
    RadioGroup2 = radioGroup("Отображение трендов", {"по умолчанию", "о&бщий график", "&индивидуальный график"});
    RadioGroup3 = radioGroup("Направление оси времени", {"по умолчанию", "во&зрастание", "&убывание"});
    layout->addLayout(groups);
    layout->addStretch();
    return page;
}

QWidget* THistoryConfigDialog::CreateListPage(TViewList list) {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    auto* grid = new TListGrid(page);
    const int n = Index(list);
    // The name is also the registry entry of the grid's column layout: list 0 becomes "DBGrid1".
    // Renaming a grid loses its stored layout.
    grid->setObjectName(QStringLiteral("DBGrid%1").arg(n + 1));
    auto model = std::make_unique<TListModel>(FFlows.Editor(list), Columns(list));
    grid->setModel(model.get());
    connect(model.get(), &TRowSetModel::EditFailed, this,
            [this](const QString& message) { ShowErrorBox(this, message.toStdString()); });
    // setModel creates the selection model, so this connection has to come after it. The model's
    // current row follows the grid's, and an invalid index, as when the grid has no current row,
    // leaves it unchanged.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [m = model.get()](const QModelIndex& current) {
                if (current.isValid()) m->SetCurrentRow(current.row());
            });
    // A view doesn't own its column delegates, so the grid is passed as their parent to have them
    // deleted with it.
    if (list == TViewList::Analog || list == TViewList::Discrete)
        grid->setItemDelegateForColumn(model->ColumnOf("color"), new TColourCellDelegate(grid));
    if (list == TViewList::Analog) {
        grid->setItemDelegateForColumn(model->ColumnOf("gridmode"),
                                       new TPickListDelegate({U("авто"), U("фиксированный")}, grid));
    }
    if (list == TViewList::Analog || list == TViewList::Totaliser)
        grid->setItemDelegateForColumn(model->ColumnOf("prec"), new TSpinDelegate(0, 6, grid));
    // Leaving the event log's grid doesn't post; a pending row there is handled when OK runs
    // through the four lists.
    if (list != TViewList::EventLog) connect(grid, &TListGrid::Left, this, [this, list] { DBGrid1Exit(list); });
    grid->horizontalHeader()->setDefaultSectionSize(68);
    // One set of widths serves the four lists: a negative column number means that the list lacks
    // the field, and it is skipped. The event log takes just the "devname" width here.
    for (const char* wide : {"devname", "chname", "description"})
        if (const int c = model->ColumnOf(wide); c >= 0) grid->setColumnWidth(c, 120);
    for (const char* narrow : {"ch_type", "color"})
        if (const int c = model->ColumnOf(narrow); c >= 0) grid->setColumnWidth(c, 50);
    if (const int c = model->ColumnOf("gridmode"); c >= 0) grid->setColumnWidth(c, 100);
    if (const int c = model->ColumnOf("prec"); c >= 0) grid->setColumnWidth(c, 92);
    grid->horizontalHeader()->setStretchLastSection(true);
    // The local pointer is empty after this move, so everything that reads model must stand above.
    // The plain pointers held by the grid and the connection stay valid, since the object itself
    // isn't moved.
    FModels.push_back(std::move(model));
    FGrids[n] = grid;
    layout->addWidget(grid, 1);

    auto* buttons = new QVBoxLayout;
    for (int which = 0; which < 5; ++which) {
        auto* a = new QAction(U(ActionCaption[which]), this);
        a->setObjectName(QString::fromUtf8(ActionPrefix[n]) + U(ActionName[which]) + U("Action"));
        connect(a, &QAction::triggered, this, [this, list, which] { RunListAction(list, which); });
        FListActions[n][which] = a;
        auto* b = new QToolButton(page);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(b);
    }
    FUpdater->Add(FListActions[n][0], [this, list] { return FFlows.CanAdd(list); });
    // Edit and Delete share one condition, so they are enabled and disabled together.
    FUpdater->Add(FListActions[n][1], [this, list] { return FFlows.CanEdit(list); });
    FUpdater->Add(FListActions[n][2], [this, list] { return FFlows.CanEdit(list); });
    FUpdater->Add(FListActions[n][3], [this, list] { return FFlows.CanMoveUp(list); });
    FUpdater->Add(FListActions[n][4], [this, list] { return FFlows.CanMoveDown(list); });
    buttons->addStretch();
    layout->addLayout(buttons);
    return page;
}

QWidget* THistoryConfigDialog::CreateTagsPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(U("Формат отображения метки"), page));
    Memo1 = new QPlainTextEdit(page);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setMaximumHeight(90);
    layout->addWidget(Memo1);
    layout->addWidget(new QLabel(U("Управляющие символы:"), page));
    // "%t" expands to the date and "%d" to the time, whatever older texts said.
    layout->addWidget(Legend({U("%i - номер метки"), U("%p - тип"), U("%d - дата"), U("%t - время"),
                              U("%u - пользователь"), U("%e - текст метки"),
                              U("%1f, %2f, %3f, %4f - название поля №1-4"),
                              U("%1v, %2v, %3v, %4v - значение метки (поле №1-4)"), U("%s - номер регистратора"),
                              U("%r - название регистратора"), U("%c - канал регистратора"),
                              U("%n - описание канала регистратора"), U("%% - символ %")},
                             page),
                      1);
    return page;
}

QWidget* THistoryConfigDialog::CreateCaptionsPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(U("Подпись аналогового тренда"), page));
    Edit2 = new QLineEdit(page);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    layout->addWidget(Edit2);
    layout->addWidget(new QLabel(U("Подпись дискретного тренда"), page));
    Edit3 = new QLineEdit(page);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    layout->addWidget(Edit3);
    for (QLineEdit* e : {Edit2, Edit3}) e->setMaxLength(255);
    layout->addWidget(Legend({U("%s - номер регистратора"), U("%r - название регистратора"),
                              U("%c - канал регистратора"), U("%n - описание канала регистратора"),
                              U("%k - комментарий тренда"), U("%% - символ %"), QString(),
                              U("только для аналоговых трендов:"), U("%l - нижнее отображаемое значение"),
                              U("%h - верхнее отображаемое значение"), U("%u - единицы измерения")},
                             page),
                      1);
    return page;
}

// --- the view row ----------------------------------------------------------------

void THistoryConfigDialog::BindViewControls() {
    // textEdited comes from the user's typing and not from setText, so loading doesn't write back
    // through the line edits. textChanged below has no such distinction, and there FLoading keeps
    // a load from counting as an edit.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& t) { SetViewField("name", t.toStdString()); });
    connect(Edit2, &QLineEdit::textEdited, this,
            [this](const QString& t) { SetViewField("anaxisfmt", t.toStdString()); });
    connect(Edit3, &QLineEdit::textEdited, this,
            [this](const QString& t) { SetViewField("dnaxisfmt", t.toStdString()); });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        // The stored format keeps the line breaks of a multi-line edit.
        QString text = Memo1->toPlainText();
        // LoadViewControls does the reverse, so two lines "a" and "b" are stored as "a\r\nb" and
        // shown again with a single line feed.
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        SetViewField("tagfmt", text.toStdString());
    });
    const std::pair<QButtonGroup*, const char*> radios[] = {
        {RadioGroup1, "trenddirection"}, {RadioGroup2, "trendmode"}, {RadioGroup3, "timedirection"}};
    // The field name is copied under its own name because a structured binding can't be captured
    // directly before C++20. The copied pointer stays good, as it points to a string literal.
    for (const auto& [group, field] : radios)
        connect(group, &QButtonGroup::idClicked, this, [this, field = field](int id) { SetViewField(field, id); });
}

void THistoryConfigDialog::SetViewField(const char* field, const std::string& value) {
    // Two cases write nothing: the controls are just being filled, or the row isn't in an edit
    // state. The row is not put into edit here; that is up to the caller of the dialog. The
    // overload for numbers keeps the same rule.
    if (FLoading || FModule.dsView.State() == TEditState::Browse) return;
    FModule.dsView.FieldByName(field).SetTextValue(value);
}

void THistoryConfigDialog::SetViewField(const char* field, int value) {
    if (FLoading || FModule.dsView.State() == TEditState::Browse) return;
    FModule.dsView.FieldByName(field).SetIntValue(value);
}

// A row in edit is read through the editor, otherwise the set's current row is read. With no edit
// and a closed or empty set there is nothing to read, and the controls keep what they show.
void THistoryConfigDialog::LoadViewControls() {
    TRowSetEditor& view = FModule.dsView;
    const bool editing = view.State() != TEditState::Browse;
    if (!editing && (!view.Set().Active() || view.Set().IsEmpty())) return;
    auto field = [&](const char* name) -> const Db::TValue& {
        return editing ? view.FieldByName(name) : view.Set().FieldByName(name);
    };
    FLoading = true;
    Edit1->setText(QString::fromStdString(field("name").AsString()));
    Edit2->setText(QString::fromStdString(field("anaxisfmt").AsString()));
    Edit3->setText(QString::fromStdString(field("dnaxisfmt").AsString()));
    QString tags = QString::fromStdString(field("tagfmt").AsString());
    tags.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Memo1->setPlainText(tags);
    const std::pair<QButtonGroup*, const char*> radios[] = {
        {RadioGroup1, "trenddirection"}, {RadioGroup2, "trendmode"}, {RadioGroup3, "timedirection"}};
    for (const auto& [group, name] : radios) {
        const Db::TValue& f = field(name);
        // A null value, or a number without a button such as 3 in a group of three, gives no
        // button, and the group is then shown with no choice.
        QAbstractButton* b = f.IsNull() ? nullptr : group->button(f.AsInteger());
        if (b) {
            b->setChecked(true);
        } else {
            // An exclusive group won't let its checked button be unchecked, so the rule is lifted
            // while the buttons are cleared.
            group->setExclusive(false);
            for (QAbstractButton* other : group->buttons()) other->setChecked(false);
            group->setExclusive(true);
        }
    }
    FLoading = false;
}

// --- showing ---------------------------------------------------------------------

bool THistoryConfigDialog::Execute(int page) {
    // Runs before exec, which leads to showEvent, so the test there for giving Edit1 the focus
    // already sees the new page. A number out of range, such as the default -1, keeps the current
    // page.
    if (page >= 0 && page < PageControl1->count()) PageControl1->setCurrentIndex(page);
    return exec() == QDialog::Accepted;
}

void THistoryConfigDialog::LoadLayout() {
    try {
        rtl::TRegistryIniFile ini(ViewerKey, rtl::KEY_READ);
        LoadFormPlacementByName(this, ini);
        const std::string section = ScreenSectionName(objectName().toStdString());
        for (TListGrid* g : FGrids) {
            // An empty string stands for a layout never stored, and that grid keeps the widths set
            // when its page was made.
            const std::string state = ini.ReadString(section, g->objectName().toStdString(), "");
            if (!state.empty())
                g->horizontalHeader()->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)));
        }
    } catch (const std::exception&) {
        // the designed layout stays
    }
}

// The header state is binary, so it is written as Base64 text, which LoadLayout decodes. A
// registry error is dropped, and hiding the dialog goes on.
void THistoryConfigDialog::SaveLayout() {
    try {
        rtl::TRegistryIniFile ini(ViewerKey, rtl::KEY_WRITE);
        SaveFormPlacementByName(this, ini);
        const std::string section = ScreenSectionName(objectName().toStdString());
        for (TListGrid* g : FGrids)
            ini.WriteString(section, g->objectName().toStdString(),
                            g->horizontalHeader()->saveState().toBase64().toStdString());
    } catch (const std::exception&) {
    }
}

// The lists are opened before the grids follow them. A failure to open is reported and the dialog
// still appears, with the view controls filled. The actions are updated last, when the lists have
// their state.
void THistoryConfigDialog::showEvent(QShowEvent* event) {
    LoadLayout();
    try {
        FFlows.OpenLists();
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
    for (TListGrid* g : FGrids) g->FollowSet();
    LoadViewControls();
    QDialog::showEvent(event);
    FUpdater->Update();
    if (PageControl1->currentIndex() == 0) Edit1->setFocus();
}

// Runs on OK and on cancel alike, since both hide the dialog. The lists and the picker's queries
// are thus closed before Execute returns and the caller ends its transaction.
void THistoryConfigDialog::hideEvent(QHideEvent* event) {
    FFlows.CloseLists();
    FWindows->CloseQueries();
    SaveLayout();
    QDialog::hideEvent(event);
}

void THistoryConfigDialog::Button1Click() {
    if (FFlows.ViewName().empty()) {
        // Edit1 sits on the first page and can't take the focus while another tab covers it, so
        // the page is switched first. The dialog stays open.
        PageControl1->setCurrentIndex(0);
        Edit1->setFocus();
        ShowErrorBox(this, "Введите название вида");
        return;
    }
    // A row still being edited (OK pressed by its key) is kept, not dropped on hiding.
    for (TViewList list : Lists) DBGrid1Exit(list);
    accept();
}

// --- the lists -------------------------------------------------------------------

TListGrid* THistoryConfigDialog::Grid(TViewList list) const { return FGrids[Index(list)]; }

QAction* THistoryConfigDialog::ListAction(TViewList list, int which) const { return FListActions[Index(list)][which]; }

// The buttons are numbered as in ActionName: 0 adds, 1 edits, 2 deletes, 3 moves by -1 (up) and 4
// by +1 (down).
void THistoryConfigDialog::RunListAction(TViewList list, int which) {
    TListGrid* grid = Grid(list);
    switch (which) {
        case 0: FFlows.Add(list); break;
        case 1: FFlows.Edit(list, grid->Selection()); break;
        case 2: DeleteSelectedRows(grid, list); break;
        default: FFlows.Move(list, which == 3 ? -1 : 1); break;
    }
    // The action may have changed the set's rows or its current row, so the grid is brought in
    // line first. The buttons are refreshed after that, as whether Up or Down applies can change
    // with each move.
    grid->FollowSet();
    FUpdater->Update();
}

void THistoryConfigDialog::DeleteSelectedRows(TListGrid* grid, TViewList list) {
    // Painting is held back during the deletion, so the grid is redrawn once with the result
    // instead of in stages.
    grid->setUpdatesEnabled(false);
    FFlows.DeleteSelectedRows(list, grid->Selection());
    grid->setUpdatesEnabled(true);
}

// Serves the lists of all four grids, not just the first. In the browse state nothing is pending,
// so calling it again does no harm.
void THistoryConfigDialog::DBGrid1Exit(TViewList list) {
    TRowSetEditor& e = FFlows.Editor(list);
    if (e.State() == TEditState::Browse) return;
    try {
        e.Post();
    } catch (const std::exception& error) {
        // Cancelling comes before the message, because the box runs its own event loop and the
        // rejected row must not be pending meanwhile.
        e.Cancel();
        ShowErrorBox(this, error.what());
    }
}

void THistoryConfigDialog::AddFrom(bool (*load)(TRegConfig&)) {
    TRegConfig config;
    // A loader that returns false, for instance, leaves the lists untouched; whatever it put into
    // the local config is dropped.
    if (load(config)) AddConfigChannels(config);
}

void THistoryConfigDialog::AddConfigChannels(const TRegConfig& config) {
    try {
        // The importer is declared before the dialog that keeps a pointer to it, so it is
        // destroyed after it. Its groups are built from the config before the dialog receives
        // either.
        RegArchive::TRegCfgImp importer(&FModule.Connection1);
        importer.BuildGroups(config);
        TChannelCfgDialog dialog(this);
        dialog.SetImporter(&importer);
        dialog.SetConfig(config);
        if (dialog.exec() != QDialog::Accepted) return;
        // What is written is the dialog's config with the user's choices, not the argument, which
        // stays unchanged. A cancel has returned before this point, so nothing is written then.
        FFlows.WriteConfigChannels(importer, dialog.Config());
        for (TListGrid* g : FGrids) g->FollowSet();
    } catch (const std::exception& e) {
        ShowConfigProcedureError(this, e);
    }
}

}  // namespace Viewer
