#include "viewer/core/Exportrun.h"

#include <algorithm>
#include <cstdio>

#include "archivemodel/Fieldtexts.h"
#include "archivemodel/Regarchive.h"
#include "base/Registratortime.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "viewer/core/Datamodule.h"
#include "viewer/core/Rowsetedit.h"

namespace Viewer {

namespace {

constexpr const char* ExportDevicesSQL =
    "SELECT DISTINCT\n"
    "  history_event.device_id\n"
    "  , device.name AS dev_name, device.serial, device.model\n"
    "FROM\n"
    "  history_event join device on device.id = history_event.device_id\n"
    "WHERE history_event.history_id=:history_id";

std::size_t ColumnOf(const RegArchive::TRegDataSet& set, std::string_view name) {
    const int index = set.FieldIndex(name);
    if (index < 0) throw Db::EDatabaseError(rtl::Format("Field '%s' not found", std::string(name)));
    return static_cast<std::size_t>(index);
}

bool Qualifies(std::int32_t chType, TExportChannels which) {
    switch (which) {
        case TExportChannels::Measurements:
            return chType >= 0 && chType <= 3;
        case TExportChannels::Totalisers:
            return chType == 4 || chType == 5;
        case TExportChannels::AnalogInputs:
            return chType == 0;
    }
    return false;
}

std::string TmpName(const std::string& file) { return rtl::ChangeFileExt(file, ".tmp"); }

std::vector<std::string> TmpFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    const std::string where = folder.empty() ? "." : folder;
    // A missing folder fails the export itself, with its own message.
    if (!rtl::DirectoryExists(where)) return names;
    for (const rtl::TSearchRec& r : rtl::FindFiles(where, "*.tmp", 0))
        names.push_back(r.Name);
    return names;
}

}  // namespace

