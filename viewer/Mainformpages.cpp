// The main window over the current period, second half: the calendar, the
// tape, event and label pagers with the list refreshes, and adding,
// copying, editing and deleting labels.

#include <QAction>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QTimeEdit>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

#include "base/Prompt.h"
#include "base/Registratortime.h"
#include "platform/DateTime.h"
#include "ui/Actionupdater.h"
#include "ui/Messageboxes.h"
#include "viewer/Channelselectdialog.h"
#include "viewer/Deviceselectdialog.h"
#include "viewer/Labeldialog.h"
#include "viewer/Mainform.h"
#include "viewer/Rangecalendar.h"
#include "viewer/Rowsetmodel.h"
#include "viewer/core/Datamodule.h"
#include "viewer/core/Periodtime.h"
#include "viewer/core/Viewedit.h"
#include "viewer/trend/Trendview.h"

namespace Viewer {

namespace {

// Day zero of the date-time values used here, which count days as a double with the time of day as
// the fraction: 2.0 is 1 January 1900.
const QDate DateTimeEpoch(1899, 12, 30);

// Drops the time of day. For example, 45000.75 gives day 45000, 15 March 2023. Rounding goes down
// and not towards zero, so -0.5 falls on the day before day zero.
QDate ToQDate(double value) { return DateTimeEpoch.addDays(static_cast<qint64>(std::floor(value))); }
// The reverse of ToQDate for whole days; the result has no fraction and so means midnight.
double FromQDate(QDate day) { return static_cast<double>(DateTimeEpoch.daysTo(day)); }

// Shown by PagerHasList for the tape pager. It ends in a question, and Yes opens the view editor
// on ChannelsPage.
constexpr const char* EmptyChannelsText =
    "Список каналов для текущего вида пуст, соответственно навигация по списку невозможна.\n"
    "Следует внести в список хотя бы один канал.\n"
    "Для этого в меню \"Вид\" выберите \"Правка\" и на закладке \"Аналоговые входы/выходы\"\n"
    "или \"Дискретные входы/выходы\" добавьте канал(ы), для которых нужно отображать данные\n"
    "на графике (в таблице) в текущем виде отображения.\n\n"
    "Перейти к редактированию списка каналов?";
// The counterpart for the event pager, where Yes leads to EventDevicesPage.
constexpr const char* EmptyEventDevicesText =
    "Список регистраторов для текущего вида пуст, соответственно навигация по списку невозможна.\n"
    "Следует внести в список хотя бы один регистратор.\n"
    "Для этого в меню \"Вид\" выберите \"Правка\" и на закладке \"Журнал событий\" добавьте\n"
    "регистратор(ы), для которых нужно отображать журнал событий в текущем виде отображения.\n\n"
    "Перейти к редактированию списка регистраторов?";

// The view editor's page that fills a pager's list.
constexpr int ChannelsPage = 1;
// Both constants are passed to EditView as page numbers, so they must change along with the order
// of the editor's pages.
constexpr int EventDevicesPage = 4;

}  // namespace

// Connects the calendar and registers the pager, refresh and label commands, each with the
// condition that enables it.
void TMainForm::SetUpPageActions() {
    connect(MonthCalendar1, &TRangeCalendar::SelectionClicked, this, [this] { MonthCalendar1Click(); });
    // Paging needs no more than a connected archive. The buttons stay enabled with an empty list,
    // because pressing one is what leads to the offer to fill it.
    const auto open = [this] { return FArchive->IsConnected(); };
    const struct {
        TPager Pager;
        const char *First, *Prev, *Next, *Last;
    } pagers[] = {
        {TPager::Tapes, "TapeListFirstAction", "TapeListPrevAction", "TapeListNextAction", "TapeListLastAction"},
        {TPager::Events, "EventPageFirstAction", "EventPagePrevAction", "EventPageNextAction", "EventPageLastAction"},
        {TPager::Labels, "LabelsFirstPageAction", "LabelsPrevPageAction", "LabelsNextPageAction", "LabelsLastPageAction"},
    };
    // Three pagers with four steps each give twelve actions that all end in PageActionExecute.
    for (const auto& p : pagers) {
        const std::pair<const char*, TPageStep> steps[] = {
            {p.First, TPageStep::First}, {p.Prev, TPageStep::Prev}, {p.Next, TPageStep::Next}, {p.Last, TPageStep::Last}};
        // Pager and step are copied into the handler, since the loop variables are gone when the
        // action fires. The form step = step is needed because C++17 does not let a lambda capture
        // a structured binding by its plain name.
        for (const auto& [name, step] : steps)
            FUpdater->Add(On(name, [this, pager = p.Pager, step = step] { PageActionExecute(pager, step); }), open);
    }
    // The sets are the data module's, bound after the window is made.
    using TSet = RegArchive::TRegDataSet* RegArchive::TRegArchive::*;
    // Takes a pointer to the member and not the set itself. The pointer is followed on every
    // check, so a set bound later is found, and one still null merely disables the action.
    const auto active = [this](TSet set) {
        return [this, set] {
            const RegArchive::TRegDataSet* s = (*FArchive).*set;
            return FArchive->IsConnected() && s && s->Active();
        };
    };
    // Adds the demand for at least one row, for commands that work on an existing record.
    const auto any = [this](TSet set) {
        return [this, set] {
            const RegArchive::TRegDataSet* s = (*FArchive).*set;
            return FArchive->IsConnected() && s && s->Active() && !s->IsEmpty();
        };
    };
    FUpdater->Add(Handle("TapeListRefreshAction", &TMainForm::TapeListRefreshActionExecute), active(&RegArchive::TRegArchive::TapeList));
    FUpdater->Add(Handle("EventRefreshAction", &TMainForm::EventRefreshActionExecute), active(&RegArchive::TRegArchive::EventLog));
    FUpdater->Add(Handle("LabelsRefreshAction", &TMainForm::LabelsRefreshActionExecute), active(&RegArchive::TRegArchive::Labels));
    FUpdater->Add(Handle("ReportRefreshAction", &TMainForm::ReportRefreshActionExecute), active(&RegArchive::TRegArchive::Report));
    // Deleting, copying and editing need a label to work on, while adding is also possible in an
    // empty set.
    FUpdater->Add(Handle("LabelDeleteAction", &TMainForm::LabelDeleteActionExecute), any(&RegArchive::TRegArchive::Labels));
    FUpdater->Add(On("LabelAddAction", [this] { LabelActionExecute(TLabelEdit::Add); }),
                  active(&RegArchive::TRegArchive::Labels));
    FUpdater->Add(On("LabelAddCopyAction", [this] { LabelActionExecute(TLabelEdit::Copy); }),
                  any(&RegArchive::TRegArchive::Labels));
    FUpdater->Add(On("LabelEditAction", [this] { LabelActionExecute(TLabelEdit::Edit); }),
                  any(&RegArchive::TRegArchive::Labels));
}

// The current rows of the channels and the labels follow their grids.
void TMainForm::FollowGridRows() {
    // Grid 1 holds the channels and grid 5 the labels.
    for (std::size_t g : {std::size_t{1}, std::size_t{5}}) {
        // Needs grids that already have their models: setModel gives a view a new selection model,
        // and a connection to the old one would no longer report anything.
        connect(FGrids[g]->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this, g](const QModelIndex& current) {
                    // The index is invalid when the grid loses its current row, for instance on a
                    // model reset; the set then keeps the row it had.
                    if (current.isValid()) FGridModels[g]->SetCurrentRow(current.row());
                });
    }
}

