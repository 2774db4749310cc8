/*
 * Edits a synchronisation list held by the dialog itself, shown in a grid that reads it through
 * FSource. Buttons add, edit, delete, scan for, import and export entries; each handler first ends
 * any open cell edit, then works on the list, and those that change it finish with UpdateRowCount
 * to bring the grid in line. Single entries pass through EditEntry, which copies them into the
 * setup form and back on acceptance. FList->Modified is cleared on show and raised by the handlers
 * for adding, editing, deleting and scanning.
 */
#include "viewer/Syncsetupdialog.h"

#include <QFileDialog>
#include <algorithm>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/Format.h"
#include "platform/RegistryIniFile.h"
#include "sync/Synclist.h"
#include "sync/Syncsetupgrid.h"
#include "ui/EditorGrid.h"
#include "ui/Filedialog.h"
#include "ui/Helpcontext.h"
#include "ui/Messageboxes.h"
#include "ui/Regmodbussetupdialogunit.h"
#include "ui/Regscandialogs.h"
#include "ui/Utilsunit.h"

using namespace RegSynchronizer;

namespace {

const char* const ViewerKey = "\\SOFTWARE\\Kelvarin\\Tallo\\2.0";
const QString NcfFilter = QStringLiteral("Параметры синхронизации (*.ncf)");

// Rounds up, so a short timeout doesn't turn into zero: 1 ms gives 1 s, 1500 ms gives 2499 / 1000
// = 2 s, and 0 stays 0. The sum is made in 64 bits because near the top of the 32-bit range adding
// 999 would wrap to a small number.
std::uint32_t Seconds(std::uint32_t Ms) { return static_cast<std::uint32_t>((std::uint64_t{Ms} + 999) / 1000); }

}  // namespace

