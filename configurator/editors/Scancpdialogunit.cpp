/*
 * Scans an RS-485 line for panels on a worker thread and lists those that answer. StartScan checks
 * the inputs, hands them to a new thread and starts it; the thread reports through OnScanEvent,
 * which updates the label, the bar and the results and closes the scan through StopScan. A
 * non-null FScanThread is what "scanning" means here. A stopped thread moves to FStopped and must
 * be gone before Master is used again, because both borrow it. Closing and rejecting the form
 * first pass MayLeave.
 */
#include "configurator/editors/Scancpdialogunit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "platform/Format.h"
#include "platform/RegistryIniFile.h"
#include "ui/Editwidgets.h"
#include "ui/Messageboxes.h"
#include "ui/Portwatcher.h"
#include "ui/Qtext.h"
#include "ui/Regmodbussetupdialogunit.h"
#include "ui/Regscandialogs.h"

namespace {

const char* const kScanCPSection = "ScanCP";

}  // namespace

TScanCPDialog::TScanCPDialog(QWidget* Owner)
    : TScanListDialog(Owner, QStringLiteral("Сканирование сети"), "ScanCPDialog", 0), FPorts(new TPortWatcher(this)) {
    Label8 = new QLabel(this);
    Label8->setObjectName("Label8");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setTextVisible(false);
    GroupBox1 = new QGroupBox(QStringLiteral("RS-485"), this);

    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(true);
    ComboBox1->setMinimumContentsLength(14);
    // The rows keep the order of the source tables, since StartScan uses a checked row as an index
    // into CPBaudRates.
    std::vector<QString> rates, parities, stops;
    for (std::uint32_t rate : CPBaudRates) rates.push_back(QString::number(rate));
    for (std::string_view name : CPParityNames) parities.push_back(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
    for (std::string_view n : CPStopBitTexts) stops.push_back(QString::fromUtf8(n.data(), static_cast<int>(n.size())));
    CheckListBox1 = new TCheckListBox(GroupBox1, "CheckListBox1", rates, 3);
    CheckListBox2 = new TCheckListBox(GroupBox1, "CheckListBox2", parities, 1);
    CheckListBox3 = new TCheckListBox(GroupBox1, "CheckListBox3", stops, 2);
    // The panels run without parity and with one stop bit.
    CheckListBox2->item(0)->setChecked(true);
    CheckListBox3->item(0)->setChecked(true);
    // Disabled lists still report their checked rows, so StartScan gets row 0 from both.
    // LoadSettings and SaveSettings leave these two lists alone.
    CheckListBox2->setEnabled(false);
    CheckListBox3->setEnabled(false);
    Edit1 = MakeNumberBox(GroupBox1, "Edit1", 1, 247, 1);
    Edit2 = MakeNumberBox(GroupBox1, "Edit2", 1, 247, 1);
    Edit3 = MakeNumberBox(GroupBox1, "Edit3", 1, 1000, 200);
    Edit3->setToolTip(QStringLiteral("Максимальное время ожидания ответа устройства"));

    // The buddy is the widget that gets the focus when the letter after "&" is pressed with Alt.
    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, GroupBox1);
        l->setBuddy(buddy);
        return l;
    };
    auto* grid = new QGridLayout(GroupBox1);
    grid->addWidget(label(QStringLiteral("&Порт"), ComboBox1), 0, 0);
    grid->addWidget(ComboBox1, 0, 1, 1, 2, Qt::AlignLeft);
    // Each list under its own caption, side by side.
    grid->addWidget(label(QStringLiteral("&Скорость"), CheckListBox1), 1, 0, 1, 2);
    grid->addWidget(label(QStringLiteral("&Контроль четности"), CheckListBox2), 1, 2);
    grid->addWidget(label(QStringLiteral("С&топовые биты"), CheckListBox3), 1, 3);
    grid->addWidget(CheckListBox1, 2, 0, 1, 2, Qt::AlignTop);
    grid->addWidget(CheckListBox2, 2, 2, Qt::AlignTop);
    grid->addWidget(CheckListBox3, 2, 3, Qt::AlignTop);
    // The empty fifth column takes the spare width and keeps the three lists together on the left.
    grid->setColumnStretch(4, 1);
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
    grid->addLayout(numbers, 3, 0, 1, 5);

    Top->addWidget(GroupBox1);
    Top->addWidget(Label8);
    Top->addWidget(ProgressBar1);
    Button1->setText(QStringLiteral("Сканировать сеть"));
    // Room for a whole row text such as "7 @ ttyUSB0-115200-нечетный-1 / 200 мс".
    ListView1->setColumnWidth(1, 280);
    resize(653, 500);

    connect(Button1, &QPushButton::clicked, this, [this] {
        if (IsScanning()) {
            StopScan();
            // StopScan empties FScanThread, and OnScanEvent ignores whatever arrives after that,
            // so the closing text has to be set here.
            Label8->setText(Q(ScanFinishedText(FoundCount)));
        } else {
            StartScan();
        }
    });
    connect(FPorts, &TPortWatcher::PortsChanged, this, &TScanCPDialog::PortsChanged);
}