std::vector<std::string> TMainForm::EventLogGridFields() {
    return {"event_id", "devname", "src_type", "chname", "StartTimeStr", "StopTimeStr", "alarm", "ack", "type", "value", "comment"};
}
std::vector<std::string> TMainForm::ReportGridFields() {
    return {"period", "ntime", "devname", "ChannelName", "chname", "value", "counter"};
}
std::vector<std::string> TMainForm::TapeListGridFields() {
    return {"serial", "name", "tape_id", "StartTimeStr", "StopTimeStr"};
}
std::vector<std::string> TMainForm::LabelsGridFields() {
    return {"RTimeStr", "tagid", "type", "username", "description", "devname", "ch_type", "chname"};
}

// Builds one page per entry, each a tool bar above its grid. The order of the table is the order
// of the tabs, while Grid is the index into FGrids; the two differ, as the labels (5) come before
// the tapes (4).
void TMainForm::AddListPages(QTabWidget& pages) {
    const struct {
        std::size_t Grid;
        const char* Title;
        std::vector<const char*> Actions;
        bool BarShown;
    } lists[] = {
        {2, "Журнал событий", {"EventRefreshAction", "-", "EventPageFirstAction", "EventPagePrevAction", "EventPageNextAction", "EventPageLastAction"}, true},
        // The totaliser records follow the period alone.
        {3, "Сумматоры", {"ReportRefreshAction"}, false},
        {5, "Метки", {"LabelsRefreshAction", "-", "LabelsFirstPageAction", "LabelsPrevPageAction", "LabelsNextPageAction",
                      "LabelsLastPageAction", "-", "LabelAddAction", "LabelAddCopyAction", "LabelEditAction", "LabelDeleteAction"}, true},
        {4, "Архив измерений", {"TapeListRefreshAction", "-", "TapeListFirstAction", "TapeListPrevAction", "TapeListNextAction",
                                "TapeListLastAction"}, true},
    };
    for (const auto& l : lists) {
        // Created without a parent: addTab hands the page to the tab widget, and the layout makes
        // the page the parent of bar and grid, so nothing is deleted by hand.
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* bar = new QToolBar;
        bar->setObjectName(QString::fromUtf8(l.Title));
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        for (const char* name : l.Actions) {
            // Only the first character is tested, so an action's name must not begin with a dash.
            if (*name == '-') bar->addSeparator();
            else bar->addAction(Action(name));
        }
        // The totaliser page gets its bar and action too, but the bar stays hidden.
        bar->setVisible(l.BarShown);
        layout->addWidget(bar);
        // The stretch of 1 gives the grid all the height the bar leaves.
        layout->addWidget(FGrids[l.Grid], 1);
        pages.addTab(page, QString::fromUtf8(l.Title));
    }
}

