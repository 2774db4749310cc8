#include "viewer/Channelcfgdialog.h"

#include <QAction>
#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QTreeWidget>

#include <exception>

#include "archivemodel/Regcfgimp.h"
#include "platform/Format.h"
#include "platform/RegistryIniFile.h"
#include "ui/Colorcombo.h"
#include "ui/Qtext.h"
#include "ui/Utilsunit.h"
#include "viewer/Configloaders.h"
#include "viewer/core/Channelcfg.h"
#include "viewer/core/Viewerstartup.h"

namespace Viewer {

namespace {

using RegArchive::TRegCfgImp;

constexpr int EntryRole = Qt::UserRole + 1;
constexpr int SquareSize = 16;

TRegCfgImp::TChannelRec* EntryOf(const QTreeWidgetItem* item) {
    return static_cast<TRegCfgImp::TChannelRec*>(item->data(0, EntryRole).value<void*>());
}

// A square of the colour (0x00BBGGRR) framed in black.
QIcon ColourSquare(std::uint32_t colour) {
    QPixmap square(SquareSize, SquareSize);
    square.fill(TColorCombo::ToQColor(static_cast<TColorCombo::TColor>(colour)));
    QPainter p(&square);
    p.setPen(Qt::black);
    p.drawRect(0, 0, SquareSize - 1, SquareSize - 1);
    return QIcon(square);
}

}  // namespace

TChannelCfgDialog::TChannelCfgDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("ChannelCfgDialog"));
    setWindowTitle(QString::fromUtf8("Конфигурация"));
    setSizeGripEnabled(true);
    resize(900, 480);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto action = [this](const char* name, const char* caption, const char* hint, void (TChannelCfgDialog::*run)()) {
        QAction* a = ToolBar1->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromUtf8(name));
        if (hint) a->setToolTip(QString::fromUtf8(hint)), a->setStatusTip(QString::fromUtf8(hint));
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    OpenCfgAction = action("OpenCfgAction", "Открыть",
                           "Загрузить конфигурацию из файла конфигурации регистратора (.CFG)",
                           &TChannelCfgDialog::OpenCfgActionExecute);
    ReadFromRegAction = action("ReadFromRegAction", "Загрузить из регистратора", "Загрузить конфигурацию из регистратора",
                               &TChannelCfgDialog::ReadFromRegActionExecute);
    ToolBar1->addSeparator();
    AddAction = action("AddAction", "Добавить", "Добавить выбранные каналы", &TChannelCfgDialog::AddActionExecute);
    ExitAction = action("ExitAction", "Выход", nullptr, &TChannelCfgDialog::ExitActionExecute);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    SetUpReportList(ListView1, {QString::fromUtf8("канал"), QString::fromUtf8("тип сигнала"), QString::fromUtf8("низ"),
                                QString::fromUtf8("верх"), QString::fromUtf8("ед. изм."),
                                QString::fromUtf8("отображение"), QString::fromUtf8("описание")});
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setIconSize(QSize(SquareSize, SquareSize));
    ListView1->setRootIsDecorated(true);
    const int widths[] = {170, 250, 60, 60, 60, 95};
    for (int c = 0; c < 6; ++c) ListView1->setColumnWidth(c, widths[c]);
    ListView1->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(ListView1);
}

TChannelCfgDialog::~TChannelCfgDialog() = default;

void TChannelCfgDialog::showEvent(QShowEvent* event) {
    try {
        rtl::TRegistryIniFile ini(ViewerKey, rtl::KEY_READ);
        LoadFormPlacementByName(this, ini);
    } catch (const std::exception&) {
        // a placement that cannot be read keeps the designed one
    }
    FillList();
    QDialog::showEvent(event);
}

void TChannelCfgDialog::hideEvent(QHideEvent* event) {
    try {
        rtl::TRegistryIniFile ini(ViewerKey, rtl::KEY_WRITE);
        SaveFormPlacementByName(this, ini);
    } catch (const std::exception&) {
    }
    QDialog::hideEvent(event);
}

