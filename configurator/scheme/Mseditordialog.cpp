#include "configurator/scheme/Mseditordialog.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSplitter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "base/Prompt.h"
#include "configurator/core/Mainformstartup.h"
#include "configurator/core/Mstexts.h"
#include "configurator/scheme/Mspictures.h"
#include "configurator/scheme/Msviewunit.h"
#include "configurator/scheme/Mswidgetdialogs.h"
#include "model/Regconfig.h"
#include "platform/Format.h"
#include "platform/RegistryIniFile.h"
#include "ui/Columnfit.h"
#include "ui/Filedialog.h"
#include "ui/Helpcontext.h"
#include "ui/Qtext.h"
#include "ui/Utilsunit.h"

namespace Configurator {

// The list asks for its texts row by row; nothing is stored.
class TMSWidgetListModel final : public QAbstractTableModel {
public:
    TMSWidgetListModel(TMSPageDocument& doc, QObject* parent) : QAbstractTableModel(parent), FDoc(doc) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : FCount; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !FDoc.Config() || index.row() >= FDoc.Widgets().Count()) return {};
        const TRegMSWidgetItem& w = FDoc.Widgets().Items(index.row()).Widget;
        return QString::fromStdString(index.column() == 0 ? WidgetRowKindText(w) : WidgetRowText(*FDoc.Config(), w));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return section == 0 ? QStringLiteral("Тип") : QStringLiteral("Описание");
    }
    void Refresh() {
        beginResetModel();
        FCount = FDoc.Widgets().Count();
        endResetModel();
    }
    void RowChanged(int row) { Q_EMIT dataChanged(index(row, 0), index(row, 1)); }
    void Grow() {
        const int count = FDoc.Widgets().Count();
        if (count <= FCount) return;
        beginInsertRows({}, FCount, count - 1);
        FCount = count;
        endInsertRows();
    }

private:
    TMSPageDocument& FDoc;
    int FCount = 0;
};

namespace {

struct TActionText {
    TMSEditorAction Action;
    const char* Caption;
    const char* Shortcut;
    const char* Hint;  // "short|long"
};

const TActionText ActionTexts[] = {
    {meaExit, "Выход", "", ""},
    {meaAddValue, "Значение", "", "Добавить элемент \"Значение\""},
    {meaAddBar, "Шкала", "", "Добавить элемент \"Шкала\""},
    {meaAddTrend, "Тренд", "", "Добавить элемент \"Тренд\""},
    {meaAddEvent, "Уставка", "", "Добавить элемент \"Уставка\""},
    {meaAddCir, "Циферблат", "", "Добавить элемент \"Циферблат\""},
    {meaAddPushButton, "Кнопка", "", "Добавить элемент \"Кнопка\""},
    {meaProperties, "Изменить", "", "Изменить параметры элемента|Изменить параметры выбранного элемента мнемосхемы"},
    {meaDelete, "Удалить", "Del", "Удалить элемент|Удалить выбранный элемент из мнемосхемы"},
    {meaAddCopy, "Создать копию", "", "Добавить копию выбранного элемента"},
    {meaDisplayWidgets, "Элементы", "", "Отображение элементов на мнемосхеме"},
    {meaClear, "Очистить", "", "Очистить мнемосхему"},
    {meaSetBackground, "Загрузить из файла", "", "Загрузить из файла|Загрузить из файла фоновый рисунок мнемосхемы"},
    {meaSaveBackground, "Сохранить в файл", "", "Сохранить в файл|Сохранить фоновый рисунок мнемосхемы в файл"},
    {meaSetBackgroundColor, "Залить сплошным цветом", "", "Залить фон мнемосхемы сплошным цветом"},
    {meaUndo, "Отмен&ить", "Ctrl+Z", "Отменить|Отмена последнего выполненного действия"},
    {meaRedo, "Вернут&ь", "Ctrl+Y", "Вернуть|Возврат результатов отмененного действия"},
    {meaCut, "&Вырезать", "Ctrl+X", "Удалить в буфер|Удаление выделенного элемента в буфер обмена"},
    {meaCopy, "&Копировать", "Ctrl+C", "Копировать в буфер|Копирование выделенного элемента в буфер обмена"},
    {meaPaste, "Вст&авить", "Ctrl+V", "Вставить из буфера|Вставка элемента из буфера обмена"},
    {meaSelectAll, "Выбрать в&се", "Ctrl+A", "Выбрать все элементы"},
    {meaAlignLeft, "По левому краю", "", "Выровнять по левому краю"},
    {meaAlignRight, "По правому краю", "", "Выровнять по правому краю"},
    {meaAlignHorizontalCenters, "По горизонтали", "", "Совместить центры по горизонтали"},
    {meaAlignTop, "По верхнему краю", "", "Выровнять по верхнему краю"},
    {meaAlignBottom, "По нижнему краю", "", "Выровнять по нижнему краю"},
    {meaAlignVerticalCenters, "По вертикали", "", "Совместить центры по вертикали"},
    {meaFront, "Вперед", "Alt+PgUp", "Переместить вперед"},
    {meaBack, "Назад", "Alt+PgDown", "Переместить назад"},
    {meaHelp, "&Вызов справки", "", "Справка|Вывод справки о текущей операции либо команде"},
};

using TBarItems = std::initializer_list<TMSEditorAction>;
constexpr TMSEditorAction Bar = meaCount;  // a separator in the lists below

void AddItems(QWidget* bar, const std::array<QAction*, meaCount>& actions, TBarItems items) {
    for (TMSEditorAction a : items) {
        if (a == Bar) {
            auto* line = new QAction(bar);
            line->setSeparator(true);
            bar->addAction(line);
        } else {
            bar->addAction(actions[a]);
        }
    }
}

const TBarItems AlignItems = {meaAlignLeft, meaAlignRight, meaAlignVerticalCenters,
                              meaAlignTop,  meaAlignBottom, meaAlignHorizontalCenters};

}  // namespace