// --- the calendar ----------------------------------------------------------------------

void TMainForm::SetCalendarDate(TRangeCalendar& calendar, double start) {
    try {
        // The time is shifted before the day is taken, as the shift can cross midnight: with one
        // hour added, a start at 23:30 falls on the next day.
        const QDate day = ToQDate(AddDaylightSaving(start));
        // Start and end are set to the same day with multiple selection off, and it is then
        // allowed again so that the user can select a range.
        calendar.SetMultiSelect(false);
        calendar.SetDate(day);
        calendar.SetSelectionEnd(day);
        calendar.SetMultiSelect(true);
    } catch (const std::exception&) {
        // A day the calendar cannot show keeps the old one.
    }
}

// Redraws chart, grid columns and cursor values from the period the archive already has. It
// neither loads a period nor touches the calendar.
void TMainForm::ShowPeriod() {
    RebuildTrend();
    RebuildGridColumns();
    UpdateCursorValues();
    ScrollTableToValues();
}

// For a period that did not come from the calendar: the calendar is moved to its first day before
// everything is redrawn.
void TMainForm::ShowNewPeriod() {
    SetCalendarDate(*MonthCalendar1, FArchive->Period.StartTime);
    ShowPeriod();
}

// Turns the selected days into a period and loads it. It calls ShowPeriod and not ShowNewPeriod,
// which would shrink a selection of several days to the first one.
void TMainForm::MonthCalendar1Click() {
    try {
        const TRecorderPeriod period =
            CalendarPeriod(FromQDate(MonthCalendar1->SelectionStart()), FromQDate(MonthCalendar1->SelectionEnd()));
        FArchive->SetPeriod(period.Start, period.Stop);
    } catch (const std::exception& e) {
        Prompt().ShowException(e);
    }
    // Also runs after a failure, so the window shows whatever period the archive holds then.
    ShowPeriod();
}

// --- the pagers ----------------------------------------------------------------------------

bool TMainForm::PagerHasList(TPager pager) {
    // The usual way out: a filled list returns true without a question. The labels pager does not
    // come here, so any pager but Tapes is treated as the event one.
    if (!PagerListEmpty(*FArchive, pager)) return true;
    const bool tapes = pager == TPager::Tapes;
    if (MessageBox(this, tapes ? EmptyChannelsText : EmptyEventDevicesText, ApplicationTitle(), TMsgButtons::YesNoCancel,
                   TMsgIcon::Question, mrNone, true) == mrYes) {
        // The view's lists are read again only if the edit went through, whereas the row of the
        // view is refreshed in either case.
        if (InViewTransaction([&] { return EditView(tapes ? ChannelsPage : EventDevicesPage); })) RefreshViewLists();
        RefreshKeepingRow(FDataModule->dsView);
    }
    // False even when the user has just filled the list: the command that led here is dropped and
    // has to be given again.
    return false;
}

// Common handler of all twelve paging actions. The labels pager has no list that could be empty,
// so it skips that check.
void TMainForm::PageActionExecute(TPager pager, TPageStep step) {
    try {
        if (pager != TPager::Labels && !PagerHasList(pager)) return;
        const double first = FromQDate(MonthCalendar1->SelectionStart());
        const double last = FromQDate(MonthCalendar1->SelectionEnd());
        // PageArchive gets the selected days as the point to page from. If it returns false,
        // neither the calendar nor the chart is touched.
        if (PageArchive(*FArchive, pager, step, first, last)) ShowNewPeriod();
    } catch (const std::exception& e) {
        Prompt().ShowException(e);
    }
}

// Refreshes more than the grid: labels, chart and cursor values are renewed as well.
void TMainForm::TapeListRefreshActionExecute() {
    try {
        if (!PagerHasList(TPager::Tapes)) return;
        RefreshKeepingRow(FDataModule->dsTapeList);
        // Labels are loaded before the chart is rebuilt, so that the chart is drawn with the new
        // ones. The label commands below keep the same order.
        FArchive->LoadLabels();
        RebuildTrend();
        UpdateCursorValues();
    } catch (const std::exception& e) {
        Prompt().ShowException(e);
    }
}

