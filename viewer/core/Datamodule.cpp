#include "viewer/core/Datamodule.h"

#include "archivemodel/Archivetime.h"
#include "archivemodel/Fieldtexts.h"
#include "base/Mbtimestamp.h"
#include "viewer/core/Datamodulesql.h"
#include "viewer/core/Viewedit.h"
#include "viewer/core/Viewerfieldtexts.h"

namespace Viewer {

namespace {

using RegArchive::TRegDataSet;
using RegArchive::TRegRecord;

TUpdateStatements ViewStatements() {
    return {Sql::ViewInsert, Sql::ViewUpdate, Sql::ViewDelete, Sql::ViewRefresh, Sql::ViewLock};
}
TUpdateStatements AnChStatements() {
    return {Sql::AnChInsert, Sql::AnChUpdate, Sql::ChDelete, Sql::AnChRefresh, {}};
}
TUpdateStatements DnChStatements() {
    return {Sql::DnChInsert, Sql::DnChUpdate, Sql::ChDelete, Sql::DnChRefresh, {}};
}
TUpdateStatements EventStatements() {
    return {Sql::EventInsert, Sql::EventUpdate, Sql::EventDelete, Sql::EventRefresh, {}};
}
TUpdateStatements LabelsStatements() {
    return {Sql::LabelsInsert, Sql::LabelsUpdate, Sql::LabelsDelete, Sql::LabelsRefresh, {}};
}

// --- display texts -------------------------------------------------------------

// The device text whether shown or edited.
TFieldInfo DeviceAlways(std::string label = {}) {
    TFieldInfo info{std::move(label), [](const TRowRef& r, const Db::TValue&, bool) {
                        return FieldTextOf(RegArchive::DeviceNameFieldText, r.Read(0), r.Read(1), r.Read(2));
                    }};
    info.Reads = {"devname", "serial", "model"};
    return info;
}

// The device text when shown, the stored name when edited.
TFieldInfo DeviceShown(std::string label = {}) {
    TFieldInfo info{std::move(label), [](const TRowRef& r, const Db::TValue& f, bool display) {
                        return display ? FieldTextOf(RegArchive::DeviceNameFieldText, f, r.Read(0), r.Read(1))
                                       : f.AsString();
                    }};
    info.Reads = {"serial", "model"};
    return info;
}

// The short tag when shown and known, else the stored number.
TFieldInfo ChannelKindShort(std::string label = {}) {
    TFieldInfo info{std::move(label), [](const TRowRef& r, const Db::TValue& f, bool display) {
                        const std::string tag = FieldTextOf(RegArchive::ChannelFieldText, f, r.Read(0), r.Read(1),
                                                            r.Read(2));
                        return display && !tag.empty() ? tag : f.AsString();
                    }};
    info.Reads = {"ch_index", "s_type", "s_index"};
    info.ReadOnly = true;
    info.LeftAligned = true;
    return info;
}

TFieldInfo ChannelKindText(std::string label) {
    TFieldInfo info{std::move(label), [](const TRowRef& r, const Db::TValue& f, bool) {
                        return FieldTextOf(RegArchive::ChannelFieldText, f, r.Read(0), r.Read(1), r.Read(2));
                    }};
    info.Reads = {"ch_index", "s_type", "s_index"};
    info.ReadOnly = true;
    info.LeftAligned = true;
    return info;
}

TFieldInfo Labelled(std::string label, bool readOnly = true) {
    TFieldInfo info{std::move(label), {}};
    info.ReadOnly = readOnly;
    return info;
}

TFieldInfo Check(std::string label = {}) {
    TFieldInfo info{std::move(label), {}};
    info.Boolean = true;
    info.ReadOnly = true;
    return info;
}

template <class F>
TFieldInfo Text(std::string label, std::vector<std::string> reads, F f) {
    TFieldInfo info{std::move(label), [f](const TRowRef& r, const Db::TValue& field, bool) { return f(r, field); }};
    info.ReadOnly = true;
    info.Reads = std::move(reads);
    return info;
}

template <class F>
TFieldInfo Text(std::string label, F f) {
    return Text(std::move(label), {}, std::move(f));
}

// --- calculated fields ---------------------------------------------------------

// Reads ch_type, ch_index, s_type, s_index.
void ChannelNameColumn(const TRegRecord& row, Db::TField& out) {
    const Db::TValue& type = row.Field(0);
    const Db::TValue& index = row.Field(1);
    if (type.IsNull() || index.IsNull()) return;
    const Db::TValue& sType = row.Field(2);
    const Db::TValue& sIndex = row.Field(3);
    out.SetTextValue(ChannelNameText(type.AsInteger(), index.AsInteger(), sType.IsNull() ? 0 : sType.AsInteger(),
                                     sIndex.IsNull() ? 0 : sIndex.AsInteger()));
}

// Each of these reads the one time column it is added with.
template <void (*Format)(const Db::TValue&, std::string&)>
void TimeText(const TRegRecord& row, Db::TField& out) {
    const Db::TValue& t = row.Field(0);
    if (!t.IsNull()) out.SetTextValue(FieldTextOf(Format, t));
}

// The date-time of a stamp in summer time; an impossible stamp stays NULL
// rather than failing the whole report.
void SetSummerDateTime(const TMbTimeStamp& stamp, Db::TField& out) {
    try {
        out.SetFloatValue(MbTimeStampToDateTime(MbTimeStampToSummerTime(stamp)));
    } catch (const rtl::EConvertError&) {
    }
}

void EventDateTime(const TRegRecord& row, Db::TField& out) {
    const Db::TValue& t = row.Field(0);
    if (!t.IsNull()) SetSummerDateTime(RegArchive::ArchiveTime::FromColumn(t.AsLargeInt()).Stamp(), out);
}

void ReportTimeColumn(const TRegRecord& row, Db::TField& out) {
    const Db::TValue& t = row.Field(0);
    if (t.IsNull()) return;
    const auto minutes = static_cast<RegArchive::MinuteTime>(t.AsLargeInt());
    SetSummerDateTime(RegArchive::UnpackMinuteTime(minutes).Stamp(), out);
}

// The report's texts of an event row, as the event log page shows them:
// the type, the source (src_type, src_channel, ai_type) and the value (value, prec).
void EventTypeColumn(const TRegRecord& row, Db::TField& out) {
    out.SetTextValue(FieldTextOf(RegArchive::EventTypeFieldText, row.Field(0)));
}

void EventSourceColumn(const TRegRecord& row, Db::TField& out) {
    out.SetTextValue(FieldTextOf(RegArchive::EventSourceFieldText, row.Field(0), row.Field(1), row.Field(2)));
}

void EventValueColumn(const TRegRecord& row, Db::TField& out) {
    out.SetTextValue(FieldTextOf(RegArchive::EventValueFieldText, row.Field(0), row.Field(1)));
}

// The recorder as the pages show it (devname, serial, model).
void DeviceNameColumn(const TRegRecord& row, Db::TField& out) {
    out.SetTextValue(FieldTextOf(RegArchive::DeviceNameFieldText, row.Field(0), row.Field(1), row.Field(2)));
}

// A totaliser record's period name, and its value with its decimals and units (value, prec, units).
void ReportPeriodColumn(const TRegRecord& row, Db::TField& out) { out.SetTextValue(RegArchive::ReportPeriodText(row.Field(0))); }

void ReportTotalColumn(const TRegRecord& row, Db::TField& out) {
    std::string text = RegArchive::ReportValueText(row.Field(0), row.Field(1));
    const Db::TValue& units = row.Field(2);
    if (!text.empty() && !units.IsNull() && !units.AsString().empty()) text += " " + units.AsString();
    out.SetTextValue(text);
}

void EventLogTexts(TRowSetEditor& e, bool report) {
    e.SetFieldInfo("serial", Labelled("номер"));
    e.SetFieldInfo("devname", DeviceShown("регистратор"));
    e.SetFieldInfo("event_id", Labelled("№"));
    e.SetFieldInfo("alarm", Check("авария"));
    e.SetFieldInfo("ack", Check("ПТД"));
    e.SetFieldInfo("type", Text("тип", [](const TRowRef&, const Db::TValue& f) { return FieldTextOf(RegArchive::EventTypeFieldText, f); }));
    e.SetFieldInfo("src_type", Text("канал", {"src_channel", "ai_type"}, [](const TRowRef& r, const Db::TValue& f) {
                       return FieldTextOf(RegArchive::EventSourceFieldText, f, r.Read(0), r.Read(1));
                   }));
    e.SetFieldInfo("value", Text("значение", {"prec"}, [](const TRowRef& r, const Db::TValue& f) {
                       return FieldTextOf(RegArchive::EventValueFieldText, f, r.Read(0));
                   }));
    e.SetFieldInfo("chname", Labelled("описание"));
    e.SetFieldInfo("comment", Labelled("Комментарий", report));
}

void LabelTexts(TRowSetEditor& e, bool report) {
    TFieldInfo type = Text("тип", [](const TRowRef&, const Db::TValue& f) { return FieldTextOf(RegArchive::LabelTypeFieldText, f); });
    TFieldInfo tag = Text("ID", [](const TRowRef&, const Db::TValue& f) { return TagIdFieldText(f); });
    type.ReadOnly = tag.ReadOnly = report;
    e.SetFieldInfo("type", std::move(type));
    e.SetFieldInfo("tagid", std::move(tag));
    e.SetFieldInfo("username", Labelled("пользователь", report));
    e.SetFieldInfo("description", Labelled("текст", report));
    e.SetFieldInfo("devname", DeviceAlways("регистратор"));
    e.SetFieldInfo("ch_type", ChannelKindText("канал"));
    e.SetFieldInfo("chname", Labelled("описание"));
}

void ReportTexts(TRowSetEditor& e) {
    e.SetFieldInfo("description", Labelled("описание"));
    e.SetFieldInfo("chname", Labelled("описание"));
    e.SetFieldInfo("devname", DeviceShown("регистратор"));
    e.SetFieldInfo("period", Text("период", [](const TRowRef&, const Db::TValue& f) { return RegArchive::ReportPeriodText(f); }));
    e.SetFieldInfo("counter", Labelled("кол-во"));
}

void ChannelListTexts(TRowSetEditor& e) {
    e.SetFieldInfo("devname", DeviceShown());
    e.SetFieldInfo("ch_type", ChannelKindShort("канал"));
}

}  // namespace

void CopyConnectionSettings(const Db::TConnection& from, Db::TConnection& to) {
    to.Disconnect();
    to.SetProviderName(from.ProviderName());
    to.SetDatabase(from.Database());
    to.SetServer(from.Server());
    to.SetUsername(from.Username());
    // A server login needs its password on the worker's connection too.
    to.SetPassword(from.ConnectParams().Password);
    to.SpecificOptions() = from.SpecificOptions();
}

TDataModule1::TDataModule1(TDetailDelay::TClock clock)
    : FSets(nullptr),
      qView(FSets.View),
      qChannel(FSets.Channel),
      qEventLog(FSets.EventLog),
      qTapeList(FSets.TapeList),
      qLabels(FSets.Labels),
      qReport(FSets.Report),
      dsView(qView, "id", ViewStatements()),
      // Edits of the channel list go back to history_ch by its key.
      dsChannel(qChannel, "ID", {{}, Sql::AnChUpdate, {}, {}, {}}),
      dsAnCh(QueryAnCh, "ID", AnChStatements()),
      dsDnCh(QueryDnCh, "ID", DnChStatements()),
      dsTTLCh(QueryTTLCh, "ID", DnChStatements()),
      dsEvent(QueryEvent, "ID", EventStatements()),
      dsEventLog(qEventLog, "id", {{}, Sql::EventLogUpdate, {}, {}, {}}),
      dsTapeList(qTapeList, "ID"),
      dsLabels(qLabels, "id", LabelsStatements()),
      dsReport(qReport, "ID"),
      dsReportEventLog(qReportEventLog, "id", {{}, Sql::EventLogUpdate, {}, {}, {}}, true),
      dsReportTTL(qReportTTL, "ID", {}, true),
      // Read-only, though it carries the label statements.
      dsReportTags(qReportTags, "tagid", LabelsStatements(), true),
      FDetailDelay(qView, "id", TDetailDelay::DefaultDelay, std::move(clock)) {
    Connection1.SetProviderName(std::string(Db::SQLServerProviderName));
    // The operating-system login, until the server connection dialog picks another.
    Connection1.SpecificOptions().SetValue("Authentication", "auWindows");
    for (TRowSetEditor* e : Editors()) e->Set().SetConnection(&Connection1);
    SetUpStatements();
    SetUpCalculatedFields();
    SetUpTexts();
    SetUpLinks();
    qReport.ParamByName("ch_type_l").SetInteger(4);
    qReport.ParamByName("ch_type_h").SetInteger(5);
}

TDataModule1::~TDataModule1() { FArchive = nullptr; }

std::vector<TRowSetEditor*> TDataModule1::Editors() {
    return {&dsView,  &dsChannel,  &dsAnCh,   &dsDnCh,           &dsTTLCh,     &dsEvent,     &dsEventLog,
            &dsTapeList, &dsLabels, &dsReport, &dsReportEventLog, &dsReportTTL, &dsReportTags};
}

void TDataModule1::SetUpStatements() {
    QueryAnCh.SetSQL(Sql::AnChSelect);
    QueryDnCh.SetSQL(Sql::DnChSelect);
    QueryTTLCh.SetSQL(Sql::TTLChSelect);
    QueryEvent.SetSQL(Sql::EventSelect);
    // The report's copy of the event log reads as the page's does.
    qReportEventLog.SetSQL(qEventLog.SQL());
    qReportTTL.SetSQL(Sql::ReportTTLSelect);
    qReportTags.SetSQL(Sql::ReportTagsSelect);
}

void TDataModule1::SetUpCalculatedFields() {
    using RegArchive::EventTimeFieldText, RegArchive::TapeTimeFieldText, RegArchive::LabelTimeFieldText;
    const auto string = Db::TFieldType::String;
    qEventLog.AddCalcColumn("StartTimeStr", string, {"tstart"}, TimeText<EventTimeFieldText>, "время");
    qEventLog.AddCalcColumn("StopTimeStr", string, {"tstop"}, TimeText<EventTimeFieldText>, "сброс");
    qReportEventLog.AddCalcColumn("StartTime", Db::TFieldType::Float, {"tstart"}, EventDateTime);
    qReportEventLog.AddCalcColumn("StopTime", Db::TFieldType::Float, {"tstop"}, EventDateTime);
    qReportEventLog.AddCalcColumn("DeviceText", string, {"devname", "serial", "model"}, DeviceNameColumn);
    qReportEventLog.AddCalcColumn("TypeText", string, {"type"}, EventTypeColumn);
    qReportEventLog.AddCalcColumn("SourceText", string, {"src_type", "src_channel", "ai_type"}, EventSourceColumn);
    qReportEventLog.AddCalcColumn("ValueText", string, {"value", "prec"}, EventValueColumn);
    qTapeList.AddCalcColumn("StartTimeStr", string, {"tstart"}, TimeText<TapeTimeFieldText>, "начало");
    qTapeList.AddCalcColumn("StopTimeStr", string, {"tstop"}, TimeText<TapeTimeFieldText>, "конец");
    qLabels.AddCalcColumn("RTimeStr", string, {"rtime"}, TimeText<LabelTimeFieldText>, "время");
    qReportTags.AddCalcColumn("RTimeStr", string, {"rtime"}, TimeText<LabelTimeFieldText>, "время");
    qReportTTL.AddCalcColumn("ChannelName", string, RegArchive::ChannelKeyFields, ChannelNameColumn,
                             "канал");
    qReportTTL.AddCalcColumn("stime", Db::TFieldType::Float, {"ntime"}, ReportTimeColumn);
    qReportTTL.AddCalcColumn("DeviceText", string, {"devname", "serial", "model"}, DeviceNameColumn);
    qReportTTL.AddCalcColumn("PeriodText", string, {"period"}, ReportPeriodColumn);
    qReportTTL.AddCalcColumn("TotalText", string, {"value", "prec", "units"}, ReportTotalColumn);

    dsView.OnNewRecord = [](TRowSetEditor& e) {
        e.FieldByName("trenddirection").SetIntValue(0);
        e.FieldByName("timedirection").SetIntValue(0);
        e.FieldByName("trendmode").SetIntValue(0);
        e.FieldByName("tagfmt").SetTextValue(DefaultTagFormat);
        e.FieldByName("anaxisfmt").SetTextValue(DefaultAnAxisFormat);
        e.FieldByName("dnaxisfmt").SetTextValue(DefaultDnAxisFormat);
    };
    dsAnCh.OnNewRecord = [](TRowSetEditor& e) {
        e.FieldByName("lowvalue").SetFloatValue(0);
        e.FieldByName("highvalue").SetFloatValue(100);
        e.FieldByName("prec").SetIntValue(1);
        e.FieldByName("gridmode").SetIntValue(0);
        e.FieldByName("loff").SetFloatValue(0);
        e.FieldByName("uoff").SetFloatValue(0);
    };
}

void TDataModule1::SetUpTexts() {

    dsChannel.SetFieldInfo("devname", DeviceAlways());
    dsChannel.SetFieldInfo("DisplayOnTrend1", Check("график"));
    dsChannel.SetFieldInfo("DisplayInGrid1", Check("таблица"));

    for (TRowSetEditor* e : {&dsAnCh, &dsDnCh, &dsTTLCh}) ChannelListTexts(*e);
    auto axis = [](std::string label) {
        return TFieldInfo{std::move(label), [](const TRowRef&, const Db::TValue& f, bool display) {
                              return f.IsNull() || !display ? f.AsString() : AxisValueText(f.AsFloat());
                          }};
    };
    dsAnCh.SetFieldInfo("lowvalue", axis("Ось значений|низ"));
    dsAnCh.SetFieldInfo("highvalue", axis("Ось значений|верх"));
    dsAnCh.SetFieldInfo("prec", Labelled("Ось значений|разрядность", false));
    dsAnCh.SetFieldInfo("units", Labelled("Ось значений|ед. изм.", false));
    dsAnCh.SetFieldInfo("gridmode", Labelled("Ось значений|сетка|режим", false));
    dsAnCh.SetFieldInfo("gridparam", Labelled("Ось значений|сетка|шаг", false));
    dsAnCh.SetFieldInfo("loff", Labelled("Ось значений|сетка|смещение|низ", false));
    dsAnCh.SetFieldInfo("uoff", Labelled("Ось значений|сетка|смещение|верх", false));
    dsEvent.SetFieldInfo("devname", DeviceShown());

    EventLogTexts(dsEventLog, false);
    EventLogTexts(dsReportEventLog, true);

    dsTapeList.SetFieldInfo("tape_id", Text("файл", [](const TRowRef&, const Db::TValue& f) { return FieldTextOf(RegArchive::TapeIdFieldText, f); }));
    dsTapeList.SetFieldInfo("chinfo", Check());
    dsTapeList.SetFieldInfo("serial", Labelled("номер"));
    dsTapeList.SetFieldInfo("name", DeviceShown("регистратор"));

    LabelTexts(dsLabels, false);
    LabelTexts(dsReportTags, true);

    ReportTexts(dsReport);
    ReportTexts(dsReportTTL);
    TFieldInfo ntime = Text("время", {"period"}, [](const TRowRef& r, const Db::TValue& f) {
        return FieldTextOf(RegArchive::ReportTimeFieldText, r.Read(0), f);
    });
    ntime.LeftAligned = true;
    dsReport.SetFieldInfo("ntime", ntime);
    dsReport.SetFieldInfo("value", Text("значение", {"prec", "units"}, [](const TRowRef& r, const Db::TValue& f) {
                              return ReportValueFieldText(f, r.Read(0), r.Read(1));
                          }));
    dsReportTTL.SetFieldInfo("ntime", Labelled("время"));
    dsReportTTL.SetFieldInfo("value", Labelled("значение"));
}

void TDataModule1::SetUpLinks() {
    for (TRegDataSet* detail : {&QueryAnCh, &QueryDnCh, &QueryTTLCh, &QueryEvent}) detail->SetMaster(&qView);
    for (TRowSetEditor* e : {&dsAnCh, &dsDnCh, &dsTTLCh, &dsEvent}) e->SetIndexFieldNames("vindex");
    dsView.Followers = {&qChannel, &QueryAnCh, &QueryDnCh, &QueryTTLCh, &QueryEvent};
    // The archive model re-opens the page sets itself when its view reload runs.
    FDetailDelay.Add(qEventLog, true);
    FDetailDelay.Add(qReport, true);
    FDetailDelay.Add(qReportEventLog);
    FDetailDelay.Add(qReportTTL);
    FDetailDelay.Hook();
}

void TDataModule1::BindArchive(RegArchive::TRegArchive& archive, RegArchive::TRegArchive::TViewChanged viewChanged) {
    FArchive = &archive;
    FSets.Bind(archive, Connection1, std::move(viewChanged));
    FDetailDelay.Hook();
}

void TDataModule1::InitSQLiteConnection() {
    if (FArchive) {
        FArchive->InitSQLiteConnection();
        FDetailDelay.Hook();
    } else {
        Connection1.Disconnect();
        Connection1.SetProviderName(std::string(Db::SQLiteProviderName));
    }
}

void TDataModule1::SwapOrderField(TRowSetEditor& query, std::string_view field, int direction) {
    TRegDataSet& set = query.Set();
    if (!set.Active() || set.IsEmpty()) return;
    const Db::TValue a = set.FieldByName(field);
    const std::int64_t mark = set.FieldByName(query.KeyField()).AsLargeInt();
    set.DisableControls();
    struct TEnable {
        TRegDataSet& Set;
        ~TEnable() { Set.EnableControls(); }
    } enable{set};
    if (!query.MoveBy(direction <= 0 ? -1 : 1)) return;  // no neighbour: nothing moves
    const Db::TValue b = set.FieldByName(field);
    auto post = [&](const Db::TValue& value) {
        query.Edit();
        static_cast<Db::TValue&>(query.FieldByName(field)) = value;
        try {
            query.Post();
        } catch (...) {
            query.Cancel();
            throw;
        }
    };
    post(a);
    set.Locate(query.KeyField(), mark);
    post(b);
}

}  // namespace Viewer