TMSEditorDialog::TMSEditorDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("MSEditorDialog"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    FFrame = new QMainWindow(this);
    // A main window is made a window of its own; inside the dialog it is a child.
    FFrame->setWindowFlags(Qt::Widget);
    FFrame->setObjectName(QStringLiteral("MSEditorFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FFrame);

    auto* splitter = new QSplitter(Qt::Horizontal, FFrame);
    splitter->setChildrenCollapsible(false);
    splitter->setOpaqueResize(true);
    FView = new TMSView(splitter);
    FList = new QTreeView(splitter);
    FList->setObjectName(QStringLiteral("ListView1"));
    FModel = new TMSWidgetListModel(FView->Document(), this);
    FList->setModel(FModel);
    FList->setRootIsDecorated(false);
    FList->setUniformRowHeights(true);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->header()->setSectionsClickable(false);
    FList->header()->resizeSection(0, 60);
    FList->header()->setStretchLastSection(true);
    FitColumnsToTexts(*FList);
    FList->setContextMenuPolicy(Qt::CustomContextMenu);
    splitter->insertWidget(0, FList);
    splitter->setSizes({177, 513});
    splitter->setStretchFactor(1, 1);
    FFrame->setCentralWidget(splitter);
    FView->setFocus();
    SetHelpContext(this, 178);
    SetHelpContext(FList, 179);
    SetHelpContext(FView, 180);

    QStatusBar* status = FFrame->statusBar();
    status->setSizeGripEnabled(false);
    const int widths[3] = {70, 110, 60};
    for (int i = 0; i < 3; ++i) {
        FPanels[i] = new QLabel(status);
        FPanels[i]->setFixedWidth(widths[i]);
        status->addPermanentWidget(FPanels[i]);
    }

    CreateActions();
    CreateBars();
    CreatePopups();
    ConnectDocument();
    FView->viewport()->installEventFilter(this);
    // The cursor panel follows the mouse without a button held.
    FView->viewport()->setMouseTracking(true);
    connect(FList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ListSelectionChanged(); });
    connect(FList, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) EditWidgetAt(FView->Document(), index.row(), *this);
    });
    connect(FList, &QWidget::customContextMenuRequested, this, [this](QPoint p) {
        UpdateActions();
        ShowPopup(FListPopup, FList->viewport()->mapToGlobal(p));
    });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateActions(); });
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, this, [this] { UpdateActions(); });
    idle->start(250);

    EditRecord = [this](TRegMSWidgetItem& w) { return FConfig && RunWidgetDialog(this, *FConfig, w); };
    ChooseColour = [this](QColor current) -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(current, this);
        return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
    };
    ShowPopup = [](QMenu* menu, QPoint at) { menu->exec(at); };
    resize(690, 413 + FFrame->menuBar()->sizeHint().height());
}

