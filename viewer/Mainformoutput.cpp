// The main window's output commands: the four text exports of the archive
// behind the progress window, the printed report, the configuration stored
// with a tape and the chart's print.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDateEdit>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>

#include "archivemodel/Measurementexport.h"
#include "archivemodel/Regarchive.h"
#include "report/Reportengine.h"
#include "report/widgets/Reportpreview.h"
#include "report/widgets/Reporttemplatepane.h"
#include "archivemodel/Recordexports.h"
#include "base/Prompt.h"
#include "platform/Format.h"
#include "platform/RegistryIniFile.h"
#include "ui/Actionupdater.h"
#include "ui/Messageboxes.h"
#include "ui/Qtext.h"
#include "ui/Regprogressdialogunit.h"
#include "ui/Savetextdialog.h"
#include "viewer/Exportdialogs.h"
#include "viewer/Mainform.h"
#include "viewer/Rangecalendar.h"
#include "viewer/Reportdialog.h"
#include "viewer/Viewconfigdialog.h"
#include "viewer/core/Trendpreviewer.h"
#include "viewer/trend/Printsettingsdialog.h"
#include "viewer/trend/Trendview.h"
#include "viewer/core/Datamodule.h"

#include <filesystem>

namespace Viewer {

namespace {

// The settings store the text itself, not an index. For an editable box this also returns what was
// typed in by hand.
std::string S(const QComboBox* box) { return box->currentText().toStdString(); }

// Puts the stored formats into the dialog before it is shown; GetFormats is the way back. In a box
// that is not editable, setCurrentText changes nothing when no item matches, so the box then keeps
// its earlier choice.
void SetFormats(TExportDialogBase& dialog, const RegArchive::TExportCtx& settings) {
    dialog.ComboBox2->setCurrentText(Q(settings.DateFmt));
    dialog.ComboBox3->setCurrentText(Q(settings.TimeFmt));
}

// The exports call this only after both the dialog and the file question were accepted, so a
// cancelled export keeps the formats of the previous one.
void GetFormats(const TExportDialogBase& dialog, RegArchive::TExportCtx& settings) {
    settings.DateFmt = S(dialog.ComboBox2);
    settings.TimeFmt = S(dialog.ComboBox3);
}

// The list works with 64-bit ids and the export settings with 32-bit ones, so the ids put into a
// list must fit in 32 bits.
std::vector<std::int32_t> CheckedIds(const TExportDialogBase& dialog) {
    std::vector<std::int32_t> ids;
    // A dialog with no list to check has a null ListView1 and gives an empty vector.
    if (dialog.ListView1)
        for (std::int64_t id : dialog.ListView1->CheckedIds()) ids.push_back(static_cast<std::int32_t>(id));
    return ids;
}

// The measurement export's routine with the signature of the others.
void ExportValues(Db::TConnection& c, const RegArchive::TExportCtx& s, RegArchive::TExportProgress& progress,
                  const RegArchive::TExportCancel& cancel) {
    // This routine takes the progress and the cancel flag as pointers, hence the adapter.
    // RunExport can then start it like the other three.
    RegArchive::ExportMeasurements(c, s, &progress, &cancel);
}

}  // namespace

// Binds each output command to its handler and to the condition that enables it. The handlers read
// the current row of qView or qTapeList without testing it again, so they rely on these
// conditions; a new command that reads those sets needs a matching one.
void TMainForm::SetUpOutputActions() {
    // Each command needs a current view.
    const auto view = [this] {
        // The order matters: the data module pointer is tested before its query is touched, and
        // IsEmpty is asked only of an active set.
        return FArchive->IsConnected() && FDataModule && FDataModule->qView.Active() && !FDataModule->qView.IsEmpty();
    };
    // A failure before or after a run (a list that cannot be read, a
    // period that cannot be printed) is shown, never passed to the loop.
    const auto guarded = [this](const std::string& name, void (TMainForm::*handler)()) {
        // The handler pointer is captured by value because the action fires long after this
        // function has returned.
        return On(name, [this, handler] {
            try {
                (this->*handler)();
            } catch (const std::exception& e) {
                Prompt().ShowException(e);
            }
        });
    };
    FUpdater->Add(guarded("ExportDataAction", &TMainForm::ExportDataActionExecute), view);
    FUpdater->Add(guarded("ExportTagsAction", &TMainForm::ExportTagsActionExecute), view);
    FUpdater->Add(guarded("ExportEventLogAction", &TMainForm::ExportEventLogActionExecute), view);
    FUpdater->Add(guarded("ExportReportAction", &TMainForm::ExportReportActionExecute), view);
    FUpdater->Add(guarded("ReportAction", &TMainForm::ReportActionExecute), view);
    // Follows the current row of the tape list and not the view, since the handler takes its ID
    // from there.
    FUpdater->Add(guarded("ViewTapeConfigAction", &TMainForm::ViewTapeConfigActionExecute), [this] {
        return FArchive->IsConnected() && FDataModule && FDataModule->qTapeList.Active() &&
               !FDataModule->qTapeList.IsEmpty();
    });
    // Besides the view, printing needs a period that is set: the handler turns its start and stop
    // into calendar days.
    FUpdater->Add(guarded("ChartPrintAction", &TMainForm::ChartPrintActionExecute),
                  [this, view] { return view() && !FArchive->Period.IsUnset(); });
}

void TMainForm::ViewTapeConfigActionExecute() {
    // Reports its own errors; the configuration and the window go with
    // the call whatever happens.
    ShowStoredTapeConfig(this, *FArchive->Connection, FDataModule->qTapeList.FieldByName("ID").AsLargeInt());
}

// Hands RunTrendPrint a previewer, the settings store and a callback that fills the previewer from
// the chart on screen. The previewer and the store are locals, so nothing may hold on to them
// after the call.
void TMainForm::ChartPrintActionExecute() {
    TrendView::TTrendPreviewer previewer;
    rtl::TRegistryIniFile store(ViewerKey, rtl::KEY_ALL_ACCESS);
    // Reads the chart and the archive when it is called, not when it is created, so each call
    // picks up the geometry, period and labels of that moment.
    const auto feed = [this](TrendView::TTrendPreviewer& p) {
        const auto& g = FTrendView->Geometry();
        p.Direction = g.Direction;
        p.TimeDirection = g.TimeDirection;
        p.TrendMode = g.TrendMode;
        p.Settings.ShowTags = FTrendView->Style.ShowTags;
        p.Source = TrendView::PrintSourceFromPeriod(FArchive->Period, FArchive->LabelList(),
                                                    FDataModule->qView.FieldByName("name").AsString(),
                                                    FTrendView->TagFormat);
    };
    // Reduces a point of the archive's time to its day, dropping the time of day. The print gets
    // two ranges this way: the days selected in the calendar and the days the loaded period
    // covers.
    const auto day = [](RegArchive::ArchiveTime t) { return DateOf(RegArchive::ArchiveTimeToDateTime(t)); };
    TrendView::RunTrendPrint(this, previewer, store, feed, MonthCalendar1->SelectionStart(),
                             MonthCalendar1->SelectionEnd(), day(FArchive->Period.Start), day(FArchive->Period.Stop));
}

// The window is made on first use and kept for later exports. It therefore still holds the lines
// of the last run until RunExport resets it.
TProgressDialog& TMainForm::ExportProgress() {
    if (!ProgressDialog) ProgressDialog = new TProgressDialog(this);
    return *ProgressDialog;
}

// Rebuilds the list from scratch, so the check marks come from the items and not from what was
// checked when the dialog was last open.
void TMainForm::FillExportList(TCheckListView& list, const std::vector<TExportListItem>& items) {
    // Repainting is off while the rows are added, to avoid a redraw per row; it must be switched
    // on again below, or the list would stay frozen.
    list.setUpdatesEnabled(false);
    list.clear();
    for (const TExportListItem& item : items) {
        QStringList texts{Q(item.Device)};
        // A list with a single column shows the device alone; the channel and the comment are
        // added only where there are columns for them.
        if (list.columnCount() > 1) texts << Q(item.Channel) << Q(item.Comment);
        list.AddRow(texts, item.Id, item.Checked);
    }
    list.setUpdatesEnabled(true);
    list.UpdateActions();
}

namespace {

// The calendar's selected days as a dialog's range.
template <class Dialog>
void SetDaysOf(const TRangeCalendar& calendar, Dialog& dialog) {
    // A template because the export dialogs and the report dialog both use it; it asks nothing of
    // a dialog but SetRangeDates.
    const TDayRange days = CalendarDayRange(DayOf(calendar.SelectionStart()), DayOf(calendar.SelectionEnd()));
    dialog.SetRangeDates(days.Start, days.End);
}

}  // namespace

// The range is set from the calendar before every showing, so a range changed in the dialog serves
// one export and is not remembered.
bool TMainForm::ShowExportDialog(TExportDialogBase& dialog) {
    SetDaysOf(*MonthCalendar1, dialog);
    return dialog.exec() == QDialog::Accepted;
}

// Asks for the target file and puts name, separator and encoding into the settings. Nothing is
// written to the settings or to the remembered indexes until all checks have passed, so a false
// result leaves both as they were.
bool TMainForm::AskExportFile(RegArchive::TExportCtx& settings) {
    TSaveTextFileDialog save;
    save.DefaultExt = QStringLiteral("txt");
    save.Filter = QStringLiteral(
        "Текстовый файл (с разделителями табуляции) (*.txt)|*.txt|CSV (разделители - точка с запятой) (*.csv)|*.csv");
    save.FilterIndex = FExportFormatIndex;
    save.EncodingIndex = FExportEncodingIndex;
    save.FileName = Q(ExportProposedName(FDataModule->qView.FieldByName("name").AsString()));
    // RunSaveTextDialog, when set, replaces the window and gets the same prepared dialog object;
    // its answer is treated exactly like that of Execute.
    if (!(RunSaveTextDialog ? RunSaveTextDialog(save) : save.Execute(this))) return false;
    const int kind = ExportSeparatorKind(save.FilterIndex);
    const TCsvEncoding* encoding = ExportEncodingOfIndex(save.EncodingIndex);
    // A filter without a separator kind or an index without an encoding ends the export just as a
    // cancel does, with no message.
    if (kind < 0 || !encoding) return false;
    FExportFormatIndex = save.FilterIndex;
    // A negative index can get this far if an encoding was found for it. It is remembered as 2, so
    // the next dialog starts from a valid number: -1 becomes 2, while 1 stays 1.
    FExportEncodingIndex = save.EncodingIndex < 0 ? 2 : save.EncodingIndex;
    settings.SetSeparatorKind(kind);
    settings.Encoding = encoding;
    settings.FileName = save.FileName.toStdString();
    return true;
}

// Runs one export from start to end: it prepares the progress window, starts the runner, holds the
// user in the modal window and returns only when the run is over. ExportThreadDone closes the
// window on success, ExportCancel on a cancel.
void TMainForm::RunExport(TExportDialogBase& dialog, RegArchive::TExportCtx& settings, const char* firstLine,
                          TExportRoutine routine, bool staged) {
    TProgressDialog& progress = ExportProgress();
    progress.setWindowTitle(dialog.windowTitle());
    progress.Reset();
    progress.ProgressBar1->setRange(0, 100);
    progress.ProgressBar1->setValue(0);
    progress.AddLine(firstLine);
    progress.OnCancel = [this](TProgressDialog*) { ExportCancel(); };
    // Must come before Start, which takes the settings with the range already in them.
    SetExportRange(settings, dialog.RangeStart(), dialog.RangeEnd());

    TExportRunner runner;
    // Set before Start, so that even a run that ends at once is reported.
    runner.OnFinished = [this](TExportRunner& r) { ExportThreadDone(r); };
    if (!runner.Start(std::move(routine), *FArchive->Connection, settings, staged)) return;
    // Any result but mrOk asks the runner to stop. This is where a cancel reaches the run, as
    // ExportCancel itself only closes the window.
    if (progress.exec() != mrOk) runner.RequestCancel();
    // The runner is a local and its callback is handed a reference to it, so the function must not
    // return before the run has ended.
    runner.WaitFinished();
    progress.OnCancel = nullptr;
}

// Called through OnFinished when the run is over. It brings the bar to the last progress value and
// then acts on the final state.
void TMainForm::ExportThreadDone(TExportRunner& runner) {
    TProgressDialog& progress = ExportProgress();
    progress.ProgressBar1->setValue(runner.Progress());
    switch (runner.State()) {
        case TExportState::Done:
            progress.AddLine("готово");
            progress.Finish(0);
            break;
        case TExportState::Error:
            // The error is shown in a message of its own, so it is seen even if the progress
            // window has been closed meanwhile; only the call to Finish depends on the window
            // being visible.
            Prompt().ShowError(runner.Error());
            progress.AddLine("ошибка: " + runner.Error());
            // Kept open: its button closes it.
            if (progress.isVisible()) progress.Finish(3);
            break;
        default:
            // A cancel: the progress window is already closing.
            break;
    }
}

// Writes the line and ends the modal loop with mrCancel. RunExport sees that result and then
// passes the request on to the runner.
void TMainForm::ExportCancel() {
    TProgressDialog& progress = ExportProgress();
    progress.AddLine("отмена");
    progress.Finish(mrCancel);
}

// --- the printed report ---------------------------------------------------------

Report::TReport& TMainForm::ReportEngine() {
    // One engine serves every report, so it still holds the previous template; ReportActionExecute
    // clears it or loads a file before each use.
    if (!frxReport1) frxReport1 = std::make_shared<Report::TReport>();
    return *frxReport1;
}

// Copies the dialog's answers into the remembered fields first and builds the request from them,
// so the next dialog opens with the same choices. ReportDialog must already exist.
TReportRequest TMainForm::ReadReportDialog() {
    TReportDialog& d = *ReportDialog;
    FLastReportFile = d.Edit3->text().toStdString();
    FReportSplit = d.CheckBox1->isChecked();
    FReportSplitPeriod = d.SubtotalMinutes();
    FTTLReportPeriods = static_cast<TTTLReportPeriods>(d.TotaliserKinds());
    TReportRequest q;
    q.Start = d.RangeStart();
    q.End = d.RangeEnd();
    // Zero means no subtotals. With 60 minutes set and the box unchecked the request gets 0, while
    // FReportSplitPeriod keeps 60 for the next time.
    q.SplitMinutes = FReportSplit ? FReportSplitPeriod : 0;
    q.Channels = d.ListView1->CheckedIds();
    q.Periods = FTTLReportPeriods;
    q.ViewId = FDataModule->qView.FieldByName("id").AsLargeInt();
    q.ViewName = FDataModule->qView.FieldByName("name").AsString();
    return q;
}

// Shows the editor or the preview, modally in both cases. It must run between the feed's Fill and
// ClearDatasets, since Prepare needs the data attached.
void TMainForm::ShowReportOrEditor(bool design) {
    Report::TReport& report = ReportEngine();
    // When set, this callback replaces both windows and is told by the flag which one was wanted.
    if (ShowReport) {
        ShowReport(report, design);
    } else if (design) {
        // A new template starts without a file name, so the remembered file is not offered as its
        // target.
        Report::TReportTemplatePane pane(report, ReportDialog->NewTemplate ? QString() : Q(FLastReportFile), this);
        pane.exec();
        // A template saved under a name of its own is the one to print next.
        if (!pane.FileName().isEmpty()) FLastReportFile = pane.FileName().toStdString();
    } else {
        Report::TReportPreview preview(report.Prepare(), this);
        preview.exec();
    }
}

namespace {

// The archive report that ships with the viewer, written once into the
// viewer's data folder, where it is changed like any template; empty when
// it cannot be written.
std::string ShippedReportTemplate() {
    // The copy lies in the same folder as the settings database.
    const std::filesystem::path file =
        std::filesystem::path(RegArchive::SettingsDatabasePath()).parent_path() / "Отчет по архиву.rrt";
    std::error_code ec;
    // An existing file is returned as it is, which keeps the user's changes to the template. With
    // the error code, a failed lookup does not throw but counts as not found.
    if (std::filesystem::exists(file, ec)) return file.string();
    QFile source(QStringLiteral(":/viewer/Archivereport.rrt"));
    QFile target(QString::fromStdString(file.string()));
    // The resource is opened first: if that fails, the target is never opened and no empty file is
    // left behind.
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)) return {};
    const QByteArray text = source.readAll();
    if (target.write(text) != text.size()) {
        // A partly written file must go, or the next call would find it and return it as the
        // finished template.
        target.remove();
        return {};
    }
    return file.string();
}

}  // namespace

