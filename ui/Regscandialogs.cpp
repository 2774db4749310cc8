/*
 * Drives the two device-search dialogs, a serial Modbus scan and a UDP broadcast discovery, on a
 * shared base that owns the list, the buttons and the hand-over of the chosen rows. Each derived
 * form appends to its Results and calls AddRow in the same step, so row n of the list and
 * Results[n] are the same device; clearing has to empty both. The serial form runs its scan in a
 * thread object whose reports are queued to the form and matched by scan number, while the
 * Ethernet form works from socket and timer events. OK or a double click asks MayLeave, then
 * Choose has TakeRows fill SelectedResults before the dialog is accepted. ConnectScanDialogs wraps
 * both forms as callbacks for the set-up dialog.
 */
#include "ui/Regscandialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QNetworkDatagram>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QVBoxLayout>
#include <chrono>

#include "ModbusMaster/ModbusRTU.h"
#include "base/Regdevroutines.h"
#include "platform/Format.h"
#include "platform/RegistryIniFile.h"
#include "sync/Scaneth.h"
#include "sync/Scanrs.h"
#include "ui/Editwidgets.h"
#include "ui/Helpcontext.h"
#include "ui/Messageboxes.h"
#include "ui/Portwatcher.h"
#include "ui/Qtext.h"
#include "ui/Regmodbussetupdialogunit.h"
#include "ui/Utilsunit.h"

using namespace RegSynchronizer;

namespace {

// These numbers serve as captions only. The scan and the results carry the row index instead, so 0
// means one stop bit and 1 means two; changing the order here would change that meaning.
constexpr std::uint32_t ScanStopBits[] = {1, 2};

}  // namespace

// The three word forms go in the order used for 5, for 1 and for 2 devices.
std::string ScanFinishedText(unsigned found) {
    return rtl::Format(rtl::LoadStr(1611), PluralCount(found, "устройств", "устройство", "устройства"));
}

// Zero gets a sentence of its own; any other count falls through to the text shared with the
// serial scan.
std::string EthScanFinishedText(unsigned found) {
    return found == 0 ? "Сканирование завершено. Ничего не найдено: ни один регистратор сети не ответил."
                      : ScanFinishedText(found);
}

// ---- The check lists ----

TCheckListBox::TCheckListBox(QWidget* Parent, const char* Name, const std::vector<QString>& Items, int Columns)
    : QFrame(Parent) {
    setObjectName(Name);
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::StrongFocus);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(2);
    for (std::size_t i = 0; i < Items.size(); ++i) {
        auto* box = new QCheckBox(Items[i], this);
        // Boxes fill the grid row by row: with 3 columns, item 4 lands in row 1, column 1. Columns
        // must not be zero, as it is the divisor.
        grid->addWidget(box, static_cast<int>(i) / Columns, static_cast<int>(i) % Columns);
        FBoxes.push_back(box);
    }
    // The frame itself has nothing to operate, so focus set on it, by a label's shortcut or by
    // CheckSerialScanInputs, goes on to the first box.
    if (!FBoxes.empty()) setFocusProxy(FBoxes.front());
}

// Returns indexes in ascending order, not captions. Callers use them directly as positions in the
// arrays the list was built from.
std::vector<int> TCheckListBox::CheckedRows() const {
    std::vector<int> rows;
    for (int i = 0; i < count(); ++i)
        if (item(i)->isChecked()) rows.push_back(i);
    return rows;
}

// Works from the text in the box rather than its last accepted value. In a box of 1 to 247 a text
// of 300 gives 247; an empty or non-numeric text fails the conversion and the box keeps its
// current value.
void ClampIntoRange(QSpinBox* Box) {
    bool ok = false;
    const int typed = Box->cleanText().toInt(&ok);
    Box->setValue(std::clamp(ok ? typed : Box->value(), Box->minimum(), Box->maximum()));
}