TMSEditorDialog::~TMSEditorDialog() {
    // The list must not hear of the view's last selection changes.
    FClosing = true;
    FView->Document().OnSelectionChange = nullptr;
}

void TMSEditorDialog::CreateActions() {
    for (const TActionText& t : ActionTexts) {
        auto* a = new QAction(QString::fromUtf8(t.Caption), this);
        const std::string hint = t.Hint;
        const std::size_t bar = hint.find('|');
        a->setToolTip(QString::fromStdString(hint.substr(0, bar)));
        a->setStatusTip(QString::fromStdString(bar == std::string::npos ? hint : hint.substr(bar + 1)));
        if (*t.Shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(t.Shortcut)));
        const TMSEditorAction action = t.Action;
        connect(a, &QAction::triggered, this, [this, action] { Execute(action); });
        FActions[action] = a;
        addAction(a);
    }
    FActions[meaDisplayWidgets]->setCheckable(true);
    FActions[meaHelp]->setEnabled(false);
}

void TMSEditorDialog::CreateBars() {
    const auto& A = FActions;
    auto* items = FFrame->addToolBar(QStringLiteral("Элементы"));
    items->setObjectName(QStringLiteral("Toolbar2"));
    items->setToolButtonStyle(Qt::ToolButtonTextOnly);
    AddItems(items, A, {meaAddValue, meaAddBar, meaAddTrend, meaAddCir, meaAddEvent, meaAddPushButton, Bar,
                        meaProperties, Bar, meaDisplayWidgets});
    auto* edit = FFrame->addToolBar(QStringLiteral("Правка"));
    edit->setObjectName(QStringLiteral("Toolbar3"));
    edit->setToolButtonStyle(Qt::ToolButtonTextOnly);
    AddItems(edit, A, {meaUndo, meaRedo, Bar, meaCut, meaCopy, meaPaste, Bar, meaDelete, Bar});
    AddItems(edit, A, AlignItems);
    AddItems(edit, A, {Bar, meaFront, meaBack});

    QMenuBar* menus = FFrame->menuBar();
    QMenu* scheme = menus->addMenu(QStringLiteral("&Мнемосхема"));
    AddItems(scheme, A, {meaClear, Bar});
    QMenu* background = scheme->addMenu(QStringLiteral("Фоновый рисунок"));
    AddItems(background, A, {meaSetBackground, meaSaveBackground, Bar, meaSetBackgroundColor});
    AddItems(scheme, A, {Bar, meaExit});
    AddItems(menus->addMenu(QStringLiteral("&Вид")), A, {meaDisplayWidgets});
    QMenu* editMenu = menus->addMenu(QStringLiteral("&Правка"));
    AddItems(editMenu, A, {meaUndo, meaRedo, Bar, meaCut, meaCopy, meaPaste, meaSelectAll, Bar, meaDelete, Bar});
    AddItems(editMenu, A, AlignItems);
    AddItems(editMenu, A, {Bar, meaFront, meaBack});
    AddItems(menus->addMenu(QStringLiteral("&Элементы")), A,
             {meaAddValue, meaAddBar, meaAddTrend, meaAddCir, meaAddEvent, meaAddPushButton, Bar, meaProperties,
              meaAddCopy});
    AddItems(menus->addMenu(QStringLiteral("&Справка")), A, {meaHelp});
}

void TMSEditorDialog::CreatePopups() {
    const auto& A = FActions;
    FListPopup = new QMenu(this);
    AddItems(FListPopup, A, {meaProperties, meaFront, meaBack, Bar, meaAddCopy, Bar, meaAddValue, meaAddBar,
                             meaAddTrend, Bar, meaDelete});
    FListPopup->setDefaultAction(A[meaProperties]);
    FWidgetPopup = new QMenu(this);
    AddItems(FWidgetPopup, A, {meaProperties, Bar, meaCut, meaCopy, meaPaste, Bar, meaAddCopy, Bar, meaDelete});
    FPagePopup = new QMenu(this);
    AddItems(FPagePopup, A, {meaAddValue, meaAddBar, meaAddTrend, meaAddCir, meaAddEvent, meaAddPushButton, Bar,
                             meaSetBackground, meaSetBackgroundColor});
}