// Runs the report dialog and, for each acceptance, loads the template, feeds the data and shows
// the result. Printing ends the loop, editing returns to the dialog, and a cancel leaves at once.
void TMainForm::ReportActionExecute() {
    if (!ReportDialog) ReportDialog = new TReportDialog(this);
    if (!FReportFeed) FReportFeed = std::make_shared<TReportFeed>(*FDataModule);
    TReportDialog& d = *ReportDialog;
    Report::TReport& report = ReportEngine();
    d.Report = &report;
    SetDaysOf(*MonthCalendar1, d);
    // The shipped template is looked up, and written if need be, only while no file is remembered.
    d.Edit3->setText(Q(FLastReportFile.empty() ? ShippedReportTemplate() : FLastReportFile));
    d.CheckBox1->setChecked(FReportSplit);
    d.SetSubtotalMinutes(FReportSplitPeriod);
    d.SetTotaliserKinds(FTTLReportPeriods);
    FillExportList(*d.ListView1, ExportChannelItems(FDataModule->dsChannel, *FArchive, TExportChannels::AnalogInputs));
    // The template editor comes back to the dialog, to print what was edited.
    for (bool design = true; design;) {
        if (d.exec() != mrOk) return;
        const TReportRequest request = ReadReportDialog();
        // Read before the try block, so a failure does not change the course: after a failed edit
        // the dialog comes back, after a failed print the command ends.
        design = d.DesignMode;
        try {
            if (d.NewTemplate)
                report.Clear();
            else
                report.LoadFromFile(FLastReportFile);
            FReportFeed->Fill(request, report.Data());
            ShowReportOrEditor(design);
        } catch (const std::exception& e) {
            Prompt().ShowException(e);
        }
        // The datasets walk the data module's sets and the figures: neither
        // outlives the report.
        report.Data().ClearDatasets();
        // The figures go after the datasets that walk them. Both calls stand behind the catch, so
        // they also run after a failure.
        FReportFeed->Clear();
        // The editor may have saved the template under another name, which the dialog must show
        // before it opens again.
        d.Edit3->setText(Q(FLastReportFile));
    }
}

