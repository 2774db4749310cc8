#pragma once
// The archive copy's statements, shared by its source files. Each is made
// once per thread and prepared on first use; SetConnections binds it to
// the connection that its table belongs to.

#include <string>
#include <utility>
#include <vector>

#include "archive/Database.h"
#include "viewer/core/Importthread.h"

namespace Viewer {

namespace ImportSql {

#define RS_NEW_ID "\n{if SQLServer}\nSET :id = SCOPE_IDENTITY()\n{endif}"
// A key that may be NULL in both archives: "=" is never true for NULL, so
// every copy would add such a row again. SQL Server has no "IS" for values.
#define RS_SAME_KEY(column)                                                                   \
    "{if SQLite}(" column " IS :" column "){endif}{if SQLServer}(" column " = :" column " OR " \
    column " IS NULL AND :" column " IS NULL){endif}"

// --- devices and channels
inline constexpr const char* DeviceLookup = "SELECT ID FROM device WHERE vendor=:vendor AND serial=:serial";
inline constexpr const char* DeviceInsert =
    "INSERT INTO device (serial, vendor, model, chinfo, name, swver, hwver, info_id)\n"
    "VALUES (:serial, :vendor, :model, :chinfo, :name, :swver, :hwver, :info_id)" RS_NEW_ID;
inline constexpr const char* DeviceChannelFlag = "UPDATE device SET chinfo=:chinfo WHERE id=:id";
inline constexpr const char* SourceDevice = "SELECT name, swver, hwver, info_id FROM device WHERE id=:id";
inline constexpr const char* TargetChannels =
    "SELECT id, ch_type, ch_index, s_type, s_index FROM chinfo WHERE (device_id=:device_id) ORDER BY id";
inline constexpr const char* SourceChannels =
    "SELECT ch_type, ch_index, s_type, s_index, data, name\nFROM chinfo\nWHERE chinfo.device_id=:device_id\n"
    "ORDER BY chinfo.id";
inline constexpr const char* ChannelInsert =
    "INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index, data, name)\n"
    "VALUES (:device_id, :ch_type, :ch_index, :s_type, :s_index, :data, :name)" RS_NEW_ID;

// --- tapes
inline constexpr const char* SourceTapes =
    "SELECT id, tape_id, filesize, tstart, tstop, gmc, tstime, swver, info_id, cfg_id FROM tape "
    "WHERE device_id=:device_id ORDER BY id";
inline constexpr const char* TapeLookup =
    "SELECT id, filesize, gmc FROM tape WHERE device_id=:device_id AND tape_id=:tape_id";
inline constexpr const char* TapeDelete = "DELETE FROM tape WHERE id=:id";
inline constexpr const char* TapeInsert =
    "INSERT INTO tape (device_id, tape_id, filesize, tstart, tstop, gmc, tstime, swver, info_id, cfg_id)\n"
    "VALUES (:device_id, :tape_id, :filesize, :tstart, :tstop, :gmc, :tstime, :swver, :info_id, :cfg_id)" RS_NEW_ID;
inline constexpr const char* InfoCount = "SELECT count(*) FROM tapeinfo WHERE id=:id";
inline constexpr const char* SourceInfo = "SELECT tapeinfo.data FROM tapeinfo WHERE id=:id";
inline constexpr const char* InfoInsert = "INSERT INTO tapeinfo (id, data) VALUES (:id, :data)";
inline constexpr const char* CfgCount = "SELECT count(*) FROM tapecfg WHERE id=:id";
inline constexpr const char* SourceCfg = "SELECT tapecfg.data FROM tapecfg WHERE id=:id";
inline constexpr const char* CfgInsert = "INSERT INTO tapecfg (id, data) VALUES (:id, :data)";
inline constexpr const char* SourceData =
    "SELECT chinfo.ch_type, chinfo.ch_index, chinfo.s_type, chinfo.s_index, vmin, v0, v100, vmax, vfmt, mcnt, tdata "
    "FROM data join chinfo on data.chinfo_id=chinfo.id WHERE tape_id=:tape_id ORDER BY data.id";
inline constexpr const char* DataInsert =
    "INSERT INTO data (tape_id, chinfo_id, ch_type, ch_index, s_type, s_index, vmin, v0, v100, vmax, vfmt, mcnt, "
    "tdata) VALUES (:tape_id, :chinfo_id, :ch_type, :ch_index, :s_type, :s_index, :vmin, :v0, :v100, :vmax, :vfmt, "
    ":mcnt, :tdata);";

// --- event log
inline constexpr const char* SourceEvents =
    "SELECT event_id,tape_id,tape,gmc,ack,alarm,type,src_type,ai_type,src_channel,tstart,tstop,value,prec,comment,"
    "   chinfo.ch_type, chinfo.ch_index FROM eventlog left join chinfo on eventlog.chinfo_id=chinfo.id "
    "WHERE eventlog.device_id=:device_id ORDER BY event_id, tape, eventlog.id";
inline constexpr const char* TargetEvents =
    "SELECT id, event_id, tape, gmc, alarm, type, src_type, ai_type, src_channel, tstart, ack, tstop, comment "
    "FROM eventlog WHERE device_id=:device_id";
inline constexpr const char* EventInsert =
    "INSERT INTO eventlog (device_id, event_id, tape, gmc, alarm, ack, type, src_type, ai_type, src_channel, "
    "chinfo_id, tstart, tstop, value, prec, comment) VALUES (:device_id, :event_id, :tape, :gmc, :alarm, :ack, "
    ":type, :src_type, :ai_type, :src_channel, :chinfo_id, :tstart, :tstop, :value, :prec, :comment);";
inline constexpr const char* EventUpdate = "UPDATE eventlog SET ack=:ack, tstop=:tstop, comment=:comment WHERE ID=:id;";

// --- totaliser records
inline constexpr const char* SourceRecords =
    "SELECT\n  report.period, report.ntime, report.value, report.counter,\n  chinfo.ch_type, chinfo.ch_index\n"
    "FROM\n  report join chinfo on report.chinfo_id=chinfo.ID\nWHERE\n  chinfo.device_id=:device_id\n"
    "ORDER BY report.id";
inline constexpr const char* RecordLookup =
    "SELECT id, value, counter FROM report WHERE (chinfo_id = :chinfo_id)   AND " RS_SAME_KEY("period") "   "
    "AND " RS_SAME_KEY("ntime") " ";
inline constexpr const char* RecordInsert =
    "INSERT INTO report (chinfo_id, period, ntime, value, counter) VALUES (:chinfo_id, :period, :ntime, :value, "
    ":counter);";
inline constexpr const char* RecordUpdate = "UPDATE report SET value=:value, counter=:counter WHERE ID=:id;";

// --- labels
inline constexpr const char* SourceLabels =
    "SELECT labels.device_id,chinfo_id,type,tagid,rtime,username,description,   chinfo.ch_type, chinfo.ch_index "
    "FROM labels left join chinfo on labels.chinfo_id=chinfo.id WHERE   labels.device_id=:device_id "
    "ORDER BY tagid, rtime, labels.id";
inline constexpr const char* TargetLabels =
    "SELECT id,device_id,chinfo_id,type,tagid,rtime,username,description FROM labels WHERE   "
    "(device_id=:device_id) AND " RS_SAME_KEY("rtime") " ORDER BY tagid, id";
inline constexpr const char* LabelInsert =
    "INSERT INTO labels (device_id, chinfo_id, type, tagid, rtime, username, description) VALUES (:device_id, "
    ":chinfo_id, :type, :tagid, :rtime, :username, :description);";
inline constexpr const char* LabelUpdate = "UPDATE labels SET type=:type, description=:description WHERE ID=:id;";
inline constexpr const char* SourceCommonLabels =
    "SELECT type,tagid,rtime,username,description FROM labels WHERE (labels.device_id IS NULL) AND "
    "(labels.tagid IS NULL) ORDER BY rtime, id";
inline constexpr const char* TargetCommonLabels =
    "SELECT id,type,rtime,username,description FROM labels WHERE (labels.device_id IS NULL) AND "
    "(labels.tagid IS NULL) AND " RS_SAME_KEY("rtime") " ORDER BY id";
inline constexpr const char* CommonLabelInsert =
    "INSERT INTO labels (type, rtime, username, description) VALUES (:type, :rtime, :username, :description);";

// --- views
inline constexpr const char* ViewDevices =
    "SELECT distinct chinfo.device_id as dev_id, vendor, serial, model\n"
    "FROM (history_ch join chinfo on history_ch.chinfo_id=chinfo.ID join device on device.id=device_id)\n"
    "WHERE history_ch.history_id=:history_id\nUNION\n"
    "SELECT distinct history_event.device_id as dev_id, vendor, serial, model\n"
    "FROM history_event join device on device.id=device_id\nWHERE history_event.history_id=:history_id";
inline constexpr const char* TargetViewNames = "SELECT name\nFROM history\n";
inline constexpr const char* ViewInsert =
    "INSERT INTO history (name, trenddirection, timedirection, trendmode, tagfmt, anaxisfmt, dnaxisfmt)\n"
    "VALUES (:name, :trenddirection, :timedirection, :trendmode, :tagfmt, :anaxisfmt, :dnaxisfmt)" RS_NEW_ID;
inline constexpr const char* SourceViewChannels =
    "SELECT history_ch.vindex, history_ch.chinfo_id,\n"
    "  history_ch.lowvalue,history_ch.highvalue,history_ch.prec,history_ch.units,history_ch.description,"
    "history_ch.color,\n"
    "  history_ch.gridmode,history_ch.gridparam,history_ch.gridstcount,history_ch.axispos,history_ch.loff,"
    "history_ch.uoff,\n"
    "  chinfo.device_id, chinfo.ch_type, chinfo.ch_index\n"
    "FROM history_ch join chinfo on history_ch.chinfo_id=chinfo.ID join device on device.id=device_id\n"
    "WHERE history_ch.history_id=:history_id\nORDER BY history_ch.vindex, history_ch.id";
inline constexpr const char* ViewChannelInsert =
    "INSERT INTO history_ch (history_id, vindex, chinfo_id, lowvalue, highvalue, prec, units, description, color, "
    "gridmode, gridparam, gridstcount, axispos, loff, uoff) VALUES (:history_id, :vindex, :chinfo_id, :lowvalue, "
    ":highvalue, :prec, :units, :description, :color, :gridmode, :gridparam, :gridstcount, :axispos, :loff, :uoff);";
inline constexpr const char* SourceViewDevices =
    "SELECT history_event.device_id, vendor, serial, model\n"
    "FROM history_event join device on device.id=device_id\nWHERE history_event.history_id=:history_id\n"
    "ORDER BY history_event.vindex, history_event.id";
inline constexpr const char* ViewDeviceInsert =
    "INSERT INTO history_event (history_id, device_id) VALUES (:history_id, :device_id);";

#undef RS_NEW_ID
#undef RS_SAME_KEY

}  // namespace ImportSql

// The statements by side; Source ones read the source, the rest write or
// look up the target.
struct TImportThread::TStatements {
    struct TEntry {
        const char* Name;
        Db::TQuery* Query;
        bool Source;
        const char* SQL;
    };
    Db::TQuery DeviceLookup, DeviceInsert, DeviceChannelFlag, SourceDevice, TargetChannels, SourceChannels,
        ChannelInsert, SourceTapes, TapeLookup, TapeDelete, TapeInsert, InfoCount, SourceInfo, InfoInsert, CfgCount,
        SourceCfg, CfgInsert, SourceData, DataInsert, SourceEvents, TargetEvents, EventInsert, EventUpdate,
        SourceRecords, RecordLookup, RecordInsert, RecordUpdate, SourceLabels, TargetLabels, LabelInsert, LabelUpdate,
        SourceCommonLabels, TargetCommonLabels, CommonLabelInsert, ViewDevices, TargetViewNames, ViewInsert,
        SourceViewChannels, ViewChannelInsert, SourceViewDevices, ViewDeviceInsert;

