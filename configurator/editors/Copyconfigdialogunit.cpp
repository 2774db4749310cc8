#include "configurator/editors/Copyconfigdialogunit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "configurator/core/Mainformstartup.h"
#include "configurator/editors/Keptdialog.h"
#include "ui/Messageboxes.h"
#include "ui/Qtext.h"
#include "ui/Utilsunit.h"

namespace {

const char* const NothingTickedText = "Следует отметить хотя бы один элемент в списке";
constexpr int ChannelColumnWidth = 200;

}  // namespace

TCopyConfigDialog::TCopyConfigDialog(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("CopyConfigDialog"));
    setWindowTitle(QStringLiteral("Копирование конфигурации"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Edit1->setFocusPolicy(Qt::NoFocus);
    QPalette face = Edit1->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    Edit1->setPalette(face);
    auto* sourceLabel = new QLabel(QStringLiteral("Копировать &конфигурацию:"), this);
    sourceLabel->setBuddy(Edit1);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    SetUpReportList(ListView1, {QStringLiteral("Канал"), QStringLiteral("Текущая конфигурация")});
    ListView1->header()->resizeSection(0, static_cast<int>(ChannelColumnWidth * DesignWidthScale(ListView1)));
    auto* listLabel = new QLabel(QStringLiteral("К&опировать в:"), this);
    listLabel->setBuddy(ListView1);

    SelectAllButton = new QPushButton(QStringLiteral("Выбрать &все"), this);
    SelectNoneButton = new QPushButton(QStringLiteral("&Убрать все"), this);
    InvertButton = new QPushButton(QStringLiteral("&Инвертировать выбор"), this);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);

    auto* ticks = new QHBoxLayout;
    ticks->addWidget(SelectAllButton);
    ticks->addWidget(SelectNoneButton);
    ticks->addWidget(InvertButton);
    ticks->addStretch();
    ticks->addWidget(OKButton);
    ticks->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sourceLabel);
    layout->addWidget(Edit1);
    layout->addWidget(listLabel);
    layout->addWidget(ListView1, 1);
    layout->addLayout(ticks);
    resize(640, 420);

    connect(SelectAllButton, &QPushButton::clicked, this, [this] { SelectAllActionExecute(); });
    connect(SelectNoneButton, &QPushButton::clicked, this, [this] { SelectNoneActionExecute(); });
    connect(InvertButton, &QPushButton::clicked, this, [this] { InvertSelectionActionExecute(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKActionExecute(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TCopyConfigDialog::SetSource(const std::string& Text) {
    Edit1->setText(Q(Text));
    Edit1->setCursorPosition(0);
}

void TCopyConfigDialog::ClearRows() { ListView1->clear(); }

void TCopyConfigDialog::AddRow(const std::string& Channel, const std::string& Settings, int Index) {
    auto* item = new QTreeWidgetItem(ListView1, {Q(Channel), Q(Settings)});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    item->setData(0, Qt::UserRole, Index);
}

void TCopyConfigDialog::FocusFirstRow() {
    if (QTreeWidgetItem* first = ListView1->topLevelItem(0)) {
        ListView1->setCurrentItem(first);
        first->setSelected(true);
    }
}

std::vector<int> TCopyConfigDialog::CheckedIndices() const {
    std::vector<int> out;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ListView1->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked) out.push_back(item->data(0, Qt::UserRole).toInt());
    }
    return out;
}

void TCopyConfigDialog::OKActionExecute() {
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        if (ListView1->topLevelItem(i)->checkState(0) == Qt::Checked) {
            accept();
            return;
        }
    ShowErrorBox(this, NothingTickedText, true);
    ListView1->setFocus();
}

template <class Tick>
void TCopyConfigDialog::SetTicks(Tick tick) {
    // One repaint for the whole list.
    ListView1->setUpdatesEnabled(false);
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ListView1->topLevelItem(i);
        item->setCheckState(0, tick(item->checkState(0) == Qt::Checked) ? Qt::Checked : Qt::Unchecked);
    }
    ListView1->setUpdatesEnabled(true);
}

void TCopyConfigDialog::SelectAllActionExecute() {
    SetTicks([](bool) { return true; });
}

void TCopyConfigDialog::SelectNoneActionExecute() {
    SetTicks([](bool) { return false; });
}

void TCopyConfigDialog::InvertSelectionActionExecute() {
    SetTicks([](bool ticked) { return !ticked; });
}

void TCopyConfigDialog::showEvent(QShowEvent* Event) {
    if (!Event->spontaneous()) LoadFormPlacementByNameFromRegistry(this, Configurator::ConfiguratorKey);
    QDialog::showEvent(Event);
}

void TCopyConfigDialog::hideEvent(QHideEvent* Event) {
    if (!Event->spontaneous()) SaveFormPlacementByNameToRegistry(this, Configurator::ConfiguratorKey);
    QDialog::hideEvent(Event);
}

TCopyConfigDialog& SharedCopyConfigDialog() { return KeptDialog<TCopyConfigDialog>(); }