// --- the exports --------------------------------------------------------------------

void TMainForm::ExportDataActionExecute() {
    // The dialog is created once and reused, and the settings fill it anew on each call.
    if (!ExportDialog) ExportDialog = new TExportDialog(this);
    TExportDialog& d = *ExportDialog;
    // A reference into FExport: what is stored after acceptance becomes the default of the next
    // export.
    RegArchive::TExportValueCtx& s = FExport.Export;
    SetFormats(d, s);
    d.ComboBox4->setCurrentText(Q(s.NoDataStr));
    d.ComboBox5->setCurrentText(Q(s.BreakStr));
    d.ComboBox6->setCurrentText(Q(s.Discrete0Str));
    d.ComboBox7->setCurrentText(Q(s.Discrete1Str));
    d.CheckBox1->setChecked(s.ShowHeader);
    d.ComboBox8->setCurrentText(Q(s.ChannelFormat));
    d.CheckBox2->setChecked(s.PrintNumber);
    d.ComboBox9->setCurrentText(Q(s.FileNameFormat));
    d.RadioGroup1->SetItemIndex(s.SeparateFiles ? 1 : 0);
    FillExportList(*d.ListView1, ExportChannelItems(FDataModule->dsChannel, *FArchive, TExportChannels::Measurements));
    // The file is asked for only after the dialog was accepted. A refusal at either step returns
    // before the fields below are read back.
    if (!ShowExportDialog(d) || !AskExportFile(s)) return;
    GetFormats(d, s);
    s.NoDataStr = S(d.ComboBox4);
    s.BreakStr = S(d.ComboBox5);
    s.Discrete0Str = S(d.ComboBox6);
    s.Discrete1Str = S(d.ComboBox7);
    s.ShowHeader = d.CheckBox1->isChecked();
    s.ChannelFormat = S(d.ComboBox8);
    s.PrintNumber = d.CheckBox2->isChecked();
    s.FileNameFormat = S(d.ComboBox9);
    // The group's second button, index 1, stands for separate files, matching the 1 set above.
    s.SeparateFiles = d.RadioGroup1->ItemIndex() == 1;
    s.Period = d.PeriodTenths();
    s.HistoryId = FDataModule->qView.FieldByName("id").AsLargeInt();
    s.ViewName = FDataModule->qView.FieldByName("name").AsString();
    s.ChannelIds = CheckedIds(d);
    // The routine writes each file as its ".tmp" itself.
    RunExport(d, s, "экспорт данных...", ExportValues, false);
}