bool CheckSerialScanInputs(QWidget* Form, QComboBox* Port, TCheckListBox* Rates, TCheckListBox* Parities,
                           TCheckListBox* StopBits) {
    struct TCheck {
        bool Failed;
        QWidget* Focus;
        int Text;
    };
    // The table order is the order of complaint: with neither a port nor a rate chosen, only the
    // missing port is reported.
    for (const TCheck& c : {TCheck{Port->currentText().isEmpty(), Port, 1601},
                            TCheck{Rates->CheckedRows().empty(), Rates, 1608},
                            TCheck{Parities->CheckedRows().empty(), Parities, 1609},
                            TCheck{StopBits->CheckedRows().empty(), StopBits, 1610}}) {
        if (!c.Failed) continue;
        c.Focus->setFocus();
        // Focus is moved before the box opens, so the user is at the field in question once it
        // closes.
        ShowErrorBox(Form, rtl::LoadStr(c.Text));
        return false;
    }
    return true;
}

// ---- The shared list ----

TScanListDialog::TScanListDialog(QWidget* Owner, const QString& Caption, const char* Name, int Context)
    : QDialog(Owner) {
    setObjectName(Name);
    setWindowTitle(Caption);
    // The explicit flag list leaves out the minimize, maximize and context-help buttons. It is set
    // in the constructor because changing window flags hides a widget that is already shown.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setMinimumSize(550, 381);
    resize(653, 381);
    SetHelpContext(this, Context);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName("ListView1");
    SetUpReportList(ListView1, {QStringLiteral("#"), QStringLiteral("Адрес"), QStringLiteral("Описание")});
    ListView1->header()->setMinimumSectionSize(30);
    ListView1->setColumnWidth(0, 30);
    ListView1->setColumnWidth(1, 160);
    Label9 = new QLabel(QStringLiteral("Список найденных &устройств"), this);
    Label9->setBuddy(ListView1);
    Button1 = new QPushButton(QStringLiteral("С&канировать сеть"), this);
    Button1->setObjectName("Button1");
    Button3 = new QPushButton(QStringLiteral("О&чистить список"), this);
    Button4 = new QPushButton(QStringLiteral("OK"), this);
    Button4->setDefault(true);
    Button5 = new QPushButton(QStringLiteral("Отмена"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button3);
    buttons->addStretch();
    buttons->addWidget(Button4);
    buttons->addWidget(Button5);
    auto* layout = new QVBoxLayout(this);
    // Left empty here; the derived constructors add their status line and inputs to it, which puts
    // them above the list.
    Top = new QVBoxLayout;
    layout->addLayout(Top);
    layout->addWidget(Label9);
    layout->addWidget(ListView1, 1);
    layout->addLayout(buttons);

    // Rows and stored results go together, since TakeRows looks results up by row number. Clearing
    // only one of them would hand over the wrong device.
    connect(Button3, &QPushButton::clicked, this, [this] {
        ListView1->clear();
        ClearResults();
    });
    connect(Button4, &QPushButton::clicked, this, [this] { OKActionExecute(); });
    connect(Button5, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { ListView1DblClick(); });
}

void TScanListDialog::showEvent(QShowEvent* Event) {
    // Applied at each showing and not in the constructor, because callers set AllowMultiSelect on
    // a dialog that already exists.
    ListView1->setSelectionMode(AllowMultiSelect ? QAbstractItemView::ExtendedSelection
                                                 : QAbstractItemView::SingleSelection);
    QDialog::showEvent(Event);
}

void TScanListDialog::AddRow(const std::string& Address, const std::string& Description) {
    auto* item = new QTreeWidgetItem(ListView1);
    // Creating the item with the tree as parent has already appended it, so the count includes
    // this row and the first one is numbered 1.
    item->setText(0, QString::number(ListView1->topLevelItemCount()));
    item->setText(1, Q(Address));
    item->setText(2, Q(Description));
}

// Walks the rows by index so that they are handed over in list order, whatever order they were
// clicked in. Both callers have checked that there is a current item; without one the fallback
// would yield -1, which the TakeRows bounds test drops.
void TScanListDialog::Choose() {
    std::vector<int> rows;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        if (ListView1->topLevelItem(i)->isSelected()) rows.push_back(i);
    // Without a selection the focused row is the choice.
    if (rows.empty()) rows.push_back(ListView1->indexOfTopLevelItem(ListView1->currentItem()));
    // Must come before accept, because the caller reads SelectedResults as soon as exec returns.
    TakeRows(rows);
    accept();
}

void TScanListDialog::OKActionExecute() {
    // The question about a running scan comes first. If the user agrees to stop, the scan stays
    // stopped even when the checks below then keep the dialog open.
    if (!MayLeave()) return;
    if (!ListView1->currentItem()) {
        // An empty list sends the user to the scan button, a filled one to the list to pick a row.
        if (ListView1->topLevelItemCount() == 0) {
            Button1->setFocus();
            ShowErrorBox(this, rtl::LoadStr(1613));
        } else {
            ListView1->setFocus();
            ShowErrorBox(this, rtl::LoadStr(1614));
        }
        return;
    }
    Choose();
}

// Unlike OK, this says nothing when there is no current row.
void TScanListDialog::ListView1DblClick() {
    if (!MayLeave()) return;
    if (ListView1->currentItem()) Choose();
}

void TScanListDialog::LoadPlacement(rtl::TCustomIniFile& Ini) {
    LoadFormPlacementByName(this, Ini);
    // The section is derived from the object name, so each form keeps its own width. With nothing
    // stored the current width stands; a stored 2000 becomes 500, and a 0, which would hide the
    // column, becomes 50.
    const int width = Ini.ReadInteger(ScreenSectionName(objectName().toStdString()), "LWidth", ListView1->columnWidth(1));
    ListView1->setColumnWidth(1, std::clamp(width, 50, 500));
}

void TScanListDialog::SavePlacement(rtl::TCustomIniFile& Ini) {
    SaveFormPlacementByName(this, Ini);
    Ini.WriteInteger(ScreenSectionName(objectName().toStdString()), "LWidth", ListView1->columnWidth(1));
}

// ---- The serial scan ----

TScanRSDialog::TScanRSDialog(QWidget* Owner)
    : TScanListDialog(Owner, QStringLiteral("Сканирование сети RS-232/RS-485"), "ScanRSDialog", 122),
      FTransport(std::make_shared<ModbusMaster::CModbusRTU>()),
      FPorts(new TPortWatcher(this)) {
    Label8 = new QLabel(this);
    Label8->setObjectName("Label8");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setTextVisible(false);
    GroupBox1 = new QGroupBox(QStringLiteral("RS-485"), this);

    ComboBox5 = new QComboBox(GroupBox1);
    ComboBox5->setObjectName("ComboBox5");
    ComboBox5->setEditable(true);
    ComboBox5->setMinimumContentsLength(14);
    std::vector<QString> rates, parities, stops;
    // The captions come from the same arrays that the checked rows later index. They also serve as
    // the settings keys, so rewording one loses its stored tick.
    for (std::uint32_t rate : ScanBaudRates) rates.push_back(QString::number(rate));
    for (const char* name : ScanParityNames) parities.push_back(QString::fromUtf8(name));
    for (std::uint32_t n : ScanStopBits) stops.push_back(QString::number(n));
    CheckListBox1 = new TCheckListBox(GroupBox1, "CheckListBox1", rates, 3);
    CheckListBox2 = new TCheckListBox(GroupBox1, "CheckListBox2", parities, 2);
    CheckListBox3 = new TCheckListBox(GroupBox1, "CheckListBox3", stops, 2);
    // 1 to 247 is the range of individual device addresses in Modbus; 0 is broadcast and gets no
    // reply.
    Edit1 = MakeNumberBox(GroupBox1, "Edit1", 1, 247, 1);
    Edit2 = MakeNumberBox(GroupBox1, "Edit2", 1, 247, 1);
    Edit3 = MakeNumberBox(GroupBox1, "Edit3", 1, 1000, 100);
    Edit3->setToolTip(QStringLiteral("Максимальное время ожидания ответа устройства"));

    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, GroupBox1);
        l->setBuddy(buddy);
        return l;
    };
    auto* grid = new QGridLayout(GroupBox1);
    grid->addWidget(label(QStringLiteral("&Порт"), ComboBox5), 0, 0);
    grid->addWidget(ComboBox5, 0, 1);
    grid->addWidget(label(QStringLiteral("&Скорость"), CheckListBox1), 1, 0, Qt::AlignTop);
    grid->addWidget(CheckListBox1, 1, 1);
    grid->addWidget(label(QStringLiteral("&Контроль четности"), CheckListBox2), 0, 2, Qt::AlignTop);
    grid->addWidget(CheckListBox2, 0, 3);
    grid->addWidget(label(QStringLiteral("С&топовые биты"), CheckListBox3), 1, 2, Qt::AlignTop);
    grid->addWidget(CheckListBox3, 1, 3, Qt::AlignTop);
    auto* numbers = new QHBoxLayout;
    numbers->addWidget(label(QStringLiteral("&Адрес с"), Edit1));
    numbers->addWidget(Edit1);
    numbers->addWidget(label(QStringLiteral("по"), Edit2));
    numbers->addWidget(Edit2);
    numbers->addSpacing(16);
    numbers->addWidget(label(QStringLiteral("Тай&маут"), Edit3));
    numbers->addWidget(Edit3);
    numbers->addWidget(new QLabel(QStringLiteral("мс"), GroupBox1));
    numbers->addStretch();
    grid->addLayout(numbers, 2, 0, 1, 4);

    Top->addWidget(Label8);
    Top->addWidget(ProgressBar1);
    Top->addWidget(GroupBox1);
    resize(653, 520);

    // One button does both jobs; the state is asked at the click, so it also fits a scan that has
    // ended by itself.
    connect(Button1, &QPushButton::clicked, this, [this] {
        if (IsScanning())
            ScanRSStopActionExecute();
        else
            ScanRSStartActionExecute();
    });
    connect(FPorts, &TPortWatcher::PortsChanged, this, &TScanRSDialog::PortsChanged);
    // What a first run offers: the first rate, no parity, one stop bit.
    for (TCheckListBox* list : {CheckListBox1, CheckListBox2, CheckListBox3}) list->item(0)->setChecked(true);
}