// FSource is built over *FList, so the list has to be constructed first.
TSyncSetupDialog::TSyncSetupDialog(QWidget* Owner)
    : QDialog(Owner), FList(std::make_unique<TSyncList>()), FSource(std::make_unique<TSyncSetupGrid>(*FList)) {
    setObjectName("SyncSetupDialog");
    setWindowTitle(QStringLiteral("Параметры синхронизации"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(614, 357);
    resize(1000, 420);
    SetHelpContext(this, 134);

    Grid1 = new EditorGrid(this);
    Grid1->setObjectName("Grid1");
    EditorGrid::TOptions options;
    options.RowMoving = true;
    Grid1->SetOptions(options);
    Grid1->BeginUpdate();
    Grid1->SetSize(SetupGridCols, FSource->RowCount());
    Grid1->SetFixed(1, SetupGridFixedRows);
    // The designed widths fit a small dialog font; a larger one widens them alike.
    const double scale = DesignWidthScale(this);
    // Never below 21 pixels: a font 13 high would give 19 and gets 21, one 16 high gets 22.
    Grid1->SetDefaultRowHeight(std::max(21, fontMetrics().height() + 6));
    for (int col = 0; col < SetupGridCols; ++col) {
        Grid1->SetColWidth(col, static_cast<int>(SetupGridWidths[static_cast<std::size_t>(col)] * scale));
        // These columns have a single caption two rows high. Columns 6 to 9 are left out because
        // they share a caption in the top row, set after the loop, and keep their own cells
        // beneath it.
        if (col < 6 || col == 10) Grid1->SetCellSpan(col, 0, 1, 2);
    }
    Grid1->SetCellSpan(6, 0, 4, 1);
    Grid1->EndUpdate();
    Grid1->SetSource(FSource.get());

    auto button = [this](const QString& text) { return new QPushButton(text, this); };
    ScanRTUButton = button(QStringLiteral("Сканировать RS-485"));
    ScanEthButton = button(QStringLiteral("Сканировать Ethernet"));
    AddButton = button(QStringLiteral("Добавить"));
    EditButton = button(QStringLiteral("Правка"));
    DeleteButton = button(QStringLiteral("Удалить"));
    ImportButton = button(QStringLiteral("Импорт"));
    ExportButton = button(QStringLiteral("Экспорт"));
    OKButton = button(QStringLiteral("OK"));
    OKButton->setDefault(true);
    CancelButton = button(QStringLiteral("Отмена"));
    auto* column = new QVBoxLayout;
    for (QPushButton* b : {ScanRTUButton, ScanEthButton, AddButton, EditButton, DeleteButton, ImportButton,
                           ExportButton})
        column->addWidget(b);
    column->addStretch();
    column->addWidget(OKButton);
    column->addWidget(CancelButton);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(Grid1, 1);
    layout->addLayout(column);

    connect(ScanRTUButton, &QPushButton::clicked, this, [this] { ScanRTUActionExecute(); });
    connect(ScanEthButton, &QPushButton::clicked, this, [this] { ScanEthActionExecute(); });
    connect(AddButton, &QPushButton::clicked, this, [this] { AddActionExecute(); });
    connect(EditButton, &QPushButton::clicked, this, [this] { EditActionExecute(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteActionExecute(); });
    connect(ImportButton, &QPushButton::clicked, this, [this] { ImportActionExecute(); });
    connect(ExportButton, &QPushButton::clicked, this, [this] { ExportActionExecute(); });
    connect(OKButton, &QPushButton::clicked, this, [this] {
        // An edit still open in a cell is ended before the dialog closes with acceptance.
        Grid1->EndEdit();
        accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // In place of the idle-time updates of the actions.
    auto* updater = new QTimer(this);
    // The selected row is polled ten times a second, so the buttons follow it without a signal
    // from the grid.
    updater->setInterval(100);
    connect(updater, &QTimer::timeout, this, [this] { UpdateActions(); });
    updater->start();
}

// The grid is a child widget and is deleted by the base class, after FSource and FList are already
// gone. Detaching the source first keeps the grid from holding a dangling pointer in between.
TSyncSetupDialog::~TSyncSetupDialog() { Grid1->SetSource(nullptr); }

void TSyncSetupDialog::showEvent(QShowEvent* Event) {
    try {
        rtl::TRegistryIniFile ini(ViewerKey, rtl::KEY_READ);
        LoadFormPlacementByName(this, ini);
        std::array<int, SetupGridCols> widths;
        // The array starts uninitialised, so the present widths are put in before the saved text
        // is applied over them.
        for (int col = 0; col < SetupGridCols; ++col) widths[static_cast<std::size_t>(col)] = Grid1->ColWidth(col);
        ApplyColumnWidths(ini.ReadString(ScreenSectionName("SyncSetupDialog"), "ColSize", ""), widths,
                          Grid1->Layout().MinColWidth());
        for (int col = 0; col < SetupGridCols; ++col) Grid1->SetColWidth(col, widths[static_cast<std::size_t>(col)]);
    } catch (const rtl::Exception&) {
    }
    // Whatever was put into the list before the show doesn't count as a change by the user.
    FList->Modified = false;
    // The grid was sized in the constructor, when the list was still new, so its rows are counted
    // again.
    UpdateRowCount();
    UpdateActions();
    QDialog::showEvent(Event);
}

// Runs however the dialog is left, so placement and column widths are kept after Cancel as well.
// They go to the section and key showEvent reads. A registry exception is swallowed, since lost
// widths are no reason to disturb the closing.
void TSyncSetupDialog::hideEvent(QHideEvent* Event) {
    try {
        rtl::TRegistryIniFile ini(ViewerKey, rtl::KEY_WRITE);
        SaveFormPlacementByName(this, ini);
        std::array<int, SetupGridCols> widths;
        for (int col = 0; col < SetupGridCols; ++col) widths[static_cast<std::size_t>(col)] = Grid1->ColWidth(col);
        ini.WriteString(ScreenSectionName("SyncSetupDialog"), "ColSize", ColumnWidthsText(widths));
    } catch (const rtl::Exception&) {
    }
    QDialog::hideEvent(Event);
}

void TSyncSetupDialog::UpdateRowCount() {
    Grid1->SetRowCount(FSource->RowCount());
    // An edited entry changes its text but not the row count, so the repaint is asked for
    // explicitly.
    Grid1->InvalidateGrid();
}

// Negative when the current row stands for no entry; callers test for that before touching the
// list.
int TSyncSetupDialog::SelectedEntry() const { return FSource->EntryOf(Grid1->Row()); }

void TSyncSetupDialog::UpdateActions() {
    const bool row = SelectedEntry() >= 0;
    EditButton->setEnabled(row);
    DeleteButton->setEnabled(row);
}

// Returns true only when the form was accepted; until then E is untouched, so cancelling needs no
// undo. Interface 0 is a serial port and 1 is Ethernet; an entry with another value is refused
// without showing the form.
bool TSyncSetupDialog::EditEntry(TSyncDeviceItem& E) {
    if (E.Interface != 0 && E.Interface != 1) return false;
    TMBSetupDialog2 form(this);
    form.Interface = E.Interface;
    form.BaudRate = static_cast<int>(E.BaudRate);
    form.Parity = E.Parity;
    form.StopBits = E.Stopbits;
    form.UnitAddress = static_cast<int>(E.Address);
    // Both timeouts are filled, so switching the interface in the form starts from the same value.
    // The form works in whole seconds: an entry of 1500 ms is shown as 2 and comes back as 2000
    // once accepted.
    form.SerialTimeout = form.EthTimeout = static_cast<int>(Seconds(E.Timeout));
    if (E.Interface == 0)
        form.SerialPort = E.Host;
    else
        form.EthAddress = E.Host;
    ConnectScanDialogs(form, ScanRSDialog, ScanEthDialog);
    // RunSetupForm, when set, stands in for the modal run, and its result is judged in the same
    // way.
    const int result = RunSetupForm ? RunSetupForm(form) : form.exec();
    if (result != QDialog::Accepted) return false;
    // The interface is taken first because the user may have switched it, and it decides which
    // address and timeout fields are read back.
    E.Interface = form.Interface;
    if (E.Interface == 0) {
        E.Host = form.SerialPort;
        E.Timeout = static_cast<std::uint32_t>(form.SerialTimeout) * 1000;
    } else {
        E.Host = form.EthAddress;
        E.Timeout = static_cast<std::uint32_t>(form.EthTimeout) * 1000;
    }
    E.BaudRate = static_cast<std::uint32_t>(form.BaudRate);
    E.Parity = form.Parity;
    E.Stopbits = form.StopBits;
    E.Address = static_cast<std::uint32_t>(form.UnitAddress);
    FList->Modified = true;
    return true;
}

void TSyncSetupDialog::AddActionExecute() {
    Grid1->EndEdit();
    const int selected = SelectedEntry();
    // A selected entry serves as the template, so a similar device needs few changes. It is a
    // copy: the original stays as it is, and on cancel the copy is destroyed without having
    // reached the list.
    auto entry = selected >= 0 ? std::make_unique<TSyncDeviceItem>(FList->Item(selected))
                               : std::make_unique<TSyncDeviceItem>();
    if (!EditEntry(*entry)) return;
    FList->Add(std::move(entry));
    UpdateRowCount();
}

void TSyncSetupDialog::EditActionExecute() {
    Grid1->EndEdit();
    const int selected = SelectedEntry();
    if (selected < 0) return;
    // Works on the list's own entry by reference, so acceptance changes it in place.
    if (EditEntry(FList->Item(selected))) UpdateRowCount();
}

void TSyncSetupDialog::DeleteActionExecute() {
    Grid1->EndEdit();
    const int selected = SelectedEntry();
    if (selected < 0) return;
    const std::string text = rtl::Format("Удалить устройство %s?", FList->Item(selected).LongCaption());
    // No is the default button, and anything but Yes, Cancel included, keeps the device.
    if (MessageBox(this, text, "", TMsgButtons::YesNoCancel, TMsgIcon::Question, mrNo) != mrYes) return;
    FList->Delete(selected);
    FList->Modified = true;
    UpdateRowCount();
}

void TSyncSetupDialog::ScanRTUActionExecute() {
    Grid1->EndEdit();
    // A dialog supplied from outside is preferred. Otherwise one is created on first use and kept,
    // so later scans and the setup form opened by EditEntry get the same one.
    if (!ScanRSDialog) {
        if (!FOwnScanRS) FOwnScanRS = std::make_unique<TScanRSDialog>(this);
        ScanRSDialog = FOwnScanRS.get();
    }
    ScanRSDialog->AllowMultiSelect = true;
    if (ScanRSDialog->exec() != QDialog::Accepted) return;
    for (const auto& found : ScanRSDialog->SelectedResults) {
        // Selected rows where nothing was found are passed over. Fields the scan doesn't supply,
        // such as the timeout, keep the defaults of a new entry.
        if (!found.Found) continue;
        auto entry = std::make_unique<TSyncDeviceItem>();
        entry->Interface = 0;
        entry->Host = found.Port;
        entry->BaudRate = found.BaudRate;
        entry->Parity = static_cast<int>(found.Parity);
        entry->Stopbits = static_cast<int>(found.StopBits);
        entry->Address = found.Address;
        entry->Description = found.Name;
        FList->Add(std::move(entry));
        // Raised per added entry, so accepting a scan with nothing usable leaves the list
        // unmodified.
        FList->Modified = true;
    }
    UpdateRowCount();
}

void TSyncSetupDialog::ScanEthActionExecute() {
    Grid1->EndEdit();
    if (!ScanEthDialog) {
        if (!FOwnScanEth) FOwnScanEth = std::make_unique<TScanEthDialog>(this);
        ScanEthDialog = FOwnScanEth.get();
    }
    ScanEthDialog->AllowMultiSelect = true;
    if (ScanEthDialog->exec() != QDialog::Accepted) return;
    for (const auto& found : ScanEthDialog->SelectedResults) {
        if (!found.Found) continue;
        // The network scan supplies just a host and a name; the unit address and timeout stay at a
        // new entry's defaults and can be set later through EditEntry.
        auto entry = std::make_unique<TSyncDeviceItem>();
        entry->Interface = 1;
        entry->Host = found.Host;
        entry->Description = found.Name;
        FList->Add(std::move(entry));
        FList->Modified = true;
    }
    UpdateRowCount();
}

void TSyncSetupDialog::ImportActionExecute() {
    Grid1->EndEdit();
    TFileDialog dialog(this);
    dialog.setObjectName("OpenDialog1");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(NcfFilter);
    dialog.setDefaultSuffix(QStringLiteral("ncf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    try {
        ImportSyncList(*FList, dialog.selectedFiles().front().toStdString());
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
    // Outside the try on purpose: if the import throws after changing the list, the grid must
    // still match it.
    UpdateRowCount();
}

void TSyncSetupDialog::ExportActionExecute() {
    Grid1->EndEdit();
    TFileDialog dialog(this);
    dialog.setObjectName("SaveDialog1");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(NcfFilter);
    dialog.setDefaultSuffix(QStringLiteral("ncf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    try {
        // Writes the list as it stands in the dialog, including changes not yet confirmed with OK.
        // A failure is reported and the dialog stays open.
        ExportSyncList(*FList, dialog.selectedFiles().front().toStdString());
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
}
