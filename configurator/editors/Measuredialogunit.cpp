/*
 * Shows live channel values in a table while a worker object polls the device. ShowMeasureDialog
 * sets transport, unit and configuration, then showing the window hands them to the worker and
 * builds the rows. A start clears the stored values and launches the polling; the worker reports
 * back through two callbacks, one refreshing the grid and one showing errors. FRunning decides
 * what the buttons do, whether errors are shown and whether closing needs a confirmation.
 */
#include "configurator/editors/Measuredialogunit.h"

#include <algorithm>

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ModbusMaster/ModbusMaster.h"
#include "configurator/core/Mainformstartup.h"
#include "configurator/core/Measurethread.h"
#include "model/Regconfig.h"
#include "ui/Columnfit.h"
#include "ui/Helpcontext.h"
#include "ui/Messageboxes.h"
#include "ui/Utilsunit.h"

namespace Configurator {

namespace {

constexpr int MeasureHelpContext = 182;
// Column order must match the header labels and the texts array in FormShow; ColCount sizes both
// the table and that array.
enum : int { ColChannel, ColValue, ColDate, ColLabel, ColCount };

}  // namespace

TMeasureDialog::TMeasureDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("MeasureDialog"));
    setWindowTitle(QStringLiteral("Измерение"));
    setMinimumSize(380, 250);
    resize(560, 400);
    SetHelpContext(this, MeasureHelpContext);
    // Both callbacks capture this, so the worker must not outlive the dialog; the destructor ends
    // it first.
    FThread = std::make_unique<TMeasureThread>(
        [this](TMeasureThread*, const std::string& message) { ThreadError(message); },
        [this](TMeasureThread*) { UpdateGrid(); });

    auto* top = new QHBoxLayout;
    auto* periodLabel = new QLabel(QStringLiteral("&Период опроса"), this);
    ComboBox1 = new QComboBox(this);
    // Items are added in the order of MeasurePeriods, so a combo index is also an index into that
    // table.
    for (const TMeasurePeriod& p : MeasurePeriods) ComboBox1->addItem(QString::fromUtf8(p.Text));
    periodLabel->setBuddy(ComboBox1);
    FStartButton = new QPushButton(QStringLiteral("&Запуск"), this);
    FStartButton->setDefault(true);
    FExitButton = new QPushButton(QStringLiteral("&Выход"), this);
    top->addWidget(periodLabel);
    top->addWidget(ComboBox1);
    top->addStretch(1);
    top->addWidget(FStartButton);
    top->addWidget(FExitButton);

    auto* listLabel = new QLabel(QStringLiteral("&Текущее значение"), this);
    ListView1 = new QTableWidget(0, ColCount, this);
    listLabel->setBuddy(ListView1);
    ListView1->setHorizontalHeaderLabels({QStringLiteral("Канал"), QStringLiteral("Значение"),
                                          QStringLiteral("Дата"), QStringLiteral("Описание")});
    ListView1->verticalHeader()->hide();
    ListView1->setShowGrid(true);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setWordWrap(false);
    ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ListView1->setColumnWidth(ColValue, 120);
    ListView1->setColumnWidth(ColDate, 120);
    ListView1->setColumnWidth(ColLabel, 140);
    ListView1->horizontalHeader()->setStretchLastSection(true);
    FitColumnsToTexts(*ListView1, *ListView1->horizontalHeader());
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(listLabel);
    layout->addWidget(ListView1, 1);
    layout->addWidget(StatusBar1);
    layout->setContentsMargins(6, 6, 6, 0);

    // One button serves both actions, and FRunning at the moment of the click picks which.
    connect(FStartButton, &QPushButton::clicked, this,
            [this] { FRunning ? MeasureStopActionExecute() : MeasureStartActionExecute(); });
    connect(FExitButton, &QPushButton::clicked, this, [this] { ExitActionExecute(); });
    // Connected after the items are added, so filling the combo does not call the handler.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    ShowRunning();
}

// The body runs before the members and child widgets are destroyed, so the worker is stopped while
// everything its callbacks touch still exists.
TMeasureDialog::~TMeasureDialog() { FThread->TerminateAndWait(); }

void TMeasureDialog::showEvent(QShowEvent* event) {
    // Spontaneous events come from the window system, such as a restore after minimising. Skipping
    // them keeps the rows and their values during a run.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TMeasureDialog::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) SaveFormPlacementByNameToRegistry(this, ConfiguratorKey);
    QDialog::hideEvent(event);
}

void TMeasureDialog::FormShow() {
    LoadFormPlacementByNameFromRegistry(this, ConfiguratorKey);
    FThread->Transport = Transport;
    FThread->Unit = Unit;
    FThread->Config = Config;
    // Cleared before the configuration check, so that without one the table is left empty.
    ListView1->setRowCount(0);
    if (!Config) return;
    const std::vector<TMeasureRow> rows = MeasureRows(*Config);
    ListView1->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& row = rows[static_cast<std::size_t>(r)];
        const QString texts[ColCount] = {QString::fromStdString(row.Name), {}, {}, QString::fromStdString(row.Label)};
        // Value and date cells are created even though they are blank, because UpdateGrid calls
        // setText on them without checking for null. The table owns the items.
        for (int c = 0; c < ColCount; ++c) ListView1->setItem(r, c, new QTableWidgetItem(texts[c]));
    }
    ListView1->resizeColumnToContents(ColChannel);
    if (Transport) StatusBar1->showMessage(QString::fromStdString(Transport->GetDescription(Unit)));
}