TScanCPDialog::~TScanCPDialog() {
    // Both threads use Master, which goes with this object.
    FScanThread.reset();
    FStopped.reset();
}

void TScanCPDialog::showEvent(QShowEvent* Event) {
    TScanListDialog::showEvent(Event);
    FPorts->Start();
    // The port named in Master is offered as the choice, so a name set before the show, or used by
    // the last scan, comes up again.
    ShowPortChoice(ComboBox1, FPorts->Ports(), Q(Master.PortName));
    Label8->setText(Q(rtl::LoadStr(1607)));
    ProgressBar1->setValue(0);
}

void TScanCPDialog::hideEvent(QHideEvent* Event) {
    FPorts->Stop();
    TScanListDialog::hideEvent(Event);
}

void TScanCPDialog::PortsChanged(const QStringList& Ports, const QStringList& Previous) {
    FollowPortList(ComboBox1, Ports, Previous);
}

void TScanCPDialog::StartScan() {
    // Refused inputs return before anything has changed, so the earlier results and texts stay.
    if (!CheckSerialScanInputs(this, ComboBox1, CheckListBox1, CheckListBox2, CheckListBox3)) return;
    const std::vector<int> rates = CheckListBox1->CheckedRows(), parities = CheckListBox2->CheckedRows(),
                           stops = CheckListBox3->CheckedRows();
    // This comes before the values are read, so the scan gets the adjusted numbers and the boxes
    // show the same ones.
    for (QSpinBox* box : {Edit1, Edit2, Edit3}) ClampIntoRange(box);
    const auto first = static_cast<std::uint32_t>(Edit1->value());
    const auto last = static_cast<std::uint32_t>(Edit2->value());
    const auto timeout = static_cast<std::uint32_t>(Edit3->value());
    try {
        // A stopped scan may still be in its last probe on the master.
        FStopped.reset();
        Master.PortName = ComboBox1->currentText().toStdString();
        FoundCount = 0;
        // The bar counts in probes, the unit that Probes() reports during the scan.
        ProgressBar1->setMaximum(static_cast<int>(CPScanProbeCount(rates.size(), parities.size(), stops.size(), first, last)));
        ProgressBar1->setValue(0);
        auto thread = std::make_unique<TCPScanThread>(
            Master, [this](unsigned kind, const std::string& text) { OnScanEvent(kind, text); }, timeout, last, first);
        // Rates go to the thread as values, parities and stop bits as row numbers. With rows 0 and
        // 2 checked, BaudRates gets CPBaudRates[0] and CPBaudRates[2], while a checked parity row
        // 0 is passed on as 0.
        for (int row : rates) thread->BaudRates.push_back(static_cast<int>(CPBaudRates[row]));
        thread->Parities = parities;
        thread->StopBits = stops;
        SetScanning(true);
        // The thread is stored before it starts: OnScanEvent drops events while FScanThread is
        // null, so the first ones would otherwise be lost.
        FScanThread = std::move(thread);
        FScanThread->Start();
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
}

// Only the port is locked during a scan. The rates, addresses and time-out were copied into the
// thread at the start, so changing them affects the next scan only.
void TScanCPDialog::SetScanning(bool Scanning) {
    ComboBox1->setEnabled(!Scanning);
    Button1->setText(Scanning ? QStringLiteral("Остановить") : QStringLiteral("Сканировать сеть"));
}

// Asks the thread to end without waiting for it. The object is kept in FStopped, not deleted,
// because OnScanEvent calls this while handling that thread's own report, and a probe may still be
// running. With no scan running, only the controls are reset.
void TScanCPDialog::StopScan() {
    if (FScanThread) {
        FScanThread->Terminate();
        FStopped = std::move(FScanThread);
    }
    SetScanning(false);
}

void TScanCPDialog::OnScanEvent(unsigned Kind, const std::string& Text) {
    // A stopped thread can still report; its events are dropped here, which also makes each use of
    // FScanThread below valid.
    if (!FScanThread) return;
    switch (Kind) {
        case TCPScanThread::seProgress:
            Label8->setText(Q(Text));
            ProgressBar1->setValue(static_cast<int>(FScanThread->Probes()));
            break;
        case TCPScanThread::seFinished:
        case TCPScanThread::seError:
            Label8->setText(Q(ScanFinishedText(FoundCount)));
            // The count must be read before StopScan, which leaves FScanThread null.
            ProgressBar1->setValue(static_cast<int>(FScanThread->Probes()));
            StopScan();
            // The box comes last: it is modal and keeps handling events, and by then the scan is
            // closed and the button is back to its starting text.
            if (Kind == TCPScanThread::seError) ShowErrorBox(this, Text);
            break;
        case TCPScanThread::seFound:
        case TCPScanThread::seFoundOther: {
            const TScanResultItem item = FScanThread->CurrentResult();
            // Each result gets one list row, added in the same order, so that TakeRows can use a
            // list row as an index into Results. Add or remove both together.
            Results.push_back(item);
            AddRow(CPScanRowText(item, FScanThread->CurrentReplyTimeout()), Text);
            // FoundCount restarts with each scan, whereas StartScan does not empty Results: after
            // scans finding 3 and then 2 panels the count is 2 and Results holds 5, unless
            // ClearResults ran between them.
            ++FoundCount;
            ProgressBar1->setValue(static_cast<int>(FScanThread->Probes()));
            break;
        }
        default: break;
    }
}

// Only an explicit Yes stops the scan and lets the form go; No, Cancel and closing the box keep
// both. If the scan ends by itself while the question is open, StopScan finds no thread and does
// no harm.
bool TScanCPDialog::MayLeave() {
    if (!IsScanning()) return true;
    if (MessageBox(this, rtl::LoadStr(1612), "", TMsgButtons::YesNoCancel, TMsgIcon::Question, mrNo) != mrYes)
        return false;
    StopScan();
    return true;
}

// Once MayLeave has said yes the scan is stopped, so if the inherited handling goes on to reject,
// the user is not asked a second time.
void TScanCPDialog::closeEvent(QCloseEvent* Event) {
    if (!MayLeave()) {
        Event->ignore();
        return;
    }
    TScanListDialog::closeEvent(Event);
}

void TScanCPDialog::reject() {
    if (MayLeave()) TScanListDialog::reject();
}

// Copies the chosen results in the order of Rows and skips rows out of range. With results A, B,
// C, the rows 2, 0, 7 give the choice C, A.
void TScanCPDialog::TakeRows(const std::vector<int>& Rows) {
    Choice.clear();
    for (int row : Rows)
        if (row >= 0 && row < static_cast<int>(Results.size())) Choice.push_back(Results[static_cast<std::size_t>(row)]);
}

void TScanCPDialog::ClearResults() {
    Results.clear();
    FoundCount = 0;
}

// Except for the rates, a missing entry falls back to the present value, so the first run keeps
// the designed sizes and numbers.
void TScanCPDialog::LoadSettings(const std::string& KeyPath) {
    rtl::TRegistryIniFile ini(KeyPath, rtl::KEY_READ);
    resize(ini.ReadInteger(kScanCPSection, "Width", width()), ini.ReadInteger(kScanCPSection, "Height", height()));
    // Keeps the column usable whatever was stored: 900 becomes 500 and 10 becomes 50.
    ListView1->setColumnWidth(1, std::clamp(ini.ReadInteger(kScanCPSection, "LWidth", ListView1->columnWidth(1)), 50, 500));
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        QCheckBox* item = CheckListBox1->item(i);
        // The caption of the box is the entry name, so a saved choice follows its rate even if the
        // table order changes. A rate with no entry becomes unchecked.
        item->setChecked(ini.ReadBool(kScanCPSection, item->text().toStdString(), false));
    }
    // Stored values past the ranges are taken into them by the boxes.
    Edit1->setValue(ini.ReadInteger(kScanCPSection, "AddrStart", Edit1->value()));
    Edit2->setValue(ini.ReadInteger(kScanCPSection, "AddrStop", Edit2->value()));
    Edit3->setValue(ini.ReadInteger(kScanCPSection, "Timeout", Edit3->value()));
}

// The entry names must match those in LoadSettings, the rate captions included.
void TScanCPDialog::SaveSettings(const std::string& KeyPath) {
    rtl::TRegistryIniFile ini(KeyPath, rtl::KEY_WRITE);
    ini.WriteInteger(kScanCPSection, "Width", width());
    ini.WriteInteger(kScanCPSection, "Height", height());
    ini.WriteInteger(kScanCPSection, "LWidth", ListView1->columnWidth(1));
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        QCheckBox* item = CheckListBox1->item(i);
        ini.WriteBool(kScanCPSection, item->text().toStdString(), item->isChecked());
    }
    ini.WriteInteger(kScanCPSection, "AddrStart", Edit1->value());
    ini.WriteInteger(kScanCPSection, "AddrStop", Edit2->value());
    ini.WriteInteger(kScanCPSection, "Timeout", Edit3->value());
}