// Labels have no list to choose from, so only the formats and the range are asked for.
void TMainForm::ExportTagsActionExecute() {
    if (!ExportTagsDialog) ExportTagsDialog = new TExportTagsDialog(this);
    TExportTagsDialog& d = *ExportTagsDialog;
    RegArchive::TExportCtx& s = FExport.ExportTags;
    SetFormats(d, s);
    if (!ShowExportDialog(d) || !AskExportFile(s)) return;
    GetFormats(d, s);
    RunExport(d, s, "экспорт меток...", RegArchive::ExportArchiveLabels, true);
}

void TMainForm::ExportEventLogActionExecute() {
    if (!ExportEventLogDialog) ExportEventLogDialog = new TExportEventLogDialog(this);
    TExportEventLogDialog& d = *ExportEventLogDialog;
    RegArchive::TExportEventLogCtx& s = FExport.ExportEventLog;
    SetFormats(d, s);
    // The devices are read from the connection for the current view. A failure here is shown by
    // the guard around the handler, before the dialog opens.
    FillExportList(*d.ListView1, ExportDeviceItems(*FArchive->Connection, FDataModule->qView.FieldByName("id").AsLargeInt()));
    if (!ShowExportDialog(d) || !AskExportFile(s)) return;
    GetFormats(d, s);
    s.DeviceIds = CheckedIds(d);
    RunExport(d, s, "экспорт журнала событий...", RegArchive::ExportArchiveEventLog, true);
}

