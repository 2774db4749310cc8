#include "viewer/Tapedataform.h"

#include "viewer/Viewconfigdialog.h"
#include "viewer/Channelselectdialog.h"

#include <QAction>
#include <QHeaderView>
#include <QHideEvent>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/Actionupdater.h"
#include "ui/Messageboxes.h"
#include "ui/Utilsunit.h"
#include "viewer/core/Rowsetedit.h"
#include "viewer/core/Viewerstartup.h"

namespace Viewer {

bool PickTapeChannels(TChannelSelectDialog& picker, std::int32_t deviceId, std::vector<TTapeChannel>& channels) {
    picker.setWindowTitle(QStringLiteral("Выбор канала"));
    picker.TypeLo = RegArchive::ckAnalogInput;
    picker.TypeHi = RegArchive::ckDiscreteOutput;
    picker.MultiSelect = true;
    picker.DeviceFixed = true;
    picker.DeviceId = deviceId;
    if (picker.exec() != QDialog::Accepted) return false;
    channels.clear();
    for (const TChannelSelectDialog::TChannelRec& c : picker.Channels)
        channels.push_back({c.ID, c.ch_type, c.ch_index, c.s_type, c.s_index, c.ChannelName, c.name});
    return true;
}

// --- TTapeDataModel --------------------------------------------------------------

int TTapeDataModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRows; }

int TTapeDataModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FColumns; }

QVariant TTapeDataModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= FRows || index.column() >= FColumns) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(FData.CellText(index.row(), index.column()));
    if (role == Qt::TextAlignmentRole && index.column() > 0) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TTapeDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    if (section == 0) return QStringLiteral("Время");
    const auto& channels = FData.Channels();
    const auto c = static_cast<std::size_t>(section - 1);
    return c < channels.size() ? QString::fromStdString(TapeColumnCaption(channels[c])) : QString();
}

void TTapeDataModel::SetRowCount(int rows) {
    rows = std::max(rows, 0);
    if (rows < FRows) {
        beginRemoveRows({}, rows, FRows - 1);
        FRows = rows;
        endRemoveRows();
    } else if (rows > FRows) {
        beginInsertRows({}, FRows, rows - 1);
        FRows = rows;
        endInsertRows();
    }
}

void TTapeDataModel::SyncColumns() {
    const int columns = FData.ColumnCount();
    if (columns < FColumns) {
        beginRemoveColumns({}, columns, FColumns - 1);
        FColumns = columns;
        endRemoveColumns();
    } else if (columns > FColumns) {
        beginInsertColumns({}, FColumns, columns - 1);
        FColumns = columns;
        endInsertColumns();
    }
    if (FColumns > 1) Q_EMIT headerDataChanged(Qt::Horizontal, 1, FColumns - 1);
}

void TTapeDataModel::Repaint() {
    if (FRows > 0 && FColumns > 0) Q_EMIT dataChanged(index(0, 0), index(FRows - 1, FColumns - 1));
}

// --- TTapeDataForm ---------------------------------------------------------------