TScanRSDialog::~TScanRSDialog() {
    // Reports still queued die with this object; the exchange in hand ends early.
    FTransport->Cancel();
    // Both thread objects go before the members are destroyed, because the scan's callback
    // captures this form.
    FScanThread.reset();
    FStopped.reset();
}

void TScanRSDialog::showEvent(QShowEvent* Event) {
    TScanListDialog::showEvent(Event);
    // The port watcher runs only while the form is shown; hideEvent stops it. The choice is
    // rebuilt at each showing, since PreferredPort may have changed in between.
    FPorts->Start();
    ShowPortChoice(ComboBox5, FPorts->Ports(), Q(PreferredPort));
    Label8->setText(Q(rtl::LoadStr(1607)));
    ProgressBar1->setValue(0);
}

void TScanRSDialog::hideEvent(QHideEvent* Event) {
    FPorts->Stop();
    TScanListDialog::hideEvent(Event);
}

void TScanRSDialog::PortsChanged(const QStringList& Ports, const QStringList& Previous) {
    FollowPortList(ComboBox5, Ports, Previous);
}

// Checks and clamps the inputs, gets rid of the previous scan, then builds a thread with its own
// copy of the settings. Anything thrown on the way, by the transport for instance, ends in an
// error box.
void TScanRSDialog::ScanRSStartActionExecute() {
    if (!CheckSerialScanInputs(this, ComboBox5, CheckListBox1, CheckListBox2, CheckListBox3)) return;
    const std::vector<int> rates = CheckListBox1->CheckedRows(), parities = CheckListBox2->CheckedRows(),
                           stops = CheckListBox3->CheckedRows();
    for (QSpinBox* box : {Edit1, Edit2, Edit3}) ClampIntoRange(box);
    const auto first = static_cast<std::uint32_t>(Edit1->value());
    const auto last = static_cast<std::uint32_t>(Edit2->value());
    const auto timeout = static_cast<std::uint32_t>(Edit3->value());
    try {
        // A stopped scan may still be in its last exchange on the transport.
        EndThread();
        // The transport is shared by successive scans, so it is reset and given a new port only
        // after EndThread has disposed of the old ones.
        FTransport->ResetCancel();
        // Only the port changes here; the other three parameters are handed back as they were,
        // since the combinations to try go to the thread as lists.
        FTransport->SetParams(ComboBox5->currentText().toStdString(), FTransport->BaudRate(),
                              FTransport->Parity(), FTransport->StopBits());
        // Counts this scan alone. The list is not cleared at a start, so it may hold more rows
        // than the closing message reports.
        FoundCount = 0;
        // The bounds may be given in either order. The larger comes first in the subtraction
        // because unsigned values would wrap below zero; the 1 counts both ends, so 10 to 5 gives
        // 6 addresses.
        const int span = static_cast<int>(first > last ? first - last : last - first) + 1;
        // The bar is measured in probes, to match ProbeCount in the reports: 2 rates, 1 parity, 2
        // stop-bit settings and 247 addresses make 988.
        ProgressBar1->setMaximum(static_cast<int>(rates.size() * parities.size() * stops.size()) * span);
        ProgressBar1->setValue(0);
        // Reports of an earlier scan may still sit in the event queue when the next one starts.
        // The number captured with each lets OnScanReport tell them apart, which a test for a
        // running thread alone could not.
        const std::uint64_t scan = ++FScanNumber;
        auto thread = std::make_unique<TRSScanThread>(
            FTransport,
            [this, scan](const TRSScanReport& report) {
                // The queued call moves the work to the thread of the form, where widgets may be
                // touched. The report is captured by value because the reference need not outlive
                // the callback.
                QMetaObject::invokeMethod(this, [this, scan, report] { OnScanReport(scan, report); },
                                          Qt::QueuedConnection);
            },
            first, last, timeout);
        // Rates are passed as real values, while parities and stop bits stay row indexes, the
        // codes the results use too.
        for (int row : rates) thread->BaudRates.push_back(ScanBaudRates[row]);
        thread->Parities = parities;
        thread->StopBitsList = stops;
        SetScanning(true);
        FScanThread = std::move(thread);
        FScanThread->Start();
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
}

// Only the port box is locked. The other inputs may be edited during a scan, as the thread already
// has its own copies and edits count from the next start.
void TScanRSDialog::SetScanning(bool Scanning) {
    ComboBox5->setEnabled(!Scanning);
    Button1->setText(Scanning ? QStringLiteral("Остановить") : QStringLiteral("Сканировать сеть"));
}

void TScanRSDialog::EndThread() {
    FStopped.reset();
    FScanThread.reset();
}

// The thread is told to end and parked in FStopped rather than destroyed here, so the form need
// not wait for it. IsScanning turns false at once and later reports are dropped. FStopped is empty
// at that moment, because every start clears both pointers first. Without a running scan this just
// resets the controls.
void TScanRSDialog::StopScan() {
    if (FScanThread) {
        FScanThread->Terminate();
        FStopped = std::move(FScanThread);
    }
    SetScanning(false);
}

void TScanRSDialog::ScanRSStopActionExecute() {
    StopScan();
    Label8->setText(Q(ScanFinishedText(FoundCount)));
}

void TScanRSDialog::OnScanReport(std::uint64_t Scan, const TRSScanReport& Report) {
    // Both tests are needed: the first drops reports arriving after a stop, the second those of an
    // older scan once a new one runs.
    if (!FScanThread || Scan != FScanNumber) return;
    switch (Report.Kind) {
        case rskProgress:
            Label8->setText(Q(Report.Text));
            ProgressBar1->setValue(static_cast<int>(Report.ProbeCount));
            break;
        case rskFinished:
        case rskFailed:
            Label8->setText(Q(ScanFinishedText(FoundCount)));
            ProgressBar1->setValue(static_cast<int>(Report.ProbeCount));
            // The thread has left its loop; it is joined with the next scan or the form.
            StopScan();
            // StopScan has already run, so the form is idle while the modal box is open.
            if (Report.Kind == rskFailed) ShowErrorBox(this, Report.Text);
            break;
        case rskIdentified:
        case rskException: {
            TScanResultItem item;
            item.Port = Report.Port;
            item.BaudRate = Report.BaudRate;
            item.Parity = Report.Parity;
            item.StopBits = Report.StopBits;
            item.Address = Report.Address;
            // A device that answered with a Modbus exception is listed and counted as well, since
            // it is present on the line; this flag keeps the difference.
            item.Found = Report.Kind == rskIdentified;
            item.Name = Report.Text;
            Results.push_back(item);
            // Codes from 3 up are shown as a question mark instead of being used as an index.
            const char* parity = item.Parity < 3 ? ScanParityNames[item.Parity] : "?";
            // The stop-bit code is turned into a count for display: address 17 on COM3 at 9600
            // with code 0 reads "17 @ COM3-9600-", then the parity name and 1.
            AddRow(rtl::Format(rtl::LoadStr(1615), item.Address, item.Port, item.BaudRate, parity,
                               item.StopBits + 1, Report.LastReplyMs),
                   Report.Text);
            ++FoundCount;
            ProgressBar1->setValue(static_cast<int>(Report.ProbeCount));
            break;
        }
        default: break;
    }
}

bool TScanRSDialog::MayLeave() {
    if (!IsScanning()) return true;
    // No is the default, and No, Cancel and closing the question all keep the scan going. If the
    // scan ends while the question is open, StopScan below finds no thread and does no harm.
    if (MessageBox(this, rtl::LoadStr(1612), "", TMsgButtons::YesNoCancel, TMsgIcon::Question, mrNo) != mrYes)
        return false;
    StopScan();
    return true;
}

void TScanRSDialog::closeEvent(QCloseEvent* Event) {
    // The base handler calls reject for a visible dialog, which asks MayLeave again. By then the
    // scan is stopped, so the user sees one question only.
    if (!MayLeave()) {
        Event->ignore();
        return;
    }
    TScanListDialog::closeEvent(Event);
}

// Cancel and Esc arrive here, so they are held to the same question as the close button.
void TScanRSDialog::reject() {
    if (MayLeave()) TScanListDialog::reject();
}

void TScanRSDialog::TakeRows(const std::vector<int>& Rows) {
    SelectedResults.clear();
    for (int row : Rows)
        if (row >= 0 && row < static_cast<int>(Results.size())) SelectedResults.push_back(Results[row]);
}

void TScanRSDialog::ClearResults() {
    Results.clear();
    // Clearing in the middle of a scan restarts the count too, so the closing message covers only
    // devices found after it.
    FoundCount = 0;
}

void TScanRSDialog::LoadSettings(const std::string& KeyPath) {
    rtl::TRegistryIniFile ini(KeyPath, rtl::KEY_READ);
    LoadPlacement(ini);
    // Until a first save the ticks stay what the form offers.
    const std::string absent = "\x01";
    // First looks for any stored tick in the three lists, using a default no real value would
    // equal. Only if there is one does the second pass apply the settings, and then a caption
    // without a key counts as unticked. Otherwise the defaults of the constructor stay.
    bool stored = false;
    for (TCheckListBox* list : {CheckListBox1, CheckListBox2, CheckListBox3})
        for (int i = 0; i < list->count() && !stored; ++i)
            stored = ini.ReadString("ScanRSDialog", list->item(i)->text().toStdString(), absent) != absent;
    for (TCheckListBox* list : {CheckListBox1, CheckListBox2, CheckListBox3})
        for (int i = 0; i < list->count() && stored; ++i) {
            QCheckBox* item = list->item(i);
            item->setChecked(ini.ReadBool("ScanRSDialog", item->text().toStdString(), false));
        }
    // Out-of-range values are taken into the ranges by the spin boxes.
    Edit1->setValue(ini.ReadInteger("ScanRSDialog", "AddrStart", Edit1->value()));
    Edit2->setValue(ini.ReadInteger("ScanRSDialog", "AddrStop", Edit2->value()));
    Edit3->setValue(ini.ReadInteger("ScanRSDialog", "Timeout", Edit3->value()));
}

void TScanRSDialog::SaveSettings(const std::string& KeyPath) {
    rtl::TRegistryIniFile ini(KeyPath, rtl::KEY_WRITE);
    SavePlacement(ini);
    for (TCheckListBox* list : {CheckListBox1, CheckListBox2, CheckListBox3})
        for (int i = 0; i < list->count(); ++i) {
            QCheckBox* item = list->item(i);
            // All three lists write to one section under their captions, so a caption used in two
            // lists would share a single key.
            ini.WriteBool("ScanRSDialog", item->text().toStdString(), item->isChecked());
        }
    ini.WriteInteger("ScanRSDialog", "AddrStart", Edit1->value());
    ini.WriteInteger("ScanRSDialog", "AddrStop", Edit2->value());
    ini.WriteInteger("ScanRSDialog", "Timeout", Edit3->value());
}

// ---- The network discovery ----

TScanEthDialog::TScanEthDialog(QWidget* Owner)
    : TScanListDialog(Owner, QStringLiteral("Сканирование сети Ethernet"), "ScanEthDialog", 123),
      DestinationPort(DiscoveryPort) {
    Label8 = new QLabel(this);
    Label8->setObjectName("Label8");
    Top->addWidget(Label8);
    FReplyWindow = new QTimer(this);
    // The window only decides when the result is announced; the socket goes on receiving until the
    // dialog is hidden.
    FReplyWindow->setSingleShot(true);
    connect(FReplyWindow, &QTimer::timeout, this,
            [this] { Label8->setText(Q(EthScanFinishedText(FRepliesToRequest))); });
    Button1->setText(QStringLiteral("Сканировать сеть"));
    connect(Button1, &QPushButton::clicked, this, [this] { ScanStartActionExecute(); });
}

void TScanEthDialog::showEvent(QShowEvent* Event) {
    // A reply window still running from before a hide keeps its search text, which the time-out
    // will replace.
    if (!FReplyWindow->isActive())
        Label8->setText(QStringLiteral("Нажмите \"Сканировать сеть\", чтобы найти регистраторы в локальной сети"));
    TScanListDialog::showEvent(Event);
}

TScanEthDialog::~TScanEthDialog() = default;

void TScanEthDialog::ScanStartActionExecute() {
    // The socket is made at the first scan after a showing and reused for later ones. Port 0 lets
    // the system pick a free port, from which the request is sent and to which replies can return.
    if (!FSocket) {
        auto* socket = new QUdpSocket(this);
        // Qt's UDP sockets may broadcast from the start.
        if (!socket->bind(QHostAddress::AnyIPv4, 0)) {
            // The text is taken before the delete, as it belongs to the socket.
            const QString error = socket->errorString();
            delete socket;
            ShowErrorBox(this, error.toStdString());
            return;
        }
        // Set only after a successful bind, so a failed attempt leaves null and the next click
        // tries again.
        FSocket = socket;
        connect(FSocket, &QUdpSocket::readyRead, this, [this] { ReadDatagrams(); });
    }
    // Marks this request; AddReply passes it to the parser along with each datagram. The cut to 32
    // bits makes it wrap about every 49.7 days, which is harmless for telling one search from the
    // next.
    RequestId = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now().time_since_epoch())
                                               .count());
    const auto request = BuildDiscoveryRequest(RequestId);
    FRepliesToRequest = 0;
    // Stopped before sending, so that when the send fails an earlier search cannot write its
    // result over the cleared label.
    FReplyWindow->stop();
    // A datagram goes out whole or not at all, so any count other than the full size is treated as
    // a failure.
    if (FSocket->writeDatagram(reinterpret_cast<const char*>(request.data()), request.size(), Destination,
                               DestinationPort) != static_cast<qint64>(request.size())) {
        Label8->clear();
        ShowErrorBox(this, FSocket->errorString().toStdString());
        return;
    }
    // Replies are read from the event loop, after this method has returned, so label and timer are
    // in place before the first one is handled.
    Label8->setText(QStringLiteral("Поиск регистраторов в локальной сети..."));
    FScanned = true;
    FReplyWindow->start(ReplyWindowMs);
}