// Works like the data export, but offers only totaliser channels and adds the choice of report
// kinds.
void TMainForm::ExportReportActionExecute() {
    if (!ExportReportDialog) ExportReportDialog = new TExportReportDialog(this);
    TExportReportDialog& d = *ExportReportDialog;
    RegArchive::TExportReportCtx& s = FExport.ExportReport;
    SetFormats(d, s);
    d.ComboBox4->setCurrentText(Q(s.NoDataStr));
    d.ComboBox5->setCurrentText(Q(s.BreakStr));
    d.RadioGroup1->SetItemIndex(s.SeparateFiles ? 1 : 0);
    d.SetReportKinds(s.Reports);
    FillExportList(*d.ListView1, ExportChannelItems(FDataModule->dsChannel, *FArchive, TExportChannels::Totalisers));
    if (!ShowExportDialog(d) || !AskExportFile(s)) return;
    GetFormats(d, s);
    s.NoDataStr = S(d.ComboBox4);
    s.BreakStr = S(d.ComboBox5);
    // Must be stored before RunExport, whose last argument depends on it: index 1 gives separate
    // files and an unstaged run, index 0 one file and a staged run.
    s.SeparateFiles = d.RadioGroup1->ItemIndex() == 1;
    s.Reports = d.ReportKinds();
    s.HistoryId = FDataModule->qView.FieldByName("id").AsLargeInt();
    s.ChannelIds = CheckedIds(d);
    // A file per channel is named after the target: it cannot be staged.
    RunExport(d, s, "экспорт данных отчета...", RegArchive::ExportArchiveReports, !s.SeparateFiles);
}

}  // namespace Viewer