TTapeDataForm::TTapeDataForm(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("TapeDataForm"));
    setWindowTitle(QStringLiteral("Просмотр данных"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    resize(900, 600);

    FModel = new TTapeDataModel(FData, this);
    FGrid = new QTableView(this);
    FGrid->setObjectName(QStringLiteral("DataGrid"));
    FGrid->setModel(FModel);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setShowGrid(true);
    FGrid->setWordWrap(false);
    FGrid->verticalHeader()->hide();
    // Rows of one height: the view then lays out a day of cycles at once.
    FGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FGrid->verticalHeader()->setDefaultSectionSize(FGrid->fontMetrics().height() + 6);
    QHeaderView* header = FGrid->horizontalHeader();
    header->setDefaultSectionSize(ChannelColumnWidth);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->resizeSection(0, TimeColumnWidth);
    connect(FModel, &QAbstractItemModel::columnsInserted, this, [header](const QModelIndex&, int first, int last) {
        // Wide enough for the caption's longer line.
        for (int c = first; c <= last; ++c) header->resizeSection(c, std::max(ChannelColumnWidth, header->sectionSizeHint(c)));
    });

    CreateActions();
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addAction(RefreshAction);
    bar->addSeparator();
    bar->addAction(PrevTapeAction);
    bar->addAction(NextTapeAction);
    bar->addAction(ConfigAction);
    bar->addSeparator();
    bar->addAction(SelectChannelsAction);
    bar->addSeparator();
    bar->addAction(ExitAction);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(FGrid, 1);
}

TTapeDataForm::~TTapeDataForm() {
    // The grid and its model read FData: they go before it.
    delete FGrid;
    delete FModel;
}

void TTapeDataForm::CreateActions() {
    const auto make = [this](QStyle::StandardPixmap icon, const char* caption) {
        auto* a = new QAction(style()->standardIcon(icon), QString::fromUtf8(caption), this);
        addAction(a);
        return a;
    };
    RefreshAction = make(QStyle::SP_BrowserReload, "Обновить");
    PrevTapeAction = make(QStyle::SP_ArrowBack, "Предыдущая лента");
    NextTapeAction = make(QStyle::SP_ArrowForward, "Следующая лента");
    ConfigAction = make(QStyle::SP_FileDialogInfoView, "Конфигурация");
    ConfigAction->setToolTip(QStringLiteral("Конфигурация ленты"));
    SelectChannelsAction = make(QStyle::SP_FileDialogListView, "Выбор каналов");
    ExitAction = make(QStyle::SP_DialogCloseButton, "Выход");

    connect(RefreshAction, &QAction::triggered, this, [this] {
        FData.Reset();
        if (TapeListUsable()) {
            // Back to the same tape after the list is read again.
            const std::int64_t key = TapeList->Set().FieldByName("ID").AsLargeInt();
            TapeList->Set().Refresh();
            TapeList->Locate({{"ID", key}});
        }
        Load();
        FModel->SetRowCount(FData.RowCount());
        FModel->Repaint();
    });
    connect(PrevTapeAction, &QAction::triggered, this, [this] { StepTape(-1); });
    connect(NextTapeAction, &QAction::triggered, this, [this] { StepTape(1); });
    connect(ConfigAction, &QAction::triggered, this, &TTapeDataForm::ShowTapeConfig);
    connect(SelectChannelsAction, &QAction::triggered, this, [this] {
        std::vector<TTapeChannel> channels;
        if (SelectChannels && SelectChannels(DeviceId, channels)) ChooseChannels(channels);
    });
    connect(ExitAction, &QAction::triggered, this, &QDialog::accept);

    FUpdater = new TActionUpdater(this);
    FUpdater->Add(RefreshAction, [this] { return FData.Connected(); });
    FUpdater->Add(PrevTapeAction, [this] { return TapeListUsable() && TapeList->Position() > 0; });
    FUpdater->Add(NextTapeAction, [this] {
        return TapeListUsable() && static_cast<std::size_t>(TapeList->Position()) + 1 < TapeList->RowCount();
    });
    FUpdater->Add(ConfigAction, [this] { return TapeListUsable(); });
    FUpdater->Add(SelectChannelsAction, [this] { return static_cast<bool>(SelectChannels); });
}

bool TTapeDataForm::TapeListUsable() const {
    return TapeList && TapeList->Set().Active() && !TapeList->Set().IsEmpty();
}

void TTapeDataForm::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        LoadFormPlacementByNameFromRegistry(this, ViewerKey);
        FUpdater->Update();
    }
    QDialog::showEvent(event);
}

void TTapeDataForm::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) SaveFormPlacementByNameToRegistry(this, ViewerKey);
    QDialog::hideEvent(event);
}

void TTapeDataForm::Load() {
    if (!GetConnection() || !TapeList) return;
    FData.Load(TapeList->Set());
}

void TTapeDataForm::ChooseChannels(const std::vector<TTapeChannel>& channels) {
    FData.SetChannels(channels);
    FModel->SyncColumns();
    Load();
    FModel->SetRowCount(FData.RowCount());
    FModel->Repaint();
    FUpdater->Update();
}

void TTapeDataForm::StepTape(int delta) {
    if (!TapeListUsable() || !TapeList->MoveBy(delta)) return;
    Load();
    FModel->SetRowCount(FData.RowCount());
    FModel->Repaint();
    FUpdater->Update();
}

void TTapeDataForm::ShowTapeConfig() {
    if (!TapeListUsable() || !TapeList->Set().Connection()) return;
    ShowStoredTapeConfig(this, *TapeList->Set().Connection(), TapeList->Set().FieldByName("ID").AsLargeInt());
}

}  // namespace Viewer