// Only the grid is refreshed here; labels and chart are left alone.
void TMainForm::EventRefreshActionExecute() {
    try {
        if (!PagerHasList(TPager::Events)) return;
        RefreshKeepingRow(FDataModule->dsEventLog);
    } catch (const std::exception& e) {
        Prompt().ShowException(e);
    }
}

void TMainForm::LabelsRefreshActionExecute() {
    try {
        RefreshKeepingRow(FDataModule->dsLabels);
        FArchive->LoadLabels();
        RebuildTrend();
    } catch (const std::exception& e) {
        Prompt().ShowException(e);
    }
}

// There is no pager for these records, hence no check for an empty list.
void TMainForm::ReportRefreshActionExecute() {
    try {
        RefreshKeepingRow(FDataModule->dsReport);
    } catch (const std::exception& e) {
        Prompt().ShowException(e);
    }
}

// --- labels --------------------------------------------------------------------------------

void TMainForm::FollowLabelsGrid() {
    // FollowGridRows reacts only when the current row changes. This brings the set to the grid's
    // row right before a command uses it, and without a current row the set stays where it is.
    const QModelIndex current = FGrids[5]->currentIndex();
    if (current.isValid()) FGridModels[5]->SetCurrentRow(current.row());
}

// The row is fixed before the question, so the label deleted is the one marked in the grid. Any
// answer but Yes leaves it in place.
void TMainForm::LabelDeleteActionExecute() {
    FollowLabelsGrid();
    if (MessageBox(this, "Удалить метку?", ApplicationTitle(), TMsgButtons::YesNoCancel, TMsgIcon::Question, mrNo) != mrYes)
        return;
    try {
        FDataModule->dsLabels.Delete();
        FArchive->LoadLabels();
        RebuildTrend();
    } catch (const std::exception& e) {
        Prompt().ShowException(e);
    }
}

// The label dialog over the labels set's pending row; the pickers carry
// the local date and time.
bool TMainForm::ShowLabelDialog(TLabelPickers& pickers) {
    // Both pickers are made on first use and kept for later labels, whereas the label dialog
    // itself is new each time.
    if (!FLabelDevices) FLabelDevices = new TDeviceSelectDialog(*FDataModule, this);
    if (!FLabelChannels) FLabelChannels = new TChannelSelectDialog(*FDataModule, this);
    TLabelDialog dialog(FDataModule->dsLabels, *FLabelDevices, *FLabelChannels, this);
    dialog.DateTimePicker1->setDate(ToQDate(pickers.Date));
    // The fraction of a day becomes milliseconds: 0.75 gives 64,800,000, which is 18:00. Rounding
    // keeps an inexact double from landing a millisecond early.
    dialog.DateTimePicker2->setTime(QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::lround(pickers.Time * 86'400'000.0))));
    // On a cancel the pickers keep the values they came with.
    if (dialog.exec() != QDialog::Accepted) return false;
    pickers.Date = FromQDate(dialog.DateTimePicker1->date());
    // The reverse of the conversion above: 18:00 becomes 0.75 again.
    pickers.Time = dialog.DateTimePicker2->time().msecsSinceStartOfDay() / 86'400'000.0;
    return true;
}

// Adds, copies or edits a label: it works out a starting time, runs the dialog through
// RunLabelEdit and then renews grid and chart.
void TMainForm::LabelActionExecute(TLabelEdit kind) {
    try {
        // A new label refers to no existing row; copy and edit must work on the one marked in the
        // grid.
        if (kind != TLabelEdit::Add) FollowLabelsGrid();
        const auto& g = FTrendView->Geometry();
        // The cursor is asked for its time only while it is shown; otherwise an empty time is
        // passed along with the false flag.
        const double now = NewLabelTime(FArchive->Period, g.ShowCursor,
                                        g.ShowCursor ? FTrendView->GetCursorTime() : RegArchive::ArchiveTime(), rtl::Now());
        // RunLabelDialog, when set, replaces the window; both take the pickers and return whether
        // the label was accepted.
        const TLabelDialogRun dialog =
            RunLabelDialog ? RunLabelDialog : TLabelDialogRun([this](TLabelPickers& p) { return ShowLabelDialog(p); });
        // False means no label was written, so grid and chart need no refresh.
        if (!RunLabelEdit(FDataModule->dsLabels, kind, now, dialog)) return;
        RefreshKeepingRow(FDataModule->dsLabels);
        FArchive->LoadLabels();
        RebuildTrend();
    } catch (const std::exception& e) {
        Prompt().ShowException(e);
    }
}

}  // namespace Viewer