std::vector<TExportListItem> ExportChannelItems(const TRowSetEditor& channels, const RegArchive::TRegArchive& archive,
                                                TExportChannels which) {
    std::vector<TExportListItem> items;
    const RegArchive::TRegDataSet& set = channels.Set();
    if (!set.Active() || set.IsEmpty()) return items;
    const std::size_t id = ColumnOf(set, "ID"), chinfo = ColumnOf(set, "chinfo_id"), type = ColumnOf(set, "ch_type"),
                      dev = ColumnOf(set, "devname"), shortName = ColumnOf(set, "ChannelName"),
                      name = ColumnOf(set, "chname"), comment = ColumnOf(set, "description");
    // Rows are read where they stand: the current row, and with it the
    // lists that follow it, never moves.
    for (std::size_t p = 0; p < channels.RowCount(); ++p) {
        const std::size_t row = channels.RowAt(p);
        if (!Qualifies(set.Value(row, type).AsInteger(), which)) continue;
        TExportListItem item;
        item.Id = set.Value(row, chinfo).AsLargeInt();
        item.Checked = archive.GetTrendFlag(set.Value(row, id).AsLargeInt());
        item.Device = channels.CellText(row, dev);
        const std::string channelName = set.Value(row, name).AsString();
        item.Channel = set.Value(row, shortName).AsString();
        if (!channelName.empty()) item.Channel = rtl::Format("%s (%s)", item.Channel, channelName);
        item.Comment = set.Value(row, comment).AsString();
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<TExportListItem> ExportDeviceItems(Db::TConnection& connection, std::int64_t historyId) {
    Db::TQuery q(&connection);
    q.SetSQL(ExportDevicesSQL);
    q.ParamByName("history_id").SetLargeInt(historyId);
    return Db::ReadQuery(q, [&] {
        std::vector<TExportListItem> items;
        for (; !q.Eof(); q.Next()) {
            TExportListItem item;
            item.Id = q.FieldByName("device_id").AsLargeInt();
            RegArchive::DeviceNameFieldText(q.FieldByName("dev_name"), q.FieldByName("serial"), q.FieldByName("model"),
                                            item.Device);
            items.push_back(std::move(item));
        }
        return items;
    });
}

int ExportSeparatorKind(int filterIndex) { return filterIndex == 1 || filterIndex == 2 ? filterIndex - 1 : -1; }

const TCsvEncoding* ExportEncodingOfIndex(int index) {
    if (index == -1) index = 2;
    if (index < 0 || index > 2) return nullptr;
    return &RegArchive::ExportEncoding(index);
}

std::string ExportProposedName(const std::string& viewName) { return rtl::MakeValidFileName(viewName); }

void SetExportRange(RegArchive::TExportCtx& settings, rtl::TDateTime start, rtl::TDateTime end) {
    settings.TBegin = RemoveDaylightSaving(start);
    settings.TEnd = RemoveDaylightSaving(end);
}

// --- the runner ---------------------------------------------------------------------

TExportRunner::TExportRunner() {
    OnDone = [this](TWorkThread*, bool) {
        if (!Error().empty())
            FState = TExportState::Error;
        else if (FCancel.load())
            FState = TExportState::Cancelled;
        else
            FState = TExportState::Done;
        // Signalled even when the handler raises.
        struct TSignal {
            rtl::TEvent& Event;
            ~TSignal() { Event.SetEvent(); }
        } signal{FFinished};
        if (OnFinished) OnFinished(*this);
    };
}

TExportRunner::~TExportRunner() { TerminateAndWait(); }

bool TExportRunner::Start(TExportRoutine routine, const Db::TConnection& like, RegArchive::TExportCtx& settings,
                          bool staged) {
    if (FState.load() == TExportState::Running) return false;
    FRoutine = std::move(routine);
    CopyConnectionSettings(like, FConnection);
    FSettings = &settings;
    FTarget = settings.FileName;
    FStaged = staged;
    FTmpBefore = TmpFilesIn(rtl::ExtractFilePath(FTarget));
    FProgress = 0;
    FCancel = false;
    FState = TExportState::Running;
    FFinished.ResetEvent();
    if (TWorkThread::Run()) return true;
    FState = TExportState::Idle;
    return false;
}

void TExportRunner::RequestCancel() {
    FCancel = true;
    Cancel();
}

void TExportRunner::WaitFinished() { WaitServingMainThread(FFinished); }

void TExportRunner::DoWork() {
    try {
        Write();
    } catch (const rtl::Exception&) {
        RemoveLeftovers();
        throw;
    } catch (const std::exception& e) {
        // Every failure of the routine ends the run in the error state.
        RemoveLeftovers();
        throw rtl::Exception(std::string(e.what()));
    }
    if (FCancel.load()) RemoveLeftovers();
}

void TExportRunner::Write() {
    if (FCancel.load()) return;
    FConnection.Connect();
    struct TRestore {
        RegArchive::TExportCtx& Settings;
        std::string Name;
        Db::TConnection& Connection;
        ~TRestore() {
            Settings.FileName = Name;
            Connection.Disconnect();
        }
    } restore{*FSettings, FTarget, FConnection};
    if (FStaged) FSettings->FileName = TmpName(FTarget);
    FRoutine(FConnection, *FSettings, FProgress, FCancel);
    if (FStaged && !FCancel.load() && rtl::FileExists(FSettings->FileName)) {
        // Replaces the target in one step: it is either the old file or
        // the whole new one.
        if (std::rename(FSettings->FileName.c_str(), FTarget.c_str()) != 0) rtl::RaiseLastOSError();
    }
}

void TExportRunner::RemoveLeftovers() const {
    const std::string folder = rtl::ExtractFilePath(FTarget);
    for (const std::string& name : TmpFilesIn(folder))
        if (std::find(FTmpBefore.begin(), FTmpBefore.end(), name) == FTmpBefore.end())
            rtl::DeleteFile(folder + name);
}

}  // namespace Viewer