void TChannelCfgDialog::FillList() {
    std::vector<QIcon> squares;
    for (std::uint32_t colour : FConfig.Info.TrendColors) squares.push_back(ColourSquare(colour));
    ListView1->setUpdatesEnabled(false);
    ListView1->clear();
    if (FImporter && !FConfig.Info.Empty) {
        for (const auto& group : FImporter->Groups) {
            auto* header = new QTreeWidgetItem(ListView1);
            header->setText(0, Q(group->Caption.empty() ? group->Name
                                                        : rtl::Format("%s (%s)", group->Name, group->Caption)));
            header->setFlags(Qt::ItemIsEnabled);
            header->setFirstColumnSpanned(true);
            QFont bold = header->font(0);
            bold.setBold(true);
            header->setFont(0, bold);
            for (auto& entry : group->Channels) {
                const TChannelCfgItem texts = ChannelCfgItem(*group, entry);
                auto* item = new QTreeWidgetItem(header);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                item->setCheckState(0, entry.Selected ? Qt::Checked : Qt::Unchecked);
                item->setData(0, EntryRole, QVariant::fromValue(static_cast<void*>(&entry)));
                item->setText(0, Q(texts.Caption));
                for (std::size_t c = 0; c < texts.Columns.size(); ++c)
                    item->setText(static_cast<int>(c) + 1, Q(texts.Columns[c]));
                // An entry without columns (the event log) may use the whole row.
                if (texts.Columns.empty()) item->setFirstColumnSpanned(true);
                if (texts.Image >= 0 && static_cast<std::size_t>(texts.Image) < squares.size())
                    item->setIcon(0, squares[static_cast<std::size_t>(texts.Image)]);
            }
            header->setExpanded(true);
        }
    }
    ListView1->setUpdatesEnabled(true);
    setWindowTitle(Q(ChannelCfgCaption(FConfig)));
}

void TChannelCfgDialog::LoadConfig(const TRegConfig& config) {
    if (!FImporter) return;
    try {
        FImporter->BuildGroups(config);
        FConfig = config;
    } catch (const std::exception& e) {
        // No item may point into groups that were half rebuilt.
        FImporter->Clear();
        FillList();
        ShowConfigProcedureError(this, e);
        return;
    }
    FillList();
}

void TChannelCfgDialog::OpenCfgActionExecute() {
    TRegConfig config;
    if (LoadConfigFromCfgFile(config)) LoadConfig(config);
}

void TChannelCfgDialog::ReadFromRegActionExecute() {
    TRegConfig config;
    if (ReadConfigFromRecorder(config)) LoadConfig(config);
}

void TChannelCfgDialog::AddActionExecute() {
    std::vector<std::pair<TRegCfgImp::TChannelRec*, bool>> ticks;
    for (int g = 0; g < ListView1->topLevelItemCount(); ++g) {
        QTreeWidgetItem* header = ListView1->topLevelItem(g);
        for (int i = 0; i < header->childCount(); ++i) {
            QTreeWidgetItem* item = header->child(i);
            if (TRegCfgImp::TChannelRec* entry = EntryOf(item))
                ticks.emplace_back(entry, item->checkState(0) == Qt::Checked);
        }
    }
    if (StoreChannelTicks(FConfig, ticks)) accept();
}

void TChannelCfgDialog::ExitActionExecute() { reject(); }

void TChannelCfgDialog::ListView1KeyPress() {
    QTreeWidgetItem* focused = ListView1->currentItem();
    if (!focused || !(focused->flags() & Qt::ItemIsUserCheckable)) return;
    const Qt::CheckState state = focused->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    focused->setCheckState(0, state);
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    if (selected.size() < 2) return;
    for (QTreeWidgetItem* item : selected)
        if (item != focused && (item->flags() & Qt::ItemIsUserCheckable)) item->setCheckState(0, state);
}

bool TChannelCfgDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListView1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        ListView1KeyPress();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool ExecuteChannelCfgDialog(QWidget* owner, RegArchive::TRegCfgImp& importer, TRegConfig& config) {
    TChannelCfgDialog dialog(owner);
    dialog.SetImporter(&importer);
    dialog.SetConfig(config);
    if (dialog.exec() != QDialog::Accepted) return false;
    config = dialog.Config();
    return true;
}

}  // namespace Viewer
