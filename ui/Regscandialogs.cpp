#include "ui/Regscandialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/StringTable.h"
#include "ui/Helpcontext.h"
#include "ui/Messageboxes.h"
#include "ui/Regmodbussetupdialogunit.h"

TScanListDialog::TScanListDialog(QWidget* Owner, const QString& Caption, const char* Name, int Context)
    : QDialog(Owner) {
    setObjectName(Name);
    setWindowTitle(Caption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setMinimumSize(550, 381);
    resize(653, 381);
    SetHelpContext(this, Context);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName("ListView1");
    ListView1->setHeaderLabels({QStringLiteral("#"), QStringLiteral("Адрес"), QStringLiteral("Описание")});
    ListView1->setRootIsDecorated(false);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->header()->setSectionsClickable(false);
    ListView1->header()->setStretchLastSection(true);
    ListView1->setColumnWidth(0, 30);
    ListView1->setColumnWidth(1, 160);
    Label9 = new QLabel(QStringLiteral("Список найденных &устройств"), this);
    Label9->setBuddy(ListView1);
    Button3 = new QPushButton(QStringLiteral("О&чистить список"), this);
    Button4 = new QPushButton(QStringLiteral("OK"), this);
    Button4->setDefault(true);
    Button5 = new QPushButton(QStringLiteral("Отмена"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button3);
    buttons->addStretch();
    buttons->addWidget(Button4);
    buttons->addWidget(Button5);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label9);
    layout->addWidget(ListView1, 1);
    layout->addLayout(buttons);

    connect(Button3, &QPushButton::clicked, this, [this] {
        ListView1->clear();
        ClearResults();
    });
    connect(Button4, &QPushButton::clicked, this, [this] { OKActionExecute(); });
    connect(Button5, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { ListView1DblClick(); });
}

void TScanListDialog::showEvent(QShowEvent* Event) {
    ListView1->setSelectionMode(AllowMultiSelect ? QAbstractItemView::ExtendedSelection
                                                 : QAbstractItemView::SingleSelection);
    QDialog::showEvent(Event);
}

void TScanListDialog::AddRow(const std::string& Address, const std::string& Description) {
    auto* item = new QTreeWidgetItem(ListView1);
    item->setText(0, QString::number(ListView1->topLevelItemCount()));
    item->setText(1, QString::fromStdString(Address));
    item->setText(2, QString::fromStdString(Description));
}

void TScanListDialog::Choose() {
    std::vector<int> rows;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        if (ListView1->topLevelItem(i)->isSelected()) rows.push_back(i);
    // Without a selection the focused row is the choice.
    if (rows.empty()) rows.push_back(ListView1->indexOfTopLevelItem(ListView1->currentItem()));
    TakeRows(rows);
    accept();
}

void TScanListDialog::OKActionExecute() {
    if (!ListView1->currentItem()) {
        if (ListView1->topLevelItemCount() == 0) {
            ShowErrorBox(this, rtl::LoadStr(1613));
        } else {
            ListView1->setFocus();
            ShowErrorBox(this, rtl::LoadStr(1614));
        }
        return;
    }
    Choose();
}

void TScanListDialog::ListView1DblClick() {
    if (ListView1->currentItem()) Choose();
}

TScanRSDialog::TScanRSDialog(QWidget* Owner)
    : TScanListDialog(Owner, QStringLiteral("Сканирование сети RS-232/RS-485"), "ScanRSDialog", 122) {}

void TScanRSDialog::AddResult(const TScanResultItem& Item) {
    static const char* const parities[] = {"нет", "нечетный", "четный"};
    const std::string where = Item.Port + " / " + std::to_string(Item.BaudRate) + " / " +
                              parities[Item.Parity < 3 ? Item.Parity : 0] + " / " +
                              std::to_string(Item.StopBits == 1 ? 2 : 1) + " / " + std::to_string(Item.Address);
    Results.push_back(Item);
    AddRow(where, Item.Name);
}

void TScanRSDialog::TakeRows(const std::vector<int>& Rows) {
    SelectedResults.clear();
    for (int row : Rows)
        if (row >= 0 && row < static_cast<int>(Results.size())) SelectedResults.push_back(Results[row]);
}

TScanEthDialog::TScanEthDialog(QWidget* Owner)
    : TScanListDialog(Owner, QStringLiteral("Сканирование сети Ethernet"), "ScanEthDialog", 123) {}

void TScanEthDialog::AddResult(const TScanResultItem& Item) {
    Results.push_back(Item);
    AddRow(Item.Host, Item.Name);
}

void TScanEthDialog::TakeRows(const std::vector<int>& Rows) {
    SelectedResults.clear();
    for (int row : Rows)
        if (row >= 0 && row < static_cast<int>(Results.size())) SelectedResults.push_back(Results[row]);
}

void ConnectScanDialogs(TMBSetupDialog2& Setup, TScanRSDialog* Serial, TScanEthDialog* Ethernet) {
    Setup.ScanSerial = nullptr;
    Setup.ScanEthernet = nullptr;
    if (Serial)
        Setup.ScanSerial = [Serial](const std::string& port) -> std::optional<TMBScanChoice> {
            Serial->AllowMultiSelect = false;
            Serial->Port = port;
            if (Serial->exec() != QDialog::Accepted || Serial->SelectedResults.empty()) return std::nullopt;
            const auto& found = Serial->SelectedResults.front();
            TMBScanChoice choice;
            choice.SerialPort = found.Port;
            choice.BaudRate = static_cast<int>(found.BaudRate);
            choice.Parity = static_cast<int>(found.Parity);
            choice.StopBits = static_cast<int>(found.StopBits);
            choice.UnitAddress = static_cast<int>(found.Address);
            return choice;
        };
    if (Ethernet)
        Setup.ScanEthernet = [Ethernet]() -> std::optional<TMBScanChoice> {
            Ethernet->AllowMultiSelect = false;
            if (Ethernet->exec() != QDialog::Accepted || Ethernet->SelectedResults.empty()) return std::nullopt;
            TMBScanChoice choice;
            choice.EthAddress = Ethernet->SelectedResults.front().Host;
            return choice;
        };
}