void TMeasureDialog::ShowRunning() {
    FStartButton->setText(FRunning ? QStringLiteral("&Стоп") : QStringLiteral("&Запуск"));
    FExitButton->setEnabled(!FRunning);
}

void TMeasureDialog::MeasureStartActionExecute() {
    if (FRunning || !Config) return;
    // A poll of the run stopped a moment ago may still fill the values.
    FThread->WaitForPoll();
    // Sizes the value lists from the configuration and drops the results of the previous run. It
    // has to follow the wait above, or a late poll could write into the fresh lists.
    FThread->Values.Reset(MeasureCounts(Config->Info));
    // currentIndex is -1 when nothing is selected; max turns that into 0, the first period.
    const int index = std::max(ComboBox1->currentIndex(), 0);
    // If the start fails, FRunning stays false and the button still offers a start.
    if (FThread->Start(MeasurePeriods[index].Ms)) {
        FRunning = true;
        ShowRunning();
    }
}

void TMeasureDialog::StopMeasure() {
    // Cleared before Stop, so that an error from the interrupted poll is dropped by ThreadError.
    FRunning = false;
    FThread->Stop();
    ShowRunning();
}

void TMeasureDialog::MeasureStopActionExecute() { StopMeasure(); }

void TMeasureDialog::ComboBox1Change() {
    // While idle the choice needs no action, as the next start reads the combo. During a run the
    // worker is started again with the new period and the collected values are kept.
    if (!FRunning) return;
    const int index = std::max(ComboBox1->currentIndex(), 0);
    FThread->Start(MeasurePeriods[index].Ms);
}

void TMeasureDialog::ExitActionExecute() {
    if (FRunning) return;
    StopMeasure();
    // Lets closeEvent accept at once without asking.
    FClosing = true;
    done(mrOk);
}

bool TMeasureDialog::FormCloseQuery() {
    if (!FRunning) return true;
    // Only Yes stops the run and allows closing; No, Cancel and the default answer keep it going.
    // After a Yes FRunning is false, so a second query passes without asking again.
    if (MessageBox(this, "Прервать измерение?", "", TMsgButtons::YesNoCancel, TMsgIcon::Question, mrNo) != mrYes)
        return false;
    StopMeasure();
    return true;
}

void TMeasureDialog::closeEvent(QCloseEvent* event) {
    if (FClosing || FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TMeasureDialog::reject() {
    // Escape arrives here rather than in closeEvent, so the same question is asked on this path.
    if (FormCloseQuery()) QDialog::reject();
}

void TMeasureDialog::ThreadError(const std::string& message) {
    // What a poll broken off by Stop reports is no news to the user.
    if (!FRunning) return;
    const std::string text = "Ошибка " + message;
    // Retry changes nothing here and leaves the run on. FRunning is tested again because the run
    // may have ended while the box was open.
    if (MessageBox(this, text, "", TMsgButtons::RetryCancel, TMsgIcon::Error) == mrCancel && FRunning) StopMeasure();
}

void TMeasureDialog::UpdateGrid() {
    if (!Config) return;
    const TMeasureValues& values = FThread->Values;
    // Built from the same configuration as in FormShow, so row r here is row r of the table; the
    // loop also stops at the table's own row count.
    const std::vector<TMeasureRow> rows = MeasureRows(*Config);
    ListView1->setUpdatesEnabled(false);
    for (int r = 0; r < static_cast<int>(rows.size()) && r < ListView1->rowCount(); ++r) {
        const TMeasureRow& row = rows[static_cast<std::size_t>(r)];
        const auto& list = values.Of(row.Kind);
        // A channel beyond its list is left as it is: with 4 entries, channels 0 to 3 are shown
        // and channel 4 is skipped.
        if (row.Channel >= list.size()) continue;
        const TMeasureData& data = list[row.Channel];
        const std::string text = MeasureValueText(*Config, row.Kind, row.Channel, data);
        ListView1->item(r, ColValue)->setText(QString::fromStdString(text));
        // An input without a signal keeps the time it last showed.
        const bool dated =
            data.Valid && (row.Kind != TMeasureKind::AI || Config->GetAIChannelType(row.Channel) != 0);
        // Rows of one kind share the time held in the first entry of their list. That entry
        // exists, since the check above passed. The value text is written even for invalid data,
        // while the date then keeps its old content.
        if (dated) ListView1->item(r, ColDate)->setText(QString::fromStdString(MeasureTimeText(list.front().Time)));
    }
    ListView1->setUpdatesEnabled(true);
}

// The dialog stores plain pointers to transport and config, so both must live until this returns.
// exec blocks until the window closes, and the destructor then ends the worker before control goes
// back to the caller.
void ShowMeasureDialog(QWidget* owner, ModbusMaster::CBaseModbus& transport, std::uint8_t unit, TRegConfig& config) {
    TMeasureDialog dialog(owner);
    dialog.Transport = &transport;
    dialog.Unit = unit;
    dialog.Config = &config;
    dialog.exec();
}

}  // namespace Configurator