void TScanEthDialog::ReadDatagrams() {
    // Drains everything pending, because one readyRead may stand for several datagrams and is not
    // repeated while some remain unread.
    while (FSocket && FSocket->hasPendingDatagrams()) {
        const qint64 size = FSocket->pendingDatagramSize();
        if (size < 0 || size > static_cast<qint64>(DiscoveryReplyMaxSize)) {
            // Past the receive buffer: lost, as on the recorders' own tools.
            FSocket->readDatagram(nullptr, 0);
            continue;
        }
        TEthScanRec rec;
        rec.Data.resize(static_cast<std::size_t>(size));
        const qint64 got = FSocket->readDatagram(reinterpret_cast<char*>(rec.Data.data()), size, &rec.From);
        if (got < 0) continue;
        // Trimmed to the bytes actually read, so the parser sees no padding.
        rec.Data.resize(static_cast<std::size_t>(got));
        AddReply(rec);
    }
}

void TScanEthDialog::AddReply(const TEthScanRec& Rec) {
    // A datagram the parser turns down is neither listed nor counted.
    const auto reply = ParseDiscoveryReply(Rec.Data, RequestId);
    if (!reply) return;
    bool mapped = false;
    // An IPv4 sender reported in IPv6-mapped form is converted back, so the list and the set-up
    // dialog get the dotted form.
    const QHostAddress v4(Rec.From.toIPv4Address(&mapped));
    TScanResultItem item;
    item.Host = (mapped ? v4 : Rec.From).toString().toStdString();
    item.ReplyWord = reply->ReplyWord;
    item.Found = true;
    item.Name = reply->Name;
    // The row shows the description, while the result keeps the shorter-lived list out of it and
    // stores the name. This call must precede the move below, which empties item.
    AddRow(item.Host, reply->Description);
    Results.push_back(std::move(item));
    // Counts replies to the current request, not rows: results of earlier searches stay listed,
    // and a recorder that answers two searches appears twice.
    ++FRepliesToRequest;
    // A reply after the search's end is counted in what it says.
    if (!FReplyWindow->isActive() && FScanned)
        Label8->setText(Q(EthScanFinishedText(FRepliesToRequest)));
}