    std::vector<TEntry> All() {
        return {
#define RS_Q(name, source) {#name, &name, source, ImportSql::name}
            RS_Q(DeviceLookup, false),       RS_Q(DeviceInsert, false),       RS_Q(DeviceChannelFlag, false),
            RS_Q(SourceDevice, true),        RS_Q(TargetChannels, false),     RS_Q(SourceChannels, true),
            RS_Q(ChannelInsert, false),      RS_Q(SourceTapes, true),         RS_Q(TapeLookup, false),
            RS_Q(TapeDelete, false),         RS_Q(TapeInsert, false),         RS_Q(InfoCount, false),
            RS_Q(SourceInfo, true),          RS_Q(InfoInsert, false),         RS_Q(CfgCount, false),
            RS_Q(SourceCfg, true),           RS_Q(CfgInsert, false),          RS_Q(SourceData, true),
            RS_Q(DataInsert, false),         RS_Q(SourceEvents, true),        RS_Q(TargetEvents, false),
            RS_Q(EventInsert, false),        RS_Q(EventUpdate, false),        RS_Q(SourceRecords, true),
            RS_Q(RecordLookup, false),       RS_Q(RecordInsert, false),       RS_Q(RecordUpdate, false),
            RS_Q(SourceLabels, true),        RS_Q(TargetLabels, false),       RS_Q(LabelInsert, false),
            RS_Q(LabelUpdate, false),        RS_Q(SourceCommonLabels, true),  RS_Q(TargetCommonLabels, false),
            RS_Q(CommonLabelInsert, false),  RS_Q(ViewDevices, true),         RS_Q(TargetViewNames, false),
            RS_Q(ViewInsert, false),         RS_Q(SourceViewChannels, true),  RS_Q(ViewChannelInsert, false),
            RS_Q(SourceViewDevices, true),   RS_Q(ViewDeviceInsert, false),
#undef RS_Q
        };
    }
};

namespace ImportSql {

// Binds a column's value to a parameter as the given kind, NULL kept.
void Bind(Db::TParam& param, const Db::TValue& value, Db::TFieldType kind);
inline void Bind(Db::TQuery& q, const char* param, const Db::TValue& value, Db::TFieldType kind) {
    Bind(q.ParamByName(param), value, kind);
}
inline void BindId(Db::TQuery& q, const char* param, std::int64_t id) { q.ParamByName(param).SetLargeInt(id); }

// Values compared as the copy compares them: NULL equals only NULL,
// numbers by value, the rest by their text.
bool SameValue(const Db::TValue& a, const Db::TValue& b);

// Runs one step in a transaction of the target; a failure rolls it back,
// takes back what the summary counted in it, and goes on.
template <class F>
void InTransactionOf(Db::TConnection& target, TImportSummary& summary, F&& step) {
    const TImportSummary kept = summary;
    target.StartTransaction();
    try {
        step();
        target.Commit();
    } catch (...) {
        if (target.InTransaction()) target.Rollback();
        summary = kept;
        throw;
    }
}

}  // namespace ImportSql

}  // namespace Viewer