void TMSEditorDialog::ConnectDocument() {
    TMSPageDocument& doc = FView->Document();
    doc.OnWidgetAdd = [this](TMSWidgetItem& item) {
        FModel->Grow();
        FModel->RowChanged(item.Index());
        UpdateActions();
    };
    doc.OnWidgetChange = [this](TMSWidgetItem& item) { FModel->RowChanged(item.Index()); };
    doc.OnWidgetsChange = [this] { RefreshWidgetList(); };
    doc.OnSelectionChange = [this](int index, bool selected) {
        if (FClosing || FSyncing) return;
        FSyncing = true;
        if (index < 0) {
            FList->clearSelection();
            FList->setCurrentIndex({});
        } else if (index < FModel->rowCount()) {
            const QModelIndex row = FModel->index(index, 0);
            FList->selectionModel()->setCurrentIndex(
                selected ? row : QModelIndex(),
                (selected ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Deselect) |
                    QItemSelectionModel::Rows);
            if (!selected) FList->selectionModel()->select(row, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        }
        FSyncing = false;
        const TMSWidgetItem* item = index >= 0 && selected ? &FView->Document().Widgets().Items(index) : nullptr;
        ShowGeometry(item);
        UpdateActions();
    };
    doc.OnCursorMove = [this](int x, int y) {
        FPanels[0]->setText(QString::fromStdString(CursorPositionText(x, y)));
        if (const TMSWidgetItem* primary = FView->Document().SelectedWidget()) ShowGeometry(primary);
    };
    doc.OnWidgetMove = [this](TMSWidgetItem& item) {
        ShowGeometry(&item);
        UpdateActions();
    };
}

void TMSEditorDialog::ShowGeometry(const TMSWidgetItem* item) {
    FPanels[1]->setText(item ? QString::fromStdString(WidgetGeometryText(*item)) : QString());
}

void TMSEditorDialog::UpdateActions() {
    const TMSActionStates states = MSEditorActionStates(FView->Document(), FView->CanPaste());
    for (int a = 0; a < meaCount; ++a) {
        FActions[a]->setEnabled(states[a].Enabled);
        FActions[a]->setVisible(states[a].Visible);
        if (FActions[a]->isCheckable()) FActions[a]->setChecked(states[a].Checked);
    }
}

void TMSEditorDialog::RefreshWidgetList() {
    FModel->Refresh();
    // The reset dropped the list's selection; the view's primary comes back.
    if (const TMSWidgetItem* primary = FView->Document().SelectedWidget()) {
        FSyncing = true;
        FList->selectionModel()->setCurrentIndex(FModel->index(primary->Index(), 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        FSyncing = false;
    }
    UpdateActions();
}

void TMSEditorDialog::ListSelectionChanged() {
    if (FSyncing) return;
    TMSPageDocument& doc = FView->Document();
    const QModelIndexList rows = FList->selectionModel()->selectedRows();
    FSyncing = true;
    if (rows.isEmpty()) {
        doc.ClearSelection();
    } else {
        const int row = rows.first().row();
        if (doc.Selection().size() != 1 || !doc.IsWidgetSelected(row)) doc.ClearSelection();
        doc.SelectWidget(row);
        ShowGeometry(doc.SelectedWidget());
    }
    FSyncing = false;
    UpdateActions();
}

void TMSEditorDialog::LoadPage(const TRegConfig& config, const TRegMSConfigPageItem& page) {
    FConfig = &config;
    FView->LoadPage(config, page);
    RefreshWidgetList();
    FPanels[2]->setText(QString::fromStdString(ScreenSizeText(FView->Document())));
    UpdateActions();
}

// Without a placement of the user's, the window grows to show the
// recorder's whole screen where the computer's screen has the room: the
// designed size shows only part of one of 800 x 600.
void TMSEditorDialog::FitScreen() {
    const TMSPageDocument& doc = FView->Document();
    const QSize missing(std::max(0, doc.PageWidth() - FView->viewport()->width()),
                        std::max(0, doc.PageHeight() - FView->viewport()->height()));
    if (missing.isEmpty()) return;
    QSize wanted = size() + missing;
    if (const QScreen* at = screen()) wanted = wanted.boundedTo(at->availableSize() - (frameGeometry().size() - size()));
    resize(wanted.expandedTo(size()));
}

void TMSEditorDialog::StorePage(TRegMSConfigPageItem& page) const { page = FView->Document().Page(); }

bool TMSEditorDialog::EditWidgetRecord(TRegMSWidgetItem& widget) { return EditRecord && EditRecord(widget); }

void TMSEditorDialog::Execute(TMSEditorAction action) {
    TMSPageDocument& doc = FView->Document();
    if (const int type = AddActionWidgetType(action); type >= 0) {
        AddNewWidget(doc, type, *this);
        return UpdateActions();
    }
    switch (action) {
        case meaExit: close(); return;
        case meaProperties:
            if (const TMSWidgetItem* w = doc.SelectedWidget()) EditWidgetAt(doc, w->Index(), *this);
            break;
        case meaDelete: doc.DeleteSelection(); RefreshWidgetList(); break;
        case meaAddCopy: AddCopyOfSelected(doc, *this); break;
        case meaDisplayWidgets: FView->SetShowWidgets(!doc.ShowWidgets()); break;
        case meaClear: ClearScheme(); break;
        case meaSetBackground: LoadBackground(); break;
        case meaSaveBackground: SaveBackground(); break;
        case meaSetBackgroundColor: FillBackgroundColour(); break;
        case meaUndo: doc.Undo(); RefreshWidgetList(); break;
        case meaRedo: doc.Redo(); RefreshWidgetList(); break;
        case meaCut: FView->CutToClipboard(); RefreshWidgetList(); break;
        case meaCopy: FView->CopyToClipboard(); break;
        case meaPaste: FView->PasteFromClipboard(); break;
        case meaSelectAll: doc.SelectAll(); break;
        case meaAlignLeft: FView->AlignLeftEdges(); break;
        case meaAlignRight: FView->AlignRightEdges(); break;
        case meaAlignHorizontalCenters: FView->AlignHorizontalCenters(); break;
        case meaAlignTop: FView->AlignTopEdges(); break;
        case meaAlignBottom: FView->AlignBottomEdges(); break;
        case meaAlignVerticalCenters: FView->AlignVerticalCenters(); break;
        case meaFront: FView->BringSelectionToFront(); RefreshWidgetList(); break;
        case meaBack: FView->SendSelectionToBack(); RefreshWidgetList(); break;
        default: break;
    }
    UpdateActions();
}

void TMSEditorDialog::ContextPopupAt(QPoint p) {
    const TMSPopup popup = PrepareContextPopup(FView->Document(), p.x(), p.y());
    UpdateActions();
    ShowPopup(popup == TMSPopup::Page ? FPagePopup : FWidgetPopup, FView->viewport()->mapToGlobal(p));
}

bool TMSEditorDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FView->viewport()) {
        if (event->type() == QEvent::ContextMenu) {
            ContextPopupAt(static_cast<QContextMenuEvent*>(event)->pos());
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                const QPoint p = mouse->position().toPoint();
                const int hit = FView->Document().WidgetAt(p.x(), p.y());
                if (hit >= 0) EditWidgetAt(FView->Document(), hit, *this);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Background ----

bool TMSEditorDialog::LoadBackgroundFile(const QString& file, const QString& filter) {
    const TMSPictureType type = OpenPictureType(filter.toStdString(), file.toStdString());
    if (type == mptNone) {
        Prompt().ShowError(UnsupportedPictureText);
        return false;
    }
    std::string error;
    const QImage image = ReadSchemePicture(file, type, error);
    if (image.isNull()) {
        Prompt().ShowError(rtl::Format("Ошибка чтения файла «%s»: %s", file.toStdString(), error));
        return false;
    }
    FView->SetBackgroundImage(image);
    UpdateActions();
    return true;
}

bool TMSEditorDialog::SaveBackgroundFile(const QString& file, const QString& filter) {
    const TMSPictureType type = SavePictureType(filter.toStdString());
    if (type == mptNone) {
        Prompt().ShowError(UnsupportedPictureText);
        return false;
    }
    std::string error;
    if (!WriteSchemePicture(FView->GetBackgroundImage(), file, type, error)) {
        Prompt().ShowError(rtl::Format("Ошибка записи файла «%s»: %s", file.toStdString(), error));
        return false;
    }
    return true;
}

namespace {

QString FilterList(const auto& filters) {
    QStringList out;
    for (const char* f : filters) out << QString::fromUtf8(f);
    return out.join(QStringLiteral(";;"));
}

}  // namespace

void TMSEditorDialog::LoadBackground() {
    std::optional<std::pair<QString, QString>> chosen;
    if (ChooseOpenPicture) {
        chosen = ChooseOpenPicture();
    } else {
        QString filter;
        const QString file = TFileDialog::GetOpenFileName(this, QString(), QString(),
                                                          FilterList(MSOpenPictureFilters), &filter);
        if (!file.isEmpty()) chosen.emplace(file, filter);
    }
    if (chosen) LoadBackgroundFile(chosen->first, chosen->second);
}

void TMSEditorDialog::SaveBackground() {
    std::optional<std::pair<QString, QString>> chosen;
    if (ChooseSavePicture) {
        chosen = ChooseSavePicture();
    } else {
        TFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(FilterList(MSSavePictureFilters).split(QStringLiteral(";;")));
        dialog.setDefaultSuffix(QStringLiteral("bmp"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen.emplace(dialog.selectedFiles().first(), dialog.selectedNameFilter());
    }
    if (chosen) SaveBackgroundFile(chosen->first, chosen->second);
}

void TMSEditorDialog::FillBackgroundColour() {
    const std::uint32_t current = PaletteColor(FView->Document().PageColor());
    const QColor start(current & 0xFF, current >> 8 & 0xFF, current >> 16 & 0xFF);
    if (const std::optional<QColor> colour = ChooseColour(start)) FView->SetBackgroundColor(*colour);
    UpdateActions();
}

void TMSEditorDialog::ClearScheme() {
    if (Prompt().AskYesNoCancel(ClearSchemeText) != TPromptAnswer::Yes) return;
    try {
        FView->Document().ClearScheme();
    } catch (const std::exception& e) {
        Prompt().ShowException(e);
    }
    RefreshWidgetList();
}

// ---- Closing and placement ----

bool TMSEditorDialog::CloseQuery() {
    switch (DecideClose(FView->Document(), Prompt())) {
        case TMSCloseResult::Stay: return false;
        case TMSCloseResult::Cancel: setResult(QDialog::Rejected); return true;
        case TMSCloseResult::Ok: setResult(QDialog::Accepted); return true;
    }
    return false;
}

void TMSEditorDialog::reject() {
    if (!CloseQuery()) return;
    done(result());
}

void TMSEditorDialog::closeEvent(QCloseEvent* event) {
    if (!CloseQuery()) return event->ignore();
    event->ignore();
    done(result());
}

std::string TMSEditorDialog::ToolbarKey() const {
    return std::string(ConfiguratorKey) + "\\" + objectName().toStdString() + ScreenKeySuffix();
}

void TMSEditorDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    const QRect designed = geometry();
    LoadFormPlacementByNameFromRegistry(this, ConfiguratorKey);
    if (geometry() == designed) FitScreen();
    if (IsShiftKeyDown()) return;
    rtl::TRegistryIniFile ini(ToolbarKey(), rtl::KEY_READ);
    const std::string state = ini.ReadString("Toolbars", "State", "");
    if (!state.empty()) FFrame->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)));
}

void TMSEditorDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (event->spontaneous()) return;
    SaveFormPlacementByNameToRegistry(this, ConfiguratorKey);
    try {
        rtl::TRegistryIniFile ini(ToolbarKey(), rtl::KEY_WRITE);
        ini.WriteString("Toolbars", "State", FFrame->saveState().toBase64().toStdString());
    } catch (const std::exception&) {
        // A layout that cannot be kept only costs the user the arrangement.
    }
}

}  // namespace Configurator