void TScanEthDialog::CloseSocket() {
    delete FSocket;
    FSocket = nullptr;
}

void TScanEthDialog::hideEvent(QHideEvent* Event) {
    // Ends reception, so nothing is added to the list while the dialog is hidden. The next scan
    // opens a new socket.
    CloseSocket();
    TScanListDialog::hideEvent(Event);
}

void TScanEthDialog::TakeRows(const std::vector<int>& Rows) {
    SelectedResults.clear();
    for (int row : Rows)
        if (row >= 0 && row < static_cast<int>(Results.size())) SelectedResults.push_back(Results[row]);
}

void TScanEthDialog::LoadSettings(const std::string& KeyPath) {
    rtl::TRegistryIniFile ini(KeyPath, rtl::KEY_READ);
    LoadPlacement(ini);
}

void TScanEthDialog::SaveSettings(const std::string& KeyPath) {
    rtl::TRegistryIniFile ini(KeyPath, rtl::KEY_WRITE);
    SavePlacement(ini);
}

// The callbacks hold plain pointers, so both forms must outlive any use of them by Setup. Both are
// cleared first, so a form passed as null leaves no earlier callback behind.
void ConnectScanDialogs(TMBSetupDialog2& Setup, TScanRSDialog* Serial, TScanEthDialog* Ethernet) {
    Setup.ScanSerial = nullptr;
    Setup.ScanEthernet = nullptr;
    if (Serial)
        Setup.ScanSerial = [Serial](const std::string& port) -> std::optional<TMBScanChoice> {
            // Set before exec, because showEvent turns it into the selection mode.
            Serial->AllowMultiSelect = false;
            Serial->PreferredPort = port;
            // The result of exec is tested first: after a cancel, SelectedResults may still hold
            // the choice of an earlier showing.
            if (Serial->exec() != QDialog::Accepted || Serial->SelectedResults.empty()) return std::nullopt;
            const auto& found = Serial->SelectedResults.front();
            TMBScanChoice choice;
            choice.SerialPort = found.Port;
            choice.BaudRate = static_cast<int>(found.BaudRate);
            choice.Parity = static_cast<int>(found.Parity);
            // Passes the code, 0 or 1, and not the number of stop bits.
            choice.StopBits = static_cast<int>(found.StopBits);
            choice.UnitAddress = static_cast<int>(found.Address);
            return choice;
        };
    if (Ethernet)
        Setup.ScanEthernet = [Ethernet]() -> std::optional<TMBScanChoice> {
            Ethernet->AllowMultiSelect = false;
            if (Ethernet->exec() != QDialog::Accepted || Ethernet->SelectedResults.empty()) return std::nullopt;
            TMBScanChoice choice;
            // Only the address is filled in; the remaining fields keep the defaults of
            // TMBScanChoice.
            choice.EthAddress = Ethernet->SelectedResults.front().Host;
            return choice;
        };
}
